/*
 * Presents the views, bands and page of a report design as named text properties that can be
 * listed, shown and edited. Two text forms are in play: GetPropertyText and SetPropertyText use a
 * stored form such as "3" or "taCenter", while GetValue, GetValuesList and SetValue use the German
 * wording for display. A derived adapter answers for its own properties and hands other names to
 * its base class. Setters write straight into the model object and then tell the designer to mark
 * the design as modified and redraw the page. Model lengths pass through ToUnits on reading and
 * ToPixels on writing.
 */
#include "designers/reporteditor/LmxReportAdapters.h"

#include <utility>

#include "forms/reporting/LmxPaperSizes.h"

namespace designers {

using controls::TLmxButtonType;
using nvx::report::TLmxAlignment;
using nvx::report::TLmxBandKind;
using nvx::report::TLmxPictureMode;

namespace {

// Pairs a property name with its German label. GetName compares the names exactly, including case.
struct TLmxAdapterLabel {
  const char16_t* Name;
  const char16_t* Label;
};
constexpr TLmxAdapterLabel kLmxReportLabels[] = {
    {u"AlignInBand", u"AusrichtungImBereich"}, {u"DataField", u"Formel"},
    {u"FillColor", u"Füllfarbe"},              {u"FrameColor", u"Rahmenfarbe"},
    {u"FrameLines", u"Rahmenlinien"},          {u"FrameWidth", u"Rahmenbreite"},
    {u"FrameStyle", u"Linienart"},             {u"Left", u"Links"},
    {u"Top", u"Oben"},                         {u"Width", u"Breite"},
    {u"Height", u"Höhe"},                      {u"flLeft", u"Links"},
    {u"flTop", u"Oben"},                       {u"flRight", u"Rechts"},
    {u"flBottom", u"Unten"},                   {u"CanGrow", u"HöheAnpassen"},
    {u"Alignment", u"Textausrichtung"},        {u"VAlignment", u"VertikaleAusrichtung"},
    {u"Font", u"Schriftart"},                  {u"DisplayFormat", u"Format"},
    {u"Picture", u"Bild"},                     {u"ShowMode", u"Anzeige"},
    {u"BandType", u"Bereichstyp"},             {u"ChildBand", u"Unterbereich"},
    {u"Columns", u"Spaltenzahl"},              {u"ColumnGap", u"Spaltenabstand"},
    {u"ColumnWidth", u"Spaltenbreite"},        {u"DataSet", u"Datenquelle"},
    {u"GroupCondition", u"Gruppierungsbedingung"}, {u"NewPageAfter", u"Seitenvorschub"},
    {u"MarginBottom", u"SeitenrandUnten"},     {u"MarginLeft", u"SeitenrandLinks"},
    {u"MarginRight", u"SeitenrandRechts"},     {u"MarginTop", u"SeitenrandOben"},
    {u"Orientation", u"Ausrichtung"},          {u"PaperFormat", u"Papierformat"},
    {u"MarginsAdjust", u"SeitenränderAnpassen"},
};

// The position in this list is the stored number: "Links" is 1 and "Aufgelegt" is 7. GetValue and
// SetValue both rely on that, so a reordering would change the meaning of stored alignments.
const QStringList& AlignInBandNames() {
  static const QStringList names = {u"Keine"_qs, u"Links"_qs, u"Rechts"_qs, u"Zentriert"_qs,
                                    u"Breite"_qs, u"Unten"_qs, u"Oben"_qs, u"Aufgelegt"_qs};
  return names;
}
// Here too the position is the stored number, from 0 for "Linie" to 5 for "DoppelLinie".
const QStringList& FrameStyleNames() {
  static const QStringList names = {u"Linie"_qs,       u"Striche"_qs,          u"Punkte"_qs,
                                    u"StrichPunkt"_qs, u"StrichPunktPunkt"_qs, u"DoppelLinie"_qs};
  return names;
}
// GetValue indexes this list with the numeric picture mode, and SetValue matches it by position
// with its own list of mode texts. A change of order has to suit both.
const QStringList& ShowModeNames() {
  static const QStringList names = {u"Original"_qs, u"GrößeAnpassen"_qs, u"SeitenAnpassen"_qs};
  return names;
}
// Position of "DoppelLinie" in FrameStyleNames; the two have to change together.
constexpr uint8_t kLmxDoubleFrameStyle = 5;

bool IsOneOf(const QString& Name, std::initializer_list<const char16_t*> Names) {
  for (const char16_t* name : Names) {
    if (Name == QString::fromUtf16(name)) return true;
  }
  return false;
}

QString BoolText(bool Value) { return Value ? u"True"_qs : u"False"_qs; }
// Value is written only when the text is recognised. The CanGrow setter passes the model field
// itself and depends on this. Case is ignored but blanks are not trimmed, so "true" works and "
// true" fails.
bool BoolOfText(const QString& Text, bool& Value) {
  if (Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0) Value = true;
  else if (Text.compare(u"False"_qs, Qt::CaseInsensitive) == 0) Value = false;
  else return false;
  return true;
}
// Trims first, so the " 10" left over from a font text reads as 10. Empty text or "12a" gives
// false and leaves Value as it was.
bool IntOfText(const QString& Text, int32_t& Value) {
  bool ok = false;
  const int32_t value = Text.trimmed().toInt(&ok);
  if (ok) Value = value;
  return ok;
}
QString Str(const std::u16string& Text) { return QString::fromStdU16String(Text); }

// One row links a model band kind to the band type number used by the designer. The table is
// searched in both directions, so a kind and a type may each appear only once.
struct TLmxBandKindType {
  TLmxBandKind Kind;
  int Type;
};
constexpr TLmxBandKindType kLmxBandKindTypes[] = {
    {TLmxBandKind::ReportTitle, kLmxBandReportTitle},     {TLmxBandKind::ReportSummary, kLmxBandReportSummary},
    {TLmxBandKind::PageHeader, kLmxBandPageHeader},       {TLmxBandKind::PageFooter, kLmxBandPageFooter},
    {TLmxBandKind::MasterData, kLmxBandMasterData},       {TLmxBandKind::GroupHeader, kLmxBandGroupHeader},
    {TLmxBandKind::GroupFooter, kLmxBandGroupFooter},
};

struct TLmxPaperName {
  int32_t Code;
  const char16_t* Name;
};
// Links paper codes to the names offered for selection, for example 9 to "A4". A code that is not
// listed has no name to show, and a name that is not listed cannot be set.
constexpr TLmxPaperName kLmxPaperNames[] = {
    {8, u"A3"},           {9, u"A4"},           {11, u"A5"},          {12, u"B4"},
    {13, u"B5"},          {15, u"Quarto"},      {27, u"Umschlag DL"}, {28, u"Umschlag C5"},
    {29, u"Umschlag C3"}, {30, u"Umschlag C4"}, {31, u"Umschlag C6"}, {32, u"Umschlag C65"},
    {33, u"Umschlag B4"}, {34, u"Umschlag B5"}, {35, u"Umschlag B6"}, {36, u"Umschlag Italien"},
    {43, u"Postkarte"},
};

} // namespace

// ---- band types and paper names

int LmxBandTypeOfKind(TLmxBandKind Kind) {
  for (const auto& entry : kLmxBandKindTypes) {
    if (entry.Kind == Kind) return entry.Type;
  }
  // Reached for a kind that has no row in the table.
  return kLmxBandNone;
}

// Kind stays untouched when the type is unknown. The band setter passes the model's own Kind and
// needs it to survive a refused number such as kLmxBandNone.
bool LmxBandKindOfType(int BandType, TLmxBandKind& Kind) {
  for (const auto& entry : kLmxBandKindTypes) {
    if (entry.Type == BandType) {
      Kind = entry.Kind;
      return true;
    }
  }
  return false;
}

QStringList LmxPaperNames() {
  QStringList names;
  for (const auto& paper : kLmxPaperNames) names.append(QString::fromUtf16(paper.Name));
  return names;
}

// The name must match exactly. Code is written only on a match, so callers have to test the result
// before using it.
bool LmxPaperCodeOfName(const QString& Name, int32_t& Code) {
  for (const auto& paper : kLmxPaperNames) {
    if (Name == QString::fromUtf16(paper.Name)) {
      Code = paper.Code;
      return true;
    }
  }
  return false;
}

QString LmxPaperNameOfCode(int32_t Code) {
  for (const auto& paper : kLmxPaperNames) {
    if (paper.Code == Code) return QString::fromUtf16(paper.Name);
  }
  // An empty string tells the caller that the code has no listed name.
  return {};
}

// ---- answers shared by views and bands

void TLmxReportAdapter::Changed(bool Redraw) {
  Designer->MarkModified();
  // Setters call this after writing to the model, so that the redraw already shows the new state.
  // CanGrow passes false and only marks the design.
  if (Redraw) Designer->RedrawPage();
}

// Default answer for a property without an editor of its own: CallDefault asks the caller for its
// standard editor, and false reports that nothing was changed here.
bool TLmxReportAdapter::CallEditor(const QString&, bool& CallDefault) {
  CallDefault = true;
  return false;
}

// The result says whether this adapter has an answer; Enabled is written only when it does.
// Overrides follow the same contract.
bool TLmxReportAdapter::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (!IsOneOf(PropName, {u"Font", u"DataField", u"FillColor", u"FrameColor"})) return false;
  Enabled = true;
  return true;
}

