#pragma once
// Settings lines of jobs: a statement line whose word is no statement word,
// such as ".PL 66, PW 80". Each setting is a name and an unsigned number;
// settings are separated by ",".
//
// A name is the letters at the position (A-Z, a-z and the German letters);
// only its first two count, upper-cased, so "PAGE 1" sets PA. The number is
// read digit by digit and stops adding once it has reached 6,500, so "70000"
// reads 7,000 and the largest value is 64,999; no digits read 0. What the job
// interpreter does with each setting is its own (runtime/compiler).

#include <cstdint>
#include <string>
#include <string_view>

// The settings by number: the position of the name in
// "PA|EC|MT|PO|PL|PW|PN|FF|CP|NL|ST|GP|HE|AK|NB|DE|RW|GC|HL|AB|PS|DF|MR|MB|MM|HF|FL|EV|DY|DX|VL|HT|DB|SV|".
namespace NvxJobSetting {
inline constexpr uint8_t PA = 0, EC = 1, MT = 2, PO = 3, PL = 4, PW = 5, PN = 6, FF = 7, CP = 8, NL = 9, ST = 10,
                         GP = 11, HE = 12, AK = 13, NB = 14, DE = 15, RW = 16, GC = 17, HL = 18, AB = 19, PS = 20,
                         DF = 21, MR = 22, MB = 23, MM = 24, HF = 25, FL = 26, EV = 27, DY = 28, DX = 29, VL = 30,
                         HT = 31, DB = 32, SV = 33, Unknown = 34;
} // namespace NvxJobSetting

// The setting a name selects by its first two letters; Unknown when none.
uint8_t NvxJobSettingNumber(std::string_view Name) noexcept;

struct TNvxJobSettingItem {
  uint8_t Number = NvxJobSetting::Unknown;
  std::string Name; // the letters as written
  uint16_t Value = 0;
  int32_t Position = 0; // where the name begins (1-based)
};

// Reads the settings of one line in order: the first behind the line's first
// "." (blanks skipped), each further one behind a ",".
class TNvxSettingsLineReader {
public:
  explicit TNvxSettingsLineReader(std::string_view Line);

  // The next setting; false when the line holds no more.
  bool Next(TNvxJobSettingItem& Item);
  // Where reading stopped: the rest of the line from here is for the
  // statement's rest-of-line check.
  int32_t Position() const noexcept { return pos_; }

private:
  std::string_view line_;
  int32_t pos_ = 1;
  bool more_ = true;
};
