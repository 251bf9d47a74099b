/*
 * Edits one column definition in place: BuildPanels creates the inputs once, ShowDef fills them
 * from the definition and shows the panels its type needs, and the Exit methods write single
 * inputs back. A lost focus travels from eventFilter through Guarded to the matching Exit method
 * and on to Changed, which calls OnChange. Guarded lets a store run only with a definition
 * present, outside a refill and outside read-only mode. Choosing another type does not alter the
 * definition but replaces it in fieldDefs_, so that list has to be set for the type to change.
 */
#include "designers/tables/NvxColumnPropsEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "designers/tables/NvxTableProperties.h"
#include "platform/CommaText.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxFieldDef;
using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Both refusals are exceptions, so a caller never goes on with a bad number. Blanks around the
// text are ignored: " 12 " gives 12 for 1 to 255, while "300" throws Message. Empty text, or a
// number too large for an int, already fails in toInt and gets the conversion message.
int NvxCheckedInteger(const QString& Text, int First, int Last, const char* Message) {
  bool ok = false;
  const int value = Text.trimmed().toInt(&ok);
  if (!ok) throw platform::EConvertError("'" + Text.toStdString() + "' is not a valid integer value");
  if (value < First || value > Last) throw ENvxTableDesigner(Message);
  return value;
}

namespace {

// Layout is an output that points at the new panel's layout, so BuildPanels can reuse one variable
// as long as it finishes a panel before starting the next.
QWidget* NewPanel(QWidget* Parent, QVBoxLayout*& Layout) {
  auto* panel = new QWidget(Parent);
  Layout = new QVBoxLayout(panel);
  Layout->setContentsMargins(0, 2, 0, 2);
  return panel;
}

// Input must already have its panel as parent, because the label takes its own parent from there.
void AddLabelled(QVBoxLayout* Layout, const QString& Caption, QWidget* Input) {
  auto* label = new QLabel(Caption, Input->parentWidget());
  label->setWordWrap(true);
  label->setBuddy(Input);
  Layout->addWidget(label);
  Layout->addWidget(Input);
}

std::string Replaced(std::string Text, char From, char To) {
  for (char& c : Text)
    if (c == From) c = To;
  return Text;
}

bool IsType(const TNvxFieldDef& Def, std::initializer_list<TNvxDataType> Types) {
  const TNvxDataType type = Def.DataTypeNvx();
  for (TNvxDataType t : Types)
    if (t == type) return true;
  return false;
}

} // namespace

