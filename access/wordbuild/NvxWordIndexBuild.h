#pragma once
// Building the word index of a whole table: every record's chosen fields are
// split into words (one splitter for builds, single records and searches),
// gathered in the word tree, and written as link records (record identity,
// word number) into the link table and word records (word, count, number)
// into the word table.
//
// Options: 1 load the word table's words first (numbers kept), 2 add no new
// words, 4 key mode (links go into the link table's word index as keys alone,
// in key order; when the word table's display index holds the word number,
// the words are its keys alone too), 8 HTML, 16 rewrite the word table only. A word held by MaxRecords records or more is left out,
// its links already written included. A build that finds nothing new still
// reports the link count.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "access/wordbuild/NvxWordIndexFields.h"
#include "access/wordindex/NvxWordIndexFiles.h"
#include "storage/NvxRelation.h"

class TNvxLocalSession;

inline constexpr uint16_t kFtLoadWords = 1;
inline constexpr uint16_t kFtNoNewWords = 2;
inline constexpr uint16_t kFtKeyMode = 4;
inline constexpr uint16_t kFtHtml = 8;
inline constexpr uint16_t kFtWordTableOnly = 16;

struct TNvxWordIndexBuild {
  int16_t Handle = 0; // the session whose slots these are
  TNvxRltnIdx Table = 0;
  TNvxRltnIdx WordTable = 0;
  TNvxRltnIdx LinkTable = 0;
  // Fields whose words are indexed, and whose words are kept out of a
  // record's links: columns of the indexed table, of another slot's current
  // record, or at the end of a link path from the indexed record.
  TNvxWordFields Fields;
  TNvxWordFields ExcludeFields;
  uint16_t Options = 0;
  int32_t MaxRecords = 0;  // 0: no limit
  int32_t MemoryLimit = 0; // bytes of pending links; 0: 1,000,000
  const std::vector<std::string>* StopWords = nullptr; // from NvxLoadWordList
  int16_t CategoryColumn = 0; // a SmallInt column, or 0
  std::string ExtraChars;     // further word characters (code page 1252)
  TNvxWordFileAccess Files;   // fields naming text files
  std::function<void(int32_t Position, int32_t Total)> Progress;
};

// Runs Work on the build's tables (indexed table, word table, link table) of
// its session while the word and link tables are write-locked and the indexed
// table read-locked: Work's result, or -104 when a table is missing or cannot
// be locked.
int32_t NvxRunOnLockedWordIndex(
    const TNvxWordIndexBuild& Build,
    const std::function<int32_t(TNvxRelation& Table, TNvxRelation& Words, TNvxRelation& Links)>& Work);

// The link table's record count (in key mode the key count of its word
// index), -104 when a table cannot be locked, or 0 when a field is no column
// of the table.
int32_t FtBuildWordIndex(const TNvxWordIndexBuild& Build);

// The entry of a whole table by its Relation column: FieldList (field names,
// as the language writes them) is compiled in the session of the table's
// relation; the column's definition gives the link table and the word table.
// Fields must be columns of the indexed table (a link path ends the build with
// 0). Result: the build's result; RecordCount and WordCount the record counts
// of the indexed table and the word table. A field list that does not compile
// builds nothing and returns the coder's (negative) result; an unknown
// Relation column gives -14.
int32_t FtBuildTableWordIndex(TNvxWordIndexBuild Build, std::string_view RelationColumn, std::u16string_view FieldList,
                              int32_t& RecordCount, int32_t& WordCount);

// The session's word-index build: the word index of the table in Build.Table
// of Session through its Relation column, the lines of WordListFile as its
// stop words, FieldList naming the fields to index. The build's result, as
// FtBuildTableWordIndex gives it.
int32_t BuildFulltextIndex(TNvxLocalSession& Session, TNvxWordIndexBuild Build, std::string_view RelationColumn,
                           std::u16string_view FieldList, const std::string& WordListFile, int32_t& RecordCount,
                           int32_t& WordCount);

// Adds the links of one record (RecordNo of the indexed table) to the word
// index, with the same splitter as the build: each word is found in the word
// table (its count raised) or added to it, unless option 2 forbids new words.
// 0, -104 when a table cannot be locked, or 0 with nothing done for a record
// that cannot be read. MaxRecords and MemoryLimit play no part here.
int32_t FtIndexCurrentRecord(const TNvxWordIndexBuild& Build, int32_t RecordNo);
