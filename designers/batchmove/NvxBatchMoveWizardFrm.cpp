// The wizard's window, its pages and the navigation between them.
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcDataSet.h"
#include "platform/ui/DialogService.h"

namespace designers::batchmove {

namespace {

constexpr int kWizardClientWidth = 449;
constexpr int kWizardClientHeight = 426;

// Indexed by page number, so the order must be that of the pages added in BuildWindow.
const char* const kWizardPageCaptions[kNvxWizardPageCount] = {"Datenquelle", "Format der Textdatei",
                                                              "Spaltenzuordnung", "Import/Export Modus", "Transfer"};

QLabel* WizardBoldLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class T>
T* WizardNamed(T* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

} // namespace

TNvxBatchMoveWizardForm::TNvxBatchMoveWizardForm(QWidget* Owner)
    : QDialog(Owner), batchMove_(std::make_unique<nvx::external::TNvxBatchMove>()),
      ownCopy_(std::make_unique<nvx::dataset::TNvxTable>()) {
  // The batch move's own starting values; the wizard sets all of them before a transfer.
  batchMove_->RecalcAutoInc = true;
  batchMove_->LinksAsNumbers = true;
  // The index list follows the own copy of the table: it is filled again each time that copy
  // opens.
  ownCopy_->AfterOpen = [this](platform::dataset::TDataSet&) { FillIndexList(); };
  // ODBC is optional. Either both objects exist or neither does, and the other methods take a null
  // connection or data set to mean that there is no ODBC.
  try {
    odbcConnection_ = std::make_unique<platform::odbc::TOdbcConnection>();
    odbcDataSet_ = std::make_unique<platform::odbc::TOdbcDataSet>();
    odbcDataSet_->SetConnection(odbcConnection_.get());
  } catch (...) {
    // Without the ODBC layer the ODBC choice stays disabled.
    odbcDataSet_.reset();
    // Released after the data set, which holds a plain pointer to this connection.
    odbcConnection_.reset();
  }
  // The widgets must exist before they can be connected, and the starting values set while
  // building fire no slots because the signals are connected only afterwards.
  BuildWindow();
  ConnectSignals();
  ChooseTransferDatabaseName();
  // A starting value; NvxRunBatchMoveWizard replaces it with 1 for an export or 0 for an import.
  SetDirections(2);
}

TNvxBatchMoveWizardForm::~TNvxBatchMoveWizardForm() {
  // Set first, so that an UpdatePages call set off by one of the steps below returns at once and
  // does not touch the widgets.
  destroying_ = true;
  // The batch move gives up its data sets before any of them goes away; one may be the caller's
  // table, which lives on after the wizard.
  batchMove_->SetNvxDataSet(nullptr);
  batchMove_->SetDataSet(nullptr);
  if (odbcDataSet_) odbcDataSet_->SetConnection(nullptr);
  // The handler captures this form and must not run while it is being torn down.
  ownCopy_->AfterOpen = nullptr;
  // The table goes before the database it is worked with is closed.
  transferTable_.reset();
  if (transferDatabase_) {
    // An exception must not leave a destructor, so a failed close is dropped here.
    try {
      transferDatabase_->Close();
    } catch (...) {
    }
  }
}

void TNvxBatchMoveWizardForm::SetLinksAsNumbers(bool Value) { batchMove_->LinksAsNumbers = Value; }

// ---- the window

void TNvxBatchMoveWizardForm::BuildWindow() {
  setWindowTitle(QStringLiteral("Norvex Import/Export Assistent"));
  setFixedSize(kWizardClientWidth, kWizardClientHeight);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);

