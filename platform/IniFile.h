#pragma once
// Settings files in the private-profile form: sections "[Name]" holding lines
// "Key=Value".
//
// Reading follows the private-profile rules: section and key names compare
// without regard to ASCII case; blanks around names and values are dropped; a
// value enclosed in matching double or single quotes loses them; the first
// section and the first key of a name win; lines starting with ";" or "#",
// lines without "=" and lines before the first section are ignored. A missing
// file reads as empty; a file that exists but cannot be read raises EInOutError.
//
// The whole file is held in memory. Writes change that copy, keeping comments
// and the order of lines, and UpdateFile stores it (through a temporary file and
// a rename, so a reader never sees half a file). Texts are bytes as they stand
// in the file; the caller decides their encoding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
  // An empty file without a name (UpdateFile needs one).
  IniFile() = default;
  // Loads FileName when it exists.
  explicit IniFile(std::string FileName);
  // A file read from text, without a name.
  static IniFile FromText(std::string_view Text);

  const std::string& FileName() const noexcept { return fileName_; }

  // Reading.
  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Key) const;
  std::string ReadString(std::string_view Section, std::string_view Key, std::string_view Default) const;
  // A decimal number with an optional sign, or hexadecimal after "0x" or "$";
  // Default when the key is missing or its value is no 32-bit number.
  int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
  // An integer value: 0 is false, any other true.
  bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
  // The names of all sections, in file order.
  std::vector<std::string> ReadSections() const;
  // The key names of one section, in file order.
  std::vector<std::string> ReadSection(std::string_view Section) const;

  // Writing (in memory until UpdateFile). A line break in a name or value, or a
  // key that is empty or holds "=", raises EConvertError.
  void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Key, int32_t Value);
  void WriteBool(std::string_view Section, std::string_view Key, bool Value);
  void DeleteKey(std::string_view Section, std::string_view Key);
  void EraseSection(std::string_view Section);
  // Stores the file under FileName; raises EInOutError on failure.
  void UpdateFile() const;
  // The file's text as UpdateFile would write it.
  std::string ToText() const;

  // A number as ReadInteger reads it; false when Text is none.
  static bool ParseInteger(std::string_view Text, int32_t& Value);
  // An unsigned 32-bit number, decimal or hexadecimal after "0x" or "$"
  // (blanks around it allowed); false when Text is none.
  static bool ParseUnsigned(std::string_view Text, uint32_t& Value);

private:
  enum class LineKind : uint8_t { Other, Section, Entry };
  struct Line {
    LineKind kind = LineKind::Other;
    std::string text;   // the line as written, without its line break
    std::string name;   // section or key name
    std::string value;  // an entry's value, quotes removed
  };

  void Parse(std::string_view text);
  // Index of the first line of a section's header, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the section's first entry with that key, or npos.
  size_t FindKey(size_t sectionLine, std::string_view key) const;
  // Index just past the section's last line.
  size_t SectionEnd(size_t sectionLine) const;

  std::string fileName_;
  std::vector<Line> lines_;
  std::string lineBreak_ = "\n";
};

// Writes a whole file through a temporary file beside it ("<name>.~nvx"
// and six characters), synced and renamed over it, so that a failure leaves
// the old file as it was; raises EInOutError on failure. The temporary file
// is locked while it is written, and what a killed save left beside the file
// is removed first.
void WriteFileReplacing(const std::string& FileName, std::string_view Bytes);
// Removes the temporary files that saves of FileName killed midway left
// beside it; those of a save still running (locked) stay.
void RemoveStaleReplacements(const std::string& FileName);

} // namespace platform
