#pragma once
// The small types of the data-set framework: states, data events, field types
// and kinds, the modes and results of the record-fetch protocol, option sets,
// bookmarks and record buffers. doc/design/dataset.md is the contract.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "foundation/NvxVariant.h"

namespace platform::dataset {

class TDataSet;
class TField;

// A set of the values of a small enumeration, kept as bits (value n is bit n).
template <class E>
class TSet {
public:
  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> Values) noexcept {
    for (E v : Values) bits_ |= Bit(v);
  }
  static constexpr TSet FromBits(uint32_t Bits) noexcept {
    TSet s;
    s.bits_ = Bits;
    return s;
  }

  constexpr bool Contains(E Value) const noexcept { return (bits_ & Bit(Value)) != 0; }
  constexpr bool Empty() const noexcept { return bits_ == 0; }
  constexpr uint32_t Bits() const noexcept { return bits_; }
  constexpr TSet& Include(E Value) noexcept {
    bits_ |= Bit(Value);
    return *this;
  }
  constexpr TSet& Exclude(E Value) noexcept {
    bits_ &= ~Bit(Value);
    return *this;
  }
  friend constexpr bool operator==(TSet, TSet) noexcept = default;

private:
  static constexpr uint32_t Bit(E Value) noexcept { return uint32_t{1} << static_cast<uint32_t>(Value); }
  uint32_t bits_ = 0;
};

// States of a data set, in this order: "a state from edit to new value" is
// dsEdit .. dsNewValue.
enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsBlockRead,
  dsInternalCalc,
};

// Edit, insert and key editing: the states in which field values may be set
// for the record and UpdateRecord may run.
constexpr bool IsEditMode(TDataSetState State) noexcept {
  return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert || State == TDataSetState::dsSetKey;
}

// What a data set tells its data sources and their links.
enum class TDataEvent : uint8_t {
  deFieldChange,      // a field's value changed (Info.Field)
  deRecordChange,     // the active record's values changed as a whole
  deDataSetChange,    // the buffered records changed; links refresh
  deDataSetScroll,    // the ring moved by Info.Distance buffers
  deLayoutChange,     // fields were added, removed or moved
  deUpdateRecord,     // links write pending values into the record
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // links finish their editing before the data set leaves its state
  dePropertyChange,   // a setting that links show changed
  deFocusControl,     // a control should take the focus for Info.FocusField
};

struct TDataEventInfo {
  TField* Field = nullptr;         // deFieldChange, deRecordChange
  int32_t Distance = 0;            // deDataSetScroll
  TField** FocusField = nullptr;   // deFocusControl; a link that takes the focus clears it
};

// The field types that the framework and its users name. (The 42-entry
// table of field types that one map walks becomes a switch over these.)
enum class TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftTypedBinary,
  ftWideString,
  ftLargeint,
  ftGuid,
  ftWideMemo,
};

const char* FieldTypeName(TFieldType Type) noexcept;

enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum class TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute>;

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// The record-fetch protocol (TDataSet::GetRecord).
enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// Where a buffered record stands: on a record, before the first, after the
// last, or a record being inserted.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum class TResyncModeFlag : uint8_t { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeFlag>;

enum class TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum class TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

// Index options; as bits: primary 1, unique 2, descending 4, case-insensitive 8, expression 16.
enum class TIndexOption : uint8_t { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression };
using TIndexOptions = TSet<TIndexOption>;

enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// What an error handler of Post, Edit or Delete wants: raise the error,
// end silently, or try the operation again.
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };

// One record buffer of a data set; its layout belongs to the data set.
using TRecordBuffer = uint8_t*;

// A bookmark: the data set's bookmark bytes, empty for none.
using TBookmark = std::vector<uint8_t>;

// Several values at once (the key values of Locate, the results of Lookup):
// a vector of the foundation's tagged value; Null is its kind 255.
using TVariantArray = std::vector<TNvxVariant>;

// Events.
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
class EDatabaseError;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& Accept)>;

} // namespace platform::dataset
