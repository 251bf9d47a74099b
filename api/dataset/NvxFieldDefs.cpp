/*
 * Keeps a collection of engine field definitions in step with the framework's own collection. The
 * two sides are joined by collection ID, not by position, so a link survives reordering. Lookups
 * by index or name start in the framework collection and then search for the engine definition
 * with that ID; GetItem creates a missing one. Shared settings are read and written through the
 * link, and the engine type is brought up to date whenever it is read. A framework collection must
 * be set before definitions are added or looked up.
 */
#include "api/dataset/NvxFieldDefs.h"

#include "api/dataset/NvxDataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TCollectionItem;
using platform::dataset::TFieldDef;
using platform::dataset::TFieldDefs;

// ---- TNvxFieldDef

TNvxFieldDef::TNvxFieldDef(TNvxFieldDefs& Collection, int32_t LinkedId) : TCollectionItem(Collection) {
  // ID 0 is a valid link; only a negative value makes a new framework definition. Its field number
  // is the count after adding, so the third definition gets 3.
  if (LinkedId >= 0) {
    linkedId_ = LinkedId;
  } else {
    TFieldDefs& defs = Collection.LinkedFieldDefs();
    TFieldDef& added = defs.AddFieldDef();
    added.SetFieldNo(defs.Count());
    linkedId_ = added.ID();
  }
  // The link is tested first because DataTypeNvx raises when the framework definition is gone.
  if (FindLinkedFieldDef() != nullptr && DataTypeNvx() == TNvxDataType::dtAutoInc) DefaultAutoIncSpecification();
}

TNvxFieldDefs& TNvxFieldDef::FieldDefs() const { return static_cast<TNvxFieldDefs&>(Collection()); }

TFieldDef* TNvxFieldDef::FindLinkedFieldDef() const {
  TFieldDefs* defs = FieldDefs().GetFieldDefs();
  return defs == nullptr ? nullptr : static_cast<TFieldDef*>(defs->FindItemID(linkedId_));
}

TFieldDef& TNvxFieldDef::LinkedFieldDef() const {
  TFieldDef* def = FindLinkedFieldDef();
  if (def == nullptr) platform::dataset::DatabaseError(msg::kFieldDefMissing);
  return *def;
}

// The stored type is replaced only when it no longer maps to the framework's type. If two engine
// types share one framework type, the one stored therefore stands, where mapping back each time
// could swap it for the other.
TNvxDataType TNvxFieldDef::DataTypeNvx() const {
  const platform::dataset::TFieldType linked = LinkedFieldDef().DataType();
  if (linked != NvxDataTypeToFieldType(dataTypeNvx_)) dataTypeNvx_ = NvxFieldTypeToDataType(linked);
  return dataTypeNvx_;
}

void TNvxFieldDef::SetDataTypeNvx(TNvxDataType Type) {
  dataTypeNvx_ = Type;
  LinkedFieldDef().SetDataType(NvxDataTypeToFieldType(Type));
}

void TNvxFieldDef::SetIsSpecial(bool Value) noexcept {
  // The bit operations yield int, hence the casts back. Clearing touches bit 6 alone: 0x41 becomes
  // 0x01.
  flags_ = Value ? static_cast<uint16_t>(flags_ | kSpecialFlag) : static_cast<uint16_t>(flags_ & ~kSpecialFlag);
}

std::string TNvxFieldDef::DisplayName() const {
  const TFieldDef* def = FindLinkedFieldDef();
  return def != nullptr ? def->DisplayName() : TCollectionItem::DisplayName();
}

void TNvxFieldDef::SetDisplayName(std::string Name) {
  if (TFieldDef* def = FindLinkedFieldDef()) def->SetDisplayName(std::move(Name));
  else TCollectionItem::SetDisplayName(std::move(Name));
}

// Raises when the framework definition is gone, but only after this item has moved.
void TNvxFieldDef::SetIndex(int32_t Index) {
  TCollectionItem::SetIndex(Index);
  LinkedFieldDef().SetIndex(Index);
}

void TNvxFieldDef::DefaultAutoIncSpecification() { specification_ = "$1"; }