TColumnPropertyEditor::TColumnPropertyEditor(QWidget* Parent) : QWidget(Parent) {
  setObjectName(u"ColumnPropertyEditor"_qs);
  BuildPanels();
  // Every panel whole, whichever the type shows: a scroll area around the
  // editor scrolls sideways only when it is narrower than that.
  int widest = 0;
  // The direct children are the panels; inputs deeper down count through their panel's size hint.
  // If the widest hint is 240 and the margins are 9 on each side, the minimum width is 258.
  for (const QWidget* panel : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    widest = std::max(widest, panel->sizeHint().width());
  const QMargins margins = layout()->contentsMargins();
  setMinimumWidth(widest + margins.left() + margins.right());
  Clear();
}

void TColumnPropertyEditor::BuildPanels() {
  auto* layout = new QVBoxLayout(this);
  QVBoxLayout* panelLayout = nullptr;
  auto* fieldDefPanel = NewPanel(this, panelLayout);
  NameEdit = new QLineEdit(fieldDefPanel);
  AddLabelled(panelLayout, u"Name"_qs, NameEdit);
  DataTypeBox = new QComboBox(fieldDefPanel);
  // The list starts at code 1, so an index is the type code minus one. ShowDef subtracts that one
  // and DataTypeBoxChange adds it back; sorting the list or putting an entry in front would break
  // both.
  for (int code = 1; code < nvx::dataset::kNvxDataTypeCount; ++code)
    DataTypeBox->addItem(AnsiToQString(nvx::dataset::NvxFieldTypeName(static_cast<uint8_t>(code))));
  AddLabelled(panelLayout, u"Datentyp"_qs, DataTypeBox);
  layout->addWidget(fieldDefPanel);

  StringDefPanel = NewPanel(this, panelLayout);
  SizeEdit = new QLineEdit(StringDefPanel);
  AddLabelled(panelLayout, u"Größe"_qs, SizeEdit);
  NumericDefPanel = NewPanel(this, panelLayout);
  NullableCheckBox = new QCheckBox(u"Unterscheidung zwischen 0 und leer"_qs, NumericDefPanel);
  panelLayout->addWidget(NullableCheckBox);
  FloatDefPanel = NewPanel(this, panelLayout);
  PrecisionEdit = new QLineEdit(FloatDefPanel);
  AddLabelled(panelLayout, u"Nachkommastellen"_qs, PrecisionEdit);
  EnumDefPanel = NewPanel(this, panelLayout);
  EnumMemo = new QPlainTextEdit(EnumDefPanel);
  AddLabelled(panelLayout, u"Auswahlmöglichkeiten"_qs, EnumMemo);
  LinkPanel = NewPanel(this, panelLayout);
  auto* linkRow = new QWidget(LinkPanel);
  auto* linkRowLayout = new QHBoxLayout(linkRow);
  linkRowLayout->setContentsMargins(0, 0, 0, 0);
  LinkedTableBox = new QComboBox(linkRow);
  LinkedTableBox->setEditable(true);
  FileBtn = new QToolButton(linkRow);
  FileBtn->setText(u"..."_qs);
  FileBtn->setFixedSize(20, 20);
  linkRowLayout->addWidget(LinkedTableBox, 1);
  linkRowLayout->addWidget(FileBtn);
  panelLayout->addWidget(new QLabel(u"Verknüpfte Tabelle"_qs, LinkPanel));
  panelLayout->addWidget(linkRow);
  LinkIndexCheckBox = new QCheckBox(u"Index über Koppelfeld erstellen"_qs, LinkPanel);
  panelLayout->addWidget(LinkIndexCheckBox);
  AutoIncPanel = NewPanel(this, panelLayout);
  IndicationComboBox = new QComboBox(AutoIncPanel);
  IndicationComboBox->setEditable(true);
  AddLabelled(panelLayout, u"Anzeige in verknüpften Tabellen"_qs, IndicationComboBox);
  UniqueCheckBox = new QCheckBox(u"Eindeutig"_qs, AutoIncPanel);
  panelLayout->addWidget(UniqueCheckBox);
  CalculatedFieldPanel = NewPanel(this, panelLayout);
  CalcFieldExpressionEdit = new QLineEdit(CalculatedFieldPanel);
  CalcFieldExpressionEdit->setToolTip(
      u"If an expression is entered here,  the field value will be re-calculated each time the record changes. "_qs);
  AddLabelled(panelLayout, u"Berechnungsvorschrift"_qs, CalcFieldExpressionEdit);
  for (QWidget* panel : {StringDefPanel, NumericDefPanel, FloatDefPanel, EnumDefPanel, LinkPanel, AutoIncPanel,
                         CalculatedFieldPanel})
    layout->addWidget(panel);
  layout->addStretch(1);

  StoreOnExit(NameEdit, [this] { NameEditExit(); });
  StoreOnExit(SizeEdit, [this] { SizeEditExit(); });
  StoreOnExit(NullableCheckBox, [this] { NullableCheckBoxExit(); });
  StoreOnExit(PrecisionEdit, [this] { PrecisionEditExit(); });
  StoreOnExit(EnumMemo, [this] { EnumMemoExit(); });
  StoreOnExit(LinkedTableBox, [this] { LinkedTableBoxExit(); });
  // FileBtnClick only fills in the text, so leaving the button stores the link target just as
  // leaving the box does.
  StoreOnExit(FileBtn, [this] { LinkedTableBoxExit(); });
  StoreOnExit(LinkIndexCheckBox, [this] { LinkIndexCheckBoxExit(); });
  StoreOnExit(UniqueCheckBox, [this] { UniqueCheckBoxExit(); });
  StoreOnExit(IndicationComboBox, [this] { IndicationComboBoxExit(); });
  StoreOnExit(CalcFieldExpressionEdit, [this] { CalcFieldExpressionEditExit(); });
  // activated reports a user's choice only, unlike currentIndexChanged, so ShowDef can set the
  // index without replacing the definition.
  connect(DataTypeBox, &QComboBox::activated, this,
          [this](int Index) { Guarded([this, Index] { DataTypeBoxChange(Index); }); });
  connect(FileBtn, &QToolButton::clicked, this, [this] { FileBtnClick(); });
}

// Called from BuildPanels only, so exits_ does not grow while eventFilter is walking through it.
void TColumnPropertyEditor::StoreOnExit(QWidget* Input, std::function<void()> Store) {
  Input->installEventFilter(this);
  exits_.emplace_back(Input, std::move(Store));
}

// The event is passed on after the store, so the input still does its own focus handling. The
// reason for the focus loss is not looked at.
bool TColumnPropertyEditor::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusOut)
    for (const auto& [input, store] : exits_)
      if (input == Watched) Guarded(store);
  return QWidget::eventFilter(Watched, Event);
}

