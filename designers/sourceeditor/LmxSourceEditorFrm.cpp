/*
 * Joins a source memo with named actions, a popup menu, a status bar and a hint window, and ties
 * it to a module and a scripting host, either of which may be null. Menu, shortcut and gutter
 * commands run through Command, which shows exceptions as messages; the frame's methods called
 * directly let them pass. Line numbers count from 1 in the frame's methods and from 0 in the memo,
 * so a shift by one is made wherever the two meet. The modified state combines a flag with the
 * document's undo stack, which is why resetting it also discards the undo history.
 */
#include "designers/sourceeditor/LmxSourceEditorFrm.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "designers/sourceeditor/LmxSourceEditorDialogs.h"
#include "designers/sourceeditor/LmxSourceMemo.h"
#include "designers/sourceeditor/LmxSourcePrint.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxExpressionDlg.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageKind;

namespace designers {

namespace {

const QString kCommentPrefix = QStringLiteral("..");
// One indent step is two literal blanks, whatever tab width is set.
const QString kIndentPrefix = QStringLiteral("  ");
// Upper limit in pixels; ShowHint goes below it near the right edge of the screen.
constexpr int kHintWidth = 400;
// Pixels below a caret point. ShowHint adds them to the caret's top and ShowSymbolChoice to its
// bottom, so the list opens lower than the hint.
constexpr int kBelowCaret = 20;

// Both separators count, so "a/b\c.x" gives "c.x". A name without a separator is returned whole,
// and a path ending in one gives an empty name.
std::string FileNameWithoutFolder(const std::string& Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Limited to ASCII, unlike QChar::isLetterOrNumber: an umlaut or an underscore ends a name in
// ShowParameters.
bool IsAsciiLetterOrDigit(QChar Character) {
  const char16_t c = Character.unicode();
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool IsBlank(QChar Character) { return Character == u' ' || Character == u'\t'; }

} // namespace

// The order of the steps matters: the popup menu and SetScripting look actions up by name, so
// CreateActions has to come before both.
TSourceEditorFrm::TSourceEditorFrm(QWidget* Parent, TLmxSourceStyle Style)
    : QWidget(Parent), memo_(new TLmxSourceMemo(this)), styler_(new TLmxSourceHighlighter(memo_->document(), Style)),
      statusBar_(new QStatusBar(this)), hintWindow_(new QLabel(this, Qt::ToolTip)), actions_(this) {
  setObjectName(QStringLiteral("SourceEditorFrm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo_);
  hintWindow_->setObjectName(QStringLiteral("HintWindow"));
  hintWindow_->setWordWrap(true);
  hintWindow_->setAutoFillBackground(true);
  hintWindow_->setPalette(QToolTip::palette());
  CreateStatusBar();
  CreateActions();
  CreatePopupMenu();
  // Starts without a host, which disables the breakpoint action.
  SetScripting(nullptr);
  SetEditorFont(QStringLiteral("Courier New"), 10, 2);
  connect(memo_, &QPlainTextEdit::cursorPositionChanged, this, &TSourceEditorFrm::UpdateStatusBar);
  connect(memo_, &TLmxSourceMemo::OverwriteToggled, this, [this](bool) { UpdateStatusBar(); });
  connect(memo_->document(), &QTextDocument::undoAvailable, this, [this](bool) { UpdateStatusBar(); });
  // The gutter counts lines from 0 and ToggleBreakpoint from 1. Command keeps an exception from
  // leaving the slot.
  connect(memo_, &TLmxSourceMemo::GutterClicked, this, [this](int Line) { Command([&] { ToggleBreakpoint(Line + 1); }); });
  // The hint belongs to the call being typed, so leaving the line, Escape or the closing bracket
  // ends it. The bracket is recognised by the typed text, not by a key code.
  connect(memo_, &TLmxSourceMemo::KeyPressed, this, [this](int Key, const QString& Typed) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape || Typed == QStringLiteral(")"))
      hintWindow_->hide();
  });
  // Ctrl+U unindents here; the environment's abort key takes it only while
  // a program runs. The application's filter installed last sees keys
  // first, so the frame's goes to the front whenever the memo is entered.
  qApp->installEventFilter(this);
  connect(memo_, &TLmxSourceMemo::FocusEntered, this, [this] {
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
  });
  UpdateStatusBar();
}

TSourceEditorFrm::~TSourceEditorFrm() {
  // The memo goes after this part of the frame: it reaches it no more.
  memo_->disconnect(this);
  // The child widgets are deleted by the base class destructor, when panels_ is already gone; a
  // late undoAvailable would make UpdateStatusBar use it.
  memo_->document()->disconnect(this);
  // The application object may already be destroyed when the frame goes, hence the test.
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

// UpdateStatusBar writes the first three panels by index, so their order here must stay. The
// status bar owns the labels; panels_ just points to them.
void TSourceEditorFrm::CreateStatusBar() {
  statusBar_->setObjectName(QStringLiteral("SourceEditorStatusBar"));
  for (const int width : {80, 80, 80, 50}) {
    auto* panel = new QLabel(statusBar_);
    panel->setMinimumWidth(width);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar_->addWidget(panel);
    panels_.push_back(panel);
  }
  panels_[0]->setAlignment(Qt::AlignCenter);
  // The bar is not in the frame's layout and starts hidden; its texts are kept up to date all the
  // same.
  statusBar_->hide();
}

// The names are keys: CreatePopupMenu and SetScripting find the actions by them, so a rename has
// to be made there too.
void TSourceEditorFrm::CreateActions() {
  using platform::ui::TActionInfo;
  const auto add = [this](const char* Name, const char* Caption, const char* Hint, QKeySequence Shortcut,
                          std::function<void()> Body) -> QAction& {
    // Body is a parameter of this lambda and ends with the call, so it is moved into the stored
    // callback.
    QAction& action = actions_.Add(TActionInfo{QString::fromLatin1(Name), QString::fromUtf8(Caption),
                                               QString::fromUtf8(Hint), QStringLiteral("Edit"), 0, Shortcut},
                                   [this, Body = std::move(Body)] { Command(Body); });
    // The shortcut works while the focus is in this frame, so several open editors do not compete
    // for the same keys.
    action.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With that shortcut context the action has to be added to the widget, or its keys would not
    // respond.
    addAction(&action);
    return action;
  };
  add("ActDebugToggleBreakpoint", "Haltepunkt setzen/entfernen", "", QKeySequence(Qt::Key_F5),
      [this] { ToggleBreakpoint(CursorLine()); });
  add("ActDebugShowSymbols", "Symbole anzeigen...", "", QKeySequence(Qt::CTRL | Qt::Key_Space), [this] { ShowSymbols(); });
  add("ActDebugShowParameters", "Parameter anzeigen...", "", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Space),
      [this] { ShowParameters(); });
  add("ActEditUndo", "Rückgängig", "", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Undo(); });
  add("ActEditRedo", "Wiederherstellen", "", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), [this] { Redo(); });
  // The clipboard, delete and select-all actions get no shortcut; a QPlainTextEdit handles the
  // standard keys for these itself.
  add("StdActEditCut", "Ausschneiden", "Ausgewählten Bereich in die Zwischenablage verschieben", {},
      [this] { CutToClipboard(); });
  add("StdActEditCopy", "Kopieren", "Ausgewählten Bereich in die Zwischenablage kopieren", {},
      [this] { CopyToClipboard(); });
  add("StdActEditPaste", "Einfügen", "Inhalt der Zwischenablage einfügen", {}, [this] { PasteFromClipboard(); });
  add("StdActEditDelete", "Löschen", "Ausgewählten Bereich löschen", {}, [this] { DeleteSelection(); });
  add("StdActEditSelectAll", "Alles auswählen", "Alles auswählen", {}, [this] { SelectAll(); });
}

void TSourceEditorFrm::CreatePopupMenu() {
  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName(QStringLiteral("PopupMenu"));
  // An empty name stands for a separator. The cast to void gives both branches of the conditional
  // the same type, as addSeparator returns an action and addAction with an existing one returns
  // nothing.
  for (const char* name : {"ActEditUndo", "ActEditRedo", "", "StdActEditCut", "StdActEditCopy", "StdActEditPaste",
                           "StdActEditDelete", "StdActEditSelectAll", "", "ActDebugToggleBreakpoint",
                           "ActDebugShowSymbols", "ActDebugShowParameters"})
    *name == '\0' ? (void)popupMenu_->addSeparator() : popupMenu_->addAction(actions_.FindByName(QString::fromLatin1(name)));
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area the requested position is in viewport coordinates, so it is mapped through
  // the viewport and not through the memo. popup returns at once and the chosen action runs later.
  connect(memo_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { popupMenu_->popup(memo_->viewport()->mapToGlobal(At)); });
}

// Qt does not support exceptions that leave a slot, so commands end here. Just types derived from
// std::exception are caught, and their text is read as UTF-8.
void TSourceEditorFrm::Command(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(e.what()));
  }
}

