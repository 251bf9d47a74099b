/*
 * Converts the value lists of combo boxes, radio groups and enumeration columns between their text
 * form and lines, and looks up single values in them. The splitting functions turn text into
 * lines, the list builders bring those into the "stored=shown" form, and the two Map functions
 * translate through it in either direction. ValueListKey and ValueListShown cut a line at its
 * first "=", and both the builders and the lookups rest on that cut. Nothing is kept between
 * calls.
 */
#include "controls/entry/LmxValueList.h"

#include <strings.h>

#include "api/dataset/NvxDataSet.h"
#include "platform/dataset/DataSource.h"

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
    // CR LF is one break; without the skip "a\r\nb" would get an empty value between "a" and "b".
    if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    values.push_back(std::move(current));
    current.clear();
  }
  // The rest after the last break is pushed even when empty, so "a\n" gives "a" and "".
  values.push_back(std::move(current));
  return values;
}

namespace {

// Text without its enclosing double quotes, a doubled quote made one; other
// texts as they are.
std::string UnquoteValueListItem(std::string_view Text) {
  // The length test keeps a lone quote, which is both first and last character, from counting as
  // an enclosed text.
  if (Text.size() < 2 || Text.front() != '"' || Text.back() != '"') return std::string(Text);
  std::string plain;
  for (size_t i = 1; i + 1 < Text.size(); ++i) {
    plain += Text[i];
    // The bound i + 2 leaves the closing quote out of the pair test: "a""b" becomes a"b.
    if (Text[i] == '"' && i + 2 < Text.size() && Text[i + 1] == '"') ++i;
  }
  return plain;
}

std::string_view TrimValueListBlanks(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

} // namespace

std::vector<std::string> EnumerationValues(std::string_view Specification) {
  std::vector<std::string> values;
  if (TrimValueListBlanks(Specification).empty()) return values;
  bool quoted = false;
  size_t start = 0;
  // The loop runs one position past the end, where the last entry is pushed like one before a
  // comma. A doubled quote flips the state twice and so leaves it unchanged. "x, y",z gives "x, y"
  // and "z"; a,,b has an empty middle entry.
  for (size_t i = 0; i <= Specification.size(); ++i) {
    if (i < Specification.size() && Specification[i] == '"') quoted = !quoted;
    if (i < Specification.size() && (quoted || Specification[i] != ',')) continue;
    values.push_back(UnquoteValueListItem(TrimValueListBlanks(Specification.substr(start, i - start))));
    start = i + 1;
  }
  return values;
}

std::string ColumnSpecification(const platform::dataset::TDataSource* Source, const std::string& Column) {
  if (Source == nullptr || Column.empty()) return {};
  // A source without a data set ends here too, since the cast of a null pointer is null.
  auto* dataSet = dynamic_cast<nvx::dataset::TNvxDataSet*>(Source->DataSet());
  if (dataSet == nullptr) return {};
  const auto* def = dataSet->FieldDefsNvx().FindFieldDef(Column);
  return def != nullptr ? def->Specification() : std::string();
}

std::vector<std::string> EnumerationValueList(const std::vector<std::string>& Lines,
                                              const std::vector<std::string>& Values) {
  bool same = Lines.size() == Values.size();
  // Values is indexed only when the sizes agree, because the loop does not start otherwise.
  for (size_t i = 0; same && i < Lines.size(); ++i) same = ValueListKey(Lines[i]) == Values[i];
  if (same) return Lines;
  std::vector<std::string> rebuilt;
  for (const std::string& value : Values) rebuilt.push_back(value + "=" + value);
  return rebuilt;
}

std::vector<std::string> SplitCaptionLines(std::string_view Text) {
  std::vector<std::string> captions = SplitValueListText(Text);
  for (std::string& caption : captions) caption = UnquoteValueListItem(caption);
  return captions;
}

std::string JoinValueListText(const std::vector<std::string>& Lines) {
  std::string text;
  // Breaks go between lines only. A list of one empty line therefore joins to the same empty text
  // as an empty list, and splits back to no values.
  for (size_t i = 0; i < Lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + Lines[i];
  return text;
}

std::string ValueListKey(std::string_view Line) {
  // Only the first "=" separates: "a=b=c" has the key "a" and the shown text "b=c".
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
  // Order and case both count, so a list that starts with "True=" is replaced by the default.
  if (Lines.size() == 2 && ValueListKey(Lines[0]) == "False" && ValueListKey(Lines[1]) == "True") return Lines;
  return {"False=Nein", "True=Ja"};
}

std::string MapValueToText(const std::vector<std::string>& Lines, std::string_view Value) {
  for (const std::string& line : Lines) {
    const std::string key = ValueListKey(line);
    // The lengths are compared first because strncasecmp alone would accept a key that merely
    // begins alike, and Value need not end in a null character.
    if (key.size() == Value.size() && strncasecmp(key.data(), Value.data(), key.size()) == 0) return ValueListShown(line);
  }
  return std::string(Value);
}

std::string MapTextToValue(const std::vector<std::string>& Lines, std::string_view Text) {
  std::string value(Text);
  for (const std::string& line : Lines) {
    // The search goes on after a match, unlike MapValueToText, which stops at the first. With
    // "1=x" and "2=x" the value 1 is shown as "x", and "x" is stored as 2.
    if (ValueListShown(line) == Text) value = ValueListKey(line);
  }
  return value;
}

} // namespace controls
