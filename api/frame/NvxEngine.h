/* The Norvex engine interface for C (C11) and every language that calls C.
 *
 * One flat family of functions over small integer handles, in the shared
 * library libnvxengine (pkg-config: nvxengine). A program calls NvxEngStart
 * once, creates a session, opens or creates a database, opens tables and
 * cursors on them, and reads and writes records through record buffers whose
 * layout is below. No function raises or aborts.
 *
 * Results. 0 is success; a negative number is a result code (its text:
 * NvxGetErrorText); a positive number is a documented value (a handle, a
 * count, a record number, a flag). A bad handle answers -105 (session), -17
 * (table), -101 (cursor) or -104 (statement) before anything happens;
 * NvxTableGetRecordCount answers -101 for a bad table handle. After a failure
 * the engine's own error number and message stay readable with
 * NvxGetLastError.
 *
 * Handles. Sessions 1..100; a table handle is (session - 1) * 256 + slot;
 * cursors 1..255 (remote ones from 256); statements 1..255 (remote from 256).
 * A closed handle's number is handed out again; closing it a second time
 * answers its bad-handle code.
 *
 * Texts. char texts are 8-bit in code page 1252, char16_t texts UTF-16; both
 * are NUL-terminated. Every text result goes into a caller buffer with a
 * Maximum: THE MAXIMUM COUNTS CHARACTERS WITHOUT THE TERMINATING NUL. At most
 * Maximum characters are copied and a NUL is written after them, so the
 * buffer needs Maximum + 1 characters: pass the buffer's size minus 1
 * (char b[256]; ... b, 255). List functions also return the full length, so a
 * caller may ask with Maximum 0 first. A negative Maximum or a null buffer
 * writes nothing.
 *
 * Memos. A memo (type 7) keeps its lines with CR LF ends: a text written
 * with lone LF reads back with CR LF, and so longer than it was written
 * (NvxCursorGetBlobSize tells the size to read).
 *
 * Blobs. A blob keeps its bytes. Its value starts with a 2-byte tag (low
 * byte first) that tells readers what the bytes are: the media kind (1
 * bitmap, 2 PCX, 3 WAV, 4 metafile, 5 GIF, 6 JPEG) times 2 when the bytes
 * are held in the blob, times 2 minus 1 when the blob links a file (a 2-byte
 * path length and the path, relative to the database's folder, follow).
 * A bitmap held in the blob has tag 2; tag 1 is a linked bitmap, and readers
 * look for its file. Tag 0: bytes of no known kind.
 *
 * Transactions. The interface has no transaction functions: a program runs
 * the language's statements through NvxExecuteStatements, naming the table by
 * its slot, the table handle's low byte (handle % 256): "TransOn(3)" begins a
 * transaction over that table, "TransOff(3)" commits it, "RollBack(3)" undoes it.
 *
 * Threads: one thread at a time per session.
 */
#ifndef NORVEX_NVXENGINE_H
#define NORVEX_NVXENGINE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(NVX_ENGINE_BUILDING)
#define NVX_API __attribute__((visibility("default")))
#else
#define NVX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ===== result codes (the most common; NvxGetErrorText has every text) */

enum {
  NVX_OK = 0,
  NVX_CANNOT_OPEN_TABLE = -1,
  NVX_OUT_OF_MEMORY = -2,
  NVX_INVALID_RECORD = -5, /* also: a buffer smaller than the record */
  NVX_INVALID_EXPRESSION = -7,
  NVX_UNKNOWN_COLUMN = -10,
  NVX_NO_RECORD = -11,
  NVX_WRONG_PASSWORD = -12,
  NVX_CANNOT_CREATE_TABLE = -14,
  NVX_INVALID_ACCESS = -15,
  NVX_NO_SUCH_INDEX = -16,
  NVX_BAD_TABLE_HANDLE = -17,
  NVX_BAD_INDEX_DEFINITION = -18,
  NVX_CANNOT_DELETE_RECORD = -20,
  NVX_CANNOT_WRITE_RECORD = -25,
  NVX_TABLE_BUSY = -31,
  NVX_INVALID_CONDITION = -44,
  NVX_CANNOT_CREATE_SESSION = -53,
  NVX_CANNOT_CREATE_DATABASE = -54,
  NVX_NOT_EDITING = -57,
  NVX_DATABASE_NOT_FOUND = -58,
  NVX_COMPILE_ERROR = -61,
  NVX_ENGINE_FAILURE = -100,
  NVX_BAD_CURSOR_HANDLE = -101,
  NVX_ENGINE_EXCEPTION = -102,
  NVX_BUFFER_TOO_SMALL = -103,
  NVX_BAD_STATEMENT_HANDLE = -104,
  NVX_BAD_SESSION_HANDLE = -105,
  NVX_SERVER_UNAVAILABLE = -106,
  NVX_NOT_SUPPORTED_BY_SERVER = -107,
  NVX_SERVER_COMMUNICATION = -108
};

/* Handle kinds (NvxSessionKind, NvxTableKind, NvxCursorKind, NvxStatementKind). */
enum { NVX_NO_OBJECT = -1, NVX_LOCAL_OBJECT = 1, NVX_REMOTE_OBJECT = 2 };

