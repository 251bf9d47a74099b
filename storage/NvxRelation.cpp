// The relation base: lifecycle, listeners, column metadata and the base
// behaviour of its virtual operations.

#include "storage/NvxRelation.h"

#include <algorithm>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvFileSystem.h"
#include "platform/AsciiCase.h"
#include "storage/NvxColumnKinds.h"
#include "storage/NvxRelationCalculations.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace {

// ColumnByName reads at most this much of a number.
constexpr int32_t kColumnNumberLimit = 6500;

// A text shorter than Length comes back whole; a longer one loses its end.
std::string CutInfoText(std::string_view Text, size_t Length) { return std::string(Text.substr(0, Length)); }

} // namespace

// ---------------------------------------------------------------------------
// Lifecycle and identity

TNvxRelation::TNvxRelation(TNvxServices& Services) : services_(Services) {}

// Listeners are told directly and not through Notify, so a suspension still in force does not hold
// this last call back.
TNvxRelation::~TNvxRelation() {
  for (IRelationListener* listener : listeners_)
    if (listener != nullptr) listener->RelationFreed();
}

// The storage is opened by DoOpen; the names are derived only once that has succeeded.
TNvxResult TNvxRelation::Open(bool Tolerant) {
  const TNvxResult result = DoOpen(Tolerant);
  // Close clears what a half-done open left behind. Its own result is dropped so that the caller
  // gets the reason the open failed.
  if (result.Failed()) {
    (void)Close();
    return result;
  }
  std::string fileName;
  GetFileName(fileName);
  name_ = NvxTableNameOfFile(fileName);
  // Link targets are cut to bare table names in the same way as name_, so the two forms compare
  // directly: "data/Orders.dat" becomes "Orders".
  for (int32_t i = 0; i < Columns.Count(); ++i)
    if (TNvxAdlColumnDef* link = NvxAdlColumnDef(&Columns.GetItem(i)))
      link->TargetName = NvxTableNameOfFile(link->TargetName);
  return result;
}

int16_t TNvxRelation::GetGlobalNumber() const noexcept {
  return TRelationList::GlobalNumber(static_cast<int16_t>(services_.Handle()), static_cast<int16_t>(relationNumber_));
}

void TNvxRelation::SetError(int16_t Code, std::string_view Text) { services_.SetError(Code, Text); }

TNvxResult TNvxRelation::Fail(int16_t Code, std::string_view Text) { return services_.Fail(Code, Text); }

void TNvxRelation::AllocateRecordBuffer() {
  // At least one byte is asked for: a record size of zero still gives a buffer, and a negative one
  // never turns into a huge size_t.
  const auto size = static_cast<size_t>(std::max(GetRecordSize(), 1));
  recordBuffer_.reset(static_cast<uint8_t*>(ThvMemory::Alloc(size, true)));
}

// Repeats Pass until one run reports no change, since a calculated column may use another that is
// computed later in the same pass. The number of passes is bounded by the count of calculated
// columns. A failing pass ends the loop with its own result.
TNvxResult TNvxRelation::ComputeUntilStable(const std::function<TNvxResult(bool& Changed)>& Pass) {
  int32_t calculated = 0;
  for (int32_t i = 0; i < Columns.Count(); ++i)
    if (Columns.GetItem(i).CalcKind() != kNvxCalcNone) ++calculated;
  for (int32_t pass = 0; pass < NvxMaxComputePasses(calculated); ++pass) {
    // Reset for each pass, so Pass only has to set it when a value changed.
    bool changed = false;
    const TNvxResult result = Pass(changed);
    if (result.Failed()) return result;
    if (!changed) return TNvxResult::Success();
  }
  // Columns that never settle: their expressions nest without end.
  return Fail(NvxErr::ExpressionTooLongOrDeep, name_);
}

// ---------------------------------------------------------------------------
// Listeners

void TNvxRelation::AddListener(IRelationListener* Listener) {
  // A null entry in the list marks a removed listener, so a null one added here would be skipped
  // and then dropped.
  hvPrecondition(Listener != nullptr, "a listener is given");
  listeners_.push_back(Listener);
}

