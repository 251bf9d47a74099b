// The compiled program file: writer, checked reader and the code walk.

#include "runtime/module/NvxProgramFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/external/NvxExtCalls.h"
#include "language/files/NvxRamFiles.h"
#include "language/variables/NvxVars.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobcode/NvxJobCodeReader.h"

namespace {

// The section start table of a unit: 9 int32 code positions.
constexpr int32_t kSectionCount = 9;

// The table is copied out with memcpy because a byte buffer need not be aligned for int32. Section
// counts from 0 and is not checked here: section 8, the last one, is read from offset 32, so
// callers must stay below kSectionCount.
int32_t SectionStart(const TNvxUnitSettings& Settings, int32_t Section) {
  int32_t value = 0;
  std::memcpy(&value, Settings.data() + 4 * Section, 4);
  return value;
}

// Starts must be sorted ascending, as NvxWalkJobCode leaves it, or the binary search misses
// positions.
bool IsStart(const std::vector<int32_t>& Starts, int32_t Position) {
  return std::binary_search(Starts.begin(), Starts.end(), Position);
}

// Every procedure body and every section start names an instruction.
bool PositionsAreInstructions(TNvxCoreVariables& Store, const std::vector<int32_t>& Starts) {
  for (int32_t p = 1; p <= Store.ProcedureCount(); ++p)
    if (!IsStart(Starts, Store.GetProcedure(p)->CodePosition)) return false;
  for (int32_t u = 1; u <= Store.UnitCount(); ++u) {
    const TNvxEasyUnit* unit = Store.GetUnit(u);
    for (int32_t section = 0; section < kSectionCount; ++section) {
      const int32_t start = SectionStart(unit->Settings, section);
      // Code positions count from 1, so a section start of 0 cannot name an instruction and is
      // passed over. A procedure's body gets no such exemption above: 0 there fails the check.
      if (start != 0 && !IsStart(Starts, start)) return false;
    }
  }
  return true;
}

} // namespace

bool NvxWalkJobCode(std::span<const uint8_t> Code, std::vector<int32_t>* Starts) {
  const TNvxJobCodeReader reader(Code);
  // Targets are gathered first and compared after the loop, since a forward jump names a position
  // the walk has not reached yet.
  std::vector<int32_t> targets;
  int32_t at = 1;
  while (at <= reader.Size()) {
    if (Starts != nullptr) Starts->push_back(at);
    uint8_t op = 0;
    if (!reader.Byte(at, op)) return false;
    const TNvxJobOperand operand = NvxJobOperandOf(op);
    if (operand == TNvxJobOperand::Jump) {
      int32_t target = 0;
      if (!reader.JumpTarget(at, target)) return false;
      targets.push_back(target);
      continue;
    }
    if (operand == TNvxJobOperand::DataLoop) {
      TNvxDataLoopRecord record;
      // The record is decoded from all the bytes left, counted inclusively: with 10 bytes of code
      // and at 4, that is 7 bytes, 4 to 10. The position itself moves on only in SkipOperand
      // below.
      if (!TNvxDataLoopRecord::Decode(reader.Bytes(at, reader.Size() - at + 1), record)) return false;
      if (!reader.Contains(record.ContinuePosition)) return false;
      targets.push_back(record.ContinuePosition);
    }
    if (!reader.SkipOperand(op, at)) return false;
  }
  // A jump may land on the code's end only through its closing op 2, which
  // is an instruction; anything else must be an instruction's start too.
  if (Starts == nullptr) return true;
  // Without Starts the walk has returned already, so targets are matched against instruction
  // starts only for callers that pass a vector. Positions are appended to it, so it should come in
  // empty; after a failed walk it holds just the part walked.
  std::sort(Starts->begin(), Starts->end());
  return std::all_of(targets.begin(), targets.end(), [&](int32_t t) { return IsStart(*Starts, t); });
}

// Sections go out in the order NvxReadProgramFile takes them: version, debug byte, units,
// variables, procedures, outside routines, code length, code. A change to one side needs the same
// change on the other. The first error skips all later sections and is the one returned.
int16_t NvxWriteProgramFile(std::string_view FileName, const TNvxProgramImage& Image,
                            const TNvxCoreVariables& Store, const TNvxCoreExternalCalls& Routines,
                            std::span<const uint8_t> Code) {
  TRamFile ram;
  RamFileRewrite(ram, FileName);
  int16_t error = 0;
  if (!WriteProgramVersion(ram) || !RamFileWriteInt8(ram, Image.DebugInfo ? 1 : 0)) error = RamFileError();
  if (error == 0) error = Store.WriteUnits(ram);
  if (error == 0) error = Store.WriteVariables(ram);
  if (error == 0) error = Store.WriteProcedures(ram);
  if (error == 0) {
    TRamFileStream stream(ram);
    error = Routines.WriteToStream(stream);
  }
  if (error == 0 && (!RamFileWriteInt32(ram, static_cast<int32_t>(Code.size())) ||
                     !RamFileWrite(ram, Code.data(), static_cast<int32_t>(Code.size()))))
    error = RamFileError();
  // Only a complete image is closed with true; after an error the close gets false and its own
  // result is ignored, so the first error survives.
  if (error != 0) {
    RamFileClose(ram, false);
    return error;
  }
  return RamFileClose(ram, true) ? 0 : RamFileError();
}

int16_t NvxReadProgramFile(std::span<const uint8_t> File, TNvxProgramImage& Image, TNvxCoreVariables& Store,
                           TNvxCoreExternalCalls& Routines, TNvxJobCode& Code) {
  constexpr int16_t kDamaged = NvxErr::ErrorReadingFile;
  // The size is bounded before it is narrowed to int32 below.
  if (File.empty() || File.size() > static_cast<size_t>(kRamFileMaxSize)) return kDamaged;
  TRamFile ram;
  ram.Buffer.assign(File.begin(), File.end());
  ram.Size = static_cast<int32_t>(File.size());
  ram.IsOpen = true;
  // The error state lives outside this RAM file, so one left by an earlier operation is cleared
  // before reading starts.
  SetRamFileError(0);
  if (const int16_t version = CheckProgramVersion(ram); version != 0)
    return version == NvxErr::WrongProgramVersion ? version : kDamaged;
  uint8_t debug = 0;
  if (!RamFileReadInt8(ram, debug) || debug > 1) return kDamaged;
  Image.DebugInfo = debug != 0;
  // The order matters beyond the layout: the routines are read below against the unit count that
  // ReadUnits has set.
  if (Store.ReadUnits(ram) != 0 || Store.ReadVariables(ram) != 0 || Store.ReadProcedures(ram) != 0) return kDamaged;
  {
    TRamFileStream stream(ram);
    if (Routines.ReadFromStream(stream, Store.UnitCount()) != 0) return kDamaged;
  }
  int32_t size = 0;
  // The code must fill the rest of the file exactly: with 1000 bytes and the position at 400, only
  // a length of 600 passes, so trailing bytes are refused as well as missing ones.
  if (!RamFileReadInt32(ram, size) || size < 1 || size > kNvxMaxJobCodeSize || size != ram.Size - ram.Position)
    return kDamaged;
  const std::span<const uint8_t> code = File.subspan(static_cast<size_t>(ram.Position));
  std::vector<int32_t> starts;
  // The code is entered only after its walk and the table positions have passed; the store and the
  // routines are already filled by then, even when this fails.
  if (!NvxWalkJobCode(code, &starts) || !PositionsAreInstructions(Store, starts)) return kDamaged;
  Code.Clear();
  if (Code.Raw(code) != 0) return kDamaged;
  return 0;
}
