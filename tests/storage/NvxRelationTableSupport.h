/*
 * Gives tests a working relation whose storage side is implemented here, while index, key and link
 * logic comes from the base class and calls back into these overrides. AddTable writes a file,
 * sets slot number and rights, registers the relation and opens it. Opening loads the column
 * definitions before it attaches indexes, because the system indexes are derived from the columns.
 * The data file and the index files share one page manager and one file system, which must outlive
 * the relation. Operations that these tests do not expect report a test failure and return an
 * error.
 */
#pragma once
// A relation over real table files, for tests of the relation's index, key
// and link operations: a data file made from column info records, index
// files in the relation's slots (the record-ID and display indexes as system
// indexes, listed user indexes reattached on open), records appended with
// their keys. Memo and blob contents are kept in memory and every read of
// them is counted. Table locks are counted and can be made to fail, so that
// a test sees every lock given back.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationList.h"
#include "tests/storage/DataFileTestSupport.h"
#include "tests/storage/RelationTestSupport.h"

namespace nvxtest {

class FileRelation : public TNvxRelation {
public:
  // GetIndex answers null for slot numbers from this one on, so an out-of-range slot reads as
  // empty.
  static constexpr int32_t kSlots = 51;

  FileRelation(TNvxServices& services, TNvxPageManager& manager, ThvFileSystem& fs, std::string fileName,
               int16_t level)
      : TNvxRelation(services), manager_(manager), fs_(fs), fileName_(std::move(fileName)), level_(level) {}
  // Closes here because the base destructor can no longer reach this class's CloseStorage.
  ~FileRelation() override {
    if (data_ != nullptr) (void)CloseStorage();
  }

  // Writes a new table file of the columns; DisplayColumns names the columns
  // that show a record to tables linking to it ("Name, Vorname").
  void CreateFile(const std::vector<dftest::ColumnSpec>& columns, std::u16string_view displayColumns = {}) {
    // Works on a data file object of its own and closes it at the end, so data_ stays null and the
    // relation still has to be opened.
    auto file = NewDataFile();
    file->SetLevel(level_);
    for (const dftest::ColumnSpec& spec : columns)
      ASSERT_EQ(file->AddColumn(spec.Name, spec.Type, spec.Calculation, spec.Detail, spec.Flags, spec.Size), 0)
          << spec.Name;
    if (!displayColumns.empty()) {
      // The names are resolved against the columns, so this must follow the loop above. The short
      // description is copied to the front of a zeroed field list, and a column number of 0 marks
      // an unused part.
      TNvxIndexFieldList desc{};
      const TNvxIdDisplayDesc shortDesc = NvxIdDisplayDescFromNames(file->Columns(), displayColumns);
      std::copy(shortDesc.begin(), shortDesc.end(), desc.begin());
      file->SetIdDisplayDesc(desc);
    }
    TNvxNamedDefs candidateKeys, foreignKeys;
    ASSERT_EQ(file->CreateFile(candidateKeys, foreignKeys), 0);
    ASSERT_EQ(file->Close(), 0);
  }
  // A failed ASSERT leaves just this helper; the calling test goes on.
  void OpenOrFail() { ASSERT_EQ(Open(false), TNvxResult::Success()) << Services().GetErrorText(); }

