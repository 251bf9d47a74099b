/*
 * Provides the window for editing a database job, together with a plain text editor behind the
 * ILmxSourceEditor interface. Commands are registered as named actions, from which menus and tool
 * bar are filled, and run through Command, which shows exceptions as messages and refreshes the
 * actions. Editing goes straight to the editor, while compiling, running and project search are
 * handed to callbacks set from outside. The last compile result and the editor's modified mark
 * decide whether a preview or print compiles first. SetFileName has to come before Load and Save,
 * since both use the stored name.
 */
#include "shell/frame/LmxJobFrm.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "designers/menus/LmxMenuUtils.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxExpressionDlg.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

// A job or module text larger than this is refused when loading.
constexpr qint64 kMaxJobSourceFileSize = 16 * 1024 * 1024;
// The comment mark of job and module lines.
const QString kJobCommentMark = QStringLiteral("..");

// Takes a name in the ANSI code page and returns it as a QString, the form the Qt file classes
// expect.
QString JobUtf8Path(const std::string& AnsiPath) { return AnsiToQString(AnsiPath); }

// Puts Path in place of %1 in Text and throws. The texts carry no full stop, because the window's
// message boxes append one.
[[noreturn]] void RaiseJobFileError(const QString& Text, const QString& Path) {
  throw platform::EInOutError(0, Text.arg(Path).toStdString());
}

// ---------------------------------------------------------------------------
// the plain source editor

class TLmxPlainSourceEditor : public ILmxSourceEditor {
public:
  // Creates the container and the status bar without a parent, so that a window can place them
  // separately. Until it does, this object is responsible for deleting them.
  TLmxPlainSourceEditor() : container_(new QWidget), edit_(new QPlainTextEdit), statusBar_(new QStatusBar) {
    container_->setObjectName(QStringLiteral("SourceEditor"));
    edit_->setObjectName(QStringLiteral("SourceEdit"));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    statusBar_->setObjectName(QStringLiteral("SourceStatusBar"));
    // Both labels have to exist before the first RefreshStatus, which writes to them without a
    // check.
    position_ = new QLabel(statusBar_);
    modified_ = new QLabel(statusBar_);
    statusBar_->addWidget(position_);
    statusBar_->addWidget(modified_);
    QObject::connect(edit_, &QPlainTextEdit::cursorPositionChanged, container_, [this] { RefreshStatus(); });
    QObject::connect(edit_->document(), &QTextDocument::modificationChanged, container_,
                     [this](bool) { RefreshStatus(); });
    SetEditorFont(QStringLiteral("Courier New"), 10, 2);
    RefreshStatus();
  }
  ~TLmxPlainSourceEditor() override {
    // The window owns the widgets once it placed them.
    if (container_ != nullptr && container_->parent() == nullptr) delete container_;
    if (statusBar_ != nullptr && statusBar_->parent() == nullptr) delete statusBar_;
  }

  QWidget& Widget() override { return *container_; }
  QStatusBar* StatusBar() override { return statusBar_; }

  QString Text() const override { return edit_->toPlainText(); }
  // Replaces the whole text, which also drops the undo history, and marks the result as
  // unmodified. LoadFromFile relies on this for a freshly loaded job.
  void SetText(const QString& Text) override {
    edit_->setPlainText(Text);
    SetModified(false);
  }
  bool Modified() const override { return edit_->document()->isModified(); }
  void SetModified(bool Value) override { edit_->document()->setModified(Value); }

