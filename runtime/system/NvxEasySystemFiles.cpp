// ":System": file searches, INI-style lookups, renaming and copying files,
// drives and free space.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "language/files/NvxRamFiles.h"
#include "platform/DriveInfo.h"
#include "platform/FileAttributes.h"
#include "platform/FileDate.h"
#include "runtime/system/NvxEasySystem.h"

namespace {

// Answers the file side of the class: a program's file searches, key lookups in INI-style texts,
// renaming, copying and drive queries. Arguments sit in the stack cells from 2 on and the answer
// goes to cell 0, with AnswerSearch filling further cells. Searches begun by FindFirstFile pile up
// in searches_, and FindNextFile and CloseFindFile work on the newest, so nested searches must end
// in reverse order. FirstDir and NextDir share one separate search, with dirOpen_ telling whether
// it stands on an entry. Without extMode_ the calls that take the stack give a fixed answer and
// touch no file.
constexpr size_t kMaxSearches = 100;
constexpr int16_t kTooManySearches = -99;
constexpr int16_t kNoSearch = -82;
constexpr int64_t kCopyFailed = 101;

// Writes the text into the buffer that the cell itself supplies and then points the cell at it, so
// callers may pass the view of a local string.
void SetSystemText(TUserStackCell& Cell, std::u16string_view Text) {
  char16_t* buffer = Cell.TextBuffer();
  (void)SetWideResult(buffer, Text, 0);
  Cell.SetPointer(buffer);
}

std::string ArgumentText(const TUserStack& Stack, int32_t Cell) { return NvxWideToAnsi(Stack.Text(Cell)); }

// The attribute bits that the letters of a mask ask for (A, D, H, R, S, V).
uint32_t AttributeMask(std::string_view Letters) {
  uint32_t mask = 0;
  for (const char letter : Letters) {
    // Clearing bit 0x20 folds small letters onto capitals, so "dh" asks for the same as "DH".
    // Other characters add nothing.
    switch (letter & ~0x20) {
    case 'A': mask |= platform::faArchive; break;
    case 'D': mask |= platform::faDirectory; break;
    case 'H': mask |= platform::faHidden; break;
    case 'R': mask |= platform::faReadOnly; break;
    case 'S': mask |= platform::faSysFile; break;
    case 'V': mask |= platform::faVolumeID; break;
    default: break;
    }
  }
  return mask;
}

// A dot-file is this system's hidden file ("." and ".." are folders).
bool IsDotFile(const std::string& Name) { return Name.size() > 1 && Name[0] == '.' && Name != ".."; }

// The attributes a program sees: A for every entry, H for a dot-file.
uint32_t ShownAttributes(const platform::SearchRec& Rec) {
  return Rec.Attr | platform::faArchive | (IsDotFile(Rec.Name) ? platform::faHidden : 0u);
}

// The letters come out in the fixed order of the table, whatever the mask's order was: a read-only
// folder named ".x" gives "ADHR". A volume bit has no letter here.
std::u16string AttributeLetters(uint32_t Attributes) {
  std::u16string letters;
  const std::pair<uint32_t, char16_t> order[] = {{platform::faArchive, u'A'},
                                                 {platform::faDirectory, u'D'},
                                                 {platform::faHidden, u'H'},
                                                 {platform::faReadOnly, u'R'},
                                                 {platform::faSysFile, u'S'}};
  for (const auto& [bit, letter] : order)
    if ((Attributes & bit) != 0) letters += letter;
  return letters;
}

// The folder part of a search mask, with its separator ("" for none).
std::string MaskFolder(std::string_view Mask) {
  const size_t slash = Mask.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string() : std::string(Mask.substr(0, slash + 1));
}

// Keeps the codes 1 to 3 apart as -1 to -3 and folds every other code into -1, so 2 answers -2 and
// 18 answers -1.
int64_t NotFoundResult(uint32_t Code) { return Code >= 1 && Code <= 3 ? -static_cast<int64_t>(Code) : -1; }

std::string TrimBlanks(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t");
  // A text of blanks only must leave here, because substr throws for a start of npos.
  if (first == std::string_view::npos) return {};
  const size_t last = Text.find_last_not_of(" \t");
  return std::string(Text.substr(first, last - first + 1));
}

// "RAMTEXT" (any case) names the process's RAM text.
bool IsRamText(std::string_view Name) { return NvxCompareShort(Name, "RAMTEXT") == 0; }

// The order of the key map. Two keys that compare as 0 are one key to the map, both when pairs are
// stored and when GetIdent looks one up.
bool IdentKeyLess(const std::string& A, const std::string& B) { return NvxCompareShort(A, B) < 0; }

// The directory line of an entry: its name from column 1, the size right
// aligned in columns 15-24, the date and time from column 27, the letters
// R H S V D A (or blanks) in columns 46-51, 53 columns; the folder follows.
std::string DirectoryLine(const platform::SearchRec& Rec, uint32_t Attributes, const std::string& Folder) {
  constexpr size_t kLineWidth = 53;
  std::string line(kLineWidth, ' ');
  // As many characters are replaced as are put in, at most 14, so the line keeps its 53 columns
  // and the later fixed positions stay right.
  line.replace(0, std::min<size_t>(Rec.Name.size(), 14), Rec.Name.substr(0, 14));
  const std::string size = std::to_string(Rec.Size);
  // Right-aligns the size to end in column 24: "1234" starts at index 20, which is column 21. A
  // size of more than 10 digits would run into the name, so its columns stay blank.
  if (size.size() <= 10) line.replace(14 + 10 - size.size(), size.size(), size);
  const TNvxTimeStampRec stamp = NvxDateTimeToTimeStamp(platform::FileDateToDateTime(Rec.Time));
  const TNvxDateParts date = NvxUnpackDate(stamp.Date);
  const TNvxTimeParts time = NvxDecodeTimeMs(stamp.Time);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", date.Day, date.Month, date.Year, time.Hour,
                time.Minute, time.Second);
  // The text has 19 characters and fills columns 27 to 45, directly before the attribute letters.
  line.replace(26, std::strlen(text), text);
  const std::pair<uint32_t, char> letters[] = {{platform::faReadOnly, 'R'},  {platform::faHidden, 'H'},
                                               {platform::faSysFile, 'S'},   {platform::faVolumeID, 'V'},
                                               {platform::faDirectory, 'D'}, {platform::faArchive, 'A'}};
  // Each letter has its own column, counted from index 45, so a missing attribute leaves a blank
  // and the others do not move.
  for (size_t i = 0; i < std::size(letters); ++i)
    if ((Attributes & letters[i].first) != 0) line[45 + i] = letters[i].second;
  return line + Folder;
}

} // namespace

