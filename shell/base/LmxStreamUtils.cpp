/*
 * Reads and writes the small building blocks of binary streams, checks the header of an icon, and
 * makes identifiers from free text. The string calls pass straight to the foundation helpers,
 * while fixed fields are built in a buffer of full size and moved in one call. Writer and reader
 * must be given the same width, because the width is not stored.
 */
#include "shell/base/LmxStreamUtils.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/hvUtils.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/LastError.h"

void WriteStreamString(platform::Stream& Stream, std::string_view Text) { hvStreamWriteAnsiStr16(Stream, Text); }

std::string ReadStreamString(platform::Stream& Stream) { return hvStreamReadAnsiStr16(Stream); }

void WriteFixedString(platform::Stream& Stream, std::string_view Text, int32_t Width) {
  hvPrecondition(Width >= 0, "Invalid width of a fixed text field");
  // The extra byte, zero from the start, keeps a terminator even behind a text that fills the
  // field. With width 4, "abcdef" becomes "abcd" and one zero, and "ab" becomes "ab" and three
  // zeros.
  std::vector<char> field(static_cast<size_t>(Width) + 1, '\0');
  std::copy_n(Text.begin(), std::min(Text.size(), static_cast<size_t>(Width)), field.begin());
  Stream.WriteBuffer(field.data(), static_cast<int32_t>(field.size()));
}

std::string ReadFixedString(platform::Stream& Stream, int32_t Width) {
  hvPrecondition(Width >= 0, "Invalid width of a fixed text field");
  std::string field(static_cast<size_t>(Width) + 1, '\0');
  Stream.ReadBuffer(field.data(), static_cast<int32_t>(field.size()));
  // Without a zero byte, find gives npos, the largest size_t, and min then keeps the whole field.
  field.resize(std::min(field.find('\0'), field.size()));
  return field;
}

void ReadBlock50(platform::Stream& Stream, std::span<uint8_t, 50> Block) { Stream.ReadBuffer(Block.data(), 50); }

void WriteBlock50(platform::Stream& Stream, std::span<const uint8_t, 50> Block) {
  Stream.WriteBuffer(Block.data(), 50);
}

bool IsValidProjectIcon(std::string_view FileName) {
  platform::File file = platform::File::Open(FileName, platform::fmOpenRead | platform::fmShareDenyNone);
  if (!file.IsOpen()) throw platform::EInOutError(platform::GetLastError());
  // The icon header (reserved, type, image count) and the first directory
  // entry's width, height and colour count.
  std::array<uint8_t, 9> head{};
  // A file shorter than nine bytes is simply no valid icon; only a failed open throws.
  if (file.Read(head.data(), static_cast<int64_t>(head.size()), 0) != static_cast<int64_t>(head.size())) return false;
  // The six header bytes hold the image count from offset 4, and the first directory entry begins
  // at offset 6.
  return head[4] == 1 && head[6] == 32 && head[7] == 32 && head[8] == 16;
}

std::string TextToIdentifier(std::string_view Text) {
  if (Text.empty()) return {};
  std::string identifier;
  identifier.reserve(Text.size() + 8);
  for (const char c : Text) {
    // Where char is signed, 0xE4 would be negative and match none of the cases without the cast.
    switch (static_cast<unsigned char>(c)) {
    case 0xE4: identifier += "ae"; break;
    case 0xF6: identifier += "oe"; break;
    case 0xFC: identifier += "ue"; break;
    case 0xC4: identifier += "Ae"; break;
    case 0xD6: identifier += "Oe"; break;
    case 0xDC: identifier += "Ue"; break;
    default: identifier += c;
    }
  }
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Runs after the umlauts are replaced, so a leading "Ä" is already "Ae" and needs no underscore.
  if (!isLetter(identifier.front()) && identifier.front() != '_') identifier.insert(identifier.begin(), '_');
  // The first character is settled above, so the loop starts at 1. "1-A" is "_1-A" here and ends
  // as "_1_A"; an "ß" has no replacement and also becomes "_".
  for (size_t i = 1; i < identifier.size(); ++i) {
    const char c = identifier[i];
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') identifier[i] = '_';
  }
  return identifier;
}
