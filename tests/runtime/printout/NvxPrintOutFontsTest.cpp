// Fonts and styles: the font table, selecting fonts on the host and in HTML.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxCodePage.h"
#include "tests/runtime/PrintOutTestSupport.h"
#include "tests/support/FileContent.h"

namespace {

using FontsTest = nvxtest::PrintOutTest;

TEST_F(FontsTest, TheFontTableReplacesByAliasAndHoldsFifty) {
  TNvxPrintOut& p = *printOut;
  EXPECT_EQ(p.DefineFont({"n1", "Times New Roman", 12, false, false, false}), 0);
  // The same alias overwrites its entry in place, so the table still holds one font.
  EXPECT_EQ(p.DefineFont({"n1", "Arial", 10, true, false, false}), 0);
  ASSERT_EQ(p.Fonts().size(), 1u);
  EXPECT_EQ(p.Fonts()[0].Face, "Arial");
  EXPECT_EQ(p.DefineFont({"N1", "Courier New", 10, false, false, false}), 0) << "definitions compare byte for byte";
  // Positions count from 1, and 0 means not found. Both n1 and N1 match here, and the first entry
  // wins.
  EXPECT_EQ(p.FindFont("n1"), 1) << "look-ups compare without case";
  EXPECT_EQ(p.FindFont("\xFC" "berschrift"), 0);
  // Two entries exist already, n1 and N1, so 3 to 50 fill the table exactly.
  for (int i = 3; i <= 50; ++i) EXPECT_EQ(p.DefineFont({"f" + std::to_string(i), "Arial", 10, false, false, false}), 0);
  EXPECT_EQ(p.DefineFont({"f51", "Arial", 10, false, false, false}), 1);
  EXPECT_EQ(p.DefineFont({std::string(45, 'a'), std::string(45, 'b'), 10, false, false, false}), 1);
  // A full table still takes a definition whose alias it knows, because that adds no entry. The
  // face of 45 characters is cut to 40.
  p.DefineFont({"f50", std::string(45, 'b'), 10, false, false, false});
  EXPECT_EQ(p.Fonts().back().Face.size(), 40u);
}

TEST_F(FontsTest, SelectingAFontOnTheHostMeasuresItAgain) {
  // Both callbacks share this variable: the font callback sets it and the measuring callback
  // answers from it. The metrics below can therefore only change if the print-out measures again
  // after the font was set.
  int32_t size = 10;
  std::vector<std::string> fonts;
  NvxSetDrawingCallbacks(nullptr, nullptr, nullptr,
                         [&size](std::u16string_view Text, int32_t) {
                           return TNvxExtent{size * static_cast<int32_t>(Text.size()), 2 * size};
                         },
                         nullptr, nullptr, nullptr);
  NvxSetFontCallbacks(nullptr, nullptr, [&](std::u16string_view Name, int32_t Size, uint8_t I, uint8_t B, uint8_t U) {
    size = Size;
    // The digits are italic, bold and underline in the order in which the callback receives them.
    fonts.push_back(NvxUtf16ToUtf8(Name) + " " + std::to_string(Size) + " " + std::to_string(I) +
                    std::to_string(B) + std::to_string(U));
    return 0;
  });
  StartJob();
  printOut->DefineFont({"h1", "Times New Roman", 16, true, true, false});
  printOut->SelectFont(u"H1", true);
  EXPECT_EQ(fonts, (std::vector<std::string>{"Times New Roman 16 110"}));
  EXPECT_EQ(printOut->CharWidth(), 16);
  EXPECT_EQ(printOut->LineHeight(), 32);
  EXPECT_EQ(printOut->FontMetric(), 91);
  EXPECT_EQ(printOut->CurrentFontAlias(), u"H1");

  // Without a begun page SelectFont must not call the host. The font still becomes current, which
  // the new metric shows.
  printOut->SetReportFlag(NvxReportByte::PageBegun, false);
  printOut->DefineFont({"klein", "Arial", 8, false, false, false});
  printOut->SelectFont(u"klein", true);
  EXPECT_EQ(fonts.size(), 1u) << "no page: the font is only made current";
  EXPECT_EQ(printOut->FontMetric(), 46);
  // An alias without a definition becomes the current one all the same, but the metric stays that
  // of the font before.
  printOut->SelectFont(u"fehlt", true);
  EXPECT_EQ(printOut->CurrentFontAlias(), u"fehlt");
  EXPECT_EQ(printOut->FontMetric(), 46);
}

TEST_F(FontsTest, HtmlFontSizesStepByThreePoints) {
  const struct {
    // The results fit (Points - 12) / 3 with the fraction dropped towards zero: 16 gives 4 / 3 =
    // 1, 10 gives 0, 8 gives -4 / 3 = -1 and 30 gives 6.
    int32_t Points;
    const char* Size;
  } cases[] = {{10, "+0"}, {8, "-1"}, {16, "+1"}, {12, "+0"}, {14, "+0"}, {6, "-2"}, {30, "+6"}};
  for (const auto& c : cases) EXPECT_EQ(NvxHtmlFontSize(c.Points), c.Size) << c.Points;
}

TEST_F(FontsTest, HtmlFontsAndStylesNestAndClose) {
  const std::string path = dir.File("fonts.html");
  StartJob(path, kPrintOutModeHtml);
  printOut->DefineFont({"h1", "Times \"New\" Roman", 16, true, false, false});
  printOut->DefineFont({"n1", "Arial", 10, false, true, false});
  printOut->OutputText(u"a" + NvxFontChangeCode(u"h1") + u"b\u000Bc" + NvxFontChangeCode(u"n1") + u"d\u0007e");
  EndJob();
  const std::string html = nvxtest::ReadText(path);
  // Tags must nest, so ending bold while italic is open closes both and opens italic again for the
  // e.
  EXPECT_EQ(html.substr(html.find("<body>\r\n") + 8),
            "a<font face=\"Times &quot;New&quot; Roman\" size=\"+1\"><b>b<i>c</i></b></font>"
            "<font face=\"Arial\" size=\"+0\"><b><i>d</i></b><i>e</i></font>"
            "</body>\r\n</html>\r\n");
}

TEST_F(FontsTest, SuspendedStylesComeBack) {
  nvxtest::RecordingRenderer renderer;
  TNvxRendererOutput output(renderer);
  StartJob();
  printOut->BoldOn();
  printOut->ItalicOn();
  // The calls from switching the styles on are dropped; only suspending and restoring are compared
  // below.
  renderer.Calls.clear();
  const TNvxStyles suspended = printOut->SuspendStyles();
  EXPECT_TRUE(suspended.Bold && suspended.Italic);
  EXPECT_FALSE(printOut->Styles().Bold || printOut->Styles().Italic);
  // SetStyles takes italic first, then bold.
  printOut->SetStyles(suspended.Italic, suspended.Bold);
  EXPECT_TRUE(printOut->Styles().Bold && printOut->Styles().Italic);
  // Each call reports the whole set of styles that is left, not the change. Suspending ends italic
  // before bold, and restoring sets italic before bold, so there are two calls each way.
  EXPECT_EQ(renderer.Calls, (std::vector<std::string>{"style b", "style ", "style i", "style bi"}));
}

} // namespace
