// The form editor's answers to controls and the inspector, over a stand-in
// for the editor: the action list's lines and order, condition and action
// checks that report errors and keep the text, the "..." editors reached per
// property (value lists by their kind), and which inspector changes mark the
// form modified.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTableWidget>
#include <QWidget>

#include "api/dataset/NvxDataSetErrors.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/static/LmxControlsLabel.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxEnumAliasDialog.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "designers/formeditor/LmxControlDefaults.h"
#include "designers/formeditor/LmxFormEditorCallbacks.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiOwner.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "runtime/system/NvxSystemClasses.h"
#include "tests/controls/layout/FormTestDatabase.h"
#include "tests/support/FileContent.h"

using controls::ILmxMaskControl;
using designers::TLmxFormEditorCallbacks;
using platform::ui::ModalDriver;

namespace {

class CallbackEditorStandIn : public designers::ILmxFormEditorCallbackHost {
public:
  // ILmxPropertyEditorHost
  nvx::forms::TLmxMask& FormModel() override { return form; }
  std::vector<ILmxMaskControl*> WindowControls() override { return controls; }
  // The flag latches: SetModified(false) does not clear it, so a test sees whether any call so far
  // marked the form modified. A test that needs a fresh flag makes a new editor.
  void SetModified(bool Modified) override { modified = modified || Modified; }
  QWidget* DialogParent() override { return &window; }
  // actions
  bool HasTableSource() override { return tableSource; }
  std::vector<designers::TLmxFamilyModules> FamilyModules() override { return families; }
  std::vector<std::string> ProceduresOf(const std::string& Family, const std::string& Module) override {
    // A set compiledModules takes over completely and is not told the family; the procedures table
    // is then ignored.
    if (compiledModules) return compiledModules(Module);
    // The key joins family and module path with a slash, so "Artikel" and "/p/Artikel/Eingabe.mod"
    // give "Artikel//p/Artikel/Eingabe.mod" with two slashes. A key missing from the table yields
    // an empty list, because operator[] inserts one.
    return procedures[Family + "/" + Module];
  }
  bool NewAction(QString& Name) override {
    // The appended digit makes it visible in the caller's string that the request reached the
    // editor and that the name came back by reference.
    Name += "2";
    return true;
  }
  void PrepareModule() override { ++prepared; }
  bool RunExpressionDialog(uint8_t, QString&) override { return false; }
  void CheckCondition(const QString& Text) override { Check("condition", Text); }
  void CheckExpression(const QString& Text) override { Check("expression", Text); }
  void ShowExpressionError(const nvx::dataset::ENorvexExpressionError&, const QString& Element,
                           const QString& Property) override {
    // Only the place of the error is kept, for example "Betrag.Constraint"; the exception itself
    // is ignored, because the tests check where an error is reported and not its wording.
    shownErrors.push_back(Element + "." + Property);
  }
  std::vector<std::pair<std::string, std::string>> FormsOfFamily(const QString&) override {
    // One path uses forward slashes and the other a drive with backslashes, so code that derives
    // the file name has to cope with both separators on every platform.
    return {{"/p/Kunden/Kunden.frm", "Kunden.Eingabe"}, {"C:\\alt\\Liste.frm", "Kunden.Liste"}};
  }
  // One name has a folder and the other has none, which covers both forms the table list must
  // shorten.
  std::vector<std::string> TableFamilyFiles() override { return {"/p/Kunden.dat", "Artikel.dat"}; }
  std::vector<ILmxMaskControl*> InspectedControls() override { return inspected; }
  platform::ui::TColor WindowColor() override { return windowColor; }
  void SetWindowColor(platform::ui::TColor Color) override { windowColor = Color; }
  designers::TLmxColorDialog& ColorDialog() override { return colorDialog; }
  designers::TLmxFontListDialog& FontListDialog() override { return fontDialog; }
  shell::dialogs::TLmxStringEditorDialog& TextDialog() override { return textDialog; }
  bool EditGridColumns(controls::TLmxDataGrid&) override { return true; }
  void RebuildInspector() override { ++rebuilt; }
  bool IsModified() override { return modified; }

