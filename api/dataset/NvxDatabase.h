#pragma once
// TNvxDatabase: the connection through which data sets reach one database.
// It owns one engine session while connected, opens the database that
// Location names (a folder, a single-file database, or database@server),
// registers the password callback with the session, and opens, lists,
// closes and creates tables for the data sets. Every component is in the
// process's NvxDatabaseList for its life.
//
// A database on a form or data module knows that owner: with
// AutoDatabaseName it hands its generated name to the data sets beside it.
//
// Engine failures raise ENorvexError (NvxDataSetErrors.h) with an action
// naming the location or the table; refused property changes raise the
// framework's EDatabaseError. Texts (names, locations) are code page 1252,
// as the engine keeps them; table names are wide.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/dataset/NvxDatabaseList.h"
#include "platform/ComponentOwner.h"
#include "platform/dataset/CustomConnection.h"

namespace nvx::dataset {

enum class TNvxDatabaseType : uint8_t { dbtDirectory, dbtSingleFile };
enum class TNvxFlushMode : uint8_t { tfmDefault, tfmSecure, tfmFast };

class TNvxDatabase : public platform::dataset::TCustomConnection {
public:
  // Owner: the form or data module that holds it (inserted there), or none.
  explicit TNvxDatabase(platform::ComponentOwner* Owner = nullptr);
  ~TNvxDatabase() override;
  platform::ComponentOwner* Owner() const noexcept { return owner_; }

  // ---- settings
  // The name data sets find this database by; the component's Name while empty.
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  // Refused while connected; with AutoDatabaseName a counter is appended.
  void SetDatabaseName(std::string Name);
  void SetName(std::string Name) override;
  const std::string& Location() const noexcept { return location_; }
  void SetLocation(std::string Location);
  const std::string& PrivateDir() const noexcept { return privateDir_; }
  void SetPrivateDir(std::string Folder);
  bool Exclusive() const noexcept { return exclusive_; }
  void SetExclusive(bool Value);
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value);
  // After each connect it says what the engine found.
  TNvxDatabaseType DatabaseType() const noexcept { return databaseType_; }
  void SetDatabaseType(TNvxDatabaseType Type);
  TNvxFlushMode FlushMode() const noexcept { return flushMode_; }
  void SetFlushMode(TNvxFlushMode Mode) noexcept { flushMode_ = Mode; }
  int32_t IndexPageSize() const noexcept { return indexPageSize_; }
  void SetIndexPageSize(int32_t Size);
  int32_t BlobBlockSize() const noexcept { return blobBlockSize_; }
  void SetBlobBlockSize(int32_t Size);
  bool CaseSensitiveNames() const noexcept { return caseSensitiveNames_; }
  void SetCaseSensitiveNames(bool Value);
  bool SwapCaretParts() const noexcept { return swapCaretParts_; }
  void SetSwapCaretParts(bool Value);
  bool AutoDatabaseName() const noexcept { return autoDatabaseName_; }
  // Switching on appends "_<n>", n above every counter of the databases
  // before it, and hands the name to the owner's data sets; refused while the
  // owner holds another database.
  void SetAutoDatabaseName(bool Value);
  // Every data set of the owner whose DatabaseName differs (ignoring case)
  // gets this one's.
  void PropagateDatabaseName();
  int32_t AutoNameCounter() const noexcept { return autoNameCounter_; }

  TNvxPasswordEvent OnPassword;
  // Handed to the session at connect (set before Open).
  std::string ConnectionName; // at most 40 characters
  int32_t LockingTimeout = 20000;
  int16_t LogLevel = 0;
  // What the open database reported; CreateDatabase hands them on.
  int16_t CatalogueFlag = 0;
  int16_t CatalogueKind = 0;