// The Exit methods use fieldDef_ without a check and rely on the test here. Whatever a store
// throws, from the number check, the definition or OnChange, ends in the message box instead of
// escaping into Qt's event loop.
void TColumnPropertyEditor::Guarded(const std::function<void()>& Store) {
  if (fieldDef_ == nullptr || showing_ || readOnly_) return;
  try {
    Store();
  } catch (const std::exception& error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information,
                                         QString::fromUtf8(error.what()));
    // Refills the inputs from the definition, so the refused text does not stay behind and get
    // stored at the next focus change.
    ShowDef();
  }
}

void TColumnPropertyEditor::SetDatabase(nvx::dataset::TNvxDatabase* Database) {
  database_ = Database;
  LinkedTableBox->clear();
  if (database_ == nullptr) return;
  for (const std::string& name : database_->GetTableNames(false)) LinkedTableBox->addItem(AnsiToQString(name));
}

void TColumnPropertyEditor::HideTypePanels() {
  for (QWidget* panel : {StringDefPanel, NumericDefPanel, FloatDefPanel, EnumDefPanel, LinkPanel, AutoIncPanel,
                         CalculatedFieldPanel})
    panel->hide();
}

// Hiding a panel or disabling an input that has the focus makes Qt send FocusOut in the middle of
// the update. showing_ keeps such an event from storing; the earlier value is put back at the end
// so that nested calls do not lift the block too early.
void TColumnPropertyEditor::Clear() {
  const bool wasShowing = showing_;
  showing_ = true;
  fieldDef_ = nullptr;
  NameEdit->clear();
  NameEdit->setEnabled(fieldDefs_ != nullptr && fieldDefs_->GetCount() > 0);
  DataTypeBox->setCurrentIndex(-1);
  DataTypeBox->setEnabled(false);
  HideTypePanels();
  showing_ = wasShowing;
}

void TColumnPropertyEditor::SetFieldDef(TNvxFieldDef* Def) {
  Clear();
  fieldDef_ = Def;
  ShowDef();
}

