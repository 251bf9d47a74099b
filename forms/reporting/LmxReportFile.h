#pragma once
// Report files (".ber"): "WNVXRP", an int16 version and a body by version
// (doc/formats/report-file.md). Version 43 holds an old report: page
// settings, order, selection, background, variables and a form model laid
// out as a report. Later versions hold, from version 56 on, the order and the
// selection, then the report engine's own stream (which begins with a magic
// of its own). Files are written as version 59.
//
// This unit reads and writes the bytes only; it knows nothing of the engine:
// the stream after the two strings is handed through as it is. Texts are
// code page 1252 bytes as stored; messages are UTF-8.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/model/LmxMask.h"
#include "platform/Exception.h"

namespace nvx::reporting {

inline constexpr std::string_view kReportFileMagic = "WNVXRP";
inline constexpr int16_t kOldReportVersion = 43;      // old layout, converted when loaded
inline constexpr int16_t kFirstVersionWithStrings = 56;  // order and selection before the stream
inline constexpr int16_t kReportFileVersion = 59;     // written
// Longest report file read.
inline constexpr int64_t kMaxReportFileSize = 32 << 20;

inline constexpr std::string_view kMsgUnknownReportType =
    "Unbekannter Typ der Bericht-Datei - Bericht kann nicht geöffnet werden.";
inline constexpr std::string_view kMsgReportTooOld =
    "Norvex Studio kann Berichte von Lumex 3 übernehmen, nicht jedoch von Vorversionen. Bitte öffnen, ändern "
    "und speichern Sie diesen Bericht mit LMX 3, bevor Sie ihn mit Norvex Studio bearbeiten.";
inline constexpr std::string_view kMsgBackgroundKind =
    "Hintergrundbild für Bericht kann noch nicht erzeugt werden";

// The refusals of reading a report file, with the user's message.
class EReportFile : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// A variable of an old report: kept, never printed.
struct ThvReportVariable {
  std::string Name;
  uint8_t Kind = 0;
  bool operator==(const ThvReportVariable&) const = default;
};

// The background picture of an old report, as stored.
enum class TReportBackgroundKind : int32_t { None = 0, Bitmap = 1, Metafile = 4 };
struct ThvReportBackground {
  TReportBackgroundKind Kind = TReportBackgroundKind::None;
  std::vector<uint8_t> Bytes;  // a whole BMP file or a placeable metafile
};

// The page and the settings of an old report (version 43). Lengths are in
// tenths of a millimetre.
struct ThvOldReportLayout {
  std::string ReportName;
  int16_t OldValue1 = 0;
  int32_t PageWidth = 2100;
  int32_t PageHeight = 2970;
  int16_t Orientation = 1;  // 1 portrait, 2 landscape
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int16_t ColumnCount = 1;
  int32_t ColumnGap = 0;
  int32_t OldValue2 = 0;
  int16_t OldValue3 = 0;
  ThvReportBackground Background;
  int32_t BackgroundColor = 0x00FFFFFF;
  std::vector<ThvReportVariable> Variables;
  std::unique_ptr<forms::TLmxMask> Layout;  // the form model laid out as a report
};

// What a report file holds.
struct ThvReportFileContent {
  int16_t Version = kReportFileVersion;
  std::string Order;      // "Markierung", "Nummer", an index name or empty
  std::string Selection;  // a Norscript condition or empty
  // Version 43 only.
  std::unique_ptr<ThvOldReportLayout> OldLayout;
  // Versions above 43: the engine's stream, empty when the file ends after
  // the strings (a report without pages).
  std::vector<uint8_t> EngineStream;
};

// Reads a report file's bytes. Refusals raise EReportFile with the user's
// message; damaged bytes raise platform::EReadError or forms::ELmxMask.
ThvReportFileContent ReadReportFileBytes(std::span<const uint8_t> Bytes);
// The bytes of a version-59 file: magic, version, order, selection, stream.
std::vector<uint8_t> ReportFileBytes(std::string_view Order, std::string_view Selection,
                                     std::span<const uint8_t> EngineStream);
// The whole file (platform::EInOutError when it cannot be read, or is not a
// regular file or larger than kMaxReportFileSize).
std::vector<uint8_t> ReadReportFile(std::string_view FileName);
// Writes Bytes through a temporary file in the same folder that then
// replaces FileName; on failure the old file stays as it was.
void WriteReportFile(std::string_view FileName, std::span<const uint8_t> Bytes);

} // namespace nvx::reporting
