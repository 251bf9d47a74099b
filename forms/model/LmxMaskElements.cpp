// The bodies of the elements that are not bound to a column: texts, lines,
// buttons, logos, connection fields, page controls, cards, timers, HTML
// commands and format markers.

#include <algorithm>

#include "forms/model/LmxMaskIO.h"
#include "forms/model/LmxMaskVersions.h"
#include "foundation/hvUtils.h"

namespace nvx::forms {

using namespace io;

namespace {

// The cast is to a reference, so a source of another class throws std::bad_cast instead of giving
// a null. Classes derived from T pass, which lets the base class steps of an AssignElement chain
// use it on the same source.
template <typename T>
const T& SameClass(const TLmxMaskElement& Source) {
  return dynamic_cast<const T&>(Source);
}

// Largest piece read in one go. A stored line can reach 256 bytes, when a piece ends in CR and
// takes one more byte along.
constexpr int kFormattedChunk = 255;
constexpr uint8_t kCarriageReturn = 13;

} // namespace

// ---- text elements

void TLmxTextElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxTextElement>(Source);
  Alignment = source.Alignment;
  LineCount = source.LineCount;
}

// Each ReadFromStream has to take the fields in the order and width in which the matching
// WriteToStream puts them, base class first; the stream holds no field names to recover by.
void TLmxTextElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  Alignment = ReadU8(Stream);
  LineCount = ReadU8(Stream);
}

// Writing takes no version: it produces one layout, and only the reading side tells older layouts
// apart.
void TLmxTextElement::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteU8(Stream, Alignment);
  WriteU8(Stream, LineCount);
}

TLmxFormattedTextElement::TLmxFormattedTextElement() : TLmxTextElement(etFormattedText, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxFormattedTextElement::NewOfSameClass() const {
  return std::make_unique<TLmxFormattedTextElement>();
}

void TLmxFormattedTextElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxTextElement::AssignElement(Source);
  Lines = SameClass<TLmxFormattedTextElement>(Source).Lines;
}

// The text is stored as one byte count followed by the bytes, so the entries of Lines are pieces
// of up to 255 bytes and not lines split at each line break. 600 bytes become pieces of 255, 255
// and 90; if byte 255 is a CR, they become 256, 255 and 89.
void TLmxFormattedTextElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxTextElement::ReadFromStream(Stream, Version);
  Lines.clear();
  const int32_t length = ReadI32(Stream);
  // A negative length, or one beyond what the stream still holds, is refused before any piece is
  // allocated. A length of zero is valid and leaves Lines empty.
  if (length < 0 || length > Stream.GetSize() - Stream.Position()) throw platform::EReadError();
  int32_t remaining = length;
  // Each round takes at least one byte, so the loop ends and chunk.back() has a character to look
  // at.
  while (remaining > 0) {
    std::string chunk(static_cast<size_t>(std::min(remaining, kFormattedChunk)), '\0');
    Stream.ReadBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
    remaining -= static_cast<int32_t>(chunk.size());
    // A chunk ending in CR takes its LF along; never past the text's length.
    if (static_cast<uint8_t>(chunk.back()) == kCarriageReturn && remaining > 0) {
      // The next byte is taken whatever it is, without a test for LF, and it counts against the
      // remaining length.
      chunk.push_back(static_cast<char>(ReadU8(Stream)));
      --remaining;
    }
    Lines.push_back(std::move(chunk));
  }
}

// Only the total length is stored, with no marks between the entries. Lines of 3 and 4 bytes write
// a length of 7 and are read back as one piece of 7.
void TLmxFormattedTextElement::WriteToStream(platform::Stream& Stream) const {
  TLmxTextElement::WriteToStream(Stream);
  size_t length = 0;
  for (const auto& line : Lines) length += line.size();
  WriteI32(Stream, static_cast<int32_t>(length));
  for (const auto& line : Lines) Stream.WriteBuffer(line.data(), static_cast<int32_t>(line.size()));
}

std::vector<std::string> TLmxFormattedTextElement::LineTexts() const {
  std::vector<std::string> texts;
  // Cuts each entry at its first zero byte. Without one, find returns npos and substr gives the
  // whole entry. Lines itself keeps all bytes, so writing is not affected.
  for (const auto& line : Lines) texts.push_back(line.substr(0, line.find('\0')));
  return texts;
}

