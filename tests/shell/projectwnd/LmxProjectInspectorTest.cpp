// The inspector binding through a test inspector that lists, labels, sorts
// and edits rows the way the real one does, only through the events.

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "shell/projectwnd/LmxInspectorView.h"
#include "tests/shell/projectwnd/ProjectWindowFixture.h"

namespace {

using platform::ui::IdOk;
using namespace shell::projectwnd;

// Checks what the project window does with its inspector: row order, editing, renaming, file
// choice and read-only rows. The view keeps two pointers it is handed, the events and the
// inspected object, and builds a row from that object for each question it asks. The fixture
// attaches it to the window, so selecting a tree node sets the object and the helpers then read or
// edit its rows. Text crosses the events in ANSI and is compared in UTF-8. Answers to dialogs are
// queued on the driver before the step that opens them.
class TTestInspector : public ILmxInspectorView {
public:
  void SetEvents(ILmxInspectorEvents* Events) override { events_ = Events; }
  void SetInspectedObject(ILmxInspectable* Object) override { object_ = Object; }
  ILmxInspectable* InspectedObject() const override { return object_; }
  // While Selected is empty the base class answers, so a test fills it just for the case of
  // several objects and clears it before going back to one.
  std::vector<ILmxInspectable*> SelectedObjects() const override {
    return Selected.empty() ? ILmxInspectorView::SelectedObjects() : Selected;
  }
  void RefreshRows() override { ++Refreshes; }
  void ApplyPendingEdit() override {}

  // The visible rows' properties in the events' order.
  std::vector<std::string> Properties() const {
    std::vector<std::string> names;
    // Needs an inspected object, since object_ is dereferenced unchecked; the tests assert or set
    // one first. Filtering comes before sorting, so Compare sees visible rows alone.
    for (const std::string& name : object_->PublishedProperties())
      if (events_->Filter(Row(name))) names.push_back(name);
    // Compare answers three ways, negative when a comes first. Testing for < 0 makes equal rows
    // "not less", as std::sort demands of its predicate.
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return events_->Compare(Row(a), Row(b)) < 0; });
    return names;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const std::string& name : Properties()) labels.push_back(NvxAnsiToUtf8(events_->GetName(Row(name))));
    return labels;
  }
  std::string Value(const std::string& Property) const {
    std::string value;
    object_->GetPropertyText(Property, value);
    // The object's raw text goes in and GetValue may replace it with what the row displays, which
    // is how a position such as tpInstall can read as "Resident".
    events_->GetValue(Row(Property), value);
    return NvxAnsiToUtf8(value);
  }
  // Types Text into the row and commits it: the text the row shows then.
  std::string Enter(const std::string& Property, const std::string& Text) {
    std::string value = NvxUtf8ToAnsi(Text);
    bool enableDefault = true;
    events_->SetValue(Row(Property), value, enableDefault);
    // The object is written directly only if SetValue left enableDefault true; otherwise the
    // events have dealt with the value themselves and a second write would bypass their decision.
    if (enableDefault) object_->SetPropertyText(Property, value);
    events_->ChangeValue(Row(Property), true);
    // Reading the row again instead of returning Text shows refusals: entering "a b" as a name
    // gives back "Kundenliste".
    return Value(Property);
  }
  bool ReadOnly(const std::string& Property) const { return events_->GetReadOnly(Row(Property)); }
  bool PressEditor(const std::string& Property) { return events_->CallEditor(Row(Property)); }
  bool HasEditorButton(const std::string& Property) { return events_->GetEnableExternalEditor(Row(Property)); }
  TLmxInspectorRow Row(const std::string& Property) const { return {object_, Property}; }

  int Refreshes = 0;
  std::vector<ILmxInspectable*> Selected; // several objects shown together

private:
  ILmxInspectorEvents* events_ = nullptr;
  ILmxInspectable* object_ = nullptr;
};

class ProjectInspectorTest : public projectwndtest::ProjectWindowTest {
protected:
  void SetUp() override {
    // The base step comes first because it loads the project and hands it to the window before the
    // inspector is attached.
    ProjectWindowTest::SetUp();
    window.SetInspector(&inspector);
  }
  TTestInspector inspector;
};

