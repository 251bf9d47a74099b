#pragma once
// A table made of its files as the engine table drives them, for the tests of
// what crashes, failing disks and other processes leave: a data file of
// records (a RecordId, a number, a memo), an index on the number and a memo
// file, all through the page cache on one file system.
//
// Writing appends records (the memo first, then the record, then its index
// key) and flushes in the table's order: memo file, index, data file, so
// that the data file, which counts the records, never names what its
// partners do not hold. Opening mends what a crash can leave: an index that
// refuses to open (a flush cut short) or whose key count is not the record
// count (a crash between the partners' flushes) is rebuilt from the records.
// Every failure is raised as THarnessError, so that a test can tell a
// reported failure from a wrong result.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBlobFile.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxIndexFile.h"

namespace tabletest {

class THarnessError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One record as the table holds it.
struct TRow {
  int32_t Id = 0;
  int32_t Number = 0;
  std::string Memo;
  bool operator==(const TRow&) const = default;
};

// The memo text and number of the n-th record a test appends (1-based): the
// texts' lengths vary from none to several memo blocks.
TRow ExpectedRow(int32_t n);

// Checks a table that a crash or failure left, once open: at least Durable
// records (those whose flush returned), each as appended, all in the index
// in its order; then a record appended gets a number above every other (no
// number is given twice; a gap is allowed) and reads back.
void ExpectWholeTable(class TTableHarness& Table, int32_t Durable);

// What opening had to mend.
struct TOpenReport {
  bool IndexRebuilt = false;
  bool IndexRefused = false; // the index did not open (then it was rebuilt)
};

class TTableHarness {
public:
  // The table "Kunden" on FileSystem, through Manager, at a table level.
  TTableHarness(TNvxPageManager& Manager, ThvFileSystem& FileSystem, int16_t Level = 4, int32_t SessionNo = 1);
  ~TTableHarness();
  TTableHarness(const TTableHarness&) = delete;
  TTableHarness& operator=(const TTableHarness&) = delete;

  // The page size of the index that Create (or a rebuild) makes: small pages
  // by default, so that a few records split them; a table's own choice
  // (TNvxBTree::ChoosePageSize) puts the header and the root in one tile.
  void SetIndexPageSize(int32_t Size) { indexPageSize_ = Size; }

  // Creates the three files, empty, and leaves them open.
  void Create();
  // Opens the files and mends what a crash left.
  TOpenReport Open();
  // Closes every file; a failure is raised after all are closed.
  void Close();
  // Closes without writing anything more (for a machine whose power failed).
  void Abandon() noexcept;

  // Appends ExpectedRow(n) as record n.
  void Append(int32_t n);
  // Memo file, index, data file.
  void Flush();
  // Reads every file anew (another process changed them).
  void Refresh();

  int32_t RecordCount() const;
  // Every record, in record order.
  std::vector<TRow> Rows();
  // The record numbers the index gives, in its order; its key count must be
  // the number of keys it walks.
  std::vector<int32_t> IndexOrder();

  TNvxDataFile1& Data() { return *data_; }
  TNvxIndexFile& Index() { return *index_; }
  TNvxMemoFile& Memo() { return *memo_; }

  static constexpr const char* kDataName = "Kunden.dat";
  static constexpr const char* kMemoName = "Kunden.mmo";
  static constexpr const char* kIndexName = "Kunden!Nr.ind";

private:
  std::unique_ptr<TNvxClientStorage> Storage(const char* Name) const;
  void MakeObjects();
  void SetUpIndex();
  void CreateIndex();
  void RebuildIndex();
  void Check(int32_t Result, const char* What) const;

  TNvxPageManager& manager_;
  ThvFileSystem& fs_;
  int16_t level_;
  int32_t sessionNo_;
  int32_t indexPageSize_ = 256;
  std::vector<std::string> errors_;
  std::unique_ptr<TNvxDataFile1> data_;
  std::unique_ptr<TNvxMemoFile> memo_;
  std::unique_ptr<TNvxIndexFile> index_;
  std::vector<uint8_t> record_;
};

} // namespace tabletest
