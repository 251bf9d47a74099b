#pragma once
// The units of the report editor and the enumerations its adapters publish.
// Geometry is kept in the report model's pixels (18 pixels are 5 mm); the
// unit chosen in the editor (pixels, millimetres, inches) is for showing and
// typing only. Conversions round to the nearest integer, halves to even.

#include <cstdint>

#include <QString>
#include <QStringList>

namespace designers {

enum class TLmxReportUnit : uint8_t { Pixels = 0, Millimetres = 1, Inches = 2 };

enum TAlignInBand : uint8_t { aibNone, aibLeft, aibRight, aibCenter, aibWidth, aibBottom, aibTop, aibRest };
enum TVAlignment : uint8_t { valTop, valBottom, valCenter };
enum TShowMode : uint8_t { smOriginal, smAdjustSize, smAdjustBounds };

// Round to nearest, halves to the even neighbour.
int32_t LmxRoundHalfEven(double Value) noexcept;
int32_t PixelsToUnits(int32_t Pixels, TLmxReportUnit Unit) noexcept;
int32_t UnitsToPixels(int32_t Value, TLmxReportUnit Unit) noexcept;

// Frame sides as the adapters publish them: flRight 1, flBottom 2, flLeft 4,
// flTop 8, and the model's side bits (forms/report LmxFrameSide).
uint8_t LmxFrameLinesBits(uint8_t ModelSides) noexcept;
uint8_t LmxModelSidesOfBits(uint8_t Bits) noexcept;
// The set text "[flLeft,flTop,...]" of model sides, and back (unknown words dropped).
QString LmxFrameLinesText(uint8_t ModelSides);
uint8_t LmxModelSidesOfText(const QString& Text);

// Band types as the editor numbers them (0-22): the names, and the model's kinds.
inline constexpr int kLmxBandReportTitle = 0, kLmxBandReportSummary = 1, kLmxBandPageHeader = 2,
                     kLmxBandPageFooter = 3, kLmxBandMasterHeader = 4, kLmxBandMasterData = 5,
                     kLmxBandMasterFooter = 6, kLmxBandDetailHeader = 7, kLmxBandDetailData = 8,
                     kLmxBandDetailFooter = 9, kLmxBandSubDetailHeader = 10, kLmxBandSubDetailData = 11,
                     kLmxBandSubDetailFooter = 12, kLmxBandOverlay = 13, kLmxBandColumnHeader = 14,
                     kLmxBandColumnFooter = 15, kLmxBandGroupHeader = 16, kLmxBandGroupFooter = 17,
                     kLmxBandCrossHeader = 18, kLmxBandCrossData = 19, kLmxBandCrossFooter = 20,
                     kLmxBandChild = 21, kLmxBandNone = 22;
// The German name of a band type; "Unbekannt" for any other value.
QString LmxBandTypeName(int BandType);
// Whether a band of the type shows the band property (DataSet, ChildBand,
// GroupCondition, NewPageAfter; every other property shows).
bool LmxBandShowsProperty(int BandType, const QString& PropName);

// Colours as the inspector shows them: "$00BBGGRR"; fill "none" is $1FFFFFFF.
inline constexpr uint32_t kLmxColorNone = 0x1FFFFFFF;
QString LmxColorText(uint32_t Color);
bool LmxColorOfText(const QString& Text, uint32_t& Color);

} // namespace designers
