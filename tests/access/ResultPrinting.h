#pragma once
// How the access tests print the results they compare: by their raw number.

#include <ostream>

#include "storage/NvxResult.h"

inline void PrintTo(const TNvxResult& Result, std::ostream* Out) { *Out << "result " << Result.Raw(); }
inline void PrintTo(const TNvxNumberResult& Result, std::ostream* Out) { *Out << "result " << Result.Raw(); }
