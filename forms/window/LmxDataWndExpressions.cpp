/*
 * Runs the texts a data window keeps in the form's language and turns results and failures into
 * captions, enable states and messages. Conditions pass through TestCondition, which fills the
 * module's table list anew for each one, while formula labels share one preparation made by
 * RefreshFormulas. Texts are held as ANSI strings and widened just before the module gets them.
 * The form's own texts live in texts_: FormBuilt copies them from the mask, the setters replace
 * them after a check where one applies, and StoreFormTexts writes them back, so FormBuilt has to
 * run before anything is stored.
 */
#include "forms/window/LmxDataWndExpressions.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QTabWidget>
#include <QVariant>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxMaskControl.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxErrorDlgs.h"

namespace nvx::forms {

namespace {

using platform::ui::AnsiToQString;

const QString& EnableConditionCaption() {
  static const QString caption = QStringLiteral("Aktivierungsbedingung");
  return caption;
}

// The form's action texts by their published names.
struct TFormActionText {
  const char16_t* PropName;
  // A pointer to member, so one table serves both reading and writing the text in texts_.
  std::string TLmxFormTexts::* Text;
};

// The published names and the fields differ in places: EasyOnExit stands for OnLeave and
// EasyAfterExit for OnAfterLeave. Every name listed here must also be in kFormPropertyCaptions,
// because SetActionText dereferences the caption without testing it.
constexpr std::array<TFormActionText, 5> kFormActionTexts = {{
    {u"EasyOnOpen", &TLmxFormTexts::OnOpen},
    {u"EasyOnClose", &TLmxFormTexts::OnClose},
    {u"EasyOnEnter", &TLmxFormTexts::OnEnter},
    {u"EasyOnExit", &TLmxFormTexts::OnLeave},
    {u"EasyAfterExit", &TLmxFormTexts::OnAfterLeave},
}};

// The published properties of the form and their German names.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 11> kFormPropertyCaptions = {{
    {u"Color", u"Farbe"},
    {u"Width", u"Breite"},
    {u"Height", u"Höhe"},
    {u"TablePage", u"TabellarischeSicht"},
    {u"ValidityCondition", u"Gültigkeitsbedingung"},
    {u"ValidityErrorMessage", u"Ungültigkeitsmeldung"},
    {u"EasyOnOpen", u"BeimÖffnen"},
    {u"EasyOnClose", u"BeimSchließen"},
    {u"EasyOnEnter", u"BeimBetreten"},
    {u"EasyOnExit", u"BeimVerlassen"},
    {u"EasyAfterExit", u"NachVerlassen"},
}};

// The comparison is case sensitive. The result points into the constant table, so it stays valid
// for the whole run; null means the name is no action.
const TFormActionText* FindFormActionText(const QString& PropName) {
  for (const TFormActionText& entry : kFormActionTexts)
    if (PropName == QStringView(entry.PropName))
      return &entry;
  return nullptr;
}

} // namespace

const std::vector<QString>& FormPropertyNames() {
  // Built once, on the first call, in the order of kFormPropertyCaptions; reordering that table
  // reorders this list.
  static const std::vector<QString> names = [] {
    std::vector<QString> list;
    for (const auto& [name, caption] : kFormPropertyCaptions)
      list.push_back(QString::fromUtf16(name));
    return list;
  }();
  return names;
}

std::optional<QString> FormPropertyCaption(const QString& PropName) {
  for (const auto& [name, caption] : kFormPropertyCaptions)
    if (PropName == QStringView(name))
      return QString::fromUtf16(caption);
  return std::nullopt;
}

bool IsFormActionProperty(const QString& PropName) { return FindFormActionText(PropName) != nullptr; }

QVariant LanguageValueToVariant(const TNvxVariant& Value) {
  switch (Value.Kind()) {
  case kNvxVarEmpty:
  case kNvxVarNull:
    return {};
  case kNvxVarInteger:
    return QVariant(static_cast<qlonglong>(Value.Integer()));
  case kNvxVarReal:
    return QVariant(Value.Real());
  case kNvxVarString:
    // Text() is already UTF-16 and is taken as it is; the default branch gets an ANSI string from
    // ToString() and has to decode it.
    return QVariant(QString::fromStdU16String(Value.Text()));
  default:
    return QVariant(AnsiToQString(Value.ToString()));
  }
}

TLmxFormExpressions::TLmxFormExpressions(TLmxDataWindow& Window) : window_(Window) {}

// ---- moments of the window

