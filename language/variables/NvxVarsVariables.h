#pragma once
// The variables of the language: each has a name, a value type, the number
// of the unit that declared it and flags, and either one value (single
// variables and their kinds) or an array storage. The variable store
// (language/variables/NvxVars.h) owns them in its numbered slots.
//
// Flags: 1 by reference (no storage of its own: it shares another variable's,
// as a VAR or array parameter does), 2 array, 8 statistic function, 16
// constant (assigning gives 125; the value is written with the variable).
//
// Storage is shared, not copied, between a variable and the parameters that
// refer to it: a by-reference variable and its target hold the same value or
// the same array, and a change through either (a Redim too) is seen by both.
// The storage lives while any variable holds it.
//
// Arrays: up to 10 dimensions, indexes 0..Bound per dimension, row-major (the
// last index runs fastest), at most 16,777,216 bytes. Element types: 1
// Integer, 2 Real, 4 Time, 6 DateTime (8 bytes each), 5 Date (4 bytes, the
// day number), 3 String (texts of at most 255 code page 1252 characters, kept
// apart from the element bytes; the descriptor counts 4 bytes each), 10 Bit
// (one bit each), object classes (a 4-byte handle). Sizes are computed in 64
// bits.
//
// In a RAM file (the compiled program) a variable is its descriptor (name as
// an int32-length string, value type int16, unit byte, then per kind the
// 32-byte dependency set or the 52-byte bounds descriptor) and, for flag 16,
// its value: Integer int64, Real double, String int32-length code page 1252
// bytes, Time int64 ticks, Date the int32 packed date, DateTime the packed
// date then the int32 milliseconds of the day.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "language/files/NvxRamFiles.h"
#include "storage/NvxServicesSlots.h"

class TNvxArrayVariable;
class TNvxBookmarkList;
class TNvxDefVariable;
class TNvxSingleVariable;
class TNvxSorter;
class TNvxStatisticFunction;
class TNvxUserAggregate;

inline constexpr uint8_t kVarByReference = 1;
inline constexpr uint8_t kVarArray = 2;
inline constexpr uint8_t kVarStatistic = 8;
inline constexpr uint8_t kVarConstant = 16;

// VariableKind of the store; kUserAggregateKind exists only in program files
// written here, so that user aggregates keep their codes.
inline constexpr int16_t kSingleKind = 1;
inline constexpr int16_t kArrayKind = 2;
inline constexpr int16_t kStatisticKind = 3;
inline constexpr int16_t kDefinedKind = 4;
inline constexpr int16_t kUserAggregateKind = 5;

// ---- values in RAM files

// True for the value types a single variable may hold: 1-6, 8, 254 and objects.
bool IsSingleVariableType(uint16_t ValueType) noexcept;
// A value by its type (types 1-6; others write nothing and read nothing).
bool WriteTypedValue(TRamFile& Ram, uint16_t ValueType, const TNvxVariant& Value);
bool ReadTypedValue(TRamFile& Ram, uint16_t ValueType, TNvxVariant& Value);
// True for the types WriteTypedValue writes.
bool HasFileValue(uint16_t ValueType) noexcept;

// ---- the bounds descriptor

struct TNvxArrayBounds {
  static constexpr int kMaxDimensions = 10;
  static constexpr size_t kFileSize = 52;
  static constexpr int64_t kMaxByteSize = 16'777'216;

  std::array<int32_t, kMaxDimensions> Bound{};
  int32_t ElementSize = 0;
  int32_t ByteSize = 0;
  uint8_t DimensionCount = 0;

  // The product of (Bound + 1) over the dimensions; 0 when a bound is below -1.
  int64_t ElementCount() const noexcept;
  // The bytes ElementCount elements of this size take (bits rounded up to
  // whole bytes for Bit arrays).
  int64_t SizeFor(uint16_t ElementType) const noexcept;

  // The descriptor of an array with these upper bounds (1 to 10 of them, each
  // at least -1) as the declaring side fills it: 0; -44 for a type that cannot
  // be an element, -81 for a bad bound count or bound, -127 when it would
  // take more than 16 MB.
  static int16_t Make(std::span<const int32_t> Bounds, uint16_t ElementType, TNvxArrayBounds& Out);
  // Whether a descriptor read from a file describes such an array.
  bool IsValidFor(uint16_t ElementType) const noexcept;