/* Database kinds of NvxCreateDatabase. */
enum { NVX_DIRECTORY_DATABASE = 0, NVX_SINGLE_FILE_DATABASE = 1 };

/* Milliseconds a new session waits for a lock another session holds (opening
 * a table or a database, reading, writing) before it fails with error 104;
 * NvxSetSessionOptions changes it (0: one try, no wait). */
enum { NVX_DEFAULT_LOCK_TIMEOUT_MS = 20000 };

/* Flags of NvxOpenDatabase. */
enum {
  NVX_OPEN_READ_ONLY = 0x1,
  NVX_OPEN_EXCLUSIVE = 0x2,
  NVX_OPEN_WRITE_THROUGH = 0x4,
  NVX_OPEN_LOCK_FREE_READING = 0x8
};

/* Open modes of NvxOpenTable: the rights, and exclusive use. 0 reads only. */
enum {
  NVX_TABLE_INSERT = 0x001,
  NVX_TABLE_MODIFY = 0x002,
  NVX_TABLE_DELETE = 0x004,
  NVX_TABLE_INDEX = 0x008,
  NVX_TABLE_ALL_RIGHTS = 0x00F,
  NVX_TABLE_EXCLUSIVE = 0x100
};

/* Column types (the type codes of NvxColumnInfo.type and NvxCursorGetColumnType). */
enum {
  NVX_CHAR = 0,
  NVX_STRING = 1,      /* size: characters */
  NVX_SMALLINT = 2,    /* 16-bit */
  NVX_FLOAT = 3,       /* double; size: decimals */
  NVX_BYTE = 4,
  NVX_BOOLEAN = 5,     /* one byte, 0 or 1 */
  NVX_DATE = 6,        /* 32-bit packed date: year << 9 | month << 5 | day; 0 no date */
  NVX_MEMO = 7,        /* text of any length: NvxCursorWriteBlob / NvxCursorReadBlob */
  NVX_ENUM = 8,        /* detail: the values */
  NVX_RECORD_ID = 9,   /* 32-bit auto-number; size 1; detail: its display */
  NVX_LINK = 10,       /* detail: the linked table */
  NVX_BLOB = 11,       /* bytes of any length, a 2-byte tag first (see "Blobs") */
  NVX_RELATION = 12,   /* detail: the partner table */
  NVX_TIME = 13,       /* size: precision */
  NVX_LONGINT = 16,    /* 32-bit */
  NVX_TIMESTAMP = 17,  /* a packed date (as NVX_DATE), then 32-bit milliseconds of the day */
  NVX_WIDE_STRING = 18, /* size: characters */
  NVX_WIDE_MEMO = 19,
  NVX_HUGEINT = 20,    /* 64-bit */
  NVX_GUID = 21
};

/* Column flags (NvxColumnInfo.flags). */
enum {
  NVX_COLUMN_STORED_CALCULATION = 0x01,
  NVX_COLUMN_NULL_FLAG = 0x08, /* read back: the field ends with a null-flag byte */
  NVX_COLUMN_NULLABLE = 0x20,  /* on creation: the column may stay empty */
  NVX_COLUMN_SPECIAL = 0x40
};

/* ===== records: packed, little-endian, texts NUL-terminated in their fields */

#pragma pack(push, 1)

/* A column: given to NvxCreateTable and NvxAlterTable, read back with
 * NvxCursorGetColumnInfo (which also fills offset and field_size). */
typedef struct NvxColumnInfo {
  int16_t number;           /* read back: the column number; restructuring: the old column taken over */
  char name[41];
  uint8_t flags;            /* NVX_COLUMN_... */
  char calculation[256];    /* of a calculated column; "@" first for a native one at level 5 */
  char detail[256];         /* enum values, linked table, RecordId display */
  uint16_t type;            /* NVX_STRING ... */
  uint8_t reserved[2];
  int32_t size;             /* see the types */
  int16_t offset;           /* read back: where the field starts in a record buffer */
  int16_t field_size;       /* read back: its bytes, the null-flag byte included */
} NvxColumnInfo;

/* A table's properties: NvxCreateTable (name), NvxTableGetProperties (the
 * data file's path). */
typedef struct NvxTableSpec {
  char name[256];
  int16_t level;            /* 5, the newest */
  char language_driver[4];  /* "" the built-in collation */
  uint8_t encryption;       /* 0: the database's own password */
  uint8_t reserved;
  int32_t capacity;         /* expected records; 0 none */
} NvxTableSpec;

/* A primary (primary = 1) or unique key of a new table; columns joined by ",". */
typedef struct NvxKeySpec {
  uint8_t primary;
  char name[41];
  char columns[256];
} NvxKeySpec;

/* A check constraint. */
typedef struct NvxCheckSpec {
  uint8_t reserved[2];
  char name[41];
  uint8_t reserved2;
  char16_t condition[256];
} NvxCheckSpec;

