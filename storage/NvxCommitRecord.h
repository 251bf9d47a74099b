#pragma once
// The commit record of a transaction over several tables: one small file
// that every table journal of the transaction names, and whose removal is
// the transaction's commit point.
//
// Order (doc/formats/commit-record.md gives the crash points):
// 1. Create writes the record (its id and the names of the journals) and
//    makes it and its folder entry durable;
// 2. each journal then names the record (TNvxRedoLog::LogCommitRecord) and
//    is flushed; then the tables' files are flushed;
// 3. Remove deletes the record and makes the folder durable: the commit;
// 4. the journals are discarded.
// Recovery of any journal that names a record: the record still there means
// the transaction did not commit (the journal is undone); the record gone
// means it did (the journal is dropped). Every table of the transaction
// takes the same decision, whichever session opens it first, because the
// record goes only once every journal of an undone transaction is gone.
//
// The record lives beside the journals, on their file system (inside the
// container for a single-file database), and is named by its id alone, so
// that a journal finds it in its own folder wherever the database was moved.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvFileSystem.h"

inline constexpr uint32_t kNvxCommitRecordMagic = 0xE0D0C0C1;
inline constexpr std::string_view kNvxCommitRecordExtension = ".ncr";

class TNvxCommitRecord {
public:
  // A record in Folder (ending in a separator, or empty for the root) of the
  // file system, named after Id. Nothing is read or written yet.
  TNvxCommitRecord(ThvFileSystem& FileSystem, std::string_view Folder, uint64_t Id);

  // The file name of the record of Id, without folder.
  static std::string FileNameOf(uint64_t Id);
  // A new random id (never 0).
  static uint64_t NewId();

  // Writes the record listing the journals' file names (without folder);
  // with Sync the record and its folder entry are durable on return. 0, or
  // minus the stream's code (3 when it cannot be written; nothing is left).
  int16_t Create(const std::vector<std::string>& JournalNames, bool Sync);
  // Deletes the record; with Sync its folder is durable on return: the
  // commit point. 0 or -3.
  int16_t Remove(bool Sync);
  // Whether the record is there; raises what the file system raises (the
  // caller cannot decide without the answer).
  bool Exists();
  // The journal names the record lists; false when it cannot be read whole.
  bool ReadJournalNames(std::vector<std::string>& Names);

  uint64_t Id() const noexcept { return id_; }
  const std::string& FileName() const noexcept { return fileName_; }

private:
  int16_t Write(const std::vector<std::string>& JournalNames, bool Sync);
  bool ReadNames(std::vector<std::string>& Names);

  ThvFileSystem& fileSystem_;
  std::string folder_;
  uint64_t id_;
  std::string fileName_; // with folder
};