  void ToBytes(std::span<uint8_t, kFileSize> Bytes) const noexcept;
  static TNvxArrayBounds FromBytes(std::span<const uint8_t, kFileSize> Bytes) noexcept;
  friend bool operator==(const TNvxArrayBounds&, const TNvxArrayBounds&) = default;
};

// The element size of a type, 0 for a type that cannot be an element.
int32_t ArrayElementSize(uint16_t ElementType) noexcept;

// ---- variables

class TNvxVariable {
public:
  TNvxVariable(std::string Name, uint8_t Flags, uint8_t UnitNo, uint16_t ValueType)
      : Name(std::move(Name)), UnitNo(UnitNo), ValueType(ValueType), Flags(Flags) {}
  virtual ~TNvxVariable() = default;
  TNvxVariable(const TNvxVariable&) = delete;
  TNvxVariable& operator=(const TNvxVariable&) = delete;

  bool HasFlag(uint8_t Mask) const noexcept { return (Flags & Mask) != 0; }
  // The store's VariableKind (1 to 4; user aggregates 1, kUserAggregateKind in files).
  virtual int16_t Kind() const noexcept = 0;
  virtual int16_t FileKind() const noexcept { return Kind(); }

  // The variable as the class of its kind; none when it is of another kind.
  // Formulas, statistic functions and user aggregates are single variables too.
  virtual TNvxSingleVariable* AsSingle() noexcept { return nullptr; }
  virtual const TNvxSingleVariable* AsSingle() const noexcept { return nullptr; }
  virtual TNvxArrayVariable* AsArray() noexcept { return nullptr; }
  virtual const TNvxArrayVariable* AsArray() const noexcept { return nullptr; }
  virtual TNvxDefVariable* AsFormula() noexcept { return nullptr; }
  virtual const TNvxDefVariable* AsFormula() const noexcept { return nullptr; }
  virtual TNvxStatisticFunction* AsStatistic() noexcept { return nullptr; }
  virtual const TNvxStatisticFunction* AsStatistic() const noexcept { return nullptr; }
  virtual TNvxUserAggregate* AsUserAggregate() noexcept { return nullptr; }
  virtual const TNvxUserAggregate* AsUserAggregate() const noexcept { return nullptr; }

  // The descriptor: name, value type, unit, then what the kind adds.
  virtual bool WriteDescriptor(TRamFile& Ram) const;
  virtual bool WriteValue(TRamFile& Ram) const = 0;
  virtual bool ReadValue(TRamFile& Ram) = 0;
  // Takes the storage of Other, a variable of the same kind (false, nothing
  // changed, for another kind).
  virtual bool ShareValue(TNvxVariable& Other) = 0;
  virtual void Clear() = 0;
  virtual void GetValue(TNvxVariant& Value) const = 0;
  virtual void SetValue(const TNvxVariant& Value) = 0;
  // ValueType := Type, then Clear.
  void SetType(uint16_t Type);

  std::string Name; // code page 1252
  uint8_t UnitNo;
  uint16_t ValueType;
  uint8_t Flags;
};

class TNvxSingleVariable : public TNvxVariable {
public:
  // ValueType must satisfy IsSingleVariableType (EhvPreconditionFailed
  // "Invalid variable data type in TNvxSingleVariable.Create" otherwise). A
  // by-reference variable has no value until ShareValue.
  TNvxSingleVariable(std::string Name, uint8_t Flags, uint8_t UnitNo, uint16_t ValueType);

  int16_t Kind() const noexcept override { return 1; }
  TNvxSingleVariable* AsSingle() noexcept override { return this; }
  const TNvxSingleVariable* AsSingle() const noexcept override { return this; }
  bool WriteDescriptor(TRamFile& Ram) const override;
  bool WriteValue(TRamFile& Ram) const override;
  bool ReadValue(TRamFile& Ram) override;
  bool ShareValue(TNvxVariable& Other) override;
  // The empty value of the type.
  void Clear() override;
  // Copies the value (an empty one for a by-reference variable without storage).
  void GetValue(TNvxVariant& Value) const override;
  void SetValue(const TNvxVariant& Value) override;
  // As SetValue, taking Value's owned part (a text) instead of copying it.
  virtual void MoveValue(TNvxVariant&& Value);
  // Called before every read and write of the value; nothing in every kind.
  virtual void Refresh() {}
  // A Real variable takes the number, an Object variable the rounded handle:
  // 0; -44 for another type.
  int16_t SetReal(double Value);
  // A String variable takes the text: 0; -44 for another type.
  virtual int16_t SetText(std::u16string_view Text);