  // The order in which the pages are added fixes their index. CurrentPage casts that index to
  // TNvxWizardPage, so the order must match the enumerators.
  pages_ = WizardNamed(new QStackedWidget(this), "PageControl");
  pages_->addWidget(BuildDataSourcePage());
  pages_->addWidget(BuildTextFormatPage());
  pages_->addWidget(BuildMappingPage());
  pages_->addWidget(BuildBatchModePage());
  pages_->addWidget(BuildTransferPage());
  const char* const pageNames[kNvxWizardPageCount] = {"DataSourcePage", "TextFileFormatPage", "ColumnMappingPage",
                                                      "BatchModePage", "TransferPage"};
  for (int i = 0; i < kNvxWizardPageCount; ++i) {
    pages_->widget(i)->setObjectName(QString::fromLatin1(pageNames[i]));
    pages_->widget(i)->setWindowTitle(QString::fromUtf8(kWizardPageCaptions[i]));
  }

  backButton_ = WizardNamed(new QPushButton(QStringLiteral("Zurück"), this), "BackButton");
  continueButton_ = WizardNamed(new QPushButton(QStringLiteral("Weiter"), this), "ContinueButton");
  closeButton_ = WizardNamed(new QPushButton(QStringLiteral("Abbrechen"), this), "CloseButton");
  // Push buttons in a dialog are auto-default unless told otherwise; switched off, Enter in an
  // input field does not press one of them and move the wizard on.
  continueButton_->setAutoDefault(false);
  backButton_->setAutoDefault(false);
  closeButton_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(backButton_);
  buttons->addWidget(continueButton_);
  buttons->addWidget(closeButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
}

QWidget* TNvxBatchMoveWizardForm::BuildDataSourcePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardBoldLabel(QStringLiteral("Ich möchte Datensätze übertragen"), page));
  exportRadio_ = WizardNamed(new QRadioButton(QStringLiteral("In eine andere Datei oder Tabelle (Export)"), page),
                             "ExportRadioButton");
  exportRadio_->setChecked(true);
  layout->addWidget(exportRadio_);
  auto* range = new QWidget(page);
  auto* rangeLayout = new QVBoxLayout(range);
  rangeLayout->setContentsMargins(20, 0, 0, 0);
  // These two have a parent of their own, so they exclude each other without touching the export
  // and import choice above. Their texts are not set here.
  exportAllBtn_ = WizardNamed(new QRadioButton(range), "ExportAllBtn");
  exportFilteredBtn_ = WizardNamed(new QRadioButton(range), "ExportFilteredBtn");
  rangeLayout->addWidget(exportAllBtn_);
  rangeLayout->addWidget(exportFilteredBtn_);
  layout->addWidget(range);
  importRadio_ = WizardNamed(new QRadioButton(QStringLiteral("Aus einer anderen Datei oder Tabelle (Import)"), page),
                             "ImportRadioButton");
  layout->addWidget(importRadio_);
  // Direction and kind of source sit on the same page, where radio buttons with one parent would
  // all exclude each other. The two button groups keep the choices apart, so import and file can
  // both be checked.
  auto* directions = new QButtonGroup(page);
  directions->addButton(exportRadio_);
  directions->addButton(importRadio_);

  layout->addWidget(WizardBoldLabel(QStringLiteral("Die andere Datei oder Tabelle ist eine"), page));
  auto* kinds = new QButtonGroup(page);
  auto* odbcRow = new QHBoxLayout;
  odbcRadio_ = WizardNamed(new QRadioButton(QStringLiteral("ODBC Datenquelle"), page), "OdbcRadioButton");
  // Starts disabled, with the file choice checked below as the default.
  odbcRadio_->setEnabled(false);
  selectOdbcBtn_ = WizardNamed(new QPushButton(QStringLiteral("Auswählen"), page), "SelectOdbcBtn");
  selectOdbcBtn_->setAutoDefault(false);
  connectedLabel_ = WizardNamed(new QLabel(QStringLiteral("verbunden"), page), "ConnectedLabel");
  // Shown by UpdatePages as soon as the ODBC connection is open.
  connectedLabel_->hide();
  odbcRow->addWidget(odbcRadio_);
  odbcRow->addWidget(selectOdbcBtn_);
  odbcRow->addWidget(connectedLabel_);
  odbcRow->addStretch();
  layout->addLayout(odbcRow);
  statementLabel_ = WizardNamed(new QLabel(QStringLiteral("SQL Statement eingeben"), page), "StatementLabel");
  layout->addWidget(statementLabel_);
  auto* sqlRow = new QHBoxLayout;
  sqlEdit_ = WizardNamed(new QPlainTextEdit(page), "SQLEdit");
  sqlEdit_->setFixedHeight(48);
  sqlEditBtn_ = WizardNamed(new QToolButton(page), "SQLEditBtn");
  sqlEditBtn_->setText(QStringLiteral("..."));
  sqlRow->addWidget(sqlEdit_);
  sqlRow->addWidget(sqlEditBtn_, 0, Qt::AlignTop);
  layout->addLayout(sqlRow);

