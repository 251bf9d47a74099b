// The table window's grid layout apart from the window: the standard format
// over a table's columns, what closing stores after which changes, the
// configuration's bytes and a damaged configuration.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designers/tablewnd/LmxTableLayout.h"
#include "foundation/hvUtils.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiPpi.h"

using designers::TLmxTableLayout;
using nvx::forms::TLmxColumnInfo;
using nvx::forms::TLmxMask;

namespace {

// Kunde is a relation, the kind of column the standard layout leaves out; the other three are
// expected as its fields, in this order.
std::vector<TLmxColumnInfo> TableColumns() {
  using nvx::dataset::TNvxDataType;
  return {{"Nr", TNvxDataType::dtInteger, 0, ""},
          {"Name", TNvxDataType::dtString, 0, ""},
          {"Preis", TNvxDataType::dtFloat, 2, ""},
          {"Kunde", TNvxDataType::dtRelation, 0, ""}};
}

std::vector<uint8_t> BytesOf(const std::function<void(platform::Stream&)>& Write) {
  ThvMemoryStream stream;
  Write(stream);
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Reads through the function that answers damaged bytes with a message and null, not through
// ReadFromStream itself. No bytes at all is a case of its own, so the write is skipped for an
// empty vector.
std::unique_ptr<TLmxTableWindowConfiguration> ReadBack(const std::vector<uint8_t>& Bytes) {
  ThvMemoryStream stream;
  if (!Bytes.empty()) stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  stream.SetPosition(0);
  return designers::LmxReadTableWindowConfiguration(stream, 19, nullptr);
}

} // namespace

TEST(LmxTableLayout, TheStandardLayoutIsOneGridOverEveryColumnButRelations) {
  // The form's sizes are worked out from pixels, so the resolution is fixed before the layout is
  // built. At 96 per inch the width is 640 / 96 * 240 = 1600, and the height of 1000 stands for
  // 400 pixels.
  platform::ui::TUiPpiOverride ppi(96);
  const auto form = TLmxTableLayout::BuildStandardLayout(TableColumns());
  ASSERT_EQ(form->PageCount(), 1);
  EXPECT_EQ(form->FormatCount(), 8);
  const nvx::forms::TLmxMaskPage& page = form->GetPage(0);
  EXPECT_EQ(page.Width, 1600); // 640 pixels at 96 per inch in 1/240 inch
  EXPECT_EQ(page.Height, 1000);
  ASSERT_EQ(page.ElementCount(), 1);
  const auto* grid = dynamic_cast<const nvx::forms::TLmxConnectionField*>(&page.GetElement(0));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->TableName, "#");
  EXPECT_EQ(grid->ElementByte, 24);
  EXPECT_EQ(grid->Right, 1600);
  EXPECT_EQ(grid->Bottom, 1000);
  ASSERT_EQ(grid->SubForm()->PageCount(), 2);
  std::vector<std::string> fields;
  const nvx::forms::TLmxMaskPage& fieldPage = grid->SubForm()->GetPage(1);
  for (int32_t i = 0; i < fieldPage.ElementCount(); ++i) {
    const auto* field = dynamic_cast<const nvx::forms::TLmxMaskField*>(&fieldPage.GetElement(i));
    // An element that is no field shows up as "?" in the comparison below instead of being read
    // through a null pointer.
    fields.push_back(field != nullptr ? field->ColumnName : "?");
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"Nr", "Name", "Preis"}));
  // The grid's first page holds as many elements as its second has fields, so the relation column
  // is missing from both.
  EXPECT_EQ(grid->SubForm()->GetPage(0).ElementCount(), 3);
}

