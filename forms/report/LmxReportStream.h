#pragma once
// The report stream: a report model as bytes, stored in report files after
// their order and selection strings. It begins with the magic "NVXRST" and
// a 16-bit version (little-endian); doc/design/report.md lists the bytes.
//
// Reading treats the bytes as untrusted: every count and length is capped
// and checked against what is left, and a cut, foreign or damaged stream
// raises ELmxReportStreamError with a message naming what was wrong; the
// report is then left empty. A report read back writes the same bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "forms/report/LmxReportModel.h"

namespace nvx::report {

inline constexpr char kLmxReportStreamMagic[6] = {'N', 'V', 'X', 'R', 'S', 'T'};
// Version 2 adds the views' embedded pictures; version 3 the design settings
// (a view's frame style, vertical alignment, alignment in the band and
// display format, a band's child band and columns, a page's use-margins
// flag). A report is written in the oldest version that holds it, so that
// each report has one stream: version 1 when no view embeds a picture and
// every design setting has its default, version 2 when a picture is
// embedded, version 3 when a design setting differs from its default.
// Version 4 adds group footers (band kind 6) and the data sets' links (a
// master's name, its fields and the detail's fields), and is written when a
// report has either.
inline constexpr uint16_t kLmxReportStreamVersion1 = 1;
inline constexpr uint16_t kLmxReportStreamVersion2 = 2;
inline constexpr uint16_t kLmxReportStreamVersion3 = 3;
inline constexpr uint16_t kLmxReportStreamVersion = 4;
// Longest embedded picture.
inline constexpr uint32_t kLmxMaxEmbeddedPictureBytes = 32u << 20;

class ELmxReportStreamError : public ELmxReportError {
public:
  using ELmxReportError::ELmxReportError;
};

// True when the bytes begin with the stream's magic (any version).
bool LmxIsReportStream(std::span<const uint8_t> Bytes) noexcept;

std::vector<uint8_t> LmxWriteReportStream(const TLmxReport& Report);
// Replaces Report with the stream's report; on error Report is empty.
void LmxReadReportStream(TLmxReport& Report, std::span<const uint8_t> Bytes);

} // namespace nvx::report