  fileRadio_ = WizardNamed(new QRadioButton(QStringLiteral("Datei (Geben Sie hier den Dateinamen an)"), page),
                           "FileRadioButton");
  fileRadio_->setChecked(true);
  kinds->addButton(odbcRadio_);
  kinds->addButton(fileRadio_);
  layout->addWidget(fileRadio_);
  auto* fileGrid = new QGridLayout;
  fileGrid->setContentsMargins(20, 0, 0, 0);
  fileNameEdit_ = WizardNamed(new QLineEdit(page), "FileNameEdit");
  browseButton_ = WizardNamed(new QToolButton(page), "BrowseButton");
  browseButton_->setText(QStringLiteral("..."));
  fileTypeBox_ = WizardNamed(new QComboBox(page), "FileTypeComboBox");
  // UpdatePages and GoNext compare the current text with these literals, so a changed or
  // translated entry must be changed there as well.
  fileTypeBox_->addItems({QStringLiteral("Text Datei"), QStringLiteral("dBase Tabelle"),
                          QStringLiteral("XML Daten Paket"), QStringLiteral("Norvex Tabelle")});
  fileTypeBox_->setCurrentIndex(0);
  fileGrid->addWidget(new QLabel(QStringLiteral("Dateiname"), page), 0, 0);
  fileGrid->addWidget(fileNameEdit_, 0, 1);
  fileGrid->addWidget(browseButton_, 0, 2);
  fileGrid->addWidget(new QLabel(QStringLiteral("Dateityp"), page), 1, 0);
  fileGrid->addWidget(fileTypeBox_, 1, 1);
  layout->addLayout(fileGrid);
  layout->addStretch();
  return page;
}

