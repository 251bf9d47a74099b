// The wizard's column lists and its previews.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <memory>

#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxPlainTextTable.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "foundation/NvxCodePage.h"
#include "platform/odbc/OdbcDataSet.h"
#include "platform/ui/DialogService.h"

namespace designers::batchmove {

namespace {

using platform::ui::DialogService;
using platform::ui::TMessageKind;

// The labels of both previews carry the number 10 in their own text, so a change here needs a
// change there.
constexpr int kPreviewRecords = 10;
const QString kPreviewMore = QStringLiteral("<<< ----- >>>");
// File types are told apart by comparing the type box's text with these names, so the wording has
// to match the box's entries exactly.
const QString kPreviewTypeText = QStringLiteral("Text Datei");
const QString kPreviewTypeDBase = QStringLiteral("dBase Tabelle");
const QString kPreviewTypeXml = QStringLiteral("XML Daten Paket");
const QString kPreviewTypeNative = QStringLiteral("Norvex Tabelle");

QString PreviewAnsi(const std::string& Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }

// Only the first character of the box counts. An empty box gives 0, which the callers read as "no
// quoting" or as "leave the separator alone".
char PreviewFirstChar(const QComboBox& Box) {
  const QString text = Box.currentText();
  if (text.isEmpty()) return 0;
  return NvxWideToAnsi(text.left(1).toStdU16String()).front();
}

// The character set the "Zeichensatz" box chose: "Ansi", "Oem" or "UTF-8".
nvx::external::TNvxCharSet PreviewCharSet(const QComboBox& Box) {
  // The box's order decides here: 1 and 2 are named, while 0 and an empty selection (-1) both end
  // in Ansi.
  switch (Box.currentIndex()) {
  case 1: return nvx::external::TNvxCharSet::tcsOem;
  case 2: return nvx::external::TNvxCharSet::tcsUtf8;
  default: return nvx::external::TNvxCharSet::tcsAnsi;
  }
}

// A reader of the import file with the page's settings, not yet open.
std::unique_ptr<nvx::external::TExternalTable> PreviewReader(const QString& Type, const QString& FileName,
                                                             char Quote, char Separator, bool Names,
                                                             nvx::external::TNvxCharSet CharSet) {
  const bool oem = CharSet == nvx::external::TNvxCharSet::tcsOem;
  std::unique_ptr<nvx::external::TExternalTable> reader;
  // dBase gets its own reader, and whatever else is asked for is read as plain text. Quote,
  // separator and names line reach only the text reader.
  if (Type == kPreviewTypeDBase) {
    auto dbase = std::make_unique<nvx::external::TDBaseTable>();
    dbase->CharSet = oem ? 1 : 0; // dBase texts are never UTF-8
    reader = std::move(dbase);
  } else {
    auto text = std::make_unique<nvx::external::TPlainTextTable>();
    text->Quote = Quote;
    // An empty separator box leaves the reader's own separator in place, since a zero character
    // could not part any columns.
    if (Separator != 0) text->Separator = Separator;
    text->ColumnNamesInFirstLine = Names;
    text->CharSet = static_cast<uint8_t>(CharSet);
    reader = std::move(text);
  }
  reader->SetFileName(NvxUtf8ToAnsi(FileName.toStdString()));
  reader->SetWriteMode(false);
  return reader;
}

// A name cut before its first zero character.
std::string PreviewCutAtZero(std::string Name) {
  // dBase pads its field names with zero bytes. "NAME" followed by zeros is cut to "NAME" here, as
  // a std::string would carry the zeros on into the column list.
  if (const size_t zero = Name.find('\0'); zero != std::string::npos) Name.resize(zero);
  return Name;
}

} // namespace

// Brings the page's text options into batchMove_. ShowExportPreview takes its options from there
// and not from the boxes, so this has to run before it.
void TNvxBatchMoveWizardForm::CopyTextOptions() {
  nvx::external::TNvxBatchMove& move = *batchMove_;
  move.ColumnNames = fieldNamesBox_->isChecked();
  // An empty quote box means no quoting, as the preview shows it.
  move.Quote = PreviewFirstChar(*quoteBox_);
  // Unlike the quote, an empty separator box changes nothing: the batch move keeps the separator
  // it had.
  if (const char separator = PreviewFirstChar(*separatorBox_); separator != 0) move.Separator = separator;
  move.CharSet = PreviewCharSet(*charSetBox_);
}

// Builds both column lists anew, the targets from working_ and the sources from the file or the
// ODBC query. The mapping is reset with them, so assignments made before the call are lost.
void TNvxBatchMoveWizardForm::RebuildColumnLists() {
  CopyTextOptions();
  QStringList targets;
  if (working_ != nullptr) {
    working_->FieldDefs().Update();
    for (int32_t i = 0; i < working_->FieldDefs().Count(); ++i)
      targets << QString::fromStdString(working_->FieldDefs().Items(i).Name());
  }
  // The List methods only append, so the list has to be empty before one of them runs.
  sourceColumns_.clear();
  if (!IsImport()) {
    textFileMemo_->clear();
    mapping_.Reset(targets, {});
    ShowMapping();
    // Written by the writer into a file of its own: made only where it shows.
    if (CurrentPage() == TNvxWizardPage::TextFileFormat) ShowExportPreview();
    return;
  }
  try {
    // A query that is not open has no fields to list, and the sources then stay empty without a
    // message.
    if (odbcRadio_->isChecked()) {
      if (odbcDataSet_ && odbcDataSet_->Active())
        for (int32_t i = 0; i < odbcDataSet_->FieldCount(); ++i)
          sourceColumns_ << QString::fromStdString(odbcDataSet_->Fields()[i].FieldName());
    } else if (!fileNameEdit_->text().isEmpty() && QFileInfo(fileNameEdit_->text()).isFile()) {
      const QString type = fileTypeBox_->currentText();
      if (type == kPreviewTypeText) ListTextColumns();
      else if (type == kPreviewTypeDBase) ListDBaseColumns();
      else if (type == kPreviewTypeNative) ListNativeColumns();
      else DialogService::Message(this, TMessageKind::Information, QStringLiteral("Import-Format nicht unterstützt"));
    }
  } catch (const std::exception& e) {
    // A reader can fail after some columns were added. They are dropped, so that the mapping below
    // starts with no sources instead of half of them.
    sourceColumns_.clear();
    DialogService::Message(this, TMessageKind::Error,
                           QStringLiteral("Die Datei %1 kann nicht gelesen werden:\n%2")
                               .arg(fileNameEdit_->text(), QString::fromUtf8(e.what())));
  }
  mapping_.Reset(targets, sourceColumns_);
  ShowMapping();
}

void TNvxBatchMoveWizardForm::ListTextColumns() {
  auto reader = PreviewReader(kPreviewTypeText, fileNameEdit_->text(), PreviewFirstChar(*quoteBox_),
                              PreviewFirstChar(*separatorBox_), fieldNamesBox_->isChecked(),
                              PreviewCharSet(*charSetBox_));
  reader->Open();
  // Moves to the first record, whose values label the nameless columns below.
  reader->First();
  for (int32_t i = 0; i < reader->GetColumnCount(); ++i) {
    const std::string name = reader->GetColumnName(i);
    QString entry = PreviewAnsi(name).trimmed();
    // The reader's name of a nameless column: "Spalte #n" and the first value.
    if (name == "Column" + std::to_string(i + 1)) {
      // Without a record there is no value to show, and the entry ends in empty brackets, as in
      // "Spalte #1 ()".
      const QString first = reader->IsEof() ? QString() : QString::fromStdU16String(reader->GetField(i));
      // The index counts from 0, the entry from 1: a nameless third column whose first value is 42
      // becomes "Spalte #3 (42)". NvxMappingLines reads the 3 back out of that text.
      entry = NvxUnnamedColumnEntry(i + 1, first);
    }
    if (!entry.isEmpty()) sourceColumns_ << entry;
  }
  reader->Close();
}

void TNvxBatchMoveWizardForm::ListDBaseColumns() {
  // The zeros and the names flag are mere fillers, as PreviewReader passes them on to the text
  // reader alone.
  auto reader = PreviewReader(kPreviewTypeDBase, fileNameEdit_->text(), 0, 0, true, PreviewCharSet(*charSetBox_));
  reader->Open();
  for (int32_t i = 0; i < reader->GetColumnCount(); ++i)
    sourceColumns_ << PreviewAnsi(PreviewCutAtZero(reader->GetColumnName(i)));
  reader->Close();
}

// The transfer table stays open after the listing. PrepareTransferTable closes it once another
// file is named.
void TNvxBatchMoveWizardForm::ListNativeColumns() {
  PrepareTransferTable();
  transferTable_->Open();
  for (int32_t i = 0; i < transferTable_->FieldCount(); ++i)
    sourceColumns_ << QString::fromStdString(transferTable_->Fields()[i].FieldName());
}

// Does nothing unless the data set is open and the text format page is showing, so the file is not
// read for a preview nobody sees.
void TNvxBatchMoveWizardForm::RefreshPreview() {
  if (working_ == nullptr || !working_->Active()) return;
  if (CurrentPage() != TNvxWizardPage::TextFileFormat) return;
  CopyTextOptions();
  if (IsImport()) {
    // The columns follow the options (a names line or not).
    RebuildColumnLists();
    // Has to follow the rebuild, because the preview takes its headers from sourceColumns_.
    ShowImportPreview();
  } else {
    ShowExportPreview();
  }
}

void TNvxBatchMoveWizardForm::ShowImportPreview() {
  const QString type = fileTypeBox_->currentText();
  const bool text = type == kPreviewTypeText;
  // Quote, separator and names line mean something for text files only.
  for (QWidget* option : {static_cast<QWidget*>(quoteBox_), static_cast<QWidget*>(separatorBox_),
                          static_cast<QWidget*>(quoteLabel_), static_cast<QWidget*>(separatorLabel_),
                          static_cast<QWidget*>(fieldNamesBox_)})
    option->setEnabled(text);
  // The other formats bring their field names along, so the locked box shows a tick.
  if (!fieldNamesBox_->isEnabled()) fieldNamesBox_->setChecked(true);
  charSetBox_->setEnabled(type != kPreviewTypeNative);
  charSetLabel_->setEnabled(type != kPreviewTypeNative);
  pages_->widget(int(TNvxWizardPage::TextFileFormat))->setWindowTitle(QStringLiteral("Vorschau"));
  previewLabel_->setText(QStringLiteral("Vorschau auf 10 Datensätze der zum Import ausgewählten Datei"));
  // The list and the memo are pages of one stacked widget, and each preview brings its own to the
  // front. The cast is unchecked, so both must remain direct children of a QStackedWidget.
  static_cast<QStackedWidget*>(importListView_->parentWidget())->setCurrentWidget(importListView_);

  importListView_->clear();
  importListView_->setColumnCount(static_cast<int>(sourceColumns_.size()));
  importListView_->setHeaderLabels(sourceColumns_);
  // The width follows the header text plus 15 pixels and not the values, which may therefore
  // appear cut off.
  const QFontMetrics metrics(font());
  for (int i = 0; i < sourceColumns_.size(); ++i)
    importListView_->setColumnWidth(i, metrics.horizontalAdvance(sourceColumns_.at(i)) + 15);
  try {
    if (type == kPreviewTypeNative) {
      PrepareTransferTable();
      transferTable_->Open();
      int count = 0;
      // Stops at the table's end or after ten records (count 0 to 9), whichever comes first.
      for (transferTable_->First(); !transferTable_->Eof() && count < kPreviewRecords;
           transferTable_->Next(), ++count) {
        // Given the list as its parent, the item is added to it and owned by it. The clear() above
        // deletes the items of the previous preview.
        auto* item = new QTreeWidgetItem(importListView_);
        for (int32_t i = 0; i < transferTable_->FieldCount(); ++i)
          item->setText(i, QString::fromStdU16String(transferTable_->Fields()[i].GetAsWideString()));
      }
      transferTable_->Close();
      return;
    }
    auto reader = PreviewReader(type, fileNameEdit_->text(), PreviewFirstChar(*quoteBox_),
                                PreviewFirstChar(*separatorBox_), fieldNamesBox_->isChecked(),
                                PreviewCharSet(*charSetBox_));
    reader->Open();
    reader->First();
    for (int count = 0; !reader->IsEof() && count < kPreviewRecords; reader->Next(), ++count) {
      auto* item = new QTreeWidgetItem(importListView_);
      for (int32_t i = 0; i < reader->GetColumnCount(); ++i)
        item->setText(i, QString::fromStdU16String(reader->GetField(i)));
    }
    reader->Close();
  } catch (const std::exception& e) {
    // Rows read before the failure stay in the list.
    DialogService::Message(this, TMessageKind::Error,
                           QStringLiteral("Die Datei %1 kann nicht gelesen werden:\n%2")
                               .arg(fileNameEdit_->text(), QString::fromUtf8(e.what())));
  }
}

void TNvxBatchMoveWizardForm::ShowExportPreview() {
  pages_->widget(int(TNvxWizardPage::TextFileFormat))->setWindowTitle(QStringLiteral("Vorschau"));
  previewLabel_->setText(QStringLiteral("Vorschau auf 10 Datensätze der Datei, die erzeugt wird."));
  static_cast<QStackedWidget*>(textFileMemo_->parentWidget())->setCurrentWidget(textFileMemo_);
  textFileMemo_->clear();
  // The memo is already empty at this point, so other file types show a blank preview and not the
  // text of an earlier one.
  if (working_ == nullptr || !working_->Active() || fileTypeBox_->currentText() != kPreviewTypeText) return;

  // The text writer itself writes the first records, in memory, so that the
  // preview shows what the export will write; a record may take several
  // lines (a memo's line breaks), so one record more written than shown
  // tells whether more follow.
  nvx::external::TNvxBatchMove writer;
  // A second batch move does the writing, so batchMove_ keeps its own data set and file settings.
  writer.SetNvxDataSet(working_);
  writer.Quote = batchMove_->Quote;
  writer.Separator = batchMove_->Separator;
  writer.ColumnNames = batchMove_->ColumnNames;
  writer.CharSet = batchMove_->CharSet;
  // The preview changes the filter and reads through working_, which may be the caller's own
  // table. Filter state and position are noted first, and an empty set has no position to note.
  const bool filtered = working_->Filtered();
  const platform::dataset::TBookmark position = working_->IsEmpty() ? platform::dataset::TBookmark{}
                                                                    : working_->GetBookmark();
  // A failure is only noted at first, so that the data set is put back before the text is shown.
  QString failure;
  std::string written;
  bool more = false;
  try {
    working_->SetFiltered(exportFilteredBtn_->isChecked());
    written = writer.TextExportPreview(kPreviewRecords);
    // With exactly 10 records both texts are equally long and no mark is added. From 11 records on
    // the second text is longer.
    more = writer.TextExportPreview(kPreviewRecords + 1).size() > written.size();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  try {
    // The filter goes back before the bookmark, since the position was taken under that filter.
    working_->SetFiltered(filtered);
    if (!position.empty() && working_->BookmarkValid(position)) working_->GotoBookmark(position);
  } catch (...) {
    // The record may have gone meanwhile.
  }
  // The data set outlives this local writer, so the link between them is undone first, after a
  // failure as well.
  writer.SetNvxDataSet(nullptr);
  if (!failure.isEmpty()) {
    textFileMemo_->setPlainText(failure);
    return;
  }
  const std::string_view writtenBytes(written);
  // The bytes must be decoded with the set they were written in. This choice matters only for the
  // two single-byte sets, as UTF-8 takes its own path below.
  const auto page = batchMove_->CharSet == nvx::external::TNvxCharSet::tcsOem ? TNvxCodePage::Oem850
                                                                             : TNvxCodePage::Ansi1252;
  const QString text = QString::fromStdU16String(batchMove_->CharSet == nvx::external::TNvxCharSet::tcsUtf8
                                                     ? NvxUtf8ToUtf16(writtenBytes)
                                                     : NvxCodePageToUtf16(writtenBytes, page));
  QStringList lines = text.split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  // The line break after the last record leaves an empty piece: "a;b\r\n" splits into "a;b" and
  // "". Just that one piece is removed, so blank lines further up remain.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (more) lines << kPreviewMore;
  textFileMemo_->setPlainText(lines.join(u'\n'));
}

} // namespace designers::batchmove