// DisplayName keeps what the caller put in when no label matches.
void TLmxReportAdapter::GetName(const QString& PropName, QString& DisplayName) {
  for (const auto& label : kLmxReportLabels) {
    if (PropName == QString::fromUtf16(label.Name)) {
      DisplayName = QString::fromUtf16(label.Label);
      return;
    }
  }
}

// AlignInBand and FrameStyle get a drop-down, whose entries come from GetValuesList; a name that
// gets one here needs a list there.
TLmxButtonType TLmxReportAdapter::GetButtonType(const QString& PropName) {
  if (IsOneOf(PropName, {u"AlignInBand", u"FrameStyle"})) return TLmxButtonType::DropDown;
  if (IsOneOf(PropName, {u"DataField", u"FillColor", u"FrameColor"})) return TLmxButtonType::Dialog;
  return TLmxButtonType::None;
}

// Text arrives in the stored form and leaves in the display form. A property without a branch here
// passes through unchanged.
void TLmxReportAdapter::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"AlignInBand"_qs) {
    int32_t value = 0;
    // "3" becomes "Zentriert". A text that is no number, or a number outside the list such as "9",
    // stays as it is.
    if (IntOfText(Text, value) && value >= 0 && value < AlignInBandNames().size()) Text = AlignInBandNames()[value];
  } else if (PropName == u"FrameLines"_qs) {
    static const std::pair<const char16_t*, const char16_t*> sides[] = {
        {u"flLeft", u"Links"}, {u"flTop", u"Oben"}, {u"flRight", u"Rechts"}, {u"flBottom", u"Unten"}};
    for (const auto& [name, label] : sides) {
      // Replaces the side names inside the text, so whatever separates them is kept:
      // "flLeft,flTop" becomes "Links,Oben".
      Text.replace(QString::fromUtf16(name), QString::fromUtf16(label), Qt::CaseInsensitive);
    }
  } else if (PropName == u"FrameStyle"_qs) {
    int32_t value = 0;
    // Unlike AlignInBand, a bad value does not stay visible: unreadable text or a number outside 1
    // to 5 shows entry 0, "Linie". A stored 0 reaches the same entry.
    const bool known = IntOfText(Text, value) && value >= 1 && value <= 5;
    Text = FrameStyleNames()[known ? value : 0];
  }
}

QStringList TLmxReportAdapter::GetValuesList(const QString& PropName) {
  if (PropName == u"AlignInBand"_qs) return AlignInBandNames();
  if (PropName == u"FrameStyle"_qs) return FrameStyleNames();
  return {};
}