  void LoadFromFile(const std::string& FileName) override {
    QFile file(JobUtf8Path(FileName));
    if (!file.open(QIODevice::ReadOnly)) RaiseJobFileError(QStringLiteral("Die Datei %1 kann nicht gelesen werden"), file.fileName());
    // Refuses a file that is too large before reading any of it.
    if (file.size() > kMaxJobSourceFileSize)
      RaiseJobFileError(QStringLiteral("Die Datei %1 ist zu groß"), file.fileName());
    // Reads at most one byte more than the limit. If the size reported above was too low or the
    // file has grown since, that extra byte shows it and the file is refused instead of being cut
    // off.
    const QByteArray bytes = file.read(kMaxJobSourceFileSize + 1);
    if (bytes.size() > kMaxJobSourceFileSize) RaiseJobFileError(QStringLiteral("Die Datei %1 ist zu groß"), file.fileName());
    SetText(AnsiToQString(bytes.toStdString()));
  }
  void SaveToFile(const std::string& FileName) override {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the old job file as it was.
    QSaveFile file(JobUtf8Path(FileName));
    const std::string bytes = QStringToAnsi(Text());
    // The conditions run in order and stop at the first failure: opening, a short write and the
    // final commit all end in the same error.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                                                 static_cast<qint64>(bytes.size()) ||
        !file.commit())
      RaiseJobFileError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden"), file.fileName());
    // Reached only after a successful commit, so a failed save keeps the modified mark and with it
    // the question on closing.
    SetModified(false);
  }

  void Undo() override { edit_->undo(); }
  void Redo() override { edit_->redo(); }
  void Cut() override { edit_->cut(); }
  void Copy() override { edit_->copy(); }
  void Paste() override { edit_->paste(); }
  // textCursor returns a copy, but removing through it changes the document. Without a selection
  // nothing happens.
  void DeleteSelection() override { edit_->textCursor().removeSelectedText(); }
  void SelectAll() override { edit_->selectAll(); }
  void IndentLines() override {
    // The cursor passed in stands at the start of the line, so the blanks go in front of any
    // existing indent.
    EachMarkedLine([this](QTextCursor& Line) { Line.insertText(QString(tabWidth_, u' ')); });
  }
  void UnindentLines() override {
    EachMarkedLine([this](QTextCursor& Line) {
      const QString text = Line.block().text();
      // Counts at most one tab width of leading blanks. With a width of 2, three blanks become one
      // and a single blank is removed; a tab character ends the count and stays.
      int blanks = 0;
      while (blanks < tabWidth_ && blanks < text.size() && text[blanks] == u' ') ++blanks;
      Line.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, blanks);
      Line.removeSelectedText();
    });
  }
  void CommentLines() override {
    // The mark goes to the start of the line, in front of the indent: two blanks and "x" become
    // "..  x".
    EachMarkedLine([](QTextCursor& Line) { Line.insertText(kJobCommentMark); });
  }
  // Removes one mark from each marked line, but only where it is the first thing after blanks and
  // tabs. "  ..x" becomes "  x", "....x" becomes "..x", and a line such as "x .." is left alone.
  void UncommentLines() override {
    EachMarkedLine([](QTextCursor& Line) {
      const QString text = Line.block().text();
      qsizetype start = 0;
      while (start < text.size() && (text[start] == u' ' || text[start] == u'\t')) ++start;
      if (!QStringView(text).sliced(start).startsWith(kJobCommentMark)) return;
      // Moves past the indent without selecting it, so that only the mark is selected and removed
      // by the next steps.
      Line.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, static_cast<int>(start));
      Line.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, static_cast<int>(kJobCommentMark.size()));
      Line.removeSelectedText();
    });
  }
  void InsertText(const QString& Text) override { edit_->insertPlainText(Text); }
  // An existing selection takes precedence over the word under the caret. The word is selected in
  // a copy of the cursor, so the selection on screen doesn't change.
  QString WordAtCaret() const override {
    QTextCursor cursor = edit_->textCursor();
    if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
    return cursor.selectedText();
  }

  void Find() override {
    const auto text = DialogService::Input(edit_, QStringLiteral("Suchen"), QStringLiteral("Suchen nach:"), search_);
    if (!text) return;
    search_ = *text;
    FindNext();
  }
  // Searches from the caret to the end of the text and doesn't wrap around; no hit gives a beep.
  // With no search text yet it does nothing, without a beep.
  void FindNext() override {
    if (!search_.isEmpty() && !edit_->find(search_)) QApplication::beep();
  }
  // Replaces all hits in the whole document without asking for each one, regardless of the caret
  // or a selection. An empty replacement deletes the hits, whereas cancelling either input changes
  // nothing.
  void Replace() override {
    const auto what = DialogService::Input(edit_, QStringLiteral("Ersetzen"), QStringLiteral("Suchen nach:"), search_);
    if (!what || what->isEmpty()) return;
    const auto with = DialogService::Input(edit_, QStringLiteral("Ersetzen"), QStringLiteral("Ersetzen durch:"), {});
    if (!with) return;
    search_ = *what;
    QTextCursor cursor(edit_->document());
    // Joins all replacements into one step, so that a single undo takes them back.
    cursor.beginEditBlock();
    // After the insertion the cursor stands behind the new text and the search goes on from there.
    // Replacing "a" by "aa" therefore turns "aba" into "aabaa" and ends, instead of finding its
    // own output again.
    for (QTextCursor hit = edit_->document()->find(search_); !hit.isNull();
         hit = edit_->document()->find(search_, hit))
      hit.insertText(*with);
    cursor.endEditBlock();
  }
  void GotoLine() override {
    const auto text = DialogService::Input(edit_, QStringLiteral("Gehe zu Zeile"), QStringLiteral("Zeilennummer:"),
                                           QString::number(CaretLine()));
    bool ok = false;
    // A cancelled input leaves ok false, just as text that isn't a number does, so the next line
    // ends both cases.
    const int line = text ? text->trimmed().toInt(&ok) : 0;
    if (!ok || line < 1) return;
    // A number beyond the end goes to the last line: 500 in a text of 20 lines gives block 19, as
    // blocks count from 0.
    QTextCursor cursor(edit_->document()->findBlockByNumber(std::min(line, edit_->blockCount()) - 1));
    edit_->setTextCursor(cursor);
    edit_->centerCursor();
  }
  void PrintSource() override {
    QPrinter printer;
    if (!DialogService::PrinterSetup(edit_, printer)) return;
    edit_->print(&printer);
  }
  // Returns true only when a font was accepted; the window then reports the change through
  // OnEditorOptionsChanged. The dialog offers no tab width, so the current one is kept.
  bool ShowOptions() override {
    QFontDialog dialog(edit_->font(), edit_);
    dialog.setWindowTitle(QStringLiteral("Optionen"));
    if (DialogService::Exec(dialog) != QDialog::Accepted) return false;
    SetEditorFont(dialog.currentFont().family(), dialog.currentFont().pointSize(), tabWidth_);
    return true;
  }
  // Sizes below 1 are raised to 1 and tab widths are kept within 1 to 16, so unusable stored
  // settings can't reach the editor.
  void SetEditorFont(const QString& Name, int Size, int TabWidth) override {
    QFont font(Name, std::max(Size, 1));
    font.setStyleHint(QFont::Monospace);
    edit_->setFont(font);
    tabWidth_ = std::clamp(TabWidth, 1, 16);
    // Has to follow setFont, because the distance is measured with the new font's blank. The same
    // tabWidth_ sets how many blanks IndentLines inserts.
    edit_->setTabStopDistance(edit_->fontMetrics().horizontalAdvance(u' ') * tabWidth_);
  }
  QString EditorFontName() const override { return edit_->font().family(); }
  int EditorFontSize() const override { return edit_->font().pointSize(); }
  int EditorTabWidth() const override { return tabWidth_; }

  int CaretLine() const override { return edit_->textCursor().blockNumber() + 1; }
  // Counts characters from 1, so a tab in front of the caret counts as one column.
  int CaretColumn() const override { return edit_->textCursor().positionInBlock() + 1; }
  // Selects from the first character after the indent up to the reported column. For "  abc def"
  // and column 5 the indent ends at 2 and "abc" is selected; column 99 is cut to the line's length
  // of 9. A column inside the indent, such as 1, selects the rest of the line. A line that doesn't
  // exist leaves the selection as it is.
  void SelectErrorPosition(int Line, int Column) override {
    const QTextBlock block = edit_->document()->findBlockByNumber(Line - 1);
    if (!block.isValid()) return;
    const QString text = block.text();
    int first = 0;
    while (first < text.size() && (text[first] == u' ' || text[first] == u'\t')) ++first;
    // Column counts from 1: the selection ends behind the column's character.
    const int end = Column <= first ? static_cast<int>(text.size()) : std::min(Column, static_cast<int>(text.size()));
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + first);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
  }
  // Marks one line, counted from 1, and brings it into view. 0 or a number outside the text
  // removes the mark.
  void SetActiveLine(int Line) override {
    activeLine_ = Line > 0 && Line <= edit_->blockCount() ? Line : 0;
    QList<QTextEdit::ExtraSelection> marks;
    if (activeLine_ > 0) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(edit_->document()->findBlockByNumber(activeLine_ - 1));
      mark.format.setBackground(QColor(0, 0, 128));
      mark.format.setForeground(Qt::white);
      // Colours the line up to the right edge, although the cursor itself selects no text.
      mark.format.setProperty(QTextFormat::FullWidthSelection, true);
      marks.push_back(mark);
      QTextCursor caret = mark.cursor;
      edit_->setTextCursor(caret);
      edit_->ensureCursorVisible();
    }
    // Replaces the marks set before, so an empty list is what removes the old one.
    edit_->setExtraSelections(marks);
  }
  int ActiveLine() const override { return activeLine_; }
  // Removes the active line's mark and the selection; the caret keeps its place.
  void ClearMarkings() override {
    SetActiveLine(0);
    QTextCursor cursor = edit_->textCursor();
    cursor.clearSelection();
    edit_->setTextCursor(cursor);
  }