/* A foreign key; actions 0 reject, 3 cascade. */
typedef struct NvxForeignKeySpec {
  char name[41];
  char parent_table[45];
  char parent_columns[256];
  char child_columns[256];
  int16_t update_action_read; /* as read back */
  int16_t update_action;
  int16_t delete_action;
} NvxForeignKeySpec;

/* A table's sizes (NvxTableGetInfo). */
typedef struct NvxTableInfo {
  uint32_t record_count;
  int16_t column_count;
  int16_t record_size;
  int32_t data_kb;
  int32_t total_kb;
  uint8_t state;
  uint8_t blob_intact;
  uint8_t reserved[2];
} NvxTableInfo;

/* One index (NvxTableGetIndexInfo); all zero when it does not exist. */
typedef struct NvxIndexInfo {
  char name[144];
  int16_t key_length;
  int16_t height;
  int16_t pages;
  int64_t capacity;
  int32_t keys;
} NvxIndexInfo;

/* A session's settings (NvxGetDefaultSessionSettings, NvxSetSessionSettings). */
typedef struct NvxSessionSettings {
  char host_text1[257];
  char private_dir[128];    /* temporary files; "" the system's folder */
  uint8_t reserved[3];
  int32_t connection_number; /* 0: drawn at random */
  char connection_name[41];
  char host_text2[257];
} NvxSessionSettings;

#pragma pack(pop)

#if !defined(__cplusplus)
_Static_assert(sizeof(NvxColumnInfo) == 568, "NvxColumnInfo is 568 bytes");
_Static_assert(sizeof(NvxTableSpec) == 268, "NvxTableSpec is 268 bytes");
_Static_assert(sizeof(NvxKeySpec) == 298, "NvxKeySpec is 298 bytes");
_Static_assert(sizeof(NvxCheckSpec) == 556, "NvxCheckSpec is 556 bytes");
_Static_assert(sizeof(NvxForeignKeySpec) == 604, "NvxForeignKeySpec is 604 bytes");
_Static_assert(sizeof(NvxTableInfo) == 20, "NvxTableInfo is 20 bytes");
_Static_assert(sizeof(NvxIndexInfo) == 162, "NvxIndexInfo is 162 bytes");
_Static_assert(sizeof(NvxSessionSettings) == 690, "NvxSessionSettings is 690 bytes");
#endif

/* Sizes of the records this header passes as plain byte blocks. */
enum {
  NVX_FULLTEXT_INDEX_SIZE = 1106,  /* NvxTableGetFulltextIndex */
  NVX_RELATION_SPEC_SIZE = 1820,   /* NvxTableCreateRelation */
  NVX_FULLTEXT_SEARCH_SIZE = 1636, /* NvxCursorFulltextSearchEx */
  NVX_LOCK_INFO_HEAD_SIZE = 28,    /* NvxCursorGetLockInfo: the head, then 276 bytes an entry */
  NVX_LOCK_INFO_ENTRY_SIZE = 276
};

/* ===== callbacks */

/* Progress of long functions: (done, total); answer 1 to stop where the
 * function can be stopped. */
typedef int16_t (*TNvxApiProgress)(int32_t Done, int32_t Total);
/* Asked for a table's password: write it into Buffer (256 characters) and
 * answer 0, or give up with another answer. */
typedef int16_t (*TNvxPasswordCallback)(int16_t Session, const char* TableName, char16_t* Buffer);
/* A record of the cursor's table moved: (session, cursor, new number, old number). */
typedef void (*TNvxRecordMovedCallback)(int16_t Session, int16_t Cursor, int32_t NewNumber, int32_t OldNumber);

/* ===== start and end, texts of codes */

/* Once, before the first session: 0. */
NVX_API int16_t NvxEngStart(void);
/* Ends every session still open. */
NVX_API void NvxEngStop(void);
/* The text of a result code (code 1's "Unbekannter Fehler" for an unknown one): 0. */
NVX_API int16_t NvxGetErrorText(int16_t Code, char* Buffer, int32_t Maximum);
NVX_API int16_t NvxGetNewestTableLevel(void);
NVX_API int16_t NvxGetEngineBuild(void);
/* Services for routines in outside libraries that hand back language arrays and texts. */
NVX_API int32_t NvxGetArrayLength(const void* Elements);
NVX_API int16_t NvxSetWideString(char16_t** Variable, const char16_t* Text);
NVX_API int16_t NvxResizeArray(void** Array, int16_t ElementType, int32_t Count);

/* ===== handles */

NVX_API int16_t NvxSessionKind(int16_t Session);
NVX_API int16_t NvxTableKind(int16_t Table);
NVX_API int16_t NvxCursorKind(int16_t Cursor);
NVX_API int16_t NvxStatementKind(int16_t Statement);
/* The session of a cursor or statement; 0 when it names none. */
NVX_API int16_t NvxCursorSession(int16_t Cursor);
NVX_API int16_t NvxStatementSession(int16_t Statement);
NVX_API int16_t NvxStatementClose(int16_t Statement);

/* ===== sessions and databases */