// True lets the property through. The band adapter combines this answer with its own test by band
// type.
bool TLmxReportAdapter::Filter(const QString& PropName) { return PropName != u"Tag"_qs; }

bool TLmxReportAdapter::GetReadOnly(const QString& PropName) {
  // Read-only does not mean fixed: FrameStyle is listed here, yet SetValue accepts its choices.
  // AlignInBand has a drop-down as well but is not listed.
  return IsOneOf(PropName, {u"ElementType", u"FrameStyle", u"FillColor", u"FrameColor", u"DataField"});
}

// False says that the display text was not handled here. An override returns true for a property
// it has dealt with, even when the text matched no choice and nothing was written.
bool TLmxReportAdapter::SetValue(const QString&, const QString&) { return false; }

// ---- views

QString TfrViewAsInspectable::GetDataField() const {
  QString text = Str(View->Text);
  // Removes a single trailing line break, so a text ending in two keeps one. SetDataField stores
  // its text as given and does not put the break back.
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

void TfrViewAsInspectable::SetDataField(const QString& Text) { View->Text = Text.toStdU16String(); }

QString TfrViewAsInspectable::GetPropertyText(const QString& PropName) const {
  const auto& v = *View;
  if (PropName == u"ElementType"_qs) return GetElementType();
  if (PropName == u"Name"_qs) return Str(v.Name);
  if (PropName == u"Left"_qs) return QString::number(ToUnits(v.Bounds.Left));
  if (PropName == u"Top"_qs) return QString::number(ToUnits(v.Bounds.Top));
  if (PropName == u"Width"_qs) return QString::number(ToUnits(v.Bounds.Width));
  if (PropName == u"Height"_qs) return QString::number(ToUnits(v.Bounds.Height));
  // A line keeps its thickness and colour in LineWidth and LineColor, other views in Frame. The
  // setter makes the same distinction, and the two have to stay in step.
  if (PropName == u"FrameWidth"_qs) return QString::number(ToUnits(IsLine() ? v.LineWidth : v.Frame.Width));
  if (PropName == u"FrameColor"_qs) return LmxColorText(IsLine() ? v.LineColor : v.Frame.Color);
  // An unfilled view reports the "none" colour whatever FillColor still holds.
  if (PropName == u"FillColor"_qs) return LmxColorText(v.Filled ? v.FillColor : kLmxColorNone);
  if (PropName == u"FrameStyle"_qs) return QString::number(static_cast<int>(v.FrameStyle));
  if (PropName == u"FrameLines"_qs) return LmxFrameLinesText(v.Frame.Sides);
  if (PropName == u"CanGrow"_qs) return BoolText(v.Stretch);
  if (PropName == u"AlignInBand"_qs) {
    const auto align = static_cast<uint8_t>(v.AlignInBand);
    // A stored value outside 1 to 7 is reported as 0, which displays as "Keine".
    return QString::number(align >= 1 && align <= 7 ? align : 0);
  }
  if (PropName == u"DataField"_qs) return GetDataField();
  return {};
}

// The order of the branches matters. Properties with their own text format come first; then
// IntOfText parses the text once for the numeric ones below it and refuses anything that is no
// number. A new property that is not numeric therefore belongs above that test. Texts are checked
// before the model is written, so a false result leaves the view unchanged.
bool TfrViewAsInspectable::SetPropertyText(const QString& PropName, const QString& Text) {
  auto& v = *View;
  int32_t number = 0;
  if (PropName == u"Name"_qs) {
    v.Name = Text.toStdU16String();
    return true;
  }
  if (PropName == u"CanGrow"_qs) {
    if (!BoolOfText(Text, v.Stretch)) return false;
    Changed(false);
    return true;
  }
  if (PropName == u"DataField"_qs) {
    SetDataField(Text);
  } else if (PropName == u"FrameLines"_qs) {
    v.Frame.Sides = LmxModelSidesOfText(Text);
  } else if (PropName == u"FillColor"_qs || PropName == u"FrameColor"_qs) {
    uint32_t color = 0;
    if (!LmxColorOfText(Text, color)) return false;
    if (PropName == u"FrameColor"_qs) {
      (IsLine() ? v.LineColor : v.Frame.Color) = color;
    } else {
      // Choosing "none" only clears the flag. The last FillColor stays in the model but is neither
      // shown nor overwritten.
      v.Filled = color != kLmxColorNone;
      if (v.Filled) v.FillColor = color;
    }
  } else if (!IntOfText(Text, number)) {
    return false;
  } else if (PropName == u"Left"_qs) {
    v.Bounds.Left = ToPixels(number);
  } else if (PropName == u"Top"_qs) {
    v.Bounds.Top = ToPixels(number);
  } else if (PropName == u"Width"_qs) {
    v.Bounds.Width = ToPixels(number);
  } else if (PropName == u"Height"_qs) {
    v.Bounds.Height = ToPixels(number);
  } else if (PropName == u"FrameWidth"_qs) {
    (IsLine() ? v.LineWidth : v.Frame.Width) = ToPixels(number);
  } else if (PropName == u"FrameStyle"_qs && number >= 0 && number <= 5) {
    // The range test in the condition guards the cast. A number such as 6 fails it, falls through
    // to the last branch and is refused.
    v.FrameStyle = static_cast<nvx::report::TLmxFrameStyle>(number);
  } else if (PropName == u"AlignInBand"_qs && number >= 0 && number <= 7) {
    v.AlignInBand = static_cast<nvx::report::TLmxAlignInBand>(number);
  } else {
    return false;
  }
  Changed();
  return true;
}

bool TfrViewAsInspectable::CallEditor(const QString& PropName, bool& CallDefault) {
  const TLmxAdapterEditor* editor = nullptr;
  if (PropName == u"DataField"_qs) editor = &OnEditDataField;
  else if (PropName == u"FillColor"_qs) editor = &OnEditFillColor;
  else if (PropName == u"FrameColor"_qs) editor = &OnEditFrameColor;
  // Covers two cases: a property without an editor slot, and a slot to which no handler has been
  // assigned. Both fall back to the default editor.
  if (editor == nullptr || !*editor) return TLmxReportAdapter::CallEditor(PropName, CallDefault);
  // Has to be cleared because the handler replaces the default editor. The handler reports through
  // the changed flag whether it altered anything, and that becomes the result.
  CallDefault = false;
  bool changed = false;
  (*editor)(*this, changed);
  return changed;
}

// Takes a display text from the value list and turns it into the stored number, so that the write
// itself still goes through SetPropertyText and its checks.
bool TfrViewAsInspectable::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"AlignInBand"_qs) {
    const auto index = AlignInBandNames().indexOf(Value);
    // "Zentriert" is found at index 3 and written as "3". An unknown text leaves the alignment
    // alone but still counts as handled.
    if (index >= 0) SetPropertyText(PropName, QString::number(index));
    return true;
  }
  if (PropName == u"FrameStyle"_qs) {
    const auto found = FrameStyleNames().indexOf(Value);
    // In contrast to AlignInBand, an unknown style text selects style 0, the plain line.
    const uint8_t style = found < 0 ? 0 : static_cast<uint8_t>(found);
    auto& v = *View;
    // A black, unfilled view that changes to the double frame also gets a white fill. The test for
    // the previous style limits this to the actual change: choosing double again does not bring
    // back a fill that was removed in the meantime.
    if (style == kLmxDoubleFrameStyle && v.FrameStyle != nvx::report::TLmxFrameStyle::Double && !v.Filled &&
        v.Frame.Color == nvx::report::kLmxBlack) {
      // Set before the call below, because that call triggers the redraw and the fill should
      // already be part of it.
      v.Filled = true;
      v.FillColor = nvx::report::kLmxWhite;
    }
    SetPropertyText(PropName, QString::number(style));
    return true;
  }
  return false;
}

