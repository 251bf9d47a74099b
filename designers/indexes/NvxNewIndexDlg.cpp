// The index definition dialog.

#include "designers/indexes/NvxNewIndexDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "platform/Exception.h"
#include "platform/dataset/IndexDef.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;
using platform::dataset::TIndexOption;
using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

namespace {

constexpr const char16_t* kCapacityHint =
    u"Für Tabellen bis Level 3 kann die Kapazität des Index festgelegt werden. Ändern Sie diesen Wert, falls Ihre "
    u"Tabelle sehr groß ist oder um zu optimieren. Die Kapazität ist die maximale Anzahl an Datensätzen die der "
    u"Index halten kann."
    u"Ab Tabellen-Level 4 wird die Kapazität bei der Tabelle gespeichert.";
constexpr const char16_t* kExpressionHint =
    u"Bitte geben Sie einen Norvex Ausdruck ein (maximal %1 Zeichen). Beispiel:";
constexpr const char16_t* kNewDictionary = u"(New Dictionary)";

// Cuts at the last dot: "Ort.idx" gives "Ort", "a.b.c" gives "a.b", and a name without a dot comes
// back whole. IsChanged uses it so that the extension alone doesn't count as a rename.
std::string WithoutIndexExtension(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  return dot == std::string::npos ? Name : Name.substr(0, dot);
}

// Compares as QString and not byte by byte, so that umlauts in the ANSI names also match
// regardless of case.
bool SameIndexText(const std::string& A, const std::string& B) {
  return AnsiToQString(A).compare(AnsiToQString(B), Qt::CaseInsensitive) == 0;
}

// Narrower than InFulltextList by the two memo types: a memo can be split into words for a
// full-text index but isn't offered as a column of a hierarchical one.
bool InHierarchicList(TNvxDataType Type) {
  return Type != TNvxDataType::dtBlob && Type != TNvxDataType::dtRelation && Type != TNvxDataType::dtUnknown &&
         Type != TNvxDataType::dtMemo && Type != TNvxDataType::dtWideMemo;
}

bool InFulltextList(TNvxDataType Type) {
  return Type != TNvxDataType::dtBlob && Type != TNvxDataType::dtRelation && Type != TNvxDataType::dtUnknown;
}

// Gives the list a current row without moving an existing choice. An empty list stays at row -1,
// so code reading the current item must still check for null.
void SelectFirstWhenNone(QListWidget& List) {
  if (List.currentRow() < 0 && List.count() > 0) List.setCurrentRow(0);
}

} // namespace

// Builds the sheets first and the OK button after them, because filling the controls already fires
// change signals. IndexPropertyChange returns while OKBtn is null, so it can't reach controls that
// don't exist yet. CheckVisibleSheet comes last, since it needs the tabs, the radio buttons and
// OKBtn.
TIndexDefinition::TIndexDefinition(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Indexdefinition"_qs);
  NewIndexPageControl = new QTabWidget(this);
  BuildGeneralSheet();
  BuildHierarchicSheet();
  BuildCalculatedSheet();
  BuildAdvancedSheet();
  BuildFulltextSheet();
  OKBtn = new QPushButton(u"&OK"_qs, this);
  OKBtn->setDefault(true);
  OKBtn->setEnabled(false);
  CancelBtn = new QPushButton(u"Abbrechen"_qs, this);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewIndexPageControl);
  layout->addLayout(buttons);
  SetEditableStringLength(false);
  CheckVisibleSheet();
}