void TLmxFormExpressions::FormBuilt() {
  const TLmxMask& form = window_.Mask();
  // Filled by position, so the order must match the declaration order of TLmxFormTexts. All
  // members are strings, and a swapped pair would still compile.
  texts_ = {form.ValidityCondition, form.ValidityErrorMessage, form.OnOpen,      form.OnClose,
            form.OnEnter,           form.OnLeave,              form.OnAfterLeave};
  // Conditions may name fields: over a closed table they wait for its opening.
  if (const nvx::dataset::TNvxTable* table = window_.Table(); table == nullptr || table->Active())
    ApplyControlsEnabled();
}

void TLmxFormExpressions::RecordChanged() {
  RefreshFormulas();
  ApplyControlsEnabled();
}

void TLmxFormExpressions::ModesChanged() {
  ApplyControlsEnabled();
  RefreshFormulas();
}

bool TLmxFormExpressions::CheckBeforePost() {
  const std::string& condition = texts_.ValidityCondition;
  if (condition.empty())
    return true;
  // A condition that fails to run refuses the post: a broken condition must
  // not let every record through.
  const std::optional<bool> met = TestCondition(condition, "Formular", QStringLiteral("Gültigkeitsbedingung"));
  // No result means TestCondition has already shown the error, so no second message follows here.
  if (!met.has_value())
    return false;
  if (*met)
    return true;
  // Without a message of its own the form quotes the condition: for Preis > 0 the user reads: Die
  // Eingabe muss die Bedingung "Preis > 0" erfüllen.
  const QString message =
      texts_.ValidityErrorMessage.empty()
          ? QStringLiteral("Die Eingabe muss die Bedingung \"%1\" erfüllen").arg(AnsiToQString(condition))
          : AnsiToQString(texts_.ValidityErrorMessage);
  window_.activateWindow();
  platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information, message);
  return false;
}

// ---- expressions

int32_t TLmxFormExpressions::ContextObject() const { return window_.UseFormContext ? window_.ObjectHandle : 0; }

// Opens and syncs the table before asking for its cursor handle, so the module gets the handle of
// an open table at its current record. OwnerTables keeps a bare pointer, so the table must outlive
// its entry there. The identification goes into Names for the duplicate test in
// PrepareModuleTables.
void TLmxFormExpressions::RegisterModuleTable(nvx::dataset::TNvxTable& Table, std::vector<std::string>& Names) {
  if (!Table.Active())
    Table.Open();
  Table.SyncCursor();
  window_.Module().AddTableHandle(Table.CursorHandle());
  window_.Module().OwnerTables.push_back(&Table);
  Names.push_back(Table.GetTableIdent());
}

// Rebuilds the module's table list from nothing. An exception leaves the list filled only up to
// the table that failed; PrepareModule goes on with that, while TestCondition and
// CheckFormCondition report it as a failure.
void TLmxFormExpressions::PrepareModuleTables() {
  TNvxEasyModule& module = window_.Module();
  // Both lists are emptied together; otherwise each preparation would add the window's tables a
  // second time.
  module.ClearTableHandles();
  module.OwnerTables.clear();
  std::vector<std::string> names;
  if (window_.Table() != nullptr)
    RegisterModuleTable(*window_.Table(), names);
  for (nvx::dataset::TNvxTable* linked : LinkedTables)
    if (linked != nullptr)
      RegisterModuleTable(*linked, names);
  // Project tables are neither opened nor synced, and they stay out of OwnerTables. Their
  // identifications are not added to names, so they are compared with the window's and linked
  // tables only.
  for (nvx::dataset::TNvxTable* table : ProjectTables) {
    if (table == nullptr || !table->Active())
      continue;
    const std::string ident = table->GetTableIdent();
    const bool known =
        std::any_of(names.begin(), names.end(), [&](const std::string& Name) { return NvxSameText(Name, ident); });
    if (!known)
      module.AddTableHandle(table->CursorHandle());
  }
  // The window's own tables with the changes not yet posted.
  module.SyncDataSets();
}

void TLmxFormExpressions::PrepareModule() {
  try {
    PrepareModuleTables();
  } catch (const std::exception& Error) {
    // The failure goes to the hints page without a dialog, and the hook below still runs.
    Hint(QString::fromUtf8(Error.what()));
  }
  if (OnPrepareModule)
    OnPrepareModule(window_.Module());
}

void TLmxFormExpressions::Evaluate(const std::string& Text, TNvxVariant& Value) {
  // Set first so that an empty text yields an empty string, not a null value:
  // LanguageValueToVariant then returns a valid QVariant holding "" and not an invalid one.
  Value.SetString(std::u16string());
  if (!Text.empty())
    window_.Module().Evaluate(ContextObject(), NvxAnsiToWide(Text), Value);
}

