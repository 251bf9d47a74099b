// Reading settings lines.

#include "runtime/jobsyntax/NvxJobSettings.h"

#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"

namespace {

constexpr std::string_view kSettingNames =
    "PA|EC|MT|PO|PL|PW|PN|FF|CP|NL|ST|GP|HE|AK|NB|DE|RW|GC|HL|AB|PS|DF|MR|MB|MM|HF|FL|EV|DY|DX|VL|HT|DB|SV|";

bool IsAt(std::string_view Line, int32_t Pos, char Ch) {
  return Pos >= 1 && Pos <= static_cast<int32_t>(Line.size()) && Line[static_cast<size_t>(Pos - 1)] == Ch;
}

} // namespace

uint8_t NvxJobSettingNumber(std::string_view Name) noexcept {
  std::string key;
  // A missing second letter becomes a blank, so a one-letter name matches no entry and gives
  // Unknown.
  for (size_t i = 0; i < 2; ++i) key += i < Name.size() ? NvxUpCase(Name[i]) : ' ';
  key += '|';
  // Each entry takes three characters, so its offset divided by 3 is the setting's number: "PL"
  // stands at 12 and gives 4.
  for (size_t at = 0; at + 3 <= kSettingNames.size(); at += 3)
    if (kSettingNames.substr(at, 3) == key) return static_cast<uint8_t>(at / 3);
  return NvxJobSetting::Unknown;
}

TNvxSettingsLineReader::TNvxSettingsLineReader(std::string_view Line) : line_(Line) {
  const size_t dot = Line.find('.');
  // Without a "." the position lands behind the line's end, so the first Next returns false.
  pos_ = dot == std::string_view::npos ? static_cast<int32_t>(Line.size()) + 1 : static_cast<int32_t>(dot) + 2;
  SkipBlanks(line_, pos_);
}

bool TNvxSettingsLineReader::Next(TNvxJobSettingItem& Item) {
  if (!more_ || pos_ > static_cast<int32_t>(line_.size())) return false;
  Item = TNvxJobSettingItem{};
  Item.Position = pos_;
  // When no letter stands here the name stays empty, and the item is still delivered, with Unknown
  // as its number.
  while (pos_ <= static_cast<int32_t>(line_.size()) && NvxIsLetter(line_[static_cast<size_t>(pos_ - 1)]))
    Item.Name += line_[static_cast<size_t>(pos_++ - 1)];
  SkipBlanks(line_, pos_);
  Item.Value = ReadSmallNumber(line_, pos_);
  Item.Number = NvxJobSettingNumber(Item.Name);
  SkipBlanks(line_, pos_);
  // Anything but a "," ends the settings and leaves pos_ on it for Position().
  more_ = IsAt(line_, pos_, ',');
  if (more_) {
    ++pos_;
    SkipBlanks(line_, pos_);
  }
  return true;
}