// Goes through the text once, line by line, and carries the current section along. Under "[Net]"
// the line "Host = a=b" becomes the key "Net.Host" with the value "a=b"; keys before the first
// section line stand without a prefix.
NvxIdentTree NvxReadIdents(std::string_view Text) {
  NvxIdentTree idents(&IdentKeyLess);
  std::string section;
  std::istringstream lines{std::string(Text)};
  for (std::string raw; std::getline(lines, raw);) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // The cut to 255 bytes comes before the trimming, so leading blanks use up part of that
    // length.
    const std::string line = TrimBlanks(std::string_view(raw).substr(0, 255));
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
      continue;
    }
    // The first "=" divides key from value, and later ones belong to the value. A line without one
    // is skipped.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = TrimBlanks(std::string_view(line).substr(0, equals));
    if (!section.empty()) key = section + "." + key;
    idents.insert_or_assign(std::move(key), TrimBlanks(std::string_view(line).substr(equals + 1)));
  }
  return idents;
}

// Takes the mask from cell 2 and the attribute letters from cell 3, and answers the entry in cells
// 4 to 9.
int16_t TSystemEasyObject::FindFirstFile(TUserStack& Stack) {
  TUserStackCell& result = Stack[0];
  if (!extMode_) {
    result.SetInt64(0);
    return 0;
  }
  if (searches_.size() > kMaxSearches) {
    result.SetInt64(kTooManySearches);
    return Fail(kTooManySearches, "FindFirstFile");
  }
  auto search = std::make_unique<TFileSearch>();
  const std::string mask = ArgumentText(Stack, 2);
  search->Folder = MaskFolder(mask);
  search->Attributes = AttributeMask(ArgumentText(Stack, 3));
  // Folders come only when asked for; dot-files are filtered here.
  const uint32_t found = platform::FindFirst(mask, search->Attributes & platform::faDirectory, search->Rec);
  // The search is kept even when nothing matched, so after an answer of "not found" CloseFindFile
  // is still needed; otherwise FindNextFile of an outer search would work on this one.
  searches_.push_back(std::move(search));
  return AnswerSearch(*searches_.back(), found, Stack, 4);
}