  // A zero-filled record of the table's size.
  std::vector<uint8_t> NewRecord() { return std::vector<uint8_t>(static_cast<size_t>(GetRecordSize()), 0); }
  // Appends a record and fails the test unless that works: its number.
  int32_t Append(std::vector<uint8_t>& record) {
    const TNvxNumberResult appended = AppendRecord(record.data(), {});
    EXPECT_TRUE(appended.Ok()) << "append: " << appended.Raw() << " " << Services().GetErrorText();
    return appended.Value();
  }
  // The record numbers of an index from its first key to its last.
  std::vector<int32_t> Walk(uint8_t slot) {
    // The slot must hold an attached index, since the pointer is used unchecked.
    std::vector<int32_t> order;
    TNvxIndexFile& index = *GetIndex(slot);
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()));
    // The key buffer is both result and position: IndexNext goes on from the key read last. The
    // record number is the integer at the start of the key.
    for (TNvxKeyResult step = IndexFirst(slot, key.data()); step.IsFound(); step = IndexNext(slot, key.data()))
      order.push_back(ThvMemory::ReadInteger(key.data(), 0));
    return order;
  }
  // The same from the last key back.
  std::vector<int32_t> WalkBack(uint8_t slot) {
    std::vector<int32_t> order;
    TNvxIndexFile& index = *GetIndex(slot);
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()));
    // Numbers are inserted at the front, so the result has the same order as Walk and the two can
    // be compared directly.
    for (TNvxKeyResult step = IndexLast(slot, key.data()); step.IsFound(); step = IndexPrior(slot, key.data()))
      order.insert(order.begin(), ThvMemory::ReadInteger(key.data(), 0));
    return order;
  }
  std::string IndexPath(std::string_view name) {
    std::string path;
    GetIndexFileName(name, path);
    return path;
  }

  // ---- what tests set and read

  // Lock depths now held, and failures the next locks of a kind give.
  int32_t ReadLocks = 0, WriteLocks = 0, ExclusiveLocks = 0;
  // Counts requests, so attempts that were made to fail are included.
  int32_t ExclusiveLockCalls = 0;
  // Read and write locks asked for.
  int32_t LockCalls = 0;
  // A failure set here applies to each further lock of its kind until the test resets it.
  std::optional<TNvxResult> ReadLockFailure, WriteLockFailure, ExclusiveLockFailure;
  // Reads of memo and blob contents.
  int32_t LongValueReads = 0;
  // Removing an index raises both counters, because IndexRemoved stores the list itself.
  int32_t IndexRemovedCalls = 0, StoreIndexListCalls = 0;

  // ---- the relation's files

  TNvxResult DoOpen(bool) override {
    data_ = NewDataFile();
    try {
      TNvxNamedDefs foreignKeys, candidateKeys;
      // The data file reports failure by exception. It is turned into a result with the engine's
      // code, and data_ is dropped so that the relation counts as closed.
      data_->Open(IsReadOnly(), false, foreignKeys, candidateKeys);
    } catch (const ENvxEngine& e) {
      data_.reset();
      return TNvxResult::Error(static_cast<int16_t>(e.Code()));
    }
    // The order matters: the definitions come from the open data file, and AttachIndexes asks them
    // for the auto-number column.
    LoadColumnDefs();
    PrepareColumns();
    AllocateRecordBuffer();
    return AttachIndexes();
  }
  TNvxResult CloseStorage() override {
    // The index files go before the data file, and the slot bookmarks are reset with them, since
    // they would otherwise name emptied slots. A repeated call finds nothing left to close.
    for (auto& index : indexes_) index.reset();
    highestIndexSlot_ = -1;
    recordIdIndexSlot_ = idDisplayIndexSlot_ = primaryIndexSlot_ = kNvxNoIndexSlot;
    if (data_ != nullptr) (void)data_->Close();
    data_.reset();
    return TNvxResult::Success();
  }
  bool IsOpen() override { return data_ != nullptr && data_->IsOpen(); }
  // Read-only means that none of the rights bits is set, so the flags must be in place before the
  // table is opened.
  bool IsReadOnly() override { return (OpenFlags() & kNvxOpenRights) == 0; }
  bool IsExclusive() override { return (OpenFlags() & kNvxOpenExclusive) != 0; }
  void GetFileName(std::string& Name) override { Name = fileName_; }
  void GetName(std::string& Name) override { Name = NvxTableNameOfFile(fileName_); }
  // An open table answers with the level stored in its file, so rules such as the eight-character
  // names follow the file. A closed one gives the highest level.
  int16_t GetLevel() override { return data_ != nullptr ? data_->Level() : kNvxMaxTableLevel; }
  int32_t GetRecordSize() override { return data_ != nullptr ? data_->RecordSize() : 0; }
  int32_t GetRecordCount() override { return data_ != nullptr ? data_->GetRecordCount() : 0; }
  int32_t GetCapacity() override { return 1000; }
  void GetDatabasePath(std::string& Path) override { Path.clear(); }
  ThvFileSystem* GetFileSystem(uint8_t) override { return &fs_; }
  TNvxResult Flush(bool) override {
    // Indexes are written before the data file, and the first failure ends the flush. The table
    // must be open.
    for (auto& index : indexes_)
      if (index != nullptr && index->IsOpen() && index->Flush() != 0)
        return TNvxResult::Error(NvxErr::ErrorWritingFile);
    return TNvxResult::FromRaw(data_->Flush());
  }
  void InvalidateBuffers() override {}
  bool IsQueryResult() override { return false; }
  int16_t ColumnNumberOf(std::string_view Name) override {
    // A leading "$" is dropped when something follows it, so "$Name" finds "Name", while a lone
    // "$" is looked up as it stands.
    return ColumnByName(Name.size() >= 2 && Name.front() == '$' ? Name.substr(1) : Name);
  }
  TNvxResult GetIdDisplayDesc(TNvxIndexFieldList& Desc) override {
    data_->GetIdDisplayDesc(Desc);
    return TNvxResult::Success();
  }
  TNvxResult GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) override {
    TableName = Name();
    GetColumnName(Column, ColumnName);
    return TNvxResult::Success();
  }
  int32_t GetCheckCount() override { return 0; }
  TNvxCheckDef* GetCheck(int32_t) override { return nullptr; }
  int32_t GetForeignKeyCount() override { return 0; }
  TNvxForeignKeyDef* GetForeignKey(int32_t) override { return nullptr; }

  // ---- index slots

  TNvxIndexFile* GetIndex(uint8_t Slot) override { return Slot < kSlots ? indexes_[Slot].get() : nullptr; }
  void AttachIndex(uint8_t Slot, std::string_view Name) override {
    // Each index file gets its own storage client over the shared page manager. The slot is filled
    // only after the file is connected, and highestIndexSlot_ is not raised here.
    auto index = std::make_unique<TNvxIndexFile>(std::make_unique<TNvxClientStorage>(&manager_, 1, &fs_));
    ConnectIndexFile(*index, Name);
    indexes_[Slot] = std::move(index);
  }
  int16_t DetachIndex(uint8_t Slot) override {
    const int16_t highest = highestIndexSlot_;
    indexes_[Slot].reset();
    // Closes the gap so that the slots stay dense. With highest slot 3, detaching 1 moves 2 to 1
    // and 3 to 2; the highest becomes 2, and the old value 3 is returned.
    for (int32_t slot = Slot; slot < highest; ++slot) indexes_[slot] = std::move(indexes_[slot + 1]);
    highestIndexSlot_ = static_cast<int16_t>(highest - 1);
    return highest;
  }
  void IndexRemoved(uint8_t) override {
    ++IndexRemovedCalls;
    StoreIndexList();
  }
  void StoreIndexList() override {
    ++StoreIndexListCalls;
    std::vector<std::string>& names = data_->IndexNames();
    names.clear();
    // System indexes are left out of the list because AttachIndexes derives them again from the
    // columns at the next open.
    for (int16_t slot = 0; slot <= highestIndexSlot_; ++slot)
      if (const TNvxIndexFile* index = indexes_[slot].get(); index != nullptr && !IsSystemIndexKind(index->Kind()))
        names.push_back(NvxWideToAnsi(index->Name()));
    EXPECT_EQ(data_->WriteIndexList(), 0);
  }
  TNvxResult VerifyIndexes(TNvxRelation&) override { return Unexpected("VerifyIndexes"); }

  // ---- records

  TNvxNumberResult FirstRecord() override { return Numbered(data_->FirstRecord()); }
  TNvxNumberResult NextRecord(int32_t RecordNo) override { return Numbered(data_->NextRecord(RecordNo)); }
  TNvxNumberResult PriorRecord(int32_t RecordNo) override { return Numbered(data_->PriorRecord(RecordNo)); }
  TNvxNumberResult LastRecord() override { return Numbered(data_->LastRecord()); }
  TNvxResult ReadRecord(int32_t RecordNo, uint8_t* Record) override {
    // Record number 0 stands for a blank record: the buffer is zeroed and the file is not read.
    if (RecordNo == 0) {
      std::fill_n(Record, GetRecordSize(), uint8_t{0});
      return TNvxResult::Success();
    }
    return TNvxResult::FromRaw(data_->ReadRecord(RecordNo, Record));
  }
  TNvxResult InitNewRecord(uint8_t* Record) override {
    std::fill_n(Record, GetRecordSize(), uint8_t{0});
    // Takes the next auto-number from the data file if the table has such a column; the other
    // fields stay zero.
    return HasRecordIdColumn() ? AssignRecordId(Record) : TNvxResult::Success();
  }
  // Appends the record and inserts its key into every index.
  TNvxNumberResult AppendRecord(uint8_t* Record, const TNvxBlobDataList&) override {
    // The record is written first because its keys carry the record number. A negative number is
    // an error code and is passed on as such.
    const int32_t recordNo = data_->AppendRecord(Record);
    if (recordNo < 0) return TNvxNumberResult::FromRaw(recordNo);
    const TNvxResult keys = InsertKeys(Record, recordNo);
    return keys.Failed() ? TNvxNumberResult::From(keys) : TNvxNumberResult::Value(recordNo);
  }
  TNvxResult ModifyRecord(uint8_t*, const uint8_t*, int32_t, const TNvxBlobDataList&) override {
    return Unexpected("ModifyRecord");
  }
  TNvxResult DeleteRecord(const uint8_t*, int32_t) override { return Unexpected("DeleteRecord"); }
  TNvxNumberResult DeleteAll() override { return TNvxNumberResult::From(Unexpected("DeleteAll")); }
  TNvxResult ComputeColumns(uint8_t*, uint8_t) override { return TNvxResult::Success(); }

  // ---- auto-numbers

  TNvxResult AssignRecordId(uint8_t* Record) override {
    // The data file's -1 becomes error 64; other codes are passed on unchanged.
    const int16_t assigned = data_->AssignRecordId(Record);
    return assigned == -1 ? TNvxResult::Error(64) : TNvxResult::FromRaw(assigned);
  }
  TNvxResult NoteRecordId(const uint8_t* Record) override { return TNvxResult::FromRaw(data_->NoteRecordId(Record)); }
  void ReleaseRecordId(int32_t Id) override { (void)data_->ReleaseRecordId(Id); }
  int32_t GetLastRecordId() override { return data_->GetLastId(); }
  TNvxResult GetIdDisplayText(int32_t Id, std::u16string& Text) override {
    Text.clear();
    // The way leads from auto-number to record number to record, and the text is then built from
    // the key of the display index.
    const TNvxNumberResult recordNo = RecordNoOfId(Id);
    if (recordNo.Failed()) return recordNo.Status();
    // A missing record is an error here, although RecordNoOfId itself succeeds with 0.
    if (recordNo.Value() == 0) return TNvxResult::Error(98);
    // Reads into the relation's own record buffer, so whatever stood there is overwritten.
    if (const TNvxResult read = ReadRecord(recordNo.Value(), RecordBuffer()); read.Failed()) return read;
    GetIndexKeyText(RecordBuffer(), IdDisplayIndexSlot(), Text);
    return TNvxResult::Success();
  }

  // ---- memos and blobs (in memory, by block number)

  TNvxNumberResult GetBlobSize(int16_t, int32_t Block) override {
    ++LongValueReads;
    // Looking up an unknown block makes an empty entry, so its size is 0 and not an error.
    return TNvxNumberResult::Value(static_cast<int32_t>(longValues_[Block].size()));
  }
  TNvxNumberResult GetMemoSize(int16_t Column, int32_t Block) override { return GetBlobSize(Column, Block); }
  TNvxResult ReadMemo(int16_t, int32_t Block, std::string& Text, bool, int32_t) override {
    ++LongValueReads;
    Text = longValues_[Block];
    return TNvxResult::Success();
  }
  int32_t GetBlobTag(int16_t, int32_t Block) override {
    ++LongValueReads;
    const std::string& value = longValues_[Block];
    // The tag is the first two bytes of the value; shorter values have tag 0.
    return value.size() < 2 ? 0 : ThvMemory::ReadWord(value.data(), 0);
  }
  TNvxResult ReadBlob(int16_t Column, int32_t Block, std::string& Data) override {
    // Memos and blobs share one store, and the forwarded call counts as a single read.
    return ReadMemo(Column, Block, Data, false, -1);
  }
  TNvxResult ReadBlobWide(int16_t, int32_t Block, std::u16string& Text) override {
    ++LongValueReads;
    const std::string& value = longValues_[Block];
    // Two bytes make one character. The bytes are copied because a plain string need not be
    // aligned for 16-bit access.
    Text.assign(value.size() / 2, u'\0');
    std::memcpy(Text.data(), value.data(), Text.size() * 2);
    return TNvxResult::Success();
  }
  TNvxResult WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) override {
    // Every write takes a new block starting from 1, so block 0 stays free to mean "no value". The
    // reference goes into the caller's record, which still has to be appended.
    longValues_[++lastBlock_] = std::string(Text);
    SetBlockRef(Record, Column, lastBlock_);
    return TNvxResult::Success();
  }
  TNvxResult WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) override {
    return WriteMemo(Record, Column, Data);
  }
  TNvxResult WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) override {
    // Passes the text on as raw bytes, twice as many as it has characters.
    return WriteMemo(Record, Column,
                     std::string_view(reinterpret_cast<const char*>(Text.data()), Text.size() * 2));
  }

  // ---- full text: none

  int16_t FulltextIndexOf(std::string_view) override { return 0; }
  TNvxResult FulltextSearch(std::string_view, std::u16string_view, int16_t, TNvxFulltextResult&) override {
    return Unexpected("FulltextSearch");
  }

  // ---- locks (counted)

  int16_t GetSessionCount() override { return 1; }
  int16_t ReadLockCount() override { return static_cast<int16_t>(ReadLocks); }
  int16_t WriteLockCount() override { return static_cast<int16_t>(WriteLocks); }
  bool CheckForChanges() override { return false; }
  // There is just one session, so trying and waiting are the same and share the counter and the
  // failure set by the test.
  TNvxResult TryReadLock() override { return ReadLock(); }
  TNvxResult TryWriteLock() override { return WriteLock(); }
  TNvxResult LockExclusive() override {
    ++ExclusiveLockCalls;
    return Take(ExclusiveLocks, ExclusiveLockFailure);
  }
  TNvxResult ReadLock() override {
    ++LockCalls;
    return Take(ReadLocks, ReadLockFailure);
  }
  TNvxResult WriteLock() override {
    ++LockCalls;
    return Take(WriteLocks, WriteLockFailure);
  }
  TNvxResult ReadUnlock() override { return Give(ReadLocks); }
  TNvxResult WriteUnlock() override { return Give(WriteLocks); }
  TNvxResult UnlockExclusive() override { return Give(ExclusiveLocks); }
  TNvxResult LockRecord(int32_t, IRelationListener*) override { return Unexpected("LockRecord"); }
  TNvxResult RecordMoved(int32_t, int32_t) override { return Unexpected("RecordMoved"); }
  TNvxResult UnlockRecord(int32_t) override { return Unexpected("UnlockRecord"); }
  void Synchronize(int16_t, int64_t) override { (void)Unexpected("Synchronize"); }

  TNvxDataFile1& Data() { return *data_; }
  // The bookmarks a test may point elsewhere.
  void SetIdDisplayIndexSlot(uint8_t Slot) { idDisplayIndexSlot_ = Slot; }