void TIndexDefinition::BuildGeneralSheet() {
  // Sheets and controls are created without a parent here and in the other Build methods. The
  // layouts and addTab give them one, and with it an owner, so a control left out of both would
  // need its own parent.
  IndexSheet = new QWidget;
  IndexNameEdit = new QLineEdit;
  HirarchRBtn = new QRadioButton(u"&Hierarchisch (Eine Liste von Datenfeldern)"_qs);
  // Checked before the toggled handler is connected below. The other way round, CheckVisibleSheet
  // would run while the remaining buttons and tabs are still null.
  HirarchRBtn->setChecked(true);
  CalcRBtn = new QRadioButton(u"Bere&chnet (Eine Berechnungsvorschrift)"_qs);
  FTextRBtn = new QRadioButton(u"&Fulltext (Indexes each single word from the given fields) "_qs);
  UniqueCheckBox = new QCheckBox(u"Eindeutigkeit"_qs);
  auto* kinds = new QGroupBox(u"Indextyp"_qs);
  auto* kindLayout = new QVBoxLayout(kinds);
  for (QRadioButton* button : {HirarchRBtn, CalcRBtn, FTextRBtn}) {
    kindLayout->addWidget(button);
    connect(button, &QRadioButton::toggled, this, [this](bool On) {
      // Switching the kind toggles two buttons, one off and one on. Reacting only to the one going
      // on updates the sheets once, after the new choice is in place.
      if (On) CheckVisibleSheet();
    });
  }
  auto* layout = new QVBoxLayout(IndexSheet);
  layout->addWidget(new QLabel(u"Indexname"_qs));
  layout->addWidget(IndexNameEdit);
  layout->addWidget(kinds);
  layout->addWidget(UniqueCheckBox);
  layout->addStretch();
  connect(IndexNameEdit, &QLineEdit::textChanged, this, &TIndexDefinition::IndexPropertyChange);
  NewIndexPageControl->addTab(IndexSheet, u"Allgemein"_qs);
}

void TIndexDefinition::BuildHierarchicSheet() {
  HirarchicTab = new QWidget;
  ColumnsListBox = new QListWidget;
  // Sorted, so a column that returns from the index falls into its alphabetical place by a plain
  // addItem and nobody has to remember its old position.
  ColumnsListBox->setSortingEnabled(true);
  // Must stay unsorted: row i of this list stands for item i of Descriptions, and the handlers use
  // the row directly as that index.
  DefinitionListBox = new QListWidget;
  InsertBtn = new QPushButton(u">"_qs);
  DeleteBtn = new QPushButton(u"<"_qs);
  DeleteAllBtn = new QPushButton(u"<<"_qs);
  MoveUpBtn = new QPushButton(u"Nach oben"_qs);
  MoveDownBtn = new QPushButton(u"Nach unten"_qs);
  AscendingRBtn = new QRadioButton(u"A&ufsteigend"_qs);
  AscendingRBtn->setChecked(true);
  DescendingRBtn = new QRadioButton(u"A&bsteigend"_qs);
  FieldLengthEdit = new QSpinBox;
  FieldLengthLabel = new QLabel(u"Länge"_qs);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  for (QPushButton* button : {InsertBtn, DeleteBtn, DeleteAllBtn}) middle->addWidget(button);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  for (QWidget* widget : std::initializer_list<QWidget*>{MoveUpBtn, MoveDownBtn, AscendingRBtn, DescendingRBtn,
                                                          FieldLengthLabel, FieldLengthEdit})
    right->addWidget(widget);
  right->addStretch();
  auto* layout = new QGridLayout(HirarchicTab);
  layout->addWidget(new QLabel(u"Tabellenfelder"_qs), 0, 0);
  layout->addWidget(new QLabel(u"Indexfelder"_qs), 0, 2);
  layout->addWidget(ColumnsListBox, 1, 0);
  layout->addLayout(middle, 1, 1);
  layout->addWidget(DefinitionListBox, 1, 2);
  layout->addLayout(right, 1, 3);
  connect(InsertBtn, &QPushButton::clicked, this, &TIndexDefinition::InsertBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TIndexDefinition::DeleteBtnClick);
  connect(DeleteAllBtn, &QPushButton::clicked, this, &TIndexDefinition::DeleteAllBtnClick);
  connect(MoveUpBtn, &QPushButton::clicked, this, &TIndexDefinition::MoveUpBtnClick);
  connect(MoveDownBtn, &QPushButton::clicked, this, &TIndexDefinition::MoveDownBtnClick);
  // Connected to clicked and not toggled, because DefinitionListBoxClick calls setChecked to show
  // a row's direction. That emits no clicked, so merely selecting a row doesn't write a direction
  // back or redraw the list.
  connect(AscendingRBtn, &QRadioButton::clicked, this, &TIndexDefinition::SortdirectionBtnClick);
  connect(DescendingRBtn, &QRadioButton::clicked, this, &TIndexDefinition::SortdirectionBtnClick);
  connect(DefinitionListBox, &QListWidget::currentRowChanged, this, &TIndexDefinition::DefinitionListBoxClick);
  // Unlike clicked, valueChanged also fires when the program sets the range or the value.
  // FieldLengthEditChange tells the two cases apart by updatingLength_.
  connect(FieldLengthEdit, &QSpinBox::valueChanged, this, &TIndexDefinition::FieldLengthEditChange);
  NewIndexPageControl->addTab(HirarchicTab, u"Hierarchisch"_qs);
}

