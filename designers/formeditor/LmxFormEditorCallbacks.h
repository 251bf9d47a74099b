#pragma once
// The form editor's answers to its controls and to the inspector: the list
// of actions a control may run, a new action, the formula builder, the text
// dialog, checks of changed conditions and actions, the forms of a family
// and the project's table names; and the inspector's "..." button for
// Font, Color, ColorFocused, Picture, Glyph, ValueList and DataGridColumns.
// What it needs of the editor, its window and the frame it asks through
// ILmxFormEditorCallbackHost.

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "controls/core/LmxMaskControl.h"
#include "designers/editdialogs/LmxPropertyEditors.h"
#include "platform/ui/UiColor.h"

class QWidget;
class TNvxEasyScripting;
namespace controls {
class TLmxDataGrid;
}
namespace nvx::dataset {
class ENorvexExpressionError;
class TNvxTable;
} // namespace nvx::dataset
namespace shell::dialogs {
class TLmxStringEditorDialog;
}

namespace designers {

class TLmxColorDialog;
class TLmxFontListDialog;

// One table family of the project and the modules whose procedures the
// action list offers: for the form's own family its bound module, whose
// procedures come without prefix; for every family its module elements'
// files, whose procedures come as "<module base name>.<procedure>".
struct TLmxFamilyModules {
  std::string Family;
  std::string FormModuleFile;  // the form's own family only; else empty
  std::vector<std::string> ModuleFiles;
};

class ILmxFormEditorCallbackHost : public ILmxPropertyEditorHost {
public:
  // ---- actions
  // Whether the frame gives the tables of families (its OnGetTable).
  virtual bool HasTableSource() = 0;
  // The form's own family first, then every other family of the project.
  virtual std::vector<TLmxFamilyModules> FamilyModules() = 0;
  // The procedure names of ModuleFile compiled over Family's table; none
  // when the table or the scripting host is missing.
  virtual std::vector<std::string> ProceduresOf(const std::string& Family, const std::string& ModuleFile) = 0;
  // The frame's new procedure in the form's module (its OnNewAction); Name
  // becomes the name it got. False when the frame gives none.
  virtual bool NewAction(QString& Name) = 0;

  // ---- formulas and checks over the window's language module
  // The window prepares its module's tables and fires its preparation event.
  virtual void PrepareModule() = 0;
  // The expression builder over the window's module and table: condition mode
  // when Kind is 1; Formula in and, on OK, out.
  virtual bool RunExpressionDialog(uint8_t Kind, QString& Formula) = 0;
  // Compile Text against the window's table; raise on an error.
  virtual void CheckCondition(const QString& Text) = 0;
  virtual void CheckExpression(const QString& Text) = 0;
  virtual void ShowExpressionError(const nvx::dataset::ENorvexExpressionError& Error, const QString& ElementName,
                                   const QString& PropertyName) = 0;

  // ---- project lists
  // The form elements of Family: (form file name, element name).
  virtual std::vector<std::pair<std::string, std::string>> FormsOfFamily(const QString& Family) = 0;
  // The file names of the project's table families.
  virtual std::vector<std::string> TableFamilyFiles() = 0;

  // ---- the inspector and its dialogs
  virtual std::vector<controls::ILmxMaskControl*> InspectedControls() = 0;
  virtual platform::ui::TColor WindowColor() = 0;
  virtual void SetWindowColor(platform::ui::TColor Color) = 0;
  virtual TLmxColorDialog& ColorDialog() = 0;
  virtual TLmxFontListDialog& FontListDialog() = 0;
  virtual shell::dialogs::TLmxStringEditorDialog& TextDialog() = 0;
  // The grid-columns dialog over Grid with the editor's callbacks for its
  // column controls; its result.
  virtual bool EditGridColumns(controls::TLmxDataGrid& Grid) = 0;
  // The inspector rebuilds its rows (a new DataField changes them).
  virtual void RebuildInspector() = 0;
  virtual bool IsModified() = 0;
};

// The first lines of every action list.
inline constexpr const char* kNewMacroLine = "<Neues Makro>";
inline constexpr const char* kFormulaBuilderLine = "<Formel-Assistent>";
// The action list's lines before the procedures: empty, new macro, formula builder.
inline constexpr int kActionListHeadLines = 3;

// The procedure names of ModuleFile over Table through a temporary language
// module of Scripting (empty when either is missing).
std::vector<std::string> ListModuleProcedures(TNvxEasyScripting* Scripting, nvx::dataset::TNvxTable* Table,
                                              const std::string& ModuleFile);

class TLmxFormEditorCallbacks {
public:
  explicit TLmxFormEditorCallbacks(ILmxFormEditorCallbackHost& Host) : host_(Host) {}

  // The four callbacks of every hooked control; on the selected control also
  // the two checks.
  void HookControlCallbacks(controls::ILmxMaskControl& Control);
  void HookSelectedControl(controls::ILmxMaskControl& Control);

  // "", "<Neues Makro>", "<Formel-Assistent>", then each family's sorted procedures.
  void GetActionList(QWidget* Sender, QStringList& List);
  void DoNewAction(QWidget* Sender, QString& ActionName);
  bool EditFormula(QWidget* Sender, uint8_t Kind, QString& Formula);
  bool EditText(QWidget* Sender, QString& Text);
  // True when Text compiles; an expression error goes to the window's error
  // dialog, any other error to a message box ("Fehler"). The text stays.
  bool ConditionChanged(QWidget* Sender, const QString& ElementName, const QString& PropertyName, const QString& Text);
  bool ActionChanged(QWidget* Sender, const QString& ElementName, const QString& PropertyName, const QString& Text);
  // One line "<form file base name>=<element name>" per form of Family.
  void GetFormsOfFamily(QWidget* Sender, const QString& Family, QStringList& List);
  // The project's table family names, extension removed.
  void GetTableNames(QWidget* Sender, QStringList& List);

  // The inspector's "..." button: offered for the seven properties above.
  static bool InspectorGetEnableExternalEditor(const QString& PropertyName);
  // The editor of PropertyName for the inspected controls (Window: the
  // designed window is inspected); whether it changed something.
  // EnableDefault becomes false where this editor answers.
  bool InspectorCallEditor(bool Window, const QString& PropertyName, bool& EnableDefault);
  // A value changed in the inspector.
  void InspectorChangeValue(const QString& PropertyName, bool Editing);
  // A double click on a control in the designer: a grid's columns; whether they changed.
  bool ControlDblClick(controls::ILmxMaskControl& Control);

private:
  bool CheckText(bool Condition, const QString& ElementName, const QString& PropertyName, const QString& Text);
  bool EditValueList(controls::ILmxMaskControl& Control);

  ILmxFormEditorCallbackHost& host_;
};

} // namespace designers