TLmxLabelElement::TLmxLabelElement() : TLmxTextElement(etLabel, 0) {}
// Lets a derived class such as TLmxFrameElement keep the label's fields under its own type code.
TLmxLabelElement::TLmxLabelElement(int16_t TypeCode) : TLmxTextElement(TypeCode, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxLabelElement::NewOfSameClass() const {
  return std::make_unique<TLmxLabelElement>();
}

void TLmxLabelElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxTextElement::AssignElement(Source);
  Caption = SameClass<TLmxLabelElement>(Source).Caption;
}

void TLmxLabelElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxTextElement::ReadFromStream(Stream, Version);
  Caption = ReadStr(Stream);
}

void TLmxLabelElement::WriteToStream(platform::Stream& Stream) const {
  TLmxTextElement::WriteToStream(Stream);
  WriteStr(Stream, Caption);
}

TLmxFrameElement::TLmxFrameElement() : TLmxLabelElement(etFrame) {}

// Without this override a frame would create a plain label, with the type code of a label.
std::unique_ptr<TLmxMaskElement> TLmxFrameElement::NewOfSameClass() const {
  return std::make_unique<TLmxFrameElement>();
}

// ---- expressions and references

namespace {

constexpr int16_t kFormulaNone = 0;
constexpr int16_t kFormulaText = 1;

[[noreturn]] void RaiseUnknownFormulaKind() {
  // The byte FC is the u umlaut in Windows-1252, so the message is not UTF-8. The escape ends at
  // the r because r is no hex digit; a following letter from a to f would be swallowed by it.
  throw ELmxMask("Unbekannter Typ f\xFCr automatischen Eintrag eines Formelelements.");
}

} // namespace

TLmxExpressionElement::TLmxExpressionElement() : TLmxTextElement(etExpression, 0) {}
TLmxExpressionElement::TLmxExpressionElement(int16_t TypeCode) : TLmxTextElement(TypeCode, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxExpressionElement::NewOfSameClass() const {
  return std::make_unique<TLmxExpressionElement>();
}

void TLmxExpressionElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxTextElement::AssignElement(Source);
  const auto& source = SameClass<TLmxExpressionElement>(Source);
  DecNum = source.DecNum;
  FormulaKind = source.FormulaKind;
  Formula = source.Formula;
}

// The formula string is in the stream only for the kind kFormulaText; for kFormulaNone nothing
// follows. Any other kind ends the read with an exception, as it is not known what comes next.
void TLmxExpressionElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxTextElement::ReadFromStream(Stream, Version);
  DecNum = ReadI16(Stream);
  FormulaKind = ReadI16(Stream);
  if (FormulaKind == kFormulaText)
    Formula = ReadStr(Stream);
  else if (FormulaKind != kFormulaNone)
    RaiseUnknownFormulaKind();
}

void TLmxExpressionElement::WriteToStream(platform::Stream& Stream) const {
  // Checked before the base class writes, so an unknown kind leaves the stream without a
  // half-written element.
  if (FormulaKind != kFormulaNone && FormulaKind != kFormulaText) RaiseUnknownFormulaKind();
  TLmxTextElement::WriteToStream(Stream);
  WriteI16(Stream, DecNum);
  WriteI16(Stream, FormulaKind);
  if (FormulaKind == kFormulaText) WriteStr(Stream, Formula);
}

TLmxReferenceElement::TLmxReferenceElement() : TLmxExpressionElement(etReference) {}

std::unique_ptr<TLmxMaskElement> TLmxReferenceElement::NewOfSameClass() const {
  return std::make_unique<TLmxReferenceElement>();
}

void TLmxReferenceElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxExpressionElement::AssignElement(Source);
  Action = SameClass<TLmxReferenceElement>(Source).Action;
}

// The action reads its own part and is handed Version, so it can deal with older layouts itself.
void TLmxReferenceElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxExpressionElement::ReadFromStream(Stream, Version);
  Action.ReadFromStream(Stream, Version);
}

void TLmxReferenceElement::WriteToStream(platform::Stream& Stream) const {
  TLmxExpressionElement::WriteToStream(Stream);
  Action.WriteToStream(Stream);
}

