/*
 * Shows prototype controls in a list and lets the user drag them out. Captions, prototypes and
 * image indexes sit in parallel lists, from which the view is rebuilt after changes. A drag hands
 * out only a generation number and an index; the drop side gives that data back to the palette,
 * which resolves it to a prototype as long as the generation still matches. Clearing the palette
 * raises the generation, which makes all earlier drag data void.
 */
#include "designers/palette/LmxElementPalette.h"

#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QVBoxLayout>

#include "controls/core/LmxMaskControl.h"

namespace designers {

namespace {

// The list view: drags start as soon as the mouse moves with the button
// down and carry the item by index.
class TLmxPaletteList final : public QListWidget {
public:
  TLmxPaletteList(TLmxElementPalette& Palette) : QListWidget(&Palette), palette_(Palette) {}

protected:
  // Replaces the list widget's own drag, so the data carried is the palette's. Without a current
  // row the index is -1, for which ItemDragData gives null and no drag starts.
  void startDrag(Qt::DropActions) override { palette_.StartItemDrag(currentRow()); }

private:
  TLmxElementPalette& palette_;
};

// Gives null for a control that is not a TUiOwned; AddElement then skips the ownership entry.
platform::ui::TUiOwned* OwnedPartOfPrototype(controls::ILmxMaskControl& Control) {
  return dynamic_cast<platform::ui::TUiOwned*>(&Control);
}

} // namespace

TLmxElementPalette::TLmxElementPalette(QWidget* Parent) : QWidget(Parent) {
  resize(200, 100);
  QPalette colours = palette();
  // The strip is painted in the button colour; the automatic fill below is needed for a child
  // widget to paint its background.
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  listView_ = new TLmxPaletteList(*this);
  listView_->setObjectName(QStringLiteral("ListView"));
  listView_->setViewMode(QListView::ListMode);
  listView_->setFlow(QListView::TopToBottom);
  listView_->setWrapping(true);
  listView_->setResizeMode(QListView::Adjust);
  listView_->setWordWrap(false);
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView_->setDragEnabled(true);
  listView_->setDragDropMode(QAbstractItemView::DragOnly);
  listView_->setIconSize(QSize(25, 25));
  layout->addWidget(listView_);
}

// Runs while the lists and the view still exist, before Qt deletes the palette's children.
TLmxElementPalette::~TLmxElementPalette() { Clear(); }

void TLmxElementPalette::AddElement(controls::ILmxMaskControl* Prototype, const QString& Caption, int ImageIndex) {
  TPrototype item;
  // A null prototype is allowed: the item then has a caption and image only, and an empty entry
  // keeps the three lists the same length.
  if (Prototype) {
    item.Control = Prototype;
    item.Widget = &Prototype->Widget();
    if (platform::ui::TUiOwned* owned = OwnedPartOfPrototype(*Prototype)) Insert(*owned);
    Prototype->Widget().hide();
  }
  captions_.push_back(Caption);
  prototypes_.push_back(item);
  imageIndexes_.push_back(ImageIndex);
  if (!updating_) Rebuild();
}

void TLmxElementPalette::EndUpdate() {
  // Rebuild does not look at the updating flag. The flag is a plain bool, so nested BeginUpdate
  // calls are ended by the first EndUpdate.
  Rebuild();
  updating_ = false;
}

void TLmxElementPalette::Clear() {
  // Raised before anything else, so data of a drag still under way is already refused while the
  // rest is being cleared.
  ++generation_;
  if (dragging_) QDrag::cancel();
  // The prototypes move to a local list and all members are emptied before the first delete, so
  // code that asks the palette during a deletion finds no items.
  std::vector<TPrototype> prototypes = std::move(prototypes_);
  prototypes_.clear();
  captions_.clear();
  imageIndexes_.clear();
  if (listView_) listView_->clear();
  // The guard is null for a prototype already freed elsewhere, and deleting null does nothing.
  for (TPrototype& prototype : prototypes) delete prototype.Widget.data();
}

void TLmxElementPalette::SetImages(std::vector<QIcon> Images) {
  images_ = std::move(Images);
  Rebuild();
}

controls::ILmxMaskControl* TLmxElementPalette::Prototype(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  const TPrototype& prototype = prototypes_[static_cast<size_t>(Index)];
  // Control is a plain pointer, so the guarded widget decides whether it may still be handed out.
  return prototype.Widget ? prototype.Control : nullptr;
}

controls::ILmxMaskControl* TLmxElementPalette::SelectedPrototype() const {
  const QListWidgetItem* item = listView_->currentItem();
  // The current item need not be selected, so both are tested.
  return item && item->isSelected() ? Prototype(listView_->row(item)) : nullptr;
}

void TLmxElementPalette::Rebuild() {
  // The view is filled anew from the lists, which also drops the user's selection.
  listView_->clear();
  for (int i = 0; i < Count(); ++i) {
    auto* item = new QListWidgetItem(captions_[static_cast<size_t>(i)], listView_);
    const int image = imageIndexes_[static_cast<size_t>(i)];
    // An index outside the images, such as -1, leaves the item without an icon.
    if (image >= 0 && image < static_cast<int>(images_.size())) item->setIcon(images_[static_cast<size_t>(image)]);
    // The item's data: its index; the prototype stays with the palette.
    item->setData(Qt::UserRole, i);
  }
}

std::unique_ptr<QMimeData> TLmxElementPalette::ItemDragData(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  auto data = std::make_unique<QMimeData>();
  // Item 5 in generation 2 is written as "2 5".
  data->setData(QString::fromLatin1(kPaletteItemMimeType), QByteArray::number(generation_) + ' ' + QByteArray::number(Index));
  return data;
}

controls::ILmxMaskControl* TLmxElementPalette::DraggedPrototype(const QMimeData& Data) const {
  const QList<QByteArray> parts = Data.data(QString::fromLatin1(kPaletteItemMimeType)).split(' ');
  // Data of another type reads as empty bytes, which split into one part and are refused here.
  // After a Clear, "2 5" meets generation 3 and gives null below.
  if (parts.size() != 2) return nullptr;
  bool generationOk = false;
  bool indexOk = false;
  const unsigned generation = parts[0].toUInt(&generationOk);
  const int index = parts[1].toInt(&indexOk);
  if (!generationOk || !indexOk || generation != generation_) return nullptr;
  return Prototype(index);
}

void TLmxElementPalette::StartItemDrag(int Index) {
  std::unique_ptr<QMimeData> data = ItemDragData(Index);
  // The dragging flag keeps a second drag from starting while exec is still running.
  if (!data || dragging_) return;
  auto* drag = new QDrag(listView_);
  // The drag takes ownership of the data, hence the release.
  drag->setMimeData(data.release());
  const QListWidgetItem* item = listView_->item(Index);
  if (item && !item->icon().isNull()) drag->setPixmap(item->icon().pixmap(25, 25));
  // Set before exec, which processes events until the drop: a Clear called in that time must see
  // the flag to cancel the drag.
  dragging_ = true;
  const QPointer<TLmxElementPalette> self(this);
  drag->exec(Qt::CopyAction);
  // The palette may have gone while the drag ran (its Clear cancelled it).
  if (self) dragging_ = false;
}

} // namespace designers
