// The source editor frame on its own: block operations and error marks as
// tables of cases, search, go to line, options, the status bar, the colours
// of the two styles, and printing into a PDF read back by pdftotext.
#include <QFontComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>

#include "designers/sourceeditor/LmxSourceEditorDialogs.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/designers/sourceeditor/SourceEditorTestSupport.h"

namespace {

using designers::TLmxSourceHighlighter;
using designers::TLmxSourceStyle;
using platform::ui::ModalDriver;
using sourceeditortest::StatusPanel;

// Adds one reader for the colours the highlighter lays over the text. Those sit as format ranges
// in each block's layout and not in the document's own character formats, so a text cursor's
// character format would not show them.
class LmxSourceEditorFrm : public sourceeditortest::SourceFrameTest {
protected:
  // The colour format at Column of Line (from 0).
  QTextCharFormat FormatAt(int Line, int Column) const {
    // Line has to exist in the text: a block that was not found has no layout to read.
    const QTextBlock block = Memo().document()->findBlockByNumber(Line);
    // Ranges are half open: one with start 9 and length 4 covers columns 9 to 12.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (Column >= range.start && Column < range.start + range.length) return range.format;
    // A column no range covers gets an empty format, without a foreground property. The Plain
    // cases below test for just that.
    return {};
  }
};

// Runs the cases one after the other on the same frame: set the lines, select, run one operation,
// compare text and modified flag. The flag can be compared after each case because SetLines leaves
// the frame unmodified, even when the case before changed its text.
TEST_F(LmxSourceEditorFrm, BlockOperationsWorkOnTheSelectedLines) {
  enum class Op { Indent, Unindent, Comment, Uncomment };
  struct Case {
    const char* Name;
    QStringList Before;
    // Equal start and end positions mean a bare caret and no selection.
    int Line, Column, ToLine, ToColumn; // selection, from 0
    Op Operation;
    QStringList After;
  };
  const QStringList ab{u"a"_qs, u"b"_qs};
  const std::vector<Case> cases = {
      {"indent at a line start without selection changes nothing", ab, 1, 0, 1, 0, Op::Indent, ab},
      {"indent at the text's start changes nothing", ab, 0, 0, 0, 0, Op::Indent, ab},
      {"indent inside a line indents it", ab, 1, 1, 1, 1, Op::Indent, {u"a"_qs, u"  b"_qs}},
      {"a selection ending at a line start leaves that line out", {u"a"_qs, u"b"_qs, u"c"_qs}, 0, 0, 2, 0, Op::Indent,
       {u"  a"_qs, u"  b"_qs, u"c"_qs}},
      {"unindent of a line starting with one space changes nothing", {u" x"_qs}, 0, 2, 0, 2, Op::Unindent, {u" x"_qs}},
      {"unindent removes two spaces", {u"    x"_qs, u"\tx"_qs}, 0, 0, 1, 2, Op::Unindent, {u"  x"_qs, u"\tx"_qs}},
      {"comment puts .. before each line", {u"x := 1"_qs, u"  y"_qs}, 0, 3, 1, 1, Op::Comment,
       {u"..x := 1"_qs, u"..  y"_qs}},
      {"uncomment takes .. only from the line's start", {u"..x"_qs, u"  ..y"_qs, u"."_qs}, 0, 0, 2, 1, Op::Uncomment,
       {u"x"_qs, u"  ..y"_qs, u"."_qs}},
      {"uncomment of uncommented lines changes nothing", {u"x"_qs, u". y"_qs}, 0, 0, 1, 2, Op::Uncomment,
       {u"x"_qs, u". y"_qs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetLines(c.Before);
    Select(c.Line, c.Column, c.ToLine, c.ToColumn);
    switch (c.Operation) {
    case Op::Indent: frame->IndentLines(); break;
    case Op::Unindent: frame->UnindentLines(); break;
    case Op::Comment: frame->CommentLines(); break;
    case Op::Uncomment: frame->UncommentLines(); break;
    }
    EXPECT_EQ(Lines(), c.After);
    // An operation that changes no character must not set the modified flag either, so the
    // expectation is worked out from the two texts.
    EXPECT_EQ(frame->IsModified(), c.After != c.Before);
  }
}

// The compiler counts lines and columns from 1, the memo from 0. A mark starts at the first
// non-blank, and the caret goes to the mark's end.
TEST_F(LmxSourceEditorFrm, AnErrorIsMarkedFromTheLinesFirstNonBlank) {
  SetLines({u"procedure P;"_qs, u"    x := y +;"_qs, u""_qs, u"\t\t"_qs, u"endproc;"_qs});
  struct Case {
    const char* Name;
    int Line, Column;          // as the compiler reports them, from 1
    int MarkStart, MarkLength; // from 0 on Line
    int CursorColumn;          // from 0
  };
  const std::vector<Case> cases = {
      {"column 0 marks to the line's end", 2, 0, 4, 9, 13},
      {"a column inside the leading blanks marks to the end", 2, 3, 4, 9, 13},
      {"the first non-blank's column marks to the end", 2, 5, 4, 9, 13},
      {"a later column ends the mark", 2, 9, 4, 4, 8},
      {"a line without leading blanks", 1, 0, 0, 12, 12},
      {"an empty line", 3, 0, 0, 0, 0},
      {"a line of blanks only", 4, 0, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    frame->ShowErrorPosition(c.Line, c.Column);
    // One mark after each case also shows that a new error replaces the mark of the case before.
    ASSERT_EQ(Memo().ErrorMarks().size(), 1u);
    const designers::TLmxErrorMark mark = Memo().ErrorMarks()[0];
    EXPECT_EQ(mark.Line, c.Line - 1);
    EXPECT_EQ(mark.Start, c.MarkStart);
    EXPECT_EQ(mark.Length, c.MarkLength);
    EXPECT_EQ(Memo().CursorLine(), c.Line - 1);
    EXPECT_EQ(Memo().CursorColumn(), c.CursorColumn);
  }
  // The text has five lines, so 6 is the first number past its end; 0 and -1 lie before its start.
  for (const int line : {6, 0, -1}) {
    SCOPED_TRACE(line);
    // Sets a mark first, so that there is something to clear, and then moves the caret away from
    // it, so that any move by the bad line number would show.
    frame->ShowErrorPosition(2, 0);
    Memo().SetCursorPosition(4, 3);
    frame->ShowErrorPosition(line, 3);
    EXPECT_TRUE(Memo().ErrorMarks().empty()) << "the marks are cleared";
    EXPECT_EQ(Memo().CursorLine(), 4) << "the cursor stays";
    EXPECT_EQ(Memo().CursorColumn(), 3);
  }
}

TEST_F(LmxSourceEditorFrm, TheExecutionLineIsShownAndCentred) {
  QStringList lines;
  for (int i = 1; i <= 300; ++i) lines << QStringLiteral("zeile %1").arg(i);
  SetLines(lines);
  const int visible = Memo().VisibleLineCount();
  ASSERT_LT(visible, 100);
  frame->ShowExecutionLine(200);
  EXPECT_EQ(frame->ActiveLine(), 200);
  EXPECT_EQ(frame->CursorLine(), 200);
  EXPECT_EQ(frame->CursorColumn(), 1);
  EXPECT_EQ(Memo().TopLine(), 199 - visible / 2) << "centred";
  // The next line is already in view, so the top line must stay; centring at each step would make
  // the text jump while stepping.
  frame->ShowExecutionLine(201);
  EXPECT_EQ(Memo().TopLine(), 199 - visible / 2) << "a visible line scrolls nothing";
  frame->ShowExecutionLine(0);
  EXPECT_EQ(frame->ActiveLine(), 0) << "hidden";
  frame->ShowExecutionLine(2);
  EXPECT_EQ(Memo().TopLine(), 0) << "the top line does not go below the first";
}

TEST_F(LmxSourceEditorFrm, FindFindNextAndReplace) {
  SetLines({u"Kunde Meier"_qs, u"kunde Schulz"_qs, u"Lieferant"_qs});
  // Column 8 is the "i" in the middle of "Meier", so the word has to be extended to both sides.
  Memo().SetCursorPosition(0, 8);
  EXPECT_EQ(frame->GetWordAtCursor(), u"Meier"_qs);
  ModalDriver driver;
  Memo().SetCursorPosition(1, 0);
  frame->FindNext();
  EXPECT_EQ(Memo().CursorLine(), 1) << "FindNext before any search does nothing";
  EXPECT_TRUE(driver.Records().empty()) << "and says nothing";

  Memo().SetCursorPosition(0, 0);
  // The answer is queued before Find is called, since Find does not return until its dialog is
  // closed. The click searches while the dialog is open; Rejected then closes it, and the search
  // text is kept all the same.
  driver.AnswerDialog([](QDialog& Dialog) {
    Dialog.findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(QStringLiteral("KUNDE"));
    Dialog.findChild<QPushButton*>(QStringLiteral("FindNextButton"))->click();
    return static_cast<int>(QDialog::Rejected);
  });
  frame->Find();
  EXPECT_EQ(frame->LastSearchText, u"KUNDE"_qs);
  // The selection shows the text's own spelling, not the one searched for.
  EXPECT_EQ(Memo().textCursor().selectedText(), u"Kunde"_qs);
  frame->FindNext();
  EXPECT_EQ(Memo().CursorLine(), 1) << "the next hit, any letter case";
  driver.AnswerMessage(platform::ui::IdOk);
  frame->FindNext();
  // Two records: the search dialog and this message. The FindNext that succeeded added none.
  ASSERT_EQ(driver.Records().size(), 2u);
  EXPECT_EQ(driver.Records().back().Text, u"Text nicht gefunden."_qs);
  EXPECT_EQ(driver.Records().back().Caption, platform::ui::MessageCaption(platform::ui::TMessageKind::Information));

  driver.AnswerDialog([](QDialog& Dialog) {
    Dialog.findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(QStringLiteral("kunde"));
    Dialog.findChild<QLineEdit*>(QStringLiteral("ReplaceEdit"))->setText(QStringLiteral("Käufer"));
    Dialog.findChild<QPushButton*>(QStringLiteral("ReplaceAllButton"))->click();
    return static_cast<int>(QDialog::Rejected);
  });
  frame->Replace();
  EXPECT_EQ(Lines(), (QStringList{u"Käufer Meier"_qs, u"Käufer Schulz"_qs, u"Lieferant"_qs}));
  EXPECT_TRUE(frame->LastSearchText.isEmpty()) << "replacing starts a new search";
  frame->Undo();
  EXPECT_EQ(Lines()[0], u"Kunde Meier"_qs) << "one undo step";
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(LmxSourceEditorFrm, GotoLineAndItsBadInput) {
  SetLines({u"a"_qs, u"b"_qs, u"c"_qs});
  ModalDriver driver;
  // Queues one answer for the next dialog. The pointer is kept until the dialog opens, which is
  // fine for the literals passed here.
  const auto answer = [&driver](const char* Text) {
    driver.AnswerDialog([Text](QDialog& Dialog) {
      auto* edit = Dialog.findChild<QLineEdit*>(QStringLiteral("LineNoEdit"));
      EXPECT_EQ(edit->text(), u"1"_qs);
      edit->setText(QString::fromLatin1(Text));
      return static_cast<int>(QDialog::Accepted);
    });
  };
  answer("3");
  frame->GotoLine();
  EXPECT_EQ(frame->CursorLine(), 3);
  Memo().SetCursorPosition(1, 1);
  answer("drei");
  // The text is converted after the dialog has been accepted, so the error leaves GotoLine as an
  // exception and the caret has not moved yet.
  EXPECT_THROW(frame->GotoLine(), platform::EConvertError);
  EXPECT_EQ(frame->CursorLine(), 2) << "nothing moved";
  driver.AnswerDialog([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
  frame->GotoLine();
  EXPECT_EQ(frame->CursorLine(), 2);
}

TEST_F(LmxSourceEditorFrm, OptionsOfferFixedPitchFontsAndApplyOnOk) {
  int changes = 0;
  frame->OnOptionsChanged = [&changes](designers::TSourceEditorFrm&) { ++changes; };
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Editor Einstellungen"_qs);
    auto* fonts = Dialog.findChild<QFontComboBox*>(QStringLiteral("FontNameBox"));
    EXPECT_EQ(fonts->fontFilters(), QFontComboBox::MonospacedFonts);
    EXPECT_EQ(Dialog.findChild<QSpinBox*>(QStringLiteral("TabWidthEdit"))->value(), 2);
    Dialog.findChild<QSpinBox*>(QStringLiteral("FontSizeEdit"))->setValue(14);
    Dialog.findChild<QSpinBox*>(QStringLiteral("TabWidthEdit"))->setValue(4);
    return static_cast<int>(QDialog::Accepted);
  });
  EXPECT_TRUE(frame->EditOptions());
  EXPECT_EQ(frame->FontSize(), 14);
  EXPECT_EQ(frame->TabWidth(), 4);
  // Font size and tab width both changed, but the event comes once for the whole dialog.
  EXPECT_EQ(changes, 1);
  // The dialog's field is set to 20 and then cancelled; the frame must keep 14 and raise no event.
  driver.AnswerDialog([](QDialog& Dialog) {
    Dialog.findChild<QSpinBox*>(QStringLiteral("FontSizeEdit"))->setValue(20);
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_FALSE(frame->EditOptions());
  EXPECT_EQ(frame->FontSize(), 14);
  EXPECT_EQ(changes, 1);
}

TEST_F(LmxSourceEditorFrm, TheStatusBarShowsPositionChangeAndInsertMode) {
  SetLines({u"abc"_qs});
  Memo().setFocus();
  EXPECT_EQ(StatusPanel(*frame, 0), u"1:1"_qs);
  EXPECT_EQ(StatusPanel(*frame, 1), u""_qs);
  EXPECT_EQ(StatusPanel(*frame, 2), u"Einfügen"_qs);
  // The caret is at the start, so "xy" and Return split the text into "xy" and "abc" and leave the
  // caret before the "a", shown as 2:1.
  QTest::keyClicks(&Memo(), "xy");
  QTest::keyClick(&Memo(), Qt::Key_Return);
  EXPECT_EQ(StatusPanel(*frame, 0), u"2:1"_qs);
  EXPECT_EQ(StatusPanel(*frame, 1), u"Geändert"_qs);
  QTest::keyClick(&Memo(), Qt::Key_Insert);
  EXPECT_EQ(StatusPanel(*frame, 2), u"Überschreiben"_qs);
  // The "Q" takes the place of the "a"; in insert mode the line would read "Qabc".
  QTest::keyClicks(&Memo(), "Q");
  EXPECT_EQ(Lines(), (QStringList{u"xy"_qs, u"Qbc"_qs})) << "typing overwrites";
  QTest::keyClick(&Memo(), Qt::Key_Insert);
  EXPECT_EQ(StatusPanel(*frame, 2), u"Einfügen"_qs);
  frame->SaveToFile(dir.File("s.mod"));
  EXPECT_EQ(StatusPanel(*frame, 1), u""_qs) << "saved";
  EXPECT_EQ(StatusPanel(*frame, 3), u""_qs);
}

TEST_F(LmxSourceEditorFrm, KeywordsStringsAndCommentsAreColoured) {
  enum class Kind { Keyword, Comment, String, Plain };
  struct Case {
    TLmxSourceStyle Style;
    QStringList Lines;
    int Line, Column;
    Kind Expected;
  };
  // The comment opens at column 7 of the first line and closes at column 12 of the second, so the
  // highlighter must carry its state over the line's end. The "if" at column 14 is a keyword
  // again.
  const QStringList braces{u"x := 1 { über"_qs, u"zwei Zeilen } if"_qs};
  // Keywords match in any letter case, umlauts included, and as whole words: "fußnote" stays plain
  // although it starts with "fuß". The keyword sets differ by style: "fuß" is one for Job and
  // plain for Module. Inside quotes neither "if" nor ".." counts, and inside a comment "if" does
  // not.
  const std::vector<Case> cases = {
      {TLmxSourceStyle::Module, {u"PRIMÄRDATEI Kunden"_qs}, 0, 3, Kind::Keyword},
      {TLmxSourceStyle::Module, {u"x Ende"_qs}, 0, 2, Kind::Keyword},
      {TLmxSourceStyle::Module, {u"Straße := 1"_qs}, 0, 0, Kind::Plain},
      {TLmxSourceStyle::Module, {u"intern := 1"_qs}, 0, 0, Kind::Plain},
      {TLmxSourceStyle::Module, {u"endproc; .. if Kommentar"_qs}, 0, 0, Kind::Keyword},
      {TLmxSourceStyle::Module, {u"endproc; .. if Kommentar"_qs}, 0, 12, Kind::Comment},
      {TLmxSourceStyle::Module, braces, 0, 7, Kind::Comment},
      {TLmxSourceStyle::Module, braces, 1, 0, Kind::Comment},
      {TLmxSourceStyle::Module, braces, 1, 14, Kind::Keyword},
      {TLmxSourceStyle::Module, {u"s := 'if ..' + \"end\""_qs}, 0, 6, Kind::String},
      {TLmxSourceStyle::Module, {u"s := 'if ..' + \"end\""_qs}, 0, 10, Kind::String},
      {TLmxSourceStyle::Module, {u"s := 'if ..' + \"end\""_qs}, 0, 16, Kind::String},
      {TLmxSourceStyle::Module, {u"fuß"_qs}, 0, 0, Kind::Plain},
      {TLmxSourceStyle::Job, {u"FUß"_qs}, 0, 0, Kind::Keyword},
      {TLmxSourceStyle::Job, {u"fußnote"_qs}, 0, 0, Kind::Plain},
      {TLmxSourceStyle::Job, {u"Gruppenfuß"_qs}, 0, 5, Kind::Keyword},
      {TLmxSourceStyle::Job, {u"und"_qs}, 0, 0, Kind::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines.join(u'|').toStdString() + " at " + std::to_string(c.Column));
    // The frame is shared by the cases, so the style is set anew each time, before the lines that
    // are to be coloured with it.
    frame->SetStyle(c.Style);
    SetLines(c.Lines);
    const QTextCharFormat format = FormatAt(c.Line, c.Column);
    switch (c.Expected) {
    case Kind::Keyword: EXPECT_EQ(format.foreground().color(), QColor(Qt::blue)); break;
    case Kind::Comment:
      EXPECT_EQ(format.foreground().color(), QColor(0, 0, 128));
      EXPECT_TRUE(format.fontItalic());
      break;
    case Kind::String: EXPECT_EQ(format.foreground().color(), QColor(0, 128, 0)); break;
    // Plain text has no colour of its own at all; a format set to black would fail here.
    case Kind::Plain: EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)); break;
    }
  }
}

TEST_F(LmxSourceEditorFrm, PrintingIntoAPdfKeepsTheLinesInOrder) {
  const QStringList lines{u"procedure Druck;"_qs, u"  primärdatei Kunden;"_qs, u"  Melde(\"Straße\");"_qs,
                          u"endproc;"_qs};
  SetLines(lines);
  const std::string pdf = dir.File("modul.pdf");
  ModalDriver driver;
  // Stands in for the print dialog: it turns the printer to a PDF file, and returning true means
  // the user confirmed.
  driver.AnswerPrinterSetup([&pdf](QPrinter& Printer) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  frame->Print();
  // The "-" sends the text to standard output, which is what the helper hands back.
  const auto text = nvxtest::RunCommand("pdftotext -layout " + sourceeditortest::ShellQuoted(pdf) + " -");
  ASSERT_TRUE(text.has_value());
  // Each search starts where the line before was found, so a line printed out of order is not
  // found.
  size_t at = 0;
  for (const QString& line : lines) {
    // Leading blanks are dropped, because the spacing pdftotext gives need not match the source's.
    const size_t found = text->find(line.trimmed().toStdString(), at);
    ASSERT_NE(found, std::string::npos) << line.toStdString() << " after " << at << " in:\n" << *text;
    at = found;
  }
  driver.AnswerPrinterSetup([](QPrinter&) { return false; });
  // The first run's PDF has to go before the second Print, or its presence afterwards would say
  // nothing about the cancelled one.
  std::filesystem::remove(pdf);
  frame->Print();
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "a cancelled dialog prints nothing";
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
