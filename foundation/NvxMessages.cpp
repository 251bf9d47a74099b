/*
 * Keeps the process's message table and turns an error number with its argument into the text to
 * show. The registry's UTF-8 texts are converted to code page 1252 when the table is first
 * touched, and from then on all reads and changes go through Table(). Lookups copy a slot's
 * pattern out, and one template puts the argument in for both single-byte and UTF-16 text. Numbers
 * without a slot are filtered at the entry points, so they give empty results and no out-of-range
 * access. The numbers here are positive: an engine result of -19 must be negated before its text
 * is asked for.
 */
#include "foundation/NvxMessages.h"

#include <array>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"

namespace {

// One registry entry reduced to what the table needs. Both members are constant expressions, so
// the whole list can be checked by the compiler before any of it is used as an index.
struct TBuiltInMessage {
  int32_t Number;
  // Points to a string literal, which lives as long as the program, so nothing owns or frees it.
  // The literals have no u8 prefix: the build must keep UTF-8 as the execution character set, or
  // the conversion in BuiltInTable reads wrong bytes.
  const char* Utf8Text;
};

// The built-in texts of the registry, written as UTF-8 and stored in code page
// 1252. Their wording (quirks included) is what users, logs and programs see
// and compare: change none of them.
constexpr TBuiltInMessage kBuiltInMessages[] = {
#define NVX_BUILT_IN_MESSAGE(Name, Number, Text) {Number, Text},
    NVX_ENGINE_ERRORS(NVX_BUILT_IN_MESSAGE)
#undef NVX_BUILT_IN_MESSAGE
};

// Evaluated by the compiler in the static_assert below. BuiltInTable relies on it when it indexes
// the table without a check of its own.
constexpr bool AllHaveSlots() {
  for (const TBuiltInMessage& m : kBuiltInMessages) {
    // The table has 189 strings, indices 0 to 188. An entry numbered 188 passes; 189, or 212 put
    // into the wrong list, would write past the end and so fails the build here.
    if (m.Number < 1 || m.Number > kNvxEngineMessageCount) return false;
  }
  return true;
}
static_assert(AllHaveSlots(), "every numbered text has a slot of the table");

using TMessageTable = std::array<std::string, kNvxEngineMessageCount + 1>; // index 0 unused

// Builds a fresh table and leaves the current one alone. Numbers the registry skips, such as 15
// and 17, keep the empty string they start with.
TMessageTable BuiltInTable() {
  TMessageTable table;
  for (const TBuiltInMessage& m : kBuiltInMessages) {
    // Converted before it is cut, because the limit counts bytes of code page 1252. An "ö" takes
    // two bytes in UTF-8 but one in 1252, so cutting first would shorten some texts too early and
    // could split a character.
    std::string text = NvxUtf8ToAnsi(m.Utf8Text);
    if (text.size() > kNvxEngineMessageMaxLen) text.resize(kNvxEngineMessageMaxLen);
    table[m.Number] = std::move(text);
  }
  return table;
}

// Never destroyed, as every static that a session's close may reach at the
// process's end (storage/NvxSession.h).
TMessageTable& Table() {
  // The initializer runs once, on the first call from anywhere, even if several threads arrive
  // together. A caller that only stores one message thus still gets the built-in texts in the
  // other slots.
  static TMessageTable& table = *new TMessageTable(BuiltInTable());
  return table;
}

// Guards each access by a caller's number. Index 0 exists in the array but counts as no slot, so 0
// is refused like a negative number.
bool HasSlot(int32_t number) { return number >= 1 && number <= kNvxEngineMessageCount; }

// Copies the pattern in one pass from left to right. Written for any character type so that the
// single-byte and UTF-16 forms follow the same rules.
template <typename CharT>
std::basic_string<CharT> FormatMessage(std::basic_string_view<CharT> pattern,
                                       std::basic_string_view<CharT> argument) {
  std::basic_string<CharT> out;
  // Enough for any result: "%%" shrinks to one character and the argument goes in at most once, so
  // the output never outgrows pattern and argument together.
  out.reserve(pattern.size() + argument.size());
  bool substituted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const CharT c = pattern[i];
    // A "%" at the very end has no next character to look at; it fails this test and is copied as
    // it stands.
    if (c == CharT('%') && i + 1 < pattern.size()) {
      const CharT next = pattern[i + 1];
      // Tested before "%s" and skipping both characters, so that "%%s" comes out as the literal
      // "%s" and its "s" is not taken for a placeholder. "100%% %s" with the argument "x" gives
      // "100% x".
      if (next == CharT('%')) {
        out += CharT('%');
        ++i;
        continue;
      }
      // Only the first placeholder is filled: "%s-%s" with "a" gives "a-%s". The argument goes
      // straight to the output and is never scanned, so a file name containing "%s" or "%%"
      // appears unchanged.
      if (next == CharT('s') && !substituted) {
        out += argument;
        substituted = true;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

} // namespace

void NvxSetEngineMessage(int32_t Number, std::string_view Text) {
  if (!HasSlot(Number)) return;
  // substr from position 0 cannot throw and returns shorter texts whole. The cut counts bytes, and
  // Text is stored as given, so the caller must already have it in code page 1252.
  Table()[Number].assign(Text.substr(0, kNvxEngineMessageMaxLen));
}

// Returns a copy, which stays valid when the slot is changed or emptied later.
std::string NvxEngineMessage(int32_t Number) { return HasSlot(Number) ? Table()[Number] : std::string(); }

// Discards texts stored by NvxSetEngineMessage as well. The new table is complete before any slot
// is replaced, so if building it throws, the old texts remain.
void NvxLoadEngineMessages() { Table() = BuiltInTable(); }

void NvxFreeEngineMessages() {
  // Swapping with a temporary hands the string's memory to it to be released; clear() would empty
  // the text but may keep its capacity. The table itself stays and is not rebuilt on the next use,
  // so messages are empty until NvxLoadEngineMessages or NvxSetEngineMessage fills them again.
  for (std::string& text : Table()) std::string().swap(text);
}

std::string NvxFormatMessage(std::string_view Pattern, std::string_view Argument) {
  return FormatMessage(Pattern, Argument);
}

std::u16string NvxFormatMessage(std::u16string_view Pattern, std::u16string_view Argument) {
  return FormatMessage(Pattern, Argument);
}

std::string NvxFormatEngineMessage(int32_t Number, std::string_view Argument) {
  // A number without a text gives an empty pattern and therefore an empty result: the argument is
  // lost with it. Number 135, whose built-in pattern is just "%s", returns the argument itself.
  return NvxFormatMessage(NvxEngineMessage(Number), Argument);
}

std::u16string NvxFormatEngineMessageW(int32_t Number, std::u16string_view Argument) {
  // The pattern is widened first and the argument inserted afterwards as UTF-16. Formatting in
  // code page 1252 and widening the result would lose characters of the argument which that code
  // page lacks.
  return NvxFormatMessage(NvxAnsiToWide(NvxEngineMessage(Number)), Argument);
}