void TIndexDefinition::BuildCalculatedSheet() {
  CalculatedTab = new QWidget;
  ExpressionInfoLabel = new QLabel;
  ExpressionInfoLabel->setWordWrap(true);
  IndexInput = new QLineEdit;
  auto* layout = new QVBoxLayout(CalculatedTab);
  layout->addWidget(ExpressionInfoLabel);
  layout->addWidget(new QLabel(u"Berechnungsvorschrift"_qs));
  FormulaBtn = new QPushButton(u"Formel-Assistent..."_qs);
  FormulaBtn->setEnabled(false);
  auto* input = new QHBoxLayout;
  input->addWidget(IndexInput, 1);
  input->addWidget(FormulaBtn);
  layout->addLayout(input);
  layout->addStretch();
  connect(IndexInput, &QLineEdit::textChanged, this, &TIndexDefinition::IndexPropertyChange);
  connect(FormulaBtn, &QPushButton::clicked, this, &TIndexDefinition::FormulaBtnClick);
  NewIndexPageControl->addTab(CalculatedTab, u"Berechnet"_qs);
}

void TIndexDefinition::BuildAdvancedSheet() {
  AdvancedTab = new QWidget;
  CapacityComboBox = new QComboBox;
  // Editable, so the text can be anything; done() refuses to accept the dialog until it parses as
  // an integer.
  CapacityComboBox->setEditable(true);
  CapacityComboBox->addItems({u"1000000"_qs, u"10000000"_qs, u"100000000"_qs, u"1000000000"_qs, u"2000000000"_qs});
  CapacityComboBox->setCurrentText(u"10000000"_qs);
  CapacityLabel = new QLabel(QString::fromUtf16(kCapacityHint));
  CapacityLabel->setWordWrap(true);
  auto* layout = new QVBoxLayout(AdvancedTab);
  layout->addWidget(new QLabel(u"Seitengröße"_qs));
  layout->addWidget(CapacityComboBox);
  layout->addWidget(CapacityLabel);
  layout->addStretch();
  NewIndexPageControl->addTab(AdvancedTab, u"Erweitert"_qs);
}

void TIndexDefinition::BuildFulltextSheet() {
  FulltextTab = new QWidget;
  ColumnsCheckListBox = new QListWidget;
  DictionaryComboBox = new QComboBox;
  DicTableNameEdit = new QLineEdit;
  DicKeywordLenSpinEdit = new QSpinBox;
  DicKeywordLenSpinEdit->setRange(10, 32768);
  DicKeywordLenSpinEdit->setValue(20);
  // Placed in no layout, so the parent is passed here to own it.
  MinRelevanceSpinEdit = new QSpinBox(FulltextTab);
  MinRelevanceSpinEdit->setRange(0, 100);
  MinRelevanceSpinEdit->setValue(50);
  MinRelevanceSpinEdit->setVisible(false);
  auto* group = new QGroupBox(u"New Dictionary Options"_qs);
  auto* groupLayout = new QFormLayout(group);
  groupLayout->addRow(u"Table Name"_qs, DicTableNameEdit);
  groupLayout->addRow(u"Maximum Keyword Length"_qs, DicKeywordLenSpinEdit);
  auto* layout = new QVBoxLayout(FulltextTab);
  layout->addWidget(new QLabel(u"Check all columns which should be included in the fulltext index"_qs));
  layout->addWidget(ColumnsCheckListBox);
  layout->addWidget(new QLabel(u"Dictionary Table"_qs));
  layout->addWidget(DictionaryComboBox);
  layout->addWidget(group);
  // Ticking a column arrives as itemChanged. It also fires while SetTable fills the list, which is
  // harmless because the handler only recomputes which controls are enabled.
  connect(ColumnsCheckListBox, &QListWidget::itemChanged, this, &TIndexDefinition::IndexPropertyChange);
  connect(DictionaryComboBox, &QComboBox::currentIndexChanged, this, &TIndexDefinition::IndexPropertyChange);
  connect(DicTableNameEdit, &QLineEdit::textChanged, this, &TIndexDefinition::IndexPropertyChange);
  NewIndexPageControl->addTab(FulltextTab, u"Fulltext"_qs);
}

