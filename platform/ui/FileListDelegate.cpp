/*
 * Size and date cells get their text from QLocale's default; initStyleOption first lets the base
 * class fill the option, then swaps in the result of Text for those two columns only.
 */
#include "platform/ui/FileListDelegate.h"

#include <QFileSystemModel>
#include <QLocale>

namespace platform::ui {

namespace {

// The file system model's columns.
constexpr int kSizeColumn = 1;
constexpr int kModifiedColumn = 3;

} // namespace

QString FileListDelegate::Text(const QModelIndex& Index) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(Index.model());
  // Folders, and indexes whose model is not itself a QFileSystemModel, fall through to the model's
  // display text.
  if (files != nullptr && Index.column() == kSizeColumn && !files->isDir(Index))
    return QLocale().formattedDataSize(files->size(Index));
  if (files != nullptr && Index.column() == kModifiedColumn)
    return QLocale().toString(files->lastModified(Index), QLocale::ShortFormat);
  return Index.data(Qt::DisplayRole).toString();
}

void FileListDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const {
  QStyledItemDelegate::initStyleOption(Option, Index);
  if (Index.column() == kSizeColumn || Index.column() == kModifiedColumn) Option->text = Text(Index);
}

} // namespace platform::ui
