// The report editor's commands and questions: units that never round the
// geometry, the inspector with nothing selected, the expression dialog on a
// double click, runs after the save question, report properties, the close
// question, refused files and pictures that cannot be loaded.

#include <filesystem>
#include <set>

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/reporteditor/LmxReportPropertiesDlg.h"
#include "designers/reporteditor/LmxReportWidgets.h"
#include "platform/ui/DialogService.h"
#include "tests/designers/reporteditor/ReportEditorFixture.h"

namespace reporteditortest {
namespace {

using namespace designers;
using nvx::report::TLmxBandKind;
using nvx::report::TLmxViewKind;
using platform::ui::ModalDriver;

// Drives a whole report editor form through its actions, keys and mouse, and checks the report
// model, the saved file and the questions asked on the way. Each modal dialog or message is
// answered by a driver whose answers must be queued before the action that opens it, because the
// action returns only once the dialog is closed. Most tests start from the same laid-out and saved
// report, which begins unmodified, so that a modified flag seen later comes from the test's own
// steps. The end of each test checks that questions and queued answers matched exactly.
class ReportEditorCommandsTest : public ReportEditorFixture {
protected:
  void TearDown() override {
    EXPECT_EQ(driver_.Unanswered(), 0) << "a question or dialog nobody expected";
    EXPECT_EQ(driver_.PendingAnswers(), 0u) << "a question or dialog that never came";
  }
  // An editor over a saved report: a master band with two memos and a line.
  std::unique_ptr<TLmxReportForm> OpenLaidOut() {
    auto form = Open(ReportFile());
    EXPECT_NE(form, nullptr);
    ThvReportDesigner& d = form->Designer();
    d.InsertBand(TLmxBandKind::MasterData);
    d.InsertView(TLmxViewKind::Text, 0, {10, 3}, u"[KUNDEN.Name]"_qs);
    d.InsertView(TLmxViewKind::Text, 0, {150, 9}, u"[KUNDEN.Ort]"_qs);
    d.InsertView(TLmxViewKind::Line, 0, {0, 30});
    form->SaveReport(ReportFile());
    return form;
  }
  // Returns a reference into the current page, so it must be read again, not kept, once views have
  // been added or removed. It looks at the first band only.
  static const nvx::report::TLmxRect& Bounds(TLmxReportForm& Form, int View) {
    return Form.Designer().CurrentPage().Bands[0].Views[static_cast<size_t>(View)].Bounds;
  }
  // The messages asked, as "caption: text".
  std::vector<QString> Messages() const {
    std::vector<QString> texts;
    for (const auto& record : driver_.Records()) {
      if (record.Kind == platform::ui::TModalRequestKind::Message)
        texts.push_back(record.Caption + u": "_qs + record.Text);
    }
    return texts;
  }
  ModalDriver driver_;
};

TEST_F(ReportEditorCommandsTest, InchUnitMovesAndAlignsByPixelsAndKeepsThemSaved) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  // The handler runs inside the trigger call below, while the dialog is open; its return value
  // becomes the dialog's result.
  driver_.AnswerDialog([](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Berichteditor-Einstellungen"_qs);
    for (auto* radio : Dialog.findChildren<QRadioButton*>()) {
      if (radio->text() == u"Inches"_qs || radio->text() == u"8 Pixel"_qs) radio->setChecked(true);
    }
    return int(QDialog::Accepted);
  });
  form->Action("ActEditorOptions")->trigger();
  ASSERT_EQ(d.GridOptions().Unit, TLmxReportUnit::Inches);
  ASSERT_EQ(d.GridOptions().GridSize, 8);

