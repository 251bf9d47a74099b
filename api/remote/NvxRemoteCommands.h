/*
 * Fixes the numbers that both ends of the remote protocol must agree on: command codes, message
 * kinds, record sizes and per-message limits. A request starts with the request kind and then a
 * command code; TNvxRemoteSession::Call accepts an answer only if it starts with the response kind
 * and the same code. These values are part of the messages, so changing one breaks the
 * conversation with a server that keeps the old one.
 */
#pragma once
// The command codes of the remote protocol that this client sends
// (doc/formats/remote-messages.md, "Commands built").

#include <cstdint>

// The int16 base matches the 16-bit field that carries the code. Every value is written out, so a
// command can be added or moved without renumbering those after it, and the gaps must not be
// closed.
enum class TNvxRemoteCommand : int16_t {
  // Sent by Init with the database name alone, since its answer supplies the connection number
  // that the commands in NvxRemoteSession.cpp send first.
  LogIn = 1,
  CreateDatabase = 1000,
  OpenDatabase = 1001,
  CloseDatabase = 1002,
  DeleteSession = 1003,
  GetDatabaseType = 1004,
  GetTableList = 1006,
  SetPrimaryTable = 1008,
  GetLastError = 1009,
  GetErrorSource = 1010,
  OpenTable = 1011,
  RenameTable = 1012,
  SetFileParameters = 1013,
  AddTableLink = 1019,
  CloseUnusedTables = 1020,
  DeleteTable = 1021,
  TableExists = 1022,
  GetDatabaseInfo = 1026,
  GetTableLinks = 1027,
  CompileCondition = 1030,
  CreateTable = 1031,
  TableGetIndexInfo = 1033,
  SetSessionSettings = 1039,
  FindTable = 1040,
  SetSessionOptions = 1041,
  ExecuteStatements = 1050,
  GetDefaultSessionSettings = 1055,
  GetTableName = 2000,
  TableGetLink = 2001,
  AlterTable = 2004,
  TableGetCheckCount = 2005,
  TableGetCheck = 2006,
  TableGetFulltextIndexCount = 2007,
  TableGetFulltextIndex = 2008,
  TableGetIndexList = 2009,
  TableGetRelationTables = 2010,
  GetIndexDefinition = 2011,
  TableCreateIndex = 2012,
  TableDropIndex = 2013,
  TableGetProperties = 2015,
  TableGetForeignKeyCount = 2017,
  TableGetForeignKey = 2018,
  TableGetLinkTo = 2019,
  TableRebuildIndexes = 2020,
  TableCreateRelation = 2022,
  TableCreateFulltextIndex = 2023,
  TableGetRecordCount = 2025,
  TableGetLinkColumns = 2026,
  TableGetInfo = 2027,
  CloseTable = 2028,
  TableGetRelationTableName = 2030,
  CursorOpen = 3000,
  CursorClose = 3001,
  CursorInsert = 3002,
  CursorPostInsert = 3003,
  CursorCancelInsert = 3004,
  CursorDelete = 3005,
  CursorEdit = 3006,
  CursorPost = 3007,
  CursorCancel = 3008,
  CursorLookupLink = 3009,
  CursorGetAccessPathName = 3010,
  CursorGetAccessPath = 3011,
  CursorGetColumnCount = 3014,
  CursorGetRecordCount = 3015,
  CursorFirst = 3019,
  CursorLast = 3020,
  CursorMove = 3021,
  CursorGetRecordNumber = 3022,
  CursorMarkMatching = 3023,
  CursorGotoRecordNumber = 3024,
  CursorGetColumnInfo = 3025,
  CursorInsertLinked = 3028,
  CursorCompareRecords = 3033,
  CursorAddMarks = 3034,
  CursorFulltextSearch = 3037,
  CursorGetMarks = 3038,
  CursorGotoMark = 3042,
  ExportNative = 3043,
  CursorDeleteMarked = 3049,
  CursorSetIndex = 3050,
  CursorGetTable = 3052,
  CursorGetKeyText = 3053,
  CursorAssign = 3055,
  CursorReplace = 3056,
  CursorGetMarkCount = 3057,
  CursorSearchKey = 3058,
  CursorSearchRecordKey = 3059,
  CursorGetLockInfo = 3060,
  CursorToggleMark = 3061,
  CursorClearMarks = 3063,
  CursorIsMarked = 3065,
  CursorGetColumnNumber = 3066,
  CursorOpenRelationTable = 3067,
  CursorSetRelationPair = 3070,
  CursorMarkDuplicates = 3071,
  CursorFulltextSearchEx = 3072,
  CursorSetLink = 3073,
  CursorInsertCopy = 3075,
  CursorGetRecordSize = 3085,
  CursorReadRecord = 3086,
  CursorSetRecord = 3088,
  CursorDeleteAll = 3089,
  CursorGetEnumOrdinal = 3090,
  CursorCanModify = 3093,
  CursorGetColumnType = 3094,
  CursorSetRecordId = 3096,
  CursorIsValid = 3098,
  CursorSetMarkedOnly = 3100,
  CursorSetSortIndex = 3108,
  CursorSetSqlFilter = 3109,
  CursorGetPosition = 3110,
  CursorGotoPosition = 3111,
  CursorSortMarks = 3112,
  CursorGetTableLevel = 3115,
  CursorGetLinkText = 3116,
  CursorRefresh = 3117,
  // Stands out of numeric order and close to the top of the range: a value above 32767 would not
  // compile in this enum.
  CursorGetRecordId = 30054,
  BlobGetSize = 3500,
  BlobReadChunk = 3501,
  BlobEndRead = 3502,
  BlobBeginWrite = 3503,
  BlobWriteChunk = 3504,
  BlobEndWrite = 3505,
  StatementClose = 4010,
};

