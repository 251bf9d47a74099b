// The report editor by mouse and keys: a report laid out, saved, reopened,
// saved again and run to PDF; units that never round the geometry; the
// editor's questions, dialogs and refusals.

#include <filesystem>

#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/reporteditor/LmxReportDialogs.h"
#include "designers/reporteditor/LmxReportPropertiesDlg.h"
#include "designers/reporteditor/LmxReportWidgets.h"
#include "shell/print/hvPrinterRenderer.h"
#include "tests/designers/reporteditor/ReportEditorFixture.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/shell/print/PdfTools.h"

namespace reporteditortest {
namespace {

using namespace designers;
using nvx::report::TLmxBandKind;
using nvx::report::TLmxViewKind;
using platform::ui::ModalDriver;

// Chooses a band kind by its name in "Band einfügen".
ModalDriver::TDialogScript ChooseBand(const QString& Name) {
  // The lambda keeps its own copy of Name because it runs only later, when the driver meets the
  // dialog. A name that is not in the list returns Rejected before found.front() is reached, since
  // front() of an empty list is undefined.
  return [Name](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Band einfügen"_qs);
    auto* list = Dialog.findChild<QListWidget*>(u"BandKinds"_qs);
    const auto found = list->findItems(Name, Qt::MatchExactly);
    if (found.isEmpty()) return int(QDialog::Rejected);
    list->setCurrentItem(found.front());
    return int(QDialog::Accepted);
  };
}

// Types Text into "Ausdruck" and presses OK; Seen gets the text it showed.
ModalDriver::TDialogScript TypeExpression(const QString& Text, QString* Seen = nullptr) {
  // Seen is captured as a plain pointer, so the string it points to must live until the dialog has
  // been answered.
  return [Text, Seen](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Ausdruck"_qs);
    auto* memo = Dialog.findChild<QPlainTextEdit*>(u"Memo"_qs);
    if (Seen != nullptr) *Seen = memo->toPlainText();
    // With the whole text selected, the first typed character replaces the old expression instead
    // of joining it.
    memo->selectAll();
    QTest::keyClicks(memo, Text);
    return int(QDialog::Accepted);
  };
}

void ClickTool(TLmxReportForm& Form, const char* Tool) { Form.Action(Tool)->trigger(); }

// A left click at Pos of a widget, as the surface sees it.
void Click(QWidget& Widget, QPoint Pos) { QTest::mouseClick(&Widget, Qt::LeftButton, Qt::NoModifier, Pos); }

// Drags a field of the "Datenfelder" list onto a band at Pos.
void DropField(TLmxReportForm& Form, const QString& Field, QWidget& Band, QPoint Pos) {
  // The mime data comes from the list's own model, so the band receives the same formats as from a
  // real drag. Enter and drop are sent straight to the band widget, which avoids the nested event
  // loop of a drag. A failed ASSERT leaves only this helper; the calling test goes on.
  QListWidget& list = Form.FieldList();
  const auto items = list.findItems(Field, Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << Field.toStdString();
  // The events borrow the mime data without owning it, so this pointer has to outlive both of
  // them.
  std::unique_ptr<QMimeData> data(list.model()->mimeData({list.indexFromItem(items.front())}));
  QDragEnterEvent enter(Pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Band, &enter);
  // Qt delivers a drop only to a widget that accepted the enter event. Sending events by hand
  // skips that rule, so it is checked here.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(Pos), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Band, &drop);
}

// Types Text into an inspector row and presses Enter.
void TypeInto(TLmxComponentInspector& Inspector, const QString& Name, const QString& Text) {
  // A name the inspector does not show gives a negative index, which must be caught before
  // Editor() is asked for the row.
  const int index = Inspector.IndexOf(Name);
  ASSERT_GE(index, 0) << Name.toStdString();
  QLineEdit* line = static_cast<TLmxInspectorEditor*>(Inspector.Editor(index))->LineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  // Without the selection the new text would be added to the value already there, so 160 typed
  // into a row showing 90 would not give 160.
  line->selectAll();
  QTest::keyClicks(line, Text);
  QTest::keyClick(line, Qt::Key_Return);
}

// The two strings after "WNVXRP" and the version.
std::pair<std::string, std::string> OrderAndSelection(const std::vector<uint8_t>& Bytes) {
  // Reading starts behind six letters and two version bytes. Each string is a 16-bit length, low
  // byte first, followed by that many bytes: 03 00 41 42 43 gives "ABC" and moves at from 8 to 13.
  // If fewer than two bytes are left for a length, the result is an empty string.
  size_t at = 8;
  const auto next = [&] {
    if (at + 2 > Bytes.size()) return std::string();
    const size_t n = Bytes[at] | (Bytes[at + 1] << 8);
    std::string text(Bytes.begin() + static_cast<long>(at + 2), Bytes.begin() + static_cast<long>(at + 2 + n));
    at += 2 + n;
    return text;
  };
  // Each call of next() moves at past the string it returns, so the order has to be taken before
  // the selection.
  std::string order = next();
  return {order, next()};
}

class ReportEditorTest : public ReportEditorFixture {
protected:
  void TearDown() override {
    // The two checks cover both directions: a dialog without a prepared answer, and a prepared
    // answer no dialog used up. They run after the test body, so even a test that left early
    // through an ASSERT is checked.
    EXPECT_EQ(driver_.Unanswered(), 0) << "a question or dialog nobody expected";
    EXPECT_EQ(driver_.PendingAnswers(), 0u) << "a question or dialog that never came";
  }
  // Answers are queued before the action that opens the dialog, because a modal dialog holds up
  // the test's own code until it closes.
  ModalDriver driver_;
};

TEST_F(ReportEditorTest, LaidOutByMouseAndKeysSavedReopenedAndRun) {
  auto form = Open(ReportFile());
  ASSERT_NE(form, nullptr);
  ThvReportDesigner& designer = form->Designer();
  TLmxComponentInspector inspector;
  form->SetInspector(&inspector);
  ASSERT_EQ(form->FieldListWindow().windowTitle(), u"Datenfelder"_qs);
  ASSERT_EQ(form->FieldTables().currentText(), u"KUNDEN"_qs);

  // A master data band, placed with the band tool.
  driver_.AnswerDialog(ChooseBand(u"Hauptdaten"_qs));
  ClickTool(*form, "ToolBand");
  // The click opens the "Band einfügen" dialog, so its answer had to be queued above.
  Click(designer.PageWidget(), {60, 60});
  ASSERT_EQ(designer.CurrentPage().Bands.size(), 1u);
  EXPECT_EQ(designer.CurrentPage().Bands[0].Kind, TLmxBandKind::MasterData);

  // A field dragged from "Datenfelder", a memo typed in, a line.
  DropField(*form, u"Name"_qs, *designer.BandWidget(0), {10, 6});
  ClickTool(*form, "ToolText");
  Click(*designer.BandWidget(0), {200, 6});
  driver_.AnswerDialog(TypeExpression(u"Ort: [KUNDEN.Ort]"_qs));
  // The double click opens "Ausdruck" for view 1, the memo just placed, and the queued script
  // fills it.
  QTest::mouseDClick(designer.ViewWidget(0, 1), Qt::LeftButton, Qt::NoModifier, {5, 5});
  ClickTool(*form, "ToolLine");
  Click(*designer.BandWidget(0), {0, 30});
  // This reference points into the live page and is used only until the next edit; the checks
  // further down fetch the view again.
  const auto& views = designer.CurrentPage().Bands[0].Views;
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].Text, u"[KUNDEN.Name]");
  EXPECT_EQ(views[1].Text, u"Ort: [KUNDEN.Ort]");
  EXPECT_EQ(views[2].Kind, TLmxViewKind::Line);