// ---- lines

TLmxLineElement::TLmxLineElement() : TLmxMaskElement(etLine, 0) { Color = clBlack; }

std::unique_ptr<TLmxMaskElement> TLmxLineElement::NewOfSameClass() const {
  return std::make_unique<TLmxLineElement>();
}

void TLmxLineElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxLineElement>(Source);
  Orientation = source.Orientation;
  Style = source.Style;
  Direction = source.Direction;
}

void TLmxLineElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  // Whatever code the element holds after the base class read, it goes on as a line.
  TypeCode = etLine;
  Orientation = ReadI16(Stream);
  // Only 0, 1 and 2 are kept; a stored 3 or -1 becomes 0, and a later save writes that 0.
  if (Orientation < 0 || Orientation > 2) Orientation = 0;
  Style = ReadI16(Stream);
  Direction = ReadI16(Stream);
}

void TLmxLineElement::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteI16(Stream, Orientation);
  WriteI16(Stream, Style);
  WriteI16(Stream, Direction);
}

// ---- buttons

TLmxMacroField::TLmxMacroField() : TLmxMaskElement(etMacro, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxMacroField::NewOfSameClass() const {
  return std::make_unique<TLmxMacroField>();
}

void TLmxMacroField::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxMacroField>(Source);
  Caption = source.Caption;
  Action = source.Action;
  MacroText = source.MacroText;
  Glyph = source.Glyph;
}

// The action is stored here in two parts with the caption between them, so its members are read
// one by one and not through Action.ReadFromStream. The writer below keeps the same order.
void TLmxMacroField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  Action.Kind = ReadI16(Stream);
  Caption = ReadStr(Stream);
  Action.Text = ReadStr(Stream);
  MacroText = ReadStr(Stream);
  // Cleared first, so an element that is read again does not keep an earlier picture when the
  // stream has none.
  Glyph.clear();
  // Any value other than zero announces a picture. No length is stored before it, so
  // ReadStoredBitmap has to find the end from the data.
  if (ReadI16(Stream) != 0) Glyph = ReadStoredBitmap(Stream);
}

void TLmxMacroField::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteI16(Stream, static_cast<int16_t>(Action.Kind));
  WriteStr(Stream, Caption);
  WriteStr(Stream, Action.Text);
  WriteStr(Stream, MacroText);
  // The flag is -1 with a picture and 0 without one; the bytes then follow as they are, with no
  // length of their own.
  WriteI16(Stream, Glyph.empty() ? int16_t{0} : int16_t{-1});
  if (!Glyph.empty()) Stream.WriteBuffer(Glyph.data(), static_cast<int32_t>(Glyph.size()));
}

// ---- HTML commands and format markers

TLmxHTMLCommand::TLmxHTMLCommand() : TLmxMaskElement(etHTMLCommand, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxHTMLCommand::NewOfSameClass() const {
  return std::make_unique<TLmxHTMLCommand>();
}

void TLmxHTMLCommand::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  CommandText = SameClass<TLmxHTMLCommand>(Source).CommandText;
}

void TLmxHTMLCommand::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  CommandText = ReadStr(Stream);
}

void TLmxHTMLCommand::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteStr(Stream, CommandText);
}

TLmxFormatElement::TLmxFormatElement() : TLmxMaskElement(etFormat, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxFormatElement::NewOfSameClass() const {
  return std::make_unique<TLmxFormatElement>();
}

// ---- cards

TLmxCardElement::TLmxCardElement() : TLmxMaskElement(etCard, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxCardElement::NewOfSameClass() const {
  return std::make_unique<TLmxCardElement>();
}

void TLmxCardElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxCardElement>(Source);
  CardText1 = source.CardText1;
  CardText2 = source.CardText2;
  Captions = source.Captions;
  CardActions = source.CardActions;
  Action = source.Action;
}

// Captions and actions are stored in pairs after their count, and both lists are emptied first so
// that a repeated read does not append. A count of zero or less gives no pairs.
void TLmxCardElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  CardText1 = ReadStr(Stream);
  CardText2 = ReadStr(Stream);
  Captions.clear();
  CardActions.clear();
  const int32_t count = ReadI32(Stream);
  for (int32_t i = 0; i < count; ++i) {
    Captions.push_back(ReadStr(Stream));
    // emplace_back returns the new entry, so the action is read in place and both lists grow
    // together.
    CardActions.emplace_back().ReadFromStream(Stream, Version);
  }
}

