// Group 207, the session, the host, the clock, the clipboard and objects:
// FileNo, MaxFile, FindTable, UserNo, NetId, PrivDir, NHandles, Today, Now,
// Halt, GotoXY, WhereX, WhereY, Text2Clip, Clip2Text, CreateObject,
// CreateOleObject, DbfToDat.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxAutomation.h"
#include "language/builtins/NvxBuiltinMisc.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/files/NvxEasyFile.h"
#include "language/files/NvxRamFiles.h"
#include "platform/Automation.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"
#include "storage/NvxServicesSlots.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;

// 9 FileNo: the current context's primary slot.
void FileNo(TNvxMiscCall& Call, TNvxVariant& Value) {
  INvxSolverContext* context = Call.Solver().CurrentEvalContext();
  Value.SetInteger(context != nullptr ? context->PrimarySlot() : 0);
}

// 14 MaxFile: the highest slot that holds a relation.
void MaxFile(TNvxMiscCall& Call, TNvxVariant& Value) {
  INvxSolverSession* session = Call.Solver().Session();
  TNvxRltnIdx slot = kNvxLastSlot;
  while (session != nullptr && slot >= kNvxFirstSlot && session->RelationBySlot(slot) == nullptr) --slot;
  Value.SetInteger(session != nullptr && slot >= kNvxFirstSlot ? slot : 0);
}

// 15 FindTable: the slot of the relation of that name, 0 when none.
void FindTable(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string name;
  if (!Call.Text(kOpen, name) || !Call.Close()) return;
  INvxSolverSession* session = Call.Solver().Session();
  TNvxRltnIdx found = 0;
  const std::string wanted = NvxWideToAnsi(name);
  for (TNvxRltnIdx slot = kNvxFirstSlot; session != nullptr && slot <= kNvxLastSlot && found == 0; ++slot) {
    TNvxRelation* relation = session->RelationBySlot(slot);
    if (relation != nullptr && NvxCompareShort(relation->Name(), wanted) == 0) found = slot;
  }
  Value.SetInteger(found);
}

// 25 UserNo: this system keeps no user numbers; every session is user 0.
void UserNo(TNvxMiscCall&, TNvxVariant& Value) { Value.SetInteger(0); }

// 31 Halt: the session's halt flag is 1 when the program may act, else 0.
void Halt(TNvxMiscCall& Call, TNvxVariant& Value) {
  if (INvxSolverSession* session = Call.Solver().Session()) session->SetHaltFlag(Call.MayAct() ? 1 : 0);
  Value.SetInteger(1);
}

// 50 NetId: this system keeps no network identification: empty.
void NetId(TNvxMiscCall&, TNvxVariant& Value) { Value.SetString(u""); }

// 52 PrivDir: the session's private directory.
void PrivDir(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxServices* services = Call.Solver().Services();
  Value.SetString(services != nullptr ? NvxUtf8ToUtf16(services->PrivateDir()) : std::u16string());
}

// 56 NHandles: the text-file handles still free.
void NHandles(TNvxMiscCall&, TNvxVariant& Value) { Value.SetInteger(EasyFileFreeCount()); }

// 33 Today: today's date from the evaluator's clock.
void Today(TNvxMiscCall& Call, TNvxVariant& Value) {
  Value.SetDate(NvxDateToDayNumber(Call.Solver().Clock().Today()));
}

// 34 Now: the time of day from the evaluator's clock.
void Now(TNvxMiscCall& Call, TNvxVariant& Value) { Value.SetTime(Call.Solver().Clock().TimeOfDayTicks()); }

// 29 GotoXY: moves the print-out position through the host; neutral 1.
void GotoXY(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t x = 0, y = 0;
  if (!Call.Integer(kOpen, x) || !Call.Integer(kNext, y) || !Call.Close()) return;
  const auto clamp = [](int64_t N) { return static_cast<int32_t>(std::clamp<int64_t>(N, INT32_MIN, INT32_MAX)); };
  Value.SetInteger(Call.MayAct() ? Call.Solver().Host().OnGotoXY(clamp(x), clamp(y)) : 1);
}

// 39 WhereX, 40 WhereY: the print-out position the host reports.
void WhereX(TNvxMiscCall& Call, TNvxVariant& Value) { Value.SetInteger(Call.Solver().Host().OnWhereX()); }
void WhereY(TNvxMiscCall& Call, TNvxVariant& Value) { Value.SetInteger(Call.Solver().Host().OnWhereY()); }

// 61 Text2Clip: the RAM text onto the clipboard.
void Text2Clip(TNvxMiscCall& Call, TNvxVariant& Value) {
  if (Call.MayAct()) RamTextToClipboard();
  Value.SetInteger(0);
}

// 62 Clip2Text: the clipboard's text becomes the RAM text.
void Clip2Text(TNvxMiscCall& Call, TNvxVariant& Value) {
  if (Call.MayAct()) RamTextFromClipboard();
  Value.SetInteger(0);
}

// 82 CreateObject: a new object of the language class of that name, made in
// the run pass (other passes give the class's empty reference).
void CreateObject(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string name;
  if (!Call.Text(kOpen, name) || !Call.Close()) return;
  TNvxCoreSolver& solver = Call.Solver();
  const uint16_t classId = solver.ClassIdOfName(NvxWideToAnsi(name));
  if (classId < kFirstClassId) return Call.Fail(NvxErr::UnknownClass, std::move(name));
  Value.SetObject(classId, Call.InRunPass() ? solver.NewObject(classId) : 0);
}

// 83 CreateOleObject: the automation object registered under that name.
void CreateOleObject(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string name;
  if (!Call.Text(kOpen, name) || !Call.Close()) return;
  if (!Call.MayAct()) return Value.SetOleObject(nullptr);
  int32_t result = 0;
  std::shared_ptr<platform::AutomationObject> object = platform::CreateAutomationObject(name, result);
  if (object == nullptr) return Call.Fail(NvxErr::UnknownClass, std::move(name));
  Value.SetOleObject(TNvxAutomationObject::Create(std::move(object)));
}

// 81 DbfToDat: the dBase routines belong to the engine interface (api/external,
// NvxDBaseImportTable), which the language does not reach; refused like DatToDbf.
void DbfToDat(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string source, target;
  if (!Call.Text(kOpen, source) || !Call.Text(kNext, target) || !Call.Close()) return;
  Value.SetInteger(0);
  if (Call.MayAct()) Call.Fail(NvxErr::FeatureNotSupported, u"dBase");
}

constexpr TNvxMiscEntry kSessionMembers[] = {
    {9, FileNo},     {14, MaxFile},   {15, FindTable}, {25, UserNo},       {29, GotoXY},       {31, Halt},
    {33, Today},     {34, Now},       {39, WhereX},    {40, WhereY},       {50, NetId},
    {52, PrivDir},   {56, NHandles},  {61, Text2Clip}, {62, Clip2Text},    {81, DbfToDat},
    {82, CreateObject}, {83, CreateOleObject},
};

} // namespace

std::span<const TNvxMiscEntry> NvxMiscSessionMembers() { return kSessionMembers; }