void TSourceEditorFrm::SetStyle(TLmxSourceStyle Style) { styler_->SetStyle(Style); }

// ---------------------------------------------------------------------------
// text and file

QString TSourceEditorFrm::Text() const {
  // Reading block by block keeps no-break spaces, which toPlainText would turn into ordinary
  // blanks. Lines are joined with a line feed here, whatever line break the file has.
  QStringList lines;
  for (QTextBlock block = memo_->document()->begin(); block.isValid(); block = block.next()) lines << block.text();
  return lines.join(u'\n');
}

void TSourceEditorFrm::SetText(const QString& Text) {
  memo_->setPlainText(Text);
  SetModified(false);
}

// The file is read before anything is changed, so a read that throws leaves text, names and marks
// as they were.
void TSourceEditorFrm::LoadFromFile(const std::string& Name) {
  const TLmxSourceLines source = LmxReadSourceFile(AnsiToQString(Name));
  FileName = Name;
  ShortName = FileNameWithoutFolder(Name);
  // Kept so that SaveToFile writes the line break the file came with.
  lineBreak_ = source.LineBreak;
  // Error marks and the execution line refer to lines of the old text; -1 stands for no active
  // line.
  memo_->ClearErrorMarks();
  memo_->SetActiveLine(-1);
  memo_->setPlainText(source.Lines.join(u'\n'));
  SetModified(false);
  // The module gets the new name before RestoreBreakpoints asks it to load its breakpoints.
  if (Module != nullptr) Module->FileName = Name;
  RestoreBreakpoints();
}

