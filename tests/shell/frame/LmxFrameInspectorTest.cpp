// The frame's project panel over a copy of the sample project: the component
// inspector below the tree shows the selected node's rows through the project
// window's binding, and values entered in it reach the project; the
// "Einstellungen..." action edits the frame's settings.
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QApplication>
#include <QTreeWidget>
#include <QKeyEvent>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/tablewindow/LmxTableWindow.h"
#include "controls/grid/LmxControlsGrid.h"
#include "examples/sample/SampleProject.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ProgramPath.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "shell/frame/LmxFrameHelp.h"
#include "shell/frame/LmxFrameProjectWindow.h"
#include "shell/project/LmxProject.h"
#include "shell/project/LmxSettings.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace frametest {
namespace {

using platform::ui::IdOk;
using shell::projectwnd::nkDataModel;
using shell::projectwnd::nkForm;
using shell::projectwnd::nkTable;

// Fixture for the cases on one opened project. The constructor starts the engine on a page manager
// of its own, SetUp opens a temporary copy of the sample project in a real, visible frame, and the
// destructor takes it all down in reverse. A case picks a tree node with Select, types into an
// inspector row with Enter, and then compares the project's objects with what the inspector shows.
// Modal dialogs and messages are answered by driver_: a case queues the answer before the step
// that opens the dialog, and reads the message texts back from its records.
class FramePanelTest : public ::testing::Test {
protected:
  // Members are initialised in the order of their declaration, so the page manager is swapped
  // after dir_ and home_ exist and before the body starts the engine, which therefore starts on
  // the new manager.
  FramePanelTest()
      : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  // The frame goes first, while the engine still runs. Left to the members' own destruction it
  // would outlive the engine, because that happens after this body. The former page manager comes
  // back only once the engine has stopped.
  ~FramePanelTest() override {
    frame_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // The project is opened here and not in the constructor because the ASSERT macros need a
  // function returning void; a fatal failure here also keeps the test body from running.
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(dir_.File("Beispiel"), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    // Accepts a URL without opening it, so no case starts a browser; a case that cares about URLs
    // puts its own recorder here.
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->resize(900, 700);
    // The frame has to be shown: the cases ask isVisible() and send keys to the focused field, and
    // both need a visible window.
    frame_->show();
    ASSERT_TRUE(frame_->OpenProject(NvxUtf8ToAnsi(dir_.File("Beispiel") + "/" + nvxsample::kProjectFileName),
                                    std::string(), 0));
    // ProjectWindow() returns the general type, but the cases need the inspector and the tree
    // window of the derived one. Casting the address gives null for another type, where casting
    // the reference would throw.
    panel_ = dynamic_cast<TLmxFrameProjectWindow*>(&frame_->ProjectWindow());
    ASSERT_NE(panel_, nullptr);
    // Inspector() goes through panel_, so this check must come after the one for null above.
    ASSERT_NE(Inspector(), nullptr);
  }

  // The first Inspector() is the panel's binding, which knows the inspected object; the second is
  // the component inspector with the rows. It needs panel_, so it can be called only after SetUp.
  designers::TLmxComponentInspector* Inspector() const { return panel_->Inspector().Inspector(); }
  void Select(const char* QualifiedName, int Kind) {
    // Name and kind are both needed to find a node, for example "Kunden" as nkTable or
    // "Kunden.Kundenformular" as nkForm.
    QTreeWidgetItem* node = panel_->Window().FindNode(QString::fromUtf8(QualifiedName), Kind);
    // A failure returns from Select alone: the calling test goes on with the selection it had
    // before.
    ASSERT_NE(node, nullptr) << QualifiedName;
    panel_->Window().SelectNode(node);
  }
  // Enters Text in the row of Property and commits it; the row's value after.
  QString Enter(const char* Property, const QString& Text) {
    // Rows are found by property name, not by the label on screen: "Position" is the row labelled
    // "Suchpfad".
    const int index = Inspector()->IndexOf(Property);
    // ASSERT macros cannot be used in a function that returns a value, so a missing row or line
    // edit is reported as a text that no case expects and that shows up in the caller's
    // comparison.
    if (index < 0) return "<no row>";
    designers::TLmxInspectorEditor* editor = static_cast<designers::TLmxInspectorEditor*>(Inspector()->Editor(index));
    QLineEdit* line = editor->LineEdit();
    if (line == nullptr) return "<no line edit>";
    // As typed: the edit is pending until the cell commits it.
    line->setText(Text);
    // QLineEdit::setText() clears the modified flag, so the flag is set after the text; the other
    // way round the entry would not look like typing.
    line->setModified(true);
    editor->Commit();
    // The row is looked up again because a commit may rebuild or reorder the rows, and the old
    // index could then name another one.
    return Inspector()->ValueText(Inspector()->IndexOf(Property));
  }
  // The customers' form opened in the active frame; null (and a failure)
  // unless the focus is in one of its fields.
  nvx::forms::TLmxDataWindow* OpenFormWithTheFocusInAField() {
    auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement("Kunden.Kundenformular", 4, 0));
    // The application has a focus widget only while one of its windows is active, so the frame is
    // activated before the focus is asked for.
    QApplication::setActiveWindow(frame_.get());
    const QWidget* field = QApplication::focusWidget();
    // The focus must lie inside the form: a focus in the project tree or the inspector counts as a
    // failure too, since the keys would then go elsewhere.
    if (window != nullptr && field != nullptr && window->isAncestorOf(field)) return window;
    ADD_FAILURE() << "the form did not open with the focus in a field";
    return nullptr;
  }
  // The text of the latest record, or an empty text while nothing has been recorded, so a
  // comparison fails cleanly when no message came.
  QString LastMessage() const { return driver_.Records().empty() ? QString() : driver_.Records().back().Text; }

