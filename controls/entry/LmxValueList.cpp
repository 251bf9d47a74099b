#include "controls/entry/LmxValueList.h"

#include <strings.h>

namespace controls {

std::vector<std::string> SplitValueListText(std::string_view Text) {
  std::vector<std::string> values;
  if (Text.empty()) return values;
  std::string current;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c != '\r' && c != '\n') {
      current += c;
      continue;
    }
    if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    values.push_back(std::move(current));
    current.clear();
  }
  values.push_back(std::move(current));
  return values;
}

std::string JoinValueListText(const std::vector<std::string>& Lines) {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + Lines[i];
  return text;
}

std::string ValueListKey(std::string_view Line) {
  const size_t at = Line.find('=');
  return std::string(at == std::string_view::npos ? Line : Line.substr(0, at));
}

std::string ValueListShown(std::string_view Line) {
  const size_t at = Line.find('=');
  return std::string(at == std::string_view::npos ? Line : Line.substr(at + 1));
}

std::vector<std::string> YesNoValueList(const std::vector<std::string>& Shown) {
  return {"False=" + (Shown.size() > 0 ? Shown[0] : std::string("Nein")),
          "True=" + (Shown.size() > 1 ? Shown[1] : std::string("Ja"))};
}

std::vector<std::string> SelectionValueList(const std::vector<std::string>& Choices,
                                            const std::vector<std::string>& Shown) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < Choices.size(); ++i) lines.push_back(Choices[i] + "=" + (Shown.size() == Choices.size() ? Shown[i] : Choices[i]));
  return lines;
}

std::vector<std::string> BooleanValueList(const std::vector<std::string>& Lines) {
  if (Lines.size() == 2 && ValueListKey(Lines[0]) == "False" && ValueListKey(Lines[1]) == "True") return Lines;
  return {"False=Nein", "True=Ja"};
}

std::string MapValueToText(const std::vector<std::string>& Lines, std::string_view Value) {
  for (const std::string& line : Lines) {
    const std::string key = ValueListKey(line);
    if (key.size() == Value.size() && strncasecmp(key.data(), Value.data(), key.size()) == 0) return ValueListShown(line);
  }
  return std::string(Value);
}

std::string MapTextToValue(const std::vector<std::string>& Lines, std::string_view Text) {
  std::string value(Text);
  for (const std::string& line : Lines) {
    if (ValueListShown(line) == Text) value = ValueListKey(line);
  }
  return value;
}

} // namespace controls
