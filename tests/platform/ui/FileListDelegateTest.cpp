// The file dialog's lists show sizes and dates by the default locale.
#include "platform/ui/FileListDelegate.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QSignalSpy>
#include <QTimer>

#include "platform/ui/DialogService.h"
#include "tests/support/TempDir.h"

namespace {

using platform::ui::FileListDelegate;

class TScopedDefaultLocale {
public:
  explicit TScopedDefaultLocale(const QLocale& Locale) { QLocale::setDefault(Locale); }
  ~TScopedDefaultLocale() { QLocale::setDefault(saved_); }
  TScopedDefaultLocale(const TScopedDefaultLocale&) = delete;
  TScopedDefaultLocale& operator=(const TScopedDefaultLocale&) = delete;

private:
  QLocale saved_;
};

TEST(FileListDelegateTest, SizeAndTimeOfAFileFollowTheDefaultLocale) {
  const nvxtest::TempDir dir;
  const QString folder = QString::fromStdString(dir.File(""));
  const QString path = QString::fromStdString(dir.File("Kunden.nvx"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, 'x'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(10, 30)), QFileDevice::FileModificationTime));
  }
  const TScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  QFileSystemModel model;
  QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
  model.setRootPath(folder);
  ASSERT_TRUE(loaded.count() > 0 || loaded.wait());
  const QModelIndex file = model.index(path);
  ASSERT_TRUE(file.isValid());
  const FileListDelegate delegate;
  EXPECT_EQ(delegate.Text(file.siblingAtColumn(3)), u"17.12.26 10:30"_qs);
  EXPECT_EQ(delegate.Text(file.siblingAtColumn(1)), u"1,50 KiB"_qs);
  EXPECT_EQ(delegate.Text(file), u"Kunden.nvx"_qs) << "the rest as the model gives it";
}

// The service's file dialog lists its files through the delegate.
TEST(FileListDelegateTest, TheServicesFileDialogUsesIt) {
  const nvxtest::TempDir dir;
  int views = 0;
  QTimer::singleShot(0, [&views] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (shown == nullptr) {
      ADD_FAILURE() << "no file dialog";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    // The list and the details (the name completer's list shows names only).
    for (const QAbstractItemView* view : shown->findChildren<QAbstractItemView*>())
      if (view->objectName() == u"listView"_qs || view->objectName() == u"treeView"_qs) {
        EXPECT_NE(qobject_cast<FileListDelegate*>(view->itemDelegate()), nullptr) << view->objectName().toStdString();
        ++views;
      }
    shown->reject();
  });
  EXPECT_FALSE(platform::ui::DialogService::OpenFileName(nullptr, u"Projekt öffnen"_qs, u"Alle (*)"_qs, 1,
                                                         QString::fromStdString(dir.File(""))));
  EXPECT_EQ(views, 2) << "the list and the details";
}

} // namespace