  // Declared first because home_ is built from a path in it; being destroyed last, the folder also
  // outlasts the members that use its files.
  nvxtest::TempDir dir_;
  TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
  TLmxFrameProjectWindow* panel_ = nullptr;

private:
  // The page manager that was in place before the fixture, kept so that the destructor can put it
  // back for the tests that follow.
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// Checks the selection's way to the inspector with a table node, then with the database node,
// whose rows follow other rules.
TEST_F(FramePanelTest, TheInspectorShowsTheSelectedNodesRowsSortedByLabel) {
  const QWidget& inspector = *Inspector();
  EXPECT_TRUE(inspector.isVisible());
  EXPECT_TRUE(frame_->ProjectPanel().isAncestorOf(&inspector));
  Select("Kunden", nkTable);
  // Compared by address: the inspector works on the project's own family object and not on a copy,
  // which is why entries in it can reach the project.
  ASSERT_EQ(panel_->Inspector().InspectedObject(), frame_->Project()->FindFamily("Kunden"));
  std::vector<QString> labels;
  // Rows that carry a SetName are left out, so the order by label is required of the remaining
  // rows alone.
  for (int i = 0; i < Inspector()->RowCount(); ++i)
    if (Inspector()->Row(i)->SetName.isEmpty()) labels.push_back(Inspector()->Row(i)->DisplayName);
  // QString compares by code unit and not by the rules of a language, so the expected order puts
  // umlauts after "z". An empty list would pass as well; the search for "Position" below shows
  // that there are rows.
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
  const int position = Inspector()->IndexOf("Position");
  ASSERT_GE(position, 0);
  EXPECT_EQ(Inspector()->Row(position)->DisplayName, "Suchpfad");
  // The shown text, not the stored name (tpProject...).
  const char* const positionTexts[] = {"Lokal", "Projekt", "Resident"};
  // The stored position is used as an index into the three texts, so it is checked against 2
  // first. A stored 1 must show "Projekt".
  ASSERT_LE(frame_->Project()->FindFamily("Kunden")->Position, 2);
  EXPECT_EQ(Inspector()->ValueText(position), positionTexts[frame_->Project()->FindFamily("Kunden")->Position]);
  // The database hides its name and shows its type read-only.
  Select("Datenmodell", nkDataModel);
  // -1 means that the object has no such row.
  EXPECT_EQ(Inspector()->IndexOf("Name"), -1);
  const int type = Inspector()->IndexOf("DatabaseType");
  ASSERT_GE(type, 0);
  EXPECT_TRUE(static_cast<designers::TLmxInspectorEditor*>(Inspector()->Editor(type))->IsReadOnly());
}

// Follows one entry through the inspector to its effects: the family's field, the message to the
// user and the project's changed state.
TEST_F(FramePanelTest, AValueEnteredInTheInspectorReachesTheProject) {
  Select("Kunden", nkTable);
  // One reference for all cases: the entry must change this very object, and the second case
  // starts from the tpInstall that the first one left.
  TLmxProjectFamily& family = *frame_->Project()->FindFamily("Kunden");
  struct TCase {
    const char* Entered;
    TTablePosition Position;
    const char* Message;
  };
  const TCase cases[] = {
      {"Resident", tpInstall, "Die Tabelle wird beim nächsten Öffnen im Installationsverzeichnis gesucht"},
      {"Projekt", tpProject, "Die Tabelle wird beim nächsten Öffnen im Projektverzeichnis gesucht"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Entered);
    // Reset in each round, so that Modified() below can only be true because of this entry.
    frame_->ProjectWindow().SetModified(false);
    // The message is modal and comes up while Enter commits, so its answer has to be queued
    // beforehand.
    driver_.AnswerMessage(IdOk);
    EXPECT_EQ(Enter("Position", c.Entered), c.Entered);
    EXPECT_EQ(family.Position, c.Position);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_TRUE(frame_->ProjectWindow().Modified());
    EXPECT_EQ(driver_.Unanswered(), 0);
  }
}

// The refused names run first, because the accepted one ends the old name. "1abc" starts with a
// digit and "a b" contains a blank: both leave the row and the node at "Kundenformular".
// "Kundenmaske" is taken over by both.
TEST_F(FramePanelTest, TheNameRowRenamesAnElementAndKeepsARefusedName) {
  Select("Kunden.Kundenformular", nkForm);
  struct TCase {
    const char* Entered;
    const char* Shown;
    bool Refused;
  };
  const TCase cases[] = {{"1abc", "Kundenformular", true},
                         {"a b", "Kundenformular", true},
                         {"Kundenmaske", "Kundenmaske", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Entered);
    // An answer is queued for the refused names alone; the accepted name is expected to bring up
    // no message.
    if (c.Refused) driver_.AnswerMessage(IdOk);
    EXPECT_EQ(Enter("Name", c.Entered), c.Shown);
    EXPECT_EQ(driver_.Unanswered(), 0);
    EXPECT_EQ(frame_->ProjectWindow().FindNode(std::string("Kunden.") + c.Shown, nkForm), true);
  }
  // The tree was checked in the loop, this checks the project itself: the new name is found and
  // the old one is gone, so the element was renamed and not copied.
  EXPECT_NE(frame_->Project()->FindElement("Kunden.Kundenmaske"), nullptr);
  EXPECT_EQ(frame_->Project()->FindElement("Kunden.Kundenformular"), nullptr);
}

TEST_F(FramePanelTest, TheSettingsActionStoresTheDialogsValuesAndMarksTheProjectChanged) {
  // Found by its object name, which does not depend on the visible text checked below.
  auto* action = frame_->findChild<QAction*>("ActFileSettings");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Einstellungen...");
  // The function runs while the dialog is open, so it is queued before the action is triggered.
  // The cast relies on this action opening the network dialog first.
  driver_.AnswerDialog([](QDialog& Shown) {
    auto& dialog = static_cast<shell::dialogs::TLmxNetworkDialog&>(Shown);
    dialog.EditStationName->setText("Platz 7");
    dialog.SetLogLevel(1);
    // Clicks the button instead of calling accept(), so the dialog's own handling of OK takes
    // part; result() then hands on what came of it.
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    return Shown.result();
  });
  // The answer to the second modal step, the message that follows the dialog.
  driver_.AnswerMessage(IdOk);
  frame_->ProjectWindow().SetModified(false);
  action->trigger();
  EXPECT_EQ(frame_->Settings().ConnectionName, "Platz 7");
  EXPECT_EQ(frame_->Settings().LogLevel, 1);
  EXPECT_TRUE(frame_->ProjectWindow().Modified());
  EXPECT_EQ(LastMessage(), "Die Änderung wird erst beim nächsten Öffnen des Projekts wirksam.");
  EXPECT_EQ(driver_.Unanswered(), 0);
}

// The columns the elements of a form file are bound to, over all its pages.
std::multiset<std::string> FormColumns(const std::string& FileName) {
  nvx::forms::TLmxMask form;
  nvx::forms::LoadFormFile(form, FileName);
  // A multiset keeps repeated names, so a form that binds a column twice does not equal a table
  // that has it once.
  std::multiset<std::string> columns;
  std::vector<nvx::forms::TLmxMaskPage*> pages;
  // The vector is a work list: it starts with the form's own pages and grows by the child pages
  // found on the way, so nested pages of any depth are reached.
  for (const auto& page : form.Pages) pages.push_back(page.get());
  // An index instead of an iterator, because push_back in the loop may move the vector's storage;
  // size() is read anew each time, so added pages are visited too.
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const auto& element : pages[p]->Elements) {
      // Elements that are not fields have no column and add nothing, but their child pages are
      // still followed below.
      if (const auto* field = dynamic_cast<const nvx::forms::TLmxMaskField*>(element.get()))
        columns.insert(field->ColumnName);
      for (nvx::forms::TLmxMaskPage* child : element->ChildPages()) pages.push_back(child);
    }
  }
  return columns;
}