// Takes out one entry per call: a listener added twice stays registered once. Erasing during a
// notification would shift the entries under Notify's index: with A, B, C and B being called at
// index 1, erasing A moves C to index 1, and the loop goes on at 2 without calling it.
void TNvxRelation::RemoveListener(IRelationListener* Listener) noexcept {
  const auto found = std::find(listeners_.begin(), listeners_.end(), Listener);
  // A search for null can find an entry emptied during a notification, hence the second test.
  if (found == listeners_.end() || Listener == nullptr) return;
  if (notifying_ > 0)
    *found = nullptr; // the running notification skips it; the list is compacted afterwards
  else
    listeners_.erase(found);
}

int32_t TNvxRelation::ListenerCount() const noexcept {
  // The size of the list would also count entries emptied during a running notification.
  return static_cast<int32_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                            [](const IRelationListener* l) { return l != nullptr; }));
}

IRelationListener* TNvxRelation::GetListener(int32_t Index) const noexcept {
  // Index counts from zero over the live listeners only; the test order keeps emptied entries from
  // using it up.
  for (IRelationListener* listener : listeners_)
    if (listener != nullptr && Index-- == 0) return listener;
  return nullptr;
}

// Suspensions nest: after two of them the first resume lowers the count from 2 to 1, and the
// second sends a single Changed in place of whatever was dropped meanwhile. A resume without a
// suspension does nothing.
void TNvxRelation::SuspendNotifications(bool Resume) {
  if (!Resume) {
    ++updateCount_;
  } else if (updateCount_ == 1) {
    // Must be zero before the call, as Notify returns at once while the count is positive.
    updateCount_ = 0;
    NotifyChanged();
  } else if (updateCount_ > 1) {
    --updateCount_;
  }
}

