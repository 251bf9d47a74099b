// The data window's linked records: records of another table linked to the
// window's current record, viewed or entered in a window of their own while
// the caller (a command or a program) waits for the user to end it.
#include <array>

#include <QString>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/table/NvxEngTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommands.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "shell/dialogs/LmxSmallDlgs.h"

namespace nvx::forms {

namespace {

// How the session's link model connects Table with the table Other: 1 or 2
// for its two kinds of connection, 0 or below none. Only a table open in the
// session takes part in the model.
int32_t LinkModelRelation(nvx::dataset::TNvxTable& Table, const std::string& Other) {
  const int16_t other = NvxFindTable(Table.GetDatabase().SessionHandle(), NvxAnsiToWide(Other).c_str());
  if (other <= 0 || Table.TableHandle() <= 0)
    return 0;
  std::array<char, 256> parentKeys{};
  std::array<char, 256> ownKeys{};
  return NvxTableGetLinkTo(other, Table.TableHandle(), parentKeys.data(), ownKeys.data(),
                           static_cast<int16_t>(parentKeys.size() - 1), static_cast<int32_t>(ownKeys.size() - 1));
}

TLmxLinkedRecordsRequest LinkedRecordsRequest(const std::string& TableName, uint8_t Mode, const std::string& FormName,
                                              const std::string& Hint, bool FormView) {
  TLmxLinkedRecordsRequest request;
  request.LinkedTable = TableName;
  request.Mode = Mode;
  request.FormName = FormName;
  request.Caption = Hint;
  request.FormView = FormView;
  return request;
}

} // namespace

TLmxSelectionList TLmxDataWindow::AppendLinkedRecords(const std::string& TableName, const std::string& DetailFields,
                                                      uint8_t Mode, const std::string& FormName,
                                                      const std::string& Hint, bool FormView) {
  TLmxLinkedRecordsRequest request = LinkedRecordsRequest(TableName, Mode, FormName, Hint, FormView);
  request.DetailFields = DetailFields;
  return RunLinkedRecords(std::move(request), true);
}

void TLmxDataWindow::ShowLinkedRecords(const std::string& TableName, bool FormView, const std::string& FormName,
                                       const std::string& Hint) {
  RunLinkedRecords(LinkedRecordsRequest(TableName, kSelModal, FormName, Hint, FormView), false);
}

TLmxSelectionList TLmxDataWindow::RunLinkedRecords(TLmxLinkedRecordsRequest Request, bool ForAppend) {
  TLmxSelectionList selection;
  if (table_ == nullptr || !table_->Active())
    return selection;
  if (Request.LinkedTable.empty()) {
    shell::dialogs::TLmxLinkedTableDialog dialog(this);
    dialog.SetDatabase(&table_->GetDatabase());
    dialog.SetTable(table_.get());
    dialog.ForAppend = ForAppend;
    dialog.SetLinkRelation(LinkModelRelation);
    if (dialog.Count() == 0) {
      ShowInformation(QStringLiteral("Es sind keine geeigneten verknüpften Tabellen vorhanden."));
      return selection;
    }
    const int result = platform::ui::DialogService::Exec(dialog);
    repaint();
    if (result != QDialog::Accepted || dialog.GetTableName().empty())
      return selection;
    Request.LinkedTable = dialog.GetTableName();
    Request.DetailFields = dialog.GetDetailFields();
    Request.MasterFields = dialog.GetMasterFields();
  }
  if (!OnShowLinkedRecords)
    return selection;
  Request.MasterSource = dataSource_.get();
  OnShowLinkedRecords(Request, selection);
  expressions_->ModesChanged();
  return selection;
}

} // namespace nvx::forms
