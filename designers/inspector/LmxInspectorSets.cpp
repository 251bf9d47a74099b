/*
 * Translates set properties between a bit number, a bracketed list and the member names that get
 * their own rows. The order of a member list serves both as bit position and as output order.
 */
#include "designers/inspector/LmxInspectorSets.h"

namespace designers {

// The lists are static, so the returned pointer stays valid; null means the property is not a
// known set.
const QStringList* LmxSetMembers(const QString& PropName) {
  static const QStringList anchors = {u"akLeft"_qs, u"akTop"_qs, u"akRight"_qs, u"akBottom"_qs};
  static const QStringList additionalKeys = {u"akShift"_qs, u"akAlt"_qs, u"akCtrl"_qs};
  // The frame sides of a report object.
  static const QStringList frameLines = {u"flLeft"_qs, u"flTop"_qs, u"flRight"_qs, u"flBottom"_qs};
  if (PropName == u"Anchors"_qs) return &anchors;
  if (PropName == u"FrameLines"_qs) return &frameLines;
  return PropName == u"AdditionalKeys"_qs ? &additionalKeys : nullptr;
}

// Reads 5 for Anchors as bits 0 and 2, akLeft and akRight. In the bracketed form case and blanks
// do not matter and unknown words are dropped; other text gives an empty set.
QStringList LmxParseSetText(const QString& Text, const QStringList& Members) {
  QStringList present;
  const QString trimmed = Text.trimmed();
  bool isNumber = false;
  const uint mask = trimmed.toUInt(&isNumber);
  if (isNumber) {
    for (int i = 0; i < Members.size() && i < 32; ++i) {
      if ((mask & (1u << i)) != 0) present.append(Members[i]);
    }
    return present;
  }
  if (!trimmed.startsWith(u'[') || !trimmed.endsWith(u']')) return present;
  const QStringList words = trimmed.mid(1, trimmed.size() - 2).split(u',', Qt::SkipEmptyParts);
  for (const QString& member : Members) {
    for (const QString& word : words) {
      if (word.trimmed().compare(member, Qt::CaseInsensitive) == 0) {
        present.append(member);
        break;
      }
    }
  }
  return present;
}

// Follows the order of Members, not of Present; no members give [].
QString LmxFormatSetText(const QStringList& Present, const QStringList& Members) {
  QStringList ordered;
  for (const QString& member : Members) {
    if (Present.contains(member)) ordered.append(member);
  }
  return u'[' + ordered.join(u',') + u']';
}

} // namespace designers
