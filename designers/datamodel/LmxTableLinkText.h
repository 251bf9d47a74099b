#pragma once
// The text of a static table link, "$A[key]=$B[key]", and of the link list,
// the links joined by character 13. A key is a column list or an expression:
// it runs to its matching "]", so keys may hold "=", "[" and "]" (brackets
// in pairs, or inside double quotes).

#include <optional>

#include <QString>
#include <QStringList>

namespace designers {

struct TLmxTableLink {
  QString TableA;
  QString KeyA;
  QString TableB;
  QString KeyB;
  bool operator==(const TLmxTableLink&) const = default;
};

// The four parts of a link line (blanks around it ignored); nothing when the
// line is no link.
std::optional<TLmxTableLink> ParseTableLink(const QString& Line);
QString ComposeTableLink(const TLmxTableLink& Link);

// The lines of a link list, split at character 13, each blank-trimmed, empty
// ones dropped; and the list of lines joined again.
QStringList SplitTableLinks(const QString& Text);
QString JoinTableLinks(const QStringList& Lines);

} // namespace designers