// Type panels can combine: dtFloat shows the 0-or-empty, decimal places and calculation panels
// together, dtEnum the 0-or-empty, choices and calculation panels.
void TColumnPropertyEditor::ShowDef() {
  if (fieldDef_ == nullptr) return;
  const bool wasShowing = showing_;
  showing_ = true;
  const TNvxFieldDef& def = *fieldDef_;
  const TNvxDataType type = def.DataTypeNvx();
  HideTypePanels();
  NameEdit->setEnabled(true);
  NameEdit->setText(AnsiToQString(def.Name()));
  DataTypeBox->setEnabled(!readOnly_);
  DataTypeBox->setCurrentIndex(static_cast<int>(type) - 1);
  StringDefPanel->setVisible(IsType(def, {TNvxDataType::dtString, TNvxDataType::dtWideString}));
  NumericDefPanel->setVisible(IsType(
      def, {TNvxDataType::dtInteger, TNvxDataType::dtSmallInt, TNvxDataType::dtFloat, TNvxDataType::dtByte,
            TNvxDataType::dtBoolean, TNvxDataType::dtEnum, TNvxDataType::dtTime, TNvxDataType::dtDateTime,
            TNvxDataType::dtLargeInt, TNvxDataType::dtGuid}));
  FloatDefPanel->setVisible(type == TNvxDataType::dtFloat);
  EnumDefPanel->setVisible(type == TNvxDataType::dtEnum);
  LinkPanel->setVisible(IsType(def, {TNvxDataType::dtLink, TNvxDataType::dtRelation}));
  AutoIncPanel->setVisible(type == TNvxDataType::dtAutoInc);
  SizeEdit->setText(QString::number(def.Size()));
  NullableCheckBox->setChecked(!def.Required());
  PrecisionEdit->setText(QString::number(def.Precision()));
  QStringList choices;
  // Specification is one string with a meaning per type: comma text of choices for dtEnum, the
  // table name for links, display columns for dtAutoInc.
  for (const std::string& value : platform::CommaTextSplit(def.Specification())) choices << AnsiToQString(value);
  EnumMemo->setPlainText(type == TNvxDataType::dtEnum ? choices.join(u'\n') : QString());
  LinkedTableBox->setEditText(AnsiToQString(def.Specification()));
  LinkIndexCheckBox->setEnabled(type == TNvxDataType::dtLink && !readOnly_);
  // The flag is inverted for links: IsSpecial means no index, so the box is ticked when it is
  // false. For dtAutoInc the same flag directly means unique.
  LinkIndexCheckBox->setChecked(type == TNvxDataType::dtLink && !def.IsSpecial());
  if (type == TNvxDataType::dtAutoInc) {
    IndicationComboBox->clear();
    for (int32_t i = 0; fieldDefs_ != nullptr && i < fieldDefs_->GetCount(); ++i)
      if (fieldDefs_->GetItem(i).DataTypeNvx() != TNvxDataType::dtAutoInc)
        IndicationComboBox->addItem(AnsiToQString(fieldDefs_->GetItem(i).Name()));
    // The text goes in after the items, because adding to an empty combo box selects its first
    // entry and would overwrite it. A stored "Name;City" appears as "Name,City".
    IndicationComboBox->setEditText(AnsiToQString(Replaced(def.Specification(), ';', ',')));
    UniqueCheckBox->setChecked(def.IsSpecial());
  }
  CalculatedFieldPanel->setVisible(type != TNvxDataType::dtAutoInc);
  CalcFieldExpressionEdit->setText(AnsiToQString(def.CalcExpression()));
  showing_ = wasShowing;
}

void TColumnPropertyEditor::SetReadOnly(bool Value) {
  if (Value == readOnly_) return;
  // Set before the inputs change, so a FocusOut caused by disabling the focused one is already
  // blocked in Guarded.
  readOnly_ = Value;
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (edit->parent() == this || !qobject_cast<QComboBox*>(edit->parent())) edit->setReadOnly(Value);
  for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) memo->setReadOnly(Value);
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->setEnabled(!Value);
  for (QComboBox* box : findChildren<QComboBox*>()) box->setEnabled(!Value);
  for (QToolButton* button : findChildren<QToolButton*>()) button->setEnabled(!Value);
  if (!Value) ShowDef(); // the type list and the link index follow the definition again
}

// Comes last in each store, so OnChange finds the new value in the definition. Leaving an input
// stores it even if nothing was typed, so the call does not prove a difference.
void TColumnPropertyEditor::Changed() {
  if (OnChange) OnChange();
}

// ---- storing

void TColumnPropertyEditor::NameEditExit() {
  fieldDef_->SetName(QStringToAnsi(NameEdit->text()));
  Changed();
}

void TColumnPropertyEditor::SizeEditExit() {
  // The check runs before SetSize, so a refused text such as "0" or "256" leaves the definition
  // untouched.
  fieldDef_->SetSize(NvxCheckedInteger(SizeEdit->text(), 1, 255, kNvxSizeRange));
  Changed();
}

void TColumnPropertyEditor::NullableCheckBoxExit() {
  fieldDef_->SetRequired(!NullableCheckBox->isChecked());
  Changed();
}