/* A session for Location ("" or a folder: local; "db@server": remote): its handle; -53.
 * It waits NVX_DEFAULT_LOCK_TIMEOUT_MS for a lock. */
NVX_API int16_t NvxCreateSession(const char* Location);
NVX_API int16_t NvxDeleteSession(int16_t Session);
/* Kind NVX_DIRECTORY_DATABASE (the folder must exist) or NVX_SINGLE_FILE_DATABASE:
 * 0; -54 when it cannot be made or the session's database is open. */
NVX_API int16_t NvxCreateDatabase(int16_t Session, int16_t Kind, const char* Location, uint8_t WithCatalogue,
                                  uint8_t Encryption, const char16_t* Password);
/* Opens the database; CacheKb is the page cache's budget: 0; -58 not found; -53.
 * A database with a catalogue opens the tables it lists at once: NvxOpenTable
 * of one of them hands back its handle. */
NVX_API int16_t NvxOpenDatabase(int16_t Session, const char* Location, const char16_t* ServerPassword,
                                const char16_t* TableKey, int32_t CacheKb, int16_t Flags);
NVX_API int16_t NvxCloseDatabase(int16_t Session);
NVX_API int16_t NvxGetDatabaseType(int16_t Session);
NVX_API int16_t NvxGetDatabaseInfo(int16_t Session, int16_t* HasCatalogue, int16_t* CatalogueKind);
/* Settings: an NvxSessionSettings block. */
NVX_API int16_t NvxGetDefaultSessionSettings(int16_t Session, uint8_t* Settings);
NVX_API int16_t NvxSetSessionSettings(int16_t Session, const uint8_t* Settings);
/* LockTimeoutMs: how long a lock is waited for (0 or less: one try): 0. */
NVX_API int16_t NvxSetSessionOptions(int16_t Session, uint8_t CaseSensitiveNames, uint8_t SwapCaretParts,
                                     int32_t LockTimeoutMs);
NVX_API int16_t NvxSetFileParameters(int16_t Session, int32_t IndexPageSize, int32_t BlobBlockSize);
NVX_API int16_t NvxSetLogLevel(int16_t Session, int32_t Level);
NVX_API int16_t NvxSetPasswordCallback(int16_t Session, TNvxPasswordCallback Callback);
/* The last engine error's number (positive) and message: 0. */
NVX_API int16_t NvxGetLastError(int16_t Session, int16_t* Number, char* Buffer, int32_t Maximum);
NVX_API int16_t NvxGetErrorSource(int16_t Session, char16_t* Buffer, int32_t Maximum);
/* The table names joined by ";": the full length. */
NVX_API int32_t NvxGetTableList(int16_t Session, char* Buffer, int32_t Maximum);
NVX_API int16_t NvxTableExists(int16_t Session, const char* Name);
/* The handle of an open table; 0 or less when it is not open. */
NVX_API int16_t NvxFindTable(int16_t Session, const char16_t* Name);
/* The table's handle (the open one's when the session has it open already);
 * -2 no free slot; -12 wrong password; -1 another failure. */
NVX_API int16_t NvxOpenTable(int16_t Session, const char16_t* Name, const char16_t* Password, int16_t OpenMode,
                             uint8_t ServerFlag, uint8_t OpenLinked);
NVX_API int16_t NvxRenameTable(int16_t Session, const char16_t* OldName, const char16_t* NewName,
                               const char16_t* Password);
NVX_API int16_t NvxDeleteTable(int16_t Session, const char16_t* Name, const char16_t* Password);
NVX_API int16_t NvxCloseUnusedTables(int16_t Session);
NVX_API int16_t NvxSetPrimaryTable(int16_t Session, int16_t Table);
NVX_API int16_t NvxAddTableLink(int16_t Session, const char* Link);
/* 0 when the link would be added; adds nothing. */
NVX_API int16_t NvxCheckTableLink(int16_t Session, const char16_t* Link);
NVX_API int16_t NvxSetTableLinks(int16_t Session, const char16_t* Links);
NVX_API int32_t NvxGetTableLinks(int16_t Session, char16_t* Buffer, int32_t Maximum);
NVX_API void NvxScrambleText(char* Text);

/* ===== tables (records as blocks; a list is that many records one after the other) */

/* TableSpec: NvxTableSpec; Columns: NvxColumnInfo[ColumnCount]; Keys:
 * NvxKeySpec[KeyCount]; Checks: NvxCheckSpec[]; ForeignKeys: NvxForeignKeySpec[].
 * 0; -14 when it cannot be made (the engine error tells why). */
NVX_API int16_t NvxCreateTable(int16_t Session, const uint8_t* TableSpec, const char16_t* Password,
                               int16_t ColumnCount, const uint8_t* Columns, int16_t KeyCount, const uint8_t* Keys,
                               int16_t CheckCount, const uint8_t* Checks, int16_t ForeignKeyCount,
                               const uint8_t* ForeignKeys);
NVX_API int16_t NvxAlterTable(int16_t Table, const uint8_t* TableSpec, const char16_t* Password, int16_t ColumnCount,
                              const uint8_t* Columns, int16_t KeyCount, const uint8_t* Keys, int16_t CheckCount,
                              const uint8_t* Checks, int16_t ForeignKeyCount, const uint8_t* ForeignKeys,
                              TNvxApiProgress Progress);