  // The check fails as its text asks: "expression error" or "other error".
  void Check(const char*, const QString& Text) {
    // The text chooses the kind of failure, so a test decides through its input whether the
    // callbacks meet an expression error or an ordinary exception. Any other text passes by simply
    // returning.
    if (Text.contains("expression error"))
      throw nvx::dataset::ENorvexExpressionError(1, "Syntaxfehler", "Syntaxfehler", u"x", Text.toStdU16String(), 1);
    if (Text.contains("other error")) throw std::runtime_error("Tabelle nicht offen");
  }

  QWidget window;
  // Controls are created with both this owner and the window. Members are destroyed in reverse
  // order of declaration, so the owner goes before the window; keep the two in this order.
  platform::ui::TUiOwner owner;
  nvx::forms::TLmxMask form;
  std::vector<ILmxMaskControl*> controls;
  std::vector<ILmxMaskControl*> inspected;
  bool modified = false;
  bool tableSource = true;
  // Each entry holds the family name, the path of the form's module (empty if there is none) and
  // the paths of its module elements.
  std::vector<designers::TLmxFamilyModules> families;
  std::map<std::string, std::vector<std::string>> procedures;
  // The procedures of a module compiled by the scripting host; none: the table above.
  std::function<std::vector<std::string>(const std::string& Module)> compiledModules;
  int prepared = 0;
  int rebuilt = 0;
  std::vector<QString> shownErrors;
  platform::ui::TColor windowColor = 0;
  designers::TLmxColorDialog colorDialog;
  designers::TLmxFontListDialog fontDialog;
  shell::dialogs::TLmxStringEditorDialog textDialog;
};

// The list starts with an empty line, then the entries for a new macro and for the formula
// assistant. The tests compare whole lists, so a change in the wording or order of these lines has
// to be made here too.
QStringList FixedActionLines() { return {QString(), "<Neues Makro>", "<Formel-Assistent>"}; }

// Procedures of the form's own module appear bare, while those of a module element carry the
// file's base name, as in "Rechnen.Abzug". Sorting takes place within a family, over the prefixed
// names and without regard to case; the families themselves keep their order.
TEST(LmxFormEditorCallbacks, ActionListOffersEachFamilysSortedProcedures) {
  CallbackEditorStandIn editor;
  editor.families = {{"Artikel", "/p/Artikel/Eingabe.mod", {"/p/Artikel/Rechnen.mod"}},
                     {"Kunden", "", {"/p/Kunden/Hilfen.mod"}},
                     {"Leer", "", {}}};
  editor.procedures["Artikel//p/Artikel/Eingabe.mod"] = {"Zeta", "alpha"};
  editor.procedures["Artikel//p/Artikel/Rechnen.mod"] = {"Summe", "Abzug"};
  editor.procedures["Kunden//p/Kunden/Hilfen.mod"] = {"Drucken", "Anlegen"};
  TLmxFormEditorCallbacks callbacks(editor);

  // The old entry proves that the callback replaces the list and does not append to it.
  QStringList list{"alt"};
  callbacks.GetActionList(nullptr, list);
  // "alpha" before "Rechnen.Abzug" shows the case-insensitive order, since a plain character
  // comparison would put the capitals first. "Hilfen.Anlegen" follows "Zeta" because Kunden is the
  // second family and is sorted on its own.
  const QStringList procedures{"alpha", "Rechnen.Abzug", "Rechnen.Summe", "Zeta", "Hilfen.Anlegen", "Hilfen.Drucken"};
  EXPECT_EQ(list, FixedActionLines() + procedures);

  // Without the frame's tables only the first three lines.
  editor.tableSource = false;
  // The list still holds the nine lines of the first call, so this also checks that the short
  // answer clears them.
  callbacks.GetActionList(nullptr, list);
  EXPECT_EQ(list, FixedActionLines());
  // Likewise when no family has a module.
  editor.tableSource = true;
  // This family has neither a form module nor module elements, so there is nothing to ask
  // procedures for even though the table source is present again.
  editor.families = {{"Leer", "", {}}};
  callbacks.GetActionList(nullptr, list);
  EXPECT_EQ(list, FixedActionLines());
}

TEST(LmxFormEditorCallbacks, HookedControlsAskTheEditor) {
  CallbackEditorStandIn editor;
  TLmxFormEditorCallbacks callbacks(editor);
  auto* label = controls::NewLmxControl<controls::TLmxFormulaLabel>(&editor.owner, &editor.window);
  callbacks.HookControlCallbacks(*label);
  callbacks.HookSelectedControl(*label);
  QStringList list;
  label->GetOnGetActionList()(label, list);
  // The editor has no families here, so the fixed lines alone are the full answer.
  EXPECT_EQ(list, FixedActionLines());
  QString name = "Makro";
  label->GetOnNewAction()(label, name);
  EXPECT_EQ(name, "Makro2");
  EXPECT_FALSE(label->GetOnConditionChanged()(label, "Feld", "EnableCondition", "expression error"));
  EXPECT_TRUE(label->GetOnActionChanged()(label, "Feld", "OnClickAction", "Beep"));
}

// Both checks follow the same pattern: true if the text passes, false if it throws. An expression
// error goes to the editor's ShowExpressionError, and another exception goes to a message box. The
// six rows run each outcome once as a condition and once as an action.
TEST(LmxFormEditorCallbacks, ChecksReportErrorsAndAnswerWhetherTheTextCompiled) {
  struct Case {
    bool Condition;
    const char* Text;
    bool Compiles;
    bool ErrorDialog;
    bool MessageBox;
  };
  const Case cases[] = {
      {true, "Betrag > 0", true, false, false},
      {true, "expression error", false, true, false},
      {true, "other error", false, false, true},
      {false, "Beep", true, false, false},
      {false, "expression error", false, true, false},
      {false, "other error", false, false, true},
  };
  for (const Case& c : cases) {
    // Each row gets its own editor, because prepared and shownErrors add up over calls and would
    // otherwise carry into the next row.
    CallbackEditorStandIn editor;
    TLmxFormEditorCallbacks callbacks(editor);
    ModalDriver driver;
    // An answer is queued only where a message box is expected, so that the count of records below
    // tells the two kinds of failure apart.
    if (c.MessageBox) driver.AnswerMessage(platform::ui::IdOk);
    const bool compiled = c.Condition ? callbacks.ConditionChanged(nullptr, "Betrag", "Constraint", c.Text)
                                      : callbacks.ActionChanged(nullptr, "Betrag", "OnExitAction", c.Text);
    EXPECT_EQ(compiled, c.Compiles) << c.Text;
    // The module is prepared exactly once per check, also when the check then fails.
    EXPECT_EQ(editor.prepared, 1) << c.Text;
    EXPECT_EQ(editor.shownErrors.size(), c.ErrorDialog ? 1u : 0u) << c.Text;
    if (c.ErrorDialog) {
      EXPECT_EQ(editor.shownErrors[0], c.Condition ? "Betrag.Constraint" : "Betrag.OnExitAction");
    }
    // This has to be an ASSERT, because the caption check below reads the first record and needs
    // it to exist.
    ASSERT_EQ(driver.Records().size(), c.MessageBox ? 1u : 0u) << c.Text;
    if (c.MessageBox) {
      EXPECT_EQ(driver.Records()[0].Caption, "Fehler");
    }
  }
}

// Form lines have the shape "file=form name": "C:\alt\Liste.frm" with "Kunden.Liste" becomes
// "Liste=Kunden.Liste". Table lines are the bare file name, so "/p/Kunden.dat" becomes "Kunden".
// The initial "alt" entries must be gone from both lists.
TEST(LmxFormEditorCallbacks, ListsOfFormsAndTablesNameFilesWithoutFolderAndExtension) {
  CallbackEditorStandIn editor;
  TLmxFormEditorCallbacks callbacks(editor);
  QStringList forms{"alt"}, tables{"alt"};
  callbacks.GetFormsOfFamily(nullptr, "Kunden", forms);
  callbacks.GetTableNames(nullptr, tables);
  EXPECT_EQ(forms, (QStringList{"Kunden=Kunden.Eingabe", "Liste=Kunden.Liste"}));
  EXPECT_EQ(tables, (QStringList{"Kunden", "Artikel"}));
}

// The answer depends on the property name alone, compared with its exact case: "Color" is offered
// an editor and "color" is not. The function is static, so no editor or control is needed.
TEST(LmxFormEditorCallbacks, ExternalEditorIsOfferedForSevenProperties) {
  const std::pair<const char*, bool> cases[] = {
      {"Font", true},     {"Color", true},       {"ColorFocused", true}, {"Picture", true},
      {"Glyph", true},    {"ValueList", true},   {"DataGridColumns", true}, {"Caption", false},
      {"color", false},   {"Hint", false},       {"", false},
  };
  for (const auto& [property, offered] : cases)
    EXPECT_EQ(TLmxFormEditorCallbacks::InspectorGetEnableExternalEditor(property), offered) << property;
}

// The same property leads to different dialogs depending on the control. Value lists made of value
// and display text open the alias dialog, and plain ones open the text dialog. Each case cancels
// its dialog, since only the choice of dialog matters here.
TEST(LmxFormEditorCallbacks, ValueListOpensTheDialogOfItsKind) {
  struct Case {
    const char* What;
    // Builds the control inside the editor of the current round, so that the control belongs to
    // that editor's owner and window.
    std::function<ILmxMaskControl*(CallbackEditorStandIn&)> Make;
    const char* DialogTitle;
  };
  const Case cases[] = {
      {"combo box over a yes/no column",
       [](CallbackEditorStandIn& e) {
         auto* combo = controls::NewLmxControl<controls::TLmxComboBox>(&e.owner, &e.window);
         nvx::forms::TLmxYesNoField yesNo;
         yesNo.ColumnName = "Aktiv";
         // Reading a yes/no element is what fills the value list with its default texts. The check
         // that follows confirms this starting point, without which the case would test a
         // different kind of list.
         combo->ReadProperties(yesNo);
         EXPECT_EQ(combo->ValueList(), (std::vector<std::string>{"False=Nein", "True=Ja"}));
         return combo;
       },
       "Anzeige-Texte"},
      {"combo box without display texts",
       [](CallbackEditorStandIn& e) {
         auto* combo = controls::NewLmxControl<controls::TLmxComboBox>(&e.owner, &e.window);
         // These entries have no "=" and therefore no separate display text.
         combo->SetValueList({"rot", "blau"});
         return combo;
       },
       "Texteingabe"},
      {"radio group without a column",
       [](CallbackEditorStandIn& e) {
         auto* radio = controls::NewLmxControl<controls::TLmxRadioGroup>(&e.owner, &e.window);
         // An item is given as caption, then value. Although the two differ here, a radio group
         // without a column still gets the text dialog.
         radio->SetItems({{"Eins", "1"}});
         return radio;
       },
       "Texteingabe"},
  };
  for (const Case& c : cases) {
    CallbackEditorStandIn editor;
    TLmxFormEditorCallbacks callbacks(editor);
    editor.inspected = {c.Make(editor)};
    ModalDriver driver;
    driver.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
    bool enableDefault = true;
    // Cancelling makes the call return false, yet enableDefault must still be cleared. The two
    // results are independent: the first tells whether something was changed, the second whether
    // the inspector may open its own editor.
    EXPECT_FALSE(callbacks.InspectorCallEditor(false, "ValueList", enableDefault)) << c.What;
    EXPECT_FALSE(enableDefault) << c.What;
    ASSERT_EQ(driver.Records().size(), 1u) << c.What;
    EXPECT_EQ(driver.Records()[0].Caption, c.DialogTitle) << c.What;
  }
}

// For a plain list the text dialog shows the values, one per line, and on OK the items are built
// anew from the lines. The caption "Eins" is not shown and does not survive, as each new item uses
// its line as both caption and value.
TEST(LmxFormEditorCallbacks, TextDialogRebuildsPlainValueLists) {
  CallbackEditorStandIn editor;
  TLmxFormEditorCallbacks callbacks(editor);
  auto* radio = controls::NewLmxControl<controls::TLmxRadioGroup>(&editor.owner, &editor.window);
  radio->SetItems({{"Eins", "1"}});
  editor.inspected = {radio};
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    auto& text = static_cast<shell::dialogs::TLmxStringEditorDialog&>(shown);
    // The text is the value "1" and not the caption "Eins".
    EXPECT_EQ(text.Text(), "1");
    text.SetText("klein\ngross");
    return int(QDialog::Accepted);
  });
  bool enableDefault = true;
  EXPECT_TRUE(callbacks.InspectorCallEditor(false, "ValueList", enableDefault));
  // The item checks index the second entry, so the test must stop here if the lines were not split
  // into two items.
  ASSERT_EQ(radio->Items().size(), 2u);
  EXPECT_EQ(radio->Items()[1].Value, "gross");
  EXPECT_EQ(radio->Items()[1].Caption, "gross");
  EXPECT_TRUE(editor.modified);
}

