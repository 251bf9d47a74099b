#pragma once
// The text rules of the SQL editor: which names need quotes, how a name is
// quoted, and how a name goes into the statement at the caret.

#include <QString>

namespace designers::batchmove {

// True when Name holds a character other than the digits, the capital
// letters A-Z and "_" (so lower-case letters need quotes, and so does the
// empty name).
bool NvxSqlNeedsQuotes(const QString& Name);

// Name in Quote before and after, a Quote inside doubled; Name as it is when
// Quote is empty or a blank or NeedsQuotes is false.
QString NvxSqlQuoteName(const QString& Name, const QString& Quote, bool NeedsQuotes);

struct TNvxSqlInsertion {
  QString Text;
  int Caret = 0; // directly after the inserted name
};

// Name inserted into Text at Caret (characters before it). A blank goes
// before the name when the text is not empty, the caret is not at its start,
// the character before the caret is neither a blank nor "(", and the name
// does not begin with a blank.
TNvxSqlInsertion NvxSqlInsertName(const QString& Text, int Caret, const QString& Name);

} // namespace designers::batchmove
