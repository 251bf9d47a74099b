// The error and macro dialogs: captions and help topics from the error
// number, the callers' filling, and the macro list, scripted by the modal
// driver.

#include "shell/dialogs/LmxErrorDlgs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "api/dataset/NvxDataSetErrors.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyModule.h"

namespace shell::dialogs {
namespace {

// Stands in for the help system and notes each topic asked for, so a test can compare them without
// any help being opened. ShowTopic returns true, which reports the topic as shown.
class TRecordingHelpRouter : public platform::ui::HelpRouter {
public:
  QString HelpFile() const override { return file_; }
  void SetHelpFile(const QString& FileName) override { file_ = FileName; }
  bool ShowContents() override { return false; }
  bool ShowTopic(const QString& Topic) override {
    Topics.append(Topic);
    return true;
  }
  QStringList Topics;

private:
  QString file_;
};

TEST(ErrorDialogTest, CaptionAndHelpTopicShowTheEngineNumber) {
  struct TCase {
    const char* Title;
    int Number;
    const char* Caption;
    const char* Topic;
  };
  // The sign is dropped in both texts, but only the help topic is filled up to three digits: -5
  // gives [5] and ctxErr005. Longer numbers are not cut, so -1234 gives ctxErr1234, and 0 is shown
  // like any other number.
  for (const TCase& c : {TCase{"Laufzeitfehler", -5, "Laufzeitfehler [5]", "ctxErr005"},
                         TCase{"Fehler beim Übersetzen", -123, "Fehler beim Übersetzen [123]", "ctxErr123"},
                         TCase{"Laufzeitfehler", -1234, "Laufzeitfehler [1234]", "ctxErr1234"},
                         TCase{"Laufzeitfehler", 0, "Laufzeitfehler [0]", "ctxErr000"}}) {
    SCOPED_TRACE(c.Caption);
    TLmxNorscriptErrorDialog dialog;
    TRecordingHelpRouter router;
    dialog.SetHelpRouter(&router);
    dialog.SetTitle(QString::fromUtf8(c.Title));
    dialog.SetErrorNumber(c.Number);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.Caption));
    // A real click on the button, so the way from the button through the dialog to the router is
    // tested along with the topic.
    QTest::mouseClick(dialog.HelpButton, Qt::LeftButton);
    EXPECT_EQ(router.Topics, QStringList{QString::fromUtf8(c.Topic)});
  }
}

TEST(ErrorDialogTest, StartsEmptyAndTheLastSetterWins) {
  TLmxNorscriptErrorDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Norscript Fehler");
  EXPECT_EQ(dialog.Line(), 0);
  EXPECT_EQ(dialog.Column(), 0);
  EXPECT_EQ(dialog.ErrorNumber(), 0);
  EXPECT_EQ(dialog.PositionLabel->text(), "Position:");
  // With no router set the request is answered with false instead of failing.
  EXPECT_FALSE(dialog.ShowHelp()) << "no router";

  // Title and number may be set in either order, since each setter builds the caption anew from
  // both. Here the number comes first and still appears behind the later title.
  dialog.SetErrorNumber(-7);
  dialog.SetTitle("Laufzeitfehler");
  EXPECT_EQ(dialog.windowTitle(), "Laufzeitfehler [7]");
  dialog.SetErrorNumber(-9);
  EXPECT_EQ(dialog.windowTitle(), "Laufzeitfehler [9]") << "the number set after the title";
  dialog.SetLine(12);
  // The label changes from its neutral text as soon as one of the two values is set, and the other
  // is shown as 0 until it follows.
  EXPECT_EQ(dialog.PositionLabel->text(), "Zeile 12, Spalte 0");
  dialog.SetColumn(4);
  EXPECT_EQ(dialog.PositionLabel->text(), "Zeile 12, Spalte 4");
}