// Returns from inside the try block on success, so the code after the handlers runs only for a
// failure. Since the tables are prepared within the same block, a table that cannot be opened
// counts as a failure of the condition.
std::optional<bool> TLmxFormExpressions::TestCondition(const std::string& Text, const std::string& ElementName,
                                                       const QString& PropertyName) {
  const QString element = AnsiToQString(ElementName);
  QString failure;
  try {
    PrepareModuleTables();
    return window_.Module().TestCondition(ContextObject(), NvxAnsiToWide(Text));
  } catch (const nvx::dataset::ENorvexExpressionError& Error) {
    ShowExpressionError(Error, element, PropertyName);
    failure = QString::fromStdString(Error.EngineMessage());
  } catch (const std::exception& Error) {
    // A run-time error of the language, or any other failure to run.
    failure = QString::fromUtf8(Error.what());
    ShowError(failure + QStringLiteral("\r\nElement: ") + element + QStringLiteral("\r\n") + PropertyName);
  }
  // The hint reads element.property: failure, for example Formular.Gültigkeitsbedingung followed
  // by the error text.
  Hint(element + u'.' + PropertyName + QStringLiteral(": ") + failure);
  return std::nullopt;
}

bool TLmxFormExpressions::EvaluateCondition(const std::string& Text, const std::string& ElementName,
                                            const QString& PropertyName) {
  if (Text.empty())
    return true;
  // A condition that could not run leaves the control or page enabled. CheckBeforePost decides the
  // other way, which is why it calls TestCondition directly.
  return TestCondition(Text, ElementName, PropertyName).value_or(true);
}

bool TLmxFormExpressions::CheckFormCondition(const std::string& Text) {
  if (Text.empty())
    return true;
  try {
    // The condition may name fields, so the tables are registered before the text is checked.
    PrepareModuleTables();
    window_.Module().CheckCondition(ContextObject(), NvxAnsiToWide(Text));
    return true;
  } catch (const nvx::dataset::ENorvexExpressionError& Error) {
    ShowExpressionError(Error, QStringLiteral("Formular"), QStringLiteral("Gültigkeitsbedingung"));
  } catch (const std::exception& Error) {
    ShowError(QString::fromUtf8(Error.what()) + u'.');
  }
  return false;
}

bool TLmxFormExpressions::CheckFormAction(const std::string& Text, const QString& ElementName,
                                          const QString& PropertyName) {
  if (Text.empty())
    return true;
  try {
    // Unlike CheckFormCondition, this leaves the module's table list as the last preparation left
    // it.
    window_.Module().CheckExpression(ContextObject(), NvxAnsiToWide(Text));
    return true;
  } catch (const nvx::dataset::ENorvexExpressionError& Error) {
    ShowExpressionError(Error, ElementName, PropertyName);
  } catch (const std::exception& Error) {
    ShowError(QString::fromUtf8(Error.what()) + u'.');
  }
  return false;
}

void TLmxFormExpressions::ShowExpressionError(const nvx::dataset::ENorvexExpressionError& Error,
                                              const QString& ElementName, const QString& PropertyName) {
  // Holds the fallback dialog, if one is needed, alive until Exec returns; it is destroyed at the
  // end of this call. A dialog given in ErrorDialog is reused and not destroyed here.
  std::optional<shell::dialogs::TLmxKavoExpressionErrorDialog> own;
  shell::dialogs::TLmxKavoExpressionErrorDialog* dialog = ErrorDialog;
  if (dialog == nullptr)
    dialog = &own.emplace(&window_);
  // The dialog names the element as "element.property".
  dialog->FillExpressionError(ElementName, PropertyName, Error);
  dialog->SetHelpRouter(HelpRouter);
  platform::ui::DialogService::Exec(*dialog);
}

// Expects a prepared module. Any standard exception or language error becomes the label's caption,
// so one broken formula does not keep the labels after it from being refreshed.
void TLmxFormExpressions::RefreshFormulaLabel(controls::TLmxFormulaLabel& Label) {
  QString caption;
  try {
    TNvxVariant value;
    Evaluate(Label.Formula(), value);
    caption = Label.FormatValue(LanguageValueToVariant(value));
  } catch (const nvx::dataset::ENorvexExpressionError& Error) {
    caption = QString::fromStdString(Error.EngineMessage());
  } catch (const EEasyRuntime& Error) {
    caption = QString::fromStdString(Error.ErrorText);
  } catch (const std::exception& Error) {
    caption = QString::fromUtf8(Error.what()) + u'.';
  }
  Label.SetCaption(caption);
}

