/*
 * Gives the inspectors a text view of three kinds of entry: a menu node, a tool button and a
 * shortcut. The shared base answers what is alike, above all the drop-down of Commands, and the
 * derived entries handle their own properties and hand the rest back to it. Edits arrive through
 * SetPropertyText, which checks only what it must to convert the text; whether a command exists is
 * left to the form. The menu entry holds no data of its own but reads and writes the tree node it
 * points to.
 */
#include "designers/menuedit/LmxMenuEditEntries.h"

#include <utility>

#include <QTreeWidgetItem>

#include "designers/inspector/LmxInspectorSets.h"
#include "designers/menuedit/LmxShortcutText.h"

namespace designers {

using controls::TLmxButtonType;

namespace {

// Also holds the members of AdditionalKeys, since the inspector asks for a label for each of their
// sub-rows too.
constexpr std::pair<const char16_t*, const char16_t*> kLmxMenuEditLabels[] = {
    {u"Caption", u"Beschriftung"}, {u"Command", u"Kommando"},       {u"Image", u"Bild"},
    {u"Style", u"Stil"},           {u"Key", u"Taste"},              {u"AdditionalKeys", u"Zusatztasten"},
    {u"akCtrl", u"Strg"},          {u"akAlt", u"Alt"},              {u"akShift", u"Umschalt"},
};

// The command lies in the node's item data under this role, so it never shows in the tree and
// moves or dies with its node.
constexpr int kLmxCommandRole = Qt::UserRole + 1;

} // namespace

// ---- shared answers

bool TLmxMenuEditEntry::CallEditor(const QString&, bool& CallDefault) {
  CallDefault = true;
  return false;
}

bool TLmxMenuEditEntry::GetEnableExternalEditor(const QString&, bool& Enabled) {
  Enabled = false;
  return false;
}

// Whatever DisplayName held is overwritten; a property missing from the table appears under its
// own name.
void TLmxMenuEditEntry::GetName(const QString& PropName, QString& DisplayName) {
  for (const auto& [name, label] : kLmxMenuEditLabels) {
    if (PropName == QString::fromUtf16(name)) {
      DisplayName = QString::fromUtf16(label);
      return;
    }
  }
  DisplayName = PropName;
}

TLmxButtonType TLmxMenuEditEntry::GetButtonType(const QString& PropName) {
  return PropName == u"Command"_qs ? TLmxButtonType::DropDown : TLmxButtonType::None;
}

void TLmxMenuEditEntry::GetValue(const QString&, QString&) {}

QStringList TLmxMenuEditEntry::GetValuesList(const QString& PropName) {
  return PropName == u"Command"_qs ? Commands : QStringList();
}

// Hides the two names from the inspector should an entry publish them.
bool TLmxMenuEditEntry::Filter(const QString& PropName) { return PropName != u"Tag"_qs && PropName != u"Name"_qs; }

bool TLmxMenuEditEntry::GetReadOnly(const QString&) { return false; }

bool TLmxMenuEditEntry::SetValue(const QString&, const QString&) { return false; }

// ---- menu nodes

QString TLmxMenuNodeEntry::Caption(const QTreeWidgetItem& Node) { return Node.text(0); }
QString TLmxMenuNodeEntry::Command(const QTreeWidgetItem& Node) { return Node.data(0, kLmxCommandRole).toString(); }
void TLmxMenuNodeEntry::SetCaption(QTreeWidgetItem& Node, const QString& Caption) { Node.setText(0, Caption); }
void TLmxMenuNodeEntry::SetCommand(QTreeWidgetItem& Node, const QString& Command) {
  Node.setData(0, kLmxCommandRole, Command);
}

std::vector<QString> TLmxMenuNodeEntry::PublishedProperties() const { return {u"Caption"_qs, u"Command"_qs}; }

QString TLmxMenuNodeEntry::GetPropertyText(const QString& PropName) const {
  // Without a node reads give an empty text and writes are refused, which covers the time between
  // the removal of a node and the next selection.
  if (Node == nullptr) return {};
  return PropName == u"Caption"_qs ? Caption(*Node) : PropName == u"Command"_qs ? Command(*Node) : QString();
}

bool TLmxMenuNodeEntry::SetPropertyText(const QString& PropName, const QString& Text) {
  if (Node == nullptr) return false;
  if (PropName == u"Caption"_qs) {
    SetCaption(*Node, Text);
    if (Text == u"-"_qs) SetCommand(*Node, {}); // a separator runs nothing
    return true;
  }
  if (PropName != u"Command"_qs) return false;
  SetCommand(*Node, Text);
  return true;
}

// ---- tool-bar entries

QString TLmxToolButtonEntry::ListText() const {
  return Style == TLmxToolButtonStyle::Separator ? u"Separator"_qs : Command;
}

std::vector<QString> TLmxToolButtonEntry::PublishedProperties() const {
  return {u"Command"_qs, u"Image"_qs, u"Style"_qs};
}

QString TLmxToolButtonEntry::GetPropertyText(const QString& PropName) const {
  if (PropName == u"Command"_qs) return Command;
  // The picture has no text form, so the row only tells whether there is one; SetPropertyText
  // accordingly refuses "Image".
  if (PropName == u"Image"_qs) return Image.isNull() ? u"(Leer)"_qs : u"(Bild)"_qs;
  if (PropName == u"Style"_qs) return Style == TLmxToolButtonStyle::Separator ? u"tbsSeparator"_qs : u"tbsButton"_qs;
  return {};
}

bool TLmxToolButtonEntry::SetPropertyText(const QString& PropName, const QString& Text) {
  if (PropName == u"Command"_qs) {
    Command = Text;
    return true;
  }
  // Only the two exact style texts are taken, so a mistyped one leaves the entry as it was.
  if (PropName != u"Style"_qs || (Text != u"tbsButton"_qs && Text != u"tbsSeparator"_qs)) return false;
  Style = Text == u"tbsSeparator"_qs ? TLmxToolButtonStyle::Separator : TLmxToolButtonStyle::Button;
  // A separator carries neither picture nor command. Both are dropped for good: going back to
  // "tbsButton" gives an empty button.
  if (Style == TLmxToolButtonStyle::Separator) {
    Image = QImage();
    Command.clear();
  }
  return true;
}

bool TLmxToolButtonEntry::CallEditor(const QString& PropName, bool& CallDefault) {
  CallDefault = PropName != u"Image"_qs;
  // The handler is tested first because calling an empty std::function throws. The result is true
  // only when a picture was loaded.
  return PropName == u"Image"_qs && OnLoadImage && OnLoadImage(*this);
}

TLmxButtonType TLmxToolButtonEntry::GetButtonType(const QString& PropName) {
  if (PropName == u"Image"_qs) return TLmxButtonType::Dialog;
  if (PropName == u"Style"_qs) return TLmxButtonType::DropDown;
  return TLmxMenuEditEntry::GetButtonType(PropName);
}

QStringList TLmxToolButtonEntry::GetValuesList(const QString& PropName) {
  if (PropName == u"Style"_qs) return {u"tbsButton"_qs, u"tbsSeparator"_qs};
  return TLmxMenuEditEntry::GetValuesList(PropName);
}

// ---- shortcut entries

QString TLmxAccelEntry::ShortcutText() const { return LmxShortcutText(Key, Shift); }

int TLmxAccelEntry::Shortcut() const {
  // The modifiers are bits above the key, so two entries are the same shortcut exactly when the
  // numbers are equal. Key 0x41 with Ctrl gives 0x4041, with Ctrl and Shift 0x6041. This needs
  // keys below 0x2000.
  return Key | (Shift.Shift ? 0x2000 : 0) | (Shift.Ctrl ? 0x4000 : 0) | (Shift.Alt ? 0x8000 : 0);
}

std::vector<QString> TLmxAccelEntry::PublishedProperties() const {
  return {u"Command"_qs, u"Key"_qs, u"AdditionalKeys"_qs};
}

QString TLmxAccelEntry::GetPropertyText(const QString& PropName) const {
  if (PropName == u"Command"_qs) return Command;
  if (PropName == u"Key"_qs) return LmxKeyText(Key);
  if (PropName != u"AdditionalKeys"_qs) return {};
  QStringList present;
  if (Shift.Shift) present.append(u"akShift"_qs);
  if (Shift.Alt) present.append(u"akAlt"_qs);
  if (Shift.Ctrl) present.append(u"akCtrl"_qs);
  // LmxSetMembers returns null for a property that is no set; the test for AdditionalKeys above
  // makes the dereference valid. The order of present doesn't matter, the formatter uses that of
  // the members.
  return LmxFormatSetText(present, *LmxSetMembers(PropName));
}

bool TLmxAccelEntry::SetPropertyText(const QString& PropName, const QString& Text) {
  if (PropName == u"Command"_qs) {
    Command = Text;
    return true;
  }
  if (PropName == u"Key"_qs) {
    const int key = LmxKeyOfText(Text);
    // 0 means the text names no key; the old key then stays.
    if (key == 0) return false;
    Key = key;
    return true;
  }
  if (PropName != u"AdditionalKeys"_qs) return false;
  const QStringList present = LmxParseSetText(Text, *LmxSetMembers(PropName));
  // Filled by position as shift, ctrl, alt, which is not the order used in GetPropertyText.
  // Members missing from Text are switched off.
  Shift = {present.contains(u"akShift"_qs), present.contains(u"akCtrl"_qs), present.contains(u"akAlt"_qs)};
  return true;
}

TLmxButtonType TLmxAccelEntry::GetButtonType(const QString& PropName) {
  if (PropName == u"Key"_qs) return TLmxButtonType::DropDown;
  return TLmxMenuEditEntry::GetButtonType(PropName);
}

QStringList TLmxAccelEntry::GetValuesList(const QString& PropName) {
  if (PropName == u"Key"_qs) return LmxOfferedKeyTexts();
  return TLmxMenuEditEntry::GetValuesList(PropName);
}

} // namespace designers
