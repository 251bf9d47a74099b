#pragma once
// The limit of a short string: names, targets, value texts, messages and the
// results of the "Short" routines of foundation/NvxString.h hold at most this
// many code page 1252 bytes, and are cut to it where the system cuts.

#include <cstddef>

inline constexpr size_t kShortStringMax = 255;
