// Menu, tool-bar and shortcut definitions and their streams.

#include <fstream>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "forms/model/LmxMenuFilter.h"
#include "tests/forms/model/FormBytes.h"

namespace nvx::forms {
namespace {

using test::FormBytes;

TEST(LmxMenuFilter, MinusOneIsNoFilterAndZeroAnExplicitEmptyMenu) {
  // Only -1 means that there is no filter. Any other count without items is an explicit empty
  // menu, here 0 and also -5, which must not be used as a number of items to read.
  const struct {
    int16_t Count;
    bool NoFilter;
  } cases[] = {{-1, true}, {0, false}, {-5, false}};
  for (const auto& c : cases) {
    FormBytes b;
    b.I16(c.Count);
    auto stream = test::StreamOf(b.Bytes);
    TMenuFilter menu;
    // The menu starts with an item, so the test notices when reading adds to the old content
    // instead of replacing it.
    menu.Items.push_back(std::make_unique<TFilterItem>());
    menu.ReadFromStream(*stream, kFormVersion);
    EXPECT_EQ(menu.NoFilter, c.NoFilter) << c.Count;
    EXPECT_TRUE(menu.Items.empty());
    // Nothing follows the count in these cases, so exactly its two bytes may be consumed.
    EXPECT_EQ(stream->Position(), 2);
  }
}

TEST(LmxMenuFilter, NestedSubMenusRoundTripByteForByte) {
  FormBytes b;
  // An item is a code and a text. Code -1 adds a count and the items of a sub-menu, and code -2
  // adds the text of an action. The three items announced here are 12, 0 and the nested "Ebene 1".
  b.I16(3);
  b.I16(12).Str("&Neu");
  b.I16(0).Str("");
  b.I16(-1).Str("Ebene 1").I16(2);
  b.I16(-2).Str("Eigenes").Str("Modul.Tu");
  b.I16(-1).Str("Ebene 2").I16(1);
  b.I16(-1).Str("Ebene 3").I16(1);
  b.I16(-2).Str("Tief").Str("Modul.Tief");
  auto stream = test::StreamOf(b.Bytes);
  TMenuFilter menu;
  menu.ReadFromStream(*stream, kFormVersion);
  ASSERT_EQ(menu.Items.size(), 3u);
  auto* level1 = dynamic_cast<TSubFilterItem*>(menu.Items[2].get());
  ASSERT_NE(level1, nullptr);
  // Index 1, because "Eigenes" comes first in the menu of "Ebene 1".
  auto* level2 = dynamic_cast<TSubFilterItem*>(level1->SubMenu->Items[1].get());
  ASSERT_NE(level2, nullptr);
  auto* level3 = dynamic_cast<TSubFilterItem*>(level2->SubMenu->Items[0].get());
  ASSERT_NE(level3, nullptr);
  auto* deepest = dynamic_cast<TAdditionalFilterItem*>(level3->SubMenu->Items[0].get());
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->ActionText, "Modul.Tief");
  EXPECT_FALSE(level3->SubMenu->NoFilter);