// When no external editor applies, the call returns false and leaves enableDefault true, so the
// inspector goes on with its own editor.
TEST(LmxFormEditorCallbacks, OtherPropertiesLeaveTheInspectorsOwnEditor) {
  CallbackEditorStandIn editor;
  TLmxFormEditorCallbacks callbacks(editor);
  editor.inspected = {controls::NewLmxControl<controls::TLmxLabel>(&editor.owner, &editor.window)};
  // "Glyph" is among the names that are offered an external editor, but the inspected control is a
  // label, so the call must still fall back to the default. The other two names are not offered
  // one at all.
  for (const char* property : {"Glyph", "Caption", "Hint"}) {
    bool enableDefault = true;
    EXPECT_FALSE(callbacks.InspectorCallEditor(false, property, enableDefault)) << property;
    EXPECT_TRUE(enableDefault) << property;
  }
  // The designed window: only its colour, through the colour dialog.
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    static_cast<designers::TLmxColorDialog&>(shown).SetColor(0x0000FF);
    return int(QDialog::Accepted);
  });
  bool enableDefault = true;
  // The first argument says that the designed window is being inspected. The new colour must then
  // arrive through SetWindowColor, although a label is still listed as inspected.
  EXPECT_TRUE(callbacks.InspectorCallEditor(true, "Color", enableDefault));
  EXPECT_FALSE(enableDefault);
  EXPECT_EQ(editor.windowColor, 0x0000FFu);
  EXPECT_TRUE(editor.modified);
}

