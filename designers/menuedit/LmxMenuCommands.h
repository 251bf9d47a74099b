#pragma once
// The commands the menu editor offers: one line per command item of the
// window's standard menu (its menu path, "Bearbeiten/Neue Datensätze
// eingeben"), then one per module procedure. Paths become command numbers
// and back through the standard items' numbers.

#include <vector>

#include <QString>
#include <QStringList>

class QAction;
class QWidget;

namespace designers {

// The captions of Item and its parents below the menu's root, "&" removed, joined by "/".
QString LmxMenuPath(const QAction& Item);

class TLmxMenuCommands {
public:
  // Replaces the lines by the command items of Menu (a QMenuBar or QMenu),
  // depth first: items numbered other than 0 that run a window action.
  void SetStandardMenu(const QWidget* Menu);
  void AddProcedure(const QString& Name);

  QStringList Lines() const;
  bool IsProcedure(const QString& Text) const { return procedures_.contains(Text); }
  bool IsCommand(const QString& Text) const;
  // The standard item of the first line equal to Text; null for a procedure or no line.
  QAction* StandardItem(const QString& Text) const;
  // The first line whose item is numbered Number, else empty.
  QString CommandOfNumber(int Number) const;
  // The first line whose item runs the same window action as Item (a menu item or tool button), else empty.
  QString CommandOfItem(const QAction& Item) const;

private:
  struct TLine {
    QString Text;
    QAction* Item; // null for a procedure
  };
  std::vector<TLine> lines_;
  QStringList procedures_;
};

} // namespace designers
