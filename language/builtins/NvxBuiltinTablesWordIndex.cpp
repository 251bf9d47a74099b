// Group 203 members that build a table's word index: ScanRecs (59) over all
// records, ScanRec (64) for the current record.

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/wordbuild/NvxWordIndexBuild.h"
#include "access/wordindex/NvxWordIndexFiles.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltinMiscCall.h"
#include "language/builtins/NvxBuiltinTables.h"
#include "storage/NvxRelation.h"

namespace {

using NvxBuiltinArgument::kNext;
constexpr uint8_t kScanRecs = 59;
constexpr uint8_t kScanRec = 64;

// The arguments after the table: word table, link table, field list, extra
// word characters, the most records a word may have (all at 0 or less), the
// stop-word file, and three numbers and a text that change nothing.
struct TScanArguments {
  int64_t WordTable = 0;
  int64_t LinkTable = 0;
  std::string Fields;
  std::u16string ExtraChars;
  int64_t MaxRecords = 0;
  std::u16string StopWordFile;
};

bool ReadArguments(TNvxBuiltinCall& Call, TScanArguments& Args) {
  TNvxMiscCall call(Call);
  int64_t unused = 0;
  std::u16string unusedText;
  return call.Integer(kNext, Args.WordTable) && call.Integer(kNext, Args.LinkTable) &&
         call.FieldList(kNext, Args.Fields) && call.Text(kNext, Args.ExtraChars, false) &&
         call.Integer(kNext, Args.MaxRecords, false) && call.Text(kNext, Args.StopWordFile, false) &&
         call.Integer(kNext, unused, false) && call.Integer(kNext, unused, false) &&
         call.Integer(kNext, unused, false) && call.Text(kNext, unusedText, false) && call.Close();
}

// The relation of a slot argument, or error 58 and null.
TNvxRelation* RequireRelation(TNvxTableCall& Call, int64_t Slot) {
  return TNvxTableCall(Call.Call(), Call.Number(), Slot).RequireRelation();
}

void ScanRecords(TNvxTableCall& Call, TNvxVariant& Value) {
  TScanArguments args;
  if (!ReadArguments(Call.Call(), args)) return;
  Value.SetInteger(0);
  if (!Call.Call().MayAct()) return;
  TNvxAccessor* accessor = Call.RequireAccessor();
  if (accessor == nullptr || RequireRelation(Call, args.WordTable) == nullptr) return;
  TNvxRelation* links = RequireRelation(Call, args.LinkTable);
  if (links == nullptr) return;
  if (!links->IsRelationTable)
    return Call.Call().Fail(NvxErr::InvalidTableNameOrNumber, TNvxTableCall(Call.Call(), 0, args.LinkTable).SlotText());
  TNvxWordIndexBuild build;
  build.Handle = accessor->SessionHandle();
  build.Table = accessor->Slot();
  build.WordTable = static_cast<TNvxRltnIdx>(args.WordTable);
  build.LinkTable = static_cast<TNvxRltnIdx>(args.LinkTable);
  if (!NvxWordFieldsFromCode(args.Fields, build.Fields)) return Call.Call().Fail(NvxErr::NotAColumn, u"Fields");
  build.ExtraChars = NvxWideToAnsi(args.ExtraChars);
  build.MaxRecords = args.MaxRecords > 0 ? static_cast<int32_t>(std::min<int64_t>(args.MaxRecords, INT32_MAX)) : 0;
  const std::vector<std::string> stopWords = NvxLoadWordList(NvxUtf16ToUtf8(args.StopWordFile));
  build.StopWords = &stopWords;
  if (Call.Number() == kScanRecs) return Value.SetInteger(FtBuildWordIndex(build));
  if (accessor->RecordNo() >= 1) Value.SetInteger(FtIndexCurrentRecord(build, accessor->RecordNo()));
}

} // namespace

bool NvxEvalWordIndexMember(TNvxTableCall& Call, TNvxVariant& Value) {
  if (Call.Number() != kScanRecs && Call.Number() != kScanRec) return false;
  ScanRecords(Call, Value);
  return true;
}
