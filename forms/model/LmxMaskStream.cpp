// The form stream: the form, its formats and pages, the common part of every
// element and the action record. doc/formats/form-file.md has the layout.

#include <algorithm>
#include <cstring>

#include "forms/model/LmxMaskIO.h"
#include "forms/model/LmxMaskNesting.h"
#include "forms/model/LmxMaskVersions.h"
#include "foundation/hvUtils.h"

namespace nvx::forms {

using namespace io;

namespace {

constexpr int kFormatRecordSize = 97;
constexpr int kLogFontSize = 50;
constexpr int kFaceNameSize = 32;

// A format is one fixed record of 97 bytes: number at 0, name at 2, font at 43 and color at 93. It
// is read whole and then picked apart by offset, so the layout of the structures in memory does
// not matter.
void ReadFormat(platform::Stream& Stream, TLmxFormat& Format) {
  uint8_t record[kFormatRecordSize];
  Stream.ReadBuffer(record, sizeof record);
  // Low byte first; the cast restores the sign, so the bytes FE FF give -2.
  auto i16 = [&](int at) { return static_cast<int16_t>(record[at] | (record[at + 1] << 8)); };
  auto text = [&](int at, int size) {
    const char* begin = reinterpret_cast<const char*>(record + at);
    // Ends at the first zero byte or at the end of the field, so a text without a terminator does
    // not run into its neighbor.
    return std::string(begin, strnlen(begin, static_cast<size_t>(size)));
  };
  Format.Number = i16(0);
  Format.Name = text(2, kFormatNameLength + 1);
  TLmxLogFont& font = Format.Font;
  const int f = 43;
  font.Height = i16(f);
  font.Width = i16(f + 2);
  font.Escapement = i16(f + 4);
  font.Orientation = i16(f + 6);
  font.Weight = i16(f + 8);
  font.Italic = record[f + 10];
  font.Underline = record[f + 11];
  font.StrikeOut = record[f + 12];
  font.CharSet = record[f + 13];
  font.OutPrecision = record[f + 14];
  font.ClipPrecision = record[f + 15];
  font.Quality = record[f + 16];
  font.PitchAndFamily = record[f + 17];
  font.FaceName = text(f + 18, kFaceNameSize);
  // The top byte is widened to unsigned first; as an int, a value from 128 up would be shifted
  // into the sign bit.
  Format.Color = static_cast<TColor>(record[93] | (record[94] << 8) | (record[95] << 16) |
                                     (static_cast<uint32_t>(record[96]) << 24));
}

void WriteFormat(platform::Stream& Stream, const TLmxFormat& Format) {
  // Starts zeroed, so short texts are terminated and padded with zeros.
  uint8_t record[kFormatRecordSize] = {};
  auto i16 = [&](int at, int16_t value) {
    record[at] = static_cast<uint8_t>(value);
    record[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
  };
  auto text = [&](int at, const std::string& value, int limit) {
    // Cuts longer texts at the limit. For the name that is one byte less than ReadFormat looks at,
    // which leaves room for the zero.
    std::memcpy(record + at, value.data(), std::min(value.size(), static_cast<size_t>(limit)));
  };
  i16(0, Format.Number);
  text(2, Format.Name, kFormatNameLength);
  const TLmxLogFont& font = Format.Font;
  const int f = 43;
  i16(f, font.Height);
  i16(f + 2, font.Width);
  i16(f + 4, font.Escapement);
  i16(f + 6, font.Orientation);
  i16(f + 8, font.Weight);
  const uint8_t bytes[] = {font.Italic,       font.Underline,     font.StrikeOut, font.CharSet,
                           font.OutPrecision, font.ClipPrecision, font.Quality,   font.PitchAndFamily};
  std::memcpy(record + f + 10, bytes, sizeof bytes);
  text(f + 18, font.FaceName, kFaceNameLength);
  // Ties the font offset to the color behind it: 43 + 50 = 93.
  static_assert(f + kLogFontSize == 93);
  for (int b = 0; b < 4; ++b) record[93 + b] = static_cast<uint8_t>(Format.Color >> (8 * b));
  Stream.WriteBuffer(record, sizeof record);
}

// Group pages have a class of their own for the extra expression they store. The other known types
// share TLmxMaskPage and keep their number in PageType, so that saving writes the same type again.
std::unique_ptr<TLmxMaskPage> CreatePage(int16_t PageType) {
  if (PageType == ptGroupPage) return std::make_unique<TLmxGroupPage>();
  if (PageType == ptFormPage || (PageType >= 2 && PageType <= 7)) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->PageType = PageType;
    return page;
  }
  // An unknown type cannot be skipped, since its length is not stored.
  throw ELmxMask("Unbekannter Typ f\xFCr Masken-Seite.");
}

} // namespace

// ---- actions

void TLmxMaskAction::ReadFromStream(platform::Stream& Stream, int16_t) {
  // The layout is the same in all versions, hence the unnamed parameter.
  Kind = ReadI32(Stream);
  Text = ReadStr(Stream);
}

void TLmxMaskAction::WriteToStream(platform::Stream& Stream) const {
  WriteI32(Stream, Kind);
  WriteStr(Stream, Text);
}

// ---- common element part

void TLmxMaskElement::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  Name = ReadStr(Stream);
  Hint = ReadStr(Stream);
  Anchors = ReadI16(Stream);
  // Older files do not have left and top set reliably, so both are added to whatever anchors were
  // read.
  if (Version < versions::kAnchorsStored) Anchors = static_cast<int16_t>(Anchors | akLeft | akTop);
  SubKind = ReadI16(Stream);
  Left = ReadI16(Stream);
  Top = ReadI16(Stream);
  Right = ReadI16(Stream);
  Bottom = ReadI16(Stream);
  FrameCode = ReadI16(Stream);
  Color = ReadU32(Stream);
  FontNo = ReadI16(Stream);
  ElementByte = ReadU8(Stream);
  if (Version >= versions::kVisibleStored)
    Visible = ReadU8(Stream);
  else
    Visible = FrameCode >= 0 ? 1 : 0;
}

