// The accessor's column values: getters and setters of the current record
// and the pending memo, blob and wide-memo values of the edited record.

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxServices.h"

namespace {

constexpr uint8_t kStoredMode = 3; // GetFieldValue: read the record, never the key

} // namespace

// ---------------------------------------------------------------------------
// Helpers

std::string TNvxAccessor::ColumnName(int16_t Column) const {
  // Error texts use this, so they have something to show even when the relation supplies no name:
  // column 7 without a name comes out as "7".
  std::string name;
  Relation().GetColumnName(Column, name);
  return name.empty() ? std::to_string(Column) : name;
}

TNvxResult TNvxAccessor::ChunkOutsideValue(std::string_view What) {
  return Services().Fail(NvxErr::ValueOutsideAdmittedRange, What);
}

// The getters and setters here run this test before they use a column's type or definition. Code
// after it, such as GetRawColumn and SetColumnValue, dereferences GetColumnDef without a second
// null test, so the check has to stay first. The error carries the number, since a column that
// does not exist has no name to show.
TNvxResult TNvxAccessor::CheckColumn(int16_t Column) {
  if (Relation().GetColumnDef(Column) != nullptr) return TNvxResult::Success();
  return Services().Fail(NvxErr::NotAColumn, std::to_string(Column));
}

// ---------------------------------------------------------------------------
// The pending list

int32_t TNvxAccessor::FindPending(int16_t Column) const noexcept {
  // A linear search that returns the index of the first match. Free entries have a ColumnNo of 0
  // or less, so they cannot match a real column's number.
  for (size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].ColumnNo == Column) return static_cast<int32_t>(i);
  return -1;
}

// Returns the index of the column's entry, making one if needed. With entries for columns 5, 0 and
// 9, column 9 gets index 2 and column 7 takes over the free entry at index 1. An entry the column
// already owned keeps its old contents, so the caller must set both text forms. The list may grow
// here, which invalidates references to entries obtained earlier.
int32_t TNvxAccessor::PendingSlot(int16_t Column) {
  // The column's own entry first, so that a free entry before it never
  // gives the column a second one.
  if (const int32_t own = FindPending(Column); own >= 0) return own;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].ColumnNo <= 0) {
      pending_[i] = TNvxBlobData{Column, {}, {}};
      return static_cast<int32_t>(i);
    }
  }
  pending_.push_back(TNvxBlobData{Column, {}, {}});
  return static_cast<int32_t>(pending_.size() - 1);
}

// An entry in the list counts only while the edited record is the current one. The test is for the
// entry and not for its length, so a value set to empty is still pending.
bool TNvxAccessor::HasPendingValue(int16_t Column) const noexcept {
  return EditedIsCurrent() && FindPending(Column) >= 0;
}

// ---------------------------------------------------------------------------
// Getters

TNvxResult TNvxAccessor::GetColumnText(int16_t Column, std::string& Text) {
  // The result has three outcomes: a failure, 0 when there is no text, and 1 when Text holds some.
  // For the long types an empty value and an absent one both give 0; for the others the relation's
  // answer decides.
  Text.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  TNvxResult read = TNvxResult::Success();
  switch (relation.GetColumnType(Column)) {
    case ctMemo: read = ReadMemo(Column, Text, -1); break;
    case ctBlob: read = ReadBlob(Column, Text, -1); break;
    case ctWideMemo: {
      // Wide memos are read as UTF-16 and converted afterwards, because Text is a code page
      // string.
      std::u16string wide;
      read = ReadWideMemo(Column, wide, -1);
      Text = NvxWideToAnsi(wide);
      break;
    }
    default: return TNvxResult::Value(relation.GetFieldAsString(RecordBuffer(), Column, Text) ? 1 : 0);
  }
  if (read.Failed()) return read;
  return TNvxResult::Value(Text.empty() ? 0 : 1);
}

TNvxResult TNvxAccessor::GetColumnWideText(int16_t Column, std::u16string& Text) {
  Text.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  TNvxResult read = TNvxResult::Success();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctBlob: {
      // Memo and blob bytes are both widened as code page text. For a blob this is a text view of
      // its bytes; GetColumnValue has a separate blob branch that hands the bytes over
      // unconverted.
      std::string bytes;
      read = relation.GetColumnType(Column) == ctMemo ? ReadMemo(Column, bytes, -1) : ReadBlob(Column, bytes, -1);
      Text = NvxAnsiToWide(bytes);
      break;
    }
    case ctWideMemo: read = ReadWideMemo(Column, Text, -1); break;
    default: return TNvxResult::Value(relation.GetFieldAsWideString(RecordBuffer(), Column, Text) ? 1 : 0);
  }
  if (read.Failed()) return read;
  return TNvxResult::Value(Text.empty() ? 0 : 1);
}

