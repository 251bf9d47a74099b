/*
 * Keeps a font, a style and a pen position and turns drawing calls into text entries in Calls. The
 * font, size and style setters store the value as well as recording it, so the getters return what
 * was last set. Moving the pen leaves no entry; its position shows up in the next text or line
 * entry. Measuring calls leave none either, so extra measuring does not change the list a test
 * compares.
 */
#pragma once
// A page renderer for tests: measures every character 10 units wide and 20
// high, and writes down every call it gets, one line each, so that tests
// compare what a print-out drew and in which order.

#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "runtime/renderer/hvRenderer.h"

namespace nvxtest {

class RecordingRenderer : public ThvRenderer {
public:
  explicit RecordingRenderer(std::string Name = "R1") : ThvRenderer(std::move(Name)) {}

  std::vector<std::string> Calls;

  std::u16string GetFontName() override { return font_; }
  void SetFontName(std::u16string_view Name) override {
    font_ = Name;
    Calls.push_back("font " + NvxUtf16ToUtf8(Name));
  }
  int32_t GetFontSize() override { return size_; }
  void SetFontSize(int32_t Size) override {
    size_ = Size;
    Calls.push_back("size " + std::to_string(Size));
  }
  ThvFontStyles GetFontStyle() override { return style_; }
  void SetFontStyle(ThvFontStyles Styles) override {
    style_ = Styles;
    // The letters come in the fixed order b, i, u; with none of the three set the entry is "style
    // " with its trailing space.
    Calls.push_back(std::string("style ") + (Styles.Has(ThvFontStyle::Bold) ? "b" : "") +
                    (Styles.Has(ThvFontStyle::Italic) ? "i" : "") + (Styles.Has(ThvFontStyle::Underline) ? "u" : ""));
  }
  ThvPoint GetPenPos() override { return pen_; }
  // The pen stays where it is, so two texts in a row record the same position unless MoveTo or
  // LineTo comes between.
  void TextOut(std::u16string_view Text) override {
    Calls.push_back("text " + std::to_string(pen_.X) + "," + std::to_string(pen_.Y) + " " + NvxUtf16ToUtf8(Text));
  }
  void Draw(const ThvGraphic&, int32_t Width, int32_t Height) override {
    Calls.push_back("draw " + std::to_string(Width) + "x" + std::to_string(Height));
  }
  void MoveTo(int32_t X, int32_t Y) override { pen_ = ThvPoint{X, Y}; }
  void LineTo(int32_t X, int32_t Y) override {
    Calls.push_back("line " + std::to_string(pen_.X) + "," + std::to_string(pen_.Y) + " " + std::to_string(X) + "," +
                    std::to_string(Y));
    pen_ = ThvPoint{X, Y};
  }
  void SetFontColor(ThvColor Color) override { Calls.push_back("text colour " + std::to_string(Color)); }
  void SetPen(ThvColor Color, int32_t Width) override {
    Calls.push_back("pen " + std::to_string(Color) + " " + std::to_string(Width));
  }
  void FillRect(int32_t X, int32_t Y, int32_t Width, int32_t Height, ThvColor Color) override {
    Calls.push_back("fill " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(Width) + "x" +
                    std::to_string(Height) + " " + std::to_string(Color));
  }
  // A negative Count measures the whole text and one past the end is cut to the length: "abc" is
  // 30 wide for -1 or 5, and 20 for 2.
  ThvSize TextExtent(std::u16string_view Text, int32_t Count) override {
    const auto length = static_cast<int32_t>(Text.size());
    return ThvSize{10 * (Count < 0 ? length : std::min(Count, length)), 20};
  }
  ThvSize GetAverageCharSize() override { return ThvSize{10, 20}; }
  ThvSize GetPageSize(int32_t) override { return PageSize; }
  void BeginDoc() override { Calls.push_back("begin document"); }
  void EndDoc() override { Calls.push_back("end document"); }
  void BeginPage() override { Calls.push_back("begin page"); }
  int32_t EndPage() override {
    Calls.push_back("end page");
    return 0;
  }

  // Public so that a test can set another size; GetPageSize returns it whatever its argument.
  ThvSize PageSize{800, 600};

private:
  std::u16string font_ = u"Arial";
  int32_t size_ = 10;
  ThvFontStyles style_;
  ThvPoint pen_;
};

} // namespace nvxtest
