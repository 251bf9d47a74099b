#pragma once
// The text area of the source editor: plain text without wrapping, a gutter
// with line numbers, breakpoint dots and the execution arrow, and the marks
// the compiler and the debugger set (error ranges, the execution line).
// Lines count from 0 here, as the memo's own operations do; the frame turns
// them into the 1-based lines of its callers.

#include <vector>

#include <QPlainTextEdit>

namespace designers {

class TLmxSourceGutter;

struct TLmxErrorMark {
  int Line = 0;   // from 0
  int Start = 0;  // from 0 in the line
  int Length = 0; // characters
};

class TLmxSourceMemo : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit TLmxSourceMemo(QWidget* Parent = nullptr);
  ~TLmxSourceMemo() override;

  // ---- breakpoint marks (they stay with their line while text is edited)
  bool IsBreakpointLine(int Line) const;
  void SetBreakpointLine(int Line, bool On);
  void ClearBreakpointLines();
  std::vector<int> BreakpointLines() const;

  // ---- error marks
  void AddErrorMark(const TLmxErrorMark& Mark);
  void ClearErrorMarks();
  const std::vector<TLmxErrorMark>& ErrorMarks() const noexcept { return errorMarks_; }

  // ---- the execution line: highlighted and arrowed in the gutter; -1 none
  void SetActiveLine(int Line);
  int ActiveLine() const noexcept { return activeLine_; }

  // ---- view
  int LineCount() const { return blockCount(); }
  QString LineText(int Line) const;
  int TopLine() const;
  void SetTopLine(int Line);
  int VisibleLineCount() const;
  int CursorLine() const { return textCursor().blockNumber(); }
  int CursorColumn() const { return textCursor().positionInBlock(); }
  // Moves the cursor to Line and Column (both from 0, clamped).
  void SetCursorPosition(int Line, int Column);
  int TabSize() const noexcept { return tabSize_; }
  void SetTabSize(int Size);
  void SetEditorFont(const QString& Name, int PointSize);
  QRect CaretRectangle() const { return cursorRect(); }

  // ---- for the gutter
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* Event, TLmxSourceGutter& Gutter);
  void ClickGutter(int Y);

signals:
  void GutterClicked(int Line);
  void OverwriteToggled(bool Overwrite);
  // Every key before the memo handles it.
  void KeyPressed(int Key, const QString& Text);
  void FocusEntered();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  void UpdateGutterWidth();
  void UpdateGutter(const QRect& Rect, int Dy);
  void UpdateMarks();

  TLmxSourceGutter* gutter_;
  std::vector<TLmxErrorMark> errorMarks_;
  int activeLine_ = -1;
  int tabSize_ = 2;
};

} // namespace designers
