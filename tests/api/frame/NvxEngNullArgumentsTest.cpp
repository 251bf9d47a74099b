// Every function of the interface with null pointers and negative sizes
// where it takes a pointer or a size: a code comes back, nothing crashes and
// nothing is written (the sanitizers watch the memory).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngTable.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;

// Hands null pointers, negative sizes and some very large ones to the interface, through a
// session, a table and a cursor that are all valid. The handles have to be good, because a bad one
// is answered first and the null would go untested. The calls sit in a table of lambdas and run
// one after the other on the same handles, so whatever one leaves behind is the starting state of
// the next. The loop refuses just one answer, the code for a caught exception, and a last count
// shows that the cursor still works.
class EngineNullArguments : public apitest::ApiTest {};

TEST_F(EngineNullArguments, NullPointersAndNegativeSizesGiveCodes) {
  // The lambdas below hold s, t and c by reference, so the three must stay in scope until the loop
  // is done.
  const int16_t s = OpenDirectoryDatabase();
  apitest::TTableDefinition definition;
  definition.Spec.Name = "T";
  // The column numbers in the calls follow this order: 1 is the string, 2 is the memo. The blob
  // calls name column 2, so the column suits them and what is odd is the buffer or the size alone.
  definition.Columns = {ColumnSpec("Name", ctString, 10), ColumnSpec("Notiz", ctMemo)};
  // An assertion, because without the table the handles below would be bad, and the calls would
  // pass the loop on their handle check without reaching a null pointer.
  ASSERT_EQ(definition.Create(s), 0);
  const int16_t t = NvxOpenTable(s, u"T", u"", 0x0F, 0, 0);
  ASSERT_GT(t, 0);
  // A null name is a good argument here: the call must still give a cursor, as the check for a
  // handle above 0 demands.
  const int16_t c = NvxCursorOpen(t, nullptr);
  ASSERT_GT(c, 0);
  // Insert and PostInsert together store one row with no column set, so the table is not empty
  // when the record and blob calls run, and the count at the end has something to count.
  ASSERT_EQ(NvxCursorInsert(c), 0);
  ASSERT_EQ(NvxCursorPostInsert(c), 0);
  // There is no expected code per call, since a null is not an error everywhere: NvxGetErrorText
  // answers 0 for a null buffer.
  struct TCase {
    const char* Name;
    std::function<int32_t()> Call;
  };
  // A null pointer with size 100 has to be stopped by the check of the pointer, since the size by
  // itself looks fair. The rows with -1, -2, -4 or -5 add a size that would become a huge length
  // if it were taken as unsigned. NvxCursorWriteBlob has a row for each of the two cases. A new
  // function that takes a pointer or a size needs its own row, as nothing here notices a missing
  // one.
  const std::vector<TCase> calls{
      {"GetErrorText", [] { return NvxGetErrorText(-1, nullptr, -5); }},
      {"CreateSession", [] { return NvxCreateSession(nullptr); }},
      {"CreateDatabase", [&] { return NvxCreateDatabase(s, 0, nullptr, 1, 1, nullptr); }},
      {"OpenDatabase", [&] { return NvxOpenDatabase(s, nullptr, nullptr, nullptr, -1, 0); }},
      {"GetDatabaseInfo", [&] { return NvxGetDatabaseInfo(s, nullptr, nullptr); }},
      {"GetDefaultSessionSettings", [&] { return NvxGetDefaultSessionSettings(s, nullptr); }},
      {"SetSessionSettings", [&] { return NvxSetSessionSettings(s, nullptr); }},
      {"GetLastError", [&] { return NvxGetLastError(s, nullptr, nullptr, 100); }},
      {"GetErrorSource", [&] { return NvxGetErrorSource(s, nullptr, 100); }},
      {"GetTableList", [&] { return NvxGetTableList(s, nullptr, 100); }},
      {"TableExists", [&] { return NvxTableExists(s, nullptr); }},
      {"FindTable", [&] { return NvxFindTable(s, nullptr); }},
      {"OpenTable", [&] { return NvxOpenTable(s, nullptr, nullptr, 0, 0, 0); }},
      {"RenameTable", [&] { return NvxRenameTable(s, nullptr, nullptr, nullptr); }},
      {"DeleteTable", [&] { return NvxDeleteTable(s, nullptr, nullptr); }},
      {"AddTableLink", [&] { return NvxAddTableLink(s, nullptr); }},
      {"SetTableLinks", [&] { return NvxSetTableLinks(s, nullptr); }},
      {"GetTableLinks", [&] { return NvxGetTableLinks(s, nullptr, 100); }},
      {"CreateTable", [&] { return NvxCreateTable(s, nullptr, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr); }},
      {"AlterTable", [&] { return NvxAlterTable(t, nullptr, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr); }},
      {"GetTableName", [&] { return NvxGetTableName(t, nullptr, 100, 1); }},
      {"TableGetProperties", [&] { return NvxTableGetProperties(t, nullptr); }},
      {"TableGetInfo", [&] { return NvxTableGetInfo(t, nullptr); }},
      {"TableGetCheck", [&] { return NvxTableGetCheck(t, 0, nullptr); }},
      {"TableGetForeignKey", [&] { return NvxTableGetForeignKey(t, 1, nullptr); }},
      {"TableGetIndexList", [&] { return NvxTableGetIndexList(t, nullptr, 100); }},
      {"TableCreateIndex", [&] { return NvxTableCreateIndex(t, nullptr, nullptr, 0, -1, nullptr); }},
      {"TableDropIndex", [&] { return NvxTableDropIndex(t, nullptr); }},
      {"GetIndexDefinition", [&] { return NvxGetIndexDefinition(t, nullptr, nullptr, 100, 1, 0); }},
      {"TableGetIndexInfo", [&] { return NvxTableGetIndexInfo(t, nullptr, nullptr); }},
      {"TableGetFulltextIndex", [&] { return NvxTableGetFulltextIndex(t, 1, nullptr); }},
      {"TableCreateFulltextIndex", [&] { return NvxTableCreateFulltextIndex(t, nullptr, nullptr, nullptr, nullptr); }},
      {"TableGetLink", [&] { return NvxTableGetLink(t, nullptr, nullptr, 100, 100); }},
      {"TableGetLinkTo", [&] { return NvxTableGetLinkTo(t, t, nullptr, nullptr, -1, -1); }},
      {"TableGetRelationTableName", [&] { return NvxTableGetRelationTableName(t, nullptr, nullptr, 100); }},
      {"TableGetRelationTables", [&] { return NvxTableGetRelationTables(t, nullptr, 100); }},
      {"TableGetLinkColumns", [&] { return NvxTableGetLinkColumns(t, t, nullptr, 100); }},
      {"TableCreateRelation", [&] { return NvxTableCreateRelation(t, nullptr, nullptr); }},
      {"CursorFulltextSearchEx", [&] { return NvxCursorFulltextSearchEx(c, nullptr, 0, nullptr); }},
      {"CursorAssign", [&] { return NvxCursorAssign(c, nullptr); }},
      {"CursorOpenRelationTable", [&] { return NvxCursorOpenRelationTable(c, nullptr, nullptr); }},
      {"CursorSetRelationPair", [&] { return NvxCursorSetRelationPair(c, 0, 0, 0); }},
      {"CursorGetLockInfo", [&] { return NvxCursorGetLockInfo(c, nullptr, -1); }},
      {"GetArrayLength", [] { return NvxGetArrayLength(nullptr); }},
      {"SetWideString", [] { return NvxSetWideString(nullptr, nullptr); }},
      {"ResizeArray", [] { return NvxResizeArray(nullptr, 3, -1); }},
      {"CursorCompareRecords", [&] { return NvxCursorCompareRecords(c, nullptr, -1, -2); }},
      {"CursorSetIndex", [&] { return NvxCursorSetIndex(c, nullptr, 0); }},
      {"CursorGetAccessPathName", [&] { return NvxCursorGetAccessPathName(c, nullptr, 100); }},
      {"CursorSetSortIndex", [&] { return NvxCursorSetSortIndex(c, nullptr); }},
      {"CursorSortMarks", [&] { return NvxCursorSortMarks(c, nullptr); }},
      {"CursorSetLink", [&] { return NvxCursorSetLink(c, c, 1, nullptr, nullptr); }},
      {"CursorSearchKey", [&] { return NvxCursorSearchKey(c, nullptr, nullptr, nullptr); }},
      {"CursorSearchRecordKey", [&] { return NvxCursorSearchRecordKey(c, nullptr, nullptr, 100000, nullptr); }},
      {"CursorLookupLink", [&] { return NvxCursorLookupLink(c, 1, nullptr, nullptr); }},
      {"CursorAddMarks", [&] { return NvxCursorAddMarks(c, nullptr, 100); }},
      {"CursorGetMarks", [&] { return NvxCursorGetMarks(c, nullptr, 100); }},
      {"CursorMarkMatching", [&] { return NvxCursorMarkMatching(c, nullptr, 1, nullptr); }},
      {"CursorSetSqlFilter", [&] { return NvxCursorSetSqlFilter(c, nullptr, 1); }},
      {"CursorFulltextSearch", [&] { return NvxCursorFulltextSearch(c, nullptr, nullptr, 1); }},
      {"CursorGetColumnInfo", [&] { return NvxCursorGetColumnInfo(c, 1, nullptr); }},
      {"CursorGetColumnNumber", [&] { return NvxCursorGetColumnNumber(c, nullptr); }},
      {"CursorReadRecord", [&] { return NvxCursorReadRecord(c, nullptr, -1); }},
      {"CursorSetRecord", [&] { return NvxCursorSetRecord(c, nullptr, 100000); }},
      {"CursorGetKeyText", [&] { return NvxCursorGetKeyText(c, nullptr, 100); }},
      {"CursorGetLinkText", [&] { return NvxCursorGetLinkText(c, 1, 1, nullptr, 100); }},
      {"CursorGetEnumOrdinal", [&] { return NvxCursorGetEnumOrdinal(c, 1, nullptr); }},
      {"CursorReplace", [&] { return NvxCursorReplace(c, nullptr, nullptr, nullptr, 0); }},
      {"CursorGetBlobSize", [&] { return NvxCursorGetBlobSize(c, 2, -1, nullptr); }},
      {"CursorReadBlob", [&] { return NvxCursorReadBlob(c, nullptr, 100); }},
      {"CursorWriteBlob", [&] { return NvxCursorWriteBlob(c, 2, nullptr, 100); }},
      {"CursorWriteBlobNegative", [&] { return NvxCursorWriteBlob(c, 2, nullptr, -4); }},
      {"ExecuteStatements", [&] { return NvxExecuteStatements(s, 0, nullptr, 5, nullptr, nullptr, 100); }},
      {"CompileCondition", [&] { return NvxCompileCondition(s, nullptr, 5, 0, nullptr, nullptr, 100); }},
      {"CursorCompileExpression", [&] { return NvxCursorCompileExpression(c, nullptr, nullptr, 100); }},
      {"CheckExpression", [&] { return NvxCheckExpression(c, nullptr); }},
      {"SetVariable", [&] { return NvxSetVariable(s, nullptr, nullptr); }},
      {"GetReservedWord", [] { return NvxGetReservedWord(0, 1, nullptr, 100, nullptr); }},
  };
  for (const TCase& call : calls) {
    const int32_t answer = call.Call();
    // The code -102 means that an exception was caught inside. The null would then have got past
    // the argument checks and been stopped only further down, so it counts as a failure although
    // the caller did get a code.
    EXPECT_NE(answer, -102) << call.Name << ": no exception inside either";
  }
  // Kept outside the table, with no answer looked at: coming back from the null pointer is the
  // whole check.
  NvxScrambleText(nullptr);
  // One row was posted before the loop, so 1 means that the cursor is still open and its row still
  // there, after calls such as NvxCursorReplace, NvxAlterTable and NvxDeleteTable had their turn.
  EXPECT_EQ(NvxCursorGetRecordCount(c), 1) << "the cursor works on";
}

} // namespace
