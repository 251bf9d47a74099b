/*
 * Carries common settings such as bounds, name, hint and anchors between a control's widget and
 * its form element, in both directions. Bounds change between form units and pixels on the way,
 * hints between ANSI and UTF-16. A control is copied by way of a temporary element, written from
 * the source and read into the copy.
 */
#include <QWidget>

#include "controls/core/LmxMaskControl.h"
#include "foundation/NvxCodePage.h"
#include "controls/core/LmxElementAccess.h"
#include "controls/core/LmxLanguage.h"
#include "platform/ui/UiAnchors.h"

namespace controls {

void SetBoundsFromElement(QWidget& Control, const TLmxMaskElement& Element) {
  // The size is scaled from the difference, not from the scaled edges, so elements of equal size
  // get equal pixels wherever they lie.
  Control.setGeometry(ScaleX(Element.Left), ScaleY(Element.Top), ScaleX(Element.Right - Element.Left),
                      ScaleY(Element.Bottom - Element.Top));
}

void UpdateElementBounds(TLmxMaskElement& Element, const QWidget& Control) {
  Element.Left = static_cast<int16_t>(UnscaleX(Control.x()));
  Element.Top = static_cast<int16_t>(UnscaleY(Control.y()));
  // Width and position are unscaled apart: at 96 pixels per inch x = 1 and width = 1 give 2 + 2 =
  // 4, where their sum would give 5.
  Element.Right = static_cast<int16_t>(UnscaleX(Control.width()) + UnscaleX(Control.x()));
  Element.Bottom = static_cast<int16_t>(UnscaleY(Control.height()) + UnscaleY(Control.y()));
}

void ReadCommonElementProperties(ILmxMaskControl& Control, const TLmxMaskElement& Element) {
  QWidget& widget = Control.Widget();
  SetBoundsFromElement(widget, Element);
  widget.setToolTip(QString::fromStdU16String(NvxAnsiToWide(Element.Hint)));
  Control.SetFrameType(FrameCodeToFrameType(Element.FrameCode));
  Control.SetLmxName(Element.Name);
  widget.setVisible(Element.Visible != 0);
  Control.MaskImpl().Anchors = ElementAnchorsToAnchors(static_cast<uint16_t>(Element.Anchors));
}

void WriteCommonElementProperties(TLmxMaskElement& Element, ILmxMaskControl& Control) {
  QWidget& widget = Control.Widget();
  UpdateElementBounds(Element, widget);
  Element.Name = Control.GetLmxName();
  Element.Hint = NvxWideToAnsi(widget.toolTip().toStdU16String());
  Element.FrameCode = static_cast<int16_t>(FrameTypeToFrameCode(Control.GetFrameType()));
  // isVisible would also be false while a parent is hidden, and a shown control would be stored as
  // invisible.
  Element.Visible = widget.isHidden() ? 0 : 1;
  Element.Anchors = static_cast<int16_t>(AnchorsToElementAnchors(Control.MaskImpl().Anchors));
}

void CopyThroughElement(ILmxMaskControl& Source, ILmxMaskControl& Copy) {
  // A change of parent hides a widget and moves it to (0, 0), so the properties are read after it.
  Copy.Widget().setParent(Source.Widget().parentWidget());
  std::unique_ptr<TLmxMaskElement> element = Source.CreateElement();
  Source.WriteProperties(*element);
  Copy.ReadProperties(*element);
}

} // namespace controls

namespace controls {

void RaiseWrongElement(const TLmxMaskElement& Element, const std::string& ControlType) {
  throw ELmxMaskControl("Das Formularelement '" + Element.Name + "' (Typ " + std::to_string(Element.TypeCode) +
                        ") kann nicht als " + ControlType + " gelesen werden.");
}

} // namespace controls

namespace controls {

std::string GetControlTypeName(const TLmxMaskElement& Element) {
  const auto* input = dynamic_cast<const nvx::forms::TLmxInputField*>(&Element);
  // An element that is no input field passes 0 as its entry help kind.
  return GetControlTypeName(Element.TypeCode, Element.SubKind, input != nullptr ? input->EntryHelpKind : int16_t{0});
}

} // namespace controls
