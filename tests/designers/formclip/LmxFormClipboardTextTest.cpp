// The clipboard's text form of form controls: what a copy writes pastes back
// as equal controls (a grid with fresh column controls), names taken get
// 1, 2, ..., pasted controls move by (+20, +10) or to 10, and foreign or
// damaged text stops at its first bad line, keeping what came before.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/factory/LmxControlRegistry.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "designers/formeditor/LmxFormClipboardText.h"
#include "forms/model/LmxMask.h"
#include "forms/model/LmxMaskIO.h"
#include "foundation/hvUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiOwner.h"

using controls::ILmxMaskControl;
using controls::LmxControlClasses;
using controls::TLmxDataGrid;
using designers::FormClipboardText;
using designers::ParseFormClipboardText;
using designers::PasteFormClipboardText;

namespace {

// These tests send form controls through the clipboard's text and compare what comes back, then
// check which controls a copy or delete takes and where a paste goes. ClipTestWindow makes the
// source controls and receives the pastes, with its owner holding the components and its container
// giving the bounds for placement. Equality is judged by the bytes a control's element writes, so
// differences in any written property show up without naming the property. Deleting runs against
// DeleteRecordingHost, which notes the steps but frees nothing, and hand-built texts cover damaged
// and oversized input.
std::vector<uint8_t> ClipTestElementBytes(ILmxMaskControl& Control) {
  auto element = Control.CreateElement();
  Control.WriteProperties(*element);
  ThvMemoryStream stream;
  element->WriteToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// A designed window: an owner and a container of 400 x 300.
struct ClipTestWindow {
  ClipTestWindow() { container.resize(400, 300); }

  // ClassName must be registered, because the lookup result is dereferenced at once. Besides being
  // a child of container, the control is entered in owner, so it counts in the owner's
  // ComponentCount.
  ILmxMaskControl& Make(const char* ClassName, const std::string& Name, QRect Bounds) {
    ILmxMaskControl* control = (*LmxControlClasses().Find(ClassName))(&container, false);
    owner.Insert(dynamic_cast<platform::ui::TUiOwned&>(control->Widget()));
    control->Widget().setGeometry(Bounds);
    control->SetLmxName(Name);
    return *control;
  }
  // With null as the last argument a failed paste is reported only in the result's Error. The test
  // of foreign text passes a widget there instead and gets a message box as well.
  designers::TLmxPastedControls Paste(const QString& Text) {
    const std::string bytes = Text.toStdString();
    return PasteFormClipboardText(bytes, owner, container, LmxControlClasses(), nullptr);
  }

  QWidget container;
  // Declared after container and so destroyed before it, while the parent of the controls still
  // exists.
  platform::ui::TUiOwner owner;
};

// A grid of two columns (a header label and an edit each) read from its element.
TLmxDataGrid& ClipTestGrid(ClipTestWindow& Window) {
  // The columns are not added to the grid directly. The grid writes its element, the element's
  // sub-form gets new pages, and reading the element back builds the columns from them.
  auto& grid = static_cast<TLmxDataGrid&>(Window.Make("TLmxDataGrid", "Positionen", QRect(16, 24, 200, 100)).Widget());
  auto element = grid.CreateElement();
  grid.WriteProperties(*element);
  nvx::forms::TLmxMask& form = *element->SubForm();
  // Drops the pages the grid wrote itself, so that the two added below are the only ones.
  form.ClearPages();
  auto headers = std::make_unique<nvx::forms::TLmxMaskPage>();
  auto edits = std::make_unique<nvx::forms::TLmxMaskPage>();
  // Each pass adds one element to both pages, so a header and its edit share the same index, which
  // is how they meet in one column.
  for (const char* column : {"Artikel", "Menge"}) {
    auto header = std::make_unique<nvx::forms::TLmxLabelElement>();
    header->Name = std::string("Kopf") + column;
    header->Caption = column;
    headers->AddElement(std::move(header));
    auto edit = std::make_unique<nvx::forms::TLmxInputField>();
    edit->Name = column;
    edit->ColumnName = column;
    edits->AddElement(std::move(edit));
  }
  // The order of the pages matters: the headers' page comes first and gives the FormatControl of
  // the columns, the edits' page comes second and gives the EditControl.
  form.AddPage(std::move(headers));
  form.AddPage(std::move(edits));
  grid.ReadProperties(*element);
  return grid;
}

TEST(LmxFormClipboardText, CopiedControlsPasteBackEqual) {
  const char* classes[] = {"TLmxLabel", "TLmxFormulaLabel", "TLmxButton", "TLmxLine", "TLmxEdit",
                           "TLmxDBEdit", "TLmxCheckBox", "TLmxComboBox", "TLmxPageControl", "TLmxMemo"};
  for (const char* className : classes) {
    ClipTestWindow source;
    ILmxMaskControl& copied = source.Make(className, "Feld", QRect(40, 32, 120, 24));
    copied.SetColor(0x00FF00);
    const QString text = FormClipboardText({&copied});
    ASSERT_TRUE(text.startsWith("NorvexFormControls 59\n")) << className;

    // A second window, in which "Feld" is still free, so the pasted name can be compared
    // unchanged.
    ClipTestWindow target;
    const auto pasted = target.Paste(text);
    ASSERT_TRUE(pasted.Error.isEmpty()) << className << ": " << pasted.Error.toStdString();
    ASSERT_EQ(pasted.Controls.size(), 1u) << className;
    ILmxMaskControl& copy = *pasted.Controls[0];
    // typeid on a reference to a polymorphic object gives its dynamic type, so this compares the
    // real widget classes.
    EXPECT_EQ(typeid(copy.Widget()), typeid(copied.Widget())) << className;
    // The copied position (40, 32) moved by (+20, +10).
    EXPECT_EQ(copy.Widget().pos(), QPoint(60, 42)) << className;
    // Takes back the paste's shift, since the position is part of what the compared elements hold.
    copy.Widget().move(40, 32);
    // Equal to what a clone through an element gives (a control may fit its
    // height to its font when it reads an element).
    ILmxMaskControl& clone = *copied.Clone(&source.owner);
    EXPECT_EQ(ClipTestElementBytes(copy), ClipTestElementBytes(clone)) << className;
    EXPECT_EQ(copy.GetLmxName(), "Feld") << className;
  }
}

TEST(LmxFormClipboardText, GridPastesWithFreshColumnControlsOfEqualElements) {
  ClipTestWindow window;
  TLmxDataGrid& grid = ClipTestGrid(window);
  ASSERT_EQ(grid.DataGridColumns().Count(), 2);
  const auto pasted = window.Paste(FormClipboardText({&grid}));
  ASSERT_EQ(pasted.Controls.size(), 1u);
  auto& copy = dynamic_cast<TLmxDataGrid&>(pasted.Controls[0]->Widget());
  ASSERT_EQ(copy.DataGridColumns().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto& from = grid.DataGridColumns().GetColumn(i);
    const auto& to = copy.DataGridColumns().GetColumn(i);
    // New pointers show that the pasted columns have controls of their own and do not share those
    // of the source grid.
    EXPECT_NE(to.FormatControl(), from.FormatControl());
    EXPECT_NE(to.EditControl(), from.EditControl());
    // The column controls too belong to the owner given to the paste.
    EXPECT_EQ(to.FormatControl()->Owner(), &window.owner);
    EXPECT_EQ(ClipTestElementBytes(*to.FormatControl()), ClipTestElementBytes(*from.FormatControl()));
    EXPECT_EQ(ClipTestElementBytes(*to.EditControl()), ClipTestElementBytes(*from.EditControl()));
  }
  // The copy's columns live on when the source grid goes.
  delete &grid;
  // Reads through the copy after the source is gone. Column 1 is the second one, whose header
  // caption is "Menge".
  EXPECT_EQ(copy.DataGridColumns().GetColumn(1).FormatControl()->Caption(), "Menge");
}

TEST(LmxFormClipboardText, TakenNamesGetTheFirstFreeNumber) {
  ClipTestWindow window;
  ILmxMaskControl& copied = window.Make("TLmxEdit", "Name", QRect(0, 0, 80, 20));
  const QString text = FormClipboardText({&copied});
  // The original still holds "Name" in this window, so the first paste gets "Name1". That copy
  // stays, so pasting the same text again finds 1 taken and goes on to "Name2".
  EXPECT_EQ(window.Paste(text).Controls.at(0)->GetLmxName(), "Name1");
  EXPECT_EQ(window.Paste(text).Controls.at(0)->GetLmxName(), "Name2");
  // A free name stays as it is.
  ClipTestWindow other;
  EXPECT_EQ(other.Paste(text).Controls.at(0)->GetLmxName(), "Name");
}

TEST(LmxFormClipboardText, PastedControlsMoveOrGoTo10WhenOutside) {
  struct Case {
    QPoint From;
    QPoint To;
  };
  // The container is 400 x 300; positions even, as form units keep them.
  const Case cases[] = {
      {{0, 0}, {20, 10}},      {{380, 290}, {400, 300}}, {{382, 290}, {10, 300}},
      {{380, 292}, {400, 10}}, {{500, 500}, {10, 10}},
  };
  for (const Case& c : cases) {
    ClipTestWindow window;
    ILmxMaskControl& copied = window.Make("TLmxLabel", "Text", QRect(c.From, QSize(40, 20)));
    const auto pasted = window.Paste(FormClipboardText({&copied}));
    ASSERT_EQ(pasted.Controls.size(), 1u);
    EXPECT_EQ(pasted.Controls[0]->Widget().pos(), c.To) << c.From.x() << "," << c.From.y();
  }
}

TEST(LmxFormClipboardText, NothingToCopyGivesAnEmptyText) {
  EXPECT_EQ(FormClipboardText({}), QString());
  EXPECT_TRUE(FormClipboardText({}).isEmpty());
}

TEST(LmxFormClipboardText, ControlsAreWrittenInTheOrderGiven) {
  ClipTestWindow window;
  ILmxMaskControl& first = window.Make("TLmxButton", "Erster", QRect(0, 0, 80, 20));
  ILmxMaskControl& second = window.Make("TLmxLabel", "Zweiter", QRect(0, 40, 80, 20));
  // Passed in the reverse of their creation order, so a writer that followed the window's order
  // instead of the list would fail.
  const auto contents = ParseFormClipboardText(FormClipboardText({&second, &first}).toStdString());
  ASSERT_EQ(contents.Entries.size(), 2u);
  EXPECT_EQ(contents.Entries[0].ClassName, "TLmxLabel");
  EXPECT_EQ(contents.Entries[1].ClassName, "TLmxButton");
  EXPECT_EQ(contents.Entries[1].Element->Name, "Erster");
}

TEST(LmxFormClipboardText, ForeignTextStopsAtTheFirstBadLineAndKeepsWhatCameBefore) {
  ClipTestWindow source;
  ILmxMaskControl& label = source.Make("TLmxLabel", "Text", QRect(0, 0, 40, 20));
  const QString good = FormClipboardText({&label});
  // Section 1 is the line after the header, made of the class name, a space and the Base64
  // payload. The cases below recombine these parts so that each text differs from a good one in a
  // single respect.
  const QString goodLine = good.section('\n', 1, 1);
  const QString payload = goodLine.section(' ', 1);
  struct Case {
    const char* What;
    QString Text;
    // The number of controls made before the bad line: 0 when the header already fails, 1 when a
    // good line comes first. In the case of the unregistered class a good line also follows, and
    // it must not be read any more.
    size_t Kept;
  };
  const Case cases[] = {
      {"plain text", "Hallo Welt", 0},
      {"empty", "", 0},
      {"header of another version", "NorvexFormControls 58\n" + goodLine + "\n", 0},
      {"unregistered class", good + "TForm1 " + payload + "\n" + goodLine + "\n", 1},
      {"class of the grid's pack", good + "TcxGridLevel " + payload + "\n", 1},
      {"class and element disagree", good + "TLmxDataGrid " + payload + "\n", 1},
      {"no payload", good + "TLmxLabel\n", 1},
      {"not Base64", good + "TLmxLabel ***\n", 1},
      {"truncated element", good + "TLmxLabel " + payload.left(payload.size() / 2) + "\n", 1},
      {"bytes after the element", good + "TLmxLabel " + QString::fromLatin1((QByteArray::fromBase64(payload.toLatin1()) + "xx").toBase64()) + "\n", 1},
      {"unknown element type", good + "TLmxLabel " + QString::fromLatin1(QByteArray("\x40\x00", 2).toBase64()) + "\n", 1},
  };
  for (const Case& c : cases) {
    ClipTestWindow window;
    platform::ui::ModalDriver driver;
    // The answer has to be set before the paste, because the message box opens during that call
    // and would otherwise wait for a user.
    driver.AnswerMessage(platform::ui::IdOk);
    const std::string bytes = c.Text.toStdString();
    // The container is passed as the last argument, so the error is also shown in a message. One
    // record is expected per text, with the same words as Error.
    const auto pasted = PasteFormClipboardText(bytes, window.owner, window.container, LmxControlClasses(), &window.container);
    EXPECT_FALSE(pasted.Error.isEmpty()) << c.What;
    EXPECT_EQ(pasted.Controls.size(), c.Kept) << c.What;
    ASSERT_EQ(driver.Records().size(), 1u) << c.What;
    EXPECT_EQ(driver.Records()[0].Text, pasted.Error) << c.What;
    // Nothing but the kept controls was made.
    EXPECT_EQ(window.owner.ComponentCount(), static_cast<int>(c.Kept)) << c.What;
  }
}

TEST(LmxFormClipboardText, OversizedTextIsRefusedWhole) {
  std::string text(designers::kMaxClipboardTextBytes + 1, 'A');
  // Overwrites as many characters as it inserts, so the text keeps its length of one byte above
  // the limit while starting with a valid header.
  text.replace(0, designers::kFormClipboardHeader.size(), designers::kFormClipboardHeader);
  const auto contents = ParseFormClipboardText(text);
  EXPECT_TRUE(contents.Entries.empty());
  EXPECT_FALSE(contents.Error.isEmpty());
}

} // namespace

namespace {

// Records the steps of a deletion in the order they are asked for. DeleteControl notes only the
// name and leaves the widget alive, which lets several cases use the same controls one after
// another.
class DeleteRecordingHost : public designers::ILmxControlDeleteHost {
public:
  // PageControl may be null, and then no control counts as the window's page control.
  explicit DeleteRecordingHost(QWidget* PageControl) : pageControl_(PageControl) {}
  void DetachInspector() override { calls.push_back("Detach"); }
  void AttachInspector() override { calls.push_back("Attach"); }
  bool IsWindowPageControl(const QWidget& Control) override { return &Control == pageControl_; }
  void ClearWindowPageControl() override { calls.push_back("ClearPages"); }
  // Keeps selected in step with the deletion, because SelectionEmpty is answered from it. A widget
  // that is not in the list changes nothing.
  void Unselect(QWidget& Control) override { selected.erase(std::remove(selected.begin(), selected.end(), &Control), selected.end()); }
  void DeleteControl(ILmxMaskControl& Control) override { calls.push_back("Delete " + Control.GetLmxName()); }
  void RecreateWindowHandle() override { calls.push_back("Recreate"); }
  void SetModified(bool) override { calls.push_back("Modified"); }
  bool SelectionEmpty() override { return selected.empty(); }
  void SelectWindow() override { calls.push_back("SelectWindow"); }