  // ---- state
  int16_t SessionHandle() const noexcept { return sessionHandle_; }
  // The session settings' connection number, kept after connecting.
  int32_t ConnectionId() const noexcept { return connectionId_; }
  bool Implicit() const noexcept { return implicit_; }
  // True while disconnecting closes the registered data sets.
  bool ClosingDataSets() const noexcept { return closingDataSets_; }
  void MarkImplicit() noexcept { implicit_ = true; }

  // ---- databases and tables
  // Creates the database files of Location (DatabaseType, catalogue settings);
  // refused while connected.
  void CreateDatabase();
  // The open-mode word of a table: 0xF8F0 (0xF8F1 with flag bit 0), the flag
  // bits 1 to 3, 0x100 for exclusive use, 0x200 for writing through.
  uint16_t GetOpenMode(bool ExclusiveUse, uint16_t Flags, TNvxFlushMode TableFlushMode) const noexcept;
  // The table's handle, or a result code of 0 or less: retries once after
  // closing unused tables when the slots are full, asks OnPassword (else the
  // global handler) while the key is wrong, and opens the tables its link and
  // relation columns name.
  int16_t OpenTableHandle(std::u16string_view TableName, std::u16string_view Key, bool OpenLinked, uint16_t OpenMode);
  // As OpenTableHandle for a caller; raises on failure.
  int16_t OpenTable(std::u16string_view TableName, std::u16string_view Key, TNvxFlushMode TableFlushMode,
                    uint16_t Flags, bool ExclusiveUse);
  // Hands the engine's record-moved notice to the data set of that cursor.
  void DispatchRecordMoved(int16_t Cursor, int32_t NewNumber, int32_t OldNumber);
  // Closes the tables no cursor uses.
  void CloseTables();
  // The database's table names (none with SystemTables); connects for the
  // call when disconnected and disconnects again.
  std::vector<std::string> GetTableNames(bool SystemTables);

  // How often a wrong key is asked for again, as the engine asks its callback.
  static constexpr int32_t kMaxPasswordPrompts = 5;
  // Overwrites a key before its memory is given back.
  static void WipeKey(std::u16string& Key) noexcept;

protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return sessionHandle_ > 0; }
  void Loaded() override;
  void Notification(platform::Component& Other, Operation Op) override;

private:
  void CheckNoDuplicateConnected() const;
  void OpenSession(const char* ActionFormat);
  void ConfigureSession();
  int16_t OpenDatabaseFiles(int16_t Flags);
  // Ends the session without closing anything first (a failed connect).
  void EndSession() noexcept;
  void CheckDisconnectedForName() const;
  void ApplySessionOptions();
  void CheckAutoDatabaseName() const;
  void MakeAutoDatabaseName();
  int16_t OpenWithRetries(std::u16string_view TableName, std::u16string& Key, bool OpenLinked, uint16_t OpenMode);
  void OpenLinkedTables(int16_t Table, std::u16string_view TableName, std::u16string_view Key, bool OpenLinked,
                        uint16_t OpenMode);
  // Asks OnPassword, else the global handler; false when nobody asks again.
  bool AskForKey(std::u16string_view TableName, std::u16string& Key);
  void InternalCloseTables();

  platform::ComponentOwner* owner_ = nullptr;
  std::string databaseName_;
  std::string location_;
  std::string privateDir_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool caseSensitiveNames_ = false;
  bool swapCaretParts_ = false;
  bool autoDatabaseName_ = false;
  bool implicit_ = false;
  bool closingDataSets_ = false;
  TNvxDatabaseType databaseType_ = TNvxDatabaseType::dbtDirectory;
  TNvxFlushMode flushMode_ = TNvxFlushMode::tfmDefault;
  int32_t indexPageSize_ = 4096;
  int32_t blobBlockSize_ = 512;
  int32_t cacheSizeKb_ = 40960;
  int32_t autoNameCounter_ = 0;
  int32_t connectionId_ = 0;
  int16_t sessionHandle_ = 0;
};

} // namespace nvx::dataset
