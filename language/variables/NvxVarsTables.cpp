// The store's tables in program files (doc/formats/program-tables.md).

#include <algorithm>

#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"

namespace {

// Returned without setting the RAM-file error, unlike Damaged(), so a caller learns of it from the
// result alone.
constexpr int16_t kTooMany = 1;
// Has the value of kRamFilePastEnd, so contents that make no sense and a file that ends too early
// give the same result.
constexpr int16_t kDamaged = kRamFilePastEnd;

// The result of a table operation after a RAM-file step failed.
int16_t IoError() { return RamFileError() != 0 ? RamFileError() : kDamaged; }

// Records the error in the RAM file as well as returning it, so RamFileError() and the function's
// result agree.
int16_t Damaged() {
  SetRamFileError(kDamaged);
  return kDamaged;
}

// The set goes out as its bytes in memory, which makes the size and layout of TNvxRltnSet part of
// the file format.
bool WriteSet(TRamFile& Ram, const TNvxRltnSet& Set) { return RamFileWrite(Ram, &Set, sizeof Set); }
bool ReadSet(TRamFile& Ram, TNvxRltnSet& Set) { return RamFileRead(Ram, &Set, sizeof Set); }

// Bounds pass through ToBytes and FromBytes in kFileSize bytes, so the file does not depend on how
// TNvxArrayBounds lies in memory.
bool WriteBounds(TRamFile& Ram, const TNvxArrayBounds& Bounds) {
  uint8_t bytes[TNvxArrayBounds::kFileSize];
  Bounds.ToBytes(bytes);
  return RamFileWrite(Ram, bytes, sizeof bytes);
}

bool ReadBounds(TRamFile& Ram, TNvxArrayBounds& Bounds) {
  uint8_t bytes[TNvxArrayBounds::kFileSize];
  if (!RamFileRead(Ram, bytes, sizeof bytes)) return false;
  Bounds = TNvxArrayBounds::FromBytes(bytes);
  return true;
}

// ---- definition lists

bool WriteDefinitions(TRamFile& Ram, const TNvxLocalVarDefs& Definitions) {
  for (const TNvxLocalVarDef& d : Definitions) {
    if (d.Name.empty()) continue; // an empty name ends the list
    // The chain stops at the first failed write. ReadDefinitions takes the fields in this same
    // order, so a change here needs the same change there; bounds are present for arrays only.
    const bool ok = RamFileWriteString(Ram, d.Name) && RamFileWriteInt16(Ram, static_cast<int16_t>(d.ValueType)) &&
                    RamFileWriteInt16(Ram, d.Kind) && RamFileWriteInt8(Ram, d.Flags) && WriteSet(Ram, d.Dependencies) &&
                    (d.Kind != kArrayKind || WriteBounds(Ram, d.Bounds));
    if (!ok) return false;
  }
  // The end mark is written for an empty list too, which is then just this one empty string.
  return RamFileWriteString(Ram, "");
}

// 0, or the table error.
int16_t ReadDefinitions(TRamFile& Ram, TNvxLocalVarDefs& Definitions) {
  // Left only by a return. Entries read before an error stay in Definitions; ReadProcedures and
  // ReadUnits pass lists of objects they have not yet put in the store, so these are dropped with
  // them.
  for (;;) {
    TNvxLocalVarDef d;
    if (!RamFileReadString(Ram, d.Name)) return IoError();
    if (d.Name.empty()) return 0;
    int16_t type = 0;
    uint8_t flags = 0;
    if (!RamFileReadInt16(Ram, type) || !RamFileReadInt16(Ram, d.Kind) || !RamFileReadInt8(Ram, flags) ||
        !ReadSet(Ram, d.Dependencies))
      return IoError();
    d.ValueType = static_cast<uint16_t>(type);
    d.Flags = flags;
    // The kind decides what follows in the file and which types are allowed. A user aggregate's
    // kind falls to the default here and counts as damaged, though ReadVariable accepts it.
    switch (d.Kind) {
    case kSingleKind:
    case kStatisticKind:
      if (!IsSingleVariableType(d.ValueType)) return Damaged();
      break;
    case kArrayKind:
      if (!ReadBounds(Ram, d.Bounds)) return IoError();
      if (!d.Bounds.IsValidFor(d.ValueType)) return Damaged();
      break;
    case kDefinedKind: break;
    default: return Damaged();
    }
    Definitions.push_back(std::move(d));
  }
}

// ---- variables

// Reads the descriptor and value of one variable of a kind: the variable, or
// none with Error set.
std::unique_ptr<TNvxVariable> ReadVariable(TRamFile& Ram, int16_t Kind, int16_t& Error) {
  // The caller has already read the kind. These flags are the byte WriteVariables puts before the
  // descriptor, so they are not part of WriteDescriptor's output.
  uint8_t flags = 0;
  std::string name;
  int16_t type = 0;
  uint8_t unit = 0;
  if (!RamFileReadInt8(Ram, flags) || !RamFileReadString(Ram, name) || !RamFileReadInt16(Ram, type) ||
      !RamFileReadInt8(Ram, unit)) {
    Error = IoError();
    return nullptr;
  }
  const auto valueType = static_cast<uint16_t>(type);
  TNvxRltnSet dependencies{};
  std::unique_ptr<TNvxVariable> variable;
  // Cleared by a failed read. An array whose bounds could not be read leaves the switch with no
  // variable at all, so ok has to be tested before variable is used.
  bool ok = true;
  switch (Kind) {
  case kArrayKind: {
    TNvxArrayBounds bounds;
    ok = ReadBounds(Ram, bounds);
    if (ok && !bounds.IsValidFor(valueType)) {
      Error = Damaged();
      return nullptr;
    }
    if (ok) variable = std::make_unique<TNvxArrayVariable>(std::move(name), bounds, flags, unit, valueType);
    break;
  }
  case kDefinedKind: {
    // The result is looked at only after the switch; a formula built on a failed read is thrown
    // away there.
    ok = ReadSet(Ram, dependencies);
    auto formula = std::make_unique<TNvxDefVariable>(std::move(name), dependencies, unit);
    formula->ValueType = valueType;
    formula->Flags = flags;
    variable = std::move(formula);
    break;
  }
  case kSingleKind:
  case kStatisticKind:
  case kUserAggregateKind: {
    if (!IsSingleVariableType(valueType)) {
      Error = Damaged();
      return nullptr;
    }
    ok = ReadSet(Ram, dependencies);
    if (!ok) break;
    if (Kind == kStatisticKind) {
      // The constructor takes the function number from the name, gives MaxN, MinN and Avg their
      // two list entries and resets the value, so a loaded statistic starts with nothing
      // accumulated. The flags it sets itself are then replaced by those of the file.
      auto statistic = std::make_unique<TNvxStatisticFunction>(std::move(name), valueType, dependencies, unit);
      statistic->Flags = flags;
      variable = std::move(statistic);
    } else if (Kind == kUserAggregateKind) {
      // Starts with empty codes and object handle 0. ReadCodes fills in the start code and then
      // the step code, the order of WriteDescriptor, and AggregateObject makes the object when one
      // of them first runs.
      auto aggregate = std::make_unique<TNvxUserAggregate>(std::move(name), "", "", 0, valueType);
      aggregate->UnitNo = unit;
      aggregate->Flags = flags;
      aggregate->Dependencies = dependencies;
      ok = aggregate->ReadCodes(Ram);
      variable = std::move(aggregate);
    } else {
      auto single = std::make_unique<TNvxSingleVariable>(std::move(name), flags, unit, valueType);
      single->Dependencies = dependencies;
      variable = std::move(single);
    }
    break;
  }
  default: Error = Damaged(); return nullptr;
  }
  // Only constants carry a value in the file, matching the test in WriteVariables. The flag tested
  // is the one just read.
  if (ok && variable->HasFlag(kVarConstant)) ok = variable->ReadValue(Ram);
  if (!ok) {
    Error = IoError();
    return nullptr;
  }
  return variable;
}

} // namespace