QWidget* TNvxBatchMoveWizardForm::BuildTextFormatPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  fieldNamesBox_ = WizardNamed(new QCheckBox(QStringLiteral("Die erste Zeile enthält die Spaltennamen"), page),
                               "FieldnamesCheckbox");
  fieldNamesBox_->setChecked(true);
  layout->addWidget(fieldNamesBox_);
  auto* options = new QGridLayout;
  quoteLabel_ = new QLabel(QStringLiteral("Felder-umschließendes Zeichen"), page);
  quoteBox_ = WizardNamed(new QComboBox(page), "QuoteBox");
  // Editable, so that a character missing from the list can be typed; the same holds for the
  // separator. Typing changes the current text and so refreshes the preview.
  quoteBox_->setEditable(true);
  quoteBox_->addItems({QStringLiteral("\""), QStringLiteral("'")});
  quoteBox_->setCurrentText(QStringLiteral("\""));
  separatorLabel_ = new QLabel(QStringLiteral("Trennzeichen für Felder"), page);
  separatorBox_ = WizardNamed(new QComboBox(page), "SeparatorBox");
  separatorBox_->setEditable(true);
  separatorBox_->addItems({QStringLiteral(";"), QStringLiteral(",")});
  separatorBox_->setCurrentText(QStringLiteral(";"));
  charSetLabel_ = WizardNamed(new QLabel(QStringLiteral("Zeichensatz"), page), "CharSetLabel");
  charSetBox_ = WizardNamed(new QComboBox(page), "CharSetBox");
  charSetBox_->addItems({QStringLiteral("Ansi"), QStringLiteral("Oem"), QStringLiteral("UTF-8")});
  charSetBox_->setCurrentIndex(0);
  options->addWidget(quoteLabel_, 0, 0);
  options->addWidget(quoteBox_, 0, 1);
  options->addWidget(separatorLabel_, 1, 0);
  options->addWidget(separatorBox_, 1, 1);
  options->addWidget(charSetLabel_, 2, 0);
  options->addWidget(charSetBox_, 2, 1);
  layout->addLayout(options);
  previewLabel_ = WizardNamed(new QLabel(QStringLiteral("Vorschau der Textdatei mit den eingestellten Werten"), page),
                              "PreviewLabel");
  layout->addWidget(previewLabel_);
  // The list view and the memo share one place; one of them shows.
  auto* preview = new QStackedWidget(page);
  // Both views are children of the stacked widget and become its pages, which is why only one can
  // be visible at a time.
  importListView_ = WizardNamed(new QTreeWidget(preview), "ImportListView");
  importListView_->setRootIsDecorated(false);
  importListView_->setUniformRowHeights(true);
  importListView_->header()->setSectionsClickable(false);
  importListView_->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
  textFileMemo_ = WizardNamed(new QPlainTextEdit(preview), "TextFileMemo");
  textFileMemo_->setFrameShape(QFrame::NoFrame);
  // Without wrapping, each line of the text file stays one line in the preview.
  textFileMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  textFileMemo_->setReadOnly(true);
  preview->addWidget(importListView_);
  preview->addWidget(textFileMemo_);
  layout->addWidget(preview, 1);
  return page;
}

QWidget* TNvxBatchMoveWizardForm::BuildMappingPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardBoldLabel(QStringLiteral("Spaltenzuordnung"), page));
  auto* explanation = new QLabel(
      QStringLiteral("Auf der linken Seite sind die Spalten der Norvex-Zieltabelle angeordnet. Wählen Sie dazu die "
                     "passenden Spalten der Quelle auf der rechten Seite und verknüpfen Sie Quell- und Ziel-Spalte "
                     "miteinander.Sie können auch eine der unten vorgegebenen automatischen Zuordnungen verwenden."),
      page);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  auto* lists = new QHBoxLayout;
  mappingsList_ = WizardNamed(new QListWidget(page), "MappingsListBox");
  sourceColumnsList_ = WizardNamed(new QListWidget(page), "SourceColumnsListBox");
  auto* middle = new QVBoxLayout;
  assignAllButton_ = WizardNamed(new QPushButton(QStringLiteral("<<"), page), "AssignAllButton");
  assignButton_ = WizardNamed(new QPushButton(QStringLiteral("<"), page), "AssignButton");
  unassignButton_ = WizardNamed(new QPushButton(QStringLiteral(">"), page), "UnassignButton");
  unassignAllButton_ = WizardNamed(new QPushButton(QStringLiteral(">>"), page), "UnassignAllButton");
  middle->addStretch();
  // The four buttons share a fixed width, so the two lists, each with stretch 1, divide the
  // remaining space evenly.
  for (QPushButton* button : {assignAllButton_, assignButton_, unassignButton_, unassignAllButton_}) {
    button->setAutoDefault(false);
    button->setFixedWidth(32);
    middle->addWidget(button);
  }
  middle->addStretch();
  lists->addWidget(mappingsList_, 1);
  lists->addLayout(middle);
  lists->addWidget(sourceColumnsList_, 1);
  layout->addLayout(lists, 1);
  nameAssignRadio_ =
      WizardNamed(new QRadioButton(QStringLiteral("Gleichnamige Spalten zuordnen"), page), "NameAssignRadioButton");
  // Matching by name is the default; the two radio buttons exclude each other because they share
  // the page as parent.
  nameAssignRadio_->setChecked(true);
  sortedAssignRadio_ = WizardNamed(new QRadioButton(QStringLiteral("Spalten gleicher Position zuordnen"), page),
                                   "SortedAssignRadioButton");
  autoAssignBtn_ = WizardNamed(new QPushButton(QStringLiteral("Zuordnen"), page), "AutoAssignBtn");
  autoAssignBtn_->setAutoDefault(false);
  auto* automatic = new QGridLayout;
  automatic->addWidget(nameAssignRadio_, 0, 0);
  automatic->addWidget(sortedAssignRadio_, 1, 0);
  // Spans both rows, to stand beside the two radio buttons it acts for.
  automatic->addWidget(autoAssignBtn_, 0, 1, 2, 1);
  layout->addLayout(automatic);
  recalcAutoIncBox_ =
      WizardNamed(new QCheckBox(QStringLiteral("Neue Auto-Nummern erzeugen"), page), "RecalcAutoIncBox");
  // Agrees with the RecalcAutoInc value the constructor gives to the batch move.
  recalcAutoIncBox_->setChecked(true);
  layout->addWidget(recalcAutoIncBox_);
  return page;
}