// ---- text

std::vector<QString> TfrMemoViewAsInspectable::PublishedProperties() const {
  // DisplayFormat, Alignment, VAlignment and Font are answered by this class itself; the other
  // names are resolved by the base class. A name added here needs a branch in GetPropertyText, or
  // it reads as empty.
  return {u"ElementType"_qs, u"Name"_qs,      u"AlignInBand"_qs, u"DataField"_qs, u"DisplayFormat"_qs,
          u"FillColor"_qs,   u"FrameColor"_qs, u"FrameWidth"_qs, u"FrameLines"_qs, u"FrameStyle"_qs,
          u"Left"_qs,        u"Top"_qs,        u"Width"_qs,      u"Height"_qs,     u"Alignment"_qs,
          u"CanGrow"_qs,     u"VAlignment"_qs, u"Font"_qs};
}

QString TfrMemoViewAsInspectable::GetPropertyText(const QString& PropName) const {
  if (PropName == u"DisplayFormat"_qs) return Str(View->DisplayFormat);
  if (PropName == u"Alignment"_qs) {
    switch (View->Alignment) {
    case TLmxAlignment::Right: return u"taRightJustify"_qs;
    case TLmxAlignment::Center: return u"taCenter"_qs;
    case TLmxAlignment::Left: break;
    }
    // Shared exit for left alignment and for a value outside the enumeration.
    return u"taLeftJustify"_qs;
  }
  if (PropName == u"VAlignment"_qs) {
    static const QString names[] = {u"valTop"_qs, u"valBottom"_qs, u"valCenter"_qs};
    // The enumeration's number is the index, which ties the order top, bottom, center to it. The
    // remainder keeps a larger number inside the three entries.
    return names[static_cast<int>(View->VAlignment) % 3];
  }
  // Gives a text such as "Arial, 10", the same shape the setter takes apart again.
  if (PropName == u"Font"_qs) return Str(View->Font.Name) + u", "_qs + QString::number(View->Font.Size);
  return TfrViewAsInspectable::GetPropertyText(PropName);
}

bool TfrMemoViewAsInspectable::SetPropertyText(const QString& PropName, const QString& Text) {
  if (PropName == u"DisplayFormat"_qs) {
    View->DisplayFormat = Text.toStdU16String();
  } else if (PropName == u"Alignment"_qs) {
    // An unknown text is not refused here but means left alignment, and for VAlignment likewise
    // top.
    View->Alignment = Text == u"taRightJustify"_qs ? TLmxAlignment::Right
                      : Text == u"taCenter"_qs     ? TLmxAlignment::Center
                                                   : TLmxAlignment::Left;
  } else if (PropName == u"VAlignment"_qs) {
    using nvx::report::TLmxVerticalAlignment;
    View->VAlignment = Text == u"valBottom"_qs   ? TLmxVerticalAlignment::Bottom
                       : Text == u"valCenter"_qs ? TLmxVerticalAlignment::Center
                                                 : TLmxVerticalAlignment::Top;
  } else if (PropName == u"Font"_qs) {
    // The last comma is the separator, so a font name may itself contain commas. For "Arial, 10"
    // the comma is at 5, the rest " 10" gives size 10 and the part before it gives the name.
    const auto comma = Text.lastIndexOf(u',');
    int32_t size = 0;
    // Refuses a text with no comma, one that starts with its only comma, and a size that is
    // unreadable or not positive. Name and size are written only after this, so they change
    // together or not at all.
    if (comma <= 0 || !IntOfText(Text.mid(comma + 1), size) || size <= 0) return false;
    View->Font.Name = Text.left(comma).trimmed().toStdU16String();
    View->Font.Size = size;
  } else {
    return TfrViewAsInspectable::SetPropertyText(PropName, Text);
  }
  Changed();
  return true;
}

bool TfrMemoViewAsInspectable::CallEditor(const QString& PropName, bool& CallDefault) {
  // Without a handler DisplayFormat goes to the base class too, which has no editor for it and so
  // asks for the default one.
  if (PropName != u"DisplayFormat"_qs || !OnEditDisplayFormat)
    return TfrViewAsInspectable::CallEditor(PropName, CallDefault);
  CallDefault = false;
  bool changed = false;
  OnEditDisplayFormat(*this, changed);
  return changed;
}

