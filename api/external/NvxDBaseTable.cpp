/*
 * Presents a dBase file as a table that is either read record by record or written anew. In
 * reading, Open loads the header and the memo file if a field needs one, First and Next load one
 * record into a shared buffer, and GetField decodes slices of it. In writing, the columns are
 * declared before Open, and then each record goes through Append, SetField and Post. The header
 * first goes out with a count of zero; Close rewrites it with the real count and puts the finished
 * files in place, whereas Discard gives them up.
 */
#include "api/external/NvxDBaseTable.h"

#include "api/external/NvxDBaseValues.h"
#include "api/external/NvxExtFileCommit.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"

namespace nvx::external {
namespace {

constexpr int32_t kMaxRecordSize = 65535;
constexpr size_t kMemoFieldLength = 10;

// Name with its last three characters replaced (memo files beside a .dbf).
std::string WithLastThree(const std::string& Name, std::string_view Ending) {
  return Name.substr(0, Name.size() >= 3 ? Name.size() - 3 : 0) + std::string(Ending);
}

// The .dbt an export writes beside the .dbf Name.
std::string MemoNameOf(const std::string& Name) {
  const size_t slash = Name.find_last_of("/\\");
  const size_t dot = Name.find_last_of('.');
  // A dot inside a folder name is no extension: "a.b/file" becomes "a.b/file.dbt".
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return Name.substr(0, extension ? dot : Name.size()) + ".dbt";
}

} // namespace

void TDBaseTable::SetFileName(std::string_view Name) {
  TExternalTable::SetFileName(NvxWithDefaultExtension(Name, ".dbf"));
}

const TNvxDBaseField& TDBaseTable::FieldAt(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(header_.Fields.size()))
    Fail("Column index out of range (" + std::to_string(Index) + ")");
  return header_.Fields[Index];
}

int16_t TDBaseTable::GetColumnType(int32_t Index) { return NvxDBaseColumnType(FieldAt(Index)); }

int64_t TDBaseTable::GetSize() {
  if (reader_) return reader_->Size();
  return writer_ ? writer_->Size() : 0;
}

int64_t TDBaseTable::GetPosition() {
  // While writing there is no reader, so the position is simply the size written so far.
  if (!reader_) return GetSize();
  return std::min<int64_t>(reader_->Size(), header_.HeadSize + static_cast<int64_t>(recordNo_) * header_.RecordSize);
}

void TDBaseTable::AddColumn(std::string_view Name, int16_t Type, int32_t Size) {
  TNvxDBaseField field = NvxDBaseFieldFor(Type, Size);
  std::vector<std::string> taken;
  // The names given so far are collected so that the new one can be made different from them.
  for (const auto& f : header_.Fields) taken.push_back(f.Name);
  field.Name = NvxDBaseFieldName(Name, taken);
  header_.Fields.push_back(std::move(field));
}

void TDBaseTable::Open() {
  // An export that a crash cut short is ended first, so that the pair read
  // or replaced is whole.
  NvxExtRecover(Files(), FileName(), {MemoNameOf(FileName())});
  if (WriteMode()) OpenForWriting();
  else OpenForReading();
}

void TDBaseTable::OpenForWriting() {
  // Starts at 1 for the deletion mark that leads each record: fields of 10 and 8 bytes make a
  // record of 19.
  int64_t recordSize = 1;
  bool hasMemo = false;
  for (const auto& field : header_.Fields) {
    recordSize += field.Length;
    hasMemo = hasMemo || field.Type == 'M';
  }
  const int64_t headSize = kNvxDBaseHeaderSize + kNvxDBaseDescriptorSize * static_cast<int64_t>(header_.Fields.size()) + 1;
  // The dBase header keeps both sizes as 16-bit numbers, so neither may exceed 65535; a table
  // without fields is refused too.
  if (header_.Fields.empty() || recordSize > kMaxRecordSize || headSize > kMaxRecordSize)
    throw ETable("Cannot create dBase file \"" + FileName() + "\".", NvxErr::DbaseCannotHoldStructure);
  header_.Version = hasMemo ? kNvxDBase3Memo : kNvxDBase3;
  header_.RecordCount = 0;
  header_.Layout();
  writer_ = std::make_unique<TNvxExtFileWriter>(Files(), FileName());
  writer_->Append(header_.Encode());
  if (hasMemo) memoWriter_ = std::make_unique<TNvxDBaseMemoWriter>(Files(), MemoNameOf(FileName()));
  record_.assign(header_.RecordSize, ' ');
}