int16_t TNvxCoreVariables::WriteVariables(TRamFile& Ram) const {
  SetRamFileError(0);
  // The reader takes exactly this many entries, so the count must cover the emptied slots as well.
  if (!RamFileWriteInt16(Ram, static_cast<int16_t>(Top()))) return IoError();
  for (const std::unique_ptr<TNvxVariable>& slot : slots_) {
    // An emptied slot is written as kind 0 and read back empty, so every number stays.
    const bool ok = slot == nullptr ? RamFileWriteInt16(Ram, 0)
                                    : RamFileWriteInt16(Ram, slot->FileKind()) && RamFileWriteInt8(Ram, slot->Flags) &&
                                          slot->WriteDescriptor(Ram) &&
                                          (!slot->HasFlag(kVarConstant) || slot->WriteValue(Ram));
    if (!ok) return IoError();
  }
  return 0;
}

int16_t TNvxCoreVariables::ReadVariables(TRamFile& Ram) {
  SetRamFileError(0);
  // The old variables go before anything is read, so a failed read leaves the store empty. The
  // store's aggregates point straight at variables, hence SlotsChanged after each replacement of
  // slots_.
  slots_.clear();
  SlotsChanged();
  int16_t stored = 0;
  if (!RamFileReadInt16(Ram, stored)) return IoError();
  // The count is written through a signed 16-bit field and turned back here: 40000 is stored as
  // -25536 and becomes 40000 again before it is compared with the limit.
  const auto count = static_cast<uint16_t>(stored);
  if (count > kMaxUserVariables) return kTooMany;
  // Filled apart from slots_, so an error in a later entry never leaves half a table in the store.
  std::vector<std::unique_ptr<TNvxVariable>> slots;
  slots.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    int16_t kind = 0;
    if (!RamFileReadInt16(Ram, kind)) return IoError();
    if (kind == 0) {
      slots.emplace_back();
      continue;
    }
    int16_t error = 0;
    std::unique_ptr<TNvxVariable> variable = ReadVariable(Ram, kind, error);
    if (variable == nullptr) return error;
    slots.push_back(std::move(variable));
  }
  slots_ = std::move(slots);
  SlotsChanged();
  return 0;
}

