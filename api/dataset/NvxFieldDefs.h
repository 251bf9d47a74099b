#pragma once
// The engine's view of a data set's field definitions. Each TNvxFieldDef is
// linked (by collection ID) to one definition of the framework's FieldDefs
// and adds the engine type (DataTypeNvx) and the engine-only settings:
// Specification (enumeration values, linked table, display description),
// CalcExpression, the flags word (IsSpecial is bit 6), the column number,
// offset and size in the record. Name, size, precision, required flag and
// attributes live in the framework definition alone.
//
// The framework collection decides count and order: GetCount and GetItem
// follow it, and GetItem links a framework definition that has no engine
// definition yet. Deleting an engine definition frees its framework
// definition; the framework collection must outlive this one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "api/dataset/NvxDataTypes.h"
#include "platform/dataset/Collection.h"
#include "platform/dataset/FieldDef.h"

namespace nvx::dataset {

class TNvxFieldDefs;

class TNvxFieldDef : public platform::dataset::TCollectionItem {
public:
  // Links the framework definition with collection ID LinkedId, or a new one
  // when LinkedId is below 0.
  TNvxFieldDef(TNvxFieldDefs& Collection, int32_t LinkedId);

  TNvxFieldDefs& FieldDefs() const;
  int32_t LinkedId() const noexcept { return linkedId_; }
  // The linked framework definition; "FieldDef does not exist." when it is gone.
  platform::dataset::TFieldDef& LinkedFieldDef() const;

  // Follows a change of the framework type first (the stored type becomes
  // the one the framework type maps to).
  TNvxDataType DataTypeNvx() const;
  // Stores the type and sets the framework type to match.
  void SetDataTypeNvx(TNvxDataType Type);
  void SetStoredDataTypeNvx(TNvxDataType Type) noexcept { dataTypeNvx_ = Type; }
  platform::dataset::TFieldType FieldDataType() const { return LinkedFieldDef().DataType(); }
  void SetFieldDataType(platform::dataset::TFieldType Type) { LinkedFieldDef().SetDataType(Type); }

  std::string Name() const { return LinkedFieldDef().Name(); }
  void SetName(std::string Name) { LinkedFieldDef().SetName(std::move(Name)); }
  int32_t Size() const { return LinkedFieldDef().Size(); }
  void SetSize(int32_t Size) { LinkedFieldDef().SetSize(Size); }
  int32_t Precision() const { return LinkedFieldDef().Precision(); }
  void SetPrecision(int32_t Precision) { LinkedFieldDef().SetPrecision(Precision); }
  bool Required() const { return LinkedFieldDef().Required(); }
  void SetRequired(bool Required) { LinkedFieldDef().SetRequired(Required); }
  bool Nullable() const { return !Required(); }
  void SetNullable(bool Nullable) { SetRequired(!Nullable); }
  platform::dataset::TFieldAttributes Attributes() const { return LinkedFieldDef().Attributes(); }
  void SetAttributes(platform::dataset::TFieldAttributes Attributes) { LinkedFieldDef().SetAttributes(Attributes); }
  bool InternalCalcField() const { return LinkedFieldDef().InternalCalcField(); }
  void SetInternalCalcField(bool Value) { LinkedFieldDef().SetInternalCalcField(Value); }
  void SetFieldNo(int32_t FieldNo) { LinkedFieldDef().SetFieldNo(FieldNo); }

  static constexpr uint16_t kSpecialFlag = 0x40;
  bool IsSpecial() const noexcept { return (flags_ & kSpecialFlag) != 0; }
  void SetIsSpecial(bool Value) noexcept;
  const std::string& CalcExpression() const noexcept { return calcExpression_; }
  void SetCalcExpression(std::string Text) { calcExpression_ = std::move(Text); }
  const std::string& Specification() const noexcept { return specification_; }
  void SetSpecification(std::string Text) { specification_ = std::move(Text); }

