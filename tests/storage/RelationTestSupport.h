/*
 * Provides a relation without files, and a fixture with the services it needs. A test adds column
 * definitions and may preset results, then opens the relation: the definitions are cloned into the
 * base's columns, calculations are moved across, and offsets and record size are worked out before
 * the record buffer is allocated. Closing only counts the call and clears the open flag. Storage,
 * index, blob and lock operations end in a few private helpers that report a test failure and hand
 * back an error in the type the caller expects.
 */
#pragma once
// A small relation for tests of the relation base: its columns are given
// before it opens and laid out one after the other; records are real record
// buffers of that layout. Operations a test does not expect fail the test.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxRelation.h"
#include "storage/NvxSqlEngine.h"
#include "storage/NvxCoder.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxRelationCalculations.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"
#include "tests/support/FakeLanguage.h"
#include "tests/support/TempDir.h"

// Results print as their numbers in test messages.
inline void PrintTo(const TNvxResult& Result, std::ostream* Out) { *Out << "result " << Result.Raw(); }
// The test framework finds these overloads by argument-dependent lookup, so they stand beside the
// result types and not in nvxtest.
inline void PrintTo(const TNvxNumberResult& Result, std::ostream* Out) { *Out << "result " << Result.Raw(); }
inline void PrintTo(const TNvxKeyResult& Result, std::ostream* Out) { *Out << "key result " << Result.Raw(); }

namespace nvxtest {

// The flags of a column that may be null and keeps a null-flag byte.
constexpr int32_t kNullable = kNvxColNullable | kNvxColNullFlag;

// Tagged values for tests; texts are given as UTF-8.
inline TNvxVariant Int(int64_t v) {
  TNvxVariant value;
  value.SetInteger(v);
  return value;
}
inline TNvxVariant Real(double v) {
  TNvxVariant value;
  value.SetReal(v);
  return value;
}
inline TNvxVariant Text(std::string_view utf8) {
  TNvxVariant value;
  // The variant takes wide text, so the UTF-8 given by the test is converted here.
  value.SetString(NvxUtf8ToUtf16(utf8));
  return value;
}
inline TNvxVariant Null() {
  TNvxVariant value;
  // Null is set explicitly, so tests do not depend on the state of a fresh variant.
  value.SetNull();
  return value;
}

class TestRelation : public TNvxRelation {
public:
  // The services are held by the base and must outlive the relation. File name and level are fixed
  // here and only reported back later.
  TestRelation(TNvxServices& services, std::string fileName = "Kunden.dat", int16_t level = 5)
      : TNvxRelation(services), fileName_(std::move(fileName)), level_(level) {}

  // A column of the next open; returns its definition as it will be cloned.
  TNvxColumnDef& Add(std::unique_ptr<TNvxColumnDef> def) {
    // The vector holds pointers, so the returned reference stays valid when more columns are
    // added. Changes made through it before opening reach the clone.
    pending_.push_back(std::move(def));
    return *pending_.back();
  }
  // Opens with the columns given; fails the test unless it succeeds.
  void OpenOrFail() { ASSERT_EQ(Open(false), TNvxResult::Success()); }
  // A zero-filled record buffer of the relation's size.
  std::vector<uint8_t> NewRecord() { return std::vector<uint8_t>(static_cast<size_t>(GetRecordSize()), 0); }

  // Preset to an error to make the next open fail.
  TNvxResult OpenResult = TNvxResult::Success();
  // Preset to an error to see how the base deals with storage that does not close.
  TNvxResult CloseStorageResult = TNvxResult::Success();
  // What GetIdDisplayDesc answers. It is all zeros unless a test fills it.
  TNvxIndexFieldList IdDisplayDesc{};
  // Counts every call, including those that return an error.
  int32_t CloseStorageCalls = 0;

  // ---- what the tests use