// ---- procedures

int16_t TNvxCoreVariables::WriteProcedures(TRamFile& Ram) const {
  SetRamFileError(0);
  if (!RamFileWriteInt16(Ram, static_cast<int16_t>(ProcedureCount()))) return IoError();
  for (const std::unique_ptr<TNvxEasyProc>& p : procedures_) {
    const bool ok = RamFileWriteString(Ram, p->Name) && RamFileWriteInt16(Ram, p->Flags) &&
                    RamFileWriteInt8(Ram, p->UnitNo) && RamFileWriteInt32(Ram, p->CodePosition) &&
                    RamFileWriteInt16(Ram, p->ParamCount) && RamFileWriteInt16(Ram, p->ResultType) &&
                    WriteDefinitions(Ram, p->LocalDefs);
    if (!ok) return IoError();
  }
  return 0;
}

int16_t TNvxCoreVariables::ReadProcedures(TRamFile& Ram) {
  SetRamFileError(0);
  // As with the variables, the old procedures are gone even when the read then fails.
  ClearProcedures();
  int16_t stored = 0;
  if (!RamFileReadInt16(Ram, stored)) return IoError();
  const auto count = static_cast<uint16_t>(stored);
  if (count > kMaxProcedures) return kTooMany;
  std::vector<std::unique_ptr<TNvxEasyProc>> procedures;
  for (uint16_t i = 0; i < count; ++i) {
    auto p = std::make_unique<TNvxEasyProc>();
    const bool ok = RamFileReadString(Ram, p->Name) && RamFileReadInt16(Ram, p->Flags) &&
                    RamFileReadInt8(Ram, p->UnitNo) && RamFileReadInt32(Ram, p->CodePosition) &&
                    RamFileReadInt16(Ram, p->ParamCount) && RamFileReadInt16(Ram, p->ResultType);
    if (!ok) return IoError();
    if (const int16_t error = ReadDefinitions(Ram, p->LocalDefs); error != 0) return error;
    // Parameters are counted among the local definitions, so 3 parameters with only 2 definitions
    // mean a damaged file. The check has to wait until the definitions are read.
    if (p->ParamCount < 0 || static_cast<size_t>(p->ParamCount) > p->LocalDefs.size()) return Damaged();
    procedures.push_back(std::move(p));
  }
  procedures_ = std::move(procedures);
  return 0;
}

// ---- units