QWidget* TNvxBatchMoveWizardForm::BuildBatchModePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardBoldLabel(QStringLiteral("Wie soll mit den Datensätzen der Quelle verfahren werden?"), page));
  appendRadio_ = WizardNamed(new QRadioButton(QStringLiteral("Datensätze der Quelle anfügen"), page),
                             "AppendRadioButton");
  // Appending is the default. The five modes share the page as parent, so exactly one of them
  // stays checked.
  appendRadio_->setChecked(true);
  copyRadio_ =
      WizardNamed(new QRadioButton(QStringLiteral("Inhalt der Zieltabelle ersetzen"), page), "CopyRadioButton");
  updateRadio_ = WizardNamed(new QRadioButton(QStringLiteral("Datensätze bei Übereinstimmung ersetzen"), page),
                             "UpdateRadioButton");
  appendUpdateRadio_ =
      WizardNamed(new QRadioButton(QStringLiteral("Datensatz ersetzen oder einfügen, falls nicht vorhanden"), page),
                  "AppendUpdateRadioButton");
  deleteRadio_ = WizardNamed(new QRadioButton(QStringLiteral("Übereinstimmende Dantensätze löschen"), page),
                             "DeleteRadioButton");
  for (QRadioButton* mode : {appendRadio_, copyRadio_, updateRadio_, appendUpdateRadio_, deleteRadio_})
    layout->addWidget(mode);
  layout->addWidget(WizardBoldLabel(
      QStringLiteral("Index für Ersetzen- und Löschen-Aktionen zur Identifikation übereinstimmender Datensätze."),
      page));
  // Needed only by the modes that look for matching records; UpdatePages enables it for update,
  // append or update, and delete.
  tableIndexBox_ = WizardNamed(new QComboBox(page), "TableIndexComboBox");
  layout->addWidget(tableIndexBox_);
  layout->addWidget(WizardBoldLabel(QStringLiteral("Mit einem Filter die Transferdatenmenge einschränken."), page));
  filterEdit_ = WizardNamed(new QLineEdit(page), "FilterEdit");
  layout->addWidget(filterEdit_);
  layout->addStretch();
  return page;
}

QWidget* TNvxBatchMoveWizardForm::BuildTransferPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(WizardBoldLabel(QStringLiteral("Der Übertragung der Daten wird jetzt durchgeführt"), page));
  progressBar_ = WizardNamed(new QProgressBar(page), "BatchMoveProgressBar");
  // Progress is shown in per cent.
  progressBar_->setRange(0, 100);
  layout->addWidget(progressBar_);
  layout->addWidget(new QLabel(QStringLiteral("Ergebnis des Datentransfers"), page));
  resultMemo_ = WizardNamed(new QPlainTextEdit(page), "ResultMemo");
  resultMemo_->setReadOnly(true);
  layout->addWidget(resultMemo_, 1);
  return page;
}

