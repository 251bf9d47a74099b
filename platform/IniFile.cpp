/*
 * Keeps a settings file in memory as a list of lines, each with its original text and, for section
 * headers and entries, the parsed name and value. Parse fills the list; the readers find their
 * line through FindSection and FindKey, and the writers change the list alone. Nothing reaches the
 * disk until UpdateFile joins the lines and passes them to WriteFileReplacing. Comments, blank
 * lines and entries that were not touched therefore keep their wording through a save.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "platform/AsciiCase.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "platform/LastError.h"

namespace platform {

namespace {

constexpr size_t npos = std::string::npos;

// Returns a view into the caller's text, so it lives no longer than that text does.
std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Removes one matching pair only. The size test keeps a lone quote from counting as both ends; "a'
// with unlike quotes stays as it is.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string EntryText(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value);
}

// The whole file, or an empty text when it does not exist.
std::string ReadWholeFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file counts as empty settings, which a later save creates. Other failures must
    // throw, or an unreadable file would pass for an empty one.
    if (errno == ENOENT) return {};
    throw EInOutError(ErrorFromErrno(errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno.
      const int error = errno;
      ::close(fd);
      throw EInOutError(ErrorFromErrno(error));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// CreateReplacement and RemoveStaleReplacements must agree on this mark and the suffix length, or
// leftovers are no longer recognised.
constexpr std::string_view kReplacementMark = ".~nvx";
constexpr size_t kReplacementSuffix = 6; // mkostemp's XXXXXX

} // namespace

// Clears temporary files left by saves that were cut short. This is a side task: a folder that
// cannot be opened ends it silently, and the save goes on.
void RemoveStaleReplacements(const std::string& fileName) {
  const std::filesystem::path file(fileName);
  const std::string prefix = file.filename().string() + std::string(kReplacementMark);
  std::error_code error;
  std::filesystem::directory_iterator entries(file.has_parent_path() ? file.parent_path() : ".", error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // For "a.ini" the prefix has 10 characters, so only names of exactly 16 that begin with it are
    // considered.
    if (name.size() != prefix.size() + kReplacementSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
    // A save that still runs holds its lock; a killed one holds none.
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // LOCK_NB makes flock fail at once on a file that is still being saved, where a plain lock
    // would wait for that save to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

namespace {

// A new temporary file beside fileName, locked for this save.
int CreateReplacement(const std::string& fileName, std::string& temporary) {
  // A link count of 0 means the name is gone although the descriptor still works; its content
  // could never be renamed into place, so another file is made.
  for (;;) {
    // Rebuilt in each round because mkostemp overwrites the X characters with the name it chose.
    // Staying in the target's folder keeps the later rename within one file system.
    temporary = fileName + std::string(kReplacementMark) + std::string(kReplacementSuffix, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw EInOutError(ErrorFromErrno(errno));
    struct stat status {};
    // A cleaner may have taken the file between its making and the lock.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &status) == 0 && status.st_nlink > 0) return fd;
    ::close(fd);
  }
}

} // namespace

// Works in a fixed order: write the temporary file, sync it, rename it over the target, sync the
// folder. Readers find either the old file or the whole new one. If only the last step fails, the
// exception comes although the new file is already in place.
void WriteFileReplacing(const std::string& fileName, std::string_view text) {
  RemoveStaleReplacements(fileName);
  // A temporary name of its own, so that two processes saving the same file
  // at once never write into one temporary file.
  std::string temporary;
  // mkostemp gives access to the owner alone; the fchmod below sets the mode the finished file
  // will have, independent of the umask.
  const int fd = CreateReplacement(fileName, temporary);
  ::fchmod(fd, 0644);
  size_t done = 0;
  // A write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers
  // the remaining 5904 from there.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      throw EInOutError(ErrorFromErrno(error));
    }
    done += static_cast<size_t>(n);
  }
  // The content must be on disk before the rename; otherwise a crash could leave the final name on
  // an incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw EInOutError(ErrorFromErrno(error));
  }
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw EInOutError(ErrorFromErrno(error));
  }
  // The new name must survive a power loss too, not only the new content.
  if (!SyncParentDirectory(fileName)) throw EInOutError(GetLastError());
}

// The file is read through the member, since the parameter has been moved from by then.
IniFile::IniFile(std::string FileName) : fileName_(std::move(FileName)) { Parse(ReadWholeFile(fileName_)); }

// Sets no file name, so the result can be read, changed and turned into text, but UpdateFile
// refuses it.
IniFile IniFile::FromText(std::string_view Text) {
  IniFile file;
  file.Parse(Text);
  return file;
}

void IniFile::Parse(std::string_view text) {
  lines_.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte-order mark
  const size_t firstBreak = text.find('\n');
  // The first line break decides for the whole file: text with "\r\n" first and "\n" later is
  // written back with "\r\n" throughout.
  lineBreak_ = firstBreak != npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n" : "\n";
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A final line without a break is taken whole, and a break at the very end adds no empty line:
    // "a=1\n" gives one line.
    text.remove_prefix(end == npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line;
    line.text = std::string(raw);
    const std::string_view content = Trim(raw);
    if (!content.empty() && content.front() == '[') {
      const size_t close = content.find(']');
      line.kind = LineKind::Section;
      // Without a closing bracket the rest of the line is the name, so "[Main" gives "Main"; text
      // after the bracket is ignored.
      line.name = std::string(Trim(content.substr(1, close == npos ? npos : close - 1)));
    } else if (!content.empty() && content.front() != ';' && content.front() != '#') {
      // The first equals sign splits, so "url=a=b" has the key "url" and the value "a=b". A line
      // without one stays in the list as plain text that no lookup finds.
      const size_t equals = content.find('=');
      if (equals != npos) {
        line.kind = LineKind::Entry;
        line.name = std::string(Trim(content.substr(0, equals)));
        line.value = Unquote(Trim(content.substr(equals + 1)));
      }
    }
    lines_.push_back(std::move(line));
  }
}

// The first section of a name wins; entries under a later header of the same name are not seen by
// the lookups.
size_t IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == LineKind::Section && SameTextIgnoringAsciiCase(lines_[i].name, Trim(section))) return i;
  return npos;
}

// Gives the index just past the section: the next header, or the size of the list for the last
// section.
size_t IniFile::SectionEnd(size_t sectionLine) const {
  size_t i = sectionLine + 1;
  while (i < lines_.size() && lines_[i].kind != LineKind::Section) ++i;
  return i;
}

// Accepts npos as the section, so callers can pass on the result of FindSection unchecked. Among
// duplicate keys the first counts.
size_t IniFile::FindKey(size_t sectionLine, std::string_view key) const {
  if (sectionLine == npos) return npos;
  const size_t end = SectionEnd(sectionLine);
  for (size_t i = sectionLine + 1; i < end; ++i)
    if (lines_[i].kind == LineKind::Entry && SameTextIgnoringAsciiCase(lines_[i].name, Trim(key))) return i;
  return npos;
}

bool IniFile::SectionExists(std::string_view Section) const { return FindSection(Section) != npos; }

bool IniFile::ValueExists(std::string_view Section, std::string_view Key) const {
  return FindKey(FindSection(Section), Key) != npos;
}

// A key that exists with an empty value gives the empty text, not Default.
std::string IniFile::ReadString(std::string_view Section, std::string_view Key, std::string_view Default) const {
  const size_t i = FindKey(FindSection(Section), Key);
  return i == npos ? std::string(Default) : lines_[i].value;
}

bool IniFile::ParseUnsigned(std::string_view Text, uint32_t& Value) {
  std::string_view s = Trim(Text);
  unsigned base = 10;
  // At least one digit must follow the prefix: "0x" alone is read as decimal and fails at the x,
  // and "$" alone fails too.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    v = v * base + digit;
    // Testing after each digit keeps the 64-bit sum from overflowing however long the text is.
    // "4294967296" is refused at its last digit, one above the limit.
    if (v > 0xFFFFFFFFull) return false;
  }
  Value = static_cast<uint32_t>(v);
  return true;
}

bool IniFile::ParseInteger(std::string_view Text, int32_t& Value) {
  std::string_view s = Trim(Text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  uint32_t magnitude;
  if (!ParseUnsigned(s, magnitude)) return false;
  // ParseUnsigned has succeeded, so s is not empty, and an x in second place can only belong to a
  // 0x prefix.
  const bool hex = s.front() == '$' || (s.size() > 1 && (s[1] == 'x' || s[1] == 'X'));
  if (hex && !negative) {  // hexadecimal spells the 32 bits: $FFFFFFFF is -1
    Value = static_cast<int32_t>(magnitude);
    return true;
  }
  // Computed in 64 bits because the two limits differ: -2147483648 fits, 2147483648 does not.
  // Signed hexadecimal comes here too, so "-$10" is -16.
  const int64_t signedValue = negative ? -int64_t{magnitude} : int64_t{magnitude};
  if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
    return false;
  Value = static_cast<int32_t>(signedValue);
  return true;
}

// A missing key and a value that is no number within range both give Default.
int32_t IniFile::ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const {
  const size_t i = FindKey(FindSection(Section), Key);
  int32_t value;
  return i != npos && ParseInteger(lines_[i].value, value) ? value : Default;
}

// Goes by number: "2" and "-1" are true and "0" is false, while a word such as "yes" does not
// parse and gives Default.
bool IniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != LineKind::Section) continue;
    bool seen = false;
    // Names that differ only in ASCII case count as one and are listed in their first spelling, in
    // file order.
    for (const std::string& name : names) seen = seen || SameTextIgnoringAsciiCase(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

// Lists the keys of the first section of that name only, the same ones that the lookups can reach.
std::vector<std::string> IniFile::ReadSection(std::string_view Section) const {
  std::vector<std::string> keys;
  const size_t start = FindSection(Section);
  if (start == npos) return keys;
  const size_t end = SectionEnd(start);
  for (size_t i = start + 1; i < end; ++i) {
    if (lines_[i].kind != LineKind::Entry) continue;
    bool seen = false;
    for (const std::string& key : keys) seen = seen || SameTextIgnoringAsciiCase(key, lines_[i].name);
    if (!seen) keys.push_back(lines_[i].name);
  }
  return keys;
}

void IniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
  // A line break inside any of the three would come back as separate lines when the file is next
  // parsed.
  for (std::string_view text : {Section, Key, Value})
    if (text.find_first_of("\r\n") != npos) throw EConvertError("A settings text cannot hold a line break");
  // An equals sign in the key would move the split: key "a=b" with value "c" would be read back as
  // key "a" with value "b=c".
  if (Trim(Key).empty() || Key.find('=') != npos) throw EConvertError("Invalid settings key name");
  const std::string key(Trim(Key));
  Line entry{LineKind::Entry, EntryText(key, Value), key, std::string(Value)};
  size_t section = FindSection(Section);
  if (section == npos) {
    // Sets a new section off by a blank line, unless the list is empty or already ends in one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    const std::string name(Trim(Section));
    lines_.push_back(Line{LineKind::Section, "[" + name + "]", name, {}});
    lines_.push_back(std::move(entry));
    return;
  }
  const size_t existing = FindKey(section, key);
  if (existing != npos) {
    // The key keeps the spelling found in the file, but the line is rebuilt without its spacing:
    // writing 5 over " Size = 3" leaves "Size=5".
    lines_[existing].text = EntryText(lines_[existing].name, Value);
    lines_[existing].value = std::string(Value);
    return;
  }
  // Stepping back over blank lines keeps the gap before the next header below the new entry; a
  // section with no entries gets it right under its header.
  size_t insertAt = SectionEnd(section);  // after the section's last non-blank line
  while (insertAt > section + 1 && Trim(lines_[insertAt - 1].text).empty()) --insertAt;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

void IniFile::WriteInteger(std::string_view Section, std::string_view Key, int32_t Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void IniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view Section, std::string_view Key) {
  const size_t section = FindSection(Section);
  // Repeats until none is left, because removing only the first duplicate would bring the next one
  // to light. The section index stays valid, as all erased lines lie after it.
  for (size_t i = FindKey(section, Key); i != npos; i = FindKey(section, Key))
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

void IniFile::EraseSection(std::string_view Section) {
  // Takes every section of this name, each with its header, comments and blank lines up to the
  // next header.
  for (size_t start = FindSection(Section); start != npos; start = FindSection(Section))
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(start),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(start)));
}

std::string IniFile::ToText() const {
  std::string text;
  // Every line gets a break, also a last one that had none when read.
  for (const Line& line : lines_) text += line.text + lineBreak_;
  return text;
}

void IniFile::UpdateFile() const {
  if (fileName_.empty()) throw EInOutError(ERROR_INVALID_NAME);
  WriteFileReplacing(fileName_, ToText());
}

} // namespace platform
