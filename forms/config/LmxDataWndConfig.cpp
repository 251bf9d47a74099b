/*
 * Saves and restores the layout of data and table windows as a bare run of bytes, with no field
 * names or lengths per record. Reader and writer therefore have to handle the fields in exactly
 * the same order, and a change on one side shifts everything that follows. The classes build on
 * each other: the base placement comes first, then grid formats, index and page, and for table
 * windows the grid layout form last. The small integer helpers fix the byte order and are shared
 * with the list of configurations that calls these classes.
 */
#include "forms/config/LmxDataWndConfig.h"

#include "foundation/NvxString.h"
#include "platform/Exception.h"
#include "shell/base/LmxStreamUtils.h"

int32_t LmxReadConfigInt32(platform::Stream& Stream) {
  uint8_t b[4];
  Stream.ReadBuffer(b, 4);
  // Each byte is widened to uint32_t before it is shifted, because shifting a promoted int by 24
  // could run into the sign bit. The bytes 10 27 00 00 give 10000, and four FF bytes give -1, the
  // ActivePage value for no page control.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void LmxWriteConfigInt32(platform::Stream& Stream, int32_t Value) {
  const auto v = static_cast<uint32_t>(Value);
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  Stream.WriteBuffer(b, 4);
}

int32_t LmxReadConfigCount(platform::Stream& Stream) {
  const int32_t count = LmxReadConfigInt32(Stream);
  // Without this check a negative count would make the reading loops run zero times, and the bytes
  // that follow would be taken for the wrong fields.
  if (count < 0) throw platform::EReadError("Invalid count in a window configuration");
  return count;
}

// ---------------------------------------------------------------------------
// Grid formats

void TLmxGridFormat::AddColumn(std::string_view ColumnName, std::string_view Caption, int32_t Width,
                               std::string_view Extra) {
  Columns.push_back(TLmxGridColumn{std::string(ColumnName), std::string(Caption), std::string(Extra), Width});
}

// AddColumn does not refuse a repeated name, so a later duplicate cannot be reached through this
// search. The -1 for a missing column may go straight into GetWidth, which answers 0.
int32_t TLmxGridFormat::IndexOfColumn(std::string_view ColumnName) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (NvxSameText(Columns[i].ColumnName, ColumnName)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TLmxGridFormat::GetWidth(int32_t Index) const {
  return Index >= 0 && static_cast<size_t>(Index) < Columns.size() ? Columns[static_cast<size_t>(Index)].Width : 0;
}

// The list keeps ownership of the result; reading a stream or clearing the formats leaves the
// pointer dangling.
TLmxGridFormat* TLmxGridFormatList::FindFormat(std::string_view FormatName) const {
  for (const auto& format : Formats)
    if (NvxSameText(format->Name, FormatName)) return format.get();
  return nullptr;
}

void TLmxGridFormatList::ReadFromStream(platform::Stream& Stream) {
  Formats.clear();
  Name = ReadStreamString(Stream);
  const int32_t formats = LmxReadConfigCount(Stream);
  for (int32_t f = 0; f < formats; ++f) {
    auto format = std::make_unique<TLmxGridFormat>();
    format->Name = ReadStreamString(Stream);
    const int32_t columns = LmxReadConfigCount(Stream);
    for (int32_t c = 0; c < columns; ++c) {
      TLmxGridColumn column;
      column.ColumnName = ReadStreamString(Stream);
      column.Caption = ReadStreamString(Stream);
      column.Extra = ReadStreamString(Stream);
      column.Width = LmxReadConfigInt32(Stream);
      format->Columns.push_back(std::move(column));
    }
    // A format joins the list only after its last column is read. If the stream fails midway, the
    // complete formats before it stay and the partial one is dropped.
    Formats.push_back(std::move(format));
  }
}

void TLmxGridFormatList::WriteToStream(platform::Stream& Stream) const {
  WriteStreamString(Stream, Name);
  LmxWriteConfigInt32(Stream, static_cast<int32_t>(Formats.size()));
  for (const auto& format : Formats) {
    WriteStreamString(Stream, format->Name);
    LmxWriteConfigInt32(Stream, static_cast<int32_t>(format->Columns.size()));
    for (const TLmxGridColumn& column : format->Columns) {
      WriteStreamString(Stream, column.ColumnName);
      WriteStreamString(Stream, column.Caption);
      WriteStreamString(Stream, column.Extra);
      LmxWriteConfigInt32(Stream, column.Width);
    }
  }
}

// ---------------------------------------------------------------------------
// Configurations

void TLmxDataWindowConfiguration::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxFormConfiguration::ReadFromStream(Stream);
  GridFormats.ReadFromStream(Stream);
  IndexName = ReadStreamString(Stream);
  // Older streams lack these four bytes; reading them anyway would consume the start of whatever
  // follows, which in a table window is the layout's version.
  ActivePage = Version > 18 ? LmxReadConfigInt32(Stream) : 0;
}

void TLmxDataWindowConfiguration::WriteToStream(platform::Stream& Stream) const {
  TLmxFormConfiguration::WriteToStream(Stream);
  GridFormats.WriteToStream(Stream);
  WriteStreamString(Stream, IndexName);
  // Written unconditionally, so this output matches only a reader that is told version 19 or
  // later.
  LmxWriteConfigInt32(Stream, ActivePage);
}

// Starts with an empty form because WriteGridLayout dereferences GridLayout without a test; code
// that replaces it must not leave it null.
TLmxTableWindowConfiguration::TLmxTableWindowConfiguration() : GridLayout(std::make_unique<nvx::forms::TLmxMask>()) {}

void TLmxTableWindowConfiguration::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxDataWindowConfiguration::ReadFromStream(Stream, Version);
  ReadGridLayout(Stream);
}

void TLmxTableWindowConfiguration::WriteToStream(platform::Stream& Stream) const {
  TLmxDataWindowConfiguration::WriteToStream(Stream);
  WriteGridLayout(Stream);
}

void TLmxTableWindowConfiguration::ReadGridLayout(platform::Stream& Stream) {
  uint8_t b[2];
  Stream.ReadBuffer(b, 2);
  // The form stream carries no version of its own, so it is put in front: 3B 00 is 59. FF FF
  // becomes -1 and fails the lower bound. The check comes before GridLayout is replaced, so a
  // refused version leaves the previous layout in place.
  const auto version = static_cast<int16_t>(b[0] | (b[1] << 8));
  if (version < nvx::forms::kOldestFormVersion || version > nvx::forms::kFormVersion)
    throw platform::EReadError("Invalid form version of a grid layout");
  GridLayout = std::make_unique<nvx::forms::TLmxMask>();
  GridLayout->ReadFromStream(Stream, version);
}

void TLmxTableWindowConfiguration::WriteGridLayout(platform::Stream& Stream) const {
  const uint8_t b[2] = {static_cast<uint8_t>(nvx::forms::kFormVersion), static_cast<uint8_t>(nvx::forms::kFormVersion >> 8)};
  Stream.WriteBuffer(b, 2);
  GridLayout->WriteToStream(Stream);
}
