// TNvxDatabase: opening, closing and listing tables.
#include <array>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxCursorCloser.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/frame/NvxEngCodes.h"
#include "api/dataset/NvxDatabase.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "platform/CommaText.h"
#include "platform/dataset/DatabaseError.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace nvx::dataset {

namespace {

// The base leaves the low four bits and bits 8 and 9 clear, so the options ORed in below stay
// distinguishable.
constexpr uint16_t kOpenModeBase = 0xF8F0;
constexpr uint16_t kOpenModeReadOnlyBit = 0x1;
constexpr uint16_t kOpenModeFlagBits = 0xE;
constexpr uint16_t kOpenModeExclusive = 0x100;
constexpr uint16_t kOpenModeWriteThrough = 0x200;
constexpr uint8_t kServerFlag = 1;

// The folder part of a table name with its delimiter ("" for a bare name).
std::string FolderOf(std::string_view Name) {
  const size_t end = Name.find_last_of("/\\");
  return end == std::string_view::npos ? std::string() : std::string(Name.substr(0, end + 1));
}

// The engine's table list ("a;b;\"c d\"") as names: ";" outside quotes separate.
std::vector<std::string> SplitTableList(std::string List) {
  // A semicolon inside quotes belongs to a name and must survive the split: a;"c;d" becomes
  // a,"c;d" and yields the two names a and c;d.
  bool quoted = false;
  for (char& c : List) {
    if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) c = ',';
  }
  return platform::CommaTextSplit(List);
}

} // namespace

// Only the low four bits of Flags get through. Exclusive use applies when either the caller or the
// database asks for it; the database's flush mode counts only for tfmDefault. Flags 0x1 with
// exclusive use and tfmSecure gives 0xF8F0 | 0x1 | 0x100 | 0x200 = 0xFBF1.
uint16_t TNvxDatabase::GetOpenMode(bool ExclusiveUse, uint16_t Flags, TNvxFlushMode TableFlushMode) const noexcept {
  uint16_t mode = kOpenModeBase | (Flags & kOpenModeReadOnlyBit) | (Flags & kOpenModeFlagBits);
  if (ExclusiveUse || exclusive_) mode |= kOpenModeExclusive;
  if (TableFlushMode == TNvxFlushMode::tfmSecure ||
      (TableFlushMode == TNvxFlushMode::tfmDefault && flushMode_ == TNvxFlushMode::tfmSecure))
    mode |= kOpenModeWriteThrough;
  return mode;
}

// The database's own OnPassword wins over the global handler. The local copy keeps the handler
// alive even if it is replaced during its own call. Without a handler the answer is false, which
// ends the retries.
bool TNvxDatabase::AskForKey(std::u16string_view TableName, std::u16string& Key) {
  const TNvxPasswordEvent handler = OnPassword ? OnPassword : NvxDatabaseList().GlobalPasswordHandler();
  if (!handler) return false;
  bool retry = false;
  handler(this, NvxWideToAnsi(TableName), Key, retry);
  return retry;
}

// On success Key holds the key that opened the table, which may have come from the handler;
// OpenTableHandle hands it on to the linked tables.
int16_t TNvxDatabase::OpenWithRetries(std::u16string_view TableName, std::u16string& Key, bool OpenLinked,
                                      uint16_t OpenMode) {
  const std::u16string name(TableName);
  bool closedUnusedTables = false;
  int32_t prompts = 0;
  while (true) {
    const int16_t opened = NvxOpenTable(sessionHandle_, name.c_str(), Key.c_str(), static_cast<int16_t>(OpenMode),
                                        kServerFlag, OpenLinked ? 1 : 0);
    // Unused tables are closed for memory only once, so a second out-of-memory code is returned
    // instead of looping. This retry uses up no password prompt.
    if (opened == NvxApiRaw(TNvxApiCode::OutOfMemory) && !closedUnusedTables) {
      InternalCloseTables();
      closedUnusedTables = true;
      continue;
    }
    if (opened != NvxApiRaw(TNvxApiCode::WrongPassword) || prompts == kMaxPasswordPrompts) return opened;
    ++prompts;
    WipeKey(Key);
    if (!AskForKey(TableName, Key)) return opened;
  }
}

