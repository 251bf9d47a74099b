/*
 * Implements the parts of the form model that need no stream: fonts and names, creation and
 * copying of elements, and searches over the tree. A form owns pages, pages own elements, and an
 * element may hold further pages or a whole sub-form, so name searches recurse through all these
 * levels. Path changes are handed down the same way, from form to page to element, where the
 * element's class decides whether anything happens. Elements are made from their stored type code,
 * and new names are checked against the entire form. Texts are single bytes of code page 1252,
 * which is why umlauts appear as escapes.
 */
#include "forms/model/LmxMask.h"

#include <charconv>
#include <cmath>
#include <typeinfo>

#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/CommaText.h"
#include "platform/ui/UiColor.h"

namespace nvx::forms {

using dataset::TNvxDataType;

// ---- formats

int32_t TLmxFormat::GetPointSize() const noexcept {
  // Heights are tenths of a millimetre, 254 to the inch, and points are 72 to the inch. The sign
  // is kept: the default height -35 gives -9.92, rounded to -10.
  return static_cast<int32_t>(std::lround(Font.Height / 254.0 * 72.0));
}

void TLmxFormat::SetPointSize(int32_t Points) noexcept {
  // Rounds to whole tenths of a millimetre: -10 points give -35.28, stored as -35, which
  // GetPointSize turns back into -10.
  Font.Height = static_cast<int16_t>(std::lround(Points * 254.0 / 72.0));
}

std::string TLmxFormat::Description() const {
  // The size is negated because character heights are negative: a height of -35 is shown as "10
  // pt".
  std::string text = Name + " (" + Font.FaceName + " " + std::to_string(-GetPointSize()) + " pt";
  if (Font.Weight >= kFontBoldWeight) text += ", fett";
  if (Font.Italic) text += ", kursiv";
  if (Font.Underline) text += ", unterstrichen";
  if (Font.StrikeOut) text += ", durchgestrichen";
  return text + ", " + platform::ui::ColorName(Color) + ")";
}

TLmxFontSpec TLmxFormat::CreateFont() const {
  // PointSize keeps the sign of the stored height. Weight is reduced to a yes or no at 700, so a
  // weight of 600 comes out as not bold.
  return {Font.FaceName, -GetPointSize(), Color, Font.Weight >= kFontBoldWeight, Font.Italic != 0,
          Font.Underline != 0, Font.StrikeOut != 0};
}

std::string ParagraphFormatName(int32_t Index) {
  if (Index <= 0) return "Standard";
  // The literal is split because a hex escape takes in all hex digits that follow; joined, the
  // "be" of the word would become part of the character code.
  if (Index <= 6) return "\xDC" "berschrift " + std::to_string(Index);
  if (Index == 7) return "Flie\xDF" "text";
  if (Index <= 11) return "Liste " + std::to_string(Index - 7);
  return "Schriftart " + std::to_string(Index - 10);
}

// ---- element factory and names

TLmxMaskElement::TLmxMaskElement(int16_t TypeCode, int16_t SubKind) : TypeCode(TypeCode), SubKind(SubKind) {}

// Two virtual steps: NewOfSameClass makes the concrete class, AssignElement fills it. A new
// element class with its own settings has to override both. The copy also has the same Name, so it
// needs another one before it joins the same form.
std::unique_ptr<TLmxMaskElement> TLmxMaskElement::Clone() const {
  auto copy = NewOfSameClass();
  copy->AssignElement(*this);
  return copy;
}

void TLmxMaskElement::AssignElement(const TLmxMaskElement& Source) {
  // The classes must be identical, not merely related: a frame element is refused as the source
  // for a label, although it derives from it.
  if (typeid(Source) != typeid(*this)) throw platform::EInvalidCast();
  Name = Source.Name;
  Hint = Source.Hint;
  Left = Source.Left;
  Top = Source.Top;
  Right = Source.Right;
  Bottom = Source.Bottom;
  FrameCode = Source.FrameCode;
  Color = Source.Color;
  FontNo = Source.FontNo;
  ElementByte = Source.ElementByte;
  Visible = Source.Visible;
  TypeCode = Source.TypeCode;
  SubKind = Source.SubKind;
  Anchors = Source.Anchors;
}

// Elements without file names need nothing here; classes that hold paths or pages override the
// pair.
void TLmxMaskElement::ResolvePaths(std::string_view) {}
void TLmxMaskElement::RelativizePaths(std::string_view) {}

// Callers must test for null before using the result, since a subreport code yields no element and
// no exception. Code 0, which DefaultElementType returns for an unknown data type, ends in the
// exception.
std::unique_ptr<TLmxMaskElement> CreateMaskElement(int16_t TypeCode) {
  switch (TypeCode) {
    case etInput: return std::make_unique<TLmxInputField>();
    case etPicture: return std::make_unique<TLmxPictureField>();
    case etYesNo: return std::make_unique<TLmxYesNoField>();
    case etSelection: return std::make_unique<TLmxSelectionField>();
    case etRadioAlias: {
      auto radio = std::make_unique<TLmxSelectionField>();
      // The alias shares the class of the selection field; SubKind 4 is what makes it a radio
      // group instead of a combo box.
      radio->SubKind = 4;
      return radio;
    }
    case etLink: return std::make_unique<TLmxLinkField>();
    case etDateTime:
    case etDateTimeAlias: return std::make_unique<TLmxDateTimePickerField>();
    case etAutoNo: return std::make_unique<TLmxAutoNoField>();
    case etMemo: return std::make_unique<TLmxMemoField>();
    case etRelation: return std::make_unique<TLmxRelationField>();
    case etPageControl: return std::make_unique<TLmxPageControlElement>();
    case etCard: return std::make_unique<TLmxCardElement>();
    case etTimer: return std::make_unique<TLmxTimerElement>();
    case etHTMLCommand: return std::make_unique<TLmxHTMLCommand>();
    case etFormattedText: return std::make_unique<TLmxFormattedTextElement>();
    case etReference: return std::make_unique<TLmxReferenceElement>();
    case etLine: return std::make_unique<TLmxLineElement>();
    case etFormat: return std::make_unique<TLmxFormatElement>();
    case etSubreport: return nullptr;
    case etMacro: return std::make_unique<TLmxMacroField>();
    case etLogo: return std::make_unique<TLmxLogoField>();
    case etExpression: return std::make_unique<TLmxExpressionElement>();
    case etLabel: return std::make_unique<TLmxLabelElement>();
    case etFrame: return std::make_unique<TLmxFrameElement>();
    case etConnection: return std::make_unique<TLmxConnectionField>();
    default: break;
  }
  throw ELmxMask("Unbekannter Typ f\xFCr Maskenelement " + std::to_string(TypeCode) + ".");
}

int16_t DefaultElementType(TNvxDataType DataType) noexcept {
  switch (DataType) {
    case TNvxDataType::dtUnknown: return 0;
    case TNvxDataType::dtBoolean: return etYesNo;
    case TNvxDataType::dtDate:
    case TNvxDataType::dtDateTime: return etDateTime;
    case TNvxDataType::dtMemo:
    case TNvxDataType::dtWideMemo: return etMemo;
    case TNvxDataType::dtEnum: return etSelection;
    case TNvxDataType::dtAutoInc: return etAutoNo;
    case TNvxDataType::dtLink: return etLink;
    case TNvxDataType::dtBlob: return etPicture;
    case TNvxDataType::dtRelation: return etRelation;
    default: break;
  }
  // Data types without a case above get a plain input field, as dtString does. Values at or beyond
  // the number of known types get 0 instead, which CreateMaskElement refuses.
  return static_cast<int>(DataType) >= dataset::kNvxDataTypeCount ? 0 : etInput;
}

std::string ElementTypeName(int16_t TypeCode) {
  // The position in the table is the type code plus 16, so the order must follow the codes: -16 is
  // entry 0, -6 is entry 10, "Schalter", and 10 is the last, entry 26. Code 0 has an empty entry
  // to keep the positions aligned.
  static constexpr const char* kNames[] = {
      "Notebook", "DatumZeit", "WMLDeck", "Zeitgeber", "HTMLKommando", "Text", "Referenz", "Linie",
      "Format", "Subreport", "Schalter", "Logo", "Formel", "Beschriftung", "Rahmen", "Tabelle",
      "", "Alphanummerisch", "BildSound", "JaNein", "Auswahl", "Radio", "Link", "DatumZeit",
      "AutoNummer", "Memo", "Relation"};
  if (TypeCode < -16 || TypeCode > 10) return {};
  return kNames[TypeCode + 16];
}

// ---- pages

TLmxMaskPage::~TLmxMaskPage() = default;

void TLmxMaskPage::AddElement(std::unique_ptr<TLmxMaskElement> Element) { Elements.push_back(std::move(Element)); }

TLmxMaskElement& TLmxMaskPage::GetElement(int32_t Index) const {
  // The negative test has to come before the conversion to size_t, which would turn -1 into a huge
  // index.
  if (Index < 0 || Index >= ElementCount()) throw platform::EListError(Index);
  return *Elements[static_cast<size_t>(Index)];
}

namespace {

bool SameNameIgnoringCase(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (NvxUpCase(A[i]) != NvxUpCase(B[i])) return false;
  return true;
}

} // namespace

// The search goes depth first: an element's own pages and sub-form are searched before its next
// sibling. A field inside a page control thus wins over a field of the same name that stands later
// on the outer page.
TLmxMaskElement* TLmxMaskPage::FindElement(std::string_view Name) const {
  for (const auto& element : Elements) {
    if (SameNameIgnoringCase(element->Name, Name)) return element.get();
    for (TLmxMaskPage* page : element->ChildPages())
      if (auto* found = page->FindElement(Name)) return found;
    if (const TLmxMask* subForm = element->SubForm())
      if (auto* found = subForm->FindElement(Name)) return found;
  }
  return nullptr;
}

void TLmxMaskPage::ResolvePaths(std::string_view Folder) {
  for (auto& element : Elements) element->ResolvePaths(Folder);
}

void TLmxMaskPage::RelativizePaths(std::string_view Folder) {
  for (auto& element : Elements) element->RelativizePaths(Folder);
}

// ---- the form

TLmxMask::TLmxMask()
    : MenuFilter(std::make_unique<TMenuFilter>()),
      ToolbarFilter(std::make_unique<TToolbarFilter>()),
      AccelFilter(std::make_unique<TAccelFilter>()) {}

TLmxMask::~TLmxMask() = default;

void TLmxMask::AddPage(std::unique_ptr<TLmxMaskPage> Page) { Pages.push_back(std::move(Page)); }

TLmxMaskPage& TLmxMask::GetPage(int32_t Index) const {
  if (Index < 0 || Index >= PageCount()) throw platform::EListError(Index);
  return *Pages[static_cast<size_t>(Index)];
}

TLmxFormat& TLmxMask::GetFormat(int32_t Index) {
  // An element's FontNo may point past the list, for instance in a form without formats; that
  // raises the exception here.
  if (Index < 0 || Index >= FormatCount()) throw platform::EListError(Index);
  return *Formats[static_cast<size_t>(Index)];
}

TColor TLmxMask::GetCustomColor(int32_t Index) const {
  // The palette has a fixed 16 entries, so valid indexes are 0 to 15 in every form.
  if (Index < 0 || Index >= CustomColorCount()) throw platform::EListError(Index);
  return CustomColors[static_cast<size_t>(Index)];
}

void TLmxMask::SetCustomColor(int32_t Index, TColor Color) {
  if (Index < 0 || Index >= CustomColorCount()) throw platform::EListError(Index);
  CustomColors[static_cast<size_t>(Index)] = Color;
}

TLmxMaskElement* TLmxMask::FindElement(std::string_view Name) const {
  for (const auto& page : Pages)
    if (auto* found = page->FindElement(Name)) return found;
  return nullptr;
}

// Takes the lowest free number, so gaps are filled: with "Memo1" and "Memo3" present the result is
// "Memo2". Names inside page controls and sub-forms count as used, whatever their case. Nothing is
// reserved: a second call before the element has been named and added returns the same name.
std::string TLmxMask::MakeElementName(const TLmxMaskElement& Element) const {
  const std::string base = ElementTypeName(Element.TypeCode);
  for (int i = 1;; ++i) {
    std::string name = base + std::to_string(i);
    if (!FindElement(name)) return name;
  }
}

void TLmxMask::ResolvePaths(std::string_view Folder) {
  for (auto& page : Pages) page->ResolvePaths(Folder);
}

void TLmxMask::RelativizePaths(std::string_view Folder) {
  for (auto& page : Pages) page->RelativizePaths(Folder);
}

namespace {

std::string UpperCased(std::string_view Text) {
  std::string upper(Text);
  NvxUpperCaseInPlace(upper);
  return upper;
}

int32_t IntegerSetting(std::string_view Value) {
  int32_t number = 0;
  const auto* end = Value.data() + Value.size();
  const auto [ptr, error] = std::from_chars(Value.data(), end, number);
  // The whole text must be a number. A leading minus is accepted, but a plus sign, blanks,
  // trailing characters as in "12 " and values beyond 32 bits all raise the exception.
  if (Value.empty() || error != std::errc() || ptr != end)
    throw platform::EConvertError("'" + std::string(Value) + "' is not a valid integer value");
  return number;
}

} // namespace

// Names that match no branch are ignored without an error. For SHOWTABS, any value other than
// TRUE, in whatever case, switches the tabs off.
void TLmxMask::SetPropertyByName(std::string_view Name, std::string_view Value) {
  const std::string name = UpperCased(Name);
  if (name == "ONOPEN") OnOpen = Value;
  else if (name == "ONCLOSE") OnClose = Value;
  else if (name == "ONENTER") OnEnter = Value;
  else if (name == "ONLEAVE") OnLeave = Value;
  else if (name == "ONAFTERLEAVE") OnAfterLeave = Value;
  else if (name == "SHOWTABS") ShowTabs = UpperCased(Value) == "TRUE" ? -1 : 0;
  else if (name == "TABFORMAT") TabFormat = 0;
  else if (name == "TABLEPAGE") TablePage = static_cast<int16_t>(IntegerSetting(Value));
  else if (name == "VALIDITYCONDITION") ValidityCondition = Value;
  else if (name == "VALIDITYERRORMESSAGE") ValidityErrorMessage = Value;
  else if (name == "HEIGHT" || name == "WIDTH") {
    // Parsed once before the loop, so a malformed number raises before any page has changed.
    const auto size = static_cast<int16_t>(IntegerSetting(Value));
    // The size goes to the pages the form has at this moment, so they must be added first; the
    // form itself keeps no size. Pages inside page controls are not touched.
    for (auto& page : Pages) (name == "HEIGHT" ? page->Height : page->Width) = size;
  }
}

// Appends to what is there, so a second call gives 16 formats, and indexes already used by
// elements keep their meaning.
void TLmxMask::CreateDefaultFormats() {
  // The position is the paragraph format index, and negative sizes give character heights. Index
  // 1, "Überschrift 1", gets -24 points, stored as a height of -85.
  static constexpr int32_t kPoints[] = {-10, -24, -18, -14, -12, -10, -8, -8};
  for (int32_t index = 0; index < 8; ++index) {
    auto format = std::make_unique<TLmxFormat>();
    format->Name = ParagraphFormatName(index).substr(0, kFormatNameLength);
    format->Font.FaceName = "Arial";
    format->SetPointSize(kPoints[index]);
    Formats.push_back(std::move(format));
  }
}

} // namespace nvx::forms
