#pragma once
// Types that the engine's layers share below the relation: the engine
// exception, the named key definitions stored in table headers, the memo and
// blob texts collected for a record being written, the parameter types of
// outside routines, and small tests on type codes and database names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

// ---- engine exception

// The engine's internal exception: an engine error number (1 to 188, see
// foundation/NvxMessages.h) and the argument of its message. The command
// boundaries turn it into the session's last error and a result of -Code; it
// never crosses the engine interface. Its message reads
// "Code = <Code>, Description = <Description>" (UTF-8).
class ENvxEngine : public platform::Exception {
public:
  ENvxEngine(int16_t Code, std::u16string Description);

  int16_t Code() const noexcept { return code_; }
  const std::u16string& Description() const noexcept { return description_; }

private:
  int16_t code_;
  std::u16string description_;
};

// Raises ENvxEngine. Callers pass the positive error number; a negative engine
// result is raised as its positive number, so that it can never come back from
// the command boundary as a positive (successful) result.
[[noreturn]] void NvxRaiseEngineError(int16_t Code, std::u16string_view Description);

// ---- type codes

// True for the object type (7) and for the language's object classes (1000 and up).
constexpr bool NvxIsObjectType(uint16_t TypeCode) noexcept { return TypeCode == 7 || TypeCode >= 1000; }

// Parameter and result types of a routine in an outside library, stored one
// byte per signature element.
enum TNvxNativeType : uint8_t {
  tntNone = 0,
  tntI1 = 1,
  tntI2 = 2,
  tntI4 = 3,
  tntI8 = 4,
  tntR4 = 5,
  tntR8 = 6,
  tntU1 = 7,
  tntU2 = 8,
  tntU4 = 9,
  tntU8 = 10,
  tntLPStr = 11,
  tntLPWStr = 12,
};

// ---- database names: "database@server" names a database on a server

bool NvxHasServerPart(std::string_view Name) noexcept;
// The text after the first "@"; empty when there is none.
std::string NvxServerPart(std::string_view Name);
// The text before the first "@"; the whole name when there is none.
std::string NvxDatabasePart(std::string_view Name);

// ---- memo and blob texts of a record being written

struct TNvxBlobData {
  int32_t ColumnNo = 0;    // 1-based column number; 0 or less: the entry holds nothing
  std::string Text;        // memo and blob contents (single-byte)
  std::u16string WideText; // wide memo contents
};
using TNvxBlobDataList = std::vector<TNvxBlobData>;

// Marks every entry empty and releases its texts; the length of the list stays.
void NvxClearBlobDataList(TNvxBlobDataList& List);