// Must run before LoadIndex, which needs table_ and takes the loaded columns out of the list
// filled here. A null table leaves both column lists empty and the level-dependent settings as
// they were.
void TIndexDefinition::SetTable(nvx::dataset::TNvxTable* Table) {
  table_ = Table;
  ColumnsListBox->clear();
  ColumnsCheckListBox->clear();
  if (table_ == nullptr) return;
  nvx::dataset::TNvxFieldDefs& defs = table_->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const nvx::dataset::TNvxFieldDef& def = defs.GetItem(i);
    const QString name = AnsiToQString(def.Name());
    if (InHierarchicList(def.DataTypeNvx())) ColumnsListBox->addItem(name);
    if (InFulltextList(def.DataTypeNvx())) {
      // Passing the list to the constructor appends the item at once. The check state has to be
      // set explicitly, because an item without one shows no check box.
      auto* item = new QListWidgetItem(name, ColumnsCheckListBox);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  SelectFirstWhenNone(*ColumnsListBox);
  SelectFirstWhenNone(*ColumnsCheckListBox);
  const int16_t level = table_->TableLevel();
  // The level decides three things together. At level 3 the capacity sheet is shown, an expression
  // may have 40 characters and full-text is hidden. At level 4 the capacity sheet is gone, the
  // limit is 255 and full-text is offered.
  const bool upToLevel3 = level < 4;
  NewIndexPageControl->setTabVisible(NewIndexPageControl->indexOf(AdvancedTab), upToLevel3);
  if (upToLevel3) CapacityComboBox->setCurrentText(QString::number(table_->Capacity()));
  const int limit = upToLevel3 ? 40 : 255;
  IndexInput->setMaxLength(limit);
  FTextRBtn->setVisible(!upToLevel3);
  const QString lineBreak = u"\n\r"_qs;
  ExpressionInfoLabel->setText(QString::fromUtf16(kExpressionHint).arg(limit) + lineBreak + lineBreak +
                               u"Abs(Debit)"_qs + lineBreak + u"Nachname + \" \" + Vorname"_qs);
  ExpressionInfoLabel->setFixedHeight(level < 5 ? 66 : 108);
  DictionaryComboBox->clear();
  // The order matters: entry 0 is blank and means nothing chosen, entry 1 asks for a new
  // dictionary, and existing tables follow from 2. OkAllowed relies on this when it rejects an
  // index of 0 or less.
  DictionaryComboBox->addItems({QString(), QString::fromUtf16(kNewDictionary)});
  try {
    for (const std::string& name : table_->GetDatabase().GetTableNames(false))
      DictionaryComboBox->addItem(AnsiToQString(name));
  } catch (const std::exception&) {
    // Without a database the dictionary list keeps its two entries.
  }
  DictionaryComboBox->setCurrentIndex(0);
  CheckVisibleSheet();
}

void TIndexDefinition::SetEditableStringLength(bool Value) {
  if (isVisible()) throw platform::Exception("EditableStringLength must be set before displaying this dialog");
  editableStringLength_ = Value;
  FieldLengthEdit->setVisible(Value);
  FieldLengthLabel->setVisible(Value);
}

// Finds the first definition with that name, copies it into the controls, then keeps a snapshot
// for IsChanged. IndexName and Unique aren't set here; they are filled when the dialog is
// accepted.
void TIndexDefinition::LoadIndex(const std::string& Name) {
  if (table_ == nullptr) return;
  platform::dataset::TIndexDefs& defs = table_->IndexDefs();
  // Refreshes the definitions first, so the search below doesn't work on a list read before the
  // last index change.
  defs.Update();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const platform::dataset::TIndexDef& def = defs.Items(i);
    if (!SameIndexText(def.Name(), Name)) continue;
    loaded_ = true;
    IndexNameEdit->setText(AnsiToQString(def.Name()));
    UniqueCheckBox->setChecked(def.Options().Contains(TIndexOption::ixUnique));
    if (def.Options().Contains(TIndexOption::ixExpression)) {
      CalcRBtn->setChecked(true);
      std::string expression = def.Expression();
      if (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
        expression = expression.substr(1, expression.size() - 2);
      IndexInput->setText(AnsiToQString(expression));
    } else {
      HirarchRBtn->setChecked(true);
      for (const std::string& entry : SplitIndexEntries(def.Fields())) {
        const std::string column = IndexEntryColumn(entry);
        // Whole names: a descending "Wohnort" leaves "Ort" ascending.
        Descriptions.Add(column, IndexEntryLength(entry), !IndexListNamesColumn(def.DescFields(), column));
        // A column already in the index leaves the available list, so it can't be inserted a
        // second time.
        ShowColumnList(column);
      }
      RedrawDefinitions(0);
    }
    loadedName_ = def.Name();
    loadedOptions_ = def.Options();
    // The snapshot is read back through the same getters that IsChanged calls later, not from the
    // definition. Formatting differences, such as the outer parentheses removed above, therefore
    // don't look like a change by the user.
    loadedExpression_ = Expression();
    loadedFields_ = FieldList(0);
    loadedDescending_ = FieldList(1);
    // A loaded index can be switched between hierarchical and calculated, but not turned into a
    // full-text one.
    FTextRBtn->setEnabled(false);
    CheckVisibleSheet();
    return;
  }
}

// Takes Removed out of the available columns (case blind).
void TIndexDefinition::ShowColumnList(const std::string& Removed) {
  const QList<QListWidgetItem*> found = ColumnsListBox->findItems(AnsiToQString(Removed), Qt::MatchFixedString);
  // takeItem only detaches the row and passes its ownership on, so it has to be deleted here. A
  // column that isn't in the list is ignored.
  if (!found.isEmpty()) delete ColumnsListBox->takeItem(ColumnsListBox->row(found.front()));
  SelectFirstWhenNone(*ColumnsListBox);
}

void TIndexDefinition::SetFormulaEditor(TNvxFormulaEditor Editor) {
  formulaEditor_ = std::move(Editor);
  FormulaBtn->setEnabled(static_cast<bool>(formulaEditor_));
}

void TIndexDefinition::FormulaBtnClick() {
  if (!formulaEditor_ || table_ == nullptr) return;
  // The expression keeps the calculated sheet's limit.
  if (const std::optional<QString> formula = formulaEditor_(*table_, IndexInput->text()))
    IndexInput->setText(formula->left(IndexInput->maxLength()));
}

bool TIndexDefinition::IsCalculated() const { return CalcRBtn->isChecked(); }
bool TIndexDefinition::IsFulltext() const { return FTextRBtn->isChecked(); }

// Empty for the other kinds even if text was typed on the calculated sheet before the kind was
// switched.
std::string TIndexDefinition::Expression() const {
  return IsCalculated() ? QStringToAnsi(IndexInput->text()) : std::string();
}

int32_t TIndexDefinition::IndexCapacity() const {
  bool ok = false;
  // toInt fails on an overflow as well as on letters: "2000000000" fits into 32 bits, while
  // "3000000000" and "abc" both end as 0.
  const int32_t value = CapacityComboBox->currentText().trimmed().toInt(&ok);
  return ok ? value : 0;
}

std::string TIndexDefinition::FieldList(int Kind) const {
  // Kinds 0 and 1 follow the order of Descriptions, which is the order of the index. Any other
  // value collects the ticked columns in the table's field order: Nachname and Ort ticked give
  // "Nachname;Ort", none ticked gives an empty string.
  if (Kind == 0 || Kind == 1) return IndexFieldList(Descriptions, Kind == 1);
  std::string list;
  for (int i = 0; i < ColumnsCheckListBox->count(); ++i) {
    const QListWidgetItem* item = ColumnsCheckListBox->item(i);
    if (item->checkState() != Qt::Checked) continue;
    if (!list.empty()) list += ';';
    list += QStringToAnsi(item->text().trimmed());
  }
  return list;
}

bool TIndexDefinition::NewDictionary() const {
  // Recognised by the entry's text, not its position; OkAllowed and IndexPropertyChange make the
  // same comparison with the same constant.
  return DictionaryComboBox->currentText() == QString::fromUtf16(kNewDictionary);
}

std::string TIndexDefinition::DictionaryName() const {
  return QStringToAnsi((NewDictionary() ? DicTableNameEdit->text() : DictionaryComboBox->currentText()).trimmed());
}

int32_t TIndexDefinition::DictionaryKeywordLength() const { return DicKeywordLenSpinEdit->value(); }

// Meaningful only after the dialog was accepted, because it reads IndexName and Unique, which
// done() fills. A dialog without a loaded index counts as changed, since everything in it is new.
bool TIndexDefinition::IsChanged() const {
  if (!loaded_) return true;
  platform::dataset::TIndexOptions options;
  if (Unique) options.Include(TIndexOption::ixUnique);
  if (IsCalculated()) options.Include(TIndexOption::ixExpression);
  // The three flags taken out are never set in the options built above, so leaving them in would
  // report a change on an untouched index. Directions aren't lost by this: they are compared
  // through the list of descending fields.
  platform::dataset::TIndexOptions compared = loadedOptions_;
  compared.Exclude(TIndexOption::ixPrimary);
  compared.Exclude(TIndexOption::ixDescending);
  compared.Exclude(TIndexOption::ixCaseInsensitive);
  if (!(options == compared)) return true;
  // Only the current kind's data is compared. A switch between hierarchical and calculated has
  // already been caught by ixExpression in the options.
  if (IsCalculated()) {
    if (Expression() != loadedExpression_) return true;
  } else if (FieldList(0) != loadedFields_ || FieldList(1) != loadedDescending_) {
    return true;
  }
  // Case and extension don't count: "Ort.idx" loaded and "ORT" entered are the same name, so that
  // alone is no change.
  return !SameIndexText(WithoutIndexExtension(IndexName), WithoutIndexExtension(loadedName_));
}

int32_t TIndexDefinition::ColumnSize(const std::string& Entry) const {
  if (table_ == nullptr) return 0;
  const nvx::dataset::TNvxFieldDef* def = table_->FieldDefsNvx().FindFieldDef(IndexEntryColumn(Entry));
  return def != nullptr ? def->Size() : 0;
}

bool TIndexDefinition::IsTextColumn(const std::string& Entry) const {
  if (table_ == nullptr) return false;
  const nvx::dataset::TNvxFieldDef* def = table_->FieldDefsNvx().FindFieldDef(IndexEntryColumn(Entry));
  return def != nullptr &&
         (def->DataTypeNvx() == TNvxDataType::dtString || def->DataTypeNvx() == TNvxDataType::dtWideString);
}

// Every edit of Descriptions ends here. The list is rebuilt from the descriptions, then the
// direction and length controls and the OK button are brought into line with the selected row.
void TIndexDefinition::RedrawDefinitions(int Selected) {
  // Clearing and refilling would fire currentRowChanged while rows and descriptions don't match.
  // With the signal blocked, DefinitionListBoxClick has to be called by hand below.
  const QSignalBlocker blocker(DefinitionListBox);
  DefinitionListBox->clear();
  for (int i = 0; i < Descriptions.Count(); ++i) {
    const TIndexDescription& field = Descriptions.Items(i);
    DefinitionListBox->addItem(IndexFieldItemText(i + 1, field, ColumnSize(field.FieldName)));
  }
  // Selected may lie past the end after a deletion: removing row 2 of three leaves two rows, and
  // min(2, 1) selects row 1, the new last one.
  if (DefinitionListBox->count() > 0) DefinitionListBox->setCurrentRow(std::min(Selected, DefinitionListBox->count() - 1));
  DefinitionListBoxClick();
  IndexPropertyChange();
}

void TIndexDefinition::InsertBtnClick() {
  QListWidgetItem* item = ColumnsListBox->currentItem();
  if (item == nullptr) return;
  // The name must be copied before the item is deleted on the next line. A length of 0 means the
  // whole column, and new columns start ascending.
  Descriptions.Add(QStringToAnsi(item->text()), 0, true);
  delete ColumnsListBox->takeItem(ColumnsListBox->row(item));
  ColumnsListBox->setCurrentRow(ColumnsListBox->count() > 0 ? 0 : -1);
  // Selects the column just appended, so its direction can be set at once.
  RedrawDefinitions(Descriptions.Count() - 1);
}

void TIndexDefinition::DeleteBtnClick() {
  const int row = DefinitionListBox->currentRow();
  if (row < 0 || row >= Descriptions.Count()) return;
  // Put back under Tabellenfelder first, because Descriptions.Delete removes the entry the name is
  // read from.
  ColumnsListBox->addItem(AnsiToQString(Descriptions.Items(row).FieldName));
  Descriptions.Delete(row);
  SelectFirstWhenNone(*ColumnsListBox);
  RedrawDefinitions(row);
}

void TIndexDefinition::DeleteAllBtnClick() {
  // Removes from the front until nothing is left; item 0 is the next column each time because the
  // rest moves up.
  while (Descriptions.Count() > 0) {
    ColumnsListBox->addItem(AnsiToQString(Descriptions.Items(0).FieldName));
    Descriptions.Delete(0);
  }
  SelectFirstWhenNone(*ColumnsListBox);
  RedrawDefinitions(0);
}

void TIndexDefinition::MoveUpBtnClick() {
  const int row = DefinitionListBox->currentRow();
  // Covers both the first row, which can't go higher, and -1 for no selection.
  if (row <= 0) return;
  Descriptions.Move(row, row - 1);
  RedrawDefinitions(row - 1);
}

void TIndexDefinition::MoveDownBtnClick() {
  const int row = DefinitionListBox->currentRow();
  // With three fields, row 2 stops here because 2 + 1 reaches the count; without the check, Move
  // would get a target beyond the end.
  if (row < 0 || row + 1 >= Descriptions.Count()) return;
  Descriptions.Move(row, row + 1);
  RedrawDefinitions(row + 1);
}

// Shows the selected field's direction and length in the controls at the right. Without a
// selection the direction buttons keep their state, while the length box is disabled and set to 0.
void TIndexDefinition::DefinitionListBoxClick() {
  const int row = DefinitionListBox->currentRow();
  const bool any = row >= 0 && row < Descriptions.Count();
  if (any) (Descriptions.Items(row).Ascending ? AscendingRBtn : DescendingRBtn)->setChecked(true);
  if (!editableStringLength_) return;
  // Marks the changes below as the program's own. Going from a length of 40 to a column of size
  // 10, setRange alone cuts the value to 10 and fires valueChanged, which would otherwise store a
  // length nobody entered and start another redraw.
  updatingLength_ = true;
  const bool text = any && IsTextColumn(Descriptions.Items(row).FieldName);
  FieldLengthEdit->setEnabled(text);
  if (text) {
    const int32_t size = ColumnSize(Descriptions.Items(row).FieldName);
    // The lower bound of 1 keeps 0 from being entered, since 0 stands for the whole column. max
    // keeps the range valid when the column's size is 0.
    FieldLengthEdit->setRange(1, std::max(size, 1));
    const int32_t length = Descriptions.Items(row).Length;
    // A stored 0 appears as the full size: for a column of size 30, length 0 shows 30 and length
    // 10 shows 10.
    FieldLengthEdit->setValue(length != 0 ? length : size);
  } else {
    FieldLengthEdit->setRange(0, 0);
    FieldLengthEdit->setValue(0);
  }
  FieldLengthLabel->setEnabled(text);
  updatingLength_ = false;
}

void TIndexDefinition::SortdirectionBtnClick() {
  const int row = DefinitionListBox->currentRow();
  if (row < 0 || row >= Descriptions.Count()) return;
  Descriptions.Items(row).Ascending = AscendingRBtn->isChecked();
  // The redraw rebuilds the row's text and keeps the same row selected, so repeated clicks act on
  // the same field.
  RedrawDefinitions(row);
}

void TIndexDefinition::FieldLengthEditChange() {
  const int row = DefinitionListBox->currentRow();
  // Lets through only a value the user entered for a selected text column; the box is disabled for
  // other types. The redraw below sets the box again, but under updatingLength_, so it doesn't
  // come back here.
  if (updatingLength_ || !FieldLengthEdit->isEnabled() || row < 0 || row >= Descriptions.Count()) return;
  Descriptions.Items(row).Length = FieldLengthEdit->value();
  RedrawDefinitions(row);
}

// Shows the sheet of the chosen kind and hides the other two. The capacity sheet isn't touched,
// because its visibility depends on the table's level and is set in SetTable.
void TIndexDefinition::CheckVisibleSheet() {
  const auto show = [this](QWidget* Sheet, bool Visible) {
    NewIndexPageControl->setTabVisible(NewIndexPageControl->indexOf(Sheet), Visible);
  };
  show(HirarchicTab, HirarchRBtn->isChecked());
  show(CalculatedTab, CalcRBtn->isChecked());
  show(FulltextTab, FTextRBtn->isChecked());
  UniqueCheckBox->setEnabled(!FTextRBtn->isChecked());
  // Each kind has its own conditions for OK, so the button must be judged again after a switch.
  IndexPropertyChange();
}

// Tests the name and then only the chosen kind's input, so leftovers on a hidden sheet neither
// block nor allow OK. Full-text needs a ticked column and a dictionary, and a new dictionary also
// needs a table name.
bool TIndexDefinition::OkAllowed() const {
  if (IndexNameEdit->text().trimmed().isEmpty()) return false;
  if (HirarchRBtn->isChecked()) return Descriptions.Count() > 0;
  if (CalcRBtn->isChecked()) return !IndexInput->text().trimmed().isEmpty();
  if (FTextRBtn->isChecked()) {
    if (FieldList(2).empty() || DictionaryComboBox->currentIndex() <= 0) return false;
    return DictionaryComboBox->currentText() != QString::fromUtf16(kNewDictionary) ||
           !DicTableNameEdit->text().trimmed().isEmpty();
  }
  return false;
}

void TIndexDefinition::IndexPropertyChange() {
  // Signals arrive here while the constructor is still building the sheets; the button is created
  // after them, so a non-null OKBtn also means that the dictionary controls below exist.
  if (OKBtn == nullptr) return;
  OKBtn->setEnabled(OkAllowed());
  const bool newDictionary = DictionaryComboBox->currentText() == QString::fromUtf16(kNewDictionary);
  DicTableNameEdit->setEnabled(newDictionary);
  DicKeywordLenSpinEdit->setEnabled(newDictionary);
}

void TIndexDefinition::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Each time the dialog is shown it starts on the general sheet, whichever was open last. The
  // focus goes to the name, or to the cancel button if the name field is disabled.
  NewIndexPageControl->setCurrentWidget(IndexSheet);
  (IndexNameEdit->isEnabled() ? static_cast<QWidget*>(IndexNameEdit) : CancelBtn)->setFocus();
}

// Both accept() and reject() end in done(), so this is the one place to check the input and
// collect the results. Cancelling skips the check and leaves IndexName and Unique as they were.
void TIndexDefinition::done(int Result) {
  if (Result != QDialog::Rejected) {
    bool ok = false;
    (void)CapacityComboBox->currentText().trimmed().toInt(&ok);
    if (!ok) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information,
                                           u"Die Kapazität muss eine ganze Zahl sein."_qs);
      // Returning without calling QDialog::done keeps the dialog open with its input intact. The
      // capacity is checked even when its sheet is hidden; there the number set by the program
      // passes.
      return;
    }
    IndexName = QStringToAnsi(IndexNameEdit->text().trimmed());
    Unique = UniqueCheckBox->isChecked();
  }
  QDialog::done(Result);
}

} // namespace designers