TEST(ErrorDialogTest, CallersFillCompileAndRuntimeErrors) {
  TLmxNorscriptErrorDialog dialog;
  // The reason shown is the last argument with a full stop added; the general "text" does not
  // appear in it. The source line is trimmed, while the column stays the one given with the error.
  dialog.FillCompileError(EEasyCompiler(-5, "text", "Kunden.mod", 3, 8, "  x := ;  ", "Ausdruck erwartet"));
  EXPECT_EQ(dialog.windowTitle(), "Fehler beim Übersetzen [5]");
  EXPECT_EQ(dialog.ReasonMemo->toPlainText(), "Ausdruck erwartet.");
  EXPECT_EQ(dialog.ErrorLineEdit->text(), "x := ;") << "without surrounding blanks";
  EXPECT_EQ(dialog.ModulEdit->text(), "Kunden.mod");
  EXPECT_EQ(dialog.PositionLabel->text(), "Zeile 3, Spalte 8");

  // The runtime error takes its arguments in another order than the compile error: source line,
  // line, column and only then the module. The same dialog is filled again, so each field must
  // replace what the compile error left there.
  dialog.FillRuntimeError(EEasyRuntime(-42, "text", "a := 1 / 0", 7, 6, "Rechnungen.mod", "Division durch 0"));
  EXPECT_EQ(dialog.windowTitle(), "Laufzeitfehler [42]");
  EXPECT_EQ(dialog.ReasonMemo->toPlainText(), "Division durch 0.");
  EXPECT_EQ(dialog.ErrorLineEdit->text(), "a := 1 / 0");
  EXPECT_EQ(dialog.ModulEdit->text(), "Rechnungen.mod");
  EXPECT_EQ(dialog.PositionLabel->text(), "Zeile 7, Spalte 6");
  EXPECT_EQ(dialog.HelpTopic(), "ctxErr042");
}