  // Set from the engine's column description; 0 for a new definition.
  int16_t ColumnNo() const noexcept { return columnNo_; }
  void SetColumnNo(int16_t ColumnNo) noexcept { columnNo_ = ColumnNo; }
  int16_t Offset() const noexcept { return offset_; }
  void SetOffset(int16_t Offset) noexcept { offset_ = Offset; }
  int16_t RecordSize() const noexcept { return recordSize_; }
  void SetRecordSize(int16_t Size) noexcept { recordSize_ = Size; }
  uint16_t Flags() const noexcept { return flags_; }
  void SetFlags(uint16_t Flags) noexcept { flags_ = Flags; }

  std::string DisplayName() const override;
  void SetDisplayName(std::string Name) override;
  // Moves the framework definition to the same index.
  void SetIndex(int32_t Index) override;
  // From a framework TFieldDef or a TNvxFieldDef, inside one update.
  void Assign(const platform::dataset::TCollectionItem& Source) override;

private:
  platform::dataset::TFieldDef* FindLinkedFieldDef() const;
  void AssignFieldDef(const platform::dataset::TFieldDef& Source);
  void AssignNvxFieldDef(const TNvxFieldDef& Source);
  // An auto-increment column counts from its first column ("$1").
  void DefaultAutoIncSpecification();

  mutable TNvxDataType dataTypeNvx_ = TNvxDataType::dtUnknown;
  int32_t linkedId_ = -1;
  int16_t columnNo_ = 0;
  int16_t offset_ = 0;
  int16_t recordSize_ = 0;
  uint16_t flags_ = 0;
  std::string calcExpression_;
  std::string specification_;
};

class TNvxFieldDefs : public platform::dataset::TOwnedCollection {
public:
  // Owner is the data set; FieldDefs its framework definitions (may be set later).
  explicit TNvxFieldDefs(platform::Component* Owner, platform::dataset::TFieldDefs* FieldDefs = nullptr)
      : TOwnedCollection(Owner), fieldDefs_(FieldDefs) {}

  platform::dataset::TFieldDefs* GetFieldDefs() const noexcept { return fieldDefs_; }
  void SetFieldDefs(platform::dataset::TFieldDefs* FieldDefs) noexcept { fieldDefs_ = FieldDefs; }
  // The framework collection; raises when none is linked.
  platform::dataset::TFieldDefs& LinkedFieldDefs() const;

  // A new definition with a new framework definition of the matching type;
  // the size is set only when above 0.
  TNvxFieldDef& Add(std::string Name, TNvxDataType DataType, bool Required, int32_t Size);
  // The framework collection's count, and its definition at Index with its
  // engine definition (made and linked when missing).
  int32_t GetCount() const;
  TNvxFieldDef& GetItem(int32_t Index);
  int32_t IndexOf(std::string_view Name) const;
  // The engine definition of the framework definition of that name, or none.
  TNvxFieldDef* FindFieldDef(std::string_view Name);
  // As FindFieldDef; "Feld %s nicht gefunden" when there is none.
  TNvxFieldDef& Find(std::string_view Name);
  TNvxFieldDef* ItemByFieldId(int32_t LinkedId) const;

  // Both replace every definition (framework ones too) by copies of Source's.
  void Assign(const TNvxFieldDefs& Source);
  void Assign(const platform::dataset::TFieldDefs& Source);
  void Assign(const platform::dataset::TCollection& Source) override;

protected:
  std::unique_ptr<platform::dataset::TCollectionItem> CreateItem() override;
  // Frees the framework definition of an engine definition being deleted.
  void Deleting(platform::dataset::TCollectionItem& Item) override;

private:
  TNvxFieldDef& AddLinked(int32_t LinkedId);
  void ReplaceAll(const std::function<void()>& AddCopies);

  platform::dataset::TFieldDefs* fieldDefs_;
  int32_t pendingLinkedId_ = -1;
};

} // namespace nvx::dataset
