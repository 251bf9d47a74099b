// The memo control: search and replace, text that may not leave it, the
// context menu's enabling, the language's "Text", and its text files.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "controls/lookup/LmxControlsMemo.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/controls/lookup/LookupTestDatabase.h"
#include "tests/support/TempDir.h"

using namespace controls;

namespace {

// Ends the program when a step does not come back within Limit: a loop that
// never ends fails the test instead of hanging the run.
class MemoHangGuard {
public:
  // The limit runs from here to the destructor, so the guard belongs in the same scope as the step
  // it watches.
  explicit MemoHangGuard(std::chrono::seconds Limit)
      : watcher_([this, Limit] {
          std::unique_lock lock(mutex_);
          // wait_for returns the value of the flag, so it is false just when the time is up and
          // the step still runs. An early or spurious wake-up does no harm, because the flag
          // decides.
          if (!done_.wait_for(lock, Limit, [this] { return finished_; })) {
            std::fprintf(stderr, "the step did not end within its limit\n");
            // The stuck loop occupies the test's own thread, which cannot be stopped from here, so
            // the whole process is ended.
            std::abort();
          }
        }) {}
  // Sets the flag, wakes the watcher and waits for it. Setting the flag under the mutex keeps the
  // watcher from missing the notice between its look at the flag and its wait.
  ~MemoHangGuard() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    // Needed on every path: destroying a std::thread that is still joinable terminates the
    // program.
    watcher_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Must stay the last member. Members are initialised in the order of declaration, and the thread
  // uses the three above as soon as it starts.
  std::thread watcher_;
};

// Character positions in the document, with End behind the last selected character. Equal values
// mean a caret without a selection.
struct MemoSelection {
  int Start;
  int End;
  bool operator==(const MemoSelection&) const = default;
};

// The start is the smaller position whichever way the selection was made, so the expected pairs
// need not care about direction.
MemoSelection SelectionOf(const TLmxMemo& Memo) {
  const QTextCursor cursor = Memo.Editor().textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd()};
}

// Runs chains of searches and replacements and compares the result, the selection and, where
// given, the text after each step. A search that finds nothing leaves the selection where it was,
// as {11, 16} in the first case.
TEST(LmxMemoSearch, FindAndReplaceSteps) {
  // Each step acts on the memo as the step before left it.
  struct Step {
    const char16_t* Find;
    // An empty string is not null: it replaces the find text with nothing, so "banana a" without
    // its "a" becomes "bnn ".
    const char16_t* With; // null: a search
    bool All;
    // The first flag makes case count: "alpha" skips "Alpha" and is found at 6 to 11. The second
    // asks for whole words: "alp" skips the start of "alphabet" and is found at 9 to 12.
    TLmxSearchOptions Options;
    bool Found;
    MemoSelection Selection;
    // Null where the text is not compared.
    const char16_t* Text;
  };
  struct Case {
    const char16_t* Text;
    std::vector<Step> Steps;
  };
  const std::vector<Case> cases = {
      // The first word with the caret at 0, then the next occurrence, then none.
      {u"alpha beta alpha", {{u"alpha", nullptr, false, {}, true, {0, 5}, nullptr},
                             {u"alpha", nullptr, false, {}, true, {11, 16}, nullptr},
                             {u"alpha", nullptr, false, {}, false, {11, 16}, nullptr}}},
      {u"Alpha alpha", {{u"alpha", nullptr, false, {true, false}, true, {6, 11}, nullptr}}},
      {u"alphabet alp", {{u"alp", nullptr, false, {false, true}, true, {9, 12}, nullptr}}},
      {u"beta", {{u"alpha", nullptr, false, {}, false, {0, 0}, nullptr}}},
      {u"banana a", {{u"a", u"", true, {}, true, {0, 0}, u"bnn "}}},
      // A replacement that holds the find text: one pass, then the end.
      {u"banana a", {{u"a", u"aa", true, {}, true, {0, 0}, u"baanaanaa aa"}}},
      // A single replace replaces one and selects the next.
      {u"a b a", {{u"a", u"x", false, {}, true, {4, 5}, u"x b a"}}},
  };
  for (const Case& c : cases) {
    TLmxMemo memo;
    memo.SetText(QString::fromUtf16(c.Text));
    // A new cursor stands at position 0, so each case begins at the start of its text.
    QTextCursor start(memo.Editor().document());
    memo.Editor().setTextCursor(start);
    for (const Step& step : c.Steps) {
      const QString find = QString::fromUtf16(step.Find);
      bool found = false;
      if (step.With == nullptr) {
        found = memo.Search(find, step.Options);
      } else {
        // Lives just for the replacement; its thread has been joined before the checks below run.
        MemoHangGuard guard(std::chrono::seconds(60));
        // Replace returns a count, reduced here to whether anything was replaced.
        found = memo.Replace(find, QString::fromUtf16(step.With), step.Options, step.All) > 0;
      }
      const std::string context = QString::fromUtf16(c.Text).toStdString() + " / " + find.toStdString();
      EXPECT_EQ(found, step.Found) << context;
      EXPECT_EQ(SelectionOf(memo), step.Selection) << context;
      if (step.Text != nullptr) {
        EXPECT_EQ(memo.Text(), QString::fromUtf16(step.Text)) << context;
      }
    }
  }
}