bool TfrMemoViewAsInspectable::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"DisplayFormat"_qs) return TfrViewAsInspectable::GetEnableExternalEditor(PropName, Enabled);
  Enabled = true;
  return true;
}

TLmxButtonType TfrMemoViewAsInspectable::GetButtonType(const QString& PropName) {
  // These are answered before the base class is asked, since it would report no button for them.
  if (IsOneOf(PropName, {u"Alignment", u"VAlignment"})) return TLmxButtonType::DropDown;
  if (IsOneOf(PropName, {u"Font", u"DisplayFormat"})) return TLmxButtonType::Dialog;
  return TfrViewAsInspectable::GetButtonType(PropName);
}

void TfrMemoViewAsInspectable::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"Alignment"_qs) {
    // Reads the view directly and ignores the incoming text, as VAlignment does below. Only the
    // names passed to the base class have their text translated.
    Text = View->Alignment == TLmxAlignment::Right    ? u"Rechts"_qs
           : View->Alignment == TLmxAlignment::Center ? u"Zentriert"_qs
                                                      : u"Links"_qs;
  } else if (PropName == u"VAlignment"_qs) {
    using nvx::report::TLmxVerticalAlignment;
    const TLmxVerticalAlignment align = View->VAlignment;
    Text = align == TLmxVerticalAlignment::Center   ? u"Zentriert"_qs
           : align == TLmxVerticalAlignment::Bottom ? u"Unten"_qs
                                                    : u"Oben"_qs;
  } else {
    TfrViewAsInspectable::GetValue(PropName, Text);
  }
}

QStringList TfrMemoViewAsInspectable::GetValuesList(const QString& PropName) {
  // SetValue compares these entries as texts, not by position, so their order is free. Their
  // wording has to match the comparisons there.
  if (PropName == u"Alignment"_qs) return {u"Links"_qs, u"Rechts"_qs, u"Zentriert"_qs};
  if (PropName == u"VAlignment"_qs) return {u"Oben"_qs, u"Unten"_qs, u"Zentriert"_qs};
  return TfrViewAsInspectable::GetValuesList(PropName);
}

bool TfrMemoViewAsInspectable::GetReadOnly(const QString& PropName) {
  // Alignment and VAlignment are changed by picking a German label, which SetValue translates;
  // SetPropertyText would not recognise such a label.
  return IsOneOf(PropName, {u"Alignment", u"VAlignment", u"DisplayFormat"}) ||
         TfrViewAsInspectable::GetReadOnly(PropName);
}

bool TfrMemoViewAsInspectable::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Alignment"_qs) {
    // Translates the label into the stored word: "Rechts" becomes "taRightJustify". Any other text
    // than the two tested ones ends as left alignment.
    SetPropertyText(PropName, Value == u"Rechts"_qs     ? u"taRightJustify"_qs
                              : Value == u"Zentriert"_qs ? u"taCenter"_qs
                                                         : u"taLeftJustify"_qs);
    return true;
  }
  if (PropName == u"VAlignment"_qs) {
    SetPropertyText(PropName, Value == u"Zentriert"_qs ? u"valCenter"_qs
                              : Value == u"Unten"_qs   ? u"valBottom"_qs
                                                       : u"valTop"_qs);
    return true;
  }
  if (PropName == u"Font"_qs) {
    // The font text is not parsed here. The design is marked and redrawn, and the false result
    // leaves the text itself to the caller.
    Changed();
    return false;
  }
  return TfrViewAsInspectable::SetValue(PropName, Value);
}

// ---- formatted text, line, sub-report

std::vector<QString> TfrRichViewAsInspectable::PublishedProperties() const {
  // The names of the plain text view without display format, alignments and font.
  return {u"ElementType"_qs, u"Name"_qs,       u"AlignInBand"_qs, u"DataField"_qs,  u"FillColor"_qs,
          u"FrameColor"_qs,  u"FrameWidth"_qs, u"FrameLines"_qs,  u"FrameStyle"_qs, u"Left"_qs,
          u"Top"_qs,         u"Width"_qs,      u"Height"_qs,      u"CanGrow"_qs};
}

std::vector<QString> TfrLineViewAsInspectable::PublishedProperties() const {
  // Data field, fill colour and frame sides are left out for a line, although the base class would
  // still answer for them.
  return {u"ElementType"_qs, u"Name"_qs,       u"AlignInBand"_qs, u"CanGrow"_qs, u"FrameColor"_qs,
          u"FrameWidth"_qs,  u"FrameStyle"_qs, u"Top"_qs,         u"Left"_qs,    u"Width"_qs,
          u"Height"_qs};
}

void TfrLineViewAsInspectable::GetName(const QString& PropName, QString& DisplayName) {
  // For a line these two properties stand for the stroke itself, so the labels name its colour and
  // thickness instead of a frame.
  if (PropName == u"FrameColor"_qs) DisplayName = u"Farbe"_qs;
  else if (PropName == u"FrameWidth"_qs) DisplayName = u"Dicke"_qs;
  else TfrViewAsInspectable::GetName(PropName, DisplayName);
}

std::vector<QString> TfrSubReportViewAsInspectable::PublishedProperties() const {
  // Only identity and placement are offered; frame, fill and data field are left out.
  return {u"ElementType"_qs, u"Name"_qs, u"AlignInBand"_qs, u"Left"_qs, u"Top"_qs, u"Width"_qs, u"Height"_qs};
}

// ---- picture

std::vector<QString> TfrPictureViewAsInspectable::PublishedProperties() const {
  return {u"ElementType"_qs, u"Name"_qs,       u"AlignInBand"_qs, u"DataField"_qs,  u"FillColor"_qs,
          u"FrameColor"_qs,  u"FrameWidth"_qs, u"FrameLines"_qs,  u"FrameStyle"_qs, u"Left"_qs,
          u"Top"_qs,         u"Width"_qs,      u"Height"_qs,      u"Picture"_qs,    u"ShowMode"_qs};
}