TEST_F(ProjectInspectorTest, ProjectRowsAreSortedByTheirGermanLabels) {
  window.SelectNode(window.Tree()->topLevelItem(0));
  ASSERT_EQ(inspector.InspectedObject(), &project);
  const std::vector<std::string> labels = inspector.Labels();
  // Stops the test here if there are fewer than three labels, as labels.begin() + 3 below would
  // then run past the end.
  ASSERT_GE(labels.size(), 3U);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
            (std::vector<std::string>{"Applikationstyp", "Autoren", "Beschreibung"}));
  // This compares UTF-8 bytes, where "Ä" (C3 84) sorts after "z". It agrees with the events' order
  // only as long as the visible labels sort the same way both ways.
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
  const std::vector<std::string> properties = inspector.Properties();
  EXPECT_FALSE(std::is_sorted(properties.begin(), properties.end())) << "not by property names";
}

// Objects selected together (no tree node stands for them) all take the
// value entered in their common row; an object shown alone takes it alone.
TEST_F(ProjectInspectorTest, AValueGoesToEveryObjectSelectedTogether) {
  TLmxProjectFamily first(&project), second(&project), third(&project);
  // All three start as tpLocal, so tpProject in the first two is a real change and tpLocal in the
  // third shows it was left out.
  for (TLmxProjectFamily* family : {&first, &second, &third}) family->Position = tpLocal;
  inspector.SetInspectedObject(&first);
  inspector.Selected = {&first, &second};
  inspector.Enter("Position", "Projekt");
  EXPECT_EQ(first.Position, tpProject);
  EXPECT_EQ(second.Position, tpProject);
  EXPECT_EQ(third.Position, tpLocal) << "not selected";
  // Otherwise SelectedObjects would go on returning first and second while third is the inspected
  // object.
  inspector.Selected.clear();
  inspector.SetInspectedObject(&third);
  inspector.Enter("Position", "Resident");
  EXPECT_EQ(third.Position, tpInstall);
  EXPECT_EQ(first.Position, tpProject);
}