// Creates a form with the table's fields and an empty one through the same call, then reads the
// written files back instead of trusting the call's result.
TEST_F(FramePanelTest, ANewFormIsWrittenForTheFamilysTableOrEmpty) {
  std::multiset<std::string> tableColumns;
  nvx::dataset::TNvxFieldDefs& defs = frame_->Tables()[0]->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) tableColumns.insert(defs.GetItem(i).Name());
  // With no table columns both cases would expect the same empty set, and the form with fields
  // would prove nothing.
  ASSERT_FALSE(tableColumns.empty());
  struct TCase {
    shell::projectwnd::TLmxNewElement Kind;
    const char* File;
    bool WithColumns;
  };
  const TCase cases[] = {{shell::projectwnd::TLmxNewElement::FormWithFields, "Kundenmaske.frm", true},
                         {shell::projectwnd::TLmxNewElement::EmptyForm, "Leer.frm", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // Selected again in each round, since creating an element may move the selection and the
    // second form must land under "Kunden" as well.
    Select("Kunden", nkTable);
    const std::string path = dir_.File("Beispiel") + "/" + c.File;
    driver_.AnswerSaveFile(QString::fromStdString(path));
    EXPECT_TRUE(panel_->Window().NewElement(c.Kind));
    // Fatal, because FormColumns reads this file next.
    ASSERT_TRUE(std::filesystem::exists(path));
    // With fields, the form must have exactly one field for each table column; the empty form must
    // have none.
    EXPECT_EQ(FormColumns(path), c.WithColumns ? tableColumns : std::multiset<std::string>());
    // The node takes the file name without its extension: "Kundenmaske.frm" becomes
    // "Kunden.Kundenmaske".
    EXPECT_TRUE(frame_->ProjectWindow().FindNode(std::string("Kunden.") + std::filesystem::path(c.File).stem().string(),
                                                 nkForm));
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << (driver_.Records().empty() ? "" : driver_.Records().back().Text.toStdString());
}

// A data window the frame opened reaches the frame's services.
TEST_F(FramePanelTest, ADataWindowReachesTheFramesServices) {
  TUrlRecorder urls;
  // std::ref makes the frame's function write into this local recorder; a plain copy would collect
  // the URLs where the test cannot see them.
  frame_->OpenUrl = std::ref(urls);
  auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement("Kunden.Kundenformular", 4, 0));
  ASSERT_NE(window, nullptr);
  nvx::forms::TLmxWindowServices& services = window->Menus().Commands().Services();
  // The services are callables that may be unset, so they are checked before the first one is
  // called.
  ASSERT_TRUE(services.Dial && services.Settings && services.Help && services.CloseAll);
  services.Dial("0711 / 12 34-5");
  ASSERT_EQ(urls.Opened.size(), 1u);
  // Only the digits of the number remain: "0711 / 12 34-5" loses its blanks, slash and hyphen and
  // becomes 071112345.
  EXPECT_EQ(urls.Opened[0].toString(), "tel:071112345");
  // Help's contents through the frame's help folder.
  std::filesystem::create_directories(dir_.File("help"));
  nvxtest::WriteText(dir_.File("help/index.html"), "<html></html>");
  // The router gets the folder and the same recorder, so the help page arrives as the second URL
  // after the dialled number.
  frame_->SetHelpRouter(std::make_unique<TLmxHtmlHelpRouter>(QString::fromStdString(dir_.File("help")), std::ref(urls)));
  services.Help(11);
  ASSERT_EQ(urls.Opened.size(), 2u);
  EXPECT_EQ(urls.Opened[1], QUrl::fromLocalFile(QString::fromStdString(dir_.File("help/index.html"))));
  // The services were reached through the window that this call closes, so neither is used
  // afterwards.
  services.CloseAll();
  EXPECT_EQ(frame_->ChildCount(), 0);
}