NVX_API int16_t NvxCloseTable(int16_t Table);
NVX_API int16_t NvxGetTableName(int16_t Table, char* Buffer, int32_t Maximum, uint8_t WithExtension);
NVX_API int16_t NvxTableGetProperties(int16_t Table, uint8_t* TableSpec);
NVX_API int16_t NvxTableGetInfo(int16_t Table, uint8_t* TableInfo);
/* The record count; -101 for a bad table handle. */
NVX_API int32_t NvxTableGetRecordCount(int16_t Table);
NVX_API int16_t NvxTableGetCheckCount(int16_t Table);
NVX_API int16_t NvxTableGetCheck(int16_t Table, int16_t Number, uint8_t* CheckSpec);
NVX_API int16_t NvxTableGetForeignKeyCount(int16_t Table);
NVX_API int16_t NvxTableGetForeignKey(int16_t Table, int16_t Number, uint8_t* ForeignKeySpec);
NVX_API int16_t NvxTableGetIndexList(int16_t Table, char* Buffer, int32_t Maximum);
/* Definition: columns joined by "," ("-" before a descending one, ":n" to key
 * n characters of a text), or "(expression)". A column named like a reserved
 * word of the language (Wert, Jahr) is still the column here. 0; -18. */
NVX_API int16_t NvxTableCreateIndex(int16_t Table, const char* Name, const char* Definition, uint8_t Unique,
                                    int32_t Capacity, TNvxApiProgress Progress);
NVX_API int16_t NvxTableDropIndex(int16_t Table, const char* Name);
NVX_API int16_t NvxTableRebuildIndexes(int16_t Table, const char* Name, TNvxApiProgress Progress);
NVX_API int16_t NvxGetIndexDefinition(int16_t Table, const char* Name, char* Buffer, int16_t Maximum, uint8_t Names,
                                      int32_t LengthMode);
NVX_API int16_t NvxTableGetIndexInfo(int16_t Table, const char* Name, uint8_t* IndexInfo);
NVX_API int16_t NvxTableResetAutoInc(int16_t Table);
NVX_API int16_t NvxTableGetFulltextIndexCount(int16_t Table);
NVX_API int16_t NvxTableGetFulltextIndex(int16_t Table, int16_t Number, uint8_t* Description);
NVX_API int16_t NvxTableCreateFulltextIndex(int16_t Table, const char* Name, const char* Definition,
                                            const char* Dictionary, TNvxApiProgress Progress);
NVX_API int16_t NvxTableGetLink(int16_t Table, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum,
                                int32_t OwnMaximum);
NVX_API int16_t NvxTableGetLinkTo(int16_t Table, int16_t Parent, char* ParentKeys, char* OwnKeys,
                                  int16_t ParentMaximum, int32_t OwnMaximum);
NVX_API int16_t NvxTableGetRelationTableName(int16_t Table, const char* Column, char* Buffer, int32_t Maximum);
NVX_API int16_t NvxTableGetRelationTables(int16_t Table, char* Buffer, int16_t ByteCount);
NVX_API int16_t NvxTableGetLinkColumns(int16_t Table, int16_t Other, char* Buffer, int32_t Maximum);
NVX_API int16_t NvxTableCreateRelation(int16_t Table, uint8_t* RelationSpec, TNvxApiProgress Progress);

/* ===== cursors: navigation, order, search, marks */

/* A cursor on the table: its handle; -2 when 255 are open. */
NVX_API int16_t NvxCursorOpen(int16_t Table, const char* Name);
NVX_API int16_t NvxCursorClose(int16_t Cursor);
NVX_API int16_t NvxCursorRefresh(int16_t Cursor, uint8_t CheckOthers);
NVX_API int16_t NvxCursorGetTable(int16_t Cursor);
NVX_API int16_t NvxCursorGetTableLevel(int16_t Cursor);
NVX_API int16_t NvxCursorCanModify(int16_t Cursor);
NVX_API int16_t NvxCursorIsValid(int16_t Cursor);
/* 1 on the first (last) record; -11 when there is none. */
NVX_API int16_t NvxCursorFirst(int16_t Cursor);
NVX_API int16_t NvxCursorLast(int16_t Cursor);
/* Count steps: 0; -11 past either end. */
NVX_API int16_t NvxCursorMove(int16_t Cursor, int32_t Count);
NVX_API int32_t NvxCursorGetRecordNumber(int16_t Cursor);
NVX_API int32_t NvxCursorGotoRecordNumber(int16_t Cursor, int32_t RecordNumber);
NVX_API int32_t NvxCursorGetPosition(int16_t Cursor);
NVX_API int32_t NvxCursorGotoPosition(int16_t Cursor, int32_t Position);
NVX_API int32_t NvxCursorGetRecordCount(int16_t Cursor);
NVX_API int16_t NvxCursorCompareRecords(int16_t Cursor, const char* IndexName, int32_t RecordA, int32_t RecordB);
/* "" record-number order, "Markierung" marked-records order (UseMarks 1), else an index's name. */
NVX_API int16_t NvxCursorSetIndex(int16_t Cursor, const char* Name, uint8_t UseMarks);
NVX_API int16_t NvxCursorGetAccessPath(int16_t Cursor);
NVX_API int16_t NvxCursorGetAccessPathName(int16_t Cursor, char* Buffer, int32_t Maximum);
NVX_API int16_t NvxCursorSetSortIndex(int16_t Cursor, const char* IndexName);
NVX_API int16_t NvxCursorSortMarks(int16_t Cursor, const char* Description);
NVX_API int16_t NvxCursorSetLink(int16_t Cursor, int16_t Master, int32_t MasterRecord, const char* Link,
                                 const char* Order);
