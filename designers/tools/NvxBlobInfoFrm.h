#pragma once
// The blob information window of an image control: the type, the source
// (embedded or the linked file) and the size of the blob it shows, refreshed
// whenever the data source's record changes. It chains the source's
// OnDataChange and OnUpdateData handlers and gives them back when it goes.

#include <QListWidget>
#include <QWidget>

#include "platform/dataset/DataSource.h"

class QAction;
class QTreeWidget;

namespace forms {
class TNvxBlobProvider;
}

namespace designers {

class TNvxBlobInfoForm : public QWidget {
public:
  explicit TNvxBlobInfoForm(QWidget* Parent = nullptr);
  ~TNvxBlobInfoForm() override;

  void SetBlobProvider(forms::TNvxBlobProvider* Provider);
  // Source must outlive the window, or be unhooked first (HookDataSource(nullptr)).
  void HookDataSource(platform::dataset::TDataSource* Source);
  void Refresh();

  // The value of row "Typ", "Quelle" or "Größe".
  QString Value(const QString& Property) const;
  bool StaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

  QTreeWidget* InfoList = nullptr;
  QAction* MenuItemStayOnTop = nullptr;

private:
  void Unhook();
  void ToggleStayOnTop();

  forms::TNvxBlobProvider* provider_ = nullptr;
  platform::dataset::TDataSource* source_ = nullptr;
  platform::dataset::TDataChangeEvent previousDataChange_;
  platform::dataset::TDataSourceNotifyEvent previousUpdateData_;
};

} // namespace designers
