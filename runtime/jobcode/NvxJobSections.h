#pragma once
// The section start table of a job: where each section's code begins (1-based
// code positions, 0 for a section the job does not have), by section number.
// Program files store it as the unit's 36-byte settings block: nine int32,
// little-endian. Entry 0 (CodeEnd) is where the code of a unit compiled inside
// another one (a used module) ends: a run of that unit alone stops there, as
// at an op 2 (0: the unit's code ends with its own op 2, or runs on).

#include <array>
#include <cstddef>
#include <cstdint>


namespace NvxJobSection {
inline constexpr uint8_t None = 0;        // no section statement yet
inline constexpr uint8_t CodeEnd = 0;     // the table's entry 0: see above
inline constexpr uint8_t Body = 1;        // the code before the first section
inline constexpr uint8_t Prolog = 2;
inline constexpr uint8_t Header = 3;
inline constexpr uint8_t Footer = 4;
inline constexpr uint8_t Group = 5;
inline constexpr uint8_t GroupFooter = 6;
inline constexpr uint8_t Data = 7;
inline constexpr uint8_t Epilog = 8;
} // namespace NvxJobSection

inline constexpr std::size_t kNvxJobSectionCount = 9;
using TNvxJobSections = std::array<int32_t, kNvxJobSectionCount>;
// The bytes of the table (the variable store's unit settings block).
using TNvxJobSectionBlock = std::array<uint8_t, kNvxJobSectionCount * 4>;

TNvxJobSectionBlock NvxEncodeJobSections(const TNvxJobSections& Sections);
TNvxJobSections NvxDecodeJobSections(const TNvxJobSectionBlock& Block);

// Where a module's code begins: its body, else its prolog (a unit whose code
// the compiler placed as its prolog); 0 when neither.
inline int32_t NvxUnitCodeStart(const TNvxJobSections& Sections) noexcept {
  return Sections[NvxJobSection::Body] != 0 ? Sections[NvxJobSection::Body] : Sections[NvxJobSection::Prolog];
}
