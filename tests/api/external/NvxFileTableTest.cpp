// The in-memory row of the text formats (TFileTable).

#include <gtest/gtest.h>

#include "api/external/NvxExtTable.h"

namespace nvx::external {

namespace {

// TFileTable with the format's own slots left empty.
class TRowOnlyTable : public TFileTable {
public:
  // The overrides do nothing because the tests below touch just the row and the column list that
  // TFileTable keeps itself; no file is involved.
  int64_t GetSize() override { return 0; }
  int64_t GetPosition() override { return 0; }
  void Open() override {}
  void Close() override {}
  void Discard() noexcept override {}
  void First() override {}
  void Next() override {}
  void Post() override {}
  void Flush() override {}
  bool IsEof() override { return true; }
  // Gives the stored length itself, so that a test sees how far SetField or Append sized the row.
  size_t RowSize() { return Row().size(); }
};

} // namespace

TEST(FileTable, SetFieldBeyondTheRowPadsWithEmptyValues) {
  TRowOnlyTable table;
  // No column is declared here. Index 5 counts from zero, so the row grows to six values, and 0 to
  // 4 are filled with empty texts.
  table.SetField(5, u"sechs");
  EXPECT_EQ(table.RowSize(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(table.GetField(i), u"");
  EXPECT_EQ(table.GetField(5), u"sechs");
}

TEST(FileTable, AppendLeavesOneEmptyValuePerColumn) {
  TRowOnlyTable table;
  table.AddColumn("A", kExtString, 10);
  table.AddColumn("B", kExtInteger, 4);
  table.SetWriteMode(true);
  // Index 4 lies beyond the two columns and stretches the row to five values; Append must bring it
  // back to two and drop "alt" as well.
  table.SetField(4, u"zu viel");
  table.SetField(0, u"alt");
  table.Append();
  EXPECT_EQ(table.RowSize(), 2u);
  EXPECT_EQ(table.GetField(0), u"");
}

TEST(FileTable, AppendIsRefusedWhileReading) {
  TRowOnlyTable table;
  try {
    table.Append();
    FAIL() << "no exception";
  } catch (const ETable& e) {
    EXPECT_STREQ(e.what(), "Must be in writing mode to append");
    EXPECT_EQ(e.Code(), 0);
  }
}

TEST(FileTable, ColumnsKeepNameTypeAndSizeAndWideValuesSurviveCodePage1252) {
  TRowOnlyTable table;
  // The literal is split before "e" because a hex escape takes in all hex digits that follow, and
  // "e" is one.
  table.AddColumn("Gr\xF6\xDF" "e", kExtFloat, 12); // code page 1252
  EXPECT_EQ(table.GetColumnCount(), 1);
  EXPECT_EQ(table.GetColumnName(0), "Gr\xF6\xDF" "e");
  EXPECT_EQ(table.GetColumnType(0), kExtFloat);
  EXPECT_EQ(table.GetColumnSize(0), 12);
  EXPECT_THROW(table.GetColumnName(1), ETable);
  table.SetField(0, u"Müller €");
  EXPECT_EQ(table.GetField(0), u"Müller €");
}

TEST(FileTable, DefaultExtensionOnlyForANameWithoutOne) {
  EXPECT_EQ(NvxWithDefaultExtension("data/kunden", ".txt"), "data/kunden.txt");
  EXPECT_EQ(NvxWithDefaultExtension("kunden.csv", ".txt"), "kunden.csv");
  // The dot belongs to the folder, so the part after the last slash decides.
  EXPECT_EQ(NvxWithDefaultExtension("ab.c/kunden", ".txt"), "ab.c/kunden.txt");
}

} // namespace nvx::external