void TColumnPropertyEditor::PrecisionEditExit() {
  fieldDef_->SetPrecision(NvxCheckedInteger(PrecisionEdit->text(), 0, 9, kNvxPrecisionRange));
  Changed();
}

// Each non-empty line becomes one choice: "red", a blank line and "green" give two values.
// CommaTextJoin writes the form that ShowDef splits again.
void TColumnPropertyEditor::EnumMemoExit() {
  std::vector<std::string> values;
  for (const QString& line : EnumMemo->toPlainText().split(u'\n'))
    if (!line.isEmpty()) values.push_back(QStringToAnsi(line));
  fieldDef_->SetSpecification(platform::CommaTextJoin(values));
  Changed();
}

void TColumnPropertyEditor::LinkedTableBoxExit() {
  // For other types Specification holds something else, which a late focus loss here would
  // overwrite.
  if (!IsType(*fieldDef_, {TNvxDataType::dtLink, TNvxDataType::dtRelation})) return;
  fieldDef_->SetSpecification(QStringToAnsi(LinkedTableBox->currentText()));
  Changed();
}

void TColumnPropertyEditor::FileBtnClick() {
  const std::optional<QString> file = platform::ui::DialogService::OpenFileName(
      this, QString(), u"Norvex tables (*.dat *.DAT)"_qs, 1, QString());
  // Only the name without folder and last extension is kept: "orders.old.dat" gives "orders.old".
  // A cancelled dialog leaves the text as it was.
  if (file) LinkedTableBox->setEditText(QFileInfo(*file).completeBaseName());
}

void TColumnPropertyEditor::LinkIndexCheckBoxExit() {
  if (fieldDef_->DataTypeNvx() != TNvxDataType::dtLink) return;
  fieldDef_->SetIsSpecial(!LinkIndexCheckBox->isChecked());
  Changed();
}

void TColumnPropertyEditor::UniqueCheckBoxExit() {
  if (fieldDef_->DataTypeNvx() != TNvxDataType::dtAutoInc) return;
  fieldDef_->SetIsSpecial(UniqueCheckBox->isChecked());
  Changed();
}

void TColumnPropertyEditor::IndicationComboBoxExit() {
  if (fieldDef_->DataTypeNvx() != TNvxDataType::dtAutoInc) return;
  // Reverses the replacement in ShowDef; blanks stay, so "Name, City" is stored as "Name; City".
  fieldDef_->SetSpecification(Replaced(QStringToAnsi(IndicationComboBox->currentText()), ',', ';'));
  Changed();
}

void TColumnPropertyEditor::CalcFieldExpressionEditExit() {
  const std::string text = QStringToAnsi(CalcFieldExpressionEdit->text());
  // Flag and expression change together: emptying the text also ends the column's state as a
  // calculated field.
  fieldDef_->SetInternalCalcField(!text.empty());
  fieldDef_->SetCalcExpression(text);
  Changed();
}

// ---- the type

void TColumnPropertyEditor::DataTypeBoxChange(int Index) {
  if (fieldDef_ == nullptr || fieldDefs_ == nullptr || showing_ || Index < 0) return;
  TNvxFieldDef& old = *fieldDef_;
  // Copied, because the old definition is gone before the name is used again. Only name, position
  // and column number carry over; size, choices and the other settings start anew.
  const std::string name = old.Name();
  const int32_t position = old.Index() >= 0 ? fieldDefs_->IndexOf(name) : -1;
  const int16_t columnNo = old.ColumnNo();
  TNvxFieldDef& def = fieldDefs_->Add({}, static_cast<TNvxDataType>(Index + 1), false, 0);
  // Dropped before the deletion, so neither a focus event nor Guarded's ShowDef can reach the
  // deleted definition.
  fieldDef_ = nullptr;
  fieldDefs_->Delete(old.Index());
  // The new definition was added without a name and gets it only now, so two columns never share
  // it.
  def.SetName(name);
  if (position >= 0) def.SetIndex(position);
  def.SetColumnNo(columnNo);
  if (def.DataTypeNvx() == TNvxDataType::dtAutoInc && OnGetDefaultDisplay) def.SetSpecification(OnGetDefaultDisplay());
  SetFieldDef(&def);
  Changed();
}

} // namespace designers
