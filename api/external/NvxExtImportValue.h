#pragma once
// What an import makes of one text for its column (doc/design/external.md,
// "Values an import takes"): the value is stored as it stands, or refused
// with the engine error that says why; it is never changed on the way.
//
// - Texts longer than a Char, String or WideString column are refused (81).
// - Booleans: True, False, Ja, Nein, J, N, T, F, Y, N, Yes, No, Wahr, Falsch,
//   1 and 0, in any case; anything else is refused (44, "<text> -> Boolean").
// - Integer columns take whole numbers only ("1,5" is refused with 44; "2,0"
//   is 2); a text that is no number is refused (46).
// - Dates: d.m.yyyy and d/m/yyyy (day first, as the rest of the import),
//   yyyy-mm-dd and yyyymmdd; a date that does not exist is refused (137).
// - Times: h:mm, h:mm:ss, h:mm:ss followed by "." or "," and a fraction of a
//   second (".5" is half a second), and h:mm:sszzz (seconds and
//   milliseconds without a separator, as XML data packets write them); else
//   refused (140).
// - Dates and times of a time stamp column: a date, alone (midnight) or
//   followed by a blank, "T" or "_" and a time; yyyymmddThh:mm:sszzz as XML
//   data packets write it; else refused (158).
// Dates, times and booleans are rewritten into the engine's own texts
// ("dd.mm.yyyy", "hh:nn:ss.zzz", "True"); every other value stays as it is
// and meets the column's own rules.

#include <cstdint>
#include <string>

namespace nvx::external {

// A column of the import's target.
struct TNvxImportColumn {
  int16_t Type = 0;
  int32_t Size = 0; // the longest text of a Char, String or WideString column
};

// Checks Text for Column, rewriting it where the column wants its own form:
// 0, or the engine error that refuses it with the argument of its message.
int16_t NvxImportValue(const TNvxImportColumn& Column, std::string& Text, std::string& Argument);
int16_t NvxImportValue(const TNvxImportColumn& Column, std::u16string& Text, std::string& Argument);

} // namespace nvx::external
