#pragma once
// The source editor frame that the module and job windows embed: one memo
// (TLmxSourceMemo) with syntax colours, breakpoints registered with the
// scripting host, error marks, the execution line while debugging, symbol
// and parameter help from the window's module, the formula builder, block
// commenting and indenting, find and replace, go to line, printing, editor
// options and a status bar ("Zeile:Spalte", "Geändert", "Einfügen" or
// "Überschreiben"). It loads and saves its source file (LmxSourceText.h)
// and tells whether the text was changed.
//
// Lines and columns of the operations count from 1. File names are code
// page 1252 (as the project keeps them). The hosting window creates the
// frame, sets Module, Scripting, Tables, the style and the font, loads the
// file, and takes the status bar (hidden here) into its own frame.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "designers/sourceeditor/LmxSourceHighlighter.h"
#include "designers/sourceeditor/LmxSourceText.h"
#include "platform/ui/ActionList.h"

class QLabel;
class QMenu;
class QStatusBar;
class TNvxEasyModule;
class TNvxEasyScripting;
namespace nvx::dataset {
class TNvxDataSet;
}

namespace designers {

class TLmxSourceMemo;

class TSourceEditorFrm : public QWidget {
  Q_OBJECT

public:
  using TFrameEvent = std::function<void(TSourceEditorFrm& Sender)>;

  explicit TSourceEditorFrm(QWidget* Parent = nullptr, TLmxSourceStyle Style = TLmxSourceStyle::Module);
  ~TSourceEditorFrm() override;

  std::string FileName;  // full path
  std::string ShortName; // FileName without its folder
  TNvxEasyModule* Module = nullptr;       // the hosting window's; not owned
  std::vector<nvx::dataset::TNvxDataSet*> Tables; // the project's; not owned
  QString LastSearchText;
  // After the options dialog was confirmed.
  TFrameEvent OnOptionsChanged;

  TLmxSourceMemo& Memo() const noexcept { return *memo_; }
  QStatusBar& StatusBar() const noexcept { return *statusBar_; }
  QLabel& HintWindow() const noexcept { return *hintWindow_; }
  QMenu& PopupMenu() const noexcept { return *popupMenu_; }
  platform::ui::ActionList& Actions() noexcept { return actions_; }
  TLmxSourceHighlighter& Styler() const noexcept { return *styler_; }
  void SetStyle(TLmxSourceStyle Style);
  // The host that keeps breakpoints and debugs (not owned); without one the
  // breakpoint action is disabled.
  TNvxEasyScripting* Scripting() const noexcept { return scripting_; }
  void SetScripting(TNvxEasyScripting* Host);

  // ---- text and file
  QString Text() const;
  // Replaces the text; unmodified afterwards.
  void SetText(const QString& Text);
  // platform::EInOutError (German message) when the file cannot be read;
  // the text stays as it was then.
  void LoadFromFile(const std::string& Name);
  // ELmxSourceCharacter or platform::EInOutError when it cannot be saved;
  // the file and the modified state stay as they were then.
  void SaveToFile(const std::string& Name);
  bool IsModified() const;
  // False also forgets the undo steps.
  void SetModified(bool Flag);

  // ---- breakpoints (through Scripting)
  void SetBreakpoint(int Line);
  void ClearBreakpoint(int Line);
  // Nothing without Scripting.
  void ToggleBreakpoint(int Line);
  void RestoreBreakpoints();

  // ---- marks of the compiler and the debugger
  void ShowErrorPosition(int Line, int Column);
  void ClearErrorMarks();
  // 0 or less hides the execution line.
  void ShowExecutionLine(int Line);
  void ExecutionLineShown() {}

  // ---- line blocks: the lines of the selection (a selection ending at a
  // line's start leaves that line out; without one, the cursor's line unless
  // the cursor stands at its start)
  void CommentLines();
  void UncommentLines();
  void IndentLines();
  void UnindentLines();

  // ---- help and tools
  void InsertExpression();
  // Ctrl+Space: the symbols the module expects at the cursor.
  void ShowSymbols();
  void ShowSymbolChoice(int16_t Kind);
  // Shift+Ctrl+Space: the help of the routine whose "(" stands left of the cursor.
  void ShowParameters();
  void Find();
  void FindNext();
  void Replace();
  void GotoLine();
  void Print();
  bool EditOptions();
  QString FontName() const;
  int FontSize() const;
  int TabWidth() const;
  void SetEditorFont(const QString& Name, int Size, int TabWidth);

  // ---- the memo's own operations
  void Undo();
  void Redo();
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  void DeleteSelection();
  void SelectAll();
  // Replaces the selection.
  void InsertText(const QString& Text);
  QString GetWordAtCursor() const;
  int CursorLine() const;
  int CursorColumn() const;
  int ActiveLine() const;
  void EditorHook() {}

  void UpdateStatusBar();

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void CreateActions();
  void CreatePopupMenu();
  void CreateStatusBar();
  // Runs an action's work; an error goes to a message box.
  void Command(const std::function<void()>& Body);
  // The first and last line (from 0) of the block operations; Last < First
  // when there is none.
  std::pair<int, int> SelectedLineRange() const;
  // Adds Prefix to every line of the range, or removes it where a line
  // begins with it; whether a line changed.
  bool AddLinePrefix(const QString& Prefix);
  bool RemoveLinePrefix(const QString& Prefix);
  void ShowHint(const QString& Text);
  // Whether Ctrl+U is the editor's now: no program runs.
  bool OwnsUnindentKey() const;

  TNvxEasyScripting* scripting_ = nullptr;
  TLmxSourceMemo* memo_;
  TLmxSourceHighlighter* styler_;
  QStatusBar* statusBar_;
  QLabel* hintWindow_;
  QMenu* popupMenu_ = nullptr;
  std::vector<QLabel*> panels_;
  platform::ui::ActionList actions_;
  TLmxLineBreak lineBreak_ = TLmxLineBreak::CrLf;
  bool modified_ = false;
  bool findOptionsSet_ = false;
  bool matchCase_ = false;
  bool wholeWord_ = false;
};

} // namespace designers