private:
  static TNvxResult Unexpected(const char* operation) {
    // ADD_FAILURE does not stop the test, so the caller also gets an error to work with.
    ADD_FAILURE() << "the file relation was asked for " << operation;
    return TNvxResult::Error(52);
  }
  static TNvxNumberResult Numbered(int32_t RecordNo) {
    // Zero and negative numbers both become error 19, so the cause of a failed step is not kept
    // apart from the end of the table.
    return RecordNo > 0 ? TNvxNumberResult::Value(RecordNo) : TNvxNumberResult::Error(19);
  }
  static TNvxResult Take(int32_t& Depth, const std::optional<TNvxResult>& Failure) {
    // A failed lock leaves the depth alone, so the caller must not give it back.
    if (Failure) return *Failure;
    ++Depth;
    return TNvxResult::Success();
  }
  static TNvxResult Give(int32_t& Depth) {
    // Together with a final depth of 0 this shows that locks and unlocks were paired.
    EXPECT_GT(Depth, 0) << "a lock given back that was not taken";
    --Depth;
    return TNvxResult::Success();
  }

  std::unique_ptr<TNvxDataFile1> NewDataFile() {
    auto client = std::make_unique<TNvxClientStorage>(&manager_, 1, &fs_);
    client->FileName = NvxAnsiToWide(fileName_);
    // The error callback holds this relation, so the data file must not outlive it; data_ and the
    // local file in CreateFile keep to that.
    return std::make_unique<TNvxDataFile1>(std::move(client), [this](int16_t code, std::string_view arg) {
      SetError(code, arg);
    });
  }

  // The column definitions of the data file's columns, made as the engine
  // table makes them.
  void LoadColumnDefs() {
    // Cleared first, since opening the relation again would otherwise add the columns a second
    // time. Columns and field offsets run in parallel by index.
    Columns.Clear();
    const TTableDefinition& columns = data_->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
      Columns.Add(TNvxColumnDef::CreateOfColumn(columns[i], data_->FieldOffsets()[i]));
  }

  // The record-ID and display indexes, then the listed ones; the system
  // indexes are opened (and made when their files are missing).
  TNvxResult AttachIndexes() {
    std::vector<uint8_t> system;
    // Opens the slot, notes it in the bookmark and sets the key description. The description must
    // come before OpenIndexFile below, which may have to make the file from it.
    const auto attach = [&](std::string_view name, const TNvxIndexFieldList& desc, uint8_t& bookmark) {
      const TNvxResult slot = OpenIndex(name);
      if (slot.Failed()) return;
      bookmark = static_cast<uint8_t>(slot.Value());
      EXPECT_EQ(GetIndex(bookmark)->SetDescription(desc), 0) << name;
      system.push_back(bookmark);
    };
    if (HasRecordIdColumn()) {
      TNvxIndexFieldList desc{};
      // The key has one part: the auto-number column, 4 bytes long.
      NvxSetIndexDescPart(desc, 1, {RecordIdColumn(), 4, static_cast<uint8_t>(ctRecordId)});
      attach(GetSystemIndexName(-1), desc, recordIdIndexSlot_);
    }
    TNvxIndexFieldList display{};
    data_->GetIdDisplayDesc(display);
    // A first part with column 0 means that the table has no display columns and gets no display
    // index.
    if (NvxIndexDescPart(display, 1).Column != 0) attach(GetSystemIndexName(-2), display, idDisplayIndexSlot_);
    for (const std::string& name : data_->IndexNames()) {
      // Listed names of other kinds and names that are already attached are passed over.
      const uint8_t kind = GetIndexKind(name);
      if ((kind == kIndexKindUser || kind == kIndexKindTemporary) && FindIndex(name).Failed()) (void)OpenIndex(name);
    }
    // Opens just the system indexes noted above, and a failure here makes the whole open fail.
    for (const uint8_t slot : system)
      if (const TNvxResult opened = OpenIndexFile(slot); opened.Failed()) return opened;
    return TNvxResult::Success();
  }

  TNvxPageManager& manager_;
  ThvFileSystem& fs_;
  std::string fileName_;
  int16_t level_;
  std::unique_ptr<TNvxDataFile1> data_;
  // Filled from slot 0 without gaps up to highestIndexSlot_; a null entry is a free slot.
  std::array<std::unique_ptr<TNvxIndexFile>, kSlots> indexes_;
  std::map<int32_t, std::string> longValues_;
  int32_t lastBlock_ = 0;
};

