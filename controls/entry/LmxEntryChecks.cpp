/*
 * Translates between the one check kind an input field's element holds and the separate texts the
 * controls show. The kNoIntBound and kNoFloatBound values of the element correspond to empty range
 * texts. Writing picks one kind in the order constraint, range, pattern; DroppedEntryChecks
 * follows the same order to name what gets lost, so the two must change together.
 */
#include "controls/entry/LmxEntryChecks.h"

#include <charconv>
#include <cmath>

#include "forms/model/LmxMask.h"

namespace controls {

namespace forms = nvx::forms;

namespace {

std::string TrimmedRangeText(const std::string& Text) {
  const size_t first = Text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

} // namespace

// The whole text must be an integer that fits 32 bits. Value counts only when the answer is true:
// "2.5" answers false but leaves 2 behind.
bool ParseRangeInt(const std::string& Text, int32_t& Value) noexcept {
  const std::string text = TrimmedRangeText(Text);
  const char* end = text.data() + text.size();
  // from_chars does not take a leading plus sign, so it is stepped over.
  const auto [at, error] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, Value);
  return !text.empty() && error == std::errc() && at == end;
}

bool ParseRangeFloat(const std::string& Text, double& Value) noexcept {
  const std::string text = TrimmedRangeText(Text);
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, Value);
  // from_chars also reads "inf" and "nan", which are no usable bounds.
  return !text.empty() && error == std::errc() && at == end && std::isfinite(Value);
}

std::string RangeFloatText(double Value) {
  char buffer[32];
  // Gives the shortest text that reads back as the same number, with a decimal point in every
  // locale. No terminating null is written, hence the string built from both ends.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, Value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

void ReadEntryCheck(const forms::TLmxInputField& Element, TLmxEntryCheckTexts& Texts) {
  Texts.Constraint = Element.Constraint;
  Texts.ErrorMessage = Element.ErrorMessage;
  Texts.Pattern = Element.Pattern;
  if (Element.CheckKind == forms::ckIntRange) {
    Texts.MinValue = Element.MinInt == forms::kNoIntBound ? std::string() : std::to_string(Element.MinInt);
    Texts.MaxValue = Element.MaxInt == forms::kNoIntBound ? std::string() : std::to_string(Element.MaxInt);
  } else if (Element.CheckKind == forms::ckFloatRange) {
    Texts.MinValue = Element.MinFloat == forms::kNoFloatBound ? std::string() : RangeFloatText(Element.MinFloat);
    Texts.MaxValue = Element.MaxFloat == forms::kNoFloatBound ? std::string() : RangeFloatText(Element.MaxFloat);
  }
}

void WriteEntryCheck(forms::TLmxInputField& Element, const TLmxEntryCheckTexts& Texts) {
  // Stays in force when no text below is set.
  Element.CheckKind = forms::ckNone;
  if (!Texts.Constraint.empty()) {
    Element.CheckKind = forms::ckConstraint;
    Element.Constraint = Texts.Constraint;
    Element.ErrorMessage = Texts.ErrorMessage;
    return;
  }
  if (!Texts.MinValue.empty() || !Texts.MaxValue.empty()) {
    int32_t minInt = forms::kNoIntBound;
    int32_t maxInt = forms::kNoIntBound;
    double unused = 0;
    const bool minInt32 = ParseRangeInt(Texts.MinValue, minInt);
    const bool maxInt32 = ParseRangeInt(Texts.MaxValue, maxInt);
    // A bound that is a number but no integer makes the whole range a float
    // range (the maximum of 1 / 2.5 is kept).
    const bool minFits = minInt32 || !ParseRangeFloat(Texts.MinValue, unused);
    const bool maxFits = maxInt32 || !ParseRangeFloat(Texts.MaxValue, unused);
    // "1" and an empty maximum give an integer range, as an empty bound is no number and keeps
    // kNoIntBound. "1" and "2.5" give a float range, and so does "3000000000", which exceeds 32
    // bits.
    if ((minInt32 || maxInt32) && minFits && maxFits) {
      Element.CheckKind = forms::ckIntRange;
      Element.MinInt = minInt;
      Element.MaxInt = maxInt;
      return;
    }
    Element.CheckKind = forms::ckFloatRange;
    // A failed parse can leave part of a number in the element, so the bound is set to "no limit"
    // explicitly.
    if (!ParseRangeFloat(Texts.MinValue, Element.MinFloat)) Element.MinFloat = forms::kNoFloatBound;
    if (!ParseRangeFloat(Texts.MaxValue, Element.MaxFloat)) Element.MaxFloat = forms::kNoFloatBound;
    return;
  }
  if (!Texts.Pattern.empty()) {
    Element.CheckKind = forms::ckPattern;
    Element.Pattern = Texts.Pattern;
  }
}

std::string DroppedEntryChecks(const TLmxEntryCheckTexts& Texts) {
  const bool range = !Texts.MinValue.empty() || !Texts.MaxValue.empty();
  const bool pattern = !Texts.Pattern.empty();
  if (!Texts.Constraint.empty() && (range || pattern)) {
    // \xFC is the single code page 1252 byte of the umlaut. The escape ends at the "l"; a
    // following hex digit would be read as part of it.
    return range && pattern ? "Die G\xFCltigkeitsbedingung ersetzt beim Speichern den Wertebereich und das Muster."
           : range          ? "Die G\xFCltigkeitsbedingung ersetzt beim Speichern den Wertebereich."
                            : "Die G\xFCltigkeitsbedingung ersetzt beim Speichern das Muster.";
  }
  if (range && pattern) return "Der Wertebereich ersetzt beim Speichern das Muster.";
  return {};
}

} // namespace controls
