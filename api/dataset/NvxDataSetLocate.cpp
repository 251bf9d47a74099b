// TNvxDataSet: Locate and Lookup. The key values become a condition in the
// engine's own language ("$Name='Müller' and not $Ort"), and the cursor finds
// the first match of the engine's walk: in record-number order, or in the
// order of an index the engine chooses for the condition; while Filtered, in
// the order of the filter's marks. That need not be the data set's order.
#include <vector>

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetEngineValues.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetFilterText.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DatabaseError.h"
#include "storage/NvxSolver.h"

namespace nvx::dataset {

using platform::dataset::TDataSetState;
using platform::dataset::TField;
using platform::dataset::TGetMode;
using platform::dataset::TGetResult;
using platform::dataset::TLocateOption;
using platform::dataset::TLocateOptions;
using platform::dataset::TResyncModeFlag;
using platform::dataset::TVariantArray;

namespace {

bool IsText(TNvxDataType Type) noexcept { return Type == TNvxDataType::dtString || Type == TNvxDataType::dtWideString; }

// The marks of the cursor, in list order.
std::vector<int32_t> MarksOf(int16_t Cursor) {
  std::vector<int32_t> marks(static_cast<size_t>(std::max(NvxCursorGetMarkCount(Cursor), 0)));
  if (!marks.empty()) marks.resize(static_cast<size_t>(std::max(
                          NvxCursorGetMarks(Cursor, marks.data(), static_cast<int32_t>(marks.size())), 0)));
  return marks;
}

void RestoreMarks(int16_t Cursor, const std::vector<int32_t>& Marks) {
  (void)NvxCursorClearMarks(Cursor);
  if (!Marks.empty()) (void)NvxCursorAddMarks(Cursor, Marks.data(), static_cast<int32_t>(Marks.size()));
}

// The evaluator's strict typing while a search runs, as for the SQL
// filters: a NULL then equals no value (without it a NULL number reads as 0).
class TLocateStrictTyping {
public:
  explicit TLocateStrictTyping(int16_t Cursor) {
    if (TNvxCursor* local = NvxEngCursor(Cursor)) solver_ = local->Session().Solver();
    if (solver_ != nullptr) saved_ = solver_->SetStrictTyping(true);
  }
  ~TLocateStrictTyping() {
    if (solver_ != nullptr) solver_->SetStrictTyping(saved_);
  }
  TLocateStrictTyping(const TLocateStrictTyping&) = delete;
  TLocateStrictTyping& operator=(const TLocateStrictTyping&) = delete;

private:
  TNvxSolver* solver_ = nullptr;
  bool saved_ = false;
};

} // namespace

std::u16string TNvxDataSet::LocateCondition(std::string_view KeyFields, const TVariantArray& KeyValues,
                                            TLocateOptions Options) const {
  const std::vector<TField*> fields = GetFieldList(KeyFields);
  // One value serves a single key field; several need one per field.
  if (KeyValues.empty() || (KeyValues.size() != 1 && KeyValues.size() != fields.size()))
    platform::dataset::DatabaseErrorFmt(msg::kKeyValueCount, Name(), this);
  std::u16string condition;
  for (size_t i = 0; i < fields.size(); ++i) {
    const TField& field = *fields[i];
    const TNvxVariant& value = KeyValues.size() == 1 ? KeyValues[0] : KeyValues[i];
    if (!condition.empty()) condition += u" and ";
    const std::u16string name = NvxAnsiToWide(field.FieldName());
    if (value.IsNull() || value.IsEmpty()) {
      condition += u"not $" + name;
      continue;
    }
    const TNvxDataType type = DataTypeOf(field);
    const TFieldColumn* column = ColumnOf(field);
    // Only data columns are the engine's to search.
    if (column == nullptr) platform::dataset::DatabaseErrorFmt(msg::kKeyFieldNotSearchable, field.FieldName(), this);
    TNvxVariant searched = value;
    if (IsText(type) && Options.Contains(TLocateOption::loPartialKey)) {
      std::u16string text = value.Kind() == kNvxVarString ? value.Text() : NvxAnsiToWide(value.ToString());
      searched.SetString(text + u"*");
    }
    condition += u"$" + name + u"=" + NvxVariantToFilterText(searched, type, column->Precision, field.FieldName());
  }
  return condition;
}

bool TNvxDataSet::LocateRecord(std::string_view KeyFields, const TVariantArray& KeyValues, TLocateOptions Options,
                               bool Position) {
  CheckBrowseMode();
  CursorPosChanged();
  const std::u16string condition = LocateCondition(KeyFields, KeyValues, Options);
  const bool askFilterEvent = Filtered() && OnFilterRecord();
  int16_t flags = askFilterEvent ? kMarkMatches : (Position ? kFindAndMove : kFindFirst);
  if (Options.Contains(TLocateOption::loPartialKey)) flags |= kPartialTexts;
  if (Options.Contains(TLocateOption::loCaseInsensitive)) flags |= kIgnoreCase;
  std::vector<int32_t> matches;
  int32_t count;
  const TLocateStrictTyping strict(cursorHandle_);
  if (askFilterEvent) {
    // The matches are collected in a mark list of their own, so that marks
    // made before (which the first mark would otherwise be) stay apart and
    // come back afterwards.
    const std::vector<int32_t> saved = MarksOf(cursorHandle_);
    (void)NvxCursorClearMarks(cursorHandle_);
    count = NvxCursorMarkMatching(cursorHandle_, condition.c_str(), flags, nullptr);
    if (count > 0) matches = MarksOf(cursorHandle_);
    RestoreMarks(cursorHandle_, saved);
  } else {
    count = NvxCursorMarkMatching(cursorHandle_, condition.c_str(), flags, nullptr);
  }
  if (count == 0) return false;
  if (count < 0) NvxRaiseApiErrorFmt(SessionOfDatabase(), msg::kSearchingDataSource, Name(), static_cast<int16_t>(count));
  bool found = !askFilterEvent;
  // The first match, in the data set's order, that OnFilterRecord accepts.
  for (size_t i = 0; i < matches.size() && !found; ++i) {
    if (NvxCursorGotoRecordNumber(cursorHandle_, matches[i]) != matches[i]) continue;
    FillRecordBuffer(TempBuffer());
    found = AcceptedByFilter(TempBuffer());
  }
  if (found && Position) positionState_ = TNvxPositionState::OnRecord;
  return found;
}

bool TNvxDataSet::Locate(std::string_view KeyFields, const TVariantArray& KeyValues, TLocateOptions Options) {
  CheckActive();
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, Options, true);
  if (found) {
    Resync({TResyncModeFlag::rmExact, TResyncModeFlag::rmCenter});
    DoAfterScroll();
  }
  return found;
}

TVariantArray TNvxDataSet::Lookup(std::string_view KeyFields, const TVariantArray& KeyValues,
                                  std::string_view ResultFields) {
  CheckActive();
  const std::vector<TField*> results = GetFieldList(ResultFields);
  TVariantArray values(results.size());
  for (TNvxVariant& value : values) value.SetNull();
  if (!LocateRecord(KeyFields, KeyValues, {}, true)) return values;
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  try {
    // The record is read into a buffer of its own; the active one stays.
    if (GetRecord(TempBuffer(), TGetMode::gmCurrent, true) == TGetResult::grOK) {
      lookupBuffer_ = TempBuffer();
      for (size_t i = 0; i < results.size(); ++i) values[i] = results[i]->GetAsVariant();
    }
  } catch (...) {
    lookupBuffer_ = nullptr;
    RestoreState(saved);
    throw;
  }
  lookupBuffer_ = nullptr;
  RestoreState(saved);
  return values;
}

} // namespace nvx::dataset