// Binds memos to columns of the test table: "Notiz" as plain text and "Bericht" as formatted text.
// Memos made in one test share the table, so an edit or a Post concerns them all.
class LmxMemoBound : public controls::test::LookupTableTest {
protected:
  TLmxMemo& Bind(const char* Column, bool Formatting, bool AllowExport = true) {
    auto memo = std::make_unique<TLmxDBMemo>(&page);
    memo->SetDataSource(&source);
    nvx::forms::TLmxMemoField element;
    element.Name = Column;
    element.ColumnName = Column;
    // The element stores the opposite of Formatting: 0 means formatted, 1 means plain.
    element.PlainText = Formatting ? 0 : 1;
    element.AllowExport = AllowExport ? 1 : 0;
    memo->ReadProperties(element);
    memos_.push_back(std::move(memo));
    return *memos_.back();
  }

  QWidget page;

private:
  // Destroyed before the page, which is their parent widget and would otherwise delete the memos
  // as well.
  std::vector<std::unique_ptr<TLmxMemo>> memos_;
};

TEST_F(LmxMemoBound, ProtectedTextNeverReachesTheClipboard) {
  struct Case {
    bool AllowExport;
    const char* Way;
  };
  // The last case is the counter-check: with export allowed, the same key does copy, so the
  // unchanged clipboard in the others is not due to a key that never arrived.
  for (const Case& c : {Case{false, "Ctrl+C"}, Case{false, "Ctrl+X"}, Case{false, "menu"}, Case{false, "own copy"},
                        Case{true, "Ctrl+C"}}) {
    TLmxMemo& memo = Bind("Notiz", false, c.AllowExport);
    // The clipboard outlives a case, so it gets a known text before each attempt.
    QApplication::clipboard()->setText(u"vorher"_qs);
    memo.Editor().selectAll();
    const std::string way = c.Way;
    if (way == "Ctrl+C") QTest::keyClick(&memo.Editor(), Qt::Key_C, Qt::ControlModifier);
    if (way == "Ctrl+X") QTest::keyClick(&memo.Editor(), Qt::Key_X, Qt::ControlModifier);
    if (way == "menu") {
      memo.RefreshActions();
      EXPECT_FALSE(memo.MenuAction(u"Kopieren"_qs)->isEnabled());
      EXPECT_FALSE(memo.MenuAction(u"Ausschneiden"_qs)->isEnabled());
      EXPECT_FALSE(memo.MenuAction(u"Text speichern..."_qs)->isEnabled());
      // Triggered although disabled, so that the clipboard check covers the commands themselves
      // and not just their look in the menu.
      memo.MenuAction(u"Kopieren"_qs)->trigger();
      memo.MenuAction(u"Ausschneiden"_qs)->trigger();
    }
    // Calls the editor's copy directly, past keys and menu. The clipboard may change on this way,
    // so below it is merely required not to hold the memo's text.
    if (way == "own copy") memo.Editor().copy();
    const QString clipboard = QApplication::clipboard()->text();
    if (c.AllowExport) {
      EXPECT_EQ(clipboard, u"eine Notiz"_qs) << way;
    } else {
      EXPECT_FALSE(clipboard.contains(u"Notiz"_qs)) << way;
      if (way != "own copy") {
        EXPECT_EQ(clipboard, u"vorher"_qs) << way;
      }
      EXPECT_EQ(memo.Text(), u"eine Notiz"_qs) << way << ": nothing was cut";
    }
  }
}

