#pragma once
// What the job and module windows need of a source editor: the text with its
// modified flag, loading and saving the file, the editing and search
// commands, and the marks the compiler and the debugger set (an error's
// position, the line a paused program stands on). The full source editor
// of the designers implements it; until then a plain text editor does
// (LmxCreatePlainSourceEditor, shell/frame/LmxJobFrm.h).
//
// Files are code page 1252 text. Lines and columns count from 1.

#include <string>

#include <QString>

class QStatusBar;
class QWidget;

class ILmxSourceEditor {
public:
  virtual ~ILmxSourceEditor() = default;

  // The editor's widget, which the window places (the window owns it).
  virtual QWidget& Widget() = 0;
  // The editor's status bar, null when it has none.
  virtual QStatusBar* StatusBar() = 0;

  // ---- text and file
  virtual QString Text() const = 0;
  // Replaces the text; the editor is unmodified afterwards.
  virtual void SetText(const QString& Text) = 0;
  virtual bool Modified() const = 0;
  virtual void SetModified(bool Value) = 0;
  // Reads the file into the editor (unmodified afterwards); platform::EInOutError
  // when it cannot be read.
  virtual void LoadFromFile(const std::string& FileName) = 0;
  // Writes the text into the file and clears the modified flag;
  // platform::EInOutError when it cannot be written (the flag stays).
  virtual void SaveToFile(const std::string& FileName) = 0;

  // ---- editing
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void DeleteSelection() = 0;
  virtual void SelectAll() = 0;
  virtual void IndentLines() = 0;
  virtual void UnindentLines() = 0;
  virtual void CommentLines() = 0;
  virtual void UncommentLines() = 0;
  // Replaces the selection by Text.
  virtual void InsertText(const QString& Text) = 0;
  // The word at the caret (the debugger's evaluate window starts with it).
  virtual QString WordAtCaret() const = 0;

  // ---- search and the source's other tools
  virtual void Find() = 0;
  virtual void FindNext() = 0;
  virtual void Replace() = 0;
  virtual void GotoLine() = 0;
  virtual void PrintSource() = 0;
  // The editor's options dialog; true when it was confirmed.
  virtual bool ShowOptions() = 0;
  virtual void SetEditorFont(const QString& Name, int Size, int TabWidth) = 0;
  virtual QString EditorFontName() const = 0;
  virtual int EditorFontSize() const = 0;
  virtual int EditorTabWidth() const = 0;

  // ---- marks of the compiler and the debugger
  virtual int CaretLine() const = 0;
  virtual int CaretColumn() const = 0;
  // Selects an error's position on Line: from the line's first character
  // that is no blank or tab up to Column, or up to the line's end when
  // Column is 0 or less or lies before that character.
  virtual void SelectErrorPosition(int Line, int Column) = 0;
  // The line a paused program stands on, scrolled into view; 0 or less
  // hides it.
  virtual void SetActiveLine(int Line) = 0;
  virtual int ActiveLine() const = 0;
  // Removes the error selection and the active line.
  virtual void ClearMarkings() = 0;
};
