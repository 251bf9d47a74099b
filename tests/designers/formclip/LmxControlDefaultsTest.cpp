// Inserting new controls: the defaults of each class (first matching row),
// snapping halves up, where a drop lands, and the steps of insertion asked of
// the editor, over a recording stand-in for the editor.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/factory/LmxControlRegistry.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "designers/formeditor/LmxControlDefaults.h"
#include "platform/ui/UiOwner.h"

using controls::ILmxMaskControl;
using controls::TLmxPageControl;
using designers::DropTargetOf;
using designers::InsertNewControl;
using designers::SnapToGridStep;

namespace {

// These tests insert controls into a designer window and check the defaults, the snapping, the
// drop targets and the order of the steps. InsertWindow makes a control by its class name.
// InsertRecordingHost then stands in for the editor, noting requests as strings in calls and
// acting on a control only where a later check reads the effect, such as the new name or an added
// page. The default rows are driven straight through ApplyControlDefaults, while the last test
// goes through InsertNewControl, which runs those defaults in the middle of its own steps.
class InsertRecordingHost : public designers::ILmxControlInsertHost {
public:
  void* WindowDataSource() override {
    ++dataSourceAsked;
    // The null source is enough here, because the tests check whether a control's row asks for a
    // source and not what it receives.
    return nullptr;
  }
  void BindControl(ILmxMaskControl&) override { calls.push_back("Bind"); }
  void AssignUniqueName(ILmxMaskControl& Control) override {
    calls.push_back("Name");
    Control.SetLmxName("Neu1");
  }
  void HookControl(ILmxMaskControl&) override { calls.push_back("Hook"); }
  void SelectOnly(QWidget&) override { calls.push_back("Select"); }
  bool SnapToGrid() const override { return snap; }
  int GridStep() const override { return 8; }
  void NewPage(TLmxPageControl& Pages) override {
    calls.push_back("NewPage");
    // A real page is added, since the page control's row is checked by its resulting PageCount.
    Pages.AddPage();
  }
  controls::TLmxGetFormListEvent FormsOfFamilyHandler() override {
    // The family is put into the answer, so a caller can show both that this handler was installed
    // and that its argument came through.
    return [this](QWidget*, const QString& Family, QStringList& List) { List << "Formen von " + Family; };
  }
  controls::TLmxGetTableListEvent TableNamesHandler() override {
    return [](QWidget*, QStringList& List) { List << "Kunden"; };
  }
  void HookPageControl(TLmxPageControl&) override { calls.push_back("HookPages"); }
  void SetModified(bool Modified) override {
    if (Modified) calls.push_back("Modified");
  }

