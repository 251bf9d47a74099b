#pragma once
// Which field class serves which field type by default.

#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/Field.h"

namespace platform::dataset {

// The factory of the default class of Type; none for ftUnknown, ftBytes and ftVarBytes.
TFieldClass DefaultFieldClass(TFieldType Type) noexcept;

} // namespace platform::dataset