TEST_F(LmxMemoBound, MenuEnablingFollowsTheDataSet) {
  // Without this, typing would put the table into edit mode by itself, as the tests on typed text
  // rely on.
  source.SetAutoEdit(false); // browsing: the data set is not editable
  struct Case {
    bool Formatting;
    const char16_t* Caption;
    bool Enabled;
  };
  TLmxMemo& plain = Bind("Notiz", false);
  TLmxMemo& formatted = Bind("Bericht", true);
  // While browsing, the font command is open to the plain memo but closed to the formatted one.
  // The test selects nothing beforehand, and still "Kopieren" is on while "Markierten Text
  // speichern..." is off.
  for (const Case& c : {Case{false, u"Schriftart...", true}, Case{true, u"Schriftart...", false},
                        Case{false, u"Einfügen", false}, Case{false, u"Kopieren", true}, Case{false, u"Fett", false},
                        Case{false, u"Alles auswählen", true}, Case{false, u"Markierten Text speichern...", false}}) {
    TLmxMemo& memo = c.Formatting ? formatted : plain;
    // The enabled states are worked out on refresh, so they are brought up to date before being
    // read.
    memo.RefreshActions();
    EXPECT_EQ(memo.MenuAction(QString::fromUtf16(c.Caption))->isEnabled(), c.Enabled)
        << QString::fromUtf16(c.Caption).toStdString() << (c.Formatting ? " formatted" : " plain");
  }
  // Keys change nothing either while the data set cannot be edited.
  QTest::keyClicks(&plain.Editor(), "xyz");
  EXPECT_EQ(plain.Text(), u"eine Notiz"_qs);
  // With automatic editing off, the table has to be put into edit mode explicitly; the refresh
  // after it then enables "Fett".
  table->Edit();
  formatted.RefreshActions();
  EXPECT_TRUE(formatted.MenuAction(u"Fett"_qs)->isEnabled());
  table->Cancel();
}

TEST_F(LmxMemoBound, LanguageTextReadsLinesAndStoresWritesAsWritten) {
  TLmxMemo& memo = Bind("Notiz", false);
  int16_t result = -1;
  struct Case {
    const char16_t* Shown;
    const char16_t* Read;
  };
  // Reading drops a line break at the very end: "a\r\nb\r\n" is read as "a\r\nb". Breaks between
  // lines stay, and an empty memo reads as an empty string.
  for (const Case& c : {Case{u"a\r\nb", u"a\r\nb"}, Case{u"a\r\nb\r\n", u"a\r\nb"}, Case{u"", u""}}) {
    memo.SetText(QString::fromUtf16(c.Shown));
    TLmxMemberCall read;
    memo.EasyDispatch(kLmxRead, 8, result, read);
    // std::get throws if the output holds another type, so this also checks that a wide string is
    // returned.
    EXPECT_EQ(std::get<std::u16string>(read.Output), c.Read);
  }
  TLmxMemberCall write;
  write.Input = std::u16string(u"x\r\ny");
  memo.EasyDispatch(kLmxWrite, 8, result, write);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(memo.Text(), u"x\r\ny"_qs);
  table->Post();
  EXPECT_EQ(Stored("Notiz"), "x\r\ny") << "no line break is added";
}

TEST_F(LmxMemoBound, TypedTextIsStoredAndAnEmptiedFormattedMemoStoresNothing) {
  TLmxMemo& plain = Bind("Notiz", false);
  // The "!" is expected behind the stored text, so the caret is moved there first.
  plain.Editor().moveCursor(QTextCursor::End);
  QTest::keyClicks(&plain.Editor(), "!");
  table->Post();
  EXPECT_EQ(Stored("Notiz"), "eine Notiz!");

  TLmxMemo& formatted = Bind("Bericht", true);
  formatted.Editor().setFocus();
  QTest::keyClicks(&formatted.Editor(), "fett");
  table->Post();
  // The rich text is checked by its opening and the typed word, which leaves the rest of the
  // markup open.
  const std::string rtf = Stored("Bericht");
  EXPECT_TRUE(rtf.starts_with("{\\rtf1")) << rtf;
  EXPECT_NE(rtf.find("fett"), std::string::npos);
  formatted.Editor().selectAll();
  QTest::keyClick(&formatted.Editor(), Qt::Key_Delete);
  EXPECT_EQ(formatted.Text(), u""_qs);
  // The Post above had ended the edit, so deleting the text must have started a new one; the next
  // Post relies on it.
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsEdit);
  table->Post();
  // An emptied memo stores an empty string, not the frame of a rich text document without content.
  EXPECT_EQ(Stored("Bericht"), "");
}

