#pragma once
// Fixtures of the source editor's tests: source files written by outside
// tools (printf for the bytes, iconv for code page 1252) into a temporary
// folder, and a shown source editor frame over a few-line module.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "designers/sourceeditor/LmxSourceMemo.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace sourceeditortest {

inline std::string ShellQuoted(const std::string& Text) {
  std::string quoted = "'";
  for (const char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Writes File with printf's Format (its escapes give the bytes), turned from
// UTF-8 into code page 1252 by iconv when Cp1252 is set.
inline void WriteWithTools(const std::string& File, const std::string& Format, bool Cp1252) {
  const std::string command = "printf " + ShellQuoted(Format) +
                              (Cp1252 ? " | iconv -f UTF-8 -t CP1252" : std::string()) + " > " + ShellQuoted(File);
  ASSERT_TRUE(nvxtest::RunCommand(command).has_value()) << command;
}

// Whether cmp finds the two files equal.
inline bool SameBytes(const std::string& A, const std::string& B) {
  return nvxtest::RunCommand("cmp -s " + ShellQuoted(A) + " " + ShellQuoted(B)).has_value();
}

inline QString StatusPanel(const designers::TSourceEditorFrm& Frame, int Index) {
  const QList<QLabel*> panels = Frame.StatusBar().findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  return Index < panels.size() ? panels[Index]->text() : QStringLiteral("<no panel>");
}

// A shown frame over Text (lines joined with "\n").
class SourceFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = std::make_unique<designers::TSourceEditorFrm>();
    frame->resize(600, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }
  void TearDown() override { frame.reset(); }

  designers::TLmxSourceMemo& Memo() const { return frame->Memo(); }
  void SetLines(const QStringList& Lines) { frame->SetText(Lines.join(u'\n')); }
  QStringList Lines() const { return frame->Text().split(u'\n'); }
  // Selects from (Line, Column) to (ToLine, ToColumn), all from 0; the cursor
  // only when both are the same.
  void Select(int Line, int Column, int ToLine, int ToColumn) {
    Memo().SetCursorPosition(Line, Column);
    QTextCursor cursor = Memo().textCursor();
    const QTextBlock end = Memo().document()->findBlockByNumber(ToLine);
    cursor.setPosition(end.position() + ToColumn, QTextCursor::KeepAnchor);
    Memo().setTextCursor(cursor);
  }

  nvxtest::TempDir dir;
  std::unique_ptr<designers::TSourceEditorFrm> frame;
};

} // namespace sourceeditortest