private:
  // Calls Edit once for each line touched by the selection, or for the caret's line when nothing
  // is selected. Edit gets a cursor at the start of the line and must not add or remove line
  // breaks, since the walk runs from block to block until it meets the last one.
  template <typename TLineEdit>
  void EachMarkedLine(TLineEdit Edit) {
    const QTextCursor caret = edit_->textCursor();
    QTextBlock first = edit_->document()->findBlock(caret.selectionStart());
    QTextBlock last = edit_->document()->findBlock(caret.selectionEnd());
    // A selection that ends at the start of a line leaves that line out.
    if (caret.hasSelection() && last != first && caret.selectionEnd() == last.position()) last = last.previous();
    // Groups the changes of all lines into one undo step.
    QTextCursor edit(edit_->document());
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
      QTextCursor line(block);
      Edit(line);
      if (block == last) break;
    }
    edit.endEditBlock();
  }

  void RefreshStatus() {
    position_->setText(QStringLiteral("%1: %2").arg(CaretLine()).arg(CaretColumn()));
    modified_->setText(Modified() ? QStringLiteral("Geändert") : QString());
  }

  // A QPointer becomes null when the window deletes the widget first, which keeps the destructor
  // from deleting it a second time.
  QPointer<QWidget> container_;
  QPlainTextEdit* edit_;
  QPointer<QStatusBar> statusBar_;
  QLabel* position_ = nullptr;
  QLabel* modified_ = nullptr;
  // Shared by Find, FindNext and Replace, so searching on after a replace looks for the replaced
  // text.
  QString search_;
  int tabWidth_ = 2;
  // Counted from 1; 0 means that no line is marked.
  int activeLine_ = 0;
};

} // namespace

