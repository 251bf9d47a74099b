// The section start table as the unit's settings block.

#include "runtime/jobcode/NvxJobSections.h"

#include "foundation/hvMemory.h"

// Entry i fills bytes i * 4 to i * 4 + 3, so entry 8 ends the block at byte 35.
TNvxJobSectionBlock NvxEncodeJobSections(const TNvxJobSections& Sections) {
  TNvxJobSectionBlock block{};
  for (size_t i = 0; i < Sections.size(); ++i)
    ThvMemory::WriteInteger(block.data(), static_cast<int32_t>(i * 4), Sections[i]);
  return block;
}

// Inverse of NvxEncodeJobSections; the values are taken over without a range check.
TNvxJobSections NvxDecodeJobSections(const TNvxJobSectionBlock& Block) {
  TNvxJobSections sections{};
  for (size_t i = 0; i < sections.size(); ++i)
    sections[i] = ThvMemory::ReadInteger(Block.data(), static_cast<int32_t>(i * 4));
  return sections;
}