void TLmxFormExpressions::RefreshFormulas() {
  std::vector<controls::TLmxFormulaLabel*> labels;
  for (controls::ILmxMaskControl* control : window_.MaskControls())
    if (auto* label = dynamic_cast<controls::TLmxFormulaLabel*>(control))
      labels.push_back(label);
  // Nothing to compute: the module's tables are left as they are.
  if (labels.empty() && !OnPrepareModule)
    return;
  // Done once for all labels, since Evaluate does not prepare the module itself. With
  // OnPrepareModule set this happens even when the window has no formula label.
  PrepareModule();
  for (controls::TLmxFormulaLabel* label : labels)
    RefreshFormulaLabel(*label);
}

// The first rule that applies decides and the later ones are not looked at: a control with an
// automatic entry stays disabled even in append mode, and one enabled only for new records never
// has its condition run. With none of the three the control is enabled.
void TLmxFormExpressions::ApplyControlEnabled(controls::ILmxMaskControl& Control) {
  bool enabled = true;
  if (!Control.GetAutoEntry().empty())
    enabled = false;
  else if (Control.GetEnableNewOnly())
    enabled = window_.AppendMode();
  else if (const std::string condition = Control.GetEnableCondition(); !condition.empty())
    enabled = EvaluateCondition(condition, Control.GetLmxName(), EnableConditionCaption());
  Control.SetLmxEnabled(enabled);
}

void TLmxFormExpressions::ApplyControlsEnabled() {
  // A copy: a condition may run a program that changes the window.
  const std::vector<controls::ILmxMaskControl*> controls = window_.MaskControls();
  for (controls::ILmxMaskControl* control : controls)
    ApplyControlEnabled(*control);
  QTabWidget* pages = window_.PageControl();
  if (pages == nullptr)
    return;
  const TLmxMask& form = window_.Mask();
  // Bounded by both counts, as tabs and form pages are paired by index: with 3 tabs and 2 form
  // pages only tabs 0 and 1 are looked at.
  for (int index = 0; index < pages->count() && index < form.PageCount(); ++index) {
    const TLmxMaskPage& page = form.GetPage(index);
    // A tab without a condition keeps the state it has; it is not switched on here.
    if (!page.EnableCondition.empty())
      pages->setTabEnabled(index, EvaluateCondition(page.EnableCondition, page.Name, EnableConditionCaption()));
  }
}

// ---- the form's texts

bool TLmxFormExpressions::SetValidityCondition(const std::string& Text) {
  // An empty text passes the check and so removes the condition, after which CheckBeforePost
  // accepts every record.
  if (!CheckFormCondition(Text))
    return false;
  texts_.ValidityCondition = Text;
  return true;
}

bool TLmxFormExpressions::SetActionText(const QString& PropName, const std::string& Text) {
  const TFormActionText* entry = FindFormActionText(PropName);
  // The null test has to come first: only for a name found in kFormActionTexts is the caption sure
  // to exist.
  if (entry == nullptr || !CheckFormAction(Text, QStringLiteral("Formular"), *FormPropertyCaption(PropName)))
    return false;
  texts_.*(entry->Text) = Text;
  return true;
}

std::optional<std::string> TLmxFormExpressions::ActionText(const QString& PropName) const {
  const TFormActionText* entry = FindFormActionText(PropName);
  if (entry == nullptr)
    return std::nullopt;
  // A known action without a text gives an empty string, which callers can tell from the missing
  // value for an unknown name.
  return texts_.*(entry->Text);
}

// Overwrites all seven texts, empty ones included. A field added to TLmxFormTexts has to be added
// here and in FormBuilt as well, or its changes are lost on saving.
void TLmxFormExpressions::StoreFormTexts(TLmxMask& Form) const {
  Form.ValidityCondition = texts_.ValidityCondition;
  Form.ValidityErrorMessage = texts_.ValidityErrorMessage;
  Form.OnOpen = texts_.OnOpen;
  Form.OnClose = texts_.OnClose;
  Form.OnEnter = texts_.OnEnter;
  Form.OnLeave = texts_.OnLeave;
  Form.OnAfterLeave = texts_.OnAfterLeave;
}

void TLmxFormExpressions::Hint(const QString& Text) const {
  if (OnHint)
    OnHint(Text);
}

void TLmxFormExpressions::ShowError(const QString& Text) const {
  platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Error, Text);
}

} // namespace nvx::forms