std::unique_ptr<ILmxSourceEditor> LmxCreatePlainSourceEditor() { return std::make_unique<TLmxPlainSourceEditor>(); }

// Appends ".job" unless the name already ends in it, in upper or lower case: "Report" becomes
// "Report.job", while "Report.JOB" stays. The length is checked first, because stepping back four
// characters in a shorter name would leave the string.
std::string LmxJobFileName(const std::string& Name) {
  constexpr std::string_view ending = ".job";
  const bool hasEnding =
      Name.size() >= ending.size() &&
      std::equal(ending.begin(), ending.end(), Name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                 [](char A, char B) { return A == (B >= 'A' && B <= 'Z' ? static_cast<char>(B - 'A' + 'a') : B); });
  return hasEnding ? Name : Name + std::string(ending);
}

// ---------------------------------------------------------------------------
// the job window

TLmxJobForm::TLmxJobForm(QWidget* Owner, std::unique_ptr<ILmxSourceEditor> Editor)
    : TLmxStandardForm(Owner), editor_(Editor ? std::move(Editor) : LmxCreatePlainSourceEditor()), actions_(this) {
  setObjectName(QStringLiteral("JobForm"));
  setWindowTitle(QStringLiteral("Database Job"));
  body_ = new QMainWindow;
  // A QMainWindow is a window of its own by default; this flag lets it sit inside the form with
  // its menu bar and tool bar.
  body_->setWindowFlags(Qt::Widget);
  // The main window takes over the editor's widget here, so the editor no longer deletes it.
  body_->setCentralWidget(&editor_->Widget());
  // The actions have to exist before the menus, which look them up by name.
  CreateActions();
  CreateMenusAndToolBar();
  setWidget(body_);
  resize(640, 480);
  actions_.Update();
}