// Calls every live listener even if one throws; the first exception is raised again at the end and
// later ones are dropped. The suspension is tested only on entry, so a listener that suspends does
// not stop the run in progress.
template <class TCall>
void TNvxRelation::Notify(TCall&& Call) {
  if (updateCount_ > 0) return;
  std::exception_ptr first;
  ++notifying_;
  // Goes by index and reads the size anew each time: a listener may add another during its call,
  // which can reallocate the list. The added one is called in this run too.
  for (size_t i = 0; i < listeners_.size(); ++i) {
    IRelationListener* listener = listeners_[i];
    if (listener == nullptr) continue;
    try {
      Call(*listener);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  // Notifications can nest, and an outer loop still relies on its index, so only the outermost one
  // compacts the list. This comes before the rethrow, or the emptied entries would stay.
  if (--notifying_ == 0) std::erase(listeners_, nullptr);
  if (first) std::rethrow_exception(first);
}

void TNvxRelation::NotifyChanged() {
  Notify([](IRelationListener& l) { l.Changed(); });
}

void TNvxRelation::NotifyCleared() {
  Notify([](IRelationListener& l) { l.Cleared(); });
}

void TNvxRelation::NotifyRecordChanged(int32_t RecordNo) {
  Notify([RecordNo](IRelationListener& l) { l.RecordChanged(RecordNo); });
}

void TNvxRelation::NotifyRecordMoved(int32_t From, int32_t To) {
  Notify([From, To](IRelationListener& l) { l.RecordMoved(From, To); });
}

// ---------------------------------------------------------------------------
// Column metadata

TNvxColumnDef* TNvxRelation::GetColumnDef(int16_t Column) const noexcept {
  // Column numbers start at 1 and the list at 0. Numbers outside the range give nullptr, which the
  // getters below turn into a neutral value.
  return Column >= 1 && Column <= Columns.Count() ? &Columns.GetItem(Column - 1) : nullptr;
}

TNvxAdlColumnDef* TNvxRelation::GetAdlColumnDef(int16_t Column) const noexcept {
  return NvxAdlColumnDef(GetColumnDef(Column));
}

int16_t TNvxRelation::GetColumnType(int16_t Column) const noexcept {
  const TNvxColumnDef* def = GetColumnDef(Column);
  return def != nullptr ? def->ColumnType : int16_t{ctNull};
}

void TNvxRelation::GetColumnName(int16_t Column, std::string& Name) const {
  const TNvxColumnDef* def = GetColumnDef(Column);
  Name = def != nullptr ? def->Name : std::string();
}

int32_t TNvxRelation::GetColumnOffset(int16_t Column) const noexcept {
  const TNvxColumnDef* def = GetColumnDef(Column);
  // -1 marks a missing column, because 0 can be a real offset.
  return def != nullptr ? def->Offset : -1;
}

int16_t TNvxRelation::GetColumnSize(int16_t Column) const noexcept {
  const TNvxColumnDef* def = GetColumnDef(Column);
  return def != nullptr ? def->Size : int16_t{0};
}

bool TNvxRelation::ColumnHasFlag(int16_t Column, uint16_t Mask) const noexcept {
  const TNvxColumnDef* def = GetColumnDef(Column);
  // One matching bit is enough when Mask holds several.
  return def != nullptr && (def->Flags & Mask) != 0;
}

int16_t TNvxRelation::ColumnIndexOfName(std::string_view Name) const {
  const bool exact = services_.ExactColumnNames != 0;
  for (int32_t i = 0; i < Columns.Count(); ++i) {
    const std::string& name = Columns.GetItem(i).Name;
    if (exact ? name == Name : services_.CompareShortStrings(name, Name, TNvxCollateFlags::None) == 0) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

// Tries the text as a column number, then as a full name, then, if the services allow it, as the
// start of a name. The result is 0 when nothing fits.
int16_t TNvxRelation::ColumnByName(std::string_view Name) const {
  if (Name.empty()) return 0;
  int32_t number = 0;
  size_t digits = 0;
  for (; digits < Name.size() && Name[digits] >= '0' && Name[digits] <= '9'; ++digits)
    if (number < kColumnNumberLimit) number = number * 10 + (Name[digits] - '0');
  // A text of digits alone is final: "12" gives column 12, or 0 in a table of ten columns, and is
  // not looked up as a name. "0" and "12a" go on to the name search.
  if (number != 0 && digits == Name.size()) return number <= ColumnCount() ? static_cast<int16_t>(number) : int16_t{0};
  if (const int16_t column = ColumnIndexOfName(Name); column != 0) return column;
  if (services_.MatchColumnPrefix == 0) return 0;
  // The first match in column order wins. This comparison is case-sensitive whatever
  // ExactColumnNames says.
  for (int32_t i = 0; i < Columns.Count(); ++i)
    if (Columns.GetItem(i).Name.starts_with(Name)) return static_cast<int16_t>(i + 1);
  return 0;
}

bool TNvxRelation::GetColumnInfo(int16_t Column, TNvxColumnInfoRec& Info) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) {
    Info = TNvxColumnInfoRec();
    return false;
  }
  FillColumnInfo(Column, *def, Info, GetLevel());
  return true;
}

void TNvxRelation::FillColumnInfo(int16_t Column, const TNvxColumnDef& Def, TNvxColumnInfoRec& Info, int16_t Level) {
  Info = TNvxColumnInfoRec();
  Info.SourceColumn = Column;
  Info.Name = CutInfoText(Def.Name, TNvxColumnInfoRec::kNameLength);
  Info.Type = Def.ColumnType;
  Info.Attributes = static_cast<uint8_t>(Def.Flags & 0xFF);
  Info.Offset = static_cast<int16_t>(Def.Offset);
  Info.FieldSize = Def.Size;
  // A single character is reported as a string of size 1, while FieldSize keeps the size from the
  // definition.
  if (Def.ColumnType == ctChar) {
    Info.Type = ctString;
    Info.Size = 1;
  } else if (Def.ColumnType == ctRecordId) {
    Info.Size = 1;
  }
  NvxDescribeColumnClass(Def, Info);
  if (Def.Calculation != nullptr) {
    std::string formula = NvxWideToAnsi(Def.Calculation->Text);
    // The mark goes in before the cut, so it counts towards kTextLength and a formula of full
    // length loses its last character.
    if (Level >= kNvxMaxTableLevel && !Def.Calculation->IsSql()) formula.insert(formula.begin(), '@');
    Info.Formula = CutInfoText(formula, TNvxColumnInfoRec::kTextLength);
  }
}

// ---------------------------------------------------------------------------
// Field definitions for field access

const TNvxColumnDef& TNvxRelation::FieldDef(int16_t Column, std::initializer_list<int16_t> Types) const {
  // Throws instead of returning null, so callers can use the reference unchecked. The error
  // carries the number of an unknown column, or the name of one whose type is not in Types.
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) throw ENvxEngine(NvxErr::ColumnNotFound, NvxAnsiToWide(std::to_string(Column)));
  if (std::find(Types.begin(), Types.end(), def->ColumnType) == Types.end())
    throw ENvxEngine(NvxErr::WrongColumnType, NvxAnsiToWide(def->Name));
  return *def;
}

// ---------------------------------------------------------------------------
// Base behaviour of the virtual operations

void TNvxRelation::ClearColumnDefs() { Columns.Clear(); }

void TNvxRelation::PrepareColumns() {
  // Both start from zero, so a repeated call does not keep values of earlier columns.
  calcKinds_ = 0;
  recordIdColumn_ = 0;
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    TNvxColumnDef& def = *GetColumnDef(column);
    calcKinds_ |= def.CalcKind();
    // Only the first record id column is taken. It stays recorded even if no valid display index
    // is found for it below.
    if (def.ColumnType != ctRecordId || recordIdColumn_ != 0) continue;
    recordIdColumn_ = column;
    TNvxIndexFieldList desc{};
    if (GetIdDisplayDesc(desc).Failed() || !IsValidIndexDesc(desc)) continue;
    std::string spec;
    FormatIndexDesc(desc, true, spec, 1, false);
    NvxSetDisplaySpec(def, spec);
  }
}

