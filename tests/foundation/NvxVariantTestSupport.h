#pragma once
// An automation object for tests of values: it counts its references and
// notes a release too many instead of freeing itself.

#include "foundation/NvxVariant.h"

namespace nvxtest {

class CountedOle : public INvxOleObject {
public:
  void AddRef() noexcept override { ++refs; }
  void Release() noexcept override {
    if (--refs < 0) overReleased = true;
  }
  int refs = 0;
  bool overReleased = false;
};

} // namespace nvxtest