// A column as table creation takes it: Size is the length of texts, the
// digits of Float, the precision of Time.
inline dftest::ColumnSpec TableColumn(std::string name, int16_t type, int32_t size = 0, bool nullable = false,
                                      std::u16string detail = {}) {
  dftest::ColumnSpec spec;
  spec.Name = std::move(name);
  spec.Type = type;
  spec.Size = size;
  spec.Flags = nullable ? kNvxColNullable : 0;
  // For link and relation columns the detail is the name of the table they lead to.
  spec.Detail = std::move(detail);
  return spec;
}

// Tables of session 1 over files in the test's folder: each is created,
// installed in its slot (for the fake language and in the relation list)
// and opened with every right.
class RelationFilesTest : public RelationTest {
protected:
  RelationFilesTest() {
    // Must come before any table is made, because the relations pass bare file names that are
    // resolved under this root.
    os.SetRoot(dir.Path().string());
    manager.IncCacheLimit(4096);
  }
  ~RelationFilesTest() override {
    for (auto& [slot, table] : tables) {
      // The entry leaves the process-wide list before the table is closed, so the list does not
      // keep a pointer to a relation about to be destroyed.
      NvxRelationList().Clear(TRelationList::GlobalNumber(1, slot));
      (void)table->Close();
    }
  }

  FileRelation& AddTable(TNvxRltnIdx slot, std::string fileName, int16_t level,
                         const std::vector<dftest::ColumnSpec>& columns, std::u16string_view displayColumns = {}) {
    auto table = std::make_unique<FileRelation>(*services, manager, os, std::move(fileName), level);
    // The file must exist before it can be opened, and slot number and rights are set in between
    // because opening reads the flags.
    table->CreateFile(columns, displayColumns);
    table->SetRelationNumber(static_cast<uint16_t>(slot));
    table->SetFlags(kNvxOpenRights);
    relationTables.Install(slot, *table);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(1, slot), table.get());
    table->OpenOrFail();
    // Taken before the pointer is moved into the vector. The object itself does not move, so the
    // reference survives later additions.
    FileRelation& added = *table;
    tables.emplace_back(slot, std::move(table));
    return added;
  }

  ThvOSFileSystem os;
  TNvxPageManager manager;
  // Declared after the file system and the page manager, so it is destroyed before them and the
  // relations never outlive what they refer to.
  std::vector<std::pair<TNvxRltnIdx, std::unique_ptr<FileRelation>>> tables;
};

} // namespace nvxtest