void TNvxBatchMoveWizardForm::ConnectSignals() {
  // Makes a slot from a member function of the column mapping. This form and the member pointer
  // are captured by value, as the slot outlives this method. It takes no arguments, so it also
  // fits itemDoubleClicked, whose item is simply not passed on.
  const auto mappingSlot = [this](void (TNvxColumnMapping::*Action)()) {
    return [this, Action] { Guarded([this, Action] { MappingAction(Action); }); };
  };
  // The slots run through Guarded, because an exception must not travel out of a slot into Qt's
  // event loop.
  connect(continueButton_, &QPushButton::clicked, this, [this] { Guarded([this] { GoNext(); }); });
  connect(backButton_, &QPushButton::clicked, this, [this] { Guarded([this] { GoBack(); }); });
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
  // The clicked signal comes only from the user, so a setChecked in code does not start
  // DirectionChanged. The index signal of the file type box below also fires when code changes the
  // index.
  connect(exportRadio_, &QRadioButton::clicked, this, [this] { Guarded([this] { DirectionChanged(); }); });
  connect(importRadio_, &QRadioButton::clicked, this, [this] { Guarded([this] { DirectionChanged(); }); });
  connect(fileRadio_, &QRadioButton::clicked, this, [this] { Guarded([this] { DirectionChanged(); }); });
  connect(fileTypeBox_, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { DirectionChanged(); }); });
  // The first signal comes with each change of the text, the second once the field is left or
  // Enter is pressed.
  connect(fileNameEdit_, &QLineEdit::textChanged, this, [this] { Guarded([this] { FileNameChanged(); }); });
  connect(fileNameEdit_, &QLineEdit::editingFinished, this, [this] { Guarded([this] { FileNameLeft(); }); });
  connect(browseButton_, &QToolButton::clicked, this, [this] { Guarded([this] { Browse(); }); });
  connect(odbcRadio_, &QRadioButton::clicked, this, [this] {
    Guarded([this] {
      // Choosing ODBC without an open connection leads straight to selecting a source; with one,
      // the present connection is used again.
      if (!odbcConnection_ || !odbcConnection_->Connected()) {
        SelectOdbcSource();
      } else {
        ApplySourceKind();
        UpdatePages();
      }
    });
  });
  connect(selectOdbcBtn_, &QPushButton::clicked, this, [this] { Guarded([this] { SelectOdbcSource(); }); });
  connect(sqlEdit_, &QPlainTextEdit::textChanged, this, [this] { Guarded([this] { OdbcStatementEdited(); }); });
  connect(sqlEditBtn_, &QToolButton::clicked, this, [this] { Guarded([this] { EditOdbcStatement(); }); });
  connect(fieldNamesBox_, &QCheckBox::clicked, this, [this] { Guarded([this] { RefreshPreview(); }); });
  connect(quoteBox_, &QComboBox::currentTextChanged, this, [this] { Guarded([this] { RefreshPreview(); }); });
  connect(separatorBox_, &QComboBox::currentTextChanged, this, [this] { Guarded([this] { RefreshPreview(); }); });
  connect(charSetBox_, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { RefreshPreview(); }); });
  connect(assignButton_, &QPushButton::clicked, this, mappingSlot(&TNvxColumnMapping::Assign));
  connect(sourceColumnsList_, &QListWidget::itemDoubleClicked, this,
          mappingSlot(&TNvxColumnMapping::Assign));
  connect(assignAllButton_, &QPushButton::clicked, this, mappingSlot(&TNvxColumnMapping::AssignAll));
  connect(unassignButton_, &QPushButton::clicked, this, mappingSlot(&TNvxColumnMapping::Unassign));
  connect(unassignAllButton_, &QPushButton::clicked, this,
          mappingSlot(&TNvxColumnMapping::UnassignAll));
  connect(autoAssignBtn_, &QPushButton::clicked, this, [this] { Guarded([this] { AutoAssign(); }); });
  // A change of mode toggles two buttons, the one going off and the one coming on, so UpdatePages
  // runs twice. That does no harm, as it works everything out from the present state.
  for (QRadioButton* mode : {appendRadio_, copyRadio_, updateRadio_, appendUpdateRadio_, deleteRadio_})
    connect(mode, &QRadioButton::toggled, this, [this] { Guarded([this] { UpdatePages(); }); });
}

