// Static table link texts.

#include "designers/datamodel/LmxTableLinkText.h"

namespace designers {

namespace {

constexpr QChar kLinkSeparator = u'\r';

// From Position (just behind an opening "["), the position of the matching
// "]"; -1 when there is none. Brackets inside double quotes do not count.
int MatchingBracket(const QString& Text, int Position) {
  int depth = 1;
  bool quoted = false;
  for (int i = Position; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'[') ++depth;
    if (c == u']' && --depth == 0) return i;
  }
  return -1;
}

// "$table[key]" from Position: the table and the key, Position moved behind
// the "]"; false when the text is no side of a link.
bool ReadLinkSide(const QString& Text, int& Position, QString& Table, QString& Key) {
  if (Position >= Text.size() || Text[Position] != u'$') return false;
  const int open = Text.indexOf(u'[', Position + 1);
  if (open < 0) return false;
  const int close = MatchingBracket(Text, open + 1);
  if (close < 0) return false;
  Table = Text.mid(Position + 1, open - Position - 1).trimmed();
  Key = Text.mid(open + 1, close - open - 1);
  Position = close + 1;
  return !Table.isEmpty();
}

} // namespace

std::optional<TLmxTableLink> ParseTableLink(const QString& Line) {
  const QString text = Line.trimmed();
  TLmxTableLink link;
  int position = 0;
  if (!ReadLinkSide(text, position, link.TableA, link.KeyA)) return std::nullopt;
  if (position >= text.size() || text[position] != u'=') return std::nullopt;
  ++position;
  if (!ReadLinkSide(text, position, link.TableB, link.KeyB) || position != text.size()) return std::nullopt;
  return link;
}

QString ComposeTableLink(const TLmxTableLink& Link) {
  return u"$"_qs + Link.TableA + u"["_qs + Link.KeyA + u"]=$"_qs + Link.TableB + u"["_qs + Link.KeyB + u"]"_qs;
}

QStringList SplitTableLinks(const QString& Text) {
  QStringList lines;
  for (const QString& part : Text.split(kLinkSeparator)) {
    const QString line = part.trimmed();
    if (!line.isEmpty()) lines << line;
  }
  return lines;
}

QString JoinTableLinks(const QStringList& Lines) { return Lines.join(kLinkSeparator); }

} // namespace designers