QString TfrPictureViewAsInspectable::GetPropertyText(const QString& PropName) const {
  // A picture has no text form. This fixed placeholder is returned whether or not one is present,
  // and the setter refuses the property; GetValue makes the distinction for display.
  if (PropName == u"Picture"_qs) return u"(TPicture)"_qs;
  if (PropName == u"ShowMode"_qs) {
    switch (View->PictureMode) {
    case TLmxPictureMode::StretchProportional: return u"smAdjustSize"_qs;
    case TLmxPictureMode::StretchFill: return u"smAdjustBounds"_qs;
    case TLmxPictureMode::Normal: break;
    }
    return u"smOriginal"_qs;
  }
  return TfrViewAsInspectable::GetPropertyText(PropName);
}

bool TfrPictureViewAsInspectable::SetPropertyText(const QString& PropName, const QString& Text) {
  if (PropName == u"Picture"_qs) return false;
  if (PropName != u"ShowMode"_qs) return TfrViewAsInspectable::SetPropertyText(PropName, Text);
  // These words mirror the ones GetPropertyText returns. Unlike the text alignments, an unknown
  // word is refused and the mode stays as it was.
  if (Text == u"smAdjustSize"_qs) View->PictureMode = TLmxPictureMode::StretchProportional;
  else if (Text == u"smAdjustBounds"_qs) View->PictureMode = TLmxPictureMode::StretchFill;
  else if (Text == u"smOriginal"_qs) View->PictureMode = TLmxPictureMode::Normal;
  else return false;
  Changed();
  return true;
}

bool TfrPictureViewAsInspectable::CallEditor(const QString& PropName, bool& CallDefault) {
  // Without a handler the picture takes the base class path, which ends with a request for the
  // default editor.
  if (PropName != u"Picture"_qs || !OnEditPicture) return TfrViewAsInspectable::CallEditor(PropName, CallDefault);
  CallDefault = false;
  bool changed = false;
  OnEditPicture(*this, changed);
  return changed;
}

bool TfrPictureViewAsInspectable::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"Picture"_qs) return TfrViewAsInspectable::GetEnableExternalEditor(PropName, Enabled);
  Enabled = true;
  return true;
}

TLmxButtonType TfrPictureViewAsInspectable::GetButtonType(const QString& PropName) {
  if (PropName == u"Picture"_qs) return TLmxButtonType::Dialog;
  if (PropName == u"ShowMode"_qs) return TLmxButtonType::DropDown;
  return TfrViewAsInspectable::GetButtonType(PropName);
}

void TfrPictureViewAsInspectable::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"ShowMode"_qs) {
    // The remainder keeps the index inside the list for a mode number beyond its end.
    Text = ShowModeNames()[static_cast<int>(View->PictureMode) % ShowModeNames().size()];
  } else if (PropName == u"Picture"_qs) {
    // A data field alone is enough for "(Bild)", even when no picture data is stored; "(Leer)"
    // needs both to be empty.
    Text = !GetDataField().isEmpty() || !View->PictureData.empty() ? u"(Bild)"_qs : u"(Leer)"_qs;
  } else {
    TfrViewAsInspectable::GetValue(PropName, Text);
  }
}

QStringList TfrPictureViewAsInspectable::GetValuesList(const QString& PropName) {
  return PropName == u"ShowMode"_qs ? ShowModeNames() : TfrViewAsInspectable::GetValuesList(PropName);
}

bool TfrPictureViewAsInspectable::GetReadOnly(const QString& PropName) {
  // The text in the cell is only a placeholder, so typing over it could not set a picture.
  return PropName == u"Picture"_qs || TfrViewAsInspectable::GetReadOnly(PropName);
}

bool TfrPictureViewAsInspectable::SetValue(const QString& PropName, const QString& Value) {
  if (PropName != u"ShowMode"_qs) return TfrViewAsInspectable::SetValue(PropName, Value);
  // Parallel to ShowModeNames: entry 1, "GrößeAnpassen", leads to "smAdjustSize" and so to
  // StretchProportional. Both lists have to be changed together.
  static const QString modes[] = {u"smOriginal"_qs, u"smAdjustSize"_qs, u"smAdjustBounds"_qs};
  const auto index = ShowModeNames().indexOf(Value);
  // An unknown label writes nothing, yet the property still counts as handled.
  if (index >= 0) SetPropertyText(PropName, modes[index]);
  return true;
}

// ---- band

std::vector<QString> TfrBandViewAsInspectable::PublishedProperties() const {
  // This is the full list for a band; Filter then drops the names that do not apply to its current
  // type. Left and Top are not offered.
  return {u"ElementType"_qs, u"Name"_qs,      u"Height"_qs,      u"Width"_qs,   u"BandType"_qs,
          u"ChildBand"_qs,   u"Columns"_qs,   u"ColumnGap"_qs,   u"ColumnWidth"_qs, u"DataSet"_qs,
          u"GroupCondition"_qs, u"NewPageAfter"_qs};
}

QString TfrBandViewAsInspectable::GetPropertyText(const QString& PropName) const {
  const auto& b = *Band;
  if (PropName == u"ElementType"_qs) return GetElementType();
  if (PropName == u"Name"_qs) return Str(b.Name);
  if (PropName == u"Height"_qs) return QString::number(ToUnits(b.Bounds.Height));
  if (PropName == u"Width"_qs) return QString::number(ToUnits(b.Bounds.Width));
  // The stored form is the type number. GetValue turns it into a readable name.
  if (PropName == u"BandType"_qs) return QString::number(BandType());
  if (PropName == u"ChildBand"_qs) return Str(b.ChildBand);
  if (PropName == u"Columns"_qs) return QString::number(b.Columns);
  if (PropName == u"ColumnGap"_qs) return QString::number(ToUnits(b.ColumnGap));
  if (PropName == u"ColumnWidth"_qs) return QString::number(ToUnits(b.ColumnWidth));
  if (PropName == u"DataSet"_qs) {
    const QString dataSet = Str(b.DataSet);
    // The model keeps data set names with the prefix "FR_", which is hidden from the user:
    // "FR_Kunden" reads as "Kunden" and the setter adds the prefix again. A name without the
    // prefix is shown unchanged.
    return dataSet.startsWith(u"FR_"_qs) ? dataSet.mid(3) : dataSet;
  }
  if (PropName == u"GroupCondition"_qs) return Str(b.Condition);
  if (PropName == u"NewPageAfter"_qs) return BoolText(b.Has(nvx::report::LmxBandFlag::StartNewPage));
  return {};
}