TEST(LmxTableLayout, ClosingStoresNothingUnmodifiedAnEmptyStandardFormatOrTheCurrentForm) {
  enum Stored { Untouched, Empty, Current };
  // The letters of steps are events played in order on a new layout, and stored is what closing
  // must then do. In "Fc" the font marks the layout and the cancelled dialog leaves the mark, so
  // the current form is stored. In "BF" the standard format still holds when the font changes, so
  // an empty layout is stored.
  const struct {
    const char* steps;
    Stored stored;
  } cases[] = {
      {"", Untouched},
      {"B", Untouched},   // the standard format built at opening
      {"S", Empty},       // "S&tandard-Format"
      {"BF", Empty},      // a font in the standard format
      {"G", Current},     // columns moved or sized
      {"SO", Current},    // formatted after the standard format
      {"Fc", Current},    // a font, then a cancelled format dialog: the font stays
      {"c", Untouched},   // a cancelled dialog alone changes nothing
      {"GS", Empty},
  };
  const auto current = TLmxTableLayout::BuildStandardLayout(TableColumns());
  const auto currentBytes = BytesOf([&](platform::Stream& Stream) { current->WriteToStream(Stream); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    TLmxTableLayout layout;
    for (const char* step = c.steps; *step != 0; ++step) {
      switch (*step) {
      case 'B': layout.StandardLayoutBuilt(); break;
      case 'S': layout.StandardFormatChosen(); break;
      case 'F': layout.FontChanged(); break;
      case 'G': layout.GridChanged(); break;
      case 'O': layout.FormatDialogClosed(true); break;
      case 'c': layout.FormatDialogClosed(false); break;
      }
    }
    TLmxTableWindowConfiguration configuration;
    // This page without elements marks what was stored before. Afterwards one empty page means
    // that Store wrote nothing, no page means that it emptied the layout, and the bytes of current
    // mean that it stored the form.
    configuration.GridLayout->AddPage(std::make_unique<nvx::forms::TLmxMaskPage>()); // stored before
    layout.Store(configuration, *current);
    const int32_t pages = configuration.GridLayout->PageCount();
    if (c.stored == Untouched) {
      EXPECT_EQ(pages, 1);
      // The page count alone can't tell this case from a stored form, which has one page as well,
      // but with the grid on it.
      EXPECT_EQ(configuration.GridLayout->GetPage(0).ElementCount(), 0);
    } else if (c.stored == Empty) {
      EXPECT_EQ(pages, 0);
      EXPECT_FALSE(TLmxTableLayout::HasStoredLayout(&configuration));
    } else {
      EXPECT_EQ(BytesOf([&](platform::Stream& Stream) { configuration.GridLayout->WriteToStream(Stream); }),
                currentBytes);
    }
  }
}

TEST(LmxTableLayout, TheConfigurationIsTheWindowsThenTheLayoutVersionThenTheLayout) {
  TLmxTableWindowConfiguration configuration;
  configuration.IndexName = "Name";
  configuration.ActivePage = 0;
  configuration.GridLayout = TLmxTableLayout::BuildStandardLayout(TableColumns());
  const auto bytes = BytesOf([&](platform::Stream& Stream) { configuration.WriteToStream(Stream); });
  const auto window = BytesOf([&](platform::Stream& Stream) { configuration.TLmxDataWindowConfiguration::WriteToStream(Stream); });
  const auto layout = BytesOf([&](platform::Stream& Stream) { configuration.GridLayout->WriteToStream(Stream); });
  // The expected bytes are put together from the two parts written on their own, so a change in
  // either part's format does not break this check; a change in the order or in the version does.
  std::vector<uint8_t> expected = window;
  expected.push_back(0x3B);
  expected.push_back(0x00);
  expected.insert(expected.end(), layout.begin(), layout.end());
  EXPECT_EQ(bytes, expected);

  // Set up before the reading, so that a message box would be recorded; sound bytes must bring up
  // none.
  platform::ui::ModalDriver driver;
  const auto read = ReadBack(bytes);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(TLmxTableLayout::HasStoredLayout(read.get()));
  EXPECT_EQ(BytesOf([&](platform::Stream& Stream) { read->GridLayout->WriteToStream(Stream); }), layout);
  EXPECT_EQ(read->IndexName, "Name");
  EXPECT_TRUE(driver.Records().empty());
}

TEST(LmxTableLayout, ADamagedConfigurationIsIgnoredWithAMessage) {
  TLmxTableWindowConfiguration configuration;
  configuration.GridLayout = TLmxTableLayout::BuildStandardLayout(TableColumns());
  const auto bytes = BytesOf([&](platform::Stream& Stream) { configuration.WriteToStream(Stream); });
  const auto window = BytesOf([&](platform::Stream& Stream) { configuration.TLmxDataWindowConfiguration::WriteToStream(Stream); });

  std::vector<uint8_t> otherVersion = bytes;
  // The window's part ends at window.size(), so this index is the version's low byte. The high
  // byte stays 0, and the rest of the configuration is intact: the version alone must be enough to
  // refuse it.
  otherVersion[window.size()] = 0x3C; // a layout of version 60
  // The first case loses the last 10 bytes of the form. The second keeps one of the version's two
  // bytes, so the cut falls inside that word.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut in the layout", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10)},
      {"cut before the version", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(window.size()) + 1)},
      {"another version word", otherVersion},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver for each case, so that its list holds the one message of this reading.
    platform::ui::ModalDriver driver;
    EXPECT_EQ(ReadBack(c.bytes), nullptr);
    ASSERT_EQ(driver.Records().size(), 1u);
    // Compared up to the colon only, since the text after it may differ from case to case.
    EXPECT_TRUE(driver.Records()[0].Text.startsWith(
        u"Die gespeicherte Ansicht der Tabelle kann nicht gelesen werden und wird nicht verwendet:"_qs));
  }
}