  TNvxResult DoOpen(bool) override {
    // Leaves before anything is touched, so a failed open keeps the columns, the record size and
    // the open flag as they were.
    if (OpenResult.Failed()) return OpenResult;
    // The definitions stay in pending_, so a second open builds the columns again. Without
    // clearing, they would be there twice.
    Columns.Clear();
    for (const auto& def : pending_) Columns.Add(def->Clone());
    // Clones were added in the same order, so index i names the same column in both lists. Columns
    // without a calculation are passed over.
    for (int32_t i = 0; i < static_cast<int32_t>(pending_.size()); ++i)
      if (pending_[i]->Calculation != nullptr) Columns.GetItem(i).SetCalculation(TakeCalculation(i));
    // GetRecordSize reports this value, so it is set before the columns are prepared and the
    // record buffer is allocated.
    recordSize_ = NvxAssignColumnOffsets(*this);
    PrepareColumns();
    AllocateRecordBuffer();
    // Set last, so IsOpen stays false while the columns are still being built.
    open_ = true;
    return TNvxResult::Success();
  }
  TNvxResult CloseStorage() override {
    ++CloseStorageCalls;
    // A failed close leaves the relation open, as IsOpen then still reports.
    if (CloseStorageResult.Ok()) open_ = false;
    return CloseStorageResult;
  }
  bool IsOpen() override { return open_; }
  // Read-only means that none of the rights bits was given on opening. One of them is enough to
  // make it writable.
  bool IsReadOnly() override { return (OpenFlags() & kNvxOpenRights) == 0; }
  bool IsExclusive() override { return (OpenFlags() & kNvxOpenExclusive) != 0; }
  void GetFileName(std::string& Name) override { Name = fileName_; }
  // Derived from the file name, so the two cannot disagree.
  void GetName(std::string& Name) override { Name = NvxTableNameOfFile(fileName_); }
  int16_t GetLevel() override { return level_; }
  int32_t GetRecordSize() override { return recordSize_; }
  int32_t GetRecordCount() override { return 0; }
  int16_t ColumnNumberOf(std::string_view Name) override {
    // A leading dollar sign is dropped before the lookup: $Name is looked up as Name. A lone
    // dollar sign is too short for that and is looked up as it stands.
    return ColumnByName(Name.size() >= 2 && Name.front() == '$' ? Name.substr(1) : Name);
  }
  TNvxResult GetIdDisplayDesc(TNvxIndexFieldList& Desc) override {
    // Hands out a copy, so a caller may change its list without altering the preset one.
    Desc = IdDisplayDesc;
    return TNvxResult::Success();
  }
  bool IsQueryResult() override { return false; }
  // Fails the test like the operations further down. A test that needs computed columns has to
  // override it.
  TNvxResult ComputeColumns(uint8_t*, uint8_t) override { return Unexpected("ComputeColumns"); }

  // Runs the base's bounded passes.
  TNvxResult RunPasses(const std::function<TNvxResult(bool&)>& pass) { return ComputeUntilStable(pass); }

  // ---- what no test of the base reaches