TEST(ErrorDialogTest, ExpressionErrorNamesTheElementAndRunsThroughTheService) {
  TLmxKavoExpressionErrorDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Kavo Expression Fehler");
  EXPECT_EQ(dialog.PositionLabel->text(), "Element");
  // This error carries two numbers, -30 and 12, and both the caption and the help topic use the
  // second. The two expression texts differ only in the trailing blank, which shows which one goes
  // to which field.
  const nvx::dataset::ENorvexExpressionError error(-30, "Syntaxfehler\r\n...", "Operand erwartet", u"1 +", u"1 + ",
                                                   12);
  dialog.FillExpressionError("Kundenformular", "Summe", error);
  EXPECT_EQ(dialog.windowTitle(), "Fehler im Audruck [12]");
  EXPECT_EQ(dialog.ElementEdit->text(), "Kundenformular.Summe");
  EXPECT_EQ(dialog.ReasonMemo->toPlainText(), "Operand erwartet.");
  EXPECT_EQ(dialog.ErrorLineEdit->text(), "1 + ");
  EXPECT_EQ(dialog.ModulEdit->text(), "1 +");
  EXPECT_EQ(dialog.HelpTopic(), "ctxErr012");

  platform::ui::ModalDriver driver;
  // The answer is registered before Exec, because Exec does not return until the dialog is closed;
  // the function runs while the dialog is shown and clicks its button.
  driver.AnswerDialog([](QDialog& shown) {
    QTest::mouseClick(static_cast<TLmxKavoExpressionErrorDialog&>(shown).OKBtn, Qt::LeftButton);
    return shown.result();
  });
  EXPECT_EQ(platform::ui::DialogService::Exec(dialog), 1) << "closed with modal result 1";
  // Zero means that no dialog came up without an answer prepared for it.
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST(MacroListTest, OnlyParameterlessProceduresBesideTheProjectEvents) {
  struct TCase {
    const char* Name;
    std::vector<TLmxProcedure> Procedures;
    QStringList Expected;
  };
  // Sorting ignores case, so "berechnen" stands between "Anlegen" and "Zeigen", where a comparison
  // by bytes would put it last. The project events are recognised without regard to case as well,
  // and one parameter is enough to leave a procedure out.
  const std::vector<TCase> cases{
      {"sorted, parameters and project events left out",
       {{"Zeigen", ""}, {"onopenproject", ""}, {"Drucken", "x: Integer"}, {"Anlegen", ""}, {"OnCloseProject", ""},
        {"berechnen", ""}},
       {"Anlegen", "berechnen", "Zeigen"}},
      {"only project events and procedures with parameters",
       {{"OnOpenProject", ""}, {"Summe", "a, b: Real"}},
       {}},
      {"none", {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MacroNames(c.Procedures), c.Expected);
  }
}

class MacroDialogTest : public ::testing::Test {
protected:
  // Static, so it can be handed to the dialog directly as the source of its procedures. The list
  // is unsorted and "Mit" has a parameter, so the dialog should show just "Anlegen" and "Zeigen".
  static std::vector<TLmxProcedure> Procedures() { return {{"Zeigen", ""}, {"Anlegen", ""}, {"Mit", "x: Integer"}}; }
  TLmxProcedureDialog dialog_;
  platform::ui::ModalDriver driver_;
};

TEST_F(MacroDialogTest, ShowingListsTheMacrosWithTheFirstSelected) {
  EXPECT_EQ(dialog_.windowTitle(), "Makros");
  EXPECT_FALSE(dialog_.DebugButton->isEnabled());
  dialog_.SetProcedureSource(Procedures);
  QStringList listed;
  // The list and the selection are looked at inside the answer, while the dialog is shown, and the
  // collected names are compared after it has closed.
  driver_.AnswerDialog([&](QDialog&) {
    for (int row = 0; row < dialog_.ProcedureListBox->count(); ++row)
      listed.append(dialog_.ProcedureListBox->item(row)->text());
    EXPECT_FALSE(dialog_.DebugButton->isVisible());
    EXPECT_EQ(dialog_.ProcedureListBox->currentRow(), 0);
    // Moves off the row selected at the start, so the result proves that the choice follows the
    // selection.
    dialog_.ProcedureListBox->setCurrentRow(1);
    QTest::mouseClick(dialog_.RunButton, Qt::LeftButton);
    return dialog_.result();
  });
  // Runs the dialog and returns the macro with the debug flag, or an empty value when nothing is
  // to be run.
  const auto choice = ChooseMacro(dialog_);
  EXPECT_EQ(listed, (QStringList{"Anlegen", "Zeigen"}));
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->Name, "Zeigen");
  EXPECT_FALSE(choice->Debug);
}

TEST_F(MacroDialogTest, NothingRunsWhenCancelledOrWithoutMacros) {
  struct TCase {
    const char* Name;
    std::vector<TLmxProcedure> Procedures;
    bool Cancel;
  };
  // The second case has procedures, but one is a project event and the other takes a parameter, so
  // the list stays empty and the start button has nothing to return.
  for (const TCase& c : {TCase{"cancelled", Procedures(), true},
                         TCase{"empty list, Starten", {{"OnOpenProject", ""}, {"Summe", "a: Real"}}, false}}) {
    SCOPED_TRACE(c.Name);
    // The source holds a reference to the case and is called when the dialog is run, so
    // ChooseMacro must be called while that case still exists, as it is within the same pass of
    // the loop.
    dialog_.SetProcedureSource([&c] { return c.Procedures; });
    driver_.AnswerDialog([&](QDialog&) {
      QTest::mouseClick(c.Cancel ? dialog_.CancelButton : dialog_.RunButton, Qt::LeftButton);
      return dialog_.result();
    });
    EXPECT_FALSE(ChooseMacro(dialog_).has_value());
  }
  dialog_.SetModule(nullptr);
  driver_.AnswerDialog([&](QDialog&) {
    EXPECT_EQ(dialog_.ProcedureListBox->count(), 0) << "no module, no list";
    // No button is clicked here, so the dialog ends with the result it already had, which must not
    // count as a choice.
    return dialog_.result();
  });
  EXPECT_FALSE(ChooseMacro(dialog_).has_value());
}

TEST_F(MacroDialogTest, ADoubleClickRunsAndTheDebugButtonDebugs) {
  dialog_.SetProcedureSource(Procedures);
  driver_.AnswerDialog([&](QDialog&) {
    QListWidgetItem* item = dialog_.ProcedureListBox->item(0);
    const QRect rect = dialog_.ProcedureListBox->visualItemRect(item);
    // The item's rectangle is in the coordinates of the list's viewport, so the clicks go there
    // and not to the list itself. A single click comes first, as it does when a user
    // double-clicks.
    QTest::mouseClick(dialog_.ProcedureListBox->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dialog_.ProcedureListBox->viewport(), Qt::LeftButton, {}, rect.center());
    return dialog_.result();
  });
  const auto run = ChooseMacro(dialog_);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Name, "Anlegen");
  EXPECT_FALSE(run->Debug);

  driver_.AnswerDialog([&](QDialog&) {
    // The button starts disabled and hidden, and Qt ignores clicks on a disabled button, so the
    // test switches it on before clicking.
    dialog_.DebugButton->setEnabled(true);
    dialog_.DebugButton->setVisible(true);
    QTest::mouseClick(dialog_.DebugButton, Qt::LeftButton);
    return dialog_.result();
  });
  // The same dialog is run a second time, so the debug flag must come from this run's button and
  // not from the earlier double click.
  const auto debug = ChooseMacro(dialog_);
  ASSERT_TRUE(debug.has_value());
  EXPECT_TRUE(debug->Debug);
  EXPECT_EQ(driver_.Unanswered(), 0);
}

} // namespace
} // namespace shell::dialogs