void TLmxCardElement::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteStr(Stream, CardText1);
  WriteStr(Stream, CardText2);
  // The count must match the pairs that follow, and the shorter list keeps both indexes in range:
  // 3 captions with 2 actions write 2 pairs.
  const size_t count = std::min(Captions.size(), CardActions.size());
  WriteI32(Stream, static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    WriteStr(Stream, Captions[i]);
    CardActions[i].WriteToStream(Stream);
  }
}

// ---- timers

TLmxTimerElement::TLmxTimerElement() : TLmxMaskElement(etTimer, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxTimerElement::NewOfSameClass() const {
  return std::make_unique<TLmxTimerElement>();
}

void TLmxTimerElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxTimerElement>(Source);
  Enabled = source.Enabled;
  Interval = source.Interval;
  Action = source.Action;
}

void TLmxTimerElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  // Older streams have no such byte. Reading one anyway would shift Interval and the action after
  // it, so those timers simply count as enabled.
  Enabled = Version >= versions::kTimerEnabled ? ReadU8(Stream) : uint8_t{1};
  Interval = ReadI32(Stream);
  Action.ReadFromStream(Stream, Version);
}

void TLmxTimerElement::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteU8(Stream, Enabled);
  WriteI32(Stream, Interval);
  Action.WriteToStream(Stream);
}

// ---- connection fields

TLmxConnectionField::TLmxConnectionField() : TLmxMaskElement(etConnection, 0), subForm_(std::make_unique<TLmxMask>()) {
  // GridColor falls back to Color when an older layout is read, so this value matters beyond the
  // element's own background.
  Color = clWindow;
}

// Defined in this file, where TLmxMask is a complete type, as unique_ptr needs that to delete the
// sub-form.
TLmxConnectionField::~TLmxConnectionField() = default;

std::unique_ptr<TLmxMaskElement> TLmxConnectionField::NewOfSameClass() const {
  return std::make_unique<TLmxConnectionField>();
}

// The sub-form is copied into a new TLmxMask, so source and copy do not share one and later
// changes to either stay apart. A reference to the former sub-form is invalid after this.
void TLmxConnectionField::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxConnectionField>(Source);
  TableName = source.TableName;
  Options = source.Options;
  Sorting = source.Sorting;
  GridColor = source.GridColor;
  MasterName = source.MasterName;
  Action = source.Action;
  subForm_ = std::make_unique<TLmxMask>();
  subForm_->AssignMask(*source.subForm_);
}

// Each version test stands for a field that older streams lack, so a test must skip exactly the
// bytes that were not stored. The sub-form comes last and is read with the same Version as the
// element around it.
void TLmxConnectionField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  TableName = ReadStr(Stream);
  Options = ReadI16(Stream);
  Sorting = ReadStr(Stream);
  // The fallback relies on the base class read above having already filled Color.
  GridColor = Version >= versions::kElementsInPage ? ReadU32(Stream) : Color;
  if (Version >= versions::kConnectionMaster) {
    MasterName = ReadStr(Stream);
    Action.ReadFromStream(Stream, Version);
  } else {
    // Reset explicitly, so that an element used before does not carry over its old master and
    // action.
    MasterName.clear();
    Action = {};
  }
  // Stands after both branches, so it covers streams without a master name as well as those that
  // store an empty one. From kSortOrderBox on, an empty name stays empty.
  if (Version < versions::kSortOrderBox && MasterName.empty()) MasterName = "Form";
  subForm_ = std::make_unique<TLmxMask>();
  subForm_->ReadFromStream(Stream, Version);
}

void TLmxConnectionField::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteStr(Stream, TableName);
  WriteI16(Stream, Options);
  WriteStr(Stream, Sorting);
  WriteU32(Stream, GridColor);
  WriteStr(Stream, MasterName);
  Action.WriteToStream(Stream);
  subForm_->WriteToStream(Stream);
}

// ---- page controls

TLmxPageControlElement::TLmxPageControlElement() : TLmxMaskElement(etPageControl, 0) {}