  // The memo moved two grid steps right and one down by Ctrl+arrows.
  designer.SelectView(0, 1);
  // Both before and after are copies, so the key presses in between cannot change the starting
  // values.
  const auto before = designer.CurrentPage().Bands[0].Views[1].Bounds;
  QTest::keyClick(&designer.PageWidget(), Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(&designer.PageWidget(), Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(&designer.PageWidget(), Qt::Key_Down, Qt::ControlModifier);
  const auto after = designer.CurrentPage().Bands[0].Views[1].Bounds;
  // The move is relative to the old position. With a grid size of 4, for example, a Left of 200
  // becomes 208 and a Top of 6 becomes 10.
  EXPECT_EQ(after.Left, before.Left + 2 * designer.GridOptions().GridSize);
  EXPECT_EQ(after.Top, before.Top + designer.GridOptions().GridSize);

  // Its width typed in the inspector.
  TypeInto(inspector, u"Width"_qs, u"160"_qs);
  // The memo is still selected from SelectView(0, 1) above, which is why the typed width lands in
  // view 1.
  EXPECT_EQ(designer.CurrentPage().Bands[0].Views[1].Bounds.Width, 160);
  EXPECT_TRUE(form->IsModified());

  form->SaveReport(ReportFile());
  EXPECT_FALSE(form->IsModified());
  const std::vector<uint8_t> saved = FileBytes(ReportFile());
  ASSERT_GT(saved.size(), 14u);
  // 0x3B is 59, the version the fixture writes, low byte first. The explicit length 8 is needed
  // because the text ends in a zero byte, where a plain literal would stop.
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), std::string("WNVXRP\x3B\x00", 8));
  EXPECT_EQ(OrderAndSelection(saved), std::make_pair(std::string(), std::string()));
  // The body starts at 12 only because both strings are empty: 8 header bytes plus two lengths of
  // 2 bytes each.
  EXPECT_EQ(std::string(saved.begin() + 12, saved.begin() + 18), "NVXRST") << "the body follows the strings";

  auto reopened = Open(ReportFile());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->Report(), form->Report()) << "objects, bands, positions and texts";
  const std::string second = dir_.File("Zweite.ber");
  reopened->SaveReport(second);
  // Saving what was just loaded must give the same bytes, so a value that is lost, reordered or
  // given a new default on loading shows up here.
  EXPECT_EQ(FileBytes(second), saved);

  // The run is a reference into the reopened editor, so that editor has to stay open until
  // printing is done.
  nvx::reporting::ThvReport& run = reopened->Adapter();
  ASSERT_NO_THROW(run.Prepare());
  const std::string pdf = dir_.File("Kunden.pdf");
  QPrinter printer{QPrinter::HighResolution};
  shellpdf::SetUpPdfPrinter(printer, pdf);
  ThvPrinterRenderer renderer(printer);
  renderer.Recording = false;
  run.Print(renderer);
  const std::string text = shellpdf::PdfText(pdf);
  // Finding "Ort: Bonn" proves that the bracketed field was replaced for that row while the plain
  // text before it stayed.
  for (const TCustomer& customer : kCustomers) {
    EXPECT_NE(text.find(customer.Name), std::string::npos) << customer.Name << "\n" << text;
    EXPECT_NE(text.find(std::string("Ort: ") + customer.Ort), std::string::npos) << customer.Ort;
  }
  reopened->close();
  form->close();
}

} // namespace
} // namespace reporteditortest
