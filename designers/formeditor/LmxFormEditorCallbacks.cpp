/*
 * Answers what designed controls and the property inspector ask of the form editor: lists of
 * actions, forms and tables, formula and text dialogs, checks of entered expressions, and the
 * special property editors. The hook methods install lambdas on a control that forward to the
 * methods here, and these get their data, dialogs and window state through host_. Edit methods
 * return whether something was accepted, and check methods whether the text is valid.
 */
#include "designers/formeditor/LmxFormEditorCallbacks.h"

#include <algorithm>

#include <QFileInfo>

#include "api/dataset/NvxDataSetErrors.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/picture/LmxControlsImage.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxProjectDlgs.h"

namespace designers {

using controls::ILmxMaskControl;

namespace {

// A file name without folder and extension; stored names may use "\\".
QString CallbackBaseName(const std::string& FileName) {
  QString name = platform::ui::AnsiToQString(FileName);
  // QFileInfo takes a backslash as a folder separator on Windows only, so it is replaced first.
  // completeBaseName drops just the last extension: "forms\Kunde.v2.frm" gives "Kunde.v2".
  name.replace('\\', '/');
  return QFileInfo(name).completeBaseName();
}

QString CallbackErrorText(const std::exception& Error) { return platform::ui::AnsiToQString(Error.what()); }

// Properties for which the inspector offers an external editor. "Glyph" has no branch in
// InspectorCallEditor and so falls through to the inspector's own editor; the other names each
// have one there.
const char* const kExternalEditorProperties[] = {"Font", "Color", "ColorFocused", "Picture",
                                                 "Glyph", "ValueList", "DataGridColumns"};

} // namespace

std::vector<std::string> ListModuleProcedures(TNvxEasyScripting* Scripting, nvx::dataset::TNvxTable* Table,
                                              const std::string& ModuleFile) {
  std::vector<std::string> names;
  // Without scripting or a table there is nothing to load the module with, and the answer is an
  // empty list, not an error.
  if (Scripting == nullptr || Table == nullptr) return names;
  TNvxEasyModule module;
  module.Scripting = Scripting;
  module.PrimaryTable = Table;
  module.FileName = ModuleFile;
  // Comes after scripting, table and file name are set and before the procedures are counted. What
  // it raises goes on to the caller.
  module.RequireProgram();
  const int32_t count = module.ProcedureCount();
  for (int32_t i = 0; i < count; ++i) names.push_back(module.ProcedureName(i));
  return names;
}

// The lambdas hold this object's plain pointer, so it must live as long as a hooked control can
// still call them.
void TLmxFormEditorCallbacks::HookControlCallbacks(ILmxMaskControl& Control) {
  Control.SetOnGetActionList([this](QWidget* Sender, QStringList& List) { GetActionList(Sender, List); });
  Control.SetOnNewAction([this](QWidget* Sender, QString& Name) { DoNewAction(Sender, Name); });
  Control.SetOnEditFormula([this](QWidget* Sender, uint8_t Kind, QString& Text) { return EditFormula(Sender, Kind, Text); });
  Control.SetOnEditText([this](QWidget* Sender, QString& Text) { return EditText(Sender, Text); });
}

// Adds the two checks of entered text to a control. They capture this object as the other
// callbacks do, so the same lifetime rule holds.
void TLmxFormEditorCallbacks::HookSelectedControl(ILmxMaskControl& Control) {
  Control.SetOnActionChanged([this](QWidget* Sender, const QString& Element, const QString& Property, const QString& Text) {
    return ActionChanged(Sender, Element, Property, Text);
  });
  Control.SetOnConditionChanged(
      [this](QWidget* Sender, const QString& Element, const QString& Property, const QString& Text) {
        return ConditionChanged(Sender, Element, Property, Text);
      });
}

void TLmxFormEditorCallbacks::GetActionList(QWidget*, QStringList& List) {
  List = QStringList{QString(), QString::fromLatin1(kNewMacroLine), QString::fromLatin1(kFormulaBuilderLine)};
  // Without a table source the list ends after the three fixed lines: the empty one, the new macro
  // and the formula builder.
  if (!host_.HasTableSource()) return;
  for (const TLmxFamilyModules& family : host_.FamilyModules()) {
    QStringList names;
    // Procedures of the form's own module are listed by bare name, those of other modules behind
    // the module's name: "Run" in "lib\Tools.bas" becomes "Tools.Run".
    if (!family.FormModuleFile.empty())
      for (const std::string& name : host_.ProceduresOf(family.Family, family.FormModuleFile))
        names << platform::ui::AnsiToQString(name);
    for (const std::string& module : family.ModuleFiles) {
      const QString prefix = CallbackBaseName(module) + '.';
      for (const std::string& name : host_.ProceduresOf(family.Family, module))
        names << prefix + platform::ui::AnsiToQString(name);
    }
    // Sorting is done per family, with bare and prefixed names mixed. The families keep the host's
    // order, and the fixed lines stay on top.
    names.sort(Qt::CaseInsensitive);
    List << names;
  }
}

void TLmxFormEditorCallbacks::DoNewAction(QWidget*, QString& ActionName) { host_.NewAction(ActionName); }

bool TLmxFormEditorCallbacks::EditFormula(QWidget*, uint8_t Kind, QString& Formula) {
  // The module is prepared before the dialog opens, just as CheckText prepares it before checking.
  host_.PrepareModule();
  return host_.RunExpressionDialog(Kind, Formula);
}

bool TLmxFormEditorCallbacks::EditText(QWidget*, QString& Text) {
  // The qualifier is needed: inside the class the plain name would find this method and not the
  // free function that runs the dialog.
  return designers::EditText(host_, host_.TextDialog(), Text);
}

bool TLmxFormEditorCallbacks::CheckText(bool Condition, const QString& ElementName, const QString& PropertyName,
                                        const QString& Text) {
  try {
    // Inside the try block, so a failure to prepare the module is also shown to the user and
    // counts as a failed check.
    host_.PrepareModule();
    if (Condition) host_.CheckCondition(Text);
    else host_.CheckExpression(Text);
    return true;
  } catch (const nvx::dataset::ENorvexExpressionError& Error) {
    // Expression errors are reported together with the element and property they belong to; other
    // exceptions get a plain message box. Both paths end in false.
    host_.ShowExpressionError(Error, ElementName, PropertyName);
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(host_.DialogParent(), platform::ui::TMessageKind::Error, CallbackErrorText(Error));
  }
  return false;
}

bool TLmxFormEditorCallbacks::ConditionChanged(QWidget*, const QString& ElementName, const QString& PropertyName,
                                               const QString& Text) {
  return CheckText(true, ElementName, PropertyName, Text);
}

bool TLmxFormEditorCallbacks::ActionChanged(QWidget*, const QString& ElementName, const QString& PropertyName,
                                            const QString& Text) {
  // Action text is checked as an expression, while ConditionChanged has its text checked as a
  // condition.
  return CheckText(false, ElementName, PropertyName, Text);
}

void TLmxFormEditorCallbacks::GetFormsOfFamily(QWidget*, const QString& Family, QStringList& List) {
  List.clear();
  // One line per form as name=element, the name without folder and extension: "forms/Kunde.frm"
  // with element "Liste" gives "Kunde=Liste".
  for (const auto& [file, element] : host_.FormsOfFamily(Family))
    List << CallbackBaseName(file) + '=' + platform::ui::AnsiToQString(element);
}

void TLmxFormEditorCallbacks::GetTableNames(QWidget*, QStringList& List) {
  List.clear();
  for (const std::string& file : host_.TableFamilyFiles()) List << CallbackBaseName(file);
}

// The comparison is exact and case-sensitive, as are the name tests in InspectorCallEditor.
bool TLmxFormEditorCallbacks::InspectorGetEnableExternalEditor(const QString& PropertyName) {
  return std::any_of(std::begin(kExternalEditorProperties), std::end(kExternalEditorProperties),
                     [&](const char* Name) { return PropertyName == QLatin1String(Name); });
}

bool TLmxFormEditorCallbacks::EditValueList(ILmxMaskControl& Control) {
  auto* combo = dynamic_cast<controls::TLmxComboBox*>(&Control.Widget());
  auto* radio = dynamic_cast<controls::TLmxRadioGroup*>(&Control.Widget());
  // Keyed combo boxes and radio groups bound to a data field go to the alias editor. The plain
  // text editing below is left for the others, one value per line.
  if ((combo != nullptr && combo->ValueListKeyed()) || (radio != nullptr && !radio->GetDataField().empty()))
    return EditEnumAliases(host_, Control);
  if (combo == nullptr && radio == nullptr) return false;
  QStringList lines;
  if (combo != nullptr)
    for (const std::string& line : combo->ValueList()) lines << platform::ui::AnsiToQString(line);
  else
    for (const controls::TLmxRadioItem& item : radio->Items()) lines << platform::ui::AnsiToQString(item.Value);
  QString text = lines.join('\n');
  if (!designers::EditText(host_, host_.TextDialog(), text)) return false;
  std::vector<std::string> edited;
  for (const QString& line : text.split('\n')) edited.push_back(platform::ui::QStringToAnsi(line));
  // Splitting "A\nB\n" yields an empty third part, which is dropped here; cleared text likewise
  // becomes an empty list. Just one empty line is removed, so "A\n\n" keeps an empty second value.
  if (!edited.empty() && edited.back().empty()) edited.pop_back();
  if (combo != nullptr) {
    combo->SetValueList(std::move(edited));
  } else {
    std::vector<controls::TLmxRadioItem> items;
    // The edited line fills both parts of a radio item, since the text shown for editing held
    // nothing but the values.
    for (const std::string& line : edited) items.push_back({line, line});
    radio->SetItems(std::move(items));
  }
  return true;
}

// EnableDefault set to false keeps the inspector's own editor from running. Branches that handle a
// property set it even when the user cancels; where no branch applies it is left as the caller set
// it.
bool TLmxFormEditorCallbacks::InspectorCallEditor(bool Window, const QString& PropertyName, bool& EnableDefault) {
  if (Window) {
    EnableDefault = false;
    if (PropertyName != QLatin1String("Color")) return false;
    platform::ui::TColor color = host_.WindowColor();
    // The dialog works on a local copy, and the window's colour changes only when a choice was
    // made.
    const bool chosen = EditWindowColor(host_, host_.ColorDialog(), color);
    if (chosen) host_.SetWindowColor(color);
    return chosen;
  }
  const std::vector<ILmxMaskControl*> inspected = host_.InspectedControls();
  if (inspected.empty()) return false;
  // Fonts and colours are applied to all inspected controls, whereas picture, value list and grid
  // columns concern the first one alone.
  ILmxMaskControl& first = *inspected.front();
  if (PropertyName == QLatin1String("Font")) {
    EnableDefault = false;
    return EditFont(host_, host_.FontListDialog(), inspected);
  }
  if (PropertyName == QLatin1String("Color") || PropertyName == QLatin1String("ColorFocused")) {
    EnableDefault = false;
    return EditColor(host_, host_.ColorDialog(), inspected, PropertyName);
  }
  if (PropertyName == QLatin1String("Picture")) {
    EnableDefault = false;
    auto* image = dynamic_cast<controls::TLmxImage*>(&first.Widget());
    return image != nullptr && LoadPicture(host_, *image);
  }
  if (PropertyName == QLatin1String("ValueList")) {
    EnableDefault = false;
    return EditValueList(first);
  }
  if (PropertyName == QLatin1String("DataGridColumns")) {
    EnableDefault = false;
    auto* grid = dynamic_cast<controls::TLmxDataGrid*>(&first.Widget());
    if (grid == nullptr) return false;
    host_.SetModified(true);
    return host_.EditGridColumns(*grid);
  }
  return false;  // "Glyph" and the rest: the inspector's own editor
}

void TLmxFormEditorCallbacks::InspectorChangeValue(const QString& PropertyName, bool Editing) {
  if (Editing) {
    // A different data field makes the host rebuild the inspector, in addition to marking the form
    // modified.
    if (PropertyName == QLatin1String("DataField")) host_.RebuildInspector();
    host_.SetModified(true);
    return;
  }
  // A glyph counts as a change even outside editing, because it is set through the inspector's own
  // editor; other properties are ignored here.
  if (PropertyName == QLatin1String("Glyph")) host_.SetModified(true);
}

bool TLmxFormEditorCallbacks::ControlDblClick(ILmxMaskControl& Control) {
  auto* grid = dynamic_cast<controls::TLmxDataGrid*>(&Control.Widget());
  // False tells the caller that the double click was not used. For a grid it opens the same column
  // editor as the DataGridColumns property.
  if (grid == nullptr) return false;
  host_.SetModified(true);
  return host_.EditGridColumns(*grid);
}

} // namespace designers
