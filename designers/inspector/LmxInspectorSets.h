#pragma once
// The set-valued properties (Anchors, a shortcut's AdditionalKeys) the inspector opens into one Boolean sub-row per
// member, and their texts: "[akLeft,akTop]" with the members in declaration
// order. A set published as a number (a bit per member, lowest first) is
// read as well.

#include <QString>
#include <QStringList>

namespace designers {

// The members of a set property in declaration order, or null for another property.
const QStringList* LmxSetMembers(const QString& PropName);
// The members present in Text ("[a,b]" or a bit mask); unknown words are dropped.
QStringList LmxParseSetText(const QString& Text, const QStringList& Members);
// "[a,b]" of Present, in the order of Members.
QString LmxFormatSetText(const QStringList& Present, const QStringList& Members);

} // namespace designers
