#pragma once
// Font definitions of jobs: "alias=face,size,styles" (statement "font", and
// the default fonts of the job interpreter), e.g. "n1=Times New Roman,12,n".
//
// The alias is the text before the first "=" without its surrounding blanks;
// the face runs up to the next "," (without trailing blanks); then the size in
// points up to a further ",", and behind it the style letters: B or F bold,
// I or K italic, U underline (either case). Without a "," behind the face the
// size is 12; without a second "," there are no styles. Alias and face keep at
// most 40 characters. A size that gives no number keeps 12.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kNvxFontNameMax = 40;
inline constexpr int16_t kNvxDefaultFontSize = 12;

struct TNvxFontDefinition {
  std::string Alias; // code page 1252
  std::string Face;
  int16_t Size = kNvxDefaultFontSize;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

// False when Text holds no "=" (the statement's error 56 with "=").
bool NvxParseFontDefinition(std::string_view Text, TNvxFontDefinition& Font);
