#pragma once
// Session and database functions of the engine interface: sessions,
// databases, settings and options, the last error, the table list, opening,
// renaming and deleting tables, the session's table links.
//
// A bad session handle answers -105; so does a local session whose database
// is closed where a function needs it open (noted below as "open").
// Results follow api/frame/NvxEng.h.

#include <cstdint>

#include "api/frame/NvxEngine.h"
#include "storage/NvxServices.h"

// Open flags of NvxOpenDatabase.
inline constexpr int16_t kNvxOpenReadOnly = 0x1;
inline constexpr int16_t kNvxOpenExclusiveUse = 0x2;
inline constexpr int16_t kNvxOpenWriteThroughFlush = 0x4;
inline constexpr int16_t kNvxOpenLockFreeReading = 0x8;
// Kinds of NvxCreateDatabase; any other kind is a directory.
inline constexpr int16_t kNvxSingleFileDatabase = 1;
inline constexpr int16_t kNvxDirectoryDatabase = 0;

// ---- sessions and databases

// A new session for Location: its handle; it waits NVX_DEFAULT_LOCK_TIMEOUT_MS
// for a lock that another session holds. A location with "@" names a
// database on a server: -106 until remote sessions exist. -53 when 100
// sessions exist.
int16_t NvxCreateSession(const char* Location);
// Closes the session's statements and cursors and ends it: 0.
int16_t NvxDeleteSession(int16_t Session);
// Creates a single-file database (Kind 1) or a directory database, with the
// catalogue tables when WithCatalogue is set: 0. -54 when the file exists,
// its folder is missing or the session's database is open.
int16_t NvxCreateDatabase(int16_t Session, int16_t Kind, const char* Location, uint8_t WithCatalogue,
                          uint8_t Encryption, const char16_t* Password);
// Opens the database of Location: 0; -58 when it is not found; -53 for any
// other failure (the engine error stays readable).
int16_t NvxOpenDatabase(int16_t Session, const char* Location, const char16_t* ServerPassword,
                        const char16_t* TableKey, int32_t CacheKb, int16_t Flags);
// Closes the session's statements, cursors and database: 0.
int16_t NvxCloseDatabase(int16_t Session);
// Open: 1 for a single-file database, 0 for a directory.
int16_t NvxGetDatabaseType(int16_t Session);
// HasCatalogue: 1 when the open database keeps catalogue tables; CatalogueKind:
// their encryption method, 1 without them. Null pointers are skipped. 0.
int16_t NvxGetDatabaseInfo(int16_t Session, int16_t* HasCatalogue, int16_t* CatalogueKind);

// ---- settings and options

// Fills the 690-byte block (TNvxSessionSettings) with the defaults and a new
// random connection number: 0. -5 for a null block.
int16_t NvxGetDefaultSessionSettings(int16_t Session, uint8_t* Settings);
// Takes the block's connection number (0: drawn), connection name, texts and
// private folder (made when missing): 0. -5 for a null block.
int16_t NvxSetSessionSettings(int16_t Session, const uint8_t* Settings);
// LockTimeoutMs: how long a lock is waited for (0 or less: one try).
int16_t NvxSetSessionOptions(int16_t Session, uint8_t CaseSensitiveNames, uint8_t SwapCaretParts,
                             int32_t LockTimeoutMs);
// Open: sizes for files created later.
int16_t NvxSetFileParameters(int16_t Session, int32_t IndexPageSize, int32_t BlobBlockSize);
int16_t NvxSetLogLevel(int16_t Session, int32_t Level);
int16_t NvxSetPasswordCallback(int16_t Session, TNvxPasswordCallback Callback);

// ---- errors

// The number (positive) of the session's last engine error and its message
// (code page 1252; empty without an error): 0.
int16_t NvxGetLastError(int16_t Session, int16_t* Number, char* Buffer, int32_t Maximum);
// The source text of the last compile or run error: its error position.
int16_t NvxGetErrorSource(int16_t Session, char16_t* Buffer, int32_t Maximum);

// ---- tables

// Open: the database's table names joined by ";" (quoted where a name holds a
// blank, a comma or a double quote), copied when Maximum is above 0; the full
// length of the list.
int32_t NvxGetTableList(int16_t Session, char* Buffer, int32_t Maximum);
// Open: 1 when the table's data file exists, else 0.
int16_t NvxTableExists(int16_t Session, const char* Name);
// The table handle of an open table, else 0 or less.
int16_t NvxFindTable(int16_t Session, const char16_t* Name);
// Open: the table handle; -2 without a free slot, -12 for a wrong password,
// -1 for another failure, -102 when the engine raised.
int16_t NvxOpenTable(int16_t Session, const char16_t* Name, const char16_t* Password, int16_t OpenMode,
                     uint8_t ServerFlag, uint8_t OpenLinked);
// Open: 0, or -100.
int16_t NvxRenameTable(int16_t Session, const char16_t* OldName, const char16_t* NewName, const char16_t* Password);
// Open: 0; -12 for a wrong password; -51 for another failure.
int16_t NvxDeleteTable(int16_t Session, const char16_t* Name, const char16_t* Password);
// Open: closes the tables no cursor uses, the catalogue tables stay: 0.
int16_t NvxCloseUnusedTables(int16_t Session);

// ---- table links

// Makes the table's slot the primary slot of the link model: 0; -1 when the
// table is not open in the session.
int16_t NvxSetPrimaryTable(int16_t Session, int16_t Table);
// Open: adds a link "$T[k]=$U[k]": 0, or the link model's failure.
int16_t NvxAddTableLink(int16_t Session, const char* Link);
// Open: 0 when Link is a link NvxAddTableLink would add, else its failure
// with the session's last error set; the link model is left unchanged.
// Remote sessions: -107 (the protocol carries no such command yet).
int16_t NvxCheckTableLink(int16_t Session, const char16_t* Link);
// Open: the link model gets exactly these lines (separated by character 13):
// 0; -50 at a line that is no valid link, and the model keeps the links it
// had (all lines or none).
int16_t NvxSetTableLinks(int16_t Session, const char16_t* Links);
// Open: the links as lines joined by character 13; the full length.
int32_t NvxGetTableLinks(int16_t Session, char16_t* Buffer, int32_t Maximum);

// The engine's reversible scramble of a NUL-terminated text, in place
// (obfuscation, not protection): reversed and each byte complemented, but a
// byte 0xFF stays 0xFF (its complement would end the text). Twice gives the
// text back; a null pointer is ignored.
void NvxScrambleText(char* Text);
