#pragma once
// What a data window's selection works with: the chosen records, the modes
// of a selection and the frame's services that show another table's records
// for choosing (the lookup and relation edits go through them).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nvx::dataset {
class TNvxTable;
}

namespace nvx::forms {

// Physical record numbers, or record identifiers when asked for.
using TLmxSelectionList = std::vector<int32_t>;

// The modes of ShowModalSelection: 0 view one record, 1 view records, 2 and 4
// choose one, 3 and 5 mark records, 6 edit one, 7 edit records, 8 append one,
// 9 append records, 10 browse with changes, 11 (and any other) browse.
struct TLmxSelectionButtons {
  bool Cancel = false; // "Abbre&chen"
  bool New = false;    // "&Neu"
};
// The buttons a mode shows besides "&Ok".
TLmxSelectionButtons SelectionButtonsOf(uint8_t Mode);

// Shows the records of Table for choosing (the frame's service): Multiple
// marks several, else one is chosen; Selection comes in with the records to
// mark and goes out with the chosen ones; Preset is the typed text. The
// result is the selection's: 1 confirmed, 2 cancelled, 0 none ran.
using TLmxSelectRecordsEvent =
    std::function<int32_t(const std::string& FormFile, TLmxSelectionList& Selection, bool Multiple,
                          const std::string& Preset, nvx::dataset::TNvxTable& Table, const std::string& Hint)>;
// A closed table named TableName of the window's project, or null.
using TLmxGetFamilyTableEvent = std::function<std::unique_ptr<nvx::dataset::TNvxTable>(const std::string& TableName)>;

// A text's parts at "," (blanks kept: "Meier, Hans" gives "Meier" and " Hans").
std::vector<std::string> SplitSelectionText(const std::string& Text);

} // namespace nvx::forms