/* The record number of the first key from Key on (parts joined by ","); 0 none. */
NVX_API int32_t NvxCursorSearchKey(int16_t Cursor, const char* IndexName, const char16_t* Key, uint8_t* Exact);
NVX_API int32_t NvxCursorSearchRecordKey(int16_t Cursor, const char* IndexName, const uint8_t* Record, int32_t Size,
                                         uint8_t* Exact);
NVX_API int32_t NvxCursorLookupLink(int16_t Cursor, int16_t Column, const char16_t* Text, int16_t* Match);
NVX_API int16_t NvxCursorAddMarks(int16_t Cursor, const int32_t* RecordNumbers, int32_t Count);
/* The marks the cursor shows (in marked-only mode the records it walks). */
NVX_API int32_t NvxCursorGetMarks(int16_t Cursor, int32_t* RecordNumbers, int32_t Capacity);
NVX_API int32_t NvxCursorGetMarkCount(int16_t Cursor);
NVX_API int16_t NvxCursorClearMarks(int16_t Cursor);
NVX_API int16_t NvxCursorToggleMark(int16_t Cursor);
NVX_API int16_t NvxCursorIsMarked(int16_t Cursor, int32_t RecordNumber);
NVX_API int16_t NvxCursorGotoMark(int16_t Cursor, int32_t Step, uint8_t FromEnd);
/* 1: only the marked records; 0: back to the order before. */
NVX_API int16_t NvxCursorSetMarkedOnly(int16_t Cursor, uint8_t On);
/* Marks the records meeting a native condition (Flags 1 add): the number of matches; -44. */
NVX_API int32_t NvxCursorMarkMatching(int16_t Cursor, const char16_t* Condition, int16_t Flags,
                                      TNvxApiProgress Progress);
NVX_API int32_t NvxCursorMarkDuplicates(int16_t Cursor, TNvxApiProgress Progress);
/* Marks the records meeting an SQL search condition: 0; -44. */
NVX_API int16_t NvxCursorSetSqlFilter(int16_t Cursor, const char16_t* Condition, int16_t Flags);
NVX_API int16_t NvxCursorFulltextSearch(int16_t Cursor, const char* IndexName, const char16_t* Text, int16_t Mode);
NVX_API int16_t NvxCursorFulltextSearchEx(int16_t Cursor, const uint8_t* SearchRec, uint8_t ServerFlag,
                                          TNvxApiProgress Progress);

/* ===== cursors: records, editing, memos and blobs */

NVX_API int16_t NvxCursorGetColumnCount(int16_t Cursor);
NVX_API int16_t NvxCursorGetColumnType(int16_t Cursor, int16_t Column);
/* Fills an NvxColumnInfo: 0; -10 outside 1..count. */
NVX_API int16_t NvxCursorGetColumnInfo(int16_t Cursor, int16_t Column, uint8_t* ColumnInfo);
NVX_API int16_t NvxCursorGetColumnNumber(int16_t Cursor, const char* Name);
NVX_API int32_t NvxCursorGetRecordSize(int16_t Cursor);
/* The current record into Buffer of Size bytes: 0; -5 when Size is below the record size. */
NVX_API int16_t NvxCursorReadRecord(int16_t Cursor, uint8_t* Buffer, int32_t Size);
NVX_API int16_t NvxCursorSetRecord(int16_t Cursor, const uint8_t* Buffer, int32_t Length);
NVX_API int32_t NvxCursorGetRecordId(int16_t Cursor);
NVX_API int16_t NvxCursorSetRecordId(int16_t Cursor, int32_t Id);
NVX_API int16_t NvxCursorGetKeyText(int16_t Cursor, char16_t* Buffer, int32_t Maximum);
NVX_API int16_t NvxCursorGetLinkText(int16_t Cursor, int16_t Column, int32_t Id, char16_t* Buffer, int32_t Maximum);
NVX_API int16_t NvxCursorGetEnumOrdinal(int16_t Cursor, int16_t Column, const char* Text);
/* Insert: NvxCursorInsert, set the record (and memos), NvxCursorPostInsert.
 * Edit: NvxCursorEdit, set, NvxCursorPost. */
