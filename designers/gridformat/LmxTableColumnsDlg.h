#pragma once
// TLmxTableColumnsDialog ("Tabellenfelder"): the fields of the grid's table
// to add as columns; every field starts chosen.

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace designers {

class TLmxTableColumnsDialog : public QDialog {
public:
  explicit TLmxTableColumnsDialog(QWidget* Parent = nullptr);

  void SetFields(const QStringList& Fields);
  // The chosen fields, in list order.
  QStringList Chosen() const;
  QListWidget& ListBox() const { return *list_; }

private:
  QListWidget* list_;
};

} // namespace designers