void TSourceEditorFrm::SaveToFile(const std::string& Name) {
  TLmxSourceLines source;
  for (QTextBlock block = memo_->document()->begin(); block.isValid(); block = block.next())
    source.Lines << block.text();
  source.LineBreak = lineBreak_;
  // The write comes first: if it throws, the names and the modified state stay unchanged.
  LmxWriteSourceFile(AnsiToQString(Name), source);
  FileName = Name;
  ShortName = FileNameWithoutFolder(Name);
  // This also empties the undo stack, so edits made before a save cannot be undone after it.
  SetModified(false);
}

// Typing makes undo available and so counts as a change without setting the flag. Undoing all of
// it makes the text unmodified again, unless the flag was set.
bool TSourceEditorFrm::IsModified() const { return modified_ || memo_->document()->isUndoAvailable(); }

void TSourceEditorFrm::SetModified(bool Flag) {
  modified_ = Flag;
  // Without this IsModified would go on returning true, as it also looks at the undo stack.
  if (!Flag) memo_->document()->clearUndoRedoStacks();
  UpdateStatusBar();
}

// ---------------------------------------------------------------------------
// breakpoints

void TSourceEditorFrm::SetBreakpoint(int Line) {
  // The host knows a breakpoint by the file name without folder and a line from 1. Without a host
  // just the mark in the memo is set.
  if (scripting_ != nullptr) scripting_->AddBreakpoint(ShortName, Line);
  memo_->SetBreakpointLine(Line - 1, true);
}

void TSourceEditorFrm::ClearBreakpoint(int Line) {
  if (scripting_ != nullptr) scripting_->RemoveBreakpoint(ShortName, Line);
  memo_->SetBreakpointLine(Line - 1, false);
}

// A line outside the text is ignored, as is the whole call without a host.
void TSourceEditorFrm::ToggleBreakpoint(int Line) {
  if (scripting_ == nullptr || Line < 1 || Line > memo_->LineCount()) return;
  // The mark in the memo decides the direction, not the host's list, so the marks have to mirror
  // that list.
  memo_->IsBreakpointLine(Line - 1) ? ClearBreakpoint(Line) : SetBreakpoint(Line);
}