NVX_API int16_t NvxCursorInsert(int16_t Cursor);
NVX_API int16_t NvxCursorInsertCopy(int16_t Cursor);
NVX_API int16_t NvxCursorInsertLinked(int16_t Cursor, int16_t Master);
NVX_API int16_t NvxCursorPostInsert(int16_t Cursor);
NVX_API int16_t NvxCursorCancelInsert(int16_t Cursor);
NVX_API int16_t NvxCursorEdit(int16_t Cursor);
NVX_API int16_t NvxCursorPost(int16_t Cursor);
NVX_API int16_t NvxCursorCancel(int16_t Cursor);
NVX_API int16_t NvxCursorDelete(int16_t Cursor);
NVX_API int16_t NvxCursorAssign(int16_t Cursor, const char* Statements);
NVX_API int16_t NvxCursorDeleteAll(int16_t Cursor);
/* Deletes every marked record: 0, or the first failure's code. */
NVX_API int16_t NvxCursorDeleteMarked(int16_t Cursor, TNvxApiProgress Progress, uint8_t InTransaction);
/* Applies Statements ("Menge := Menge + 1") to every record meeting Condition: the count changed. */
NVX_API int32_t NvxCursorReplace(int16_t Cursor, const char* Condition, const char* Statements,
                                 TNvxApiProgress Progress, uint8_t Flag);
/* Loads a memo or blob of the current record: its size (a blob's tag goes to *Tag). */
NVX_API int32_t NvxCursorGetBlobSize(int16_t Cursor, int16_t Column, int32_t LengthHint, int16_t* Tag);
/* Copies Count bytes of the loaded value and ends the transfer: 0. */
NVX_API int16_t NvxCursorReadBlob(int16_t Cursor, uint8_t* Buffer, int32_t Count);
/* The column's new value (a blob's tag first: see "Blobs"), stored by the next post: 0; -57. */
NVX_API int16_t NvxCursorWriteBlob(int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length);
NVX_API int16_t NvxCursorSetMoveCallback(int16_t Cursor, TNvxRecordMovedCallback Callback);
NVX_API int16_t NvxCursorOpenRelationTable(int16_t Cursor, const uint8_t* Record, const char* Column);
NVX_API int16_t NvxCursorSetRelationPair(int16_t Cursor, int32_t Own, int32_t Old, int32_t New);
NVX_API int16_t NvxCursorGetLockInfo(int16_t Cursor, uint8_t* LockInfo, int32_t Size);

/* ===== statements, conditions and expressions of the language */

/* Compiles and runs ";"-separated statements in the context of the cursors
 * (none: every open table); Code receives a 32-bit length and the byte code
 * (Capacity bytes of room). 0; -61 when they do not compile; -7 when one fails. */
NVX_API int16_t NvxExecuteStatements(int16_t Session, int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                                     uint8_t* Code, const char16_t* Statements, int32_t Capacity);
NVX_API int16_t NvxCompileStatements(int16_t Session, int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                                     uint8_t* Code, const char16_t* Statements, int32_t Capacity);
NVX_API int16_t NvxCompileCondition(int16_t Session, const int16_t* Cursors, int32_t CursorCount, int16_t ClassId,
                                    uint8_t* Code, const char16_t* Condition, int32_t Capacity);
NVX_API int16_t NvxCursorCompileExpression(int16_t Cursor, uint8_t* Code, const char16_t* Text, int32_t Capacity);
NVX_API int16_t NvxCheckExpression(int16_t Cursor, const char16_t* Text);
NVX_API int16_t NvxSetVariable(int16_t Session, const char* Name, const char* Expression);
NVX_API int16_t NvxGetReservedWordCount(uint8_t Group);
NVX_API int16_t NvxGetReservedWord(uint8_t Group, int16_t N, char* Buffer, int32_t Maximum, int32_t* Language);
NVX_API int16_t NvxGetModuleUnit(int16_t Session, int16_t Module);
NVX_API int16_t NvxEvaluateCompiled(int16_t Session, int16_t Module, const int16_t* Cursors, int32_t CursorCount,
                                    const uint8_t* Code, uint8_t* Value, int32_t* Size, uint8_t* NullFlag);

#ifdef __cplusplus
}
#endif

/* ===== fields in a record buffer
 *
 * A record buffer (NvxCursorGetRecordSize bytes) holds the columns' fields in
 * column order; NvxCursorGetColumnInfo tells each field's offset and
 * field_size. A field is the value's bytes, then, when the column's flags
 * hold NVX_COLUMN_NULL_FLAG, one byte that is 1 for a value and 0 for null.
 * Numbers are little-endian: SMALLINT 2 bytes, LONGINT and RECORD_ID 4,
 * HUGEINT 8, FLOAT an 8-byte double, BYTE and BOOLEAN 1. A STRING field of d
 * value bytes holds a length byte and up to d - 1 characters (d of 257 or
 * more: a 16-bit length and d - 2 characters); a WIDE_STRING field a 16-bit
 * count and UTF-16 units. Memos and blobs are not in the record: use
 * NvxCursorWriteBlob and NvxCursorReadBlob. The helpers below do this for
 * tables of level 2 and above.
 */

