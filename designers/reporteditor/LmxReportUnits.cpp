/*
 * Converts report lengths between pixels and the shown unit, and translates frame sides, band
 * types and colours between numbers and text. The frame functions all walk one table, so a side's
 * name, published bit and model bit stay together. Band names are looked up by number, while the
 * visible band properties are decided by fixed lists. No function keeps state, so they can be
 * called in any order.
 */
#include "designers/reporteditor/LmxReportUnits.h"

#include <cmath>

#include "forms/report/LmxReportModel.h"

namespace designers {

namespace {

constexpr double kLmxMmPerInch = 25.4;
constexpr double kLmxPixelsPer5Mm = 18.0;

struct TLmxFrameLineBit {
  const char16_t* Name;
  uint8_t Bit;       // as published
  uint8_t ModelSide; // forms/report LmxFrameSide
};
// The row order sets the order of the words in LmxFrameLinesText. Left and top together publish as
// 4 | 8 = 12 and read "[flLeft,flTop]".
constexpr TLmxFrameLineBit kLmxFrameLineBits[] = {
    {u"flLeft", 4, nvx::report::LmxFrameSide::Left},
    {u"flTop", 8, nvx::report::LmxFrameSide::Top},
    {u"flRight", 1, nvx::report::LmxFrameSide::Right},
    {u"flBottom", 2, nvx::report::LmxFrameSide::Bottom},
};

// The index is the band type number, so the order must match the kLmxBand constants: entry 5 is
// kLmxBandMasterData.
constexpr const char16_t* kLmxBandTypeNames[] = {
    u"Report Titel (Prolog)", u"ReportZusammenfassung (Epilog)", u"Seitenkopf", u"Seitenfuss",
    u"KopfbereichHauptdaten", u"Hauptdaten", u"FussbereichHauptdaten", u"KopfbereichDetaildaten",
    u"Detaildaten", u"FussbereichDetaildaten", u"KopfbereichUnterdetaildaten", u"Unterdetaildaten",
    u"FussbereichUnterdetaildaten", u"ÜberlagerterBereich", u"Spaltenkopf", u"Spaltenfuss",
    u"Gruppenkopf", u"Gruppenfuss", u"KopfbereichKreuzdaten", u"Kreuzdaten",
    u"FussbereichKreuzdaten", u"Unterformular", u"Kein",
};

bool IsBandTypeIn(int BandType, std::initializer_list<int> Types) {
  for (int type : Types) {
    if (type == BandType) return true;
  }
  return false;
}

} // namespace

// nearbyint follows the current rounding mode, which is halves to even by default: 2.5 gives 2 and
// 3.5 gives 4. The rounded value must fit int32_t.
int32_t LmxRoundHalfEven(double Value) noexcept { return static_cast<int32_t>(std::nearbyint(Value)); }

int32_t PixelsToUnits(int32_t Pixels, TLmxReportUnit Unit) noexcept {
  switch (Unit) {
  // The double divisor keeps the fraction until the final rounding. 9 pixels are 2.5 mm and show
  // as 2, and typing 2 gives 7.2, so 7 pixels: a round trip can move a value.
  case TLmxReportUnit::Millimetres: return LmxRoundHalfEven(Pixels / kLmxPixelsPer5Mm * 5.0);
  // Whole inches are coarse: 18 pixels are about 0.2 inch and show as 0, while 91 pixels show as
  // 1.
  case TLmxReportUnit::Inches: return LmxRoundHalfEven(Pixels / kLmxPixelsPer5Mm * 5.0 / kLmxMmPerInch);
  case TLmxReportUnit::Pixels: break;
  }
  return Pixels;
}

int32_t UnitsToPixels(int32_t Value, TLmxReportUnit Unit) noexcept {
  switch (Unit) {
  case TLmxReportUnit::Millimetres: return LmxRoundHalfEven(Value / 5.0 * kLmxPixelsPer5Mm);
  case TLmxReportUnit::Inches: return LmxRoundHalfEven(Value * kLmxMmPerInch / 5.0 * kLmxPixelsPer5Mm);
  case TLmxReportUnit::Pixels: break;
  }
  return Value;
}

uint8_t LmxFrameLinesBits(uint8_t ModelSides) noexcept {
  uint8_t bits = 0;
  for (const auto& line : kLmxFrameLineBits) {
    if ((ModelSides & line.ModelSide) != 0) bits |= line.Bit;
  }
  return bits;
}

uint8_t LmxModelSidesOfBits(uint8_t Bits) noexcept {
  uint8_t sides = 0;
  for (const auto& line : kLmxFrameLineBits) {
    if ((Bits & line.Bit) != 0) sides |= line.ModelSide;
  }
  return sides;
}

QString LmxFrameLinesText(uint8_t ModelSides) {
  QStringList present;
  for (const auto& line : kLmxFrameLineBits) {
    if ((ModelSides & line.ModelSide) != 0) present.append(QString::fromUtf16(line.Name));
  }
  // No sides give "[]", which LmxModelSidesOfText reads back as 0.
  return u'[' + present.join(u',') + u']';
}

uint8_t LmxModelSidesOfText(const QString& Text) {
  QString inner = Text.trimmed();
  if (inner.startsWith(u'[')) inner.remove(0, 1);
  if (inner.endsWith(u']')) inner.chop(1);
  uint8_t sides = 0;
  for (const QString& word : inner.split(u',', Qt::SkipEmptyParts)) {
    for (const auto& line : kLmxFrameLineBits) {
      // Blanks around a word and its case do not matter, and a repeated word sets the same bit
      // again.
      if (word.trimmed().compare(QString::fromUtf16(line.Name), Qt::CaseInsensitive) == 0) sides |= line.ModelSide;
    }
  }
  return sides;
}

QString LmxBandTypeName(int BandType) {
  // The bounds check must come before the table access; 22 is the last valid number.
  if (BandType < 0 || BandType >= static_cast<int>(std::size(kLmxBandTypeNames))) return u"Unbekannt"_qs;
  return QString::fromUtf16(kLmxBandTypeNames[BandType]);
}

bool LmxBandShowsProperty(int BandType, const QString& PropName) {
  if (PropName == u"DataSet"_qs) {
    return IsBandTypeIn(BandType, {kLmxBandMasterData, kLmxBandDetailData, kLmxBandSubDetailData, kLmxBandCrossData});
  }
  if (PropName == u"ChildBand"_qs) return BandType != kLmxBandPageFooter;
  if (PropName == u"GroupCondition"_qs) return BandType == kLmxBandGroupHeader;
  if (PropName == u"NewPageAfter"_qs) {
    return IsBandTypeIn(BandType, {kLmxBandReportTitle, kLmxBandReportSummary, kLmxBandMasterData,
                                   kLmxBandMasterFooter, kLmxBandDetailData, kLmxBandDetailFooter,
                                   kLmxBandSubDetailHeader, kLmxBandSubDetailData, kLmxBandSubDetailFooter,
                                   kLmxBandGroupHeader});
  }
  return true;
}

// Padding to eight digits keeps the width fixed: 0xFF becomes "$000000FF".
QString LmxColorText(uint32_t Color) { return u'$' + QString::number(Color, 16).toUpper().rightJustified(8, u'0'); }

bool LmxColorOfText(const QString& Text, uint32_t& Color) {
  QString digits = Text.trimmed();
  if (digits.startsWith(u'$')) digits.remove(0, 1);
  bool ok = false;
  // The "$" is tested on the original text because digits has already lost it. "$FF" and "255"
  // both give 255.
  const uint value = digits.toUInt(&ok, Text.trimmed().startsWith(u'$') ? 16 : 10);
  // Text that is not a number leaves the caller's Color unchanged.
  if (ok) Color = value;
  return ok;
}

} // namespace designers