// Built like the setter for views: text properties first, then one IntOfText for all numeric ones
// below it. A refused text leaves the band as it was.
bool TfrBandViewAsInspectable::SetPropertyText(const QString& PropName, const QString& Text) {
  auto& b = *Band;
  int32_t number = 0;
  if (PropName == u"Name"_qs) {
    b.Name = Text.toStdU16String();
    return true;
  }
  if (PropName == u"ChildBand"_qs) {
    b.ChildBand = Text.toStdU16String();
    return true;
  }
  if (PropName == u"DataSet"_qs) {
    b.DataSet = (u"FR_"_qs + Text).toStdU16String();
  } else if (PropName == u"GroupCondition"_qs) {
    b.Condition = Text.toStdU16String();
  } else if (PropName == u"NewPageAfter"_qs) {
    bool on = false;
    if (!BoolOfText(Text, on)) return false;
    // Changes only the page break bit; the other flags of the band are kept.
    b.Flags =
        on ? (b.Flags | nvx::report::LmxBandFlag::StartNewPage) : (b.Flags & ~nvx::report::LmxBandFlag::StartNewPage);
  } else if (!IntOfText(Text, number)) {
    return false;
  } else if (PropName == u"Height"_qs) {
    b.Bounds.Height = ToPixels(number);
  } else if (PropName == u"Width"_qs) {
    b.Bounds.Width = ToPixels(number);
  } else if (PropName == u"BandType"_qs) {
    // Writes b.Kind directly, which works because the lookup leaves it alone when the number has
    // no matching kind.
    if (!LmxBandKindOfType(number, b.Kind)) return false;
  } else if (PropName == u"Columns"_qs) {
    // A band has at least one column. The limits are tested before the assignment, so 0 is refused
    // and the old count stays.
    if (number < 1 || number > nvx::report::kLmxMaxBandColumns) return false;
    b.Columns = number;
  } else if (PropName == u"ColumnGap"_qs || PropName == u"ColumnWidth"_qs) {
    // Zero is allowed for both lengths, a negative one is not.
    if (number < 0) return false;
    (PropName == u"ColumnGap"_qs ? b.ColumnGap : b.ColumnWidth) = ToPixels(number);
  } else {
    return false;
  }
  Changed();
  return true;
}

bool TfrBandViewAsInspectable::CallEditor(const QString& PropName, bool& CallDefault) {
  // Skips straight to the shared adapter, whose answer is to ask for the default editor.
  if (PropName != u"GroupCondition"_qs || !OnEditGroupCondition)
    return TLmxReportAdapter::CallEditor(PropName, CallDefault);
  CallDefault = false;
  bool changed = false;
  OnEditGroupCondition(*this, changed);
  return changed;
}

bool TfrBandViewAsInspectable::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"GroupCondition"_qs) return TLmxReportAdapter::GetEnableExternalEditor(PropName, Enabled);
  Enabled = true;
  return true;
}

TLmxButtonType TfrBandViewAsInspectable::GetButtonType(const QString& PropName) {
  if (IsOneOf(PropName, {u"DataSet", u"ChildBand"})) return TLmxButtonType::DropDown;
  if (PropName == u"GroupCondition"_qs) return TLmxButtonType::Dialog;
  return TLmxReportAdapter::GetButtonType(PropName);
}

void TfrBandViewAsInspectable::GetValue(const QString& PropName, QString& Text) {
  // Uses the band's current type and ignores the incoming text.
  if (PropName == u"BandType"_qs) Text = LmxBandTypeName(BandType());
  else TLmxReportAdapter::GetValue(PropName, Text);
}

QStringList TfrBandViewAsInspectable::GetValuesList(const QString& PropName) {
  // Both lists are requested from the designer on each call and are not kept here, so they follow
  // its current answer.
  if (PropName == u"DataSet"_qs) return Designer->TableIdents();
  if (PropName == u"ChildBand"_qs) return Designer->ChildBandNames();
  return TLmxReportAdapter::GetValuesList(PropName);
}

bool TfrBandViewAsInspectable::Filter(const QString& PropName) {
  // The answer depends on the current band type, so the visible properties can differ after
  // BandType has been changed.
  return TLmxReportAdapter::Filter(PropName) && LmxBandShowsProperty(BandType(), PropName);
}

bool TfrBandViewAsInspectable::GetReadOnly(const QString& PropName) {
  return IsOneOf(PropName, {u"BandType", u"GroupCondition", u"DataSet"}) || TLmxReportAdapter::GetReadOnly(PropName);
}

// ---- page

std::vector<QString> TfrPageAsInspectable::PublishedProperties() const {
  return {u"ColumnGap"_qs,   u"Columns"_qs,     u"MarginBottom"_qs, u"MarginLeft"_qs, u"MarginRight"_qs,
          u"MarginTop"_qs,   u"Orientation"_qs, u"PaperFormat"_qs,  u"MarginsAdjust"_qs};
}

