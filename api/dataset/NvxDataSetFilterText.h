#pragma once
// Values as literals of the engine's own condition language, for the
// conditions that Locate, Lookup and a master of another kind build:
//
//   text, wide text, GUID   'O''Brien'            (quotes doubled)
//   float                   3.500000000000000     (15 decimals, a point)
//   boolean                 True / False
//   date                    dd.mm.yyyy
//   time                    hh:nn:ss.zzz cut to the column's precision
//                           (1 hh, 2 hh:nn, 3 hh:nn:ss, 4 hh:nn:ss.zzz)
//   date and time           dd.mm.yyyy_hh:nn:ss.zzz
//   any other type          the number; a text that is no number is quoted
//
// A text value for a number, date or time column must read as one
// ("'%s' ist kein gültiger Wert für das Feld '%s'", EConvertError otherwise),
// so that no value can add a condition of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "api/dataset/NvxDataTypes.h"
#include "foundation/NvxVariant.h"

namespace nvx::dataset {

class TNvxFieldDef;

// Value (not null) as a literal for a column of Type; Precision is a time
// column's; FieldName names the column in the error.
std::u16string NvxVariantToFilterText(const TNvxVariant& Value, TNvxDataType Type, int32_t Precision,
                                      std::string_view FieldName = {});
// The same for the column that Def describes.
std::u16string NvxVariantToFilterText(const TNvxVariant& Value, const TNvxFieldDef& Def);
// Text in single quotes, every quote inside doubled.
std::u16string NvxQuoteFilterText(std::u16string_view Text);

} // namespace nvx::dataset
