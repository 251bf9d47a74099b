#pragma once
// The saved placement of data windows and table windows: the base placement
// (shell/base/LmxStdFrm.h) plus the column layout of each grid, the index
// that was active and the page that was shown; a table window adds its grid
// layout form.
//
// Stream after the base fields (strings are stream strings, integers
// little-endian): the grid format list's Name, the number of formats (4),
// per format its Name, the number of columns (4) and per column ColumnName,
// Caption, Extra and Width (4); then IndexName and ActivePage (4; present
// from configuration file version 19). A table window then writes the layout's
// form version (2, written 59) and the layout's form stream.
// Counts come from files: a negative count is refused; a count larger than
// the bytes left ends in the stream's read error.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/model/LmxMask.h"
#include "shell/base/LmxStdFrm.h"

struct TLmxGridColumn {
  std::string ColumnName; // the column's format control
  std::string Caption;
  std::string Extra; // kept as read; written empty by the window
  int32_t Width = 0;
};

class TLmxGridFormat {
public:
  std::string Name; // the grid's LmxName
  std::vector<TLmxGridColumn> Columns;

  void AddColumn(std::string_view ColumnName, std::string_view Caption, int32_t Width, std::string_view Extra = {});
  // The first column of that name (case blind), or -1.
  int32_t IndexOfColumn(std::string_view ColumnName) const;
  // The width, 0 for an index out of range.
  int32_t GetWidth(int32_t Index) const;
};

class TLmxGridFormatList {
public:
  std::string Name; // the window's element name
  std::vector<std::unique_ptr<TLmxGridFormat>> Formats;

  // The first format of that name (case blind), or nullptr.
  TLmxGridFormat* FindFormat(std::string_view FormatName) const;
  // Empties the list first.
  void ReadFromStream(platform::Stream& Stream);
  void WriteToStream(platform::Stream& Stream) const;
};

class TLmxDataWindowConfiguration : public TLmxFormConfiguration {
public:
  TLmxGridFormatList GridFormats;
  std::string IndexName;   // empty: record-number order
  int32_t ActivePage = -1; // -1: no page control

  // Version: the configuration file's; ActivePage is read from 19 on.
  virtual void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void ReadFromStream(platform::Stream& Stream) override { ReadFromStream(Stream, 19); }
  void WriteToStream(platform::Stream& Stream) const override;
  void ClearGridFormats() { GridFormats.Formats.clear(); }
};

class TLmxTableWindowConfiguration : public TLmxDataWindowConfiguration {
public:
  TLmxTableWindowConfiguration();
  // An empty layout (no page) means none is stored.
  std::unique_ptr<nvx::forms::TLmxMask> GridLayout;

  using TLmxDataWindowConfiguration::ReadFromStream;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  // The layout's form version and form stream.
  void ReadGridLayout(platform::Stream& Stream);
  void WriteGridLayout(platform::Stream& Stream) const;
};

// Helpers of the configuration streams, shared with LmxUIConfiguration.
int32_t LmxReadConfigInt32(platform::Stream& Stream);
void LmxWriteConfigInt32(platform::Stream& Stream, int32_t Value);
// A count read from a file; a negative one raises platform::EReadError.
int32_t LmxReadConfigCount(platform::Stream& Stream);