// The old marks go in any case; new ones are set just when the module has an open scripting host.
void TSourceEditorFrm::RestoreBreakpoints() {
  memo_->ClearBreakpointLines();
  if (Module == nullptr || Module->Scripting == nullptr || !Module->Scripting->IsOpen()) return;
  Module->LoadBreakpoints();
  for (int32_t i = 0; i < Module->BreakpointCount(); ++i) memo_->SetBreakpointLine(Module->Breakpoint(i) - 1, true);
}

// ---------------------------------------------------------------------------
// marks

void TSourceEditorFrm::ShowErrorPosition(int Line, int Column) {
  // Marks the text from the first non-blank character up to Column. For "  foo bar" and column 7,
  // first becomes 3, the mark starts at offset 2 with 4 characters, and the cursor goes to offset
  // 6, before "bar". A line of 0 or beyond the text merely clears the old marks.
  memo_->ClearErrorMarks();
  if (Line <= 0 || Line > memo_->LineCount()) return;
  const QString text = memo_->LineText(Line - 1);
  const int length = static_cast<int>(text.size());
  int first = 1; // the first character that is no blank, from 1
  while (first < length && IsBlank(text[first - 1])) ++first;
  // A column at or before the first character leaves nothing to mark in front of it, so the rest
  // of the line is taken: for "  foo bar" and column 0 it becomes 10, which marks all 7
  // characters.
  if (Column <= 0 || Column <= first) Column = length + 1;
  memo_->AddErrorMark({Line - 1, first - 1, Column - first});
  memo_->SetCursorPosition(Line - 1, Column - 1);
}

void TSourceEditorFrm::ClearErrorMarks() { memo_->ClearErrorMarks(); }

// Zero or less removes the mark, and a line beyond the end is shown on the last one.
void TSourceEditorFrm::ShowExecutionLine(int Line) {
  if (Line <= 0) {
    memo_->SetActiveLine(-1);
    return;
  }
  const int line = std::min(Line, memo_->LineCount()) - 1;
  // The visible range is read before the cursor moves, since that move may scroll the memo.
  const int top = memo_->TopLine();
  const int visible = memo_->VisibleLineCount();
  const bool shown = line >= top && line < top + visible;
  memo_->SetActiveLine(line);
  memo_->SetCursorPosition(line, 0);
  if (!shown) memo_->SetTopLine(std::max(line - visible / 2, 0));
}

// ---------------------------------------------------------------------------
// line blocks

std::pair<int, int> TSourceEditorFrm::SelectedLineRange() const {
  // The position before the end decides the last line, so a selection that stops at the start of a
  // line leaves that line out. With the lines "ab" and "cd", a selection from 0 to 3 gives {0, 0}.
  // A caret alone at position 3 gives {1, 0}: last below first means an empty range, and the
  // callers then change nothing.
  const QTextCursor cursor = memo_->textCursor();
  const int start = cursor.hasSelection() ? cursor.selectionStart() : cursor.position();
  const int end = cursor.hasSelection() ? cursor.selectionEnd() : cursor.position();
  const QTextDocument& document = *memo_->document();
  const int first = document.findBlock(start).blockNumber();
  const int last = end > 0 ? document.findBlock(end - 1).blockNumber() : -1;
  return {first, last};
}

bool TSourceEditorFrm::AddLinePrefix(const QString& Prefix) {
  const auto [first, last] = SelectedLineRange();
  if (last < first) return false;
  QTextCursor edit(memo_->document());
  // The edit block makes the change of all lines a single undo step.
  edit.beginEditBlock();
  for (int line = first; line <= last; ++line) {
    // Each insertion shifts the text behind it, so the line's start is looked up anew by number.
    edit.setPosition(memo_->document()->findBlockByNumber(line).position());
    edit.insertText(Prefix);
  }
  edit.endEditBlock();
  return true;
}

