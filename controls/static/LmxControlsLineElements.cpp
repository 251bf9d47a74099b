// The bevel and the line and their form elements.
#include "controls/static/LmxControlsLine.h"

#include "foundation/NvxCodePage.h"
#include "controls/core/LmxElementAccess.h"

namespace controls {

namespace {

using namespace nvx::forms;

// The low byte of a stored value; one outside 0..Last reads as 0.
uint8_t LineElementByte(int16_t Value, uint8_t Last) {
  // Only the low byte counts: 0x0102 gives 2, which stands if Last is 2, while -1 gives 255 and
  // becomes 0. This keeps the enum casts below, and the word lists indexed by them, in range.
  const auto low = static_cast<uint8_t>(Value & 0xFF);
  return low <= Last ? low : 0;
}

} // namespace

std::unique_ptr<TLmxMaskElement> TLmxLabeledBevel::CreateElement() { return std::make_unique<TLmxFrameElement>(); }

void TLmxLabeledBevel::ReadProperties(const TLmxMaskElement& Element) {
  const auto& frame = ElementAs<TLmxFrameElement>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  // For the bevel a missing own colour means transparent; WriteProperties passes both values back
  // into the one stored colour.
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetTransparent(noOwnColor);
  SetCaption(QString::fromStdU16String(NvxAnsiToWide(frame.Caption)));
}

void TLmxLabeledBevel::WriteProperties(TLmxMaskElement& Element) {
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  Element.Color = EncodeElementColor(GetColor(), Transparent());
  if (auto* frame = dynamic_cast<TLmxLabelElement*>(&Element)) {
    frame->Caption = NvxWideToAnsi(Caption().toStdU16String());
  }
}

std::unique_ptr<TLmxMaskElement> TLmxLine::CreateElement() { return std::make_unique<TLmxLineElement>(); }

void TLmxLine::ReadProperties(const TLmxMaskElement& Element) {
  const auto& line = ElementAs<TLmxLineElement>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  // A line has no transparent setting, so the flag is dropped; the colour clNone alone tells
  // PaintLine to draw nothing.
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor)); // no own colour: clNone
  // The second argument is the highest enumerator of each type and must grow with it, or a new
  // value would be read as 0.
  SetDirection(static_cast<TLmxLineDirection>(LineElementByte(line.Direction, 1)));
  SetOrientation(static_cast<TLmxLineOrientation>(LineElementByte(line.Orientation, 2)));
  SetStyle(static_cast<TLmxLineStyle>(LineElementByte(line.Style, 2)));
}

void TLmxLine::WriteProperties(TLmxMaskElement& Element) {
  auto& line = ElementAs<TLmxLineElement>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  line.Direction = static_cast<int16_t>(Direction());
  line.Orientation = static_cast<int16_t>(Orientation());
  line.Style = static_cast<int16_t>(Style());
  // The flag is a constant false because the line keeps no transparent state of its own to pass
  // on.
  Element.Color = EncodeElementColor(GetColor(), false);
}

} // namespace controls