// A data window shows nothing in the inspector: activating and closing it
// leaves the node's rows, and the row the user is on, as they were.
TEST_F(FramePanelTest, ADataWindowLeavesTheNodesRowsAsTheyWere) {
  Select("Kunden", nkTable);
  // The search is recursive because the row may lie below a group item; exactly one hit makes the
  // choice of the first one clear.
  const QList<QTreeWidgetItem*> items = Inspector()->Tree().findItems(u"Suchpfad"_qs, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(items.size(), 1);
  QTreeWidgetItem* current = items.front();
  Inspector()->Tree().setCurrentItem(current);
  // A copy of the list, so the later comparison is with the state before the window opened.
  const std::vector<controls::ILmxInspectable*> shown = Inspector()->Instances();

  auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement("Kunden.Kundenformular", 4, 0));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(frame_->CloseWindow(*window));
  EXPECT_EQ(Inspector()->Instances(), shown);
  // Compared by address: it is not enough that some row with the same label is current.
  EXPECT_EQ(Inspector()->Tree().currentItem(), current);
}

// A table node opens the table window: the table's records in a grid laid
// out by the standard format.
TEST_F(FramePanelTest, ATableNodeOpensItsRecordsInTheTableWindow) {
  auto* window = dynamic_cast<designers::TLmxTableWindow*>(frame_->OpenElement("Kunden", nkTable, 0));
  ASSERT_NE(window, nullptr) << LastMessage().toStdString();
  ASSERT_NE(window->Grid(), nullptr);
  const QAbstractItemModel& rows = window->Grid()->Model();
  // The grid's model must have as many rows as the table has records; the check for more than zero
  // below rules out that both are empty.
  EXPECT_EQ(rows.rowCount(), window->Table()->GetRecordCount());
  EXPECT_FALSE(rows.data(rows.index(0, 0)).toString().isEmpty());
  EXPECT_GT(rows.rowCount(), 0);
  EXPECT_EQ(rows.headerData(0, Qt::Horizontal).toString(), u"Nr"_qs);
  // Opening the same node again must return the same window object, not a second one.
  EXPECT_EQ(frame_->OpenElement("Kunden", nkTable, 0), window) << "opened once";
}

