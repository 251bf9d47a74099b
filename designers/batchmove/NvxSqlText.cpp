/*
 * Holds the editor's text rules as plain functions of their arguments, with no widget or stored
 * state.
 */
#include "designers/batchmove/NvxSqlText.h"

#include <algorithm>

namespace designers::batchmove {

bool NvxSqlNeedsQuotes(const QString& Name) {
  if (Name.isEmpty()) return true;
  return std::any_of(Name.begin(), Name.end(), [](QChar ch) {
    const char16_t c = ch.unicode();
    return !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_');
  });
}

QString NvxSqlQuoteName(const QString& Name, const QString& Quote, bool NeedsQuotes) {
  if (Quote.isEmpty() || Quote == QStringLiteral(" ") || !NeedsQuotes) return Name;
  QString inner = Name;
  // Doubling must come before the outer quotes are added: A"B becomes "A""B".
  inner.replace(Quote, Quote + Quote);
  return Quote + inner + Quote;
}

TNvxSqlInsertion NvxSqlInsertName(const QString& Text, int Caret, const QString& Name) {
  // A caret outside the text is moved to its nearer end. For "SELECT", caret 6 and ID, the result
  // is "SELECT ID" with caret 9.
  const int at = std::clamp(Caret, 0, static_cast<int>(Text.size()));
  QString inserted = Name;
  if (!Text.isEmpty() && at > 0) {
    const QChar before = Text.at(at - 1);
    if (before != u' ' && before != u'(' && !Name.startsWith(u' ')) inserted.prepend(u' ');
  }
  QString text = Text;
  text.insert(at, inserted);
  return {text, at + static_cast<int>(inserted.size())};
}

} // namespace designers::batchmove