void TNvxRelation::GetDirectory(uint8_t /*Kind*/, std::string& Dir) { Dir.clear(); }

TNvxEncryption* TNvxRelation::GetEncryption() { return nullptr; }

void TNvxRelation::GetQualifiedColumnName(int16_t Column, std::string& Name) { GetColumnName(Column, Name); }

TNvxResult TNvxRelation::UpdateName() {
  std::string fileName;
  GetFileName(fileName);
  // Only the relation's own name is refreshed; link targets keep what Open gave them.
  name_ = NvxTableNameOfFile(fileName);
  return TNvxResult::Success();
}

TNvxResult TNvxRelation::Close() {
  const TNvxResult result = CloseStorage();
  // Any result but plain success stops here, with column definitions and record buffer kept for a
  // storage that may still be open.
  if (result != TNvxResult::Success()) return result;
  ClearColumnDefs();
  recordBuffer_.reset();
  keyExpressionText_.clear();
  keyExpressionCode_.clear();
  return TNvxResult::Success();
}

TNvxResult TNvxRelation::CloseStorage() { return TNvxResult::Success(); }

TNvxResult TNvxRelation::AfterCreate() { return TNvxResult::Success(); }

ThvFileSystem* TNvxRelation::GetFileSystem(uint8_t /*Kind*/) { return services_.SideFS(); }

int16_t TNvxRelation::FirstIndexSlot() { return 0; }

int16_t TNvxRelation::LastIndexSlot() { return highestIndexSlot_; }

void TNvxRelation::IndexRemoved(uint8_t /*Slot*/) {}

void TNvxRelation::StoreIndexList() {}

// ---------------------------------------------------------------------------
// Names

std::string NvxTableNameOfFile(std::string_view FileName) {
  const size_t separator = FileName.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? FileName : FileName.substr(separator + 1);
  // Searched after the folders are cut off, so a dot in a folder name does not matter. Only a
  // final ".dat" in any case goes: "Orders.v2.DAT" gives "Orders.v2", and "Orders.tmp" stays
  // whole.
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && platform::SameTextIgnoringAsciiCase(name.substr(dot), ".dat"))
    name = name.substr(0, dot);
  return std::string(name);
}

bool NvxSameTableName(std::string_view Name, std::string_view TableName) {
  // Folder and ".dat" are ignored but case counts: "a/Orders.dat" matches "Orders", not "orders".
  return NvxTableNameOfFile(Name) == NvxTableNameOfFile(TableName);
}