  d.SelectView(0, 1);
  // A copy, since the key press changes the rectangle it is compared with.
  const auto start = Bounds(*form, 1);
  QTest::keyClick(&d.PageWidget(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Bounds(*form, 1).Left, start.Left + 8) << "one grid step, not a whole inch";
  EXPECT_EQ(Bounds(*form, 1).Top, start.Top);

  // The two memos (left 12 and 160, top 4 and 8 pixels): whole inches would be 0.
  d.SelectView(0, 0);
  // Two adapters mean that the next key and the align actions work on both memos at once.
  d.Surface().AddToSelection(*d.ViewWidget(0, 1));
  ASSERT_EQ(d.Adapters().size(), 2u);
  // Shift with an arrow key resizes where Ctrl moves. The memos are 120 wide, and one grid step of
  // 8 leaves 112.
  QTest::keyClick(&d.PageWidget(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(Bounds(*form, 0).Width, 112) << "Shift+Left narrows by one step";
  EXPECT_EQ(Bounds(*form, 1).Width, 112);
  // Both memos end at the leftmost edge, 12, rather than at a position rounded to the unit; the
  // same goes for the top edge at 4.
  form->Action("ActAlignLeft")->trigger();
  EXPECT_EQ(Bounds(*form, 0).Left, 12);
  EXPECT_EQ(Bounds(*form, 1).Left, 12);
  form->Action("ActAlignTop")->trigger();
  EXPECT_EQ(Bounds(*form, 0).Top, 4);
  EXPECT_EQ(Bounds(*form, 1).Top, 4);
  EXPECT_EQ(Bounds(*form, 2), (nvx::report::TLmxRect{0, 32, 120, 0})) << "the line was not selected";

  // Copied before saving and compared as a whole with the reopened report, so rounding in any side
  // of any view would show up, not just in the sides checked above.
  const auto view = d.CurrentPage().Bands[0].Views;
  form->SaveReport(ReportFile());
  auto reopened = Open(ReportFile());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->Designer().CurrentPage().Bands[0].Views, view);
}

TEST_F(ReportEditorCommandsTest, NothingSelectedShowsThePageAndAlignmentDoesNothing) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  TLmxComponentInspector inspector;
  form->SetInspector(&inspector);
  d.SelectView(0, 0);
  ASSERT_GE(inspector.IndexOf(u"DataField"_qs), 0);
  // With nothing selected the adapter list is not empty: it holds a single adapter for the page,
  // and the inspector's rows change with it.
  QTest::keyClick(&d.PageWidget(), Qt::Key_Escape);
  ASSERT_EQ(d.Adapters().size(), 1u) << "Escape deselects";
  EXPECT_NE(dynamic_cast<TfrPageAsInspectable*>(d.Adapters().front().get()), nullptr);
  EXPECT_GE(inspector.IndexOf(u"PaperFormat"_qs), 0);
  EXPECT_EQ(inspector.IndexOf(u"DataField"_qs), -1);

  const auto before = form->Report();
  for (const char* action :
       {"ActAlignLeft", "ActAlignBottom", "ActAlignHorizontal", "ActMoveRight", "ActNarrowElement"}) {
    form->Action(action)->trigger();
    EXPECT_EQ(form->Report(), before) << action;
    EXPECT_FALSE(form->IsModified()) << action;
  }
  // Runs after the loop because it sets the modified flag, which the loop expects to stay clear.
  form->Action("ActSizeWidthMax")->trigger();
  EXPECT_EQ(form->Report(), before);
  EXPECT_TRUE(form->IsModified()) << "the size actions only mark the report modified";
  // The report is marked modified although its content is the same, so closing asks; No closes
  // without saving.
  driver_.AnswerMessage(platform::ui::IdNo);
  form->close();
}

// The dialog must show the text of the memo that was clicked, the second one, although no
// selection was made before.
TEST_F(ReportEditorCommandsTest, DoubleClickOnOneMemoEditsItsText) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  QString shown;
  driver_.AnswerDialog([&shown](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Ausdruck"_qs);
    shown = Dialog.findChild<QPlainTextEdit*>(u"Memo"_qs)->toPlainText();
    return int(QDialog::Rejected);
  });
  QTest::mouseDClick(d.ViewWidget(0, 1), Qt::LeftButton, Qt::NoModifier, {4, 4});
  EXPECT_EQ(shown, u"[KUNDEN.Ort]"_qs);
  EXPECT_FALSE(form->IsModified()) << "cancelled";

