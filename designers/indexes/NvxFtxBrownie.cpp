// The full-text index wizard.

#include "designers/indexes/NvxFtxBrownie.h"

#include <memory>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "designers/indexes/NvxKeywordTable.h"
#include "designers/indexes/NvxTableProgress.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxTable;
using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageKind;

namespace {

// Name proposed for the new relation column; SetTable leaves the edit empty if the main table
// already has such a column.
constexpr const char16_t* kDefaultRelationField = u"Stichwörter";

bool HasColumnOfType(TNvxTable& Table, TNvxDataType Type) {
  nvx::dataset::TNvxFieldDefs& defs = Table.FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (defs.GetItem(i).DataTypeNvx() == Type) return true;
  return false;
}

// Strips the directory first and then the last extension, so a dot in a directory name does no
// harm: "v1.2/words.dat" becomes "words.dat" and then "words". Both slash kinds count as
// separators, and a name without either is used whole.
std::string BaseTableName(const std::string& Name) {
  std::string base = Name.substr(Name.find_last_of("/\\") == std::string::npos ? 0 : Name.find_last_of("/\\") + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

QLabel* WrappedLabel(const QString& Text) {
  auto* label = new QLabel(Text);
  label->setWordWrap(true);
  return label;
}

} // namespace

TFxtBrownieForm::TFxtBrownieForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Volltext-Index erstellen"_qs);
  setFixedSize(487, 280);
  // Has to come before the layout code below, which puts Steps into the dialog.
  BuildSteps();
  PrevBtn = new QPushButton(u"< &Zurück"_qs);
  NextBtn = new QPushButton(u"&Weiter >"_qs);
  CancelBtn = new QPushButton(u"Abbrechen"_qs);
  connect(PrevBtn, &QPushButton::clicked, this, &TFxtBrownieForm::PrevBtnClick);
  connect(NextBtn, &QPushButton::clicked, this, &TFxtBrownieForm::NextBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* bevel = new QFrame;
  bevel->setFrameShape(QFrame::HLine);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {PrevBtn, NextBtn, CancelBtn}) buttons->addWidget(button);
  auto* picture = new QFrame;
  picture->setFixedSize(102, 233);
  picture->setFrameShape(QFrame::StyledPanel);
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addWidget(Steps, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(bevel);
  layout->addLayout(buttons);
}

// Gives the table back the progress handler it had before the first Run; without a Run nothing was
// saved and nothing is restored. The table must therefore outlive the form.
TFxtBrownieForm::~TFxtBrownieForm() {
  if (MainTable != nullptr && progressSaved_) MainTable->OnProgress = previousProgress_;
}

void TFxtBrownieForm::BuildSteps() {
  Steps = new QStackedWidget;
  auto* step1 = new QWidget;
  InfoLabel = WrappedLabel(u"Für diese Tabelle exitiert bereits ein Volltext-Index. Sie können einen bestehenden "
                           u"Index erneuern oder einen neuen erstellen."_qs);
  RefreshIndexRBtn = new QRadioButton(u"Bestehenden Volltext-Index erneuern"_qs);
  // Set before the connection below: the slot ends in UpdateButtons, which uses the navigation
  // buttons, and the constructor creates those only after BuildSteps.
  RefreshIndexRBtn->setChecked(true);
  RelTablesComboBox = new QComboBox;
  NewIndexRBtn = new QRadioButton(u"Neuen Volltext-Index erzeugen"_qs);
  auto* layout1 = new QVBoxLayout(step1);
  for (QWidget* widget : std::initializer_list<QWidget*>{InfoLabel, RefreshIndexRBtn, RelTablesComboBox, NewIndexRBtn})
    layout1->addWidget(widget);
  layout1->addStretch();
  connect(RefreshIndexRBtn, &QRadioButton::toggled, this, &TFxtBrownieForm::ActionTypeSelectClick);

  auto* step2 = new QWidget;
  TableSelectEdit = new QLineEdit;
  FieldSelectEdit = new QLineEdit;
  FieldSelectEdit->setMaxLength(40);
  MaxLengthSpinEdit = new QSpinBox;
  MaxLengthSpinEdit->setRange(1, 255);
  UnicodeInfoLabel = WrappedLabel(u"Die Tabelle enthält ein oder mehrere Unicode-Felder."_qs);
  UseUnicodeCheckBox = new QCheckBox(u"Unicode im Volltext-Index unterstützten"_qs);
  auto* layout2 = new QVBoxLayout(step2);
  layout2->addWidget(
      WrappedLabel(u"Geben Sie den Namen der Tabelle an, die die gefundenen Stichwörter enthalten soll."_qs));
  layout2->addWidget(TableSelectEdit);
  layout2->addWidget(WrappedLabel(u"Vergeben Sie nun einen Namen für das Feld der Haupttabelle, in dem die "
                                  u"Stichwörter aus der Stichworttabelle angezeigt werden."_qs));
  layout2->addWidget(FieldSelectEdit);
  layout2->addWidget(new QLabel(u"Maximale Stichwortlänge"_qs));
  layout2->addWidget(MaxLengthSpinEdit);
  layout2->addWidget(UnicodeInfoLabel);
  layout2->addWidget(UseUnicodeCheckBox);
  // Both names decide whether step 2 may be left, so each keystroke re-evaluates the buttons.
  connect(TableSelectEdit, &QLineEdit::textChanged, this, &TFxtBrownieForm::UpdateButtons);
  connect(FieldSelectEdit, &QLineEdit::textChanged, this, &TFxtBrownieForm::UpdateButtons);
  connect(FieldSelectEdit, &QLineEdit::editingFinished, this, &TFxtBrownieForm::FieldSelectEditExit);
  // Bound to clicked and not to toggled: SetUnicode checks the box itself, which emits toggled but
  // not clicked, so it does not call itself again.
  connect(UseUnicodeCheckBox, &QCheckBox::clicked, this, [this](bool On) { SetUnicode(On); });

  auto* step3 = new QWidget;
  ColumnsListBox = new QListWidget;
  // Both lists sort themselves, so a field moved back and forth returns to its alphabetical place;
  // MoveItem has to allow for this.
  ColumnsListBox->setSortingEnabled(true);
  FTFieldsListBox = new QListWidget;
  FTFieldsListBox->setSortingEnabled(true);
  InsertAllBtn = new QPushButton(u">>"_qs);
  InsertBtn = new QPushButton(u">"_qs);
  DeleteBtn = new QPushButton(u"<"_qs);
  DeleteAllBtn = new QPushButton(u"<<"_qs);
  auto* moves = new QVBoxLayout;
  for (QPushButton* button : {InsertAllBtn, InsertBtn, DeleteBtn, DeleteAllBtn}) moves->addWidget(button);
  auto* layout3 = new QGridLayout(step3);
  layout3->addWidget(WrappedLabel(u"Suchen Sie nun die Spalten aus, deren Inhalt bei der Erstellung des "
                                  u"Volltex-Index berücksichtigt werden sollen."_qs),
                     0, 0, 1, 3);
  layout3->addWidget(ColumnsListBox, 1, 0);
  layout3->addLayout(moves, 1, 1);
  layout3->addWidget(FTFieldsListBox, 1, 2);
  connect(InsertAllBtn, &QPushButton::clicked, this, &TFxtBrownieForm::InsertAllBtnClick);
  connect(InsertBtn, &QPushButton::clicked, this, &TFxtBrownieForm::InsertBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TFxtBrownieForm::DeleteBtnClick);
  connect(DeleteAllBtn, &QPushButton::clicked, this, &TFxtBrownieForm::DeleteAllBtnClick);

  auto* step4 = new QWidget;
  UpperLimitEdit = new QSpinBox;
  UpperLimitEdit->setRange(0, 9999);
  UpperLimitEdit->setValue(1000);
  ConterWordsFile = new QLineEdit;
  SearchBtn = new QPushButton(u"..."_qs);
  auto* file = new QHBoxLayout;
  file->addWidget(ConterWordsFile);
  file->addWidget(SearchBtn);
  auto* layout4 = new QVBoxLayout(step4);
  layout4->addWidget(WrappedLabel(u"Um die Effizienz des Volltext-Index zu erhöhen sollten Wörter, die sehr oft "
                                  u"vorkommen, weggelassen werden."_qs));
  layout4->addWidget(new QLabel(u"Obergrenze für die Häufigkeit"_qs));
  layout4->addWidget(UpperLimitEdit);
  layout4->addWidget(WrappedLabel(
      u"Bedeutungslose sollten Wörter unberücksichtigt bleiben. Geben Sie hier eine Datei an, in der die Wörter "
      u"enthalten sind, die nicht in den Volltext-Index aufgenommen werden sollen. (Format: Ein Wort pro Zeile)"_qs));
  layout4->addLayout(file);
  connect(SearchBtn, &QPushButton::clicked, this, &TFxtBrownieForm::SearchBtnClick);

  auto* step5 = new QWidget;
  UpdateProgressBar = new QProgressBar;
  CreateIndexProgressBar = new QProgressBar;
  for (QProgressBar* bar : {UpdateProgressBar, CreateIndexProgressBar}) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  auto* layout5 = new QVBoxLayout(step5);
  layout5->addWidget(new QLabel(u"Schritt 1: Struktur der beteiligten Tabellen bearbeiten"_qs));
  layout5->addWidget(UpdateProgressBar);
  layout5->addWidget(new QLabel(u"Schritt 2: Volltextindizierung durchführen"_qs));
  layout5->addWidget(CreateIndexProgressBar);
  layout5->addStretch();

  // The order of the pages must match Step1 to Step5, because CurrentStep returns the page index
  // and it is compared with these constants.
  for (QWidget* step : {step1, step2, step3, step4, step5}) Steps->addWidget(step);
}

int TFxtBrownieForm::CurrentStep() const { return Steps->currentIndex(); }

// Steps 3 to 5 are part of each run. Steps 1 and 2 depend on whether an index exists and on the
// choice made in step 1.
bool TFxtBrownieForm::StepVisible(int Step) const {
  if (Step == Step1) return step1Visible_;
  if (Step == Step2) return step2Visible_;
  return Step >= Step3 && Step <= Step5;
}

// Compares without regard to case. An empty name counts as not present, which is why UpdateButtons
// tests for empty text separately.
bool TFxtBrownieForm::MainHasColumn(const QString& Name) const {
  if (MainTable == nullptr || Name.isEmpty()) return false;
  nvx::dataset::TNvxFieldDefs& defs = MainTable->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (AnsiToQString(defs.GetItem(i).Name()).compare(Name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Prepares the wizard for a table: finds existing keyword tables, picks the first page and fills
// the fields. Ready stays false unless the table has an AutoInc column and at least one text
// column, and the early returns leave it so.
void TFxtBrownieForm::SetTable(nvx::dataset::TNvxTable* Table) {
  MainTable = Table;
  Ready = false;
  if (MainTable == nullptr) return;
  if (!HasColumnOfType(*MainTable, TNvxDataType::dtAutoInc)) {
    DialogService::Message(this, TMessageKind::Information, u"Die Tabelle muss ein Feld vom Typ AutoInc enthalten."_qs);
    return;
  }
  CreateNew = true;
  RelTablesComboBox->clear();
  nvx::dataset::TNvxFieldDefs& defs = MainTable->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const nvx::dataset::TNvxFieldDef& def = defs.GetItem(i);
    if (def.DataTypeNvx() != TNvxDataType::dtRelation) continue;
    // Each relation column's specification names the table it points to. That table is opened to
    // see whether it has the columns of a keyword table: AutoInc, SmallInt and a text column.
    TNvxTable target;
    try {
      target.SetDatabaseName(MainTable->DatabaseName());
      target.SetTableName(BaseTableName(def.Specification()));
      target.Open();
    } catch (const std::exception&) {
      continue; // a target that cannot be opened is left out
    }
    if (HasColumnOfType(target, TNvxDataType::dtAutoInc) && HasColumnOfType(target, TNvxDataType::dtSmallInt)) {
      // EvaluateStep1 takes this text apart again at its commas, so the two must change together.
      // A target with both String and WideString columns gets two entries, one ending in
      // "Unicode".
      const QString entry = AnsiToQString(def.Name()) + u", "_qs + AnsiToQString(BaseTableName(target.TableName()));
      if (HasColumnOfType(target, TNvxDataType::dtString)) RelTablesComboBox->addItem(entry);
      if (HasColumnOfType(target, TNvxDataType::dtWideString)) RelTablesComboBox->addItem(entry + u", Unicode"_qs);
    }
    target.Close();
  }
  // Without an existing index there is nothing to refresh, so the wizard starts at step 2 and step
  // 1 stays out of reach.
  step1Visible_ = RelTablesComboBox->count() > 0;
  if (step1Visible_) {
    RelTablesComboBox->setCurrentIndex(0);
    RefreshIndexRBtn->setChecked(true);
    CreateNew = false;
  }
  step2Visible_ = !step1Visible_;
  // The page is chosen before the texts are set, because setText triggers UpdateButtons, which
  // acts on the current page.
  Steps->setCurrentIndex(step1Visible_ ? Step1 : Step2);
  FieldSelectEdit->setText(MainHasColumn(QString::fromUtf16(kDefaultRelationField)) ? QString()
                                                                                     : QString::fromUtf16(kDefaultRelationField));
  MaxLengthSpinEdit->setValue(20);
  TableSelectEdit->clear();
  const bool unicode =
      HasColumnOfType(*MainTable, TNvxDataType::dtWideString) || HasColumnOfType(*MainTable, TNvxDataType::dtWideMemo);
  // Fills the column list, which the check for an empty list below relies on.
  SetUnicode(unicode);
  UnicodeInfoLabel->setVisible(unicode);
  UseUnicodeCheckBox->setVisible(unicode);
  if (ColumnsListBox->count() == 0) {
    DialogService::Message(this, TMessageKind::Information,
                           u"Die Tabelle muss mindestens ein alphanummerisches Feld enthalten."_qs);
    return;
  }
  ColumnsListBox->setCurrentRow(0);
  Ready = true;
  // On step 1 this also runs EvaluateStep1, which replaces the proposed field name and the Unicode
  // setting with those of the selected entry.
  UpdateButtons();
}

// Rebuilds the available columns and empties the chosen ones, so a selection made in step 3 is
// lost. String and Memo fields are listed in both cases, WideString and WideMemo only with Value
// set: of a String "Name" and a WideMemo "Note", false lists "Name" and true lists both.
void TFxtBrownieForm::SetUnicode(bool Value) {
  UseUnicode = Value;
  if (Value) UseUnicodeCheckBox->setChecked(true);
  ColumnsListBox->clear();
  FTFieldsListBox->clear();
  if (MainTable == nullptr) return;
  nvx::dataset::TNvxFieldDefs& defs = MainTable->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TNvxDataType type = defs.GetItem(i).DataTypeNvx();
    const bool plain = type == TNvxDataType::dtString || type == TNvxDataType::dtMemo;
    const bool wide = type == TNvxDataType::dtWideString || type == TNvxDataType::dtWideMemo;
    if (plain || (Value && wide)) ColumnsListBox->addItem(AnsiToQString(defs.GetItem(i).Name()));
  }
}

// Translates the choice of step 1 into CreateNew, the names and the visibility of step 2. For a
// refresh the names come from the selected entry, so step 2 is skipped and its controls are
// disabled.
void TFxtBrownieForm::EvaluateStep1() {
  if (RefreshIndexRBtn->isChecked() && RelTablesComboBox->currentIndex() >= 0) {
    CreateNew = false;
    const QString entry = RelTablesComboBox->currentText();
    // "Stichwörter, words, Unicode" splits at index 11 into the field "Stichwörter" and the rest
    // "words, Unicode"; the comma at index 5 of the rest gives the table "words". A third part
    // alone means Unicode, its text is not read. "Stichwörter, words" has no second comma and
    // stays plain.
    const int comma = entry.indexOf(u',');
    RelationFieldName = QStringToAnsi(entry.left(comma));
    FieldSelectEdit->setText(entry.left(comma));
    const QString rest = entry.mid(comma + 1).trimmed();
    const int next = rest.indexOf(u',');
    if (next < 0) {
      KeywordTableName = QStringToAnsi(rest);
      UseUnicode = false;
    } else {
      KeywordTableName = QStringToAnsi(rest.left(next).trimmed());
      SetUnicode(true);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{TableSelectEdit, FieldSelectEdit, MaxLengthSpinEdit,
                                                             UseUnicodeCheckBox})
      control->setEnabled(false);
    step2Visible_ = false;
  } else {
    CreateNew = true;
    for (QWidget* control : std::initializer_list<QWidget*>{TableSelectEdit, FieldSelectEdit, MaxLengthSpinEdit,
                                                             UseUnicodeCheckBox})
      control->setEnabled(true);
    step2Visible_ = true;
  }
}

// Connected to the refresh button alone; its toggle covers both choices, as the two buttons
// exclude each other.
void TFxtBrownieForm::ActionTypeSelectClick() {
  CreateNew = NewIndexRBtn->isChecked();
  step2Visible_ = CreateNew;
  UpdateButtons();
}

// Sets the navigation buttons for the current page. On step 1 it also evaluates the choice, so it
// changes more than the buttons.
void TFxtBrownieForm::UpdateButtons() {
  // Reset on each call, since step 5 replaces the caption.
  NextBtn->setText(u"&Weiter >"_qs);
  switch (CurrentStep()) {
  case Step1:
    EvaluateStep1();
    PrevBtn->setVisible(false);
    NextBtn->setEnabled(true);
    break;
  case Step2:
    PrevBtn->setVisible(step1Visible_);
    // A new index needs a table name and a field name that the main table does not have yet. That
    // the two names differ is checked in NextBtnClick.
    NextBtn->setEnabled(!CreateNew ||
                        (!MainHasColumn(FieldSelectEdit->text().trimmed()) && !FieldSelectEdit->text().trimmed().isEmpty() &&
                         !TableSelectEdit->text().trimmed().isEmpty()));
    break;
  case Step3:
    PrevBtn->setVisible(true);
    NextBtn->setEnabled(FTFieldsListBox->count() > 0);
    break;
  case Step4:
    PrevBtn->setVisible(true);
    NextBtn->setEnabled(true);
    break;
  default:
    PrevBtn->setVisible(true);
    NextBtn->setText(u"Ausführen"_qs);
    NextBtn->setEnabled(true);
    break;
  }
}

// Copies the inputs of one page into the fields that Run uses. GoTo calls it for the page being
// left, in either direction.
void TFxtBrownieForm::StoreStep(int Step) {
  // For a refresh the names were already set by EvaluateStep1 and must not be replaced by the
  // edits here.
  if (Step == Step2 && CreateNew) {
    KeywordTableName = QStringToAnsi(TableSelectEdit->text().trimmed());
    RelationFieldName = QStringToAnsi(FieldSelectEdit->text().trimmed());
    MaxKeywordLength = MaxLengthSpinEdit->value();
  } else if (Step == Step3) {
    // CreateKeywordIndex gets the fields as one comma-separated string, for example "Name,Text",
    // in the sorted order of the list.
    QStringList chosen;
    for (int i = 0; i < FTFieldsListBox->count(); ++i) chosen << FTFieldsListBox->item(i)->text();
    IndexFields = QStringToAnsi(chosen.join(u","_qs));
  } else if (Step == Step4) {
    StopWordFile = QStringToAnsi(ConterWordsFile->text().trimmed());
    MaxFrequency = UpperLimitEdit->value();
  }
}

// Searches in the given direction for the next visible step. From step 3 backwards with step 2
// hidden it returns step 1; if no visible step is left it returns Step itself, so GoTo stays on
// the page.
int TFxtBrownieForm::NeighbourStep(int Step, int Direction) const {
  for (int step = Step + Direction; step >= Step1 && step <= Step5; step += Direction)
    if (StepVisible(step)) return step;
  return Step;
}

void TFxtBrownieForm::GoTo(int Step) {
  // Must precede the page change, after which CurrentStep would name the new page.
  StoreStep(CurrentStep());
  Steps->setCurrentIndex(Step);
  UpdateButtons();
}

void TFxtBrownieForm::NextBtnClick() {
  const int step = CurrentStep();
  // The combo box is not connected to any slot, so its latest selection is picked up here before
  // the step is left.
  if (step == Step1) EvaluateStep1();
  if (step == Step2 && CreateNew &&
      TableSelectEdit->text().trimmed().compare(FieldSelectEdit->text().trimmed(), Qt::CaseInsensitive) == 0) {
    DialogService::Message(this, TMessageKind::Information,
                           u"Der Name Stichworttabelle und der Feldname dürfen nicht gleich sein."_qs);
    return;
  }
  if (step == Step5) {
    Run();
    return;
  }
  GoTo(NeighbourStep(step, 1));
}

void TFxtBrownieForm::PrevBtnClick() { GoTo(NeighbourStep(CurrentStep(), -1)); }

// Only informs the user; it is the disabled Next button that keeps an existing name from being
// used.
void TFxtBrownieForm::FieldSelectEditExit() {
  if (CreateNew && MainHasColumn(FieldSelectEdit->text().trimmed()))
    DialogService::Message(this, TMessageKind::Information,
                           u"Feld (%1) existiert bereits"_qs.arg(FieldSelectEdit->text().trimmed()));
}

void TFxtBrownieForm::SearchBtnClick() {
  const std::optional<QString> file =
      DialogService::OpenFileName(this, u"Select Textfile with conterwords"_qs, u"Textfile (*.txt)"_qs, 1, QString());
  // No value means the file dialog was cancelled, and the earlier path stays.
  if (file) ConterWordsFile->setText(*file);
}

// Moves the current entry to the other list and does nothing without one. In the source the entry
// above becomes current: taking row 2 selects row 1, taking row 0 selects the new row 0.
void TFxtBrownieForm::MoveItem(QListWidget& From, QListWidget& To) {
  const int row = From.currentRow();
  if (row < 0) return;
  const QString text = From.item(row)->text();
  delete From.takeItem(row);
  To.addItem(text);
  // The target is sorted, so the new entry need not be the last one and is looked up by its text.
  To.setCurrentItem(To.findItems(text, Qt::MatchExactly).value(0));
  if (From.count() > 0) From.setCurrentRow(std::max(row - 1, 0));
}

void TFxtBrownieForm::MoveAll(QListWidget& From, QListWidget& To) {
  while (From.count() > 0) {
    // takeItem passes ownership to the caller, so the unique_ptr frees the item after its text was
    // added to the other list.
    const std::unique_ptr<QListWidgetItem> item(From.takeItem(0));
    To.addItem(item->text());
  }
  if (To.count() > 0) To.setCurrentRow(0);
}

void TFxtBrownieForm::InsertBtnClick() {
  MoveItem(*ColumnsListBox, *FTFieldsListBox);
  UpdateButtons();
}

void TFxtBrownieForm::InsertAllBtnClick() {
  MoveAll(*ColumnsListBox, *FTFieldsListBox);
  UpdateButtons();
}

void TFxtBrownieForm::DeleteBtnClick() {
  MoveItem(*FTFieldsListBox, *ColumnsListBox);
  UpdateButtons();
}

void TFxtBrownieForm::DeleteAllBtnClick() {
  MoveAll(*FTFieldsListBox, *ColumnsListBox);
  UpdateButtons();
}

// Reports a failure itself and returns false. The flag is set only on success, so OfferRemoval
// does not offer to delete a table that this run did not create.
bool TFxtBrownieForm::CreateKeywordTable() {
  try {
    keywordTable_ = NvxCreateKeywordTable(*MainTable, KeywordTableName, MaxKeywordLength, UseUnicode);
  } catch (const std::exception& Error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
    return false;
  }
  madeKeywordTable_ = true;
  return true;
}

// Adds the relation column to the main table, links the keyword table and reopens the main table.
// It shows no message on failure but leaves the text in failureText_ for OfferRemoval.
bool TFxtBrownieForm::AddRelationColumn() {
  Building = false;
  bool added = false;
  QString failure;
  try {
    // Lives to the end of the try block, so progress goes to the first bar only while the
    // structure is changed.
    const TNvxTableProgress progress(*this, *MainTable, UpdateProgressBar);
    if (!MainTable->Active()) MainTable->Open();
    // The specification holds the bare name of the keyword table; SetTable reads it back later to
    // recognise the index.
    MainTable->FieldDefsNvx()
        .Add(RelationFieldName, TNvxDataType::dtRelation, false, 0)
        .SetSpecification(BaseTableName(keywordTable_->TableName()));
    MainTable->AlterTable();
    // Set directly after the table was altered: if one of the next calls throws, the column
    // already exists and has to be offered for removal.
    madeRelationColumn_ = true;
    keywordTable_->Open();
    MainTable->SetFullTextTable(keywordTable_.get());
    added = true;
  } catch (const std::exception& Error) {
    failure = QString::fromUtf8(Error.what());
  }
  // Runs after success and after failure. An error here also makes the result false, but an
  // earlier message is kept because it names the first cause.
  try {
    MainTable->Close();
    MainTable->Open();
  } catch (const std::exception& Error) {
    if (failure.isEmpty()) failure = QString::fromUtf8(Error.what());
    added = false;
  }
  // The message goes with the offer to remove what was made.
  if (!added) failureText_ = failure;
  return added;
}

// Carries out the work: creates the keyword table and the relation column, or opens the existing
// keyword table, and then builds the index. If the structure step fails after the table was made,
// the wizard closes; if indexing fails, it stays open.
void TFxtBrownieForm::Run() {
  StoreStep(Step4);
  PrevBtn->setVisible(false);
  // Saved once only. On a second Run the full-text table could already be keywordTable_, and
  // saving that would lose the one to be restored.
  if (!progressSaved_) {
    previousProgress_ = MainTable->OnProgress;
    previousFullText_ = MainTable->FullTextTable();
    progressSaved_ = true;
  }
  if (CreateNew) {
    if (!CreateKeywordTable()) return;
    if (!AddRelationColumn()) {
      OfferRemoval(QString());
      reject();
      return;
    }
  } else {
    try {
      // The object is kept from an earlier attempt, so it is closed before database and table name
      // are set again.
      if (!keywordTable_) keywordTable_ = std::make_unique<TNvxTable>();
      keywordTable_->Close();
      keywordTable_->SetDatabaseName(MainTable->DatabaseName());
      keywordTable_->SetTableName(KeywordTableName);
      keywordTable_->Open();
      if (!MainTable->Active()) MainTable->Open();
      MainTable->SetFullTextTable(keywordTable_.get());
    } catch (const std::exception& Error) {
      DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
      return;
    }
  }
  // Indexing starts only if the main table really refers to this keyword table; after a creation
  // it was closed and reopened since the link was made.
  if (MainTable->FullTextTable() == nullptr || MainTable->FullTextTable() != keywordTable_.get()) {
    reject();
    return;
  }
  // False while the structure is changed, true from here on while the index is built.
  Building = true;
  try {
    const TNvxTableProgress progress(*this, *MainTable, CreateIndexProgressBar);
    MainTable->CreateKeywordIndex(IndexFields, RelationFieldName, MaxFrequency, StopWordFile);
  } catch (const std::exception& Error) {
    OfferRemoval(QString::fromUtf8(Error.what()));
    return;
  }
  // With both buttons disabled, neither a second Run nor a cancel can be clicked before accept()
  // is called from the event loop.
  NextBtn->setEnabled(false);
  CancelBtn->setEnabled(false);
  QTimer::singleShot(FinalWaitMs, this, &QDialog::accept);
}

// Shows the error and, if this form created something, asks whether to remove it. An empty Message
// selects the text kept by AddRelationColumn. With neither flag set, as in a plain refresh, there
// is only the message, so an existing index is not offered for deletion.
void TFxtBrownieForm::OfferRemoval(const QString& Message) {
  const QString text = Message.isEmpty() ? failureText_ : Message;
  if (!madeKeywordTable_ && !madeRelationColumn_) {
    DialogService::Message(this, TMessageKind::Error, text);
    return;
  }
  // Both names go into one arg() call, which replaces in a single pass, so a "%2" inside the table
  // name is not taken for a placeholder.
  const QString made = madeRelationColumn_
                           ? u"die neu angelegte Stichworttabelle %1 und das Feld %2"_qs.arg(
                                 AnsiToQString(KeywordTableName), AnsiToQString(RelationFieldName))
                           : u"die neu angelegte Stichworttabelle %1"_qs.arg(AnsiToQString(KeywordTableName));
  // arg() applies to the literal alone, not to the joined string, so percent signs in the error
  // text stay as they are.
  const QString question = text + u"\n\nSollen %1 wieder entfernt werden?"_qs.arg(made);
  if (DialogService::Message(this, TMessageKind::Confirmation, question, platform::ui::TMessageButtons::YesNo) ==
      platform::ui::IdYes)
    RemoveMadeParts();
}

// Undoes the creation in reverse: first the link, then the column, then the keyword table the
// column refers to. Each flag is cleared once its part is gone, so after an exception the flags
// still tell what is left.
void TFxtBrownieForm::RemoveMadeParts() {
  try {
    // Comes first, so the main table no longer points to keywordTable_ when that object is
    // destroyed below.
    MainTable->SetFullTextTable(previousFullText_);
    if (madeRelationColumn_) {
      if (!MainTable->Active()) MainTable->Open();
      nvx::dataset::TNvxFieldDefs& defs = MainTable->FieldDefsNvx();
      const int32_t index = defs.IndexOf(RelationFieldName);
      // A negative index means the column is not there, so the table needs no altering.
      if (index >= 0) {
        defs.LinkedFieldDefs().Delete(index);
        MainTable->AlterTable();
      }
      madeRelationColumn_ = false;
    }
    if (madeKeywordTable_ && keywordTable_) {
      keywordTable_->Close();
      // Remembers whether the main table was open, so that it can be reopened if deleting the
      // keyword table closed it.
      const bool mainWasOpen = MainTable->Active();
      keywordTable_->DeleteTable();
      keywordTable_.reset();
      madeKeywordTable_ = false;
      if (mainWasOpen && !MainTable->Active()) MainTable->Open();
    }
  } catch (const std::exception& Error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
}

} // namespace designers