  std::vector<QWidget*> selected;
  std::vector<std::string> calls;

private:
  QWidget* pageControl_;
};

TEST(LmxFormClipboardSelection, CopyAndDeleteTakeTheSelectionBackwardsWithoutTheWindow) {
  ClipTestWindow window;
  ILmxMaskControl& first = window.Make("TLmxLabel", "Erster", QRect(0, 0, 40, 20));
  ILmxMaskControl& pages = window.Make("TLmxPageControl", "Seiten", QRect(0, 40, 200, 100));
  QWidget* designed = &window.container;
  struct Case {
    const char* What;
    std::vector<QWidget*> Selection;
    std::vector<std::string> Copied;
    std::vector<std::string> Calls;
  };
  // The designed window itself is skipped, and the others are taken from last to first. Modified
  // appears only when a control was deleted, and an empty selection ends before the inspector is
  // even detached. The window's page control is cleared just before it is deleted, so that the
  // editor does not keep a pointer to a freed widget.
  const Case cases[] = {
      {"only the window", {designed}, {}, {"Detach", "Recreate", "Attach"}},
      {"nothing", {}, {}, {}},
      {"window and two controls",
       {designed, &first.Widget(), &pages.Widget()},
       {"Seiten", "Erster"},
       {"Detach", "ClearPages", "Delete Seiten", "Delete Erster", "Recreate", "Modified", "Attach"}},
  };
  for (const Case& c : cases) {
    const auto copied = designers::ControlsToCopy(c.Selection, *designed);
    std::vector<std::string> names;
    for (ILmxMaskControl* control : copied) names.push_back(control->GetLmxName());
    EXPECT_EQ(names, c.Copied) << c.What;
    if (c.Copied.empty()) {
      EXPECT_EQ(FormClipboardText(copied), QString()) << c.What;
    }

    DeleteRecordingHost host(&pages.Widget());
    // The host starts with the full selection. Where the window is part of it, it stays after the
    // controls are unselected, so SelectWindow is not expected in these cases.
    host.selected = c.Selection;
    // The returned count covers deleted controls only and so equals the number of copied ones: 0
    // for the window alone, 2 for the last case.
    EXPECT_EQ(designers::DeleteSelectedControls(host, c.Selection, *designed), static_cast<int>(c.Copied.size())) << c.What;
    EXPECT_EQ(host.calls, c.Calls) << c.What;
  }
}

TEST(LmxFormClipboardSelection, TheWindowIsSelectedWhenNothingIsLeft) {
  ClipTestWindow window;
  ILmxMaskControl& label = window.Make("TLmxLabel", "Text", QRect(0, 0, 40, 20));
  DeleteRecordingHost host(nullptr);
  host.selected = {&label.Widget()};
  EXPECT_EQ(designers::DeleteSelectedControls(host, {&label.Widget()}, window.container), 1);
  ASSERT_FALSE(host.calls.empty());
  // With its only entry unselected the selection is empty, so the window is selected, and as the
  // last step of all.
  EXPECT_EQ(host.calls.back(), "SelectWindow");
}

} // namespace

namespace {

TEST(LmxFormClipboardSelection, PasteGoesIntoTheSelectedPageOrTheWindow) {
  ClipTestWindow window;
  auto& pages = dynamic_cast<controls::TLmxPageControl&>(window.Make("TLmxPageControl", "Seiten", QRect(0, 0, 200, 100)).Widget());
  controls::TLmxTabSheet& first = pages.AddPage();
  controls::TLmxTabSheet& second = pages.AddPage();
  // Makes the second page active, so that the result for a page control cannot be mistaken for its
  // first page.
  pages.setCurrentIndex(1);
  ILmxMaskControl& onSheet = window.Make("TLmxLabel", "AufSeite", QRect(0, 0, 40, 20));
  onSheet.Widget().setParent(&first);
  ILmxMaskControl& onWindow = window.Make("TLmxLabel", "AufFenster", QRect(0, 0, 40, 20));
  auto& emptyPages =
      dynamic_cast<controls::TLmxPageControl&>(window.Make("TLmxPageControl", "Leer", QRect(0, 0, 200, 100)).Widget());
  QWidget* designed = &window.container;
  struct Case {
    const char* What;
    std::vector<QWidget*> Selection;
    QWidget* Container;
  };
  // The first entry of the selection decides: the control on the sheet wins over the label after
  // it, and the label on the window wins over the sheet after it. A page control without pages has
  // no sheet to offer, so the paste falls back to the window.
  const Case cases[] = {
      {"nothing", {}, designed},
      {"the window", {designed}, designed},
      {"a tab sheet", {&first}, &first},
      {"a control on a tab sheet", {&onSheet.Widget(), &onWindow.Widget()}, &first},
      {"a page control: its active page", {&pages}, &second},
      {"a page control without pages", {&emptyPages}, designed},
      {"a control on the window", {&onWindow.Widget(), &first}, designed},
  };
  // Compares addresses, because the container must be the very same widget.
  for (const Case& c : cases) EXPECT_EQ(&designers::PasteContainer(c.Selection, *designed), c.Container) << c.What;
}

} // namespace

namespace {

// A clipboard text of one page control element with PageCount empty pages.
std::string ClipTestPagesText(int PageCount) {
  // Builds the element directly and not through a control, so that even a text with very many
  // pages costs no widgets.
  nvx::forms::TLmxPageControlElement pages;
  pages.Name = "Seiten";
  for (int i = 0; i < PageCount; ++i) pages.AddPage(std::make_unique<nvx::forms::TLmxMaskPage>());
  ThvMemoryStream stream;
  // The type code has to stand in front of the element's own bytes, since the reader needs it to
  // know which element to create.
  nvx::forms::io::WriteI16(stream, pages.TypeCode);
  pages.WriteToStream(stream);
  const QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.GetSize()));
  return std::string(designers::kFormClipboardHeader) + "\nTLmxPageControl " + bytes.toBase64().toStdString() + "\n";
}