  bool HasStorage() const noexcept { return value_ != nullptr; }
  // True when the variable has storage that no other variable shares.
  bool OwnsValueAlone() const noexcept { return value_ != nullptr && value_.use_count() == 1; }
  // Makes a variable that owns its value alone what the constructor makes
  // of Name and ValueType without flags: the store reuses the variables of
  // ended frames this way.
  void Renew(std::string_view NewName, uint16_t NewValueType);
  // The value itself (nullptr without storage).
  TNvxVariant* Value() noexcept { return value_.get(); }
  const TNvxVariant* Value() const noexcept { return value_.get(); }

  TNvxRltnSet Dependencies{};

protected:
  std::shared_ptr<TNvxVariant> value_;
};

// What a reader made of a formula's definition (the evaluator keeps the
// definition's decoded form there), kept beside the formula.
class TNvxFormulaForm {
public:
  virtual ~TNvxFormulaForm() = default;
};

// A formula variable: its definition is byte code, evaluated on every read
// (language/variables/NvxVars.h); ValueType is 254 until the store learns its type.
class TNvxDefVariable : public TNvxSingleVariable {
public:
  TNvxDefVariable(std::string Name, const TNvxRltnSet& Dependencies, uint8_t UnitNo);

  int16_t Kind() const noexcept override { return 4; }
  TNvxDefVariable* AsFormula() noexcept override { return this; }
  const TNvxDefVariable* AsFormula() const noexcept override { return this; }
  // The definition text is written as the value.
  bool WriteValue(TRamFile& Ram) const override;
  bool ReadValue(TRamFile& Ram) override;
  bool ShareValue(TNvxVariable& Other) override;
  void Clear() override {}
  // The definition as a byte text.
  void GetValue(TNvxVariant& Value) const override;
  // Do nothing: a formula is not assigned.
  void SetValue(const TNvxVariant&) override {}
  void MoveValue(TNvxVariant&&) override {}
  // Stores the definition (each character one byte of code).
  int16_t SetText(std::u16string_view Text) override;

  const std::string& Definition() const noexcept { return definition_->Code; }
  void SetDefinition(std::string Code);
  // Grows whenever the definition may have changed: set, read or set through
  // a variable that shares it, or shared from another. A reader that keeps
  // what it made of the definition compares this instead of the text.
  uint64_t DefinitionGeneration() const noexcept { return definition_->Generation; }
  // The form a reader kept of the definition; null when none was kept or
  // the definition changed since.
  std::shared_ptr<TNvxFormulaForm> KeptForm() const noexcept {
    return keptGeneration_ == definition_->Generation ? keptForm_ : nullptr;
  }
  void KeepForm(std::shared_ptr<TNvxFormulaForm> Form) noexcept {
    keptForm_ = std::move(Form);
    keptGeneration_ = definition_->Generation;
  }

private:
  struct TDefinition {
    std::string Code;
    uint64_t Generation = 0;
  };
  std::shared_ptr<TDefinition> definition_ = std::make_shared<TDefinition>();
  std::shared_ptr<TNvxFormulaForm> keptForm_;
  uint64_t keptGeneration_ = 0;
};

// The storage of an array: its descriptor and its elements.
class TNvxArrayValue {
public:
  // Zero-filled storage for the descriptor (ByteSize bytes, or ElementCount
  // empty texts for a String array).
  TNvxArrayValue(const TNvxArrayBounds& Bounds, uint16_t ElementType);