// Writes Anchors and Visible as they stand now, including values that were derived when an older
// file was read.
void TLmxMaskElement::WriteToStream(platform::Stream& Stream) const {
  WriteStr(Stream, Name);
  WriteStr(Stream, Hint);
  WriteI16(Stream, Anchors);
  WriteI16(Stream, SubKind);
  WriteI16(Stream, Left);
  WriteI16(Stream, Top);
  WriteI16(Stream, Right);
  WriteI16(Stream, Bottom);
  WriteI16(Stream, FrameCode);
  WriteU32(Stream, Color);
  WriteI16(Stream, FontNo);
  WriteU8(Stream, ElementByte);
  WriteU8(Stream, Visible);
}

// ---- pages

void TLmxMaskPage::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  Name = ReadStr(Stream);
  Width = ReadI16(Stream);
  Height = ReadI16(Stream);
  Color = ReadU32(Stream);
  PageWord1 = ReadI16(Stream);
  PageWord2 = ReadI16(Stream);
  EnableCondition = ReadStr(Stream);
  PageByte = ReadU8(Stream);
  // From this version on the elements lie before the tail. In older files they come after it, and
  // TLmxMask::ReadFromStream reads them once this function has returned.
  if (Version >= versions::kElementsInPage) ReadElements(Stream, Version);
  ReadTail(Stream, Version);
}

void TLmxMaskPage::ReadElements(platform::Stream& Stream, int16_t Version) {
  // Elements can hold pages and forms of their own, which lead back here. The guard lives until
  // the function ends, so the depth falls again on an exception too.
  const TNestingGuard nesting;
  const int16_t count = ReadI16(Stream);
  for (int16_t i = 0; i < count; ++i) {
    const int16_t typeCode = ReadI16(Stream);
    auto element = CreateMaskElement(typeCode);
    // Such an entry consists of its type code alone. It is not kept, so the next save writes a
    // smaller count.
    if (!element) continue;  // a subreport: no body
    // Read before it is added: if this throws, the unfinished element is freed and does not reach
    // the page.
    element->ReadFromStream(Stream, Version);
    AddElement(std::move(element));
  }
}

void TLmxMaskPage::WriteToStream(platform::Stream& Stream) const {
  WriteStr(Stream, Name);
  WriteI16(Stream, Width);
  WriteI16(Stream, Height);
  WriteU32(Stream, Color);
  WriteI16(Stream, PageWord1);
  WriteI16(Stream, PageWord2);
  WriteStr(Stream, EnableCondition);
  WriteU8(Stream, PageByte);
  WriteI16(Stream, static_cast<int16_t>(Elements.size()));
  for (const auto& element : Elements) {
    // The code goes in front of the body because the reader needs it to create the right class.
    WriteI16(Stream, element->TypeCode);
    element->WriteToStream(Stream);
  }
  WriteTail(Stream);
}

// Plain pages have no tail. The two functions let a derived page add fields at a point which
// depends on the version for the elements around it.
void TLmxMaskPage::ReadTail(platform::Stream&, int16_t) {}
void TLmxMaskPage::WriteTail(platform::Stream&) const {}

// The expression is the whole tail of a group page, in every version.
void TLmxGroupPage::ReadTail(platform::Stream& Stream, int16_t) { GroupExpression = ReadStr(Stream); }
void TLmxGroupPage::WriteTail(platform::Stream& Stream) const { WriteStr(Stream, GroupExpression); }