TEST_F(ProjectInspectorTest, APositionChangeTellsWhereTheTableIsLookedForAndProjectMovesItsFile) {
  window.SelectNode(Node("Kunden", nkTable));
  auto* family = dynamic_cast<TLmxProjectFamily*>(inspector.InspectedObject());
  // The cast yields null both for no object and for one of another type, so this covers both
  // before family is used.
  ASSERT_NE(family, nullptr);
  // A copy, because the last case changes family->FileName.
  const std::string before = family->FileName;
  struct TCase {
    const char* Position;
    const char* Message;
    std::string FileName;
  };
  // "Projekt" has to come last: it moves the table from the Daten folder to Kunden.dat directly in
  // the test folder, while the two cases ahead of it expect the name still unchanged.
  const TCase cases[] = {
      {"Lokal", "Die Tabelle wird beim nächsten Öffnen im privaten Verzeichnis gesucht", before},
      {"Resident", "Die Tabelle wird beim nächsten Öffnen im Installationsverzeichnis gesucht", before},
      {"Projekt", "Die Tabelle wird beim nächsten Öffnen im Projektverzeichnis gesucht", dir.File("Kunden.dat")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Position);
    driver.AnswerMessage(IdOk);
    EXPECT_EQ(inspector.Enter("Position", c.Position), c.Position);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_EQ(family->FileName, c.FileName);
  }
  // Nothing here saves explicitly, so finding the new values in a fresh load shows that the edit
  // itself wrote the project file.
  const auto reloaded = Reloaded();
  EXPECT_EQ(reloaded->FindFamily("Kunden")->FileName, dir.File("Kunden.dat"));
  EXPECT_EQ(reloaded->FindFamily("Kunden")->Position, tpProject);
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectInspectorTest, TheNameRowRenamesThroughTheTreeAndKeepsARefusedName) {
  window.SelectNode(Node("Kunden.Kundenliste", nkJob));
  driver.AnswerMessage(IdOk);
  EXPECT_EQ(inspector.Enter("Name", "a b"), "Kundenliste");
  EXPECT_EQ(LastMessage(), "Name \"a b\" für Projektelement ist ungültig oder bereits vergeben.");
  EXPECT_EQ(inspector.Enter("Name", "Liste"), "Liste");
  EXPECT_EQ(window.SelectedNode()->text(0), "Liste");
  // Elements are found by family and name, so the renamed job answers to "Kunden.Liste" in the
  // file on disk.
  EXPECT_NE(Reloaded()->FindElement("Kunden.Liste"), nullptr);
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectInspectorTest, OnlyA32By32IconWith16ColoursIsTakenFromTheIconDialog) {
  const auto writeIcon = [&](const std::string& Name, uint8_t Size, uint8_t Colours) {
    const std::string path = dir.File(Name);
    // The explicit length 6 keeps the zero bytes; without it the string would end at the first one
    // and be empty. Size is written twice, for width and height, then the colour count and a zero:
    // ten bytes in all, with no picture data.
    nvxtest::WriteText(path, std::string("\0\0\1\0\1\0", 6) + char(Size) + char(Size) + char(Colours) + '\0');
    return path;
  };
  const std::string good = writeIcon("gut.ico", 32, 16);
  // Differs from the good icon in size alone, so the refusal must come from 48 instead of 32.
  const std::string large = writeIcon("gross.ico", 48, 16);
  window.SelectNode(window.Tree()->topLevelItem(0));
  EXPECT_TRUE(inspector.HasEditorButton("IconFile"));
  EXPECT_FALSE(inspector.HasEditorButton("Version"));
  driver.AnswerOpenFile(QString::fromStdString(good));
  EXPECT_TRUE(inspector.PressEditor("IconFile"));
  EXPECT_EQ(project.IconFile, good);
  driver.AnswerOpenFile(QString::fromStdString(large));
  // The refused icon needs two answers, the file dialog's and then the message's.
  driver.AnswerMessage(IdOk);
  // True here as well, though the icon is refused: the result doesn't tell whether the file was
  // taken, so IconFile is checked separately.
  EXPECT_TRUE(inspector.PressEditor("IconFile"));
  EXPECT_EQ(project.IconFile, good);
  EXPECT_EQ(LastMessage(), "Das ausgewählte Icon '" + large +
                               "' weist nicht das unterstützte Format (32x32 Pixel/16 Farben) auf.");
  EXPECT_EQ(driver.Records()[0].Caption, "Symbol öffnen");
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectInspectorTest, TheDatabaseHidesItsNameAndShowsItsTypeReadOnly) {
  window.SelectNode(Node("Datenmodell", nkDataModel));
  ASSERT_EQ(inspector.InspectedObject(), &project.Database);
  const std::vector<std::string> properties = inspector.Properties();
  EXPECT_EQ(std::find(properties.begin(), properties.end(), "Name"), properties.end());
  ASSERT_NE(std::find(properties.begin(), properties.end(), "DatabaseType"), properties.end());
  EXPECT_TRUE(inspector.ReadOnly("DatabaseType"));
  // A family node shows nothing, an element its own rows.
  window.SelectNode(Node("Kunden", nkFamily));
  EXPECT_EQ(inspector.InspectedObject(), nullptr);
  // The form node's first child stands for the form's module, and selecting it inspects the
  // module, not the form.
  window.SelectNode(Node("Kunden.Kunden", nkForm)->child(0));
  EXPECT_EQ(inspector.InspectedObject(), &static_cast<TLmxProjectForm*>(project.FindElement("Kunden.Kunden"))->Module());
}

TEST_F(ProjectInspectorTest, AFileChosenForAnElementIsTakenWhenTheFrameAllowsIt) {
  window.SelectNode(Node("Rechnungen.Umsatz", nkReport));
  TLmxProjectElement* report = project.FindElement("Rechnungen.Umsatz");
  std::vector<std::string> asked;
  bool allow = false;
  // The handler captures allow by reference, so setting it later turns the same handler from
  // refusing to permitting. It notes each question as name>file:kind.
  window.OnElementFileChanging = [&](const QString& Name, bool& Allowed, const QString& File, int Kind) {
    asked.push_back(Name.toStdString() + ">" + File.toStdString() + ":" + std::to_string(Kind));
    Allowed = allow;
  };
  const QString other = QString::fromStdString(dir.File("Anders.ber"));
  driver.AnswerOpenFile(other);
  driver.AnswerMessage(IdOk);
  EXPECT_TRUE(inspector.PressEditor("FileName"));
  EXPECT_EQ(report->FileName, dir.File("Umsatz.ber"));
  EXPECT_EQ(LastMessage(), "Die Änderung kann nicht durchgeführt werden.");
  allow = true;
  // No message answer is queued this time, since a permitted change is expected to go through
  // silently.
  driver.AnswerOpenFile(other);
  EXPECT_TRUE(inspector.PressEditor("FileName"));
  EXPECT_EQ(report->FileName, dir.File("Anders.ber"));
  EXPECT_EQ(asked.size(), 2U);
  EXPECT_EQ(asked[0], "Rechnungen.Umsatz>" + other.toStdString() + ":7");
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