  // Two selected: a double click opens nothing.
  d.SelectAll();
  QTest::mouseDClick(d.ViewWidget(0, 0), Qt::LeftButton, Qt::ShiftModifier, {4, 4});
  // The one record is the dialog from the first double click. An unexpected second one would also
  // be caught in TearDown.
  EXPECT_EQ(driver_.Records().size(), 1u);
}

// The cases run on one form in turn. Answering No must stop the run, while Yes saves first, so the
// form is unmodified by the time the run has been reported.
TEST_F(ReportEditorCommandsTest, RunsAfterTheSaveQuestion) {
  struct TCase {
    const char* Name;
    bool Modified;
    int Answer;              // 0: no question expected
    Qt::KeyboardModifiers Modifiers;
    bool Runs;
    bool Preview;
  } cases[] = {
      {"unmodified F9", false, 0, Qt::NoModifier, true, true},
      {"modified, No", true, platform::ui::IdNo, Qt::NoModifier, false, false},
      {"modified, Yes", true, platform::ui::IdYes, Qt::NoModifier, true, true},
      {"modified, Yes, Shift+F9 prints", true, platform::ui::IdYes, Qt::ShiftModifier, true, false},
  };
  auto form = OpenLaidOut();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::pair<bool, bool>> runs;
    // The callback holds a reference to this round's list, so it is replaced in each round, and
    // once more after the loop, before the old list is gone.
    form->OnRun = [&runs](TLmxReportForm&, bool Preview, bool Debug) { runs.emplace_back(Preview, Debug); };
    if (c.Modified) form->Designer().SetModified(true);
    if (c.Answer != 0) driver_.AnswerMessage(c.Answer);
    const size_t asked = driver_.Records().size();
    QTest::keyClick(&form->Designer().PageWidget(), Qt::Key_F9, c.Modifiers);
    EXPECT_EQ(driver_.Records().size(), asked + (c.Answer != 0 ? 1 : 0));
    if (c.Answer != 0) {
      EXPECT_EQ(driver_.Records().back().Text,
                u"Der Bericht wurde geändert und muss vor dem Ausführen gespeichert werden. Fortfahren?"_qs);
    }
    // Stops the test here when the count is wrong, because front() on an empty list is undefined.
    ASSERT_EQ(runs.size(), c.Runs ? 1u : 0u);
    if (c.Runs) {
      EXPECT_EQ(runs.front(), std::make_pair(c.Preview, false));
      EXPECT_FALSE(form->IsModified()) << "saved before the run";
    }
  }
  std::vector<std::pair<bool, bool>> runs;
  form->OnRun = [&runs](TLmxReportForm&, bool Preview, bool Debug) { runs.emplace_back(Preview, Debug); };
  form->Action("ActDebug")->trigger();
  EXPECT_EQ(runs, (std::vector<std::pair<bool, bool>>{{true, true}}));
  // The answer is queued only if closing will ask, as one left over would fail TearDown.
  if (form->IsModified()) driver_.AnswerMessage(platform::ui::IdNo);
  form->close();
}

// The cases overwrite each other on the same form: the second one clears the selection set by the
// first, so it is also tested that an emptied condition gets saved.
TEST_F(ReportEditorCommandsTest, ReportPropertiesSetSelectionAndSortOrder) {
  struct TCase {
    const char* Choice;  // the sort entry's caption
    const char* Selection;
    const char* Stored;
  } cases[] = {{"NachName", "Ort = 'Bonn'", "NachName"}, {"Markierung", "", "Markierung"}, {"", "Name <> ''", ""}};
  auto form = OpenLaidOut();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Choice);
    QStringList captions;
    driver_.AnswerDialog([&](QDialog& Dialog) {
      EXPECT_EQ(Dialog.windowTitle(), u"Bericht-Eigenschaften"_qs);
      auto& dialog = static_cast<TLmxReportPropertiesDialog&>(Dialog);
      for (int i = 0; i < dialog.SortList->topLevelItemCount(); ++i)
        captions.append(dialog.SortList->topLevelItem(i)->text(0));
      dialog.SelectionEdit->setText(QString::fromUtf8(c.Selection));
      // The entry is chosen by its caption, and the caption is also what gets stored as the order,
      // as the check after reopening shows.
      for (int i = 0; i < dialog.SortList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = dialog.SortList->topLevelItem(i);
        if (item->text(0) == QString::fromUtf8(c.Choice)) dialog.SortList->setCurrentItem(item);
      }
      return int(QDialog::Accepted);
    });
    form->Action("ActReportOptions")->trigger();
    // The list was filled by the handler during the trigger call. The two fixed entries come
    // first, before the fields.
    EXPECT_EQ(captions.mid(0, 2), (QStringList{QString(), u"Markierung"_qs}));
    EXPECT_TRUE(captions.contains(u"NachName"_qs)) << captions.join(u',').toStdString();
    EXPECT_TRUE(form->IsModified());
    form->SaveReport(ReportFile());
    auto reopened = Open(ReportFile());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Adapter().Order, c.Stored);
    EXPECT_EQ(reopened->Adapter().Selection, c.Selection);
  }
  // The stored order comes back selected.
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& dialog = static_cast<TLmxReportPropertiesDialog&>(Dialog);
    // An order that is set but empty differs from no order at all, hence the comparison with a
    // filled optional. The last case above had stored the empty one.
    EXPECT_EQ(dialog.SortOrder(), std::optional<QString>(QString())) << "the empty order";
    return int(QDialog::Rejected);
  });
  form->Action("ActReportOptions")->trigger();
}