int16_t TSystemEasyObject::FindNextFile(TUserStack& Stack) {
  if (!extMode_) {
    Stack[0].SetInt64(0);
    return 0;
  }
  if (searches_.empty()) return Fail(kNoSearch, "FindNextFile");
  TFileSearch& search = *searches_.back();
  // Without a mask and letters among the arguments, the entry's cells begin at 2 here, not at 4.
  return AnswerSearch(search, platform::FindNext(search.Rec), Stack, 2);
}

// Shared end of both searches. Found is the code of the platform call just made, 0 meaning that
// Search.Rec holds an entry. Six cells from FirstOut on receive name, size, day number, time in
// ticks, attribute letters and folder.
int16_t TSystemEasyObject::AnswerSearch(TFileSearch& Search, uint32_t Found, TUserStack& Stack, int32_t FirstOut) {
  const bool withHidden = (Search.Attributes & platform::faHidden) != 0;
  while (Found == 0 && !withHidden && IsDotFile(Search.Rec.Name)) Found = platform::FindNext(Search.Rec);
  if (Found != 0) {
    // The end of a search is an answer, not an error: cell 0 turns negative, the method returns 0
    // and the output cells keep what they held.
    Stack[0].SetInt64(NotFoundResult(Found));
    return 0;
  }
  const platform::SearchRec& rec = Search.Rec;
  const TNvxTimeStampRec stamp = NvxDateTimeToTimeStamp(platform::FileDateToDateTime(rec.Time));
  SetSystemText(Stack[FirstOut], NvxAnsiToWide(rec.Name));
  Stack[FirstOut + 1].SetInt64(rec.Size);
  Stack[FirstOut + 2].SetInt64(NvxDateToDayNumber(stamp.Date));
  Stack[FirstOut + 3].SetInt64(NvxMsToTicks(stamp.Time));
  SetSystemText(Stack[FirstOut + 4], AttributeLetters(ShownAttributes(rec)));
  SetSystemText(Stack[FirstOut + 5], NvxAnsiToWide(Search.Folder));
  Stack[0].SetInt64(0);
  return 0;
}

// Drops the newest search, which makes the one begun before it current again. Without a search it
// does nothing.
void TSystemEasyObject::CloseFindFile() {
  if (searches_.empty()) return;
  platform::FindClose(searches_.back()->Rec);
  searches_.pop_back();
}

int16_t TSystemEasyObject::GetIdent(TUserStack& Stack) {
  std::u16string value;
  if (extMode_) {
    const std::string file = ArgumentText(Stack, 2);
    // The pairs of the last file asked for are kept, so a change in that file, or in the RAM text,
    // shows only after a lookup in another one. An empty identFile_ always forces a read.
    if (identFile_.empty() || NvxCompareShort(file, identFile_) != 0) {
      std::string text;
      if (IsRamText(file)) {
        text = NvxWideToAnsi(ProcessRamText().Text);
      } else if (std::ifstream in(file, std::ios::binary); in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
      }
      // A file that cannot be opened leaves the text empty, and its empty set of pairs is kept
      // like any other.
      idents_ = NvxReadIdents(text);
      identFile_ = file.substr(0, 64);
    }
    const auto entry = idents_.find(ArgumentText(Stack, 3));
    if (entry != idents_.end()) value = NvxAnsiToWide(entry->second);
  }
  SetSystemText(Stack[0], value);
  return 0;
}