// A change counts as a modification while the user is editing, and for "Glyph" even when not. The
// inspector is rebuilt only for a "DataField" change made while editing; the same change without
// editing does nothing.
TEST(LmxFormEditorCallbacks, InspectorChangesMarkTheFormModified) {
  struct Case {
    const char* Property;
    bool Editing;
    bool Modified;
    int Rebuilt;
  };
  const Case cases[] = {
      {"Hint", true, true, 0},  {"DataField", true, true, 1}, {"Hint", false, false, 0},
      {"Glyph", false, true, 0}, {"DataField", false, false, 0},
  };
  for (const Case& c : cases) {
    // The modified flag latches, so a shared editor would let an earlier row hide a missing or
    // wrong result in a later one.
    CallbackEditorStandIn editor;
    TLmxFormEditorCallbacks callbacks(editor);
    callbacks.InspectorChangeValue(c.Property, c.Editing);
    EXPECT_EQ(editor.modified, c.Modified) << c.Property << c.Editing;
    EXPECT_EQ(editor.rebuilt, c.Rebuilt) << c.Property << c.Editing;
  }
}

// The action list over modules compiled by the scripting host: the form's
// module and a module element of the family.
class LmxActionListOfCompiledModules : public controls::test::FormTableTest {
protected:
  void SetUp() override {
    // The base fixture is set up first, because the host below takes its search path from the
    // fixture's folder.
    FormTableTest::SetUp();
    host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = "Db";
    host->SearchPaths = dir.Path().string();
    host->Open();
  }
  void TearDown() override {
    // The host is destroyed by hand before the shared compilers and system classes are released.
    // Left to the fixture's destructor, it would outlive them, since that runs after TearDown.
    host.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    hvResetPictureDecoder();
  }
  void Source(const std::string& Name, const std::string& Text) { nvxtest::WriteText(dir.File(Name), Text); }
  // The files must already have been written with Source. All modules are added before the one
  // compile step, and the program is then loaded from the file that step wrote.
  void BuildAndLoad(const std::vector<std::string>& Files) {
    for (const std::string& file : Files) host->AddModule("Auswahl", "", dir.File(file));
    host->CompileProgram(dir.File("app.prg"));
    host->LoadProgram(dir.File("app.prg"));
  }