void TDBaseTable::OpenForReading() {
  reader_ = std::make_unique<TNvxExtFileReader>(FileName());
  header_ = NvxDBaseReadHeader(reader_->ReadAt(0, kNvxDBaseHeaderSize));
  // Read in two steps, since the fixed part has to be decoded first to learn how long the whole
  // head is.
  NvxDBaseReadFields(reader_->ReadAt(0, header_.HeadSize), header_);
  for (const auto& field : header_.Fields)
    if (field.Type == 'M') {
      OpenMemoFile();
      break;
    }
  recordNo_ = 0;
  // No record is loaded yet; until First is called, GetField answers with empty text.
  eof_ = true;
}

void TDBaseTable::OpenMemoFile() {
  const bool foxPro = header_.Version == kNvxFoxProMemo;
  const std::string names[] = {WithLastThree(FileName(), foxPro ? "FPT" : "DBT"),
                               WithLastThree(FileName(), foxPro ? "DBT" : "FPT")};
  // The extension usual for the version is tried first, then the other one. Only a file that
  // cannot be opened leads on to the next name; a damaged one raises its error at once.
  for (const auto& name : names) {
    const bool isFpt = name.ends_with("FPT");
    // The kind follows the extension found before the version: a FoxPro table with only a DBT
    // beside it is read as dBase III.
    const TNvxMemoKind kind = isFpt ? TNvxMemoKind::FoxPro
                                    : (header_.Version == kNvxDBase4Memo ? TNvxMemoKind::DBase4 : TNvxMemoKind::DBase3);
    try {
      memoReader_ = std::make_unique<TNvxDBaseMemoReader>(name, kind);
      return;
    } catch (const ETable& e) {
      if (e.Code() != NvxErr::CannotOpenFile) throw;
    }
  }
  const std::string expected = WithLastThree(FileName(), foxPro ? "fpt" : "dbt");
  throw ETable("Cannot open the memo file \"" + expected + "\".", NvxErr::CannotOpenMemoFile, expected);
}

void TDBaseTable::First() {
  recordNo_ = 0;
  Next();
}

void TDBaseTable::Next() {
  if (!reader_) Fail("Cannot open dBase file \"" + FileName() + "\".", NvxErr::CannotOpenFile);
  do {
    // recordNo_ counts from 1 once a record is loaded, so reaching RecordCount means the last one
    // has been taken. Deleted records are counted as well, which keeps the number usable for the
    // file offset.
    if (recordNo_ >= header_.RecordCount) {
      eof_ = true;
      record_.clear();
      return;
    }
    ++recordNo_;
    ReadRecord();
  } while (record_[0] == '*'); // deleted
  eof_ = false;
}

void TDBaseTable::ReadRecord() {
  // With a head of 97 bytes and records of 19, record 3 starts at 97 + 2 * 19 = 135.
  const int64_t position = header_.HeadSize + static_cast<int64_t>(recordNo_ - 1) * header_.RecordSize;
  record_ = reader_->ReadAt(position, header_.RecordSize);
  if (record_.size() < header_.RecordSize)
    Fail("The dBase file is damaged: record " + std::to_string(recordNo_) + " is cut off", NvxErr::ErrorReadingFile);
}

std::string TDBaseTable::ReadMemo(const TNvxDBaseField& Field, std::string_view Bytes) {
  uint32_t block = 0;
  for (const char ch : Bytes) {
    if (ch == ' ' || ch == '\0') continue;
    // Another digit is taken only while block * 10 + 9 still fits 32 bits: 429496728 may grow by a
    // digit, 429496729 may not.
    if (ch < '0' || ch > '9' || block > (UINT32_MAX - 9) / 10)
      Fail("The memo reference of field " + Field.Name + " is damaged", NvxErr::MemoDamaged);
    block = block * 10 + static_cast<uint32_t>(ch - '0');
  }
  // A blank reference adds up to 0, which stands for an empty memo.
  if (block == 0 || !memoReader_) return {};
  return NvxMemoLineEnds(memoReader_->Read(block));
}