void TNvxFieldDef::Assign(const TCollectionItem& Source) {
  if (const auto* nvx = dynamic_cast<const TNvxFieldDef*>(&Source)) return AssignNvxFieldDef(*nvx);
  if (const auto* def = dynamic_cast<const TFieldDef*>(&Source)) return AssignFieldDef(*def);
  TCollectionItem::Assign(Source);
}

// Column number, expression and flags keep their values, since a framework definition has none to
// give. The specification changes only for an auto-increment type. EndUpdate runs on both ways
// out, so BeginUpdate stays balanced.
void TNvxFieldDef::AssignFieldDef(const TFieldDef& Source) {
  Collection().BeginUpdate();
  try {
    TFieldDef& linked = LinkedFieldDef();
    linked.SetName(Source.Name());
    linked.SetDataType(Source.DataType());
    dataTypeNvx_ = NvxFieldTypeToDataType(Source.DataType());
    linked.SetSize(Source.Size());
    linked.SetPrecision(Source.Precision());
    linked.SetAttributes(Source.Attributes());
    linked.SetInternalCalcField(Source.InternalCalcField());
    if (dataTypeNvx_ == TNvxDataType::dtAutoInc) DefaultAutoIncSpecification();
  } catch (...) {
    Collection().EndUpdate();
    throw;
  }
  Collection().EndUpdate();
}

void TNvxFieldDef::AssignNvxFieldDef(const TNvxFieldDef& Source) {
  Collection().BeginUpdate();
  try {
    const TFieldDef& from = Source.LinkedFieldDef();
    TFieldDef& linked = LinkedFieldDef();
    linked.SetName(from.Name());
    linked.SetDataType(from.DataType());
    // The engine type is copied directly, because deriving it from the framework type could lose
    // the exact choice. The link, offset and record size remain this definition's own.
    dataTypeNvx_ = Source.dataTypeNvx_;
    linked.SetSize(from.Size());
    linked.SetPrecision(from.Precision());
    linked.SetAttributes(from.Attributes());
    linked.SetInternalCalcField(from.InternalCalcField());
    columnNo_ = Source.columnNo_;
    calcExpression_ = Source.calcExpression_;
    specification_ = Source.specification_;
    flags_ = Source.flags_;
  } catch (...) {
    Collection().EndUpdate();
    throw;
  }
  Collection().EndUpdate();
}

// ---- TNvxFieldDefs

TFieldDefs& TNvxFieldDefs::LinkedFieldDefs() const {
  if (fieldDefs_ == nullptr) platform::dataset::DatabaseError(msg::kNoFrameworkFieldDefs);
  return *fieldDefs_;
}

// CreateItem has no parameters, so AddLinked passes the ID through pendingLinkedId_. At -1 the
// constructor makes a new framework definition.
std::unique_ptr<TCollectionItem> TNvxFieldDefs::CreateItem() {
  return std::make_unique<TNvxFieldDef>(*this, pendingLinkedId_);
}

TNvxFieldDef& TNvxFieldDefs::AddLinked(int32_t LinkedId) {
  pendingLinkedId_ = LinkedId;
  // The destructor resets the ID even when Add throws; otherwise the next plain Add would link to
  // a stale ID.
  struct TResetPending {
    int32_t& Id;
    ~TResetPending() { Id = -1; }
  } reset{pendingLinkedId_};
  return static_cast<TNvxFieldDef&>(TCollection::Add());
}

// The framework definition may already be gone, in which case there is nothing left to remove.
void TNvxFieldDefs::Deleting(TCollectionItem& Item) {
  auto& def = static_cast<TNvxFieldDef&>(Item);
  if (fieldDefs_ == nullptr) return;
  if (TCollectionItem* linked = fieldDefs_->FindItemID(def.LinkedId())) fieldDefs_->Remove(*linked);
}

TNvxFieldDef& TNvxFieldDefs::Add(std::string Name, TNvxDataType DataType, bool Required, int32_t Size) {
  TNvxFieldDef& def = AddLinked(-1);
  // An empty name is not set. The Assign methods rely on this: they add a nameless definition and
  // let its own Assign supply the name.
  if (!Name.empty()) def.SetName(std::move(Name));
  def.SetDataTypeNvx(DataType);
  if (Size > 0) def.SetSize(Size);
  def.SetRequired(Required);
  return def;
}