TEST_F(LmxMemoBound, ViewingAStoredRichTextNeverRewritesIt) {
  // Written by hand, not as our writer writes it.
  const std::string stored = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hallo {\\b Welt}\\par}";
  // Stored through the field before the memo is bound, so the memo meets the text as something
  // already in the record.
  table->Edit();
  table->FieldByName("Bericht").SetAsString(stored);
  table->Post();
  TLmxMemo& memo = Bind("Bericht", true);
  EXPECT_EQ(memo.Text(), u"Hallo Welt"_qs);
  // Selecting moves the cursor but changes no text, so it must not mark the memo as modified.
  memo.Editor().selectAll();
  // Asks the memo to write to the record, then an edit and a Post follow. A memo that wrote its
  // own form of the text at either point would change the stored bytes.
  memo.UpdateRecord();
  table->Edit();
  table->Post();
  EXPECT_EQ(Stored("Bericht"), stored);
}

class LmxMemoFiles : public testing::Test {
protected:
  // Binary mode keeps line ends and single bytes as given. The stream is a temporary, closed at
  // the end of its statement, so the file is complete when the path is returned.
  std::string Write(const char* Name, const std::string& Bytes) {
    const std::string path = dir.File(Name);
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }
  // Also binary, so that a CR LF in the file is compared as two bytes on any platform.
  static std::string ReadBack(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  nvxtest::TempDir dir;
};

TEST_F(LmxMemoFiles, TextFilesLoadAndSaveByteIdentical) {
  struct Case {
    const char* Name;
    std::string Bytes;
    const char16_t* Shown;
  };
  // The first file is in code page 1252, the second is UTF-8 with a byte order mark. The mark is
  // not shown in the memo but must be back in the saved file. The literal is split behind \xDF
  // because the "e" would otherwise be read as part of the hex escape.
  for (const Case& c : {Case{"umlaute.txt", "Gr\xFC\xDF" "e\r\n\xC4rger \x80 5\r\n", u"Grüße\r\nÄrger € 5\r\n"},
                        Case{"bom.txt", "\xEF\xBB\xBF" "Omega \xCE\xA9\r\n", u"Omega Ω\r\n"}}) {
    TLmxMemo memo;
    ASSERT_TRUE(memo.LoadFromFile(QString::fromStdString(Write(c.Name, c.Bytes))));
    EXPECT_EQ(memo.Text(), QString::fromUtf16(c.Shown)) << c.Name;
    // Another name than the source, or a save that wrote nothing would compare the original with
    // itself.
    const std::string saved = dir.File(std::string("saved-") + c.Name);
    ASSERT_TRUE(memo.SaveToFile(QString::fromStdString(saved), false));
    EXPECT_EQ(ReadBack(saved), c.Bytes) << c.Name;
  }
}

TEST_F(LmxMemoFiles, LoadingInsertsInPlaceOfTheSelectionAndSavingTheSelection) {
  TLmxMemo memo;
  memo.SetText(u"vorne MITTE hinten"_qs);
  QTextCursor cursor(memo.Editor().document());
  // "vorne " takes positions 0 to 5, so the selection from 6 to 11 is exactly "MITTE".
  cursor.setPosition(6);
  cursor.setPosition(11, QTextCursor::KeepAnchor);
  memo.Editor().setTextCursor(cursor);
  const std::string selected = dir.File("auswahl.txt");
  // True saves just the selection. The file gets a line end that the selection does not have.
  ASSERT_TRUE(memo.SaveToFile(QString::fromStdString(selected), true));
  EXPECT_EQ(ReadBack(selected), "MITTE\r\n");
  // Saving must have left the selection in place, because loading now replaces it.
  ASSERT_TRUE(memo.LoadFromFile(QString::fromStdString(Write("neu.txt", "neu"))));
  EXPECT_EQ(memo.Text(), u"vorne neu hinten"_qs);
}

TEST_F(LmxMemoFiles, FailuresShowTheMessageAndKeepTheText) {
  struct Case {
    bool Load;
    std::string Path;
    const char16_t* Message;
  };
  // The first path names a file that was never written, the second lies in folders that were never
  // made.
  for (const Case& c : {Case{true, dir.File("fehlt.txt"), u"Die Datei %1 kann nicht gelesen werden.\n"},
                        Case{false, dir.File("kein/ordner/da.txt"), u"Die Datei %1 kann nicht gespeichert werden.\n"}}) {
    TLmxMemo memo;
    memo.SetText(u"bleibt"_qs);
    platform::ui::ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    const QString path = QString::fromStdString(c.Path);
    EXPECT_FALSE(c.Load ? memo.LoadFromFile(path) : memo.SaveToFile(path, false));
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, u"Fehler"_qs);
    // The fixed part of the message is compared with the path filled in; for the reason behind it,
    // the length check below is enough.
    EXPECT_TRUE(driver.Records()[0].Text.startsWith(QString::fromUtf16(c.Message).arg(path)))
        << driver.Records()[0].Text.toStdString();
    EXPECT_GT(driver.Records()[0].Text.size(), QString::fromUtf16(c.Message).arg(path).size()) << "with the reason";
    EXPECT_EQ(memo.Text(), u"bleibt"_qs);
  }
}

