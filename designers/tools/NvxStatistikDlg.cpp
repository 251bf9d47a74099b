/*
 * Fills a dialog with the figures the engine keeps about one table. SetTable first writes name and
 * path, then goes from the table's cursor to its engine handle and reads the information record
 * through it. A negative result at either step leads to ShowUnavailable, which replaces the
 * figures by dashes and shows the engine's text. The dialog can be filled again, since each
 * SetTable starts by hiding the earlier message.
 */
#include "designers/tools/NvxStatistikDlg.h"

#include <array>
#include <exception>

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/UiText.h"

namespace designers {

namespace {

using platform::ui::AnsiToQString;

QString StatistikEngineMessage(int16_t Code) {
  std::array<char, 256> text{};
  // When the engine has no text for the code, the bare number is shown, so -5 would appear as
  // "-5".
  if (NvxGetErrorText(Code, text.data(), static_cast<int32_t>(text.size())) < 0) return QString::number(Code);
  return AnsiToQString(std::string(text.data()));
}

} // namespace

TNvxTableStatistikFrm::TNvxTableStatistikFrm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Statistik"_qs);
  setMinimumSize(460, 210);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const auto addRow = [form](const QString& Caption) {
    auto* value = new QLabel;
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(Caption, value);
    return value;
  };
  PathInfo = addRow(u"Pfad"_qs);
  NameInfo = addRow(u"Name"_qs);
  FieldsInfo = addRow(u"Felder"_qs);
  RecordSizeInfo = addRow(u"Satzgröße (Bytes)"_qs);
  RecordCountInfo = addRow(u"Datensätze"_qs);
  FileSizeInfo = addRow(u"Dateigröße (KB)"_qs);
  TableSizeInfo = addRow(u"Tabellengröße (KB)"_qs);
  ErrorInfo = new QLabel;
  ErrorInfo->setWordWrap(true);
  ErrorInfo->hide();
  layout->addWidget(ErrorInfo);
  OkBtn = new QPushButton(u"Ok"_qs);
  OkBtn->setDefault(true);
  QObject::connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(OkBtn, 0, Qt::AlignRight);
}

void TNvxTableStatistikFrm::ShowUnavailable(const QString& Message) {
  // Name and path are left alone, as they come from the table object and not from the information
  // record.
  for (QLabel* value : {FieldsInfo, RecordSizeInfo, RecordCountInfo, FileSizeInfo, TableSizeInfo}) {
    value->setText(u"-"_qs);
  }
  ErrorInfo->setText(Message);
  ErrorInfo->show();
}

void TNvxTableStatistikFrm::SetTable(nvx::dataset::TNvxTable& Table) {
  ErrorInfo->hide();
  try {
    NameInfo->setText(AnsiToQString(Table.GetTableIdent()));
    PathInfo->setText(AnsiToQString(Table.GetTablePath()));
  } catch (const std::exception&) {
    PathInfo->setText(u"-"_qs);
  }
  std::array<uint8_t, TNvxTableInfoRec::kSize> bytes{};
  const int16_t table = NvxCursorGetTable(Table.CursorHandle());
  // A negative handle is itself the error code and is passed on without asking for the
  // information, so one check below covers both calls.
  const int16_t result = table < 0 ? table : NvxTableGetInfo(table, bytes.data());
  if (result < 0) {
    ShowUnavailable(StatistikEngineMessage(result));
    return;
  }
  // The raw bytes are decoded only after a successful call; the buffer has exactly the record's
  // size.
  const TNvxTableInfoRec info = TNvxTableInfoRec::ReadFrom(bytes);
  FieldsInfo->setText(QString::number(info.ColumnCount));
  RecordSizeInfo->setText(QString::number(info.RecordSize));
  RecordCountInfo->setText(QString::number(info.RecordCount));
  FileSizeInfo->setText(QString::number(info.DataKb));
  TableSizeInfo->setText(QString::number(info.TotalKb));
}

} // namespace designers