// "Datenbank-Explorer anzeigen..." shows the columns of the selected node's
// table among the frame's open tables.
TEST_F(FramePanelTest, TheDatabaseExplorerShowsTheSelectedNodesTable) {
  // A form node on purpose: the explorer has to find the table through the form's family.
  Select("Kunden.Kundenformular", nkForm);
  panel_->Window().ActExplorer->trigger();
  const shell::dialogs::TLmxDbNavigatorForm* explorer = panel_->Window().Explorer;
  ASSERT_NE(explorer, nullptr);
  EXPECT_TRUE(explorer->isVisible());
  EXPECT_EQ(explorer->TableCombo->count(), static_cast<int>(frame_->Tables().size()));
  // The combo lists tables by their upper-case name, unlike the node "Kunden".
  EXPECT_EQ(explorer->TableCombo->currentText(), u"KUNDEN"_qs);
  ASSERT_GT(explorer->ColumnList->topLevelItemCount(), 0);
  // The column's name stands in the list's second column, index 1.
  EXPECT_EQ(explorer->ColumnList->topLevelItem(0)->text(1), u"Nr"_qs);
}

// Linked records open in the linked family's form for them (in design mode
// without one, in the family's table window), bound to the master window's
// current record while the master waits.
TEST_F(FramePanelTest, LinkedRecordsOpenInTheFamilysFormForThem) {
  auto* master = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement("Kunden.Kundenformular", 4, 0));
  ASSERT_NE(master, nullptr);
  ASSERT_TRUE(master->OnShowLinkedRecords);
  auto* form = dynamic_cast<TLmxProjectForm*>(frame_->Project()->FindElement("Rechnungen.Rechnungsformular"));
  ASSERT_NE(form, nullptr);
  // The request describes the link as field lists of both sides: KundenNr of RECHNUNGEN must equal
  // Nr of the master's current record.
  nvx::forms::TLmxLinkedRecordsRequest request;
  request.MasterSource = &master->DataSource();
  request.LinkedTable = "RECHNUNGEN";
  request.DetailFields = "KundenNr";
  request.MasterFields = "Nr";
  request.Mode = 10;
  // Values noted while the linked window was open, because the window is gone when the request
  // returns. MasterSource stays comparable, as it is expected to point into the master, which
  // remains open.
  struct TSeen {
    int Children = 0;
    std::string Element;
    const platform::dataset::TDataSource* MasterSource = nullptr;
    std::string LinkText;
  };
  // Runs the request; what the linked window showed while it waited.
  const auto show = [&] {
    TSeen seen;
    QTimer answer;
    // OnShowLinkedRecords does not return before the selection ends, so the linked window can only
    // be handled from the event loop that runs meanwhile. The timer polls from there.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* linked = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->CurrentChild());
      // Early ticks find no child, still the master, or a window whose selection has not started;
      // they are skipped until the state is 1.
      if (linked == nullptr || linked == master || linked->SelectionState() != 1) return;
      // Stopped before the selection ends, so no further tick reads a window that is closing.
      answer.stop();
      seen.Children = frame_->ChildCount();
      seen.Element = linked->ElementName;
      seen.MasterSource = linked->Table()->MasterSource();
      seen.LinkText = linked->Table()->BuildMasterLinkText();
      // Ends the wait; without it the call below would never return.
      linked->SelectionOk();
    });
    answer.start(0);
    nvx::forms::TLmxSelectionList selection;
    master->OnShowLinkedRecords(request, selection);
    return seen;
  };
  const TSeen inForm = show();
  // The master and the linked window are open side by side while the request waits.
  EXPECT_EQ(inForm.Children, 2);
  EXPECT_EQ(inForm.Element, "Rechnungen.Rechnungsformular");
  EXPECT_EQ(inForm.MasterSource, &master->DataSource());
  EXPECT_EQ(inForm.LinkText, "$Rechnungen[$KundenNr]=$Kunden[$Nr]");
  EXPECT_EQ(frame_->ChildCount(), 1) << "the selection ended: the linked window is gone";

  // Clears this one flag and keeps the others. The family then has no form for linked records, so
  // the second run must fall back to the table window, whose element is the family "Rechnungen"
  // itself.
  form->SetUsage(form->Usage() & ~fuLinkedRecords);
  const TSeen inTable = show();
  EXPECT_EQ(inTable.Element, "Rechnungen");
  EXPECT_EQ(inTable.MasterSource, &master->DataSource());
  EXPECT_EQ(frame_->ChildCount(), 1);
  EXPECT_EQ(driver_.Unanswered(), 0);
}