  const TNvxArrayBounds& Bounds() const noexcept { return bounds_; }
  uint16_t ElementType() const noexcept { return elementType_; }
  bool IsStringArray() const noexcept;
  std::vector<uint8_t>& Bytes() noexcept { return bytes_; }
  const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }
  std::vector<std::string>& Strings() noexcept { return strings_; }
  const std::vector<std::string>& Strings() const noexcept { return strings_; }

  // New bounds for the dimensions (DimensionCount and ElementSize stay); the
  // first elements are kept as far as they fit, new ones are zero. 0; -127
  // when the array would take more than 16 MB (nothing changes).
  int16_t Redim(const std::array<int32_t, TNvxArrayBounds::kMaxDimensions>& Bounds);
  // Turns the array into one dimension of Count elements (as Redim).
  int16_t RedimOneDimension(int64_t Count);
  // Zeros every element (empties every text).
  void Clear();

private:
  TNvxArrayBounds bounds_;
  uint16_t elementType_;
  std::vector<uint8_t> bytes_;
  std::vector<std::string> strings_;
};

class TNvxArrayVariable : public TNvxVariable {
public:
  // Own storage unless the flags say by reference; ValueType is the element
  // type. Flags get the array bit.
  TNvxArrayVariable(std::string Name, const TNvxArrayBounds& Bounds, uint8_t Flags, uint8_t UnitNo,
                    uint16_t ElementType);

  int16_t Kind() const noexcept override { return 2; }
  TNvxArrayVariable* AsArray() noexcept override { return this; }
  const TNvxArrayVariable* AsArray() const noexcept override { return this; }
  // The descriptor adds the 52-byte bounds descriptor (its storage's, else
  // the declared one).
  bool WriteDescriptor(TRamFile& Ram) const override;
  // An array has no value in a file.
  bool WriteValue(TRamFile&) const override { return true; }
  bool ReadValue(TRamFile&) override { return true; }
  bool ShareValue(TNvxVariable& Other) override;
  void Clear() override;
  void GetValue(TNvxVariant&) const override {}
  void SetValue(const TNvxVariant&) override {}

  bool HasStorage() const noexcept { return storage_ != nullptr; }
  TNvxArrayValue* Storage() noexcept { return storage_.get(); }
  const TNvxArrayValue* Storage() const noexcept { return storage_.get(); }
  // The storage's descriptor, else the one declared.
  const TNvxArrayBounds& Bounds() const noexcept { return storage_ ? storage_->Bounds() : declared_; }

  // Each index within 0..Bound of its dimension: 0, else -81.
  int16_t CheckIndexes(std::span<const int64_t> Indexes) const noexcept;
  // Where the element lies: its 0-based number in the storage (for Bit
  // arrays the bit) into Element. 0, or -81 when it lies outside.
  int16_t ElementAddress(std::span<const int64_t> Indexes, int64_t& Element) const noexcept;
  // 0 or -81; a value of no element type stays empty.
  int16_t GetElement(std::span<const int64_t> Indexes, TNvxVariant& Value) const;
  // 0, -44 for a value the element type does not take, -43 for a Real that
  // no Integer holds, -81 for an index outside.
  int16_t SetElement(std::span<const int64_t> Indexes, const TNvxVariant& Value);
  int32_t GetBound(int32_t Dimension) const noexcept;
  int64_t ElementCount() const noexcept { return Bounds().ElementCount(); }
  int16_t Redim(const std::array<int32_t, TNvxArrayBounds::kMaxDimensions>& Bounds);

  // Integer and Real elements above 0 (Bit arrays: the set bits 1..Bound) as
  // record numbers into the list. 0.
  int16_t AddToMarks(TNvxBookmarkList& Marks) const;
  // The list's record numbers into an Integer or Real array (made one
  // dimension of that many elements when it is shorter), or as bits. 0, -127.
  int16_t FromMarks(const TNvxBookmarkList& Marks);
  // Sorts the texts of elements 0..N without regard to case: 0, or 99 when
  // the sorter runs out of memory.
  int16_t SortStrings(TNvxSorter& Sorter, int32_t N);

private:
  TNvxArrayBounds declared_;
  std::shared_ptr<TNvxArrayValue> storage_;
};

// The check that the mark functions make of their array argument: 51 for no
// array, 0 for element types 1, 2 and 10, else 44 with the text of the
// element type's name, " -> " and "Integer/Real/Bit" in Text.
int16_t RequireNumberArray(const TNvxVariable* Variable, std::u16string& Text);
