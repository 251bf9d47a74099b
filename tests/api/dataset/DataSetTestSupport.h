#pragma once
// A data set over one table of a database component, for the tests of field
// values and blob streams: it may enter the edit state (editing itself is not
// built yet), and a test can write the edited record to the engine through
// the interface to see what a later read gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDatabase.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "storage/NvxRelationColumns.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"

namespace datasettest {

// Column as one that accepts null (and has no other attribute).
inline TNvxColumnInfoRec Nullable(TNvxColumnInfoRec Column) {
  Column.Attributes = 0x20;
  return Column;
}

class TEditableTable : public nvx::dataset::TNvxDataSet {
public:
  explicit TEditableTable(std::u16string Table) : table_(std::move(Table)) {}
  using TNvxDataSet::GetActiveRecordBuffer;

  // The edited record of the active buffer, as the engine's post would take it.
  void StoreActiveRecord() {
    const int32_t number = GetRecordNumber();
    ASSERT_EQ(NvxCursorGotoRecordNumber(CursorHandle(), number), number);
    ASSERT_EQ(NvxCursorEdit(CursorHandle()), 0);
    ASSERT_EQ(NvxCursorSetRecord(CursorHandle(), GetActiveRecordBuffer(), NvxCursorGetRecordSize(CursorHandle())), 0);
    ASSERT_EQ(NvxCursorPost(CursorHandle()), 0);
  }

protected:
  bool GetCanModify() const override { return true; }
  void OpenEngineCursor() override {
    const int16_t table =
        GetDatabase().OpenTable(table_, u"", nvx::dataset::TNvxFlushMode::tfmDefault, 0, false);
    SetCursorHandle(NvxCursorOpen(table, "VCLTable_Test"));
  }

private:
  std::u16string table_;
};

// Appends one record per text to Table, the text in its column Column.
inline void FillTextColumn(int16_t Session, const char16_t* Table, const char* Column,
                           const std::vector<std::string>& Texts) {
  const int16_t cursor = NvxCursorOpen(NvxOpenTable(Session, Table, u"", 0x0F, 0, 1), "Fill");
  ASSERT_GT(cursor, 0) << apitest::LastEngineError(Session);
  const int16_t textColumn = NvxCursorGetColumnNumber(cursor, Column);
  for (const std::string& text : Texts) {
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(textColumn, text);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << apitest::LastEngineError(Session);
  }
  ASSERT_EQ(NvxCursorClose(cursor), 0);
}

} // namespace datasettest
