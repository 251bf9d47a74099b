#pragma once
// What the lookup table edit and the relation edit need of the data window
// that holds them: its mode, its selection windows over the lookup or the
// related table, and the check of a typed value against the lookup table.
// The data window implements ILmxLookupWindow; the functions below are its
// lookup commands and its check on leaving, written once for any window.

#include <optional>
#include <string>

namespace platform::dataset {
class TDataSet;
}

namespace controls {

class TLmxLookupTableEdit;
class TLmxDBRelationEdit;

// One request to a selection window; texts are code page 1252.
struct TLmxLookupRequest {
  platform::dataset::TDataSet* DataSet = nullptr; // the data set of the control's data source
  std::string DataField;
  std::string Text;         // the current value ("/" between keys for relations)
  std::string LookupColumns;
  std::string IndexName;
  std::string Filter;
  std::string LookupTable;
  std::string Comment;      // the caption; empty: the window's own
  std::string FormName;     // the selection form, without ".frm"
};

class ILmxLookupWindow {
public:
  // The window is in edit or new-entry mode.
  virtual bool LookupEditing() const = 0;
  // The single selection: the text to store, or nothing when cancelled.
  virtual std::optional<std::string> SelectLookupRecord(const TLmxLookupRequest& Request) = 0;
  // The multiple selection: the chosen keys joined with "/", or nothing when cancelled.
  virtual std::optional<std::string> SelectRelatedRecords(const TLmxLookupRequest& Request) = 0;
  // Whether Request.Text matches a record of the lookup table on its
  // columns; a failing check raises.
  virtual bool LookupValueExists(const TLmxLookupRequest& Request) = 0;

protected:
  ~ILmxLookupWindow() = default;
};

// The request of a control as it stands now.
TLmxLookupRequest LookupRequestOf(const TLmxLookupTableEdit& Edit);
TLmxLookupRequest LookupRequestOf(const TLmxDBRelationEdit& Edit);

// The lookup command (button, "K&opplung..."): nothing unless the window
// edits; an accepted selection becomes the control's value.
void LmxControlLookup(ILmxLookupWindow& Window, TLmxLookupTableEdit& Edit);
// The same with a request of the caller's (its own comment or form).
void LmxControlLookup(ILmxLookupWindow& Window, TLmxLookupTableEdit& Edit, const TLmxLookupRequest& Request);
// The relation command: nothing unless the window edits; an accepted
// selection becomes the lines and is written into the record, a cancelled
// one leaves the value as it was.
void LmxControlLookupRelation(ILmxLookupWindow& Window, TLmxDBRelationEdit& Edit);
void LmxControlLookupRelation(ILmxLookupWindow& Window, TLmxDBRelationEdit& Edit, const TLmxLookupRequest& Request);
// Whether the focus may leave the lookup edit: always unless it was changed
// since it was entered and is exclusive. A value found nowhere opens the
// selection and keeps the focus; a check that fails shows the error and
// keeps the focus too, so that no unchecked value passes.
bool LmxLookupCanLeave(ILmxLookupWindow& Window, TLmxLookupTableEdit& Edit);

} // namespace controls
