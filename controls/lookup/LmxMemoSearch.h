#pragma once
// Search and replace in the memo's text, as its find and replace dialogs do.
// A search starts at the selection's start, one further when the selection
// is the find text (so that searching again finds the next occurrence), and
// selects what it finds. Replacing goes on behind the inserted text, so a
// replacement that contains the find text is never found again and
// replace-all always ends.

#include <QString>

class QTextEdit;

namespace controls {

struct TLmxSearchOptions {
  bool MatchCase = false;
  bool WholeWord = false;
};

// Selects the next occurrence; false (the selection unchanged) when there is none.
bool LmxMemoSearch(QTextEdit& Edit, const QString& Find, TLmxSearchOptions Options);
// Replaces the next occurrence (all of them from there on with All) and
// selects the occurrence after the last one replaced, if any; the number of
// replacements.
int LmxMemoReplace(QTextEdit& Edit, const QString& Find, const QString& Replacement, TLmxSearchOptions Options,
                   bool All);

} // namespace controls
