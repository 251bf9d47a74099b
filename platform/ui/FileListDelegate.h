#pragma once
// The file dialog's lists show a file's size and the time it was changed by
// the default locale, as every other date and number of the program: the
// file system model formats them by the system's locale ("17 Dec 2026").

#include <QStyledItemDelegate>

namespace platform::ui {

class FileListDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The text the list shows at Index.
  QString Text(const QModelIndex& Index) const;

protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

} // namespace platform::ui
