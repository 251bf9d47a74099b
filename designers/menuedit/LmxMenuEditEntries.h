#pragma once
// What the menu editor's inspectors show: the selected menu node, a tool-bar
// entry and a shortcut entry, each with its published properties (Caption,
// Command; Command, Image, Style; Command, Key, AdditionalKeys) under German
// labels. The editor checks a value before it is stored (the inspector's
// OnSetValue) and keeps the lists in step afterwards.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include "controls/core/LmxInspectable.h"
#include "forms/model/LmxMenuFilter.h"

class QTreeWidgetItem;

namespace designers {

// The answers all three share; Values gives a property's drop-down list.
class TLmxMenuEditEntry : public QObject, public controls::ILmxInspectable {
public:
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  void GetName(const QString& PropName, QString& DisplayName) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  // The editor's Commands lines.
  QStringList Commands;

protected:
  TLmxMenuEditEntry() = default;
};

// A node of the menu tree: its caption is the item's text, its command kept beside it.
class TLmxMenuNodeEntry final : public TLmxMenuEditEntry {
public:
  static QString Caption(const QTreeWidgetItem& Node);
  static QString Command(const QTreeWidgetItem& Node);
  static void SetCaption(QTreeWidgetItem& Node, const QString& Caption);
  static void SetCommand(QTreeWidgetItem& Node, const QString& Command);

  // The node shown (null: none).
  QTreeWidgetItem* Node = nullptr;

  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
};

enum class TLmxToolButtonStyle { Button, Separator };

class TLmxToolButtonEntry final : public TLmxMenuEditEntry {
public:
  QString Command;
  QImage Image;
  TLmxToolButtonStyle Style = TLmxToolButtonStyle::Button;
  // Asked for the Image row's editor (the picture dialog); true when it loaded one.
  std::function<bool(TLmxToolButtonEntry& Entry)> OnLoadImage;

  // The list's text: the command, or "Separator".
  QString ListText() const;

  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
};

class TLmxAccelEntry final : public TLmxMenuEditEntry {
public:
  QString Command;
  int Key = 0; // virtual-key code
  nvx::forms::TShiftState Shift;

  QString ShortcutText() const;
  // The shortcut as one number: key and modifiers.
  int Shortcut() const;

  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
};

} // namespace designers