// For OpenTable this gives 1011, the number BeginRequest writes second and keeps to compare with
// the answer.
constexpr int16_t NvxCommandCode(TNvxRemoteCommand Command) noexcept { return static_cast<int16_t>(Command); }

// Message kinds.
inline constexpr int16_t kNvxRequestKind = 1;
// An answer of any other kind makes Call close the connection.
inline constexpr int16_t kNvxResponseKind = 2;

// The sizes of the definition records that travel as blocks (api/table
// asserts them against its records).
inline constexpr int32_t kNvxColumnInfoBytes = 568;
// These are byte counts of whole records, so a record that gains or resizes a field needs its
// number here changed with it, and the server's too.
inline constexpr int32_t kNvxTableSpecBytes = 268;
inline constexpr int32_t kNvxKeySpecBytes = 298;
inline constexpr int32_t kNvxCheckSpecBytes = 556;
inline constexpr int32_t kNvxForeignKeySpecBytes = 604;
inline constexpr int32_t kNvxIndexInfoBytes = 162;
inline constexpr int32_t kNvxFulltextIndexBytes = 1106;
inline constexpr int32_t kNvxRelationSpecBytes = 1820;
inline constexpr int32_t kNvxFulltextSearchBytes = 1636;
// The first bytes of the table information record that travel (its last two,
// state and blob check, stay behind).
inline constexpr int32_t kNvxTableInfoBytes = 18;
// The session settings: 690 bytes of fields and 2 of padding.
inline constexpr int32_t kNvxSessionSettingsBytes = 692;
inline constexpr int32_t kNvxSessionSettingsFieldBytes = 690;

// The most record numbers one 3034 or 3038 carries (4 MiB of them).
inline constexpr int32_t kNvxMaxMarksPerMessage = 1 << 20;

// The largest chunks of a memo or blob value per request.
inline constexpr int32_t kNvxBlobReadChunk = 4096;
// 32768 is one more than an int16 can hold, so a full chunk's length needs a wider field. A value
// of 100,000 bytes takes at least 4 writes, three full ones and 1,696 bytes, but 25 reads of at
// most 4,096.
inline constexpr int32_t kNvxBlobWriteChunk = 32768;