TEST(LmxFormClipboardText, ControlsOfTooManyPagesOrColumnsAreRefusedBeforeAnyWidgetIsMade) {
  // The limit itself still reads (no widgets made for this check).
  EXPECT_TRUE(ParseFormClipboardText(ClipTestPagesText(designers::kMaxClipboardNestedItems)).Error.isEmpty());
  // Together with the check above this fixes the limit as inclusive: kMaxClipboardNestedItems
  // pages are read, one more is refused. The case of 3 pages shows that the hand-built text also
  // pastes as a real page control.
  const std::pair<int, bool> cases[] = {{3, true}, {designers::kMaxClipboardNestedItems + 1, false}};
  for (const auto& [pageCount, accepted] : cases) {
    ClipTestWindow window;
    const auto pasted = PasteFormClipboardText(ClipTestPagesText(pageCount), window.owner, window.container,
                                               LmxControlClasses(), nullptr);
    EXPECT_EQ(pasted.Error.isEmpty(), accepted) << pageCount;
    // Has to stop the test on a mismatch, because the next check reads Controls[0].
    ASSERT_EQ(pasted.Controls.size(), accepted ? 1u : 0u) << pageCount;
    if (accepted) {
      EXPECT_EQ(dynamic_cast<controls::TLmxPageControl&>(pasted.Controls[0]->Widget()).PageCount(), pageCount);
    }
  }
}

} // namespace