// Memos return the 0 or 1 of GetColumnWideText, while blobs and the remaining types return plain
// success. A caller that wants to know whether the value is empty has to look at Value, not at the
// result.
TNvxResult TNvxAccessor::GetColumnValue(int16_t Column, TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctWideMemo: {
      std::u16string text;
      const TNvxResult read = GetColumnWideText(Column, text);
      if (read.Ok()) Value.SetString(std::move(text));
      return read;
    }
    case ctBlob: {
      std::string data;
      if (const TNvxResult read = ReadBlob(Column, data, -1); read.Failed()) return read;
      // A blob without bytes is reported as null; the memo branch above has no such case and
      // passes its text on as a string.
      if (data.empty())
        Value.SetNull();
      else
        Value.SetBytes(data.data(), static_cast<int32_t>(data.size()));
      return TNvxResult::Success();
    }
    default:
      relation.GetFieldAsVariant(RecordBuffer(), Column, Value);
      return TNvxResult::Success();
  }
}

TNvxResult TNvxAccessor::GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value) {
  // The relation is looked up once for the read (the check included).
  TNvxRelation& relation = Relation();
  const TNvxColumnDef* def = relation.GetColumnDef(Column);
  if (def == nullptr) return CheckColumn(Column);
  // The current key holds the stored values of its columns and spares a read;
  // a record read already, or edited, is read from its buffer.
  EnsureKey();
  // The key is used only on an index path, with a record current and no buffer that could be
  // newer. The lookup stands last, so it is tried only when those tests hold, and if it returns
  // false the code falls through to the record.
  if (Mode != kStoredMode && pathKind_ == kNvxIndexPath && recordNo_ > 0 && !EditedIsCurrent() && !bufferLoaded_ &&
      relation.GetKeyFieldValue(keyBuffer_.data(), indexNo_, Value, Column, pathKind_))
    return TNvxResult::Success();
  // This must be noted before the value is fetched, because fetching it can load the buffer and
  // the answer would then be lost.
  const bool hadToRead = !EditedIsCurrent() && !bufferLoaded_;
  if (NvxTypeFacts(def->ColumnType).IsLong) {
    std::u16string text;
    if (const TNvxResult read = GetColumnWideText(Column, text); read.Failed()) return read;
    Value.SetString(std::move(text));
  } else {
    // As the relation's GetFieldAsVariant; the column is looked up after the
    // read, which may take the table's definition in anew.
    const uint8_t* record = RecordBuffer();
    def = relation.GetColumnDef(Column);
    if (def == nullptr) return CheckColumn(Column);
    NvxFieldToVariant(record, def->ColumnType, def->Offset, Value, relation.GetLevel(), def->HasNullFlag(), def->Size);
  }
  // The 1 tells the caller that the key could not serve and the record had to be read. A second
  // call for the same record finds the buffer loaded and returns 0, and so does any read in
  // kStoredMode.
  return TNvxResult::Value(hadToRead && Mode != kStoredMode ? 1 : 0);
}

TNvxResult TNvxAccessor::FormatColumn(int16_t Column, TNvxFieldMode Mode, std::vector<uint8_t>& Out, bool& Present) {
  Present = false;
  Out.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  // Room for every representation of the column: its stored bytes, any
  // number, date or GUID text, and a text column's characters as UTF-16
  // with the terminator.
  const size_t size = static_cast<size_t>(std::max<int32_t>(relation.GetColumnSize(Column), 64)) * 2 + 8;
  // A column of size 10 is raised to 64 and gets 64 * 2 + 8 = 136 bytes; one of size 100 gets 208.
  // Out keeps this full size after the call, zero-filled where nothing was written, so its length
  // is not the length of the value.
  Out.assign(size, 0);
  return relation.GetFieldAs(RecordBuffer(), Column, Present, static_cast<int32_t>(size), Out.data(), Mode);
}

TNvxResult TNvxAccessor::GetRawColumn(int16_t Column, std::vector<uint8_t>& Out, bool& Present) {
  Present = false;
  Out.clear();
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  // The lower bound of 0 keeps a negative size from turning into a huge unsigned one. Out has the
  // column's data size whether or not a value is present; only Present tells the two apart, as the
  // result is success in both cases.
  Out.assign(static_cast<size_t>(std::max(relation.GetColumnDef(Column)->DataSize(), 0)), 0);
  Present = relation.GetColumnBytes(RecordBuffer(), Column, Out.data());
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Setters

TNvxResult TNvxAccessor::SetMemoText(int16_t Column, std::string_view Text) {
  // The length travels with the pointer, so zero bytes inside the text do not end it here.
  return SetLongValue(Column, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
}

TNvxResult TNvxAccessor::SetWideMemoText(int16_t Column, std::u16string_view Text) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  if (Relation().GetColumnType(Column) != ctWideMemo)
    return Services().Fail(NvxErr::BlobFieldExpected, ColumnName(Column));
  // A transfer open on this same column is ended before the entry is looked up, so the index comes
  // from the list as EndTransfer leaves it. Transfers on other columns go on.
  if (transferColumn_ == Column) EndTransfer();
  TNvxBlobData& entry = pending_[static_cast<size_t>(PendingSlot(Column))];
  entry.WideText.assign(Text);
  // An entry reused from an earlier call may still hold the narrow form; clearing it leaves the
  // wide text as the entry's one value.
  entry.Text.clear();
  return TNvxResult::Success();
}

// IsNull reaches only the types handled by the relation. For memos, blobs and wide memos Text
// alone decides, and an empty Text stores an empty value.
TNvxResult TNvxAccessor::SetColumnFromText(int16_t Column, std::string_view Text, bool IsNull) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    case ctBlob: return SetMemoText(Column, Text);
    // The converted string is a temporary that lives until this call returns; SetWideMemoText
    // copies it into its entry before then.
    case ctWideMemo: return SetWideMemoText(Column, NvxAnsiToWide(Text));
    default: return relation.SetFieldFromText(RecordBuffer(), Column, IsNull, Text);
  }
}