// The inspector's height comes from the settings file and goes back to it.
TEST(FramePanelSettingsTest, TheInspectorKeepsItsHeightFromTheSettingsFile) {
  nvxtest::TempDir dir;
  // The configuration folder is redirected before the settings file's name is asked for, so the
  // test works on a file in the temporary folder.
  TScopedConfigHome home(dir.File("config"));
  const std::string file = LmxSettingsFileName(platform::ProgramFile(), ".ini");
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  nvxtest::WriteText(file, "[Start]\nInspectorHeight=150\n");
  {
    // The inner block ends the frame's life: the height is written by then, and the file may be
    // read only after it.
    TLmxFrame frame;
    frame.resize(900, 700);
    frame.show();
    // Lets the pending show and layout events run, since the height is not settled before them.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.ProjectWindow().InspectorHeight(), 150);
    // 180 differs from the 150 in the prepared file, so finding it later proves that the file was
    // written again.
    frame.ProjectWindow().SetInspectorHeight(180);
  }
  const std::string written = nvxtest::ReadText(file);
  EXPECT_NE(written.find("InspectorHeight=180"), std::string::npos) << written;
}

} // namespace
// The data window's own keys answer while the focus is in one of its fields,
// though its menus and tool bars in the frame show linked items of their own.
TEST_F(FramePanelTest, TheDataWindowsKeysAnswerInItsFields) {
  // Steps through the keys on one open form; the record numbers build on each other, so the order
  // of the presses matters: 1, twice forward to 3, once back to 2.
  nvx::forms::TLmxDataWindow* window = OpenFormWithTheFocusInAField();
  ASSERT_NE(window, nullptr);
  nvx::dataset::TNvxTable& table = *window->Table();
  ASSERT_EQ(table.GetRecNo(), 1);
  const auto press = [&](Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    // The focus is asked for at each press, because a key may have moved it to another widget.
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
  };
  press(Qt::Key_PageDown, Qt::ControlModifier);
  press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(table.GetRecNo(), 3) << "Ctrl+PgDn: the next record";
  press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(table.GetRecNo(), 2) << "Ctrl+PgUp: the previous record";
  press(Qt::Key_F8, Qt::NoModifier);
  EXPECT_TRUE(window->Controller().IsCurrentMarked()) << "F8 marks the record, it does not step the debugger";
  // The same key again takes the mark away, so F8 is a switch.
  press(Qt::Key_F8, Qt::NoModifier);
  EXPECT_FALSE(window->Controller().IsCurrentMarked());
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(table.State(), platform::dataset::TDataSetState::dsInsert) << "Ctrl+N: a new record";
  // Gives up the new record, so the form is not left in the middle of an insert when the fixture
  // closes the frame.
  table.Cancel();
}