int32_t TNvxFieldDefs::GetCount() const { return LinkedFieldDefs().Count(); }

// Index counts in the framework collection, and the engine collection may be ordered differently.
// With framework IDs 5 and 7 of which only 7 is linked, GetItem(0) makes the engine definition for
// 5 and appends it after the one for 7.
TNvxFieldDef& TNvxFieldDefs::GetItem(int32_t Index) {
  const TFieldDef& linked = LinkedFieldDefs().Items(Index);
  TNvxFieldDef* def = ItemByFieldId(linked.ID());
  if (def == nullptr) def = &AddLinked(linked.ID());
  (void)def->DataTypeNvx(); // follows a framework type changed meanwhile
  return *def;
}

int32_t TNvxFieldDefs::IndexOf(std::string_view Name) const { return LinkedFieldDefs().IndexOf(Name); }

// Unlike GetItem this creates nothing, so a framework definition without an engine definition also
// gives none.
TNvxFieldDef* TNvxFieldDefs::FindFieldDef(std::string_view Name) {
  const int32_t index = IndexOf(Name);
  return index < 0 ? nullptr : ItemByFieldId(LinkedFieldDefs().Items(index).ID());
}

TNvxFieldDef& TNvxFieldDefs::Find(std::string_view Name) {
  TNvxFieldDef* def = FindFieldDef(Name);
  if (def == nullptr) platform::dataset::DatabaseErrorFmt(msg::kFieldDefNotFound, Name);
  return *def;
}

TNvxFieldDef* TNvxFieldDefs::ItemByFieldId(int32_t LinkedId) const {
  for (int32_t i = 0; i < Count(); ++i) {
    auto& def = static_cast<TNvxFieldDef&>(Items(i));
    if (def.LinkedId() == LinkedId) return &def;
  }
  return nullptr;
}

// The old definitions are gone before AddCopies runs, so a failure there does not bring them back;
// it only closes the update and passes the exception on. AddCopies must not read from this
// collection.
void TNvxFieldDefs::ReplaceAll(const std::function<void()>& AddCopies) {
  BeginUpdate();
  try {
    Clear();
    // Framework definitions not linked yet would keep their names taken.
    LinkedFieldDefs().Clear();
    AddCopies();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TNvxFieldDefs::Assign(const TNvxFieldDefs& Source) {
  // Assigning to itself would clear the source before it is copied.
  if (&Source == this) return;
  ReplaceAll([&] {
    const TFieldDefs& sourceDefs = Source.LinkedFieldDefs();
    for (int32_t i = 0; i < sourceDefs.Count(); ++i) {
      const TFieldDef& linked = sourceDefs.Items(i);
      // Copies follow the source's framework order. A definition without an engine side gets its
      // type from the framework type and takes the framework settings alone.
      if (const TNvxFieldDef* from = Source.ItemByFieldId(linked.ID()))
        Add({}, from->DataTypeNvx(), false, 0).Assign(*from);
      else
        Add({}, NvxFieldTypeToDataType(linked.DataType()), false, 0).Assign(linked);
    }
  });
}

void TNvxFieldDefs::Assign(const TFieldDefs& Source) {
  // The linked framework collection is emptied by ReplaceAll, so it cannot serve as the source.
  if (&Source == fieldDefs_) return;
  ReplaceAll([&] {
    for (int32_t i = 0; i < Source.Count(); ++i) {
      const TFieldDef& from = Source.Items(i);
      Add({}, NvxFieldTypeToDataType(from.DataType()), false, 0).Assign(from);
    }
  });
}

// Picks the typed overload by the source's actual class; other collections go to the base class.
void TNvxFieldDefs::Assign(const platform::dataset::TCollection& Source) {
  if (const auto* nvx = dynamic_cast<const TNvxFieldDefs*>(&Source)) return Assign(*nvx);
  if (const auto* defs = dynamic_cast<const TFieldDefs*>(&Source)) return Assign(*defs);
  TOwnedCollection::Assign(Source);
}

} // namespace nvx::dataset