  ThvMemoryStream written;
  menu.WriteToStream(written);
  EXPECT_EQ(test::BytesOf(written), b.Bytes);
  TMenuFilter copy;
  // The copy is checked by its bytes too, so sub-menus must be copied at each depth and not just
  // the top list.
  copy.Assign(menu);
  ThvMemoryStream copied;
  copy.WriteToStream(copied);
  EXPECT_EQ(test::BytesOf(copied), b.Bytes);
}

// A menu 40 levels deep is a valid one; beyond the limit the reader says
// that it is nested too deeply.
TEST(LmxMenuFilter, DeepMenusReadAndOnlyTheLimitIsRefusedWithItsReason) {
  // Each level is a menu of one item that opens the next one; the innermost menu holds a single
  // action. Levels therefore counts the sub-menus below the top menu.
  auto nested = [](int Levels) {
    FormBytes b;
    for (int level = 0; level < Levels; ++level) b.I16(1).I16(-1).Str("Ebene");
    b.I16(1).I16(-2).Str("Tief").Str("Modul.Tief");
    return b.Bytes;
  };
  const auto deep = nested(40);
  auto stream = test::StreamOf(deep);
  TMenuFilter menu;
  menu.ReadFromStream(*stream, kFormVersion);
  EXPECT_EQ(stream->Position(), stream->GetSize());
  ThvMemoryStream written;
  menu.WriteToStream(written);
  EXPECT_EQ(test::BytesOf(written), deep);

  auto tooDeep = test::StreamOf(nested(kMaxMenuDepth + 1));
  // The message matters here as well as the type, so the exception is caught by hand. A stream
  // that merely ends early could raise the same type, and the German word for nested tells the two
  // apart.
  try {
    menu.ReadFromStream(*tooDeep, kFormVersion);
    ADD_FAILURE() << "read";
  } catch (const platform::EReadError& Error) {
    EXPECT_NE(std::string(Error.what()).find("verschachtelt"), std::string::npos) << Error.what();
  }
}

TEST(LmxMenuFilter, MenusNestedBeyondTheLimitAreAReadError) {
  FormBytes b;
  // The depth is far beyond the limit and the data stops inside the innermost menu, so only the
  // exception type is checked.
  for (int level = 0; level < 10000; ++level) b.I16(1).I16(-1).Str("");
  auto stream = test::StreamOf(b.Bytes);
  TMenuFilter menu;
  EXPECT_THROW(menu.ReadFromStream(*stream, kFormVersion), platform::EReadError);
}

TEST(LmxMenuFilter, ToolButtonsCarryAGlyphOnlyBehindMarker99) {
  const auto glyph = test::SmallBitmap(4, 4);
  FormBytes b;
  b.I16(3);
  // Marker 98 stands for no glyph, like 0: the text follows at once. Only 99 puts a bitmap between
  // marker and text, and a wrong decision would shift all later reads.
  b.I16(7).I16(98).Str("ohne");
  b.I16(-2).I16(99).Raw(glyph).Str("Modul.Knopf_Eins");
  b.I16(0).I16(0).Str("");
  auto stream = test::StreamOf(b.Bytes);
  TToolbarFilter bar;
  bar.ReadFromStream(*stream, kFormVersion);
  ASSERT_EQ(bar.Buttons.size(), 3u);
  EXPECT_TRUE(bar.Buttons[0].Glyph.empty());
  EXPECT_EQ(bar.Buttons[0].Text, "ohne");
  EXPECT_EQ(bar.Buttons[1].Glyph, glyph);
  EXPECT_EQ(bar.Buttons[1].Text, "Modul.Knopf_Eins");
  EXPECT_EQ(stream->Position(), stream->GetSize());

  ThvMemoryStream written;
  bar.WriteToStream(written);
  FormBytes expected;
  // The expected bytes are built anew because this round trip is not exact: the first button was
  // read with marker 98 and is written with 0.
  expected.I16(3).I16(7).I16(0).Str("ohne").I16(-2).I16(99).Raw(glyph).Str("Modul.Knopf_Eins").I16(0).I16(0).Str("");
  EXPECT_EQ(test::BytesOf(written), expected.Bytes) << "a button without glyph is written with marker 0";
}

TEST(LmxMenuFilter, ShortcutsRoundTripAndShiftFlagsMapBothWays) {
  FormBytes b;
  // The second shortcut carries 8 | 1 | 2 = 11. The stored flags are written back unchanged,
  // including the low bits that the conversion to a shift state drops.
  b.I16(2).I16(5).I16(0x70).U8(28).Str("").I16(-2).I16('K').U8(8 | 1 | 2).Str("Modul.K");
  auto stream = test::StreamOf(b.Bytes);
  TAccelFilter keys;
  keys.ReadFromStream(*stream, kFormVersion);
  ASSERT_EQ(keys.Shortcuts.size(), 2u);
  EXPECT_EQ(keys.Shortcuts[1].Text, "Modul.K");
  ThvMemoryStream written;
  keys.WriteToStream(written);
  EXPECT_EQ(test::BytesOf(written), b.Bytes);

  EXPECT_EQ(AccelFlagsToShiftState(28), (TShiftState{true, true, true}));
  EXPECT_EQ(ShiftStateToAccelFlags(AccelFlagsToShiftState(28)), 28);
  EXPECT_EQ(AccelFlagsToShiftState(8 | 1 | 2), (TShiftState{false, true, false})) << "bits 1 and 2 are dropped";
  // 31 is 28 + 3; the way through the shift state keeps 4, 8 and 16 and loses 1 and 2, so 28 comes
  // back.
  EXPECT_EQ(ShiftStateToAccelFlags(AccelFlagsToShiftState(31)), 28);
}

// The published constants of the Windows headers that the mingw-w64 project
// ships (package mingw-w64-common, installed by tools/setup).
std::map<std::string, long> WindowsHeaderConstants(const std::string& Path) {
  // A header that cannot be opened yields no lines and so an empty map, which the caller must
  // check.
  std::ifstream in(Path);
  std::map<std::string, long> constants;
  // Takes only defines whose name starts with VK or F and whose value is a plain number, with or
  // without parentheses. Expressions and lines with trailing comments are passed over.
  const std::regex define(R"(^\s*#define\s+((?:VK|F)[A-Z0-9_]*)\s+\(?(0x[0-9A-Fa-f]+|[0-9]+)\)?\s*$)");
  std::string line;
  std::smatch m;
  // Base 0 lets the number's own prefix decide between hexadecimal and decimal. If a name is
  // defined twice, the later value stays.
  while (std::getline(in, line))
    if (std::regex_match(line, m, define)) constants[m[1]] = std::stol(m[2], nullptr, 0);
  return constants;
}

TEST(LmxMenuFilter, VirtualKeysAndAccelFlagsAgreeWithTheWindowsHeaders) {
  const std::string header = "/usr/share/mingw-w64/include/winuser.h";
  const auto constants = WindowsHeaderConstants(header);
  // Stops here when the header is absent, instead of reporting each key of the table as missing.
  ASSERT_FALSE(constants.empty()) << header << " is missing (package mingw-w64-common, installed by tools/setup)";
  // The check runs from the table to the header: a key that only the header knows is not reported.
  for (const auto& key : VirtualKeyTable()) {
    const auto found = constants.find(key.Name);
    ASSERT_NE(found, constants.end()) << key.Name;
    EXPECT_EQ(found->second, key.Code) << key.Name;
    EXPECT_EQ(VirtualKeyCode(key.Name), key.Code);
  }
  EXPECT_EQ(constants.at("FSHIFT"), FSHIFT);
  EXPECT_EQ(constants.at("FCONTROL"), FCONTROL);
  EXPECT_EQ(constants.at("FALT"), FALT);
  EXPECT_EQ(VirtualKeyCode("VK_NOSUCHKEY"), -1);
}

} // namespace
} // namespace nvx::forms
