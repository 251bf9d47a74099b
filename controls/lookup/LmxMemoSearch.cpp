#include "controls/lookup/LmxMemoSearch.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace controls {

namespace {

QTextDocument::FindFlags SearchFlags(TLmxSearchOptions Options) {
  QTextDocument::FindFlags flags;
  if (Options.MatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (Options.WholeWord) flags |= QTextDocument::FindWholeWords;
  return flags;
}

// The first occurrence at or behind From, or a null cursor.
QTextCursor FindFrom(const QTextEdit& Edit, const QString& Find, int From, TLmxSearchOptions Options) {
  if (Find.isEmpty()) return {};
  return Edit.document()->find(Find, From, SearchFlags(Options));
}

int SearchStart(const QTextEdit& Edit, const QString& Find) {
  const QTextCursor cursor = Edit.textCursor();
  const bool onMatch = cursor.selectedText().compare(Find, Qt::CaseInsensitive) == 0 && cursor.hasSelection();
  return cursor.selectionStart() + (onMatch ? 1 : 0);
}

} // namespace

bool LmxMemoSearch(QTextEdit& Edit, const QString& Find, TLmxSearchOptions Options) {
  const QTextCursor found = FindFrom(Edit, Find, SearchStart(Edit, Find), Options);
  Edit.setFocus();
  if (found.isNull()) return false;
  Edit.setTextCursor(found);
  return true;
}

int LmxMemoReplace(QTextEdit& Edit, const QString& Find, const QString& Replacement, TLmxSearchOptions Options,
                   bool All) {
  QTextCursor found = FindFrom(Edit, Find, SearchStart(Edit, Find), Options);
  int replaced = 0;
  QTextCursor edit(Edit.document());
  edit.beginEditBlock();
  while (!found.isNull()) {
    found.insertText(Replacement);
    ++replaced;
    const int behind = found.position();
    found = FindFrom(Edit, Find, behind, Options);
    if (!All) break;
  }
  edit.endEditBlock();
  if (!found.isNull()) Edit.setTextCursor(found);
  Edit.setFocus();
  return replaced;
}

} // namespace controls