void TNvxBatchMoveWizardForm::Guarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    // The action ends where it threw and the wizard stays open. The text is read as UTF-8.
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(e.what()));
  }
}

// ---- pages

TNvxWizardPage TNvxBatchMoveWizardForm::CurrentPage() const {
  return static_cast<TNvxWizardPage>(pages_->currentIndex());
}

// Works out which pages take part and which controls are enabled, from the present choices alone.
// It must run after any change to them, and before NextVisiblePage or GoBack rely on pageVisible_.
void TNvxBatchMoveWizardForm::UpdatePages() {
  if (destroying_) return;
  const bool ready = OtherSideReady();
  const bool import = IsImport();
  const bool file = fileRadio_->isChecked();
  const QString type = fileTypeBox_->currentText();
  bool textPage = file && ready;
  // An import shows this page for each file type but the XML packet, an export only for a text
  // file. Exporting to a dBase table thus leads from the first page directly to the transfer,
  // while importing one passes through all five.
  if (textPage) textPage = import ? type != QStringLiteral("XML Daten Paket") : type == QStringLiteral("Text Datei");
  pageVisible_[int(TNvxWizardPage::TextFileFormat)] = textPage;
  // Column mapping and batch mode concern imports only; an export skips both.
  pageVisible_[int(TNvxWizardPage::ColumnMapping)] = ready && import;
  pageVisible_[int(TNvxWizardPage::BatchMode)] = ready && import;
  pageVisible_[int(TNvxWizardPage::Transfer)] = ready;

  const bool odbc = odbcConnection_ != nullptr;
  const bool connected = odbc && odbcConnection_->Connected();
  const bool odbcChosen = odbcRadio_->isChecked();
  // The statement needs an open connection, while the select button below needs only the ODBC
  // choice, since it is what opens the connection.
  statementLabel_->setEnabled(odbc && connected && odbcChosen);
  sqlEdit_->setEnabled(odbc && connected && odbcChosen);
  sqlEditBtn_->setEnabled(odbc && connected && odbcChosen);
  selectOdbcBtn_->setEnabled(odbc && odbcChosen);
  connectedLabel_->setVisible(connected);

  const int current = pages_->currentIndex();
  backButton_->setEnabled(current > 0);
  // On the last page the same button starts the transfer, and the text of the close button is left
  // as it is.
  if (CurrentPage() == TNvxWizardPage::Transfer) {
    continueButton_->setText(QStringLiteral("Transfer"));
    continueButton_->setEnabled(true);
  } else {
    continueButton_->setText(QStringLiteral("Weiter"));
    // NextVisiblePage answers 0 when no page follows, which disables the button.
    continueButton_->setEnabled(NextVisiblePage(current, 1) > 0);
    closeButton_->setText(QStringLiteral("Abbrechen"));
  }
  tableIndexBox_->setEnabled(updateRadio_->isChecked() || appendUpdateRadio_->isChecked() ||
                             deleteRadio_->isChecked());
}

int TNvxBatchMoveWizardForm::NextVisiblePage(int From, int Step) const {
  // The search wraps; arriving at the first page means there is none.
  for (int i = 1; i < kNvxWizardPageCount; ++i) {
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again: with five pages, -1 becomes 4. Going forward from page 4 gives 5,
    // hence 0, and the search ends.
    const int index = ((From + Step * i) % kNvxWizardPageCount + kNvxWizardPageCount) % kNvxWizardPageCount;
    if (index == 0) return 0;
    // From page 0 with only the transfer page visible, 1, 2 and 3 are passed over and 4 is
    // returned.
    if (pageVisible_[index]) return index;
  }
  return 0;
}