// A key that both the frame (Ctrl+O: open a project) and the data window
// (Ctrl+O: run a macro) name is the window's while it is active, and the
// frame's again once it closed: an ambiguous key would do nothing at all.
TEST_F(FramePanelTest, AKeyOfTheDataWindowThatTheFrameNamesTooIsTheWindowsWhileItIsActive) {
  const QKeySequence keys(Qt::CTRL | Qt::Key_O);
  QAction* open = frame_->Actions().Action("ActFileOpenProject");
  ASSERT_NE(open, nullptr);
  // The starting point: the frame's action holds the key before the window opens. Without this the
  // last check could not tell that the key came back.
  ASSERT_EQ(open->shortcut(), keys);
  nvx::forms::TLmxDataWindow* window = OpenFormWithTheFocusInAField();
  ASSERT_NE(window, nullptr);
  QWidget* field = QApplication::focusWidget();
  // The shortcut events are caught before they trigger: no dialog opens.
  struct Catcher : QObject {
    // Counts the shortcut events by receiver. Qt marks an event as ambiguous when several active
    // shortcuts share the key, and a QAction does not trigger on such an event.
    int Frame = 0, Window = 0, Ambiguous = 0;
    QObject* FrameAction = nullptr;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      // Other events pass on to the action untouched.
      if (Event->type() != QEvent::Shortcut) return false;
      if (static_cast<QShortcutEvent*>(Event)->isAmbiguous()) ++Ambiguous;
      else ++(Watched == FrameAction ? Frame : Window);
      // True swallows the event, so the action behind it does not run.
      return true;
    }
  } catcher;
  catcher.FrameAction = open;
  open->installEventFilter(&catcher);
  // The window's action is found by its key and not by name; whichever of its actions holds Ctrl+O
  // is watched.
  for (QAction* action : window->actions())
    if (action->shortcut() == keys) action->installEventFilter(&catcher);
  QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(catcher.Ambiguous, 0);
  EXPECT_EQ(catcher.Window, 1);
  EXPECT_EQ(catcher.Frame, 0);
  // Removing a filter that was never installed does nothing, so the loop need not ask which
  // actions had it. It runs before the window and its actions go.
  for (QAction* action : window->actions()) action->removeEventFilter(&catcher);
  ASSERT_TRUE(frame_->CloseWindow(*window));
  EXPECT_EQ(open->shortcut(), keys) << "the frame's key again";
  open->removeEventFilter(&catcher);
}

} // namespace frametest