TLmxPageControlElement::~TLmxPageControlElement() = default;

std::unique_ptr<TLmxMaskElement> TLmxPageControlElement::NewOfSameClass() const {
  return std::make_unique<TLmxPageControlElement>();
}

// Takes over the page and returns its index, so the first page added gets 0.
int32_t TLmxPageControlElement::AddPage(std::unique_ptr<TLmxMaskPage> Page) {
  pages_.push_back(std::move(Page));
  return PageCount() - 1;
}

// The page stays owned by this element, and the reference ends when AssignElement or
// ReadFromStream clears the pages. The method is const, yet the page can be changed, because const
// does not pass through unique_ptr.
TLmxMaskPage& TLmxPageControlElement::GetPage(int32_t Index) const {
  if (Index < 0 || Index >= PageCount()) throw platform::EListError(Index);
  return *pages_[static_cast<size_t>(Index)];
}

// Pointers for looking at the pages, not for keeping: they become invalid as soon as the page list
// is cleared.
std::vector<TLmxMaskPage*> TLmxPageControlElement::ChildPages() const {
  std::vector<TLmxMaskPage*> pages;
  for (const auto& page : pages_) pages.push_back(page.get());
  return pages;
}

void TLmxPageControlElement::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameClass<TLmxPageControlElement>(Source);
  ShowTabs = source.ShowTabs;
  AlignClient = source.AlignClient;
  TabFontNo = source.TabFontNo;
  pages_.clear();
  for (const auto& page : source.pages_) {
    // A page is duplicated by writing it to memory and reading it back, so the copy owns its
    // content. What a page does not write is not carried over this way.
    ThvMemoryStream copy;
    page->WriteToStream(copy);
    // Writing leaves the position at the end; without going back to 0 the read would find no data.
    copy.SetPosition(0);
    auto duplicate = std::make_unique<TLmxMaskPage>();
    // The bytes were written a moment ago in the current layout, so they are read as kFormVersion,
    // whatever version the source page once came from.
    duplicate->ReadFromStream(copy, kFormVersion);
    // Set after the read, so the page type of the source has the last word.
    duplicate->PageType = page->PageType;
    pages_.push_back(std::move(duplicate));
  }
}

void TLmxPageControlElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  // For streams from before these settings were stored, the values are -1 for ShowTabs and 0 for
  // the other two, and nothing is taken from the stream.
  ShowTabs = Version >= versions::kPageControlShowTabs ? ReadI16(Stream) : int16_t{-1};
  AlignClient = Version >= versions::kPageControlAlignClient ? ReadU8(Stream) : uint8_t{0};
  TabFontNo = Version >= versions::kPageControlTabFont ? ReadI32(Stream) : 0;
  pages_.clear();
  const int16_t count = ReadI16(Stream);
  for (int16_t i = 0; i < count; ++i) {
    auto page = std::make_unique<TLmxMaskPage>();
    TLmxMaskPage& added = *page;
    // The page goes into the list before it is read. Moving the unique_ptr does not move the page,
    // so the reference taken above stays valid, even when the list grows.
    pages_.push_back(std::move(page));
    added.ReadFromStream(Stream, Version);
    // In streams before kElementsInPage the elements are not covered by the page's own read, so
    // they are fetched here, directly after each page and before the next one.
    if (Version < versions::kElementsInPage) added.ReadElements(Stream, Version);
  }
}

void TLmxPageControlElement::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteI16(Stream, ShowTabs);
  WriteU8(Stream, AlignClient);
  WriteI32(Stream, TabFontNo);
  // The count goes ahead of the pages as a 16-bit number, matching the ReadI16 of the reader.
  WriteI16(Stream, static_cast<int16_t>(pages_.size()));
  for (const auto& page : pages_) page->WriteToStream(Stream);
}

// Passes the folder on to each page, so paths inside nested pages are handled together with those
// of the outer form. RelativizePaths below walks the pages in the same way.
void TLmxPageControlElement::ResolvePaths(std::string_view Folder) {
  for (auto& page : pages_) page->ResolvePaths(Folder);
}

void TLmxPageControlElement::RelativizePaths(std::string_view Folder) {
  for (auto& page : pages_) page->RelativizePaths(Folder);
}

} // namespace nvx::forms