  std::unique_ptr<TNvxEasyScripting> host;
};

// The same sorted and prefixed list as with the fixed table, but now the names come from compiled
// code. The parameter of "alpha" must not show up in the list, only the procedure's name.
TEST_F(LmxActionListOfCompiledModules, ListsTheCompiledProceduresSorted) {
  Source("Eingabe.mod", "procedure Zeta\nendproc\nprocedure alpha(x: Integer)\nendproc\n");
  Source("Rechnen.mod", "procedure Summe\nendproc\nprocedure Abzug\nendproc\n");
  BuildAndLoad({"Eingabe.mod", "Rechnen.mod"});
  CallbackEditorStandIn editor;
  editor.families = {{"Auswahl", dir.File("Eingabe.mod"), {dir.File("Rechnen.mod")}}};
  // The lambda reads host and table through the fixture at call time, so the program must be
  // loaded before GetActionList is called.
  editor.compiledModules = [this](const std::string& Module) {
    return designers::ListModuleProcedures(host.get(), table.get(), Module);
  };
  TLmxFormEditorCallbacks callbacks(editor);
  QStringList list;
  callbacks.GetActionList(nullptr, list);
  const QStringList procedures{"alpha", "Rechnen.Abzug", "Rechnen.Summe", "Zeta"};
  EXPECT_EQ(list, FixedActionLines() + procedures);
  // Without a table or a host nothing is listed.
  EXPECT_TRUE(designers::ListModuleProcedures(nullptr, table.get(), dir.File("Rechnen.mod")).empty());
  EXPECT_TRUE(designers::ListModuleProcedures(host.get(), nullptr, dir.File("Rechnen.mod")).empty());
}