  TNvxResult GetColumnOrigin(int16_t, std::string&, std::string&) override { return Unexpected("GetColumnOrigin"); }
  int32_t GetCapacity() override { return UnexpectedNumber("GetCapacity"); }
  // A method without a result cannot report an error to its caller, so the recorded test failure
  // is the only sign. The cast marks the result as dropped on purpose.
  void GetDatabasePath(std::string&) override { (void)Unexpected("GetDatabasePath"); }
  TNvxResult Flush(bool) override { return Unexpected("Flush"); }
  void InvalidateBuffers() override { (void)Unexpected("InvalidateBuffers"); }
  int32_t GetCheckCount() override { return UnexpectedNumber("GetCheckCount"); }
  TNvxCheckDef* GetCheck(int32_t) override { return UnexpectedNone<TNvxCheckDef>("GetCheck"); }
  int32_t GetForeignKeyCount() override { return UnexpectedNumber("GetForeignKeyCount"); }
  TNvxForeignKeyDef* GetForeignKey(int32_t) override { return UnexpectedNone<TNvxForeignKeyDef>("GetForeignKey"); }
  TNvxIndexFile* GetIndex(uint8_t) override { return UnexpectedNone<TNvxIndexFile>("GetIndex"); }
  void AttachIndex(uint8_t, std::string_view) override { (void)Unexpected("AttachIndex"); }
  // The error number is narrowed to the 16 bits this method returns.
  int16_t DetachIndex(uint8_t) override { return static_cast<int16_t>(UnexpectedNumber("DetachIndex")); }
  TNvxResult OpenIndex(std::string_view) override { return Unexpected("OpenIndex"); }
  void GetIndexFileName(std::string_view, std::string&) override { (void)Unexpected("GetIndexFileName"); }
  TNvxKeyResult IndexFirst(uint8_t, uint8_t*) override { return UnexpectedKey("IndexFirst"); }
  TNvxKeyResult IndexNext(uint8_t, uint8_t*) override { return UnexpectedKey("IndexNext"); }
  TNvxKeyResult IndexLast(uint8_t, uint8_t*) override { return UnexpectedKey("IndexLast"); }
  TNvxKeyResult IndexPrior(uint8_t, uint8_t*) override { return UnexpectedKey("IndexPrior"); }
  TNvxResult VerifyIndexes(TNvxRelation&) override { return Unexpected("VerifyIndexes"); }
  TNvxNumberResult FirstRecord() override { return UnexpectedRecord("FirstRecord"); }
  TNvxNumberResult NextRecord(int32_t) override { return UnexpectedRecord("NextRecord"); }
  TNvxNumberResult PriorRecord(int32_t) override { return UnexpectedRecord("PriorRecord"); }
  TNvxNumberResult LastRecord() override { return UnexpectedRecord("LastRecord"); }
  TNvxResult ReadRecord(int32_t, uint8_t*) override { return Unexpected("ReadRecord"); }
  TNvxResult InitNewRecord(uint8_t*) override { return Unexpected("InitNewRecord"); }
  // Record operations that return a number carry the error in the number's own result type, so a
  // caller tests it like any other failed read or write.
  TNvxNumberResult AppendRecord(uint8_t*, const TNvxBlobDataList&) override { return UnexpectedRecord("AppendRecord"); }
  TNvxResult ModifyRecord(uint8_t*, const uint8_t*, int32_t, const TNvxBlobDataList&) override {
    return Unexpected("ModifyRecord");
  }
  TNvxResult DeleteRecord(const uint8_t*, int32_t) override { return Unexpected("DeleteRecord"); }
  TNvxNumberResult DeleteAll() override { return UnexpectedRecord("DeleteAll"); }
  TNvxResult AssignRecordId(uint8_t*) override { return Unexpected("AssignRecordId"); }
  TNvxResult NoteRecordId(const uint8_t*) override { return Unexpected("NoteRecordId"); }
  void ReleaseRecordId(int32_t) override { (void)Unexpected("ReleaseRecordId"); }
  int32_t GetLastRecordId() override { return UnexpectedNumber("GetLastRecordId"); }
  TNvxResult GetIdDisplayText(int32_t, std::u16string&) override { return Unexpected("GetIdDisplayText"); }
  TNvxNumberResult GetBlobSize(int16_t, int32_t) override { return UnexpectedRecord("GetBlobSize"); }
  TNvxNumberResult GetMemoSize(int16_t, int32_t) override { return UnexpectedRecord("GetMemoSize"); }
  TNvxResult ReadMemo(int16_t, int32_t, std::string&, bool, int32_t) override { return Unexpected("ReadMemo"); }
  int32_t GetBlobTag(int16_t, int32_t) override { return UnexpectedNumber("GetBlobTag"); }
  TNvxResult ReadBlob(int16_t, int32_t, std::string&) override { return Unexpected("ReadBlob"); }
  TNvxResult ReadBlobWide(int16_t, int32_t, std::u16string&) override { return Unexpected("ReadBlobWide"); }
  TNvxResult WriteMemo(uint8_t*, int16_t, std::string_view) override { return Unexpected("WriteMemo"); }
  TNvxResult WriteBlob(uint8_t*, int16_t, std::string_view) override { return Unexpected("WriteBlob"); }
  TNvxResult WriteBlobWide(uint8_t*, int16_t, std::u16string_view) override { return Unexpected("WriteBlobWide"); }
  int16_t FulltextIndexOf(std::string_view) override { return static_cast<int16_t>(UnexpectedNumber("FulltextIndexOf")); }
  TNvxResult FulltextSearch(std::string_view, std::u16string_view, int16_t, TNvxFulltextResult&) override {
    return Unexpected("FulltextSearch");
  }
  int16_t GetSessionCount() override { return static_cast<int16_t>(UnexpectedNumber("GetSessionCount")); }
  int16_t ReadLockCount() override { return static_cast<int16_t>(UnexpectedNumber("ReadLockCount")); }
  int16_t WriteLockCount() override { return static_cast<int16_t>(UnexpectedNumber("WriteLockCount")); }
  // The failure is recorded first, then any nonzero error number reads as true.
  bool CheckForChanges() override { return UnexpectedNumber("CheckForChanges") != 0; }
  TNvxResult TryReadLock() override { return Unexpected("TryReadLock"); }
  TNvxResult TryWriteLock() override { return Unexpected("TryWriteLock"); }
  TNvxResult LockExclusive() override { return Unexpected("LockExclusive"); }
  TNvxResult ReadLock() override { return Unexpected("ReadLock"); }
  TNvxResult WriteLock() override { return Unexpected("WriteLock"); }
  TNvxResult ReadUnlock() override { return Unexpected("ReadUnlock"); }
  TNvxResult WriteUnlock() override { return Unexpected("WriteUnlock"); }
  TNvxResult UnlockExclusive() override { return Unexpected("UnlockExclusive"); }
  TNvxResult LockRecord(int32_t, IRelationListener*) override { return Unexpected("LockRecord"); }
  TNvxResult RecordMoved(int32_t, int32_t) override { return Unexpected("RecordMoved"); }
  TNvxResult UnlockRecord(int32_t) override { return Unexpected("UnlockRecord"); }
  void Synchronize(int16_t, int64_t) override { (void)Unexpected("Synchronize"); }

private:

