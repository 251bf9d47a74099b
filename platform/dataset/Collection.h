#pragma once
// Collections of items that know their collection, their position and a
// number of their own (ID) that stays with them while the collection lives,
// so that other objects can refer to an item by its ID across moves.
//
// A collection owns its items. It makes new items through CreateItem (the
// item class) and tells itself of every change through Update(item), or
// Update(nullptr) for changes to many items; between BeginUpdate and
// EndUpdate the notifications are held back and EndUpdate sends one
// Update(nullptr).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace platform {
class Component;
}

namespace platform::dataset {

class TCollection;

class TCollectionItem : public platform::Object {
public:
  explicit TCollectionItem(TCollection& Collection) : collection_(&Collection) {}
  ~TCollectionItem() override = default;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection& Collection() const noexcept { return *collection_; }
  int32_t ID() const noexcept { return id_; }
  // The item's position in its collection.
  int32_t Index() const;
  // Moves the item to position Index (held to the collection's bounds).
  virtual void SetIndex(int32_t Index);
  virtual std::string DisplayName() const;
  virtual void SetDisplayName(std::string Name);
  // Copies the settings of Source, an item of the same class; the base raises.
  virtual void Assign(const TCollectionItem& Source);

protected:
  // Tells the collection: this item changed, or (AllItems) all did.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* collection_;
  int32_t id_ = -1;
};

class TCollection : public platform::Object {
public:
  TCollection() = default;
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // Index outside 0..Count-1 raises EDatabaseError.
  TCollectionItem& Items(int32_t Index) const;
  TCollectionItem* FindItemID(int32_t ID) const noexcept;
  int32_t IndexOf(const TCollectionItem& Item) const noexcept;

  TCollectionItem& Add();
  TCollectionItem& Insert(int32_t Index);
  void Delete(int32_t Index);
  void Remove(TCollectionItem& Item);
  void Clear();
  void Move(int32_t From, int32_t To);

  void BeginUpdate() noexcept { ++updateCount_; }
  void EndUpdate();
  int32_t UpdateCount() const noexcept { return updateCount_; }

  // Replaces the items by copies of Source's (items of the same class).
  virtual void Assign(const TCollection& Source);

protected:
  // The item class: a new item of this collection.
  virtual std::unique_ptr<TCollectionItem> CreateItem() = 0;
  // A change to Item, or to many items when it is none.
  virtual void Update(TCollectionItem* Item);
  // Item was added, or is about to be deleted.
  virtual void Added(TCollectionItem& Item);
  virtual void Deleting(TCollectionItem& Item);

  friend class TCollectionItem;
  void Changed(TCollectionItem* Item);

private:
  std::vector<std::unique_ptr<TCollectionItem>> items_;
  int32_t nextId_ = 0;
  int32_t updateCount_ = 0;
};

// A collection that belongs to a component (a data set's definitions).
class TOwnedCollection : public TCollection {
public:
  explicit TOwnedCollection(platform::Component* Owner) : owner_(Owner) {}
  platform::Component* Owner() const noexcept { return owner_; }

private:
  platform::Component* owner_;
};

} // namespace platform::dataset
