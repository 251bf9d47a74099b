/*
 * Drives a data file, a memo file and an index as one table and checks what they hold against rows
 * computed from their number alone. Create or Open must come first: they make the file objects and
 * size record_, the one buffer that Append, Rows and RebuildIndex share. Append hands the memo's
 * result to the record and the record's number to the index key. Rows and IndexOrder read the
 * table back by its two paths, which ExpectWholeTable compares with ExpectedRow.
 */
#include "tests/support/TableHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "storage/NvxFieldCodec.h"

namespace tabletest {

namespace {

// Counts from 1: Nr is the second column Create adds, while FieldOffsets() is indexed from 0 and
// has it at [1].
constexpr int16_t kNumberColumn = 2;
constexpr int32_t kKeyLength = 8;      // record number, then the number

// The index order: by number, then by record number; equal numbers clear the
// state byte, as the relation's comparison does for equal key parts.
bool CompareKeys(void*, const uint8_t* A, const uint8_t* B, uint8_t& State, void*) {
  // Bytes 0 to 3 hold the record number and 4 to 7 the number, copied out because a key need not
  // be aligned. Records 1 and 1001 both have number 419, so State is cleared and 1 sorts first.
  int32_t a, b, recordA, recordB;
  std::memcpy(&a, A + 4, 4);
  std::memcpy(&b, B + 4, 4);
  if (a != b) return a < b;
  State = 0;
  std::memcpy(&recordA, A, 4);
  std::memcpy(&recordB, B, 4);
  return recordA < recordB;
}

} // namespace

TRow ExpectedRow(int32_t n) {
  TRow row;
  row.Id = n;
  // Gives -500 to 499, so negative keys are covered too: n = 1 gives 919 - 500 = 419. The product
  // fits 32 bits up to n = 271181.
  row.Number = (n * 7919) % 1000 - 500;
  // Every fourth record has an empty memo. Otherwise whole lines are added and the excess cut: n =
  // 2 needs 74 characters, so three lines of 25 are cut from 75.
  if (n % 4 != 0) {
    const std::string line = "Zeile " + std::to_string(n) + " der Kundenliste; ";
    const size_t length = static_cast<size_t>((n * 37) % 700);
    while (row.Memo.size() < length) row.Memo += line;
    row.Memo.resize(length);
  }
  return row;
}

void ExpectWholeTable(TTableHarness& Table, int32_t Durable) {
  const std::vector<TRow> rows = Table.Rows();
  EXPECT_GE(int32_t(rows.size()), Durable) << "a flush that returned is missing";
  // Records beyond Durable may exist, but they too must be complete, with an Id equal to their
  // position.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(int32_t(i + 1))) << "record " << i + 1;
  std::vector<int32_t> expected(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) expected[i] = int32_t(i + 1);
  // Repeats the order of CompareKeys independently of the index.
  std::sort(expected.begin(), expected.end(), [](int32_t a, int32_t b) {
    const int32_t na = ExpectedRow(a).Number, nb = ExpectedRow(b).Number;
    return na != nb ? na < nb : a < b;
  });
  EXPECT_EQ(Table.IndexOrder(), expected);
  const int32_t next = int32_t(rows.size()) + 1;
  Table.Append(next);
  Table.Flush();
  TRow added = Table.Rows().back();
  EXPECT_GE(added.Id, next) << "a record number was given twice";
  // The Id may have skipped ahead, so it is levelled before the other fields are compared.
  added.Id = next;
  EXPECT_EQ(added, ExpectedRow(next));
}

TTableHarness::TTableHarness(TNvxPageManager& Manager, ThvFileSystem& FileSystem, int16_t Level, int32_t SessionNo)
    : manager_(Manager), fs_(FileSystem), level_(Level), sessionNo_(SessionNo) {}

// Changes not flushed are dropped unless Close ran before; after Close there is nothing left to
// abandon.
TTableHarness::~TTableHarness() { Abandon(); }

std::unique_ptr<TNvxClientStorage> TTableHarness::Storage(const char* Name) const {
  auto storage = std::make_unique<TNvxClientStorage>(&manager_, sessionNo_, &fs_);
  storage->FileName = NvxAnsiToWide(Name);
  return storage;
}

// Only negative results are failures, so calls that return a record number or a memo position can
// pass through here too.
void TTableHarness::Check(int32_t Result, const char* What) const {
  if (Result < 0) throw THarnessError(std::string(What) + " failed with " + std::to_string(Result));
}

void TTableHarness::MakeObjects() {
  data_ = std::make_unique<TNvxDataFile1>(Storage(kDataName), [this](int16_t code, std::string_view arg) {
    errors_.push_back(std::to_string(code) + " " + std::string(arg));
  });
  memo_ = std::make_unique<TNvxMemoFile>(Storage(kMemoName));
  memo_->SetLevel(level_);
  SetUpIndex();
}

// Apart from MakeObjects because a rebuild needs a fresh index object while the data and memo
// objects stay open.
void TTableHarness::SetUpIndex() {
  index_ = std::make_unique<TNvxIndexFile>(Storage(kIndexName));
  index_->SetLevel(level_);
  index_->SetName(u"Nr");
  index_->SetFileName(NvxAnsiToWide(kIndexName));
  index_->SetCallbacks([](bool) -> int16_t { return 0; }, [](bool) {},
                       [this](int16_t number, std::u16string_view argument) {
                         errors_.push_back(std::to_string(number) + " " + NvxUtf16ToUtf8(argument));
                       });
  index_->SetCompare(CompareKeys, this);
  TNvxIndexDesc desc{};
  NvxSetIndexDescPart(desc, 1, {kNumberColumn, 4, static_cast<uint8_t>(ctLongInt)});
  Check(index_->SetDescription(desc), "describing the index");
}

void TTableHarness::CreateIndex() {
  SetUpIndex();
  Check(index_->CreateFile(indexPageSize_), "creating the index");
}

void TTableHarness::Create() {
  MakeObjects();
  data_->SetLevel(level_);
  Check(data_->AddColumn("Id", ctRecordId, u"", u"", 0, 1), "adding Id");
  Check(data_->AddColumn("Nr", ctLongInt, u"", u"", 0, 0), "adding Nr");
  Check(data_->AddColumn("Text", ctMemo, u"", u"", 0, 0), "adding Text");
  TNvxNamedDefs candidateKeys, foreignKeys;
  Check(data_->CreateFile(candidateKeys, foreignKeys), "creating the data file");
  // The memo file takes over the data file's encryption, so this follows the data file's creation
  // and precedes the memo's.
  memo_->SetEncryption(data_->Encryption());
  Check(memo_->CreateFile(), "creating the memo file");
  Check(memo_->Open(false, false), "opening the memo file");
  CreateIndex();
  record_.assign(data_->RecordSize(), 0);
}

TOpenReport TTableHarness::Open() {
  MakeObjects();
  TNvxNamedDefs foreignKeys, candidateKeys;
  try {
    data_->Open(false, false, foreignKeys, candidateKeys);
  } catch (const ENvxEngine& e) {
    throw THarnessError("opening the data file failed with " + std::to_string(e.Code()));
  }
  // Must precede the index check below, since RebuildIndex reads records into this buffer.
  record_.assign(data_->RecordSize(), 0);
  memo_->SetEncryption(data_->Encryption());
  Check(memo_->Open(false, false), "opening the memo file");
  if (memo_->Damaged()) throw THarnessError("the memo file opens as damaged");

  // The index was flushed before the data file: a crash leaves it ahead of
  // the records, or in the middle of its own flush (then it refuses to open).
  TOpenReport report;
  report.IndexRefused = index_->OpenFile() != 0;
  // The key count is asked only of an index that opened. With 12 keys for 10 records, the index
  // was flushed and the data file was not, so it is rebuilt.
  if (report.IndexRefused || index_->GetKeyCount() != data_->GetRecordCount()) {
    RebuildIndex();
    report.IndexRebuilt = true;
  }
  return report;
}

// The old object is closed and destroyed before its file is deleted and created anew. Keys are
// made from the record's position and its stored number, laid out as in Append.
void TTableHarness::RebuildIndex() {
  index_->CloseFile();
  index_.reset();
  fs_.DeleteFile(kIndexName);
  CreateIndex();
  for (int32_t n = 1; n <= data_->GetRecordCount(); ++n) {
    Check(data_->ReadRecord(n, record_.data()), "reading a record");
    int32_t number = 0;
    NvxReadIntegerField(record_.data(), {data_->FieldOffsets()[1], 4, level_, false}, number);
    uint8_t key[kKeyLength];
    std::memcpy(key, &n, 4);
    std::memcpy(key + 4, &number, 4);
    Check(index_->InsertKeyLocked(key), "rebuilding the index");
  }
  Check(index_->Flush(), "flushing the rebuilt index");
}

void TTableHarness::Append(int32_t n) {
  const TRow row = ExpectedRow(n);
  const int32_t first = memo_->WriteText(0, row.Memo);
  Check(first, "writing the memo");
  // Clears what an earlier read or append left in the shared buffer.
  std::fill(record_.begin(), record_.end(), uint8_t{0});
  const std::vector<int16_t>& offsets = data_->FieldOffsets();
  NvxWriteIntegerField(record_.data(), {offsets[0], 4, level_, false}, false, 0);
  NvxWriteIntegerField(record_.data(), {offsets[1], 4, level_, false}, false, row.Number);
  NvxWriteIntegerField(record_.data(), {offsets[2], 4, level_, false}, false, first);
  // Fills the Id written as 0 above, so it has to run before the record is appended.
  Check(data_->AssignRecordId(record_.data()), "numbering the record");
  const int32_t recordNo = data_->AppendRecord(record_.data());
  Check(recordNo, "appending the record");
  uint8_t key[kKeyLength];
  std::memcpy(key, &recordNo, 4);
  std::memcpy(key + 4, &row.Number, 4);
  Check(index_->InsertKeyLocked(key), "inserting the key");
}

// The first failure throws, so the data file is not flushed after a partner's flush failed.
void TTableHarness::Flush() {
  Check(memo_->Flush(), "flushing the memo file");
  Check(index_->Flush(), "flushing the index");
  Check(data_->Flush(), "flushing the data file");
}

// Keeps the open objects and, unlike Open, rebuilds no index when the counts differ.
void TTableHarness::Refresh() {
  Check(data_->Refresh(), "refreshing the data file");
  Check(memo_->Refresh(), "refreshing the memo file");
  Check(index_->Refresh(), "refreshing the index");
}

int32_t TTableHarness::RecordCount() const { return data_->GetRecordCount(); }

std::vector<TRow> TTableHarness::Rows() {
  std::vector<TRow> rows;
  const std::vector<int16_t>& offsets = data_->FieldOffsets();
  for (int32_t n = 1; n <= data_->GetRecordCount(); ++n) {
    Check(data_->ReadRecord(n, record_.data()), "reading a record");
    TRow row;
    int32_t first = 0;
    NvxReadIntegerField(record_.data(), {offsets[0], 4, level_, false}, row.Id);
    NvxReadIntegerField(record_.data(), {offsets[1], 4, level_, false}, row.Number);
    NvxReadIntegerField(record_.data(), {offsets[2], 4, level_, false}, first);
    Check(memo_->ReadText(first, row.Memo, false, -1), "reading a memo");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<int32_t> TTableHarness::IndexOrder() {
  std::vector<int32_t> order;
  uint8_t key[kKeyLength] = {};
  // The key buffer is also the cursor: Next continues from the key it holds. Any result but 0 ends
  // the walk, and the count check below exposes one that stopped early.
  for (int16_t result = index_->First(key); result == 0; result = index_->Next(key)) {
    int32_t recordNo;
    std::memcpy(&recordNo, key, 4);
    order.push_back(recordNo);
    // With 10 records the walk is cut at 12 keys.
    if (order.size() > static_cast<size_t>(data_->GetRecordCount()) + 1) break; // a walk that would not end
  }
  const int32_t count = index_->GetKeyCount();
  if (count != static_cast<int32_t>(order.size()))
    throw THarnessError("the index counts " + std::to_string(count) + " keys and walks " + std::to_string(order.size()));
  return order;
}

void TTableHarness::Close() {
  std::string failures;
  // The null checks let Close run on a table never opened or already closed.
  if (memo_ && memo_->Close() < 0) failures += " memo";
  if (index_ && index_->CloseFile() < 0) failures += " index";
  if (data_ && data_->Close() < 0) failures += " data";
  memo_.reset();
  index_.reset();
  data_.reset();
  if (!failures.empty()) throw THarnessError("closing failed:" + failures);
}

void TTableHarness::Abandon() noexcept {
  if (memo_) memo_->DiscardChanges();
  // The index object exists before its file is open, as when Open throws early, hence the extra
  // test. Changes are discarded before the objects are destroyed.
  if (index_ && index_->IsOpen()) index_->DiscardChanges();
  if (data_) data_->DiscardCache();
  memo_.reset();
  index_.reset();
  data_.reset();
}

} // namespace tabletest