  // ADD_FAILURE marks the test as failed but does not stop it, and unlike the ASSERT macros it
  // works in a function that returns a value. The error result lets the calling code leave by its
  // usual failure path.
  static TNvxResult Unexpected(const char* operation) {
    ADD_FAILURE() << "the test relation was asked for " << operation;
    return TNvxResult::Error(NvxErr::UnknownError);
  }
  // For methods that return a bare number, the raw error number stands in for it.
  static int32_t UnexpectedNumber(const char* operation) { return Unexpected(operation).Raw(); }
  // Rewraps the same error, so the failure is reported once and only the type changes.
  static TNvxNumberResult UnexpectedRecord(const char* operation) { return TNvxNumberResult::From(Unexpected(operation)); }
  // Index steps have a result type of their own, built from the raw number.
  static TNvxKeyResult UnexpectedKey(const char* operation) {
    return TNvxKeyResult::FromIndex(Unexpected(operation).Raw());
  }
  template <class T>
  static T* UnexpectedNone(const char* operation) {
    (void)Unexpected(operation);
    // Null is the only answer for a pointer, so a caller that uses it unchecked will crash after
    // the failure has been recorded.
    return nullptr;
  }

  // Calculations are not cloned: the opened relation takes them over.
  std::unique_ptr<TNvxCalculation> TakeCalculation(int32_t index) {
    // Moving leaves the pending definition with a null pointer. A later open therefore finds no
    // calculation there, and the columns cloned then have none.
    return std::move(pending_[static_cast<size_t>(index)]->Calculation);
  }

  std::string fileName_;
  int16_t level_;
  // Kept for the relation's whole life, apart from the calculations that opening moves out.
  std::vector<std::unique_ptr<TNvxColumnDef>> pending_;
  // Zero until the first successful open, so NewRecord gives an empty buffer before that. Closing
  // does not reset it.
  int32_t recordSize_ = 0;
  bool open_ = false;
};

// Services of session 1 with the fake language's coder and evaluator, which
// read the relations installed in relationTables.
class RelationTest : public ::testing::Test {
protected:
  // Runs after all members are initialized, so the language is already there when the services,
  // the coder and the evaluator are made.
  RelationTest() {
    services = std::make_unique<TNvxServices>(1);
    services->SetPrivateDir(dir.Path().string());
    // The coder and the evaluator are made for number 1, the same handle the services were given.
    // Both pass into the ownership of the services.
    services->SetCoder(NvxCreateCoder(1));
    services->SetSolver(NvxCreateSolver(1));
  }

  // Members are destroyed in reverse order: the services go first, while the language, its tables
  // and the folder still exist. Reordering these declarations would change that.
  TempDir dir;
  FakeRelationTables relationTables;
  // The lambda reads the pointer when it is called, not when it is built, so the language can be
  // set up before the services exist. It ignores the handle and gives the same services for every
  // number.
  FakeLanguage language{relationTables, [this](int16_t) { return services.get(); }};
  std::unique_ptr<TNvxServices> services;
};

} // namespace nvxtest