// Defaulted here, where NvxTable.h is included, because deleting primaryTable_ needs the complete
// type.
TLmxJobForm::~TLmxJobForm() = default;

void TLmxJobForm::CreateActions() {
  using platform::ui::TActionInfo;
  // Registers an action whose body runs inside Command, so each one gets the same error message
  // and refresh without its own code for it.
  const auto add = [this](const char* Name, const char* Caption, const char* Hint, const char* Category,
                          QKeySequence Shortcut, std::function<void()> Body) {
    actions_.Add(TActionInfo{QString::fromLatin1(Name), QString::fromUtf8(Caption), QString::fromUtf8(Hint),
                             QString::fromLatin1(Category), 0, Shortcut},
                 [this, Body = std::move(Body)] { Command(Body); });
  };
  // The lambdas below keep a reference to this editor object, so editor_ must not be exchanged
  // once the actions exist.
  ILmxSourceEditor& ed = *editor_;
  add("EditUndoAct", "&Rückgängig", "Letzte Aktion zurücknehmen", "Edit", QKeySequence(Qt::CTRL | Qt::Key_Z),
      [&ed] { ed.Undo(); });
  add("EditRedoAct", "&Wiederherstellen", "Letzte Aktion wiederherstellen", "Edit",
      QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), [&ed] { ed.Redo(); });
  add("EditCutAct", "&Ausschneiden", "Markierten Text ausschneiden", "Edit", QKeySequence(Qt::CTRL | Qt::Key_X),
      [&ed] { ed.Cut(); });
  add("EditCopyAct", "&Kopieren", "Markierten Text kopieren", "Edit", QKeySequence(Qt::CTRL | Qt::Key_C),
      [&ed] { ed.Copy(); });
  add("EditPasteAct", "&Einfügen", "Text einfügen", "Edit", QKeySequence(Qt::CTRL | Qt::Key_V), [&ed] { ed.Paste(); });
  add("EditDeleteAct", "&Löschen", "Markierten Text löschen", "Edit", {}, [&ed] { ed.DeleteSelection(); });
  add("EditSelectAllAct", "&Alles Markieren", "Alles auswählen", "Edit", QKeySequence(Qt::CTRL | Qt::Key_A),
      [&ed] { ed.SelectAll(); });
  add("EditIndentLines", "Zeilen einrücken", "Markierten Zeilen einrücken", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_I), [&ed] { ed.IndentLines(); });
  // The menu looks the action up by this exact spelling, so a change here has to be made there
  // too.
  add("EditUnIntentLines", "Zeilen ausrücken", "", "Edit", QKeySequence(Qt::CTRL | Qt::Key_U),
      [&ed] { ed.UnindentLines(); });
  add("EditCommentLines", "Zeilen kommentieren", "Markierte Zeilen auskommentieren", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_K), [&ed] { ed.CommentLines(); });
  add("EditUnCommentLines", "Zeilen ent-kommentieren", "Markierten Zeilen entkommentieren", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_J), [&ed] { ed.UncommentLines(); });
  add("ActEditInsertExpression", "&Ausdruck einfügen...", "Formel-Assistent ausführen", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_E), [this] { InsertExpression(); });
  add("FindAct", "&Suchen...", "Text suchen", "Search", QKeySequence(Qt::CTRL | Qt::Key_F), [&ed] { ed.Find(); });
  add("FindNextAct", "&Weitersuchen", "Weitersuchen", "Search", QKeySequence(Qt::Key_F3), [&ed] { ed.FindNext(); });
  add("ReplaceAct", "Erse&tzen...", "Text Suchen und Ersetzen", "Search", QKeySequence(Qt::CTRL | Qt::Key_H),
      [&ed] { ed.Replace(); });
  add("FindInProjectAct", "Im &Projekt suchen...", "In allen Modulen und Jobs des Projekts suchen", "Search", {},
      [this] {
        if (OnFindInProject) OnFindInProject(*this);
      });
  add("GotoLineAct", "&Gehe zu Zeile...", "Gehe zu Zeile", "Search", QKeySequence(Qt::CTRL | Qt::Key_G),
      [&ed] { ed.GotoLine(); });
  add("CompileAct", "&Übersetzen", "Jobs und Module übersetzen", "Job", QKeySequence(Qt::CTRL | Qt::Key_F9),
      [this] { Compile(); });
  add("PreviewAct", "&Vorschau", "Datenbankjob in die Druckvorschau ausgeben", "Job", QKeySequence(Qt::Key_F9),
      [this] { Preview(); });
  add("PrintJobAct", "&Drucken...", "Datenbankjob ausführen", "Job", QKeySequence(Qt::SHIFT | Qt::Key_F9),
      [this] { Print(); });
  // Passes module_ to the callback, where Preview and Print pass null, and goes there without
  // CompileWhenNeeded.
  add("DebugAct", "D&ebuggen", "", "Job", {}, [this] {
    if (OnRun) OnRun(*this, &module_, true, true);
  });
  add("JobFontAct", "&Schriftart", "Textart für den Ausdruck festlegen", "Job", {}, [this] { ChooseJobFont(); });
  add("PrintCodeAct", "&Quelltext drucken...", "Quelltext drucken", "Job", {}, [&ed] { ed.PrintSource(); });
  add("OptionsAct", "&Optionen...", "Einstellungen vornehmen", "Job", {}, [this, &ed] {
    if (ed.ShowOptions() && OnEditorOptionsChanged) OnEditorOptionsChanged(*this);
  });
}