// A table the session already has open is returned as it is, and Key and OpenMode play no part.
// This also ends the recursion through OpenLinkedTables when tables link to each other in a
// circle.
int16_t TNvxDatabase::OpenTableHandle(std::u16string_view TableName, std::u16string_view Key, bool OpenLinked,
                                      uint16_t OpenMode) {
  const std::u16string name(TableName);
  const int16_t found = NvxFindTable(sessionHandle_, name.c_str());
  if (found > 0) return found;
  std::u16string key(Key);
  const int16_t table = OpenWithRetries(TableName, key, OpenLinked, OpenMode);
  if (table > 0) OpenLinkedTables(table, TableName, key, OpenLinked, OpenMode);
  WipeKey(key);
  return table;
}

// Opens the tables that link and relation columns name, trying the parent's key first. It is best
// effort: a cursor, column or linked table that fails is passed over, and the parent stays open.
// Names are resolved in the parent's folder, so data/orders with the detail customers leads to
// data/customers.
void TNvxDatabase::OpenLinkedTables(int16_t Table, std::u16string_view TableName, std::u16string_view Key,
                                    bool OpenLinked, uint16_t OpenMode) {
  const int16_t cursor = NvxCursorOpen(Table, "CheckRelationOpen_Temp");
  if (cursor <= 0) return;
  const TNvxCursorCloser closer(cursor);
  const std::string folder = FolderOf(NvxWideToAnsi(TableName));
  const int16_t columns = NvxCursorGetColumnCount(cursor);
  // The engine numbers columns from 1, so the last one is columns itself.
  for (int16_t column = 1; column <= columns; ++column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes{};
    if (NvxCursorGetColumnInfo(cursor, column, bytes.data()) != 0) continue;
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(bytes);
    if (info.Type != ctLink && info.Type != ctRelation) continue;
    const std::u16string linked = NvxAnsiToWide(folder + info.Detail);
    if (NvxFindTable(sessionHandle_, linked.c_str()) <= 0) (void)OpenTableHandle(linked, Key, OpenLinked, OpenMode);
  }
}

int16_t TNvxDatabase::OpenTable(std::u16string_view TableName, std::u16string_view Key, TNvxFlushMode TableFlushMode,
                                uint16_t Flags, bool ExclusiveUse) {
  if (!Connected()) platform::dataset::DatabaseError(msg::kDatabaseClosed, this);
  const int16_t table = OpenTableHandle(TableName, Key, false, GetOpenMode(ExclusiveUse, Flags, TableFlushMode));
  if (table < 0) NvxRaiseApiErrorFmt(sessionHandle_, msg::kOpeningTable, NvxUtf16ToUtf8(TableName), table);
  return table;
}

void TNvxDatabase::InternalCloseTables() {
  if (!Connected()) platform::dataset::DatabaseError(msg::kDatabaseClosed, this);
  const int16_t closed = NvxCloseUnusedTables(sessionHandle_);
  if (closed < 0) NvxRaiseApiError(sessionHandle_, msg::kClosingTables, closed);
}

void TNvxDatabase::CloseTables() { InternalCloseTables(); }

// A closed database is connected just for the listing and disconnected again on success and on
// failure; one that was already connected stays so. Asking for system tables gives an empty list
// without connecting.
std::vector<std::string> TNvxDatabase::GetTableNames(bool SystemTables) {
  if (SystemTables) return {};
  const bool connectedHere = !Connected();
  if (connectedHere) DoConnect();
  std::vector<std::string> names;
  try {
    // The first call, without a buffer, only asks for the length. The buffer has one character
    // more for a terminator, which the later resize cuts off.
    const int32_t length = NvxCheckApiResult(NvxGetTableList(sessionHandle_, nullptr, 0), sessionHandle_,
                                             msg::kListingTables);
    std::string list(static_cast<size_t>(length) + 1, '\0');
    (void)NvxGetTableList(sessionHandle_, list.data(), length);
    list.resize(static_cast<size_t>(length));
    names = SplitTableList(std::move(list));
  } catch (...) {
    if (connectedHere) DoDisconnect();
    throw;
  }
  if (connectedHere) DoDisconnect();
  return names;
}

} // namespace nvx::dataset