void TNvxBatchMoveWizardForm::ShowPage(int Index) {
  // The page is switched first because UpdatePages sets the buttons by the current index; it comes
  // last so that it also sees what PageShown changed.
  pages_->setCurrentIndex(Index);
  PageShown(static_cast<TNvxWizardPage>(Index));
  UpdatePages();
}

void TNvxBatchMoveWizardForm::PageShown(TNvxWizardPage Page) {
  switch (Page) {
  case TNvxWizardPage::TextFileFormat: RefreshPreview(); break;
  case TNvxWizardPage::ColumnMapping: MappingPageShown(); break;
  case TNvxWizardPage::Transfer:
    // Clears the outcome of an earlier run when the page is entered again.
    progressBar_->setValue(0);
    resultMemo_->clear();
    break;
  default: break;
  }
}

void TNvxBatchMoveWizardForm::GoNext() {
  refusedName_.clear();
  if (CurrentPage() == TNvxWizardPage::DataSource) {
    if (odbcRadio_->isChecked()) {
      // The query must be open before the source is applied, as only an active data set lets the
      // wizard leave this page.
      OpenOdbcQuery();
      ApplySourceKind();
      if (!odbcDataSet_ || !odbcDataSet_->Active()) {
        UpdatePages();
        // UpdatePages may just have disabled the button; it is enabled again so that the user can
        // correct the statement and retry.
        continueButton_->setEnabled(true);
        return;
      }
    } else {
      // Comes before the readiness test below, so that the test finds the table prepared.
      if (fileTypeBox_->currentText() == QStringLiteral("Norvex Tabelle")) PrepareTransferTable();
      // The lists as the other side is now, also when the name field was
      // not left before (an export's are made with its preview).
      if (IsImport() && OtherSideReady()) ApplySourceKind();
    }
  }
  // The steps above may have changed whether the other side is ready, so visibility is worked out
  // anew before the next page is looked up.
  UpdatePages();
  if (CurrentPage() == TNvxWizardPage::Transfer) {
    RunTransfer();
    return;
  }
  const int next = NextVisiblePage(pages_->currentIndex(), 1);
  // A result of 0 means that no page follows, and the wizard stays where it is.
  if (next > 0) ShowPage(next);
}

void TNvxBatchMoveWizardForm::GoBack() {
  const int current = pages_->currentIndex();
  // Searches downwards without wrapping. The first page is accepted without asking pageVisible_,
  // so the search always ends there: from the transfer page of a dBase export, 3, 2 and 1 are
  // hidden and page 0 is shown.
  for (int index = current - 1; index >= 0; --index) {
    if (index == 0 || pageVisible_[index]) {
      ShowPage(index);
      return;
    }
  }
}

void TNvxBatchMoveWizardForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Each time the window is shown the wizard starts on the first page. PageShown has nothing to do
  // for that page, so ShowPage is not needed.
  pages_->setCurrentIndex(0);
  UpdatePages();
}

void TNvxBatchMoveWizardForm::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // Only a wizard working on its own copy closes it here. A failure is dropped so that it cannot
  // disturb the hiding of the window.
  if (UseTableCopy && ownCopy_) {
    try {
      ownCopy_->Close();
    } catch (...) {
    }
  }
}

// Runs the wizard modally and returns the dialog's result. The form lives on the stack, so its
// destructor has detached the table by the time the caller goes on; the table must stay alive
// until then.
int NvxRunBatchMoveWizard(QWidget* Owner, nvx::dataset::TNvxDataSet& Table, TNvxWizardDirection Direction) {
  TNvxBatchMoveWizardForm wizard(Owner);
  wizard.SetLinksAsNumbers(true);
  // An export works on the given table itself. This is settled before SetDataSet hands the table
  // over.
  if (Direction == TNvxWizardDirection::Export) wizard.UseTableCopy = false;
  wizard.SetDataSet(&Table);
  wizard.SetDirections(Direction == TNvxWizardDirection::Export ? 1 : 0);
  return platform::ui::DialogService::Exec(wizard);
}

} // namespace designers::batchmove