// The editor's side of inserting a control from the table palette, over the
// window's data source.
class PaletteInsertStandIn : public designers::ILmxControlInsertHost {
public:
  // The source is held by reference and has to outlive this object.
  explicit PaletteInsertStandIn(platform::dataset::TDataSource& Source) : source_(Source) {}
  void* WindowDataSource() override { return &source_; }
  void BindControl(ILmxMaskControl&) override {}
  void AssignUniqueName(ILmxMaskControl&) override {}
  void HookControl(ILmxMaskControl&) override {}
  void SelectOnly(QWidget&) override {}
  // Snapping is on with a step of 8, so the position 10, 10 used in the test need not be kept; the
  // test does not check where the control ends up.
  bool SnapToGrid() const override { return true; }
  int GridStep() const override { return 8; }
  void NewPage(controls::TLmxPageControl&) override {}
  controls::TLmxGetFormListEvent FormsOfFamilyHandler() override { return {}; }
  controls::TLmxGetTableListEvent TableNamesHandler() override { return {}; }
  void HookPageControl(controls::TLmxPageControl&) override {}
  void SetModified(bool) override {}

private:
  platform::dataset::TDataSource& source_;
};

// The base fixture supplies the data source with the column "JaNein".
class LmxBooleanComboFromThePalette : public controls::test::FormTableTest {};

// Follows a combo box from its insertion to the edit of its texts: inserting it over a yes/no
// column gives it a value list with display texts, and that list in turn makes the inspector open
// the alias dialog.
TEST_F(LmxBooleanComboFromThePalette, GetsYesNoTextsAndEditsThemInTheDisplayTextDialog) {
  CallbackEditorStandIn editor;
  auto* combo = controls::NewLmxControl<controls::TLmxDBComboBox>(&editor.owner, &editor.window);
  combo->SetLmxName("JaNein");
  combo->SetDataField("JaNein");  // the table palette's element names its column
  PaletteInsertStandIn insert(source);
  // The data field must be set before this call, which receives the window's data source through
  // the host and leaves the value list filled.
  designers::InsertNewControl(insert, *combo, editor.window, 10, 10);
  EXPECT_EQ(combo->ValueList(), (std::vector<std::string>{"False=Nein", "True=Ja"}));

  TLmxFormEditorCallbacks callbacks(editor);
  editor.inspected = {combo};
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    // Casting a reference with dynamic_cast throws if another dialog was opened, so the line also
    // checks the dialog's type.
    auto& aliases = dynamic_cast<designers::TLmxEnumAliasDialog&>(shown);
    // Row 0 is the entry for False, and column 1 holds its display text. The value in column 0
    // stays, so "False=Nein" becomes "False=Aus".
    aliases.Values->item(0, 1)->setText("Aus");
    return int(QDialog::Accepted);
  });
  bool enableDefault = true;
  EXPECT_TRUE(callbacks.InspectorCallEditor(false, "ValueList", enableDefault));
  EXPECT_FALSE(enableDefault);
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Caption, "Anzeige-Texte");
  EXPECT_EQ(combo->ValueList(), (std::vector<std::string>{"False=Aus", "True=Ja"}));
  EXPECT_TRUE(editor.modified);
}

} // namespace