// Answers 1 for success and 0 for failure. The error_code overload reports a failed rename without
// throwing.
int16_t TSystemEasyObject::RenameFile(TUserStack& Stack) {
  std::error_code error;
  if (extMode_) std::filesystem::rename(ArgumentText(Stack, 2), ArgumentText(Stack, 3), error);
  Stack[0].SetInt64(extMode_ && !error ? 1 : 0);
  return 0;
}

// Answers 0 for success, the reverse of RenameFile, and kCopyFailed otherwise. An existing target
// file is overwritten. With "RAMTEXT" as the source the RAM text is saved to the target; as the
// target it is loaded from the source.
int16_t TSystemEasyObject::CopyFile(TUserStack& Stack) {
  if (!extMode_) {
    Stack[0].SetInt64(0);
    return 0;
  }
  const std::string source = ArgumentText(Stack, 2);
  const std::string target = ArgumentText(Stack, 3);
  bool copied = false;
  if (IsRamText(source)) {
    copied = RamTextSave(target) == 0;
  } else if (IsRamText(target)) {
    copied = RamTextLoad(source) == 0;
  } else {
    std::error_code error;
    copied = std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error) &&
             !error;
  }
  Stack[0].SetInt64(copied ? 0 : kCopyFailed);
  return 0;
}

int16_t TSystemEasyObject::GetDrive(TUserStack& Stack) {
  Stack[0].SetInt64(extMode_ ? platform::DriveType(static_cast<int32_t>(Stack[2].Int64())) : 1);
  return 0;
}

int16_t TSystemEasyObject::DiskFree(TUserStack& Stack) {
  Stack[0].SetInt64(extMode_ ? platform::DiskFree(static_cast<int32_t>(Stack[2].Int64())) : 1);
  return 0;
}

int16_t TSystemEasyObject::FirstDir(TUserStack& Stack) {
  std::string line;
  if (extMode_) {
    // The one directory search is reused, so the previous one is closed before its record is
    // overwritten.
    platform::FindClose(dirSearch_.Rec);
    // The mask is made absolute so that the lines end in a full folder: "*.txt" asked for in /data
    // gives "/data/".
    const std::string mask = std::filesystem::absolute(ArgumentText(Stack, 2)).string();
    dirSearch_.Folder = MaskFolder(mask);
    const std::string letters = ArgumentText(Stack, 3);
    dirSearch_.Attributes = AttributeMask(letters);
    // The letters "X" begin no search: the call then only ends the previous one and answers an
    // empty line, as NextDir does afterwards.
    dirOpen_ = letters != "X" &&
               platform::FindFirst(mask, dirSearch_.Attributes & platform::faDirectory, dirSearch_.Rec) == 0;
    line = DirectoryEntry();
  }
  SetSystemText(Stack[0], NvxAnsiToWide(line));
  return 0;
}

int16_t TSystemEasyObject::NextDir(TUserStack& Stack) {
  std::string line;
  // Once the search has run out, dirOpen_ stays false and further calls answer an empty line
  // without asking the platform again.
  if (extMode_ && dirOpen_) {
    dirOpen_ = platform::FindNext(dirSearch_.Rec) == 0;
    line = DirectoryEntry();
  }
  SetSystemText(Stack[0], NvxAnsiToWide(line));
  return 0;
}

// Moves past dot-files unless H was asked for, then builds the line. Running out on the way clears
// dirOpen_, which NextDir relies on.
std::string TSystemEasyObject::DirectoryEntry() {
  const bool withHidden = (dirSearch_.Attributes & platform::faHidden) != 0;
  while (dirOpen_ && !withHidden && IsDotFile(dirSearch_.Rec.Name)) dirOpen_ = platform::FindNext(dirSearch_.Rec) == 0;
  return dirOpen_ ? DirectoryLine(dirSearch_.Rec, ShownAttributes(dirSearch_.Rec), dirSearch_.Folder) : std::string();
}
