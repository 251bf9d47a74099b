#pragma once
// A relation listener that ignores every notification: tests derive from it
// and override only what they watch.

#include <cstdint>
#include <string>

#include "storage/NvxRelation.h"

namespace nvxtest {

class SilentListener : public IRelationListener {
public:
  void GetName(std::string& Name) override { Name = "Silent"; }
  void RecordMoved(int32_t, int32_t) override {}
  void RecordChanged(int32_t) override {}
  void Changed() override {}
  void Cleared() override {}
  void CanRemoveIndex(uint8_t, bool&) override {}
  void IndexRemoved(uint8_t) override {}
  bool IsRecordInUse(int32_t) override { return false; }
};

} // namespace nvxtest