int16_t TNvxCoreVariables::WriteUnits(TRamFile& Ram) const {
  SetRamFileError(0);
  if (!RamFileWriteInt16(Ram, UnitCount())) return IoError();
  for (const TNvxEasyUnit& u : units_) {
    const TNvxVariant& value = u.ReportBlock.Value;
    // A value of a kind that files cannot hold is written as an empty one. The replaced type is
    // used both for the type field and for WriteTypedValue, so the two always match.
    const uint16_t valueType = HasFileValue(value.Kind()) ? value.Kind() : kEasyTypeEmpty;
    const bool ok = RamFileWriteString(Ram, u.Name) && RamFileWriteString(Ram, u.FileName) &&
                    RamFileWriteInt8(Ram, u.Kind) &&
                    RamFileWrite(Ram, u.ReportBlock.Settings.data(), TNvxReportBlock::kSettingsSize) &&
                    RamFileWriteInt16(Ram, static_cast<int16_t>(valueType)) &&
                    WriteTypedValue(Ram, valueType, value) &&
                    RamFileWrite(Ram, u.Settings.data(), static_cast<int32_t>(u.Settings.size())) &&
                    RamFileWrite(Ram, u.UnitBlock.data(), static_cast<int32_t>(u.UnitBlock.size())) &&
                    WriteDefinitions(Ram, u.LocalDefs);
    if (!ok) return IoError();
  }
  return 0;
}

// Adds to the units already in the store, where ReadVariables and ReadProcedures replace theirs.
int16_t TNvxCoreVariables::ReadUnits(TRamFile& Ram) {
  SetRamFileError(0);
  int16_t count = 0;
  if (!RamFileReadInt16(Ram, count)) return IoError();
  if (count < 0) return Damaged();
  // Compares with the places still free: with room for 2 more units, a file of 3 is refused before
  // any of them is read.
  if (count > kMaxUnits - UnitCount()) return kTooMany;
  std::vector<TNvxEasyUnit> units(static_cast<size_t>(count));
  for (TNvxEasyUnit& u : units) {
    int16_t valueType = 0;
    const bool ok = RamFileReadString(Ram, u.Name) && RamFileReadString(Ram, u.FileName) &&
                    RamFileReadInt8(Ram, u.Kind) &&
                    RamFileRead(Ram, u.ReportBlock.Settings.data(), TNvxReportBlock::kSettingsSize) &&
                    RamFileReadInt16(Ram, valueType);
    if (!ok) return IoError();
    // Empty is let through by name because WriteUnits uses it for values without a file form. The
    // check comes before ReadTypedValue, which relies on the type to know what to read.
    if (valueType != kEasyTypeEmpty && !HasFileValue(static_cast<uint16_t>(valueType))) return Damaged();
    const bool rest = ReadTypedValue(Ram, static_cast<uint16_t>(valueType), u.ReportBlock.Value) &&
                      RamFileRead(Ram, u.Settings.data(), static_cast<int32_t>(u.Settings.size())) &&
                      RamFileRead(Ram, u.UnitBlock.data(), static_cast<int32_t>(u.UnitBlock.size()));
    if (!rest) return IoError();
    if (const int16_t error = ReadDefinitions(Ram, u.LocalDefs); error != 0) return error;
    // Cuts names longer than kShortStringMax; the minimum keeps resize from padding shorter ones.
    u.Name.resize(std::min(u.Name.size(), kShortStringMax));
    u.FileName.resize(std::min(u.FileName.size(), kShortStringMax));
    // The state is not in the file; each loaded unit counts as compiled.
    u.State = kUnitCompiled;
  }
  // Reached only when every unit was read, so a failure leaves units_ as it was.
  for (TNvxEasyUnit& u : units) units_.push_back(std::move(u));
  return 0;
}

// ---- the version byte

bool WriteProgramVersion(TRamFile& Ram) { return RamFileWriteInt8(Ram, kNvxProgramFileVersion); }

// Reads one byte and moves the file past it. The version must match exactly, so a lower one is
// refused just like a higher one, and a failed read gives the RAM-file error instead.
int16_t CheckProgramVersion(TRamFile& Ram) {
  uint8_t version = 0;
  if (!RamFileReadInt8(Ram, version)) return IoError();
  return version == kNvxProgramFileVersion ? 0 : NvxErr::WrongProgramVersion;
}