void TLmxJobForm::CreateMenusAndToolBar() {
  const auto action = [this](const char* Name) { return actions_.FindByName(QString::fromLatin1(Name)); };
  // The frame merges the menus between its "Datei" and "Fenster" menus.
  const auto addMenu = [this](const QString& Caption, int Group) {
    QMenu* menu = body_->menuBar()->addMenu(Caption);
    designers::SetGroupIndex(*menu->menuAction(), Group);
    return menu;
  };
  QMenu* edit = addMenu(QStringLiteral("&Bearbeiten"), 2);
  // An empty name stands for a separator. The cast to void gives both branches the same type, as
  // addAction for an existing action returns nothing.
  for (const char* name : {"EditUndoAct", "EditRedoAct", "", "EditCutAct", "EditCopyAct", "EditPasteAct",
                           "EditDeleteAct", "", "EditSelectAllAct", "", "EditIndentLines", "EditUnIntentLines",
                           "EditCommentLines", "EditUnCommentLines", "", "ActEditInsertExpression"})
    *name == '\0' ? (void)edit->addSeparator() : edit->addAction(action(name));
  QMenu* search = addMenu(QStringLiteral("&Suchen"), 3);
  for (const char* name : {"FindAct", "FindNextAct", "ReplaceAct", "FindInProjectAct", "GotoLineAct"})
    search->addAction(action(name));
  jobMenu_ = addMenu(QStringLiteral("Datenbank&job"), 4);
  jobMenu_->setObjectName(QStringLiteral("JobMenu"));
  jobMenu_->addAction(action("DebugAct"));
  jobMenu_->addAction(action("PreviewAct"));
  jobMenu_->addAction(action("PrintJobAct"));
  jobMenu_->addSeparator();
  // "Ü&bersetzen" is the menu's compile item; it keeps the compile action's shortcut.
  QAction* compileItem = jobMenu_->addAction(QStringLiteral("Ü&bersetzen"));
  compileItem->setObjectName(QStringLiteral("CompileItem"));
  compileItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  compileItem->setShortcutContext(Qt::WidgetShortcut); // CompileAct answers the key; the item only shows it
  compileItem->setStatusTip(QStringLiteral("Compiles the module"));
  // This item isn't one of the registered actions, so it has to go through Command itself to get
  // the same error handling.
  connect(compileItem, &QAction::triggered, this, [this] { Command([this] { Compile(); }); });
  jobMenu_->addSeparator();
  for (const char* name : {"JobFontAct", "PrintCodeAct", "OptionsAct"}) jobMenu_->addAction(action(name));

  toolBar_ = body_->addToolBar(QStringLiteral("Job"));
  toolBar_->setObjectName(QStringLiteral("JobToolBar"));
  toolBar_->setMovable(false);
  QAction* compileButton = toolBar_->addAction(QStringLiteral("&Compile"));
  compileButton->setObjectName(QStringLiteral("CompileButton"));
  compileButton->setToolTip(QStringLiteral("Compiles the module"));
  connect(compileButton, &QAction::triggered, this, [this] { Command([this] { Compile(); }); });
  toolBar_->addSeparator();
  for (const char* name : {"PreviewAct", "PrintJobAct", "DebugAct"}) toolBar_->addAction(action(name));
  toolBar_->addSeparator();
  for (const char* name : {"EditCutAct", "EditCopyAct", "EditPasteAct", "", "FindAct", "ReplaceAct"})
    *name == '\0' ? (void)toolBar_->addSeparator() : toolBar_->addAction(action(name));
  // The actions' shortcuts work wherever the focus is inside the window.
  for (QAction* each : actions_.Actions()) {
    each->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with this context works for the widgets that hold the action, so the form has to
    // hold each one besides the menus.
    addAction(each);
  }
}