// Each round saves its layout first and takes the file's bytes after that, so that only the answer
// to the question can make them differ.
TEST_F(ReportEditorCommandsTest, CloseQuestion) {
  struct TCase {
    int Answer;
    bool Closes;
    bool Written;
  } cases[] = {
      {platform::ui::IdCancel, false, false}, {platform::ui::IdNo, true, false}, {platform::ui::IdYes, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    auto form = OpenLaidOut();
    const auto saved = FileBytes(ReportFile());
    form->Designer().SelectView(0, 0);
    form->Designer().MoveOrResizeSelection(Qt::Key_Right, false);
    driver_.AnswerMessage(c.Answer);
    // The form deletes itself when it closes, so the unique_ptr has to let go of it first, or it
    // would be deleted twice. The QPointer turns null once the form is gone.
    QPointer<TLmxReportForm> guard(form.release());
    guard->close();
    EXPECT_EQ(driver_.Records().back().Text, u"Änderungen an Kunden.Liste speichern?"_qs);
    EXPECT_EQ(driver_.Records().back().Caption, u"Bestätigen"_qs);
    // No event loop runs in the test, so the pending deletion must be delivered by hand before the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(guard.isNull(), c.Closes);
    EXPECT_EQ(FileBytes(ReportFile()) != saved, c.Written);
    // After Cancel the form is still alive and nobody owns it any more, so the test deletes it
    // itself.
    if (guard) {
      guard->Designer().SetModified(false);
      delete guard.data();
    }
  }
}

// A file that cannot be read must yield no form and one error message, and its bytes must stay
// untouched, so that trying to open it in the editor costs the user nothing.
TEST_F(ReportEditorCommandsTest, RefusedFilesOpenNoEditorAndStayAsTheyAre) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Reason;
  } cases[] = {
      {"foreign body",
       {'W', 'N', 'V', 'X', 'R', 'P', 59, 0, 0, 0, 0, 0, 'F', 'R', 'F', '2', 1, 2, 3},
       "anderen Programm"},
      {"damaged body", {'W', 'N', 'V', 'X', 'R', 'P', 59, 0, 0, 0, 0, 0, 'N', 'V', 'X', 'R', 'S', 'T', 1, 0, 9}, ""},
      {"not a report", {'W', 'N', 'V', 'X', 'M', 'S', 59, 0}, "Unbekannter Typ"},
      {"cut string", {'W', 'N', 'V', 'X', 'R', 'P', 59, 0, 40, 0, 'N'}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir_.File(std::string(c.Name) + ".ber");
    WriteBytes(file, c.Bytes);
    driver_.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(Open(file), nullptr);
    // Guards the back() call on the next line, which needs at least one message.
    ASSERT_FALSE(Messages().empty());
    const QString message = Messages().back();
    EXPECT_TRUE(message.startsWith(u"Fehler: Der Bericht "_qs)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.Reason))) << message.toStdString();
    EXPECT_EQ(FileBytes(file), c.Bytes);
  }
}

