// The data window's saved layout: the bytes a saved grid layout makes, and
// how a saved configuration lays the grids out and picks the page again.

#include "forms/window/LmxDataWndFormats.h"

#include <gtest/gtest.h>

#include <string>

#include <QWidget>

#include "controls/core/LmxControlBase.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"
#include "foundation/hvUtils.h"
#include "platform/ui/UiOwner.h"

namespace nvx::forms {
namespace {

// Two upper-case digits per byte, the high half first, so 44 becomes "2C". It reads the memory
// directly and does not move the stream's position.
std::string FormatsHexOf(ThvMemoryStream& Stream) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (int64_t i = 0; i < Stream.GetSize(); ++i) {
    hex += digits[Stream.Memory()[i] >> 4];
    hex += digits[Stream.Memory()[i] & 15];
  }
  return hex;
}

// The counterpart of FormatsHexOf: each pair of digits becomes one byte, and an odd digit at the
// end is ignored. The stream is set back to its start so that a reader can begin at once.
void FormatsWriteHex(ThvMemoryStream& Stream, const std::string& Hex) {
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) {
    const auto byte = static_cast<uint8_t>(std::stoi(Hex.substr(i, 2), nullptr, 16));
    Stream.Write(&byte, 1);
  }
  Stream.Seek(0, platform::SeekOrigin::Beginning);
}

// Ort is the one column whose caption differs from its name, so mixing up the two in the saved
// bytes would show.
TLmxGridLayout CustomerGrid(const char* Name = "Grid1") {
  return {Name, {{"Name", "Name", 120}, {"Ort", "Wohnort", 80}, {"PLZ", "PLZ", 45}}};
}

// The placement of the window "Kunden.Adressen" with the grid of CustomerGrid,
// index "NAME" and no page control.
const std::string kSavedHex =
    "0F004B756E64656E2E416472657373656E" // base: name
    "04000000" "01" "00"                 // kind 4, open at close, no design flag
    "0A000000" "14000000" "2C010000" "C8000000" // bounds 10, 20, 300, 200
    "0F004B756E64656E2E416472657373656E" // list name: the window's element name
    "01000000"                           // one grid format
    "05004772696431" "03000000"          // "Grid1", three columns
    "04004E616D65" "04004E616D65" "0000" "78000000"             // Name, "Name", "", 120
    "03004F7274" "0700576F686E6F7274" "0000" "50000000"         // Ort, "Wohnort", "", 80
    "0300504C5A" "0300504C5A" "0000" "2D000000"                 // PLZ, "PLZ", "", 45
    "04004E414D45"                       // index name
    "FFFFFFFF";                          // no page control

// Compares the whole stream byte by byte. Numbers stand with their lowest byte first, so 300 is
// 2C010000, and a text follows its two-byte length, so the 15 characters of "Kunden.Adressen"
// begin with 0F00. No page control is written as -1, which gives FFFFFFFF.
TEST(DataWndFormatsTest, SavingOneGridOfThreeColumnsWritesTheListThenIndexAndPage) {
  TLmxDataWindowConfiguration configuration;
  configuration.Name = "Kunden.Adressen";
  configuration.Kind = 4;
  configuration.OpenAtClose = 1;
  configuration.Left = 10;
  configuration.Top = 20;
  configuration.Width = 300;
  configuration.Height = 200;
  configuration.ActivePage = 3; // whatever was there before is replaced
  SaveDataWindowLayout(configuration, {"Kunden.Adressen", {CustomerGrid()}, "NAME", std::nullopt});
  EXPECT_EQ(configuration.ActivePage, -1) << "without a page control";

  ThvMemoryStream stream;
  configuration.WriteToStream(stream);
  EXPECT_EQ(FormatsHexOf(stream), kSavedHex);
}

TEST(DataWndFormatsTest, ReopenedWindowGetsSavedOrderAndWidths) {
  ThvMemoryStream stream;
  FormatsWriteHex(stream, kSavedHex);
  TLmxDataWindowConfiguration configuration;
  // 19 is the version with the active page at the end; version 18 is read without it, as a test
  // below shows.
  configuration.ReadFromStream(stream, 19);

  // As designed: other order, other widths.
  std::vector<TLmxGridLayout> grids{{"Grid1", {{"PLZ", "PLZ", 30}, {"Ort", "Ort", 30}, {"Name", "Name", 30}}}};
  // The layouts are changed in place, while the result is just the page to show. Without a page
  // count there is none.
  EXPECT_EQ(RestoreDataWindowLayout(configuration, grids, std::nullopt), std::nullopt);
  ASSERT_EQ(grids[0].Columns.size(), 3U);
  const TLmxGridLayout expected = CustomerGrid();
  // Name and width are compared in the saved order; the designed order was the reverse, with 30
  // for each width.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(grids[0].Columns[i].ColumnName, expected.Columns[i].ColumnName);
    EXPECT_EQ(grids[0].Columns[i].Width, expected.Columns[i].Width);
  }
  EXPECT_EQ(configuration.IndexName, "NAME") << "for the frame to hand to the window";
}