// Runs one user command and turns a standard exception into a message, so that it doesn't escape
// into Qt's event loop. The action states are refreshed afterwards, whether the command succeeded
// or failed.
void TLmxJobForm::Command(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(e.what()) + QStringLiteral("."));
  }
  actions_.Update();
}

// Stores the name with its ending, both for loading and saving and in the module, so that the two
// stay the same.
void TLmxJobForm::SetFileName(const std::string& Name) {
  fileName_ = LmxJobFileName(Name);
  module_.FileName = fileName_;
}

void TLmxJobForm::Load() { editor_->LoadFromFile(fileName_); }

void TLmxJobForm::Save() { editor_->SaveToFile(fileName_); }

// The callback does the work and reports through success. Without a callback, or when it leaves
// success untouched, the job counts as not compiled.
bool TLmxJobForm::Compile() {
  bool success = false;
  if (OnCompile) OnCompile(*this, success);
  compiled_ = success;
  return success;
}

bool TLmxJobForm::HostPaused() const {
  return module_.Scripting != nullptr && module_.Scripting->DebugState() == TEasyDebugState::edsPaused;
}

// Unsaved changes count as not compiled, even if compiled_ is still true from an earlier run.
bool TLmxJobForm::CompileWhenNeeded() {
  if (editor_->Modified() || !compiled_) return Compile();
  return true;
}

// Has two uses: while the script is paused in the debugger it continues that run and starts no new
// one, otherwise it compiles if needed and runs the job.
void TLmxJobForm::Preview() {
  if (HostPaused()) {
    module_.Scripting->DebugContinue();
    return;
  }
  if (CompileWhenNeeded() && OnRun) OnRun(*this, nullptr, false, true);
}

void TLmxJobForm::Print() {
  if (CompileWhenNeeded() && OnRun) OnRun(*this, nullptr, false, false);
}

