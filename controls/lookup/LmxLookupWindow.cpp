/*
 * Carries a lookup from a control to the data window and the chosen value back. LookupRequestOf
 * copies the control's settings and current text into a request, the window runs its selection on
 * it, and an accepted result is written through the control's EasyDispatch. LmxLookupCanLeave uses
 * the same request to check a typed value and falls back on the same selection when the value is
 * not found.
 */
#include "controls/lookup/LmxLookupWindow.h"

#include <exception>

#include <QTimer>

#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"

namespace controls {

namespace {

platform::dataset::TDataSet* LookupWindowDataSetOf(platform::dataset::TDataSource* Source) {
  return Source != nullptr ? Source->DataSet() : nullptr;
}

} // namespace

// The strings are copies and stay as they were if the control changes later; DataSet is a borrowed
// pointer and null without a data source.
TLmxLookupRequest LookupRequestOf(const TLmxLookupTableEdit& Edit) {
  TLmxLookupRequest request;
  request.DataSet = LookupWindowDataSetOf(Edit.GetDataSource());
  request.DataField = Edit.GetDataField();
  request.Text = NvxWideToAnsi(Edit.Text().toStdU16String());
  request.LookupColumns = Edit.LookupColumns;
  request.IndexName = Edit.LookupIndexName;
  request.Filter = Edit.LookupFilter;
  request.LookupTable = Edit.LookupTable();
  request.Comment = Edit.Comment;
  request.FormName = Edit.LookupFormName;
  return request;
}

// LookupColumns stays empty here, and Text is the relation's whole value, not one line of it.
TLmxLookupRequest LookupRequestOf(const TLmxDBRelationEdit& Edit) {
  TLmxLookupRequest request;
  request.DataSet = LookupWindowDataSetOf(Edit.DataSource());
  request.DataField = Edit.GetDataField();
  request.Text = Edit.Value();
  request.IndexName = Edit.LookupIndexName;
  request.Filter = Edit.LookupFilter;
  request.LookupTable = Edit.LookupTable();
  request.Comment = Edit.Comment;
  request.FormName = Edit.LookupFormName;
  return request;
}

void LmxControlLookup(ILmxLookupWindow& Window, TLmxLookupTableEdit& Edit) {
  LmxControlLookup(Window, Edit, LookupRequestOf(Edit));
}

void LmxControlLookup(ILmxLookupWindow& Window, TLmxLookupTableEdit& Edit, const TLmxLookupRequest& Request) {
  if (!Window.LookupEditing()) return;
  const std::optional<std::string> chosen = Window.SelectLookupRecord(Request);
  // Only a missing result means cancelled; an empty string is a valid choice and is written.
  if (!chosen) return;
  // Written as a program writes it: the record takes it, the next leave checks it.
  TLmxMemberCall call;
  call.Input = NvxAnsiToWide(*chosen);
  int16_t result = 0;
  Edit.EasyDispatch(kLmxWrite, 8, result, call);
}

void LmxControlLookupRelation(ILmxLookupWindow& Window, TLmxDBRelationEdit& Edit) {
  LmxControlLookupRelation(Window, Edit, LookupRequestOf(Edit));
}

void LmxControlLookupRelation(ILmxLookupWindow& Window, TLmxDBRelationEdit& Edit, const TLmxLookupRequest& Request) {
  if (!Window.LookupEditing()) return;
  const std::optional<std::string> chosen = Window.SelectRelatedRecords(Request);
  if (!chosen) return;
  // The edit shows the keys as lines, while the write below passes them in the joined form.
  // UpdateRecord comes last, after both the lines and the value are the new ones.
  Edit.SetLines(RelationValueToLines(*chosen));
  TLmxMemberCall call;
  call.Input = NvxAnsiToWide(*chosen);
  int16_t result = 0;
  Edit.EasyDispatch(kLmxWrite, 8, result, call);
  Edit.UpdateRecord();
}

bool LmxLookupCanLeave(ILmxLookupWindow& Window, TLmxLookupTableEdit& Edit) {
  if (!Edit.ModifiedAfterEnter() || Edit.ValueListMode() != TLmxValueListMode::vlmExclusive) return true;
  const TLmxLookupRequest request = LookupRequestOf(Edit);
  // Only the check itself is guarded; an exception from the selection further down reaches the
  // caller.
  try {
    if (Window.LookupValueExists(request)) return true;
  } catch (const std::exception& Error) {
    const QString text = u"Beim Verlassen des Feldes "_qs + QString::fromStdU16String(NvxAnsiToWide(Edit.GetLmxName())) +
                         u" ist ein Fehler aufgetreten. Bitte überprüfen Sie die Eigenschaften des LookupTable Elements.\n"_qs +
                         QString::fromUtf8(Error.what());
    platform::ui::DialogService::Message(&Edit, platform::ui::TMessageKind::Error, text);
    return false;
  }
  // The answer is false even after a record was chosen: the focus stays, and the next attempt to
  // leave starts again at the first test with the new text.
  LmxControlLookup(Window, Edit);
  return false;
}

} // namespace controls
