#include "controls/lookup/LmxMemoSearch.h"

#include <vector>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace controls {

namespace {

bool IsWordCharacter(QChar Character) { return Character.isLetterOrNumber() || Character == u'_'; }

// The first occurrence in Text at or behind From, or -1. The document's
// plain text has one character per document position, so a text index is a
// cursor position; searching the text once keeps a whole replace-all
// linear however long its paragraphs are.
qsizetype FindInText(const QString& Text, const QString& Find, qsizetype From, TLmxSearchOptions Options) {
  if (Find.isEmpty()) return -1;
  const Qt::CaseSensitivity sensitivity = Options.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (qsizetype at = Text.indexOf(Find, From, sensitivity); at >= 0; at = Text.indexOf(Find, at + 1, sensitivity)) {
    if (!Options.WholeWord) return at;
    const qsizetype end = at + Find.size();
    const bool startsWord = at == 0 || !IsWordCharacter(Text.at(at - 1));
    const bool endsWord = end == Text.size() || !IsWordCharacter(Text.at(end));
    if (startsWord && endsWord) return at;
  }
  return -1;
}

int SearchStart(const QTextEdit& Edit, const QString& Find) {
  const QTextCursor cursor = Edit.textCursor();
  const bool onMatch = cursor.hasSelection() && cursor.selectedText().compare(Find, Qt::CaseInsensitive) == 0;
  return cursor.selectionStart() + (onMatch ? 1 : 0);
}

void SelectRange(QTextEdit& Edit, qsizetype Start, qsizetype Length) {
  QTextCursor cursor(Edit.document());
  cursor.setPosition(static_cast<int>(Start));
  cursor.setPosition(static_cast<int>(Start + Length), QTextCursor::KeepAnchor);
  Edit.setTextCursor(cursor);
}

} // namespace

bool LmxMemoSearch(QTextEdit& Edit, const QString& Find, TLmxSearchOptions Options) {
  const qsizetype found = FindInText(Edit.document()->toPlainText(), Find, SearchStart(Edit, Find), Options);
  Edit.setFocus();
  if (found < 0) return false;
  SelectRange(Edit, found, Find.size());
  return true;
}

int LmxMemoReplace(QTextEdit& Edit, const QString& Find, const QString& Replacement, TLmxSearchOptions Options,
                   bool All) {
  // The occurrences, each searched behind the one before: what lies behind
  // an inserted replacement is the text as it was, so the replacement itself
  // is never searched.
  const QString text = Edit.document()->toPlainText();
  std::vector<qsizetype> found;
  for (qsizetype at = FindInText(text, Find, SearchStart(Edit, Find), Options); at >= 0;
       at = FindInText(text, Find, at + Find.size(), Options)) {
    found.push_back(at);
    if (!All) break;
  }
  if (found.empty()) {
    Edit.setFocus();
    return 0;
  }
  const qsizetype next = All ? -1 : FindInText(text, Find, found.back() + Find.size(), Options);
  QTextCursor cursor(Edit.document());
  cursor.beginEditBlock();
  for (auto it = found.rbegin(); it != found.rend(); ++it) { // the last first: earlier positions stay
    cursor.setPosition(static_cast<int>(*it));
    cursor.setPosition(static_cast<int>(*it + Find.size()), QTextCursor::KeepAnchor);
    cursor.insertText(Replacement);
  }
  cursor.endEditBlock();
  if (next >= 0) SelectRange(Edit, next + (Replacement.size() - Find.size()) * static_cast<qsizetype>(found.size()), Find.size());
  Edit.setFocus();
  return static_cast<int>(found.size());
}

} // namespace controls
