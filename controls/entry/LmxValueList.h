#pragma once
// The value lists of combo boxes: lines that are a plain value or a pair
// "stored=shown", as the form file keeps them (one value per line).

#include <string>
#include <string_view>
#include <vector>

namespace platform::dataset {
class TDataSource;
}

namespace controls {

// The values of a value-list text, split at every line break (CR LF, LF or
// CR); a text ending in a line break has an empty last value. Quotes are
// ordinary characters. An empty text has no values.
std::vector<std::string> SplitValueListText(std::string_view Text);
std::string JoinValueListText(const std::vector<std::string>& Lines);

// The stored value of a line ("a" of "a=b"), and its shown text ("b" of
// "a=b", the whole line without "=").
std::string ValueListKey(std::string_view Line);
std::string ValueListShown(std::string_view Line);

// The two lines of a yes/no element: "False=" and "True=" with the shown
// texts; a missing text is "Nein" or "Ja".
std::vector<std::string> YesNoValueList(const std::vector<std::string>& Shown);
// One pair per choice; when the counts differ the choices are shown.
std::vector<std::string> SelectionValueList(const std::vector<std::string>& Choices,
                                            const std::vector<std::string>& Shown);
// A boolean column's list: kept when it is "False=..", "True=..", else
// "False=Nein", "True=Ja".
std::vector<std::string> BooleanValueList(const std::vector<std::string>& Lines);

// The entries of an enumeration column's definition (comma text): split at
// commas outside double quotes, blanks around an entry dropped, a quoted
// entry unquoted (a doubled quote inside stands for one). Empty: none.
std::vector<std::string> EnumerationValues(std::string_view Specification);
// The definition text of Column in the data set of Source (the values of an
// enumeration column); empty without a data set or such a column.
std::string ColumnSpecification(const platform::dataset::TDataSource* Source, const std::string& Column);
// A keyed list for an enumeration column: Lines when their stored values are
// the enumeration's, in order (case counts); else one "v=v" line per value.
std::vector<std::string> EnumerationValueList(const std::vector<std::string>& Lines,
                                              const std::vector<std::string>& Values);
// The captions of a radio group's value-list text: one per line (as
// SplitValueListText); a line quoted whole is unquoted, so a caption may
// hold commas and line-leading blanks.
std::vector<std::string> SplitCaptionLines(std::string_view Text);

// Shown text of a stored value (case ignored), or Value itself.
std::string MapValueToText(const std::vector<std::string>& Lines, std::string_view Value);
// Stored value of a shown text (exact; the last matching line wins), or Text.
std::string MapTextToValue(const std::vector<std::string>& Lines, std::string_view Text);

} // namespace controls
