#pragma once
// TLmxElementPalette: the strip of prototype controls from which the user
// drags new form elements onto a form in the form editor. Three parallel
// lists (captions, owned prototypes, image indexes) mirrored by a list view;
// a table's palette (TableName set) has one item per column.
//
// A drag carries the item's index and the palette's generation, never the
// prototype: Clear starts a new generation and cancels a running drag, so a
// drop that arrives later finds no prototype (DraggedPrototype answers null).

#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ui/UiOwner.h"

class QListWidget;
class QMimeData;

namespace controls {
class ILmxMaskControl;
}
namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

// The type of a palette item's drag data: "<generation> <index>".
inline constexpr char kPaletteItemMimeType[] = "application/x-norvex-palette-item";

class TLmxElementPalette : public QWidget, public platform::ui::TUiOwner {
public:
  explicit TLmxElementPalette(QWidget* Parent = nullptr);
  // The prototypes go first (they may be Qt children of the palette).
  ~TLmxElementPalette() override;

  // Appends an item; the palette takes Prototype over (hidden, never placed
  // on a form). The list view is rebuilt unless updating.
  void AddElement(controls::ILmxMaskControl* Prototype, const QString& Caption, int ImageIndex);
  void BeginUpdate() noexcept { updating_ = true; }
  // Rebuilds the list view once, then ends updating.
  void EndUpdate();
  bool Updating() const noexcept { return updating_; }
  // Frees the prototypes, empties the lists and the list view; a running
  // drag is cancelled and no earlier drag data names an item any more.
  void Clear();
  // The list view's small images (the frame's 25 x 25 lists).
  void SetImages(std::vector<QIcon> Images);

  int Count() const noexcept { return static_cast<int>(captions_.size()); }
  const QString& Caption(int Index) const { return captions_.at(static_cast<size_t>(Index)); }
  int ImageIndex(int Index) const { return imageIndexes_.at(static_cast<size_t>(Index)); }
  controls::ILmxMaskControl* Prototype(int Index) const;
  // The selected item's prototype, null when none is selected.
  controls::ILmxMaskControl* SelectedPrototype() const;
  QListWidget& ListView() const noexcept { return *listView_; }

  // For a table's palette: the table's identifier (its file name in
  // capitals without ".dat"); the frame finds palettes by it, case-blind.
  std::string TableName;

  // ---- drags
  // The drag data of item Index (null for an index out of range); the
  // list view starts its drags with it.
  std::unique_ptr<QMimeData> ItemDragData(int Index) const;
  // The prototype that drag data names while it is still this palette's
  // current generation and the item exists; else null.
  controls::ILmxMaskControl* DraggedPrototype(const QMimeData& Data) const;
  // Starts a drag of item Index (the list view's automatic drag).
  void StartItemDrag(int Index);

private:
  void Rebuild();

  std::vector<QString> captions_;
  // Owned: freed by Clear and the destructor; a guard notices a prototype
  // freed by other means.
  struct TPrototype {
    controls::ILmxMaskControl* Control = nullptr;
    QPointer<QWidget> Widget;
  };
  std::vector<TPrototype> prototypes_;
  std::vector<int> imageIndexes_;
  std::vector<QIcon> images_;
  QListWidget* listView_ = nullptr;
  bool updating_ = false;
  unsigned generation_ = 0;
  bool dragging_ = false;
};

// The standard palette's 20 prototypes, in the frame's order.
void FillStandardPalette(TLmxElementPalette& Palette);
// A table's palette: cleared, then one prototype per column of Table in
// column order, made for a new element of the column's default type,
// image = type code - 1; TableName := the table's identifier. Filled between
// BeginUpdate and EndUpdate (EndUpdate also when filling fails).
void FillTablePalette(TLmxElementPalette& Palette, nvx::dataset::TNvxTable& Table);

} // namespace designers
