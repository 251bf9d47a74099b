/*
 * Translates virtual-key codes to German key texts and back. LmxKeyText is the base: it tries
 * digits and letters, function keys, the German name table and finally Qt's own name. LmxKeyOfText
 * finds a code by comparing against those same texts, so a change to a key's text changes both
 * directions.
 */
#include "designers/menuedit/LmxShortcutText.h"

#include <utility>

#include <QKeySequence>

#include "platform/ui/VirtualKeys.h"

namespace designers {

namespace {

constexpr int kLmxVkF1 = 0x70;
constexpr int kLmxVkF12 = 0x7B;

// Keys whose German text differs from the window system's.
constexpr std::pair<int, const char16_t*> kLmxKeyNames[] = {
    {222, u"Ä"}, {192, u"Ö"}, {186, u"Ü"}, {0x1B, u"Esc"}, {0x24, u"Pos1"}, {0x23, u"Ende"},
    {0x21, u"Bild auf"}, {0x22, u"Bild ab"}, {0x2D, u"Einfg"}, {0x2E, u"Entf"}, {0x0D, u"Eingabe"},
    {0x20, u"Leer"}, {0x09, u"Tab"}, {0x08, u"Rück"},
};

} // namespace

QString LmxKeyText(int VirtualKey) {
  if ((VirtualKey >= '0' && VirtualKey <= '9') || (VirtualKey >= 'A' && VirtualKey <= 'Z'))
    return QString(QChar(VirtualKey));
  // Counts from F1: 0x74 gives 0x74 - 0x70 + 1 = 5, thus "F5"; the upper limit 0x87 is F24.
  if (VirtualKey >= kLmxVkF1 && VirtualKey <= 0x87) return u'F' + QString::number(VirtualKey - kLmxVkF1 + 1);
  for (const auto& [key, name] : kLmxKeyNames) {
    if (key == VirtualKey) return QString::fromUtf16(name);
  }
  const int qtKey = platform::ui::QtKeyFromVirtualKey(VirtualKey);
  return qtKey != 0 ? QKeySequence(qtKey).toString(QKeySequence::PortableText) : QString();
}

int LmxKeyOfText(const QString& Text) {
  // The key is what follows the last "+" (a lone "+" is the key itself).
  const int plus = Text.lastIndexOf(u'+', Text.size() - 2);
  // "Strg+N" leaves "N"; modifiers are not checked here.
  const QString key = plus >= 0 ? Text.mid(plus + 1) : Text;
  // Ignores case, and the lowest matching code wins.
  for (int code = 1; code < 256; ++code) {
    if (LmxKeyText(code).compare(key, Qt::CaseInsensitive) == 0 && !key.isEmpty()) return code;
  }
  return 0;
}

QString LmxShortcutText(int VirtualKey, nvx::forms::TShiftState Shift) {
  const QString key = LmxKeyText(VirtualKey);
  // Without a key text there is no shortcut text, not a bare "Strg+".
  if (key.isEmpty()) return {};
  return (Shift.Shift ? u"Umschalt+"_qs : QString()) + (Shift.Ctrl ? u"Strg+"_qs : QString()) +
         (Shift.Alt ? u"Alt+"_qs : QString()) + key;
}

QStringList LmxOfferedKeyTexts() {
  QStringList texts;
  for (int code = '0'; code <= '9'; ++code) texts.append(LmxKeyText(code));
  for (int code = 'A'; code <= 'Z'; ++code) texts.append(LmxKeyText(code));
  // Offers F1 to F12 only, although LmxKeyText also names F13 to F24.
  for (int code = kLmxVkF1; code <= kLmxVkF12; ++code) texts.append(LmxKeyText(code));
  for (int code : {222, 192, 186, 0x1B, 0x24, 0x23, 0x21, 0x22}) texts.append(LmxKeyText(code));
  return texts;
}

} // namespace designers
