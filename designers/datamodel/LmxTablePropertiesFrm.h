#pragma once
// A table's box in the data model: a caption bar with the table's name (drawn
// active while the box is selected) over the list of its columns, each with
// a one-line description of its type.

#include <functional>

#include <QFrame>

class QLabel;
class QTreeWidget;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

class TTableElementsFrm : public QFrame {
public:
  explicit TTableElementsFrm(QWidget* Parent = nullptr);

  // Sets the caption (the table's ident) and fills the list.
  void SetTable(nvx::dataset::TNvxTable* Table);
  nvx::dataset::TNvxTable* Table() const noexcept { return table_; }
  void RefreshColumns();
  void SetCaption(const QString& Caption);
  QString Caption() const;
  // Draws the caption bar as active or inactive.
  void SetActiveLook(bool Active);
  bool ActiveLook() const noexcept { return active_; }

  // A press on the box (caption or list) activates it first.
  std::function<void(TTableElementsFrm& Box)> OnActivate;
  // A double click on the list.
  std::function<void(TTableElementsFrm& Box)> OnListDoubleClick;

  QLabel* CaptionBar = nullptr;
  QTreeWidget* TableElementsListView = nullptr;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  void Activate();

  nvx::dataset::TNvxTable* table_ = nullptr;
  bool active_ = false;
};

} // namespace designers