bool TSourceEditorFrm::RemoveLinePrefix(const QString& Prefix) {
  const auto [first, last] = SelectedLineRange();
  bool changed = false;
  QTextCursor edit(memo_->document());
  edit.beginEditBlock();
  for (int line = first; line <= last; ++line) {
    const QTextBlock block = memo_->document()->findBlockByNumber(line);
    // The prefix has to stand whole at the very start of the line: a line with one leading blank
    // is not unindented, nor an indented ".." removed.
    if (!block.text().startsWith(Prefix)) continue;
    edit.setPosition(block.position());
    // Keeping the anchor at the line's start selects exactly the prefix.
    edit.setPosition(block.position() + static_cast<int>(Prefix.size()), QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    changed = true;
  }
  edit.endEditBlock();
  return changed;
}

void TSourceEditorFrm::CommentLines() {
  // The flag is set just when text was changed. It stays set if the user then undoes the edit.
  if (AddLinePrefix(kCommentPrefix)) SetModified(true);
  memo_->viewport()->update();
}

void TSourceEditorFrm::UncommentLines() {
  if (RemoveLinePrefix(kCommentPrefix)) SetModified(true);
  memo_->viewport()->update();
}

void TSourceEditorFrm::IndentLines() {
  if (AddLinePrefix(kIndentPrefix)) SetModified(true);
  memo_->viewport()->update();
}

void TSourceEditorFrm::UnindentLines() {
  if (RemoveLinePrefix(kIndentPrefix)) SetModified(true);
  memo_->viewport()->update();
}

// ---------------------------------------------------------------------------
// help and tools

void TSourceEditorFrm::InsertExpression() {
  shell::dialogs::TLmxExpressionDialog dialog(this);
  dialog.TableList = Tables;
  shell::dialogs::TLmxExpressionContext context;
  context.CheckModule = Module;
  auto* primary = Module != nullptr ? Module->PrimaryTable : nullptr;
  if (Module != nullptr) {
    // The handle list is built afresh for each call, the primary table first, so that it matches
    // the current Tables.
    Module->ClearTableHandles();
    if (primary != nullptr) {
      Module->AddTableHandle(primary->CursorHandle());
      context.CheckTable = primary->CursorHandle();
      const QString primaryIdent = AnsiToQString(primary->GetTableIdent());
      for (nvx::dataset::TNvxDataSet* each : Tables) {
        // Data sets that are no tables give null here and are skipped, as is a table whose
        // identifier equals the primary one's apart from case.
        auto* table = dynamic_cast<nvx::dataset::TNvxTable*>(each);
        if (table != nullptr && table != primary &&
            QString::compare(AnsiToQString(table->GetTableIdent()), primaryIdent, Qt::CaseInsensitive) != 0)
          Module->AddTableHandle(table->CursorHandle());
      }
      dialog.SelectTable(*primary);
    }
  }
  // Read after SelectTable, so that it reflects the selection made above.
  context.CurrentTable = dialog.CurrentTable;
  dialog.SetFormula(memo_->textCursor().selectedText());
  // The selected text was offered as the formula and is still selected, so the insertion replaces
  // it.
  if (dialog.Execute(context) == QDialog::Accepted) InsertText(dialog.GetFormula().trimmed());
}

void TSourceEditorFrm::ShowSymbols() {
  if (Module == nullptr) return;
  std::vector<std::string> lines;
  const int cursorLine = memo_->CursorLine();
  // The module gets the text from the first line through the caret's line, and column and line
  // counted from 0, to find out which members to offer.
  for (int line = 0; line <= cursorLine; ++line) lines.push_back(QStringToAnsi(memo_->LineText(line)));
  ShowSymbolChoice(Module->ClassAtPosition(lines, memo_->CursorColumn(), cursorLine));
}

void TSourceEditorFrm::ShowSymbolChoice(int16_t Kind) {
  if (Module == nullptr) return;
  // Fills the list that MemberCount and MemberName read below.
  Module->ListMembers(Kind);
  TSymbolChoiceDialog dialog(this);
  // Set before a row is selected, as that selection already fetches the help text.
  dialog.Module = Module;
  for (int32_t i = 0; i < Module->MemberCount(); ++i) dialog.SymbolListBox->addItem(AnsiToQString(Module->MemberName(i)));
  // Preselects the first name, so that Enter can take it at once.
  if (dialog.SymbolListBox->count() > 0) dialog.SymbolListBox->setCurrentRow(0);
  dialog.move(memo_->viewport()->mapToGlobal(memo_->CaretRectangle().bottomLeft()) + QPoint(0, kBelowCaret));
  if (DialogService::Exec(dialog) == QDialog::Accepted && !dialog.SymbolName().isEmpty())
    InsertText(dialog.SymbolName());
}

// Takes the name in front of the nearest "(" left of the caret. In "x = Foo(a, " with the caret at
// 11, open is 7, nameStart goes back to 4, and the name is "Foo".
void TSourceEditorFrm::ShowParameters() {
  if (Module == nullptr) return;
  const QString text = memo_->LineText(memo_->CursorLine());
  const qsizetype column = std::min<qsizetype>(memo_->CursorColumn(), text.size());
  // Column 0 is treated apart, because lastIndexOf reads a start of -1 as the last character and
  // would search the whole line.
  const qsizetype open = column > 0 ? text.lastIndexOf(u'(', column - 1) : -1;
  qsizetype nameStart = open;
  while (nameStart > 0 && IsAsciiLetterOrDigit(text[nameStart - 1])) --nameStart;
  const QString name = open > 0 ? text.sliced(nameStart, open - nameStart) : QString();
  // The member list is filled before the help of a name is asked for.
  Module->ListMembers(0);
  ShowHint(LmxSymbolHelp(*Module, name));
}

void TSourceEditorFrm::ShowHint(const QString& Text) {
  const QPoint caret = memo_->viewport()->mapToGlobal(memo_->CaretRectangle().topLeft()) + QPoint(0, kBelowCaret);
  int width = kHintWidth;
  // Keeps the hint on the screen: with the right edge at 1919 and the caret at 1700 the width is
  // 219, and it never falls below 40. Off all screens the full width stays.
  if (const QScreen* screen = QGuiApplication::screenAt(caret))
    width = std::max(std::min(width, screen->availableGeometry().right() - caret.x()), 40);
  hintWindow_->setText(Text);
  // The limit has to be set before adjustSize, which wraps the text to it and finds the height.
  hintWindow_->setMaximumWidth(width);
  hintWindow_->adjustSize();
  hintWindow_->move(caret);
  hintWindow_->show();
}

void TSourceEditorFrm::Find() {
  TLmxSourceFindDialog dialog(*memo_, this);
  // The last text and two of the options are offered again; the backward option starts unchecked
  // each time.
  if (!LastSearchText.isEmpty()) dialog.SetFindText(LastSearchText);
  dialog.MatchCaseCheck->setChecked(matchCase_);
  dialog.WholeWordCheck->setChecked(wholeWord_);
  // Stored at each search, so FindNext can repeat it after the dialog has closed. The reference to
  // dialog stays valid because the callback is a member of that dialog.
  dialog.OnFindText = [this, &dialog](const QString& Text) {
    LastSearchText = Text;
    matchCase_ = dialog.MatchCaseCheck->isChecked();
    wholeWord_ = dialog.WholeWordCheck->isChecked();
  };
  DialogService::Exec(dialog);
}

void TSourceEditorFrm::Replace() {
  // FindNext returns at once after this until a search text is stored again.
  LastSearchText.clear();
  TLmxSourceReplaceDialog dialog(*memo_, this);
  DialogService::Exec(dialog);
}

// Repeats the last search from the cursor, forward even if the dialog last searched backward.
void TSourceEditorFrm::FindNext() {
  if (LastSearchText.isEmpty()) return;
  if (!LmxSearchMemo(*memo_, LastSearchText, TLmxSearchOptions{matchCase_, wholeWord_, false}))
    DialogService::Message(this, TMessageKind::Information, QStringLiteral("Text nicht gefunden."));
}

void TSourceEditorFrm::GotoLine() {
  TLmxGotoLineNoDialog dialog(this);
  if (DialogService::Exec(dialog) != QDialog::Accepted) return;
  // LineNo throws when the field holds no number; this method does not catch it, so it reaches the
  // caller.
  memo_->SetCursorPosition(dialog.LineNo() - 1, 0);
  memo_->centerCursor();
}

void TSourceEditorFrm::Print() { LmxPrintSource(*this, Text(), memo_->font()); }

bool TSourceEditorFrm::EditOptions() {
  TLmxSourceEditorOptionsDialog dialog(this);
  dialog.SetFontName(FontName());
  dialog.SetFontSize(FontSize());
  dialog.SetTabWidth(TabWidth());
  const bool confirmed = DialogService::Exec(dialog) == QDialog::Accepted;
  if (confirmed) {
    SetEditorFont(dialog.FontName(), dialog.FontSize(), dialog.TabWidth());
    // Called after the new font is applied, so the handler can read the settings from the frame.
    if (OnOptionsChanged) OnOptionsChanged(*this);
  }
  // Returns the focus to the text after a cancel as well.
  memo_->setFocus();
  return confirmed;
}

QString TSourceEditorFrm::FontName() const { return memo_->font().family(); }
int TSourceEditorFrm::FontSize() const { return memo_->font().pointSize(); }
int TSourceEditorFrm::TabWidth() const { return memo_->TabSize(); }

void TSourceEditorFrm::SetEditorFont(const QString& Name, int Size, int TabWidth) {
  memo_->SetEditorFont(Name, Size);
  memo_->SetTabSize(TabWidth);
}

// ---------------------------------------------------------------------------
// the memo's operations

void TSourceEditorFrm::Undo() { memo_->undo(); }
void TSourceEditorFrm::Redo() { memo_->redo(); }
void TSourceEditorFrm::CutToClipboard() { memo_->cut(); }
void TSourceEditorFrm::CopyToClipboard() { memo_->copy(); }
void TSourceEditorFrm::PasteFromClipboard() { memo_->paste(); }
// The cursor is a copy, but the removal acts on the shared document. Without a selection nothing
// happens.
void TSourceEditorFrm::DeleteSelection() { memo_->textCursor().removeSelectedText(); }
void TSourceEditorFrm::SelectAll() { memo_->selectAll(); }
// Replaces the selection, if there is one.
void TSourceEditorFrm::InsertText(const QString& Text) { memo_->insertPlainText(Text); }

// The word is selected in a copy of the cursor, so the selection the user sees does not change.
QString TSourceEditorFrm::GetWordAtCursor() const {
  QTextCursor cursor = memo_->textCursor();
  cursor.select(QTextCursor::WordUnderCursor);
  return cursor.selectedText();
}

int TSourceEditorFrm::CursorLine() const { return memo_->CursorLine() + 1; }
int TSourceEditorFrm::CursorColumn() const { return memo_->CursorColumn() + 1; }
// The memo's -1 for no active line becomes 0 here.
int TSourceEditorFrm::ActiveLine() const { return memo_->ActiveLine() + 1; }

void TSourceEditorFrm::UpdateStatusBar() {
  panels_[0]->setText(QStringLiteral("%1:%2").arg(CursorLine()).arg(CursorColumn()));
  // Follows the undo stack, which is why undoAvailable is connected to this method.
  panels_[1]->setText(memo_->document()->isUndoAvailable() ? QStringLiteral("Geändert") : QString());
  panels_[2]->setText(memo_->overwriteMode() ? QStringLiteral("Überschreiben") : QStringLiteral("Einfügen"));
}

void TSourceEditorFrm::SetScripting(TNvxEasyScripting* Host) {
  scripting_ = Host;
  // Without a host a breakpoint could not be registered, so the action is disabled.
  actions_.FindByName(QStringLiteral("ActDebugToggleBreakpoint"))->setEnabled(Host != nullptr);
}

void TSourceEditorFrm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  UpdateStatusBar();
}

bool TSourceEditorFrm::OwnsUnindentKey() const {
  return scripting_ == nullptr || scripting_->DebugState() == TEasyDebugState::edsNone;
}

// Sees the events of the whole application, so it quickly lets pass whatever is not Ctrl+U inside
// the memo.
bool TSourceEditorFrm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<QKeyEvent*>(Event);
  // The keypad modifier is ignored, but Shift or Alt held as well makes it another key.
  if (key->key() != Qt::Key_U || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
  // Key events also pass through objects that are no widgets, such as windows; the cast gives null
  // for these and they go on.
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (widget == nullptr || (widget != memo_ && !memo_->isAncestorOf(widget)) || !OwnsUnindentKey()) return false;
  // Accepting the ShortcutOverride tells Qt to deliver the key as a normal key press instead of
  // triggering a shortcut bound to it.
  Event->accept();
  // Both events arrive for one stroke; acting on the key press alone unindents once.
  if (Event->type() == QEvent::KeyPress) Command([this] { UnindentLines(); });
  return true;
}

} // namespace designers
