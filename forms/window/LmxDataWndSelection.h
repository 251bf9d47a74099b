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
namespace platform::dataset {
class TDataSource;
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

// What a window asks of the frame's linked-records service (names in code
// page 1252): the records of LinkedTable linked to MasterSource's record
// (MasterFields of the master equal to DetailFields of LinkedTable; none
// given: the project's table link), shown in a window of their own that runs
// a selection of Mode until the user ends it.
struct TLmxLinkedRecordsRequest {
  platform::dataset::TDataSource* MasterSource = nullptr;
  std::string MasterFields;
  std::string DetailFields;
  std::string LinkedTable; // the linked table's name or file name
  std::string FormName;    // a form's complete name; empty: the family's
  std::string IndexName;   // the sort order; empty: the table's
  std::string Caption;     // the selection's hint; empty: one by the mode
  std::string Buffer;      // the preset texts of a new record
  uint8_t Mode = 0;
  int32_t Record = 0; // > 0: moved to (a key of the record-number index with SearchByKey)
  bool SearchByKey = false;
  bool FormView = false;
};
// The frame's linked-records service: Selection goes out with what the
// selection returned.
using TLmxShowLinkedRecordsEvent =
    std::function<void(const TLmxLinkedRecordsRequest& Request, TLmxSelectionList& Selection)>;

// A text's parts at "," (blanks kept: "Meier, Hans" gives "Meier" and " Hans").
std::vector<std::string> SplitSelectionText(const std::string& Text);

} // namespace nvx::forms