static inline int32_t NvxFieldValueBytes(const NvxColumnInfo* Column) {
  return Column->field_size - ((Column->flags & NVX_COLUMN_NULL_FLAG) ? 1 : 0);
}

static inline void NvxFieldSetPresent(uint8_t* Record, const NvxColumnInfo* Column, int Present) {
  if (Column->flags & NVX_COLUMN_NULL_FLAG) Record[Column->offset + Column->field_size - 1] = Present ? 1 : 0;
}

static inline int NvxFieldIsPresent(const uint8_t* Record, const NvxColumnInfo* Column) {
  return !(Column->flags & NVX_COLUMN_NULL_FLAG) || Record[Column->offset + Column->field_size - 1] != 0;
}

/* Writes a NUL-terminated text into a STRING field (cut to its capacity). */
static inline void NvxFieldSetString(uint8_t* Record, const NvxColumnInfo* Column, const char* Text) {
  uint8_t* field = Record + Column->offset;
  const int32_t bytes = NvxFieldValueBytes(Column);
  const int32_t lengthBytes = bytes <= 1 ? 0 : bytes >= 257 ? 2 : 1;
  const int32_t capacity = bytes - lengthBytes;
  int32_t count = 0;
  while (Text[count] != '\0' && count < capacity) ++count;
  if (lengthBytes == 0) {
    field[0] = count > 0 ? (uint8_t)Text[0] : 0;
  } else {
    if (lengthBytes == 1) field[0] = (uint8_t)count;
    else { field[0] = (uint8_t)(count & 0xFF); field[1] = (uint8_t)(count >> 8); }
    for (int32_t i = 0; i < capacity; ++i) field[lengthBytes + i] = i < count ? (uint8_t)Text[i] : 0;
  }
  NvxFieldSetPresent(Record, Column, 1);
}

/* Reads a STRING field into Buffer of Size bytes (NUL-terminated, cut to fit):
 * the text's length. An empty text for null. */
static inline int32_t NvxFieldGetString(const uint8_t* Record, const NvxColumnInfo* Column, char* Buffer,
                                        int32_t Size) {
  const uint8_t* field = Record + Column->offset;
  const int32_t bytes = NvxFieldValueBytes(Column);
  const int32_t lengthBytes = bytes <= 1 ? 0 : bytes >= 257 ? 2 : 1;
  const int32_t capacity = bytes - lengthBytes;
  int32_t count;
  if (!NvxFieldIsPresent(Record, Column)) count = 0;
  else if (lengthBytes == 0) count = field[0] != 0 ? 1 : 0;
  else if (lengthBytes == 1) count = field[0];
  else count = (int16_t)(field[0] | (field[1] << 8));
  if (count < 0) count = 0;
  if (count > capacity) count = capacity;
  if (Size <= 0) return count;
  const int32_t copied = count < Size - 1 ? count : Size - 1;
  for (int32_t i = 0; i < copied; ++i) Buffer[i] = (char)field[lengthBytes + i];
  Buffer[copied] = '\0';
  return count;
}

/* Writes a whole number into a BYTE, SMALLINT, LONGINT, RECORD_ID or HUGEINT field. */
static inline void NvxFieldSetInteger(uint8_t* Record, const NvxColumnInfo* Column, int64_t Value) {
  const int32_t bytes = NvxFieldValueBytes(Column);
  for (int32_t i = 0; i < bytes && i < 8; ++i) Record[Column->offset + i] = (uint8_t)((uint64_t)Value >> (8 * i));
  NvxFieldSetPresent(Record, Column, 1);
}

/* Reads such a field, sign-extended; 0 for null. */
static inline int64_t NvxFieldGetInteger(const uint8_t* Record, const NvxColumnInfo* Column) {
  const int32_t bytes = NvxFieldValueBytes(Column) < 8 ? NvxFieldValueBytes(Column) : 8;
  if (!NvxFieldIsPresent(Record, Column) || bytes <= 0) return 0;
  uint64_t value = 0;
  for (int32_t i = 0; i < bytes; ++i) value |= (uint64_t)Record[Column->offset + i] << (8 * i);
  if (bytes < 8 && bytes != 1 && (value >> (8 * bytes - 1)) != 0) value |= ~(uint64_t)0 << (8 * bytes);
  return (int64_t)value;
}

/* Writes and reads a FLOAT field (an 8-byte double). */
static inline void NvxFieldSetFloat(uint8_t* Record, const NvxColumnInfo* Column, double Value) {
  const uint8_t* bytes = (const uint8_t*)&Value;
  for (int i = 0; i < 8; ++i) Record[Column->offset + i] = bytes[i];
  NvxFieldSetPresent(Record, Column, 1);
}

static inline double NvxFieldGetFloat(const uint8_t* Record, const NvxColumnInfo* Column) {
  double value = 0;
  if (!NvxFieldIsPresent(Record, Column)) return 0;
  uint8_t* bytes = (uint8_t*)&value;
  for (int i = 0; i < 8; ++i) bytes[i] = Record[Column->offset + i];
  return value;
}

#endif /* NORVEX_NVXENGINE_H */