  bool snap = true;
  // Counted apart from calls, so a request for the data source does not show up in the compared
  // step lists.
  int dataSourceAsked = 0;
  std::vector<std::string> calls;
};

struct InsertWindow {
  InsertWindow() { window.resize(400, 300); }
  // ClassName must be registered, because the lookup result is dereferenced at once. The control
  // becomes a child of window and a component of owner, and is named "Element" so that captions
  // taken from the name can be recognised.
  ILmxMaskControl& Make(const char* ClassName) {
    ILmxMaskControl* control = (*controls::LmxControlClasses().Find(ClassName))(&window, false);
    owner.Insert(dynamic_cast<platform::ui::TUiOwned&>(control->Widget()));
    control->SetLmxName("Element");
    return *control;
  }
  QWidget window;
  // Declared after window and so destroyed before it, while the parent of the controls still
  // exists.
  platform::ui::TUiOwner owner;
};

TEST(LmxControlDefaults, EachClassGetsTheDefaultsOfItsFirstMatchingRow) {
  struct Case {
    const char* ClassName;
    bool AsksDataSource;
    // Left null for classes where only the request for a data source is checked.
    std::function<void(ILmxMaskControl&)> Check;
  };
  // The cast to a reference throws for a control of another class, so reading the caption also
  // checks the type.
  auto caption = [](ILmxMaskControl& Control) { return dynamic_cast<controls::TLmxLabel&>(Control.Widget()).Caption(); };
  auto formula = [](ILmxMaskControl& Control) {
    return dynamic_cast<controls::TLmxFormulaLabel&>(Control.Widget()).Formula();
  };
  const Case cases[] = {
      {"TLmxLabel", false,
       [&](ILmxMaskControl& c) {
         EXPECT_EQ(caption(c), "Element");
         EXPECT_TRUE(dynamic_cast<controls::TLmxLabel&>(c.Widget()).Transparent());
       }},
      {"TLmxFormulaLabel", false, [&](ILmxMaskControl& c) { EXPECT_EQ(formula(c), "'Aktuelles Datum: ' + DateStr(Today)"); }},
      {"TLmxReferenceLabel", false, [&](ILmxMaskControl& c) { EXPECT_EQ(formula(c), "'Aktuelles Datum: ' + DateStr(Today)"); }},
      {"TLmxDBEdit", true, nullptr},
      {"TLmxDBDateTimePicker", true, nullptr},
      {"TLmxCheckBox", true,
       [](ILmxMaskControl& c) { EXPECT_EQ(dynamic_cast<QAbstractButton&>(c.Widget()).text(), "Element"); }},
      {"TLmxDBComboBox", true, nullptr},
      {"TLmxMemo", true, nullptr},
      {"TLmxRadioGroup", true, nullptr},
      {"TLmxImage", true, nullptr},
      // Blob buttons are buttons, but take the data source and keep their caption.
      {"TLmxDBImageButton", true,
       [](ILmxMaskControl& c) { EXPECT_NE(dynamic_cast<QAbstractButton&>(c.Widget()).text(), "Element"); }},
      {"TLmxDBMemoButton", true,
       [](ILmxMaskControl& c) { EXPECT_NE(dynamic_cast<QAbstractButton&>(c.Widget()).text(), "Element"); }},
      {"TLmxDBRelationEdit", true,
       [](ILmxMaskControl& c) {
         auto& relation = dynamic_cast<controls::TLmxDBRelationEdit&>(c.Widget());
         EXPECT_EQ(relation.LineCount(), 3);
         QStringList forms;
         // A failed ASSERT leaves only this lambda, which is enough to keep the empty handler
         // below from being called. The loop over the cases goes on.
         ASSERT_TRUE(relation.OnGetFormList);
         relation.OnGetFormList(&relation, "Kunden", forms);
         EXPECT_EQ(forms, QStringList{"Formen von Kunden"});
       }},
      {"TLmxDBLookupTableEdit", true,
       [](ILmxMaskControl& c) {
         auto& lookup = dynamic_cast<controls::TLmxLookupTableEdit&>(c.Widget());
         QStringList forms, tables;
         ASSERT_TRUE(lookup.OnGetFormList && lookup.OnGetTableList);
         lookup.OnGetFormList(&lookup, "Artikel", forms);
         lookup.OnGetTableList(&lookup, tables);
         EXPECT_EQ(forms, QStringList{"Formen von Artikel"});
         EXPECT_EQ(tables, QStringList{"Kunden"});
       }},
      {"TLmxButton", false,
       [](ILmxMaskControl& c) { EXPECT_EQ(dynamic_cast<QAbstractButton&>(c.Widget()).text(), "Element"); }},
      {"TLmxPageControl", false,
       [](ILmxMaskControl& c) {
         auto& pages = dynamic_cast<TLmxPageControl&>(c.Widget());
         EXPECT_EQ(pages.PageCount(), 2);
         EXPECT_EQ(pages.ActivePageIndex(), 0);
       }},
  };
  for (const Case& c : cases) {
    InsertWindow window;
    InsertRecordingHost host;
    ILmxMaskControl& control = window.Make(c.ClassName);
    // The result tells whether a row matched, so it is true even for rows whose only visible
    // effect is the data source.
    EXPECT_TRUE(designers::ApplyControlDefaults(control, host)) << c.ClassName;
    EXPECT_EQ(host.dataSourceAsked > 0, c.AsksDataSource) << c.ClassName;
    if (c.Check) {
      // The checks are shared lambdas that do not know their case, so the trace adds the class
      // name to their failures.
      SCOPED_TRACE(c.ClassName);
      c.Check(control);
    }
  }
}

TEST(LmxControlDefaults, ClassesWithoutARowKeepTheirSettings) {
  for (const char* className : {"TLmxLine", "TLmxTimer", "TLmxDataGrid", "TLmxLabeledBevel"}) {
    InsertWindow window;
    InsertRecordingHost host;
    // False means that no row matched, and the empty call list shows that the host was not asked
    // for any recorded step either.
    EXPECT_FALSE(designers::ApplyControlDefaults(window.Make(className), host)) << className;
    EXPECT_TRUE(host.calls.empty()) << className;
  }
}

TEST(LmxControlDefaults, SnappingGoesToTheNearestStepHalvesUp) {
  struct Case {
    int Value, Step, Expected;
  };
  // A half goes towards the larger number, also below zero: 12 / 8 = 1.5 gives 16, while -4 / 8 =
  // -0.5 gives 0 and only -5 reaches -8. A step of 0 returns the value unchanged instead of
  // dividing by it.
  const Case cases[] = {{0, 8, 0},  {3, 8, 0},   {4, 8, 8},  {11, 8, 8}, {12, 8, 16}, {-4, 8, 0},
                        {-5, 8, -8}, {7, 5, 5},  {8, 5, 10}, {5, 0, 5},  {13, 1, 13}};
  for (const Case& c : cases) EXPECT_EQ(SnapToGridStep(c.Value, c.Step), c.Expected) << c.Value << " / " << c.Step;
}

TEST(LmxControlDefaults, DropsOnContainersStayAndOthersLandInTheParentShifted) {
  InsertWindow window;
  auto& pages = dynamic_cast<TLmxPageControl&>(window.Make("TLmxPageControl").Widget());
  pages.setGeometry(100, 50, 200, 150);
  controls::TLmxTabSheet& sheet = pages.AddPage();
  ILmxMaskControl& onWindow = window.Make("TLmxLabel");
  onWindow.Widget().setGeometry(30, 40, 50, 20);
  ILmxMaskControl& onSheet = window.Make("TLmxButton");
  // Moved from the window to the sheet before its geometry is set, so that (7, 9) counts from the
  // sheet's corner.
  onSheet.Widget().setParent(&sheet);
  onSheet.Widget().setGeometry(7, 9, 50, 20);

  struct Case {
    const char* What;
    QWidget* Sender;
    QWidget* Container;
    QPoint Point;
  };
  // Containers take the point as it is. For other senders the sender's position is added to give
  // parent coordinates: (5, 6) on the label at (30, 40) becomes (35, 46), and on the button at (7,
  // 9) it becomes (12, 15).
  const Case cases[] = {
      {"the window", &window.window, &window.window, {5, 6}},
      {"a page control", &pages, &pages, {5, 6}},
      {"a tab sheet", &sheet, &sheet, {5, 6}},
      {"a label on the window", &onWindow.Widget(), &window.window, {35, 46}},
      {"a button on a tab sheet", &onSheet.Widget(), &sheet, {12, 15}},
  };
  for (const Case& c : cases) {
    const auto target = DropTargetOf(*c.Sender, {5, 6}, window.window);
    EXPECT_EQ(target.Container, c.Container) << c.What;
    EXPECT_EQ(target.Point, c.Point) << c.What;
  }
}

TEST(LmxControlDefaults, InsertionPlacesSnapsAndGivesDefaults) {
  InsertWindow window;
  QWidget container(&window.window);
  InsertRecordingHost host;
  ILmxMaskControl& label = window.Make("TLmxLabel");
  // An empty name makes the insertion ask the host for one. The button further down keeps its
  // "Element" and is not renamed.
  label.SetLmxName("");
  InsertNewControl(host, label, container, 21, 13);
  EXPECT_EQ(label.Widget().parentWidget(), &container);
  // The vertical coordinate is passed first: 21 is the top and snaps to 24, 13 is the left and
  // snaps to 16. Without snapping the same arguments give (13, 21).
  EXPECT_EQ(label.Widget().pos(), QPoint(16, 24));
  // Reparenting hides a Qt widget, so the insertion has to show it again. isVisible would not do
  // here, because the window itself is never shown.
  EXPECT_FALSE(label.Widget().isHidden());
  EXPECT_EQ(label.GetLmxName(), "Neu1");
  // The caption equals the new name, so the defaults must be applied after the naming.
  EXPECT_EQ(dynamic_cast<controls::TLmxLabel&>(label.Widget()).Caption(), "Neu1");
  // Hook comes twice for one control, so a host's HookControl has to bear being called again with
  // a control it already knows.
  const std::vector<std::string> expected = {"Bind", "Name", "Hook", "Modified", "Select", "Hook"};
  EXPECT_EQ(host.calls, expected);

  host.snap = false;
  ILmxMaskControl& button = window.Make("TLmxButton");
  InsertNewControl(host, button, container, 21, 13);
  EXPECT_EQ(button.Widget().pos(), QPoint(13, 21));
  EXPECT_EQ(button.GetLmxName(), "Element");
}

} // namespace