TEST_F(LmxMemoFiles, MenuLoadsThroughTheOpenDialog) {
  TLmxMemo memo;
  platform::ui::ModalDriver driver;
  // The chosen file is set before the menu command, since the dialog opens within the trigger.
  driver.AnswerOpenFile(QString::fromStdString(Write("menu.txt", "aus dem Men\xFC\r\n")));
  memo.RefreshActions();
  memo.MenuAction(u"Text laden..."_qs)->trigger();
  EXPECT_EQ(memo.Text(), u"aus dem Menü\r\n"_qs);
  EXPECT_EQ(driver.Unanswered(), 0);
}

// Passes an element through the memo and compares what is written. The integer settings use values
// that are easy to lose: AllowExport and PlainText are 0, WantReturns and ReadOnly are 1.
TEST(LmxMemoElement, SettingsRoundTrip) {
  nvx::forms::TLmxMemoField element;
  element.Name = "Bemerkung";
  element.AllowExport = 0;
  element.PlainText = 0;
  element.WantReturns = 1;
  element.ReadOnly = 1;
  element.OnExit = {nvx::forms::atMacro, "Geprueft"};
  TLmxMemo memo;
  memo.ReadProperties(element);
  EXPECT_FALSE(memo.AllowExport());
  EXPECT_TRUE(memo.Formatting());
  EXPECT_TRUE(memo.WantReturns());
  EXPECT_TRUE(memo.ReadOnlyFlag());
  nvx::forms::TLmxMemoField written;
  memo.WriteProperties(written);
  EXPECT_EQ(written.AllowExport, 0);
  EXPECT_EQ(written.PlainText, 0);
  EXPECT_EQ(written.WantReturns, 1);
  EXPECT_EQ(written.ReadOnly, 1);
  // The element read above had no SubKind set by the test; the value is checked in what the memo
  // writes.
  EXPECT_EQ(written.SubKind, 1);
  EXPECT_EQ(written.OnExit.Text, "Geprueft");
  // Return breaks the line only with WantReturns.
  for (const bool wantReturns : {false, true}) {
    // The element made the memo read-only; left so, Return could be refused for that reason and
    // not for WantReturns.
    memo.SetReadOnlyFlag(false);
    memo.SetWantReturns(wantReturns);
    memo.SetText(u"a"_qs);
    // The break is expected behind the "a", so the caret must stand at the end.
    memo.Editor().moveCursor(QTextCursor::End);
    QTest::keyClick(&memo.Editor(), Qt::Key_Return);
    EXPECT_EQ(memo.Text(), wantReturns ? u"a\r\n"_qs : u"a"_qs);
  }
}

} // namespace