// Changes the job's font only when the dialog is accepted. A stored size below 1 is raised to 1
// for the dialog, since QFont needs a positive size.
void TLmxJobForm::ChooseJobFont() {
  QFontDialog dialog(QFont(AnsiToQString(JobFontName), std::max(JobFontSize, 1)), this);
  dialog.setObjectName(QStringLiteral("FontDialog"));
  if (DialogService::Exec(dialog) != QDialog::Accepted) return;
  JobFontName = QStringToAnsi(dialog.currentFont().family());
  JobFontSize = dialog.currentFont().pointSize();
  if (OnJobFontChanged) OnJobFontChanged(*this);
}

void TLmxJobForm::InsertExpression() {
  shell::dialogs::TLmxExpressionDialog dialog(this);
  dialog.TableList = tableList_;
  shell::dialogs::TLmxExpressionContext context;
  context.CheckModule = &module_;
  context.CheckTable = primaryTable_ != nullptr ? primaryTable_->CursorHandle() : 0;
  // Comes before CurrentTable is read below, so that the context gets the table as it stands after
  // this selection.
  if (primaryTable_ != nullptr) dialog.SelectTable(*primaryTable_);
  context.CurrentTable = dialog.CurrentTable;
  // Inserts at the caret and replaces a selection; a cancelled dialog leaves the text alone.
  if (dialog.Execute(context) == QDialog::Accepted) editor_->InsertText(dialog.GetFormula());
}

void TLmxJobForm::SetScripting(TNvxEasyScripting* Host) { module_.Scripting = Host; }

// Takes ownership of the table; the module only gets a plain pointer and the cursor handle. Null
// is allowed and leaves the module without a table.
void TLmxJobForm::SetPrimaryTable(std::unique_ptr<nvx::dataset::TNvxTable> Table) {
  // Cleared first, because the assignment below deletes the old table and the module must not
  // point to it meanwhile.
  module_.PrimaryTable = nullptr;
  primaryTable_ = std::move(Table);
  module_.PrimaryTable = primaryTable_.get();
  module_.TableHandles.clear();
  // Only a handle above 0 is passed on, so a table without an open cursor leaves the list empty.
  if (primaryTable_ != nullptr && primaryTable_->CursorHandle() > 0)
    module_.TableHandles.push_back(primaryTable_->CursorHandle());
}

QStatusBar* TLmxJobForm::GetStatusBar() { return editor_->StatusBar(); }

QToolBar* TLmxJobForm::GetToolBar() { return toolBar_; }

QMenuBar* TLmxJobForm::GetMainMenu() { return body_->menuBar(); }

bool TLmxJobForm::IsModified() { return editor_->Modified(); }

// Compares addresses, so another data set on the same table doesn't count.
bool TLmxJobForm::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  return primaryTable_ != nullptr && &DataSet == primaryTable_.get();
}

// Asks about unsaved changes before the window closes. Without changes, or after the answer No,
// CanClose keeps the value the caller gave it.
void TLmxJobForm::FormCloseQuery(bool& CanClose) {
  if (!editor_->Modified()) return;
  const QString question = AnsiToQString(JobName) + QStringLiteral(" wurde geändert\r\n") +
                           QStringLiteral("Soll der geänderte Job gespeichert werden?");
  switch (DialogService::Message(this, TMessageKind::Confirmation, question, TMessageButtons::YesNoCancel)) {
  case platform::ui::IdYes:
    // Saved before compiling: a job that does not compile keeps its edits.
    try {
      Save();
    } catch (const std::exception& e) {
      DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(e.what()) + QStringLiteral("."));
      CanClose = false;
      return;
    }
    // The window stays open when the job doesn't compile. Its text is saved by then and the
    // modified mark is gone, so closing it again without new edits asks nothing.
    CanClose = Compile();
    break;
  case platform::ui::IdNo:
    // Clears only the mark and leaves the text as it is, so that a further close query doesn't ask
    // again.
    editor_->SetModified(false);
    break;
  default: CanClose = false; break;
  }
}