// ---- the form

void TLmxMask::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  // Embedded forms are read through this function again, so each one counts as a level.
  const TNestingGuard nesting;
  // Only the formats are emptied here. Pages are added to those already present, which is why
  // AssignMask clears them first.
  Formats.clear();
  const int16_t formatCount = ReadI16(Stream);
  for (int16_t i = 0; i < formatCount; ++i) {
    auto format = std::make_unique<TLmxFormat>();
    ReadFormat(Stream, *format);
    Formats.push_back(std::move(format));
  }
  for (TColor& color : CustomColors) color = ReadU32(Stream);
  DesignWord1 = ReadI16(Stream);
  GridStep = ReadI16(Stream);
  DesignWord2 = ReadI16(Stream);
  DesignWord3 = ReadI16(Stream);
  ShowGrid = ReadI16(Stream);
  SnapToGrid = ReadI16(Stream);
  const int16_t pageCount = ReadI16(Stream);
  for (int16_t i = 0; i < pageCount; ++i) {
    auto page = CreatePage(ReadI16(Stream));
    // Taken before the move, after which page is null. The object itself stays where it is, so the
    // reference remains valid.
    TLmxMaskPage& added = *page;
    AddPage(std::move(page));
    added.ReadFromStream(Stream, Version);
    // The older layout, with the elements behind the tail of the page.
    if (Version < versions::kElementsInPage) added.ReadElements(Stream, Version);
  }
  if (Version >= versions::kSortOrderBox)
    ShowSortOrderBox = ReadU8(Stream);
  else
    ShowSortOrderBox = Version > kOldestFormVersion ? 1 : 0;
  ShowTabs = ReadI16(Stream);
  TabFormat = ReadI32(Stream);
  TablePage = ReadI16(Stream);
  ValidityCondition = ReadStr(Stream);
  ValidityErrorMessage = ReadStr(Stream);
  OnOpen = ReadStr(Stream);
  OnClose = ReadStr(Stream);
  OnEnter = ReadStr(Stream);
  OnLeave = ReadStr(Stream);
  OnAfterLeave = ReadStr(Stream);
  // The three filters are read with the current version number, not with that of the file.
  MenuFilter->ReadFromStream(Stream, kFormVersion);
  ToolbarFilter->ReadFromStream(Stream, kFormVersion);
  AccelFilter->ReadFromStream(Stream, kFormVersion);
  // Comes last, when all pages and names are there. Streams of the current version skip it, and so
  // does the copy in AssignMask.
  if (Version < kFormVersion) UpgradeNames();
}

// Mirrors ReadFromStream for kFormVersion: elements inside their page, the sort order flag always
// present.
void TLmxMask::WriteToStream(platform::Stream& Stream) const {
  WriteI16(Stream, static_cast<int16_t>(Formats.size()));
  for (const auto& format : Formats) WriteFormat(Stream, *format);
  for (TColor color : CustomColors) WriteU32(Stream, color);
  WriteI16(Stream, DesignWord1);
  WriteI16(Stream, GridStep);
  WriteI16(Stream, DesignWord2);
  WriteI16(Stream, DesignWord3);
  WriteI16(Stream, ShowGrid);
  WriteI16(Stream, SnapToGrid);
  WriteI16(Stream, static_cast<int16_t>(Pages.size()));
  for (const auto& page : Pages) {
    // CreatePage takes this number when reading, before the page body.
    WriteI16(Stream, page->PageType);
    page->WriteToStream(Stream);
  }
  WriteU8(Stream, ShowSortOrderBox);
  WriteI16(Stream, ShowTabs);
  WriteI32(Stream, TabFormat);
  WriteI16(Stream, TablePage);
  WriteStr(Stream, ValidityCondition);
  WriteStr(Stream, ValidityErrorMessage);
  WriteStr(Stream, OnOpen);
  WriteStr(Stream, OnClose);
  WriteStr(Stream, OnEnter);
  WriteStr(Stream, OnLeave);
  WriteStr(Stream, OnAfterLeave);
  MenuFilter->WriteToStream(Stream);
  ToolbarFilter->WriteToStream(Stream);
  AccelFilter->WriteToStream(Stream);
}

// Copies by way of the stream, so the result holds what the stream carries, in newly created pages
// and elements that share nothing with Source.
void TLmxMask::AssignMask(const TLmxMask& Source) {
  if (&Source == this) return;
  ThvMemoryStream copy;
  // Written before anything is cleared, so an error while writing leaves this form as it was.
  Source.WriteToStream(copy);
  ClearPages();
  // Writing left the position at the end.
  copy.SetPosition(0);
  ReadFromStream(copy, kFormVersion);
}

} // namespace nvx::forms