TNvxResult TNvxAccessor::SetColumnText(int16_t Column, std::u16string_view Text, bool IsNull) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  switch (relation.GetColumnType(Column)) {
    case ctMemo:
    // Memos and blobs hold code page bytes, so the wide text is converted down first; a wide memo
    // takes it as it is.
    case ctBlob: return SetMemoText(Column, NvxWideToAnsi(Text));
    case ctWideMemo: return SetWideMemoText(Column, Text);
    default: return relation.SetFieldFromWideText(RecordBuffer(), Column, IsNull, Text);
  }
}

TNvxResult TNvxAccessor::SetLongFromVariant(int16_t Column, const TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  // Called only for values that are not null. A string variant gives its UTF-16 text directly, and
  // other kinds go through their narrow text form.
  const auto text = [&Value] {
    return Value.Kind() == kNvxVarString ? Value.Text() : NvxAnsiToWide(Value.ToString());
  };
  switch (Relation().GetColumnType(Column)) {
    case ctMemo: return SetMemoText(Column, NvxWideToAnsi(Value.IsNull() ? std::u16string() : text()));
    case ctWideMemo: return SetWideMemoText(Column, Value.IsNull() ? std::u16string() : text());
    case ctBlob: {
      // A blob takes its data from a bytes variant. Null leaves the span empty, which sets the
      // blob to an empty value.
      const std::span<const uint8_t> bytes = Value.Kind() == kNvxVarBytes ? Value.Bytes() : std::span<const uint8_t>();
      return SetBlobText(Column, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    default: return TNvxResult::Success();
  }
}

TNvxResult TNvxAccessor::SetFieldValue(int16_t Column, const TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  // Loading comes before the type is asked for, so the type below is taken from the definition as
  // it stands after the read.
  if (!EditedIsCurrent() && !bufferLoaded_) (void)LoadRecord();
  TNvxRelation& relation = Relation();
  if (NvxTypeFacts(relation.GetColumnType(Column)).IsLong) return SetLongFromVariant(Column, Value);
  return relation.SetFieldFromVariant(RecordBuffer(), Column, Value);
}

TNvxResult TNvxAccessor::SetColumnValue(int16_t Column, const TNvxVariant& Value) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  TNvxRelation& relation = Relation();
  // The dereference relies on CheckColumn above having found the definition.
  const TNvxColumnDef& def = *relation.GetColumnDef(Column);
  if (NvxTypeFacts(def.ColumnType).IsLong) return SetLongFromVariant(Column, Value);
  // The record codec would cut a text to its column and turn a character its
  // code page lacks into "?": such a text is refused, the column unchanged.
  if (NvxTypeFacts(def.ColumnType).Text != TNvxTextForm::None && Value.Kind() == kNvxVarString &&
      !NvxValueFitsColumn(def, Value))
    return Services().Fail(NvxErr::ValueOutsideAdmittedRange, ColumnName(Column));
  TNvxResult stored = TNvxResult::Success();
  // A conversion exception is turned into an error result here, so that it leaves through the same
  // Fail call below as an error the codec returns, with the column's name attached.
  try {
    stored = NvxFieldFromVariant(RecordBuffer(), def.ColumnType, def.Offset, Value, relation.GetLevel(),
                                 def.HasNullFlag(), def.Size);
  } catch (const platform::EConvertError&) {
    stored = TNvxResult::Error(NvxErr::NumberExpected);
  }
  if (stored.Failed()) return Services().Fail(stored.ErrorNumber(), ColumnName(Column));
  return stored;
}

// Works on the record buffer for whatever column type is given; unlike the setters above, it has
// no branch to the pending list.
TNvxResult TNvxAccessor::SetColumnFrom(int16_t Column, const void* Source, TNvxFieldMode Mode, bool IsNull) {
  if (const TNvxResult checked = CheckColumn(Column); checked.Failed()) return checked;
  return Relation().SetFieldFrom(RecordBuffer(), Column, IsNull, Source, Mode);
}

void TNvxAccessor::SetAutoIncValue(int32_t Value) { (void)Relation().SetRecordId(RecordBuffer(), Value); }