// The good file comes first on purpose: the two failing ones, one damaged and one absent, then
// have a picture that they could wrongly clear.
TEST_F(ReportEditorCommandsTest, PictureThatCannotBeLoadedKeepsThePreviousOne) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  d.InsertView(TLmxViewKind::Picture, 0, {300, 0});
  const std::string good = dir_.File("gut.bmp");
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(good)));
  const std::string bad = dir_.File("kaputt.bmp");
  WriteBytes(bad, {'B', 'M', 1, 2, 3});
  struct TCase {
    std::string File;
    bool Loads;
  } cases[] = {{good, true}, {bad, false}, {dir_.File("fehlt.jpg"), false}};
  // The picture just inserted is the selected object, so the first adapter belongs to it. The
  // adapter is owned by the designer and is only borrowed here.
  auto* picture = dynamic_cast<TfrPictureViewAsInspectable*>(d.Adapters().front().get());
  ASSERT_NE(picture, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const auto before = picture->View->PictureData;
    driver_.AnswerOpenFile(QString::fromStdString(c.File));
    // A failed load brings up a second modal step, the error message, after the file dialog.
    // Queuing it for the good file would leave an answer over.
    if (!c.Loads) driver_.AnswerMessage(platform::ui::IdOk);
    bool callDefault = true;
    EXPECT_EQ(picture->CallEditor(u"Picture"_qs, callDefault), c.Loads);
    // The row's editor counts as dealt with even when loading fails; only the return value tells
    // whether the picture changed.
    EXPECT_FALSE(callDefault);
    if (c.Loads) {
      // The file's bytes are stored as they are, not re-encoded from a decoded image.
      EXPECT_EQ(picture->View->PictureData, FileBytes(c.File));
    } else {
      EXPECT_EQ(picture->View->PictureData, before);
      EXPECT_TRUE(Messages().back().startsWith(u"Fehler: Fehler beim Laden des Bildes.\r\n"_qs));
      EXPECT_GT(Messages().back().size(), QString(u"Fehler: Fehler beim Laden des Bildes.\r\n"_qs).size())
          << "with the cause";
    }
  }
  QString shown = picture->GetPropertyText(u"Picture"_qs);
  picture->GetValue(u"Picture"_qs, shown);
  EXPECT_EQ(shown, u"(Bild)"_qs);
  driver_.AnswerMessage(platform::ui::IdNo);
  form->close();
}

// Although CallEditor is called on one adapter, the change must reach every selected memo. This is
// tried with a text dialog, a colour dialog and an input box, followed by undo.
TEST_F(ReportEditorCommandsTest, EditorsOfTheRowsChangeEverySelectedMemo) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  TLmxComponentInspector inspector;
  form->SetInspector(&inspector);
  d.SelectView(0, 0);
  d.Surface().AddToSelection(*d.ViewWidget(0, 1));
  ASSERT_EQ(inspector.InstanceCount(), 2);
  for (const char* label : {"Formel", "Format", "Textausrichtung", "HöheAnpassen", "Rahmenlinien"}) {
    bool found = false;
    for (int i = 0; i < inspector.RowCount(); ++i)
      found = found || inspector.Row(i)->DisplayName == QString::fromUtf8(label);
    EXPECT_TRUE(found) << label;
  }
  // The cast holds because both selected objects are memos. The reference is not used after the
  // undo further down, where the adapter list may have changed.
  auto& first = static_cast<TfrViewAsInspectable&>(*d.Adapters().front());
  QString seen;
  driver_.AnswerDialog([&seen](QDialog& Dialog) {
    seen = Dialog.findChild<QPlainTextEdit*>(u"Memo"_qs)->toPlainText();
    Dialog.findChild<QPlainTextEdit*>(u"Memo"_qs)->setPlainText(u"[KUNDEN.Nr]"_qs);
    return int(QDialog::Accepted);
  });
  bool callDefault = true;
  EXPECT_TRUE(first.CallEditor(u"DataField"_qs, callDefault));
  EXPECT_FALSE(callDefault);
  EXPECT_EQ(seen, u"[KUNDEN.Ort]"_qs) << "the first adapter: the selection in reverse page order";
  for (const auto& view : d.CurrentPage().Bands[0].Views) {
    // The line view was not selected and carries no such text, so it is skipped.
    if (view.Kind == TLmxViewKind::Text) {
      EXPECT_EQ(view.Text, u"[KUNDEN.Nr]");
    }
  }
  driver_.AnswerDialog([](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Farbauswahl"_qs);
    static_cast<TLmxColorDialog&>(Dialog).SetColor(0x0000FF);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(first.CallEditor(u"FillColor"_qs, callDefault));
  for (const auto& view : d.CurrentPage().Bands[0].Views) {
    if (view.Kind != TLmxViewKind::Text) continue;
    // Picking a colour also turns the fill on; setting the colour alone would leave a memo
    // unfilled.
    EXPECT_TRUE(view.Filled);
    EXPECT_EQ(view.FillColor, 0x0000FFu);
  }
  driver_.AnswerInput(u"#,##0.00"_qs);
  EXPECT_TRUE(first.CallEditor(u"DisplayFormat"_qs, callDefault));
  EXPECT_EQ(first.GetPropertyText(u"DisplayFormat"_qs), u"#,##0.00"_qs);
  EXPECT_EQ(d.Adapters().back()->GetPropertyText(u"DisplayFormat"_qs), u"#,##0.00"_qs);
  // An empty optional plays the cancelled input box. The format set before has to stay, so the
  // undo that follows takes back that one.
  driver_.AnswerInput(std::nullopt);
  EXPECT_FALSE(first.CallEditor(u"DisplayFormat"_qs, callDefault)) << "cancelled";
  form->Action("ActEditUndo")->trigger();
  // The undo may leave nothing selected, and the check for an empty list keeps front() from being
  // called then.
  EXPECT_TRUE(d.Adapters().empty() || d.Adapters().front()->GetPropertyText(u"DisplayFormat"_qs).isEmpty())
      << "one undo step for both memos";

  // Delete with the inspector's edit focused deletes one character there.
  d.SelectView(0, 0);
  auto* name = static_cast<TLmxInspectorEditor*>(inspector.Editor(inspector.IndexOf(u"Name"_qs)))->LineEdit();
  ASSERT_NE(name, nullptr);
  inspector.show();
  // Keyboard focus only counts inside the active window, and the delete action depends on which
  // widget has the focus. The assertion on focusWidget makes sure of that before the action runs.
  QApplication::setActiveWindow(&inspector);
  name->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), name);
  name->setCursorPosition(0);
  form->Action("ActEditDelete")->trigger();
  EXPECT_EQ(name->text(), u"emo1"_qs);
  EXPECT_EQ(d.CurrentPage().Bands[0].Views.size(), 3u) << "no view deleted";
  inspector.hide();
  driver_.AnswerMessage(platform::ui::IdNo);
  form->close();
}

