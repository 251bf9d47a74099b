// Databases and table definitions of the remote session: 1000, 1031 and
// 2004. The definition records travel as blocks of their fixed sizes.

#include <algorithm>

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

namespace {

// Count blocks of Size bytes each, after their int16 count.
void WriteBlocks(TNvxFormatter& Out, int16_t Count, const uint8_t* List, int32_t Size) {
  // A negative count is sent as zero, so the loop does not run and List is not read; a null List
  // is therefore fine with a count of zero or less.
  const int16_t count = std::max<int16_t>(Count, 0);
  // The clamped value goes out, not Count itself, so the number announced matches the blocks that
  // follow: -1 writes 0 and nothing more, 3 writes 3 and then three blocks.
  Out.WriteInt16(count);
  // Both factors are widened before the multiplication, so the offset is not formed in signed
  // 32-bit arithmetic; block 2 starts at 2 * Size.
  for (int32_t i = 0; i < count; ++i) Out.WriteBlock(List + static_cast<size_t>(i) * static_cast<size_t>(Size), Size);
}

// The column, check and foreign-key lists, in the order both commands share.
void WriteLists(TNvxFormatter& Out, const TNvxRemoteTableDefinition& Definition) {
  WriteBlocks(Out, Definition.ColumnCount, Definition.Columns, kNvxColumnInfoBytes);
  WriteBlocks(Out, Definition.CheckCount, Definition.Checks, kNvxCheckSpecBytes);
  WriteBlocks(Out, Definition.ForeignKeyCount, Definition.ForeignKeys, kNvxForeignKeySpecBytes);
}

} // namespace

int16_t TNvxRemoteSession::CreateDatabase(int16_t Kind, const char* Location, uint8_t WithCatalogue,
                                          uint8_t Encryption, const char16_t* Password) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CreateDatabase, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteInt16(Kind);
    // A null location travels as an empty text, so the field keeps its place in the request.
    Out.WriteString(Location != nullptr ? Location : "");
    Out.WriteByte(WithCatalogue);
    Out.WriteByte(Encryption);
    Out.WriteWideString(NvxRemoteWide(Password));
  });
}

int16_t TNvxRemoteSession::CreateTable(const TNvxRemoteTableDefinition& Definition, const char16_t* Password) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CreateTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteBlock(Definition.TableSpec, kNvxTableSpecBytes);
    WriteLists(Out, Definition);
    WriteBlocks(Out, Definition.KeyCount, Definition.Keys, kNvxKeySpecBytes);
    Out.WriteWideString(NvxRemoteWide(Password));
  });
}

// CreateTable starts with the connection number and ends with the password; this request starts
// with the server's number of the table and puts the password between the table block and the
// lists. The two field orders are not interchangeable.
int16_t TNvxRemoteSession::AlterTable(int16_t Table, const TNvxRemoteTableDefinition& Definition,
                                      const char16_t* Password) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::AlterTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(ServerTable(Table));
    Out.WriteBlock(Definition.TableSpec, kNvxTableSpecBytes);
    Out.WriteWideString(NvxRemoteWide(Password));
    WriteLists(Out, Definition);
    WriteBlocks(Out, Definition.KeyCount, Definition.Keys, kNvxKeySpecBytes);
  });
}
