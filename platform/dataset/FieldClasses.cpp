/*
 * Maps each field type to the factory of the class that serves it and to a readable name. Both
 * functions are plain switches without state. The factories share one signature, so a caller can
 * hold any of them as a TFieldClass and create the field later, while the names go into messages
 * such as the type mismatch raised by TField::SetDataType.
 */
#include "platform/dataset/FieldClasses.h"

#include "platform/dataset/BlobField.h"
#include "platform/dataset/BooleanField.h"
#include "platform/dataset/DateTimeFields.h"
#include "platform/dataset/NumericFields.h"
#include "platform/dataset/StringFields.h"

namespace platform::dataset {

namespace {

// Each instantiation is a separate function whose address serves as the factory. Field needs a
// default constructor and must derive from TField.
template <class Field>
std::unique_ptr<TField> Make() {
  return std::make_unique<Field>();
}

} // namespace

TFieldClass DefaultFieldClass(TFieldType Type) noexcept {
  switch (Type) {
    case TFieldType::ftString:
      return &Make<TStringField>;
    case TFieldType::ftWideString:
      return &Make<TWideStringField>;
    case TFieldType::ftGuid:
      return &Make<TGuidField>;
    case TFieldType::ftSmallint:
      return &Make<TSmallintField>;
    case TFieldType::ftInteger:
      return &Make<TIntegerField>;
    case TFieldType::ftWord:
      return &Make<TWordField>;
    case TFieldType::ftAutoInc:
      return &Make<TAutoIncField>;
    case TFieldType::ftLargeint:
      return &Make<TLargeintField>;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
      // The factory takes no arguments, so a field made for ftCurrency starts out exactly like one
      // made for ftFloat; its actual type has to be set afterwards with SetDataType.
      return &Make<TFloatField>;
    case TFieldType::ftBoolean:
      return &Make<TBooleanField>;
    case TFieldType::ftDate:
      return &Make<TDateField>;
    case TFieldType::ftTime:
      return &Make<TTimeField>;
    case TFieldType::ftDateTime:
      return &Make<TDateTimeField>;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftWideMemo:
      // Wide memos get the general blob class, unlike ftMemo and ftFmtMemo, which get TMemoField.
      return &Make<TBlobField>;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      return &Make<TMemoField>;
    case TFieldType::ftUnknown:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
      // These types have no field class, so callers must test the result before calling it.
      return nullptr;
  }
  return nullptr;
}

// Returns string literals and never null, so the result needs no freeing and can go straight into
// a "%s" format. A value outside the enumeration falls through to "Unknown".
const char* FieldTypeName(TFieldType Type) noexcept {
  switch (Type) {
    case TFieldType::ftUnknown: return "Unknown";
    case TFieldType::ftString: return "String";
    case TFieldType::ftSmallint: return "SmallInt";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftWord: return "Word";
    case TFieldType::ftBoolean: return "Boolean";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftCurrency: return "Currency";
    case TFieldType::ftBCD: return "BCD";
    case TFieldType::ftDate: return "Date";
    case TFieldType::ftTime: return "Time";
    case TFieldType::ftDateTime: return "DateTime";
    case TFieldType::ftBytes: return "Bytes";
    case TFieldType::ftVarBytes: return "VarBytes";
    case TFieldType::ftAutoInc: return "AutoInc";
    case TFieldType::ftBlob: return "Blob";
    case TFieldType::ftMemo: return "Memo";
    case TFieldType::ftGraphic: return "Graphic";
    case TFieldType::ftFmtMemo: return "FmtMemo";
    case TFieldType::ftTypedBinary: return "TypedBinary";
    case TFieldType::ftWideString: return "WideString";
    case TFieldType::ftLargeint: return "LargeInt";
    case TFieldType::ftGuid: return "Guid";
    case TFieldType::ftWideMemo: return "WideMemo";
  }
  return "Unknown";
}

} // namespace platform::dataset