// Two changes, a move and a deletion, are taken back one at a time. After the first undo the view
// is back but still in its moved place, so the report must differ from the layout; the second undo
// restores it completely.
TEST_F(ReportEditorCommandsTest, UndoRestoresTheLastChange) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  const auto laidOut = form->Report();
  d.SelectView(0, 1);
  QTest::keyClick(&d.PageWidget(), Qt::Key_Down, Qt::ControlModifier);
  form->Action("ActEditDelete")->trigger();
  ASSERT_EQ(d.CurrentPage().Bands[0].Views.size(), 2u);
  QTest::keyClick(&d.PageWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(d.CurrentPage().Bands[0].Views.size(), 3u);
  EXPECT_NE(form->Report(), laidOut);
  form->Action("ActEditUndo")->trigger();
  EXPECT_EQ(form->Report(), laidOut);
  // Undoing everything restores the content but not the unmodified state, so closing still asks.
  driver_.AnswerMessage(platform::ui::IdNo);
  form->close();
}

// A smoke test of the painting: it compares no reference image and only requires enough different
// colours. The picture is also written to the working directory.
TEST_F(ReportEditorCommandsTest, GrabOfTheEditorWithBandsAndObjects) {
  auto form = OpenLaidOut();
  ThvReportDesigner& d = form->Designer();
  d.InsertBand(TLmxBandKind::ReportSummary);
  d.InsertView(TLmxViewKind::Text, 1, {8, 8}, u"Kunden: 3"_qs);
  d.SelectView(0, 0);
  form->resize(1000, 700);
  const QImage grab = form->grab().toImage();
  ASSERT_FALSE(grab.isNull());
  grab.save(QString::fromStdString((std::filesystem::current_path() / "report-editor.png").string()));
  std::set<QRgb> colours;
  // Every fourth pixel in both directions is enough to count colours and reads only a sixteenth of
  // the image.
  for (int y = 0; y < grab.height(); y += 4) {
    for (int x = 0; x < grab.width(); x += 4) colours.insert(grab.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 8u) << "not blank";
  driver_.AnswerMessage(platform::ui::IdNo);
  form->close();
}

} // namespace
} // namespace reporteditortest