std::u16string TDBaseTable::GetField(int32_t Index) {
  const TNvxDBaseField& field = FieldAt(Index);
  if (eof_ || record_.size() < header_.RecordSize) return {};
  const std::string_view bytes = std::string_view(record_).substr(field.Offset, field.Length);
  std::string text = field.Type == 'M' ? ReadMemo(field, bytes) : NvxDBaseDecodeValue(field, bytes);
  // Conversion follows decoding, so it covers memo texts as well as field values.
  if (CharSet == 1) NvxOemToAnsi(text);
  return NvxAnsiToWide(text);
}

void TDBaseTable::SetField(int32_t Index, std::u16string_view Value) {
  const TNvxDBaseField& field = FieldAt(Index);
  if (!writer_) Fail("Error while setting dBase field value.", 0);
  std::string text = NvxWideToAnsi(Value);
  if (CharSet == 1) NvxAnsiToOem(text);
  std::string bytes;
  if (field.Type == 'M') {
    bytes = std::string(field.Length, ' ');
    if (!text.empty()) {
      // The memo is written right away, ahead of its record, because the record needs the block
      // number. That number is stored as right-aligned decimal digits; an empty text writes no
      // memo and leaves the reference blank.
      const std::string block = std::to_string(memoWriter_->Write(NvxMemoLineEnds(text)));
      if (block.size() > kMemoFieldLength || field.Length < block.size()) Fail("The memo file is too large", NvxErr::MemoBlobFileTooLarge);
      bytes.replace(field.Length - block.size(), block.size(), block);
    }
  } else {
    bytes = NvxDBaseEncodeValue(field, text);
  }
  // bytes is exactly as long as the field, so the offsets of the fields behind it stay valid.
  record_.replace(field.Offset, field.Length, bytes);
}

void TDBaseTable::Append() {
  if (!WriteMode() || !writer_) Fail("Must be in writing mode to append");
  // The blanks also clear the deletion mark, and a field that is never set remains blank.
  record_.assign(header_.RecordSize, ' ');
}

void TDBaseTable::Post() {
  if (!writer_) Fail("Error while appending to dBase file.", NvxErr::ErrorWritingFile);
  if (header_.RecordCount == UINT32_MAX) Fail("Error while appending to dBase file.", NvxErr::CapacityReached);
  writer_->Append(record_);
  // Counted only after the append has succeeded, so a record that raised an error is not in the
  // header's count.
  ++header_.RecordCount;
}

void TDBaseTable::Close() {
  if (writer_) {
    writer_->Append(kNvxDBaseEndOfFile);
    // Only the fixed part is rewritten, as it holds the record count; the field descriptors behind
    // it have not changed since Open.
    writer_->WriteAt(0, header_.Encode().substr(0, kNvxDBaseHeaderSize));
    writer_->Finish();
    std::vector<TNvxExtPlacement> parts{{writer_->PartName(), FileName()}};
    std::vector<std::string> obsolete;
    if (memoWriter_) {
      memoWriter_->Finish();
      parts.push_back({memoWriter_->File().PartName(), memoWriter_->File().Target()});
    } else {
      obsolete.push_back(MemoNameOf(FileName())); // an earlier export's memos
    }
    // The .dbf and its .dbt change together.
    NvxExtPutInPlace(Files(), FileName(), parts, obsolete);
    // Reached only when the files are in place. If that step raises, the writers are still held
    // and Discard can act on them.
    writer_->Placed();
    if (memoWriter_) memoWriter_->File().Placed();
  }
  writer_.reset();
  memoWriter_.reset();
  reader_.reset();
  memoReader_.reset();
  eof_ = true;
}

void TDBaseTable::Discard() noexcept {
  if (memoWriter_) memoWriter_->Discard();
  if (writer_) writer_->Discard();
  writer_.reset();
  memoWriter_.reset();
  reader_.reset();
  memoReader_.reset();
  eof_ = true;
}

} // namespace nvx::external
