// The file dialog's lists show sizes and dates by the default locale.
#include "platform/ui/FileListDelegate.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "platform/ui/DialogService.h"
#include "tests/support/TempDir.h"

namespace {

using platform::ui::FileListDelegate;

// The tests check how file sizes and dates are worded and whether they fit their columns, first on
// a file system model alone and then inside the service's real file dialog. A scoped change of the
// default locale makes the expected German texts independent of the machine and is undone when the
// scope ends. Because the file dialog call blocks, the dialog tests schedule their checks on a
// timer beforehand; the callback inspects the open dialog and then rejects it, which lets the call
// return.
class TScopedDefaultLocale {
public:
  // A default-constructed QLocale takes the current default, and members are initialised before
  // this body runs, so saved_ holds the previous locale by the time it is replaced.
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
    // 1536 bytes are exactly 1.5 KiB, which the German locale writes as "1,50 KiB" with a decimal
    // comma.
    file.write(QByteArray(1536, 'x'));
    // The bytes have to reach the file before its time is set, since a later write would move the
    // modification time on again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(10, 30)), QFileDevice::FileModificationTime));
  }
  const TScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  QFileSystemModel model;
  QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
  model.setRootPath(folder);
  // The model reads the folder in the background. The count is checked first because wait() only
  // sees a signal emitted after it starts, and would time out if loading had already finished.
  ASSERT_TRUE(loaded.count() > 0 || loaded.wait());
  const QModelIndex file = model.index(path);
  ASSERT_TRUE(file.isValid());
  const FileListDelegate delegate;
  // Column 3 of a QFileSystemModel is the modification time and column 1 the size.
  EXPECT_EQ(delegate.Text(file.siblingAtColumn(3)), u"17.12.26 10:30"_qs);
  EXPECT_EQ(delegate.Text(file.siblingAtColumn(1)), u"1,50 KiB"_qs);
  EXPECT_EQ(delegate.Text(file), u"Kunden.nvx"_qs) << "the rest as the model gives it";
}

// The service's file dialog lists its files through the delegate.
TEST(FileListDelegateTest, TheServicesFileDialogUsesIt) {
  const nvxtest::TempDir dir;
  int views = 0;
  // OpenFileName blocks in the dialog's own event loop. The timer is started before the call and
  // fires inside that loop, when the dialog is the active modal widget.
  QTimer::singleShot(0, [&views] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (shown == nullptr) {
      ADD_FAILURE() << "no file dialog";
      // Some other modal window would keep the call below from returning, so it is closed after
      // the failure is noted.
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    // The list and the details (the name completer's list shows names only).
    for (const QAbstractItemView* view : shown->findChildren<QAbstractItemView*>())
      if (view->objectName() == u"listView"_qs || view->objectName() == u"treeView"_qs) {
        EXPECT_NE(qobject_cast<FileListDelegate*>(view->itemDelegate()), nullptr) << view->objectName().toStdString();
        ++views;
      }
    // Rejecting ends the modal loop, and the call then returns no file name, as expected below.
    shown->reject();
  });
  EXPECT_FALSE(platform::ui::DialogService::OpenFileName(nullptr, u"Projekt öffnen"_qs, u"Alle (*)"_qs, 1,
                                                         QString::fromStdString(dir.File(""))));
  // Proves that the callback ran and found both views; without the count, a loop over no views
  // would pass.
  EXPECT_EQ(views, 2) << "the list and the details";
}

// At its first size the service's file dialog shows every file's size,
// type and date whole in the details.
TEST(FileListDelegateTest, TheDetailsShowSizeTypeAndDateWhole) {
  const nvxtest::TempDir dir;
  // The sizes lie on both sides of a unit change: 999 bytes stay below 1 KiB, 40 * 1024 + 300 is a
  // little over 40 KiB, and 1023 * 1024 is just short of 1 MiB. The long suffix gives the type
  // column a wide text.
  for (const auto& [name, size] : {std::pair{"Kunden.nvx", 40 * 1024 + 300}, std::pair{"Rechnungen.dat", 1023 * 1024},
                                   std::pair{"Notiz.unbekanntesformat", 999}}) {
    QFile file(QString::fromStdString(dir.File(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
  }
  const TScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  int checked = 0;
  QTimer::singleShot(0, [&checked] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (shown == nullptr) {
      ADD_FAILURE() << "no file dialog";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    shown->setViewMode(QFileDialog::Detail);
    auto* details = shown->findChild<QTreeView*>(u"treeView"_qs);
    if (details == nullptr) {
      ADD_FAILURE() << "no details";
      shown->reject();
      return;
    }
    const QAbstractItemModel& files = *details->model();
    const QModelIndex root = details->rootIndex();
    // The rows arrive in the background, so the loop over them has to wait until all three are
    // there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) == 3; }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    // Lets layout and resize events that are still queued take effect before the column widths are
    // read.
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    // Takes the font and other style state from the view, so that the size hints are measured as
    // the view would draw the cells.
    option.initFrom(details);
    // Starts at column 1: the name in column 0 may be cut short, while the other columns must show
    // their texts whole.
    for (int row = 0; row < files.rowCount(root); ++row)
      for (int column = 1; column < details->header()->count(); ++column) {
        const QModelIndex index = files.index(row, column, root);
        const int needed = details->itemDelegateForIndex(index)->sizeHint(option, index).width();
        EXPECT_GE(details->columnWidth(column), needed)
            << files.index(row, 0, root).data().toString().toStdString() << ", column " << column << ": "
            << index.data().toString().toStdString();
        // Three rows times columns 1 to 3 make the nine checks expected after the dialog closes.
        ++checked;
      }
    shown->reject();
  });
  EXPECT_FALSE(platform::ui::DialogService::OpenFileName(nullptr, u"Projekt öffnen"_qs, u"Alle (*)"_qs, 1,
                                                         QString::fromStdString(dir.File(""))));
  EXPECT_EQ(checked, 9) << "three files, three columns each";
}

} // namespace