TEST(DataWndFormatsTest, GridsChangedSinceSavingAreLaidOutAsFarAsTheirColumnsAllow) {
  struct TColumn {
    const char* Name;
    int32_t Width;
  };
  struct TCase {
    const char* What;
    const char* GridName;
    std::vector<TColumn> Designed;
    std::vector<TColumn> Expected;
    // Columns left in the saved format afterwards. Restoring also changes the configuration, since
    // it removes entries whose column the grid no longer has.
    size_t FormatEntriesAfter;
  };
  // The saved layout is Name 120, Ort 80, PLZ 45. In the second case these three come first in
  // that order, and Telefon, unknown to the format, follows with its designed 66. In the third,
  // Ort has no column any more, so its entry goes and two remain. In the last, the designed
  // spelling such as "plz" is kept although the saved name is "PLZ".
  const TCase cases[] = {
      {"a renamed grid loses its layout", "Adressgitter",
       {{"PLZ", 30}, {"Name", 30}, {"Ort", 30}},
       {{"PLZ", 30}, {"Name", 30}, {"Ort", 30}}, 3},
      {"a column added later keeps its width after the saved ones", "Grid1",
       {{"Telefon", 66}, {"PLZ", 30}, {"Ort", 30}, {"Name", 30}},
       {{"Name", 120}, {"Ort", 80}, {"PLZ", 45}, {"Telefon", 66}}, 3},
      {"a removed column is dropped from the format", "Grid1",
       {{"PLZ", 30}, {"Name", 30}},
       {{"Name", 120}, {"PLZ", 45}}, 2},
      {"names are compared case blind", "GRID1",
       {{"plz", 30}, {"ORT", 30}, {"name", 30}},
       {{"name", 120}, {"ORT", 80}, {"plz", 45}}, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TLmxDataWindowConfiguration configuration;
    SaveDataWindowLayout(configuration, {"Kunden.Adressen", {CustomerGrid()}, "", std::nullopt});
    std::vector<TLmxGridLayout> grids{{c.GridName, {}}};
    for (const TColumn& column : c.Designed) grids[0].Columns.push_back({column.Name, column.Name, column.Width});

    RestoreDataWindowLayout(configuration, grids, std::nullopt);
    ASSERT_EQ(grids[0].Columns.size(), c.Expected.size());
    for (size_t i = 0; i < c.Expected.size(); ++i) {
      EXPECT_EQ(grids[0].Columns[i].ColumnName, c.Expected[i].Name) << i;
      EXPECT_EQ(grids[0].Columns[i].Width, c.Expected[i].Width) << i;
    }
    // The configuration holds the one saved grid in each case. For the renamed grid its format is
    // still there with three columns, although it was not applied.
    EXPECT_EQ(configuration.GridFormats.Formats[0]->Columns.size(), c.FormatEntriesAfter);
  }
}

TEST(DataWndFormatsTest, SavedPageIsShownOnlyWhereThereIsOne) {
  struct TCase {
    const char* What;
    int32_t Saved;
    std::optional<int32_t> PageCount;
    std::optional<int32_t> Shown;
  };
  // Pages count from 0, so with three pages 2 is the last one and 3 is already outside. Both that
  // and a saved -1 give no page instead of the nearest one.
  for (const TCase& c : {TCase{"a saved page", 2, 3, 2}, TCase{"no page control", 2, std::nullopt, std::nullopt},
                         TCase{"saved without a page control", -1, 3, std::nullopt},
                         TCase{"a page the window no longer has", 3, 3, std::nullopt}}) {
    SCOPED_TRACE(c.What);
    TLmxDataWindowConfiguration configuration;
    configuration.ActivePage = c.Saved;
    // No grids are needed: the choice of the page does not depend on them.
    std::vector<TLmxGridLayout> grids;
    EXPECT_EQ(RestoreDataWindowLayout(configuration, grids, c.PageCount), c.Shown);
  }
}

TEST(DataWndFormatsTest, ConfigurationOfVersion18RestoresTheFirstPage) {
  ThvMemoryStream stream;
  // The last eight digits are the four bytes of the page index, which a version 18 stream does not
  // have.
  FormatsWriteHex(stream, kSavedHex.substr(0, kSavedHex.size() - 8)); // written without the page
  TLmxDataWindowConfiguration configuration;
  configuration.ReadFromStream(stream, 18);
  EXPECT_EQ(stream.Position(), stream.GetSize()) << "nothing left unread";
  std::vector<TLmxGridLayout> grids{CustomerGrid()};
  // A page that was not stored counts as page 0, unlike a stored -1, which gives no page at all.
  EXPECT_EQ(RestoreDataWindowLayout(configuration, grids, 2), 0);
}

// The edit control of a grid column, bound to a field of that name.
class FormatsFieldProbe final : public controls::TLmxControl<QWidget> {
public:
  // The base gets the address of styles_ before that member is constructed, so the base's
  // constructor must not read through it.
  FormatsFieldProbe(QWidget* Parent, std::string Field)
      : controls::TLmxControl<QWidget>(Parent, &styles_), field_(std::move(Field)) {}
  controls::ILmxMaskControl* Clone(platform::ui::TUiOwner*) override { return nullptr; }
  std::unique_ptr<TLmxMaskElement> CreateElement() override { return std::make_unique<TLmxInputField>(); }
  void ReadProperties(const TLmxMaskElement&) override {}
  void WriteProperties(TLmxMaskElement&) override {}
  std::string GetElementType() const override { return "Edit"; }
  controls::TLmxFrameType GetFrameType() const override { return controls::TLmxFrameType::ftStandard; }
  void SetFrameType(controls::TLmxFrameType) override {}
  void EasyDispatch(uint16_t, uint16_t, int16_t&, controls::TLmxMemberCall&) override {}
  // The one answer of this stub that the tests depend on: it binds the column to its field, which
  // the last test finds again in the grid's model.
  std::string GetDataField() const override { return field_; }

private:
  platform::ui::TUiEditStyles styles_;
  std::string field_;
};

// Records of every field, none marked.
class FormatsRecords final : public controls::ILmxGridRecords {
public:
  int RecordCount() const override { return 2; }
  bool HasField(const std::string&) const override { return true; }
  // The range is cut off at the two records, so First 1 with Count 5 gives one row. Each field of
  // a row holds the record's index.
  std::vector<std::vector<QVariant>> ReadRecords(int First, int Count, const std::vector<std::string>& Fields) override {
    std::vector<std::vector<QVariant>> rows;
    for (int r = First; r < std::min(First + Count, 2); ++r) rows.emplace_back(Fields.size(), QVariant(r));
    return rows;
  }
  std::vector<int> MarkedRecords() const override { return {}; }
};

// A window's grid "Grid1" with the columns Name, Ort and PLZ as the form
// designs them, each 30 pixels wide.
struct FormatsGridWindow {
  // Adds the columns first, then realizes them, and sets the widths last, by position. The grid is
  // a child of the window, which deletes it.
  FormatsGridWindow() {
    grid = new controls::TLmxDataGrid(&window);
    owner.Insert(*grid);
    grid->SetLmxName("Grid1");
    for (const char* name : {"Name", "Ort", "PLZ"}) {
      auto* label = new controls::TLmxLabel(grid);
      label->SetLmxName(name);
      label->SetCaption(name == std::string("Ort") ? "Wohnort" : name);
      grid->AddColumn(label, new FormatsFieldProbe(grid, name));
    }
    grid->RealizeColumns(&records);
    for (int i = 0; i < 3; ++i) grid->SetColumnWidth(i, 30);
    window.resize(600, 200);
    window.show();
  }
  // Goes through DescribeGrid, so the test sees the grid just as it is described for saving.
  std::vector<std::pair<std::string, int>> Columns() const {
    std::vector<std::pair<std::string, int>> columns;
    for (const TLmxGridColumnLayout& column : DescribeGrid(*grid).Columns) columns.emplace_back(column.ColumnName, column.Width);
    return columns;
  }
  QWidget window;
  platform::ui::TUiOwner owner;
  FormatsRecords records;
  controls::TLmxDataGrid* grid = nullptr;
};

TEST(DataWndFormatsTest, RealGridIsSavedAndReopenedAsTheUserLeftIt) {
  TLmxDataWindowConfiguration configuration;
  {
    // The first window is gone before the second is made, so the layout can reach the second only
    // through the configuration.
    FormatsGridWindow first;
    // Name, Ort, PLZ becomes PLZ, Name, Ort, and the widths are set by the new positions: PLZ 45,
    // Name 120, while Ort keeps 30 at index 2.
    first.grid->MoveColumn(2, 0); // the user drags PLZ to the front ...
    first.grid->SetColumnWidth(0, 45);
    first.grid->SetColumnWidth(1, 120); // ... and widens Name
    EXPECT_EQ(DescribeGrid(*first.grid).Columns[2].Caption, "Wohnort");
    SaveDataWindowLayout(configuration, {"Kunden.Adressen", {DescribeGrid(*first.grid)}, "", std::nullopt});
  }
  ThvMemoryStream stream;
  configuration.WriteToStream(stream);
  stream.Seek(0, platform::SeekOrigin::Beginning);
  TLmxDataWindowConfiguration read;
  read.ReadFromStream(stream, 19);

  FormatsGridWindow reopened;
  // Restoring works on a description, not on the grid: the reopened grid is described as designed,
  // the description is rearranged, and LayOutGrid then applies it to the real columns.
  std::vector<TLmxGridLayout> grids{DescribeGrid(*reopened.grid)};
  RestoreDataWindowLayout(read, grids, std::nullopt);
  LayOutGrid(grids[0], *reopened.grid);
  // The grid names its format controls after itself and their designed place.
  const std::vector<std::pair<std::string, int>> expected{{"Grid1Label2", 45}, {"Grid1Label0", 120}, {"Grid1Label1", 30}};
  // Label2 is PLZ, Label0 is Name and Label1 is Ort, numbered as they were added, so the names
  // show the new order.
  EXPECT_EQ(reopened.Columns(), expected);
  EXPECT_EQ(reopened.grid->Model().Columns()[0].Field, "PLZ") << "the fields move with their columns";
}

} // namespace
} // namespace nvx::forms