// Single place that links the page's length properties to their fields, used for reading and
// writing. It returns the value converted from tenths and hands out the field's address through
// Field, which may be null if not wanted. For any other property the address is null and the
// result 0.
int32_t TfrPageAsInspectable::TenthsField(const QString& PropName, int32_t** Field) const {
  auto& p = *Page;
  int32_t* field = PropName == u"ColumnGap"_qs      ? &p.ColumnGap
                   : PropName == u"MarginBottom"_qs ? &p.MarginBottom
                   : PropName == u"MarginLeft"_qs   ? &p.MarginLeft
                   : PropName == u"MarginRight"_qs  ? &p.MarginRight
                   : PropName == u"MarginTop"_qs    ? &p.MarginTop
                                                    : nullptr;
  if (Field != nullptr) *Field = field;
  return field == nullptr ? 0 : nvx::report::LmxTenthsToUnits(*field);
}

QString TfrPageAsInspectable::GetPropertyText(const QString& PropName) const {
  int32_t* field = nullptr;
  const int32_t pixels = TenthsField(PropName, &field);
  // The pointer decides, not the number, because 0 is also a valid margin. The value goes from
  // tenths to the pixel measure and from there to the displayed unit.
  if (field != nullptr) return QString::number(ToUnits(pixels));
  if (PropName == u"Columns"_qs) return QString::number(Page->Columns);
  if (PropName == u"Orientation"_qs) {
    return Page->Orientation == nvx::report::TLmxOrientation::Landscape ? u"poLandscape"_qs : u"poPortrait"_qs;
  }
  if (PropName == u"PaperFormat"_qs) return LmxPaperNameOfCode(Page->PaperCode);
  // The property is the opposite of the model flag: "True" means that UseMargins is off. The
  // setter inverts it in the same way.
  if (PropName == u"MarginsAdjust"_qs) return BoolText(!Page->UseMargins);
  return {};
}

bool TfrPageAsInspectable::SetPropertyText(const QString& PropName, const QString& Text) {
  auto& p = *Page;
  int32_t* field = nullptr;
  // Called only for the field address; the converted value is not needed for writing.
  TenthsField(PropName, &field);
  int32_t number = 0;
  if (field != nullptr) {
    if (!IntOfText(Text, number)) return false;
    *field = nvx::report::LmxUnitsToTenths(ToPixels(number));
  } else if (PropName == u"Columns"_qs) {
    if (!IntOfText(Text, number)) return false;
    p.Columns = number;
  } else if (PropName == u"Orientation"_qs) {
    // Any text other than "poLandscape" means portrait.
    const auto orientation = Text == u"poLandscape"_qs ? nvx::report::TLmxOrientation::Landscape
                                                       : nvx::report::TLmxOrientation::Portrait;
    // Width and height are exchanged only when the orientation really changes; otherwise choosing
    // landscape twice would turn the sheet back. A page of 210 by 297 becomes 297 by 210. The
    // comparison needs the old orientation, so the assignment has to come after it.
    if (orientation != p.Orientation) std::swap(p.PaperWidth, p.PaperHeight);
    p.Orientation = orientation;
  } else if (PropName == u"PaperFormat"_qs) {
    int32_t code = 0;
    // An unknown paper name is refused before size or code is touched.
    if (!LmxPaperCodeOfName(Text, code)) return false;
    for (const auto& size : nvx::reporting::PaperSizes()) {
      if (size.Code != code) continue;
      const bool landscape = p.Orientation == nvx::report::TLmxOrientation::Landscape;
      // The listed sizes are taken as upright, so a landscape page swaps them and keeps its
      // orientation when the format changes.
      p.PaperWidth = landscape ? size.Height : size.Width;
      p.PaperHeight = landscape ? size.Width : size.Height;
    }
    p.PaperCode = code;
  } else if (PropName == u"MarginsAdjust"_qs) {
    bool adjust = false;
    if (!BoolOfText(Text, adjust)) return false;
    p.UseMargins = !adjust;
  } else {
    return false;
  }
  Designer->RedrawPage();
  Designer->MarkModified();
  return true;
}

// The page has no editors of its own, so each property is left to the default one.
bool TfrPageAsInspectable::CallEditor(const QString&, bool& CallDefault) {
  CallDefault = true;
  return false;
}

bool TfrPageAsInspectable::GetEnableExternalEditor(const QString&, bool& Enabled) {
  // Unlike the shared adapter, this one clears Enabled even though it reports that it has no
  // answer.
  Enabled = false;
  return false;
}

TLmxButtonType TfrPageAsInspectable::GetButtonType(const QString& PropName) {
  return IsOneOf(PropName, {u"Orientation", u"PaperFormat"}) ? TLmxButtonType::DropDown : TLmxButtonType::None;
}

void TfrPageAsInspectable::GetValue(const QString& PropName, QString& Text) {
  // Only the orientation needs translating; the paper format's stored text is already the name to
  // display.
  if (PropName == u"Orientation"_qs) {
    Text = Page->Orientation == nvx::report::TLmxOrientation::Landscape ? u"Querformat"_qs : u"Hochformat"_qs;
  }
}

QStringList TfrPageAsInspectable::GetValuesList(const QString& PropName) {
  if (PropName == u"Orientation"_qs) return {u"Hochformat"_qs, u"Querformat"_qs};
  if (PropName == u"PaperFormat"_qs) return LmxPaperNames();
  return {};
}

// Name is hidden as well as Tag, and GetPropertyText has no text for either.
bool TfrPageAsInspectable::Filter(const QString& PropName) { return PropName != u"Tag"_qs && PropName != u"Name"_qs; }

bool TfrPageAsInspectable::GetReadOnly(const QString&) { return false; }

bool TfrPageAsInspectable::SetValue(const QString& PropName, const QString& Value) {
  // False leaves the text to the caller. For PaperFormat no translation is needed, since its list
  // holds the same names SetPropertyText accepts.
  if (PropName != u"Orientation"_qs) return false;
  // Going through SetPropertyText keeps the exchange of width and height in one place. Any other
  // text changes nothing but counts as handled.
  if (Value == u"Hochformat"_qs) SetPropertyText(PropName, u"poPortrait"_qs);
  else if (Value == u"Querformat"_qs) SetPropertyText(PropName, u"poLandscape"_qs);
  return true;
}

} // namespace designers
