#pragma once
// The built-in global class ":System": files and folders, the session's
// tables and SQL, decimal text arithmetic, text similarity, INI-style
// lookups, time zones and the machine's drives, for every program. Its one
// object per session answers the calls itself; a failure answers a negative
// Error and keeps its text for the error query (member 0).
//
// The platform's notions it maps:
// - file attributes: D a folder, H a dot-file (left out of a search whose
//   mask lacks H), R no write permission, A every file; S and V never;
// - drives: platform/DriveInfo.h (drive 2, "C", is the root "/").
//
// Documented, not mended: OpenDB and DelTable take a table's password in the
// program's text; OpenSQL and ExecSQL run SQL the program builds, with no
// bound parameters; Rename, CopyFile and the file searches reach every file
// the process may (programs of a project are trusted code).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "language/values/Nvx02Classes.h"
#include "platform/DirSearch.h"

class TNvxAccessor;
class TNvxDbContext;
class TNvxLocalSession;
class TNvxStatement;

inline constexpr std::string_view kNvxSystemClassName = ":System";

// The 38 members, ids = positions.
TMemberAttributesList NvxSystemMembers();

// Decimal addition of two texts of digits (at most one "." each), aligned on
// the decimal point, at most 40 digits: true with the sum ("12.50" + "7.25"
// = "19.75", "999" + "1" = "1000"); false for a text that is no such number
// or a carry out of the 40th digit.
bool NvxStrAdd(std::string_view A, std::string_view B, std::string& Sum);
// The similarity of two texts by their common runs, 0 to 1: 1 for equal
// texts (also both empty), 0 when only one is empty.
double NvxStrComp(std::string_view A, std::string_view B);
// The key/value pairs of an INI-style text: "Section.Key" under a section
// line, the last of equal keys (case-blind) winning.
using NvxIdentTree = std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)>;
NvxIdentTree NvxReadIdents(std::string_view Text);

class TSystemEasyObjectClass final : public TEasyObjectClass {
public:
  TSystemEasyObjectClass();
  std::unique_ptr<TEasyObject> CreateObject(int16_t SessionNumber, uint16_t ClassId) const override;
};

class TSystemEasyObject final : public TEasyObject {
public:
  TSystemEasyObject(int16_t SessionNumber, uint16_t ClassId);
  ~TSystemEasyObject() override;
  int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode, TEasyMemberAccess Access) override;

private:
  struct TFileSearch {
    std::string Folder;
    uint32_t Attributes = 0;
    platform::SearchRec Rec;
  };
  int16_t Fail(int16_t Error, std::string Message);
  TNvxLocalSession* Session() const;
  // The running program's evaluation context and the accessor of a slot in it.
  TNvxDbContext* Context() const;
  TNvxAccessor* SlotAccessor(int64_t Slot) const;
  // The file searches (NvxEasySystemFiles.cpp).
  int16_t FindFirstFile(TUserStack& Stack);
  int16_t FindNextFile(TUserStack& Stack);
  void CloseFindFile();
  int16_t AnswerSearch(TFileSearch& Search, uint32_t Found, TUserStack& Stack, int32_t FirstOut);
  int16_t GetIdent(TUserStack& Stack);
  // FirstDir and NextDir: one search of their own, answered as directory lines.
  int16_t FirstDir(TUserStack& Stack);
  int16_t NextDir(TUserStack& Stack);
  std::string DirectoryEntry();
  int16_t RenameFile(TUserStack& Stack);
  int16_t CopyFile(TUserStack& Stack);
  int16_t GetDrive(TUserStack& Stack);
  int16_t DiskFree(TUserStack& Stack);
  // Tables and SQL (NvxEasySystemTables.cpp).
  int16_t RunSql(TUserStack& Stack, bool WithResult);
  int16_t Flush(TUserStack& Stack);
  int16_t Mark(TUserStack& Stack, bool First);
  int16_t OpenDB(TUserStack& Stack);
  int16_t CloseDB(TUserStack& Stack);
  int16_t CloseSlot(TNvxLocalSession& Session, int16_t Slot);
  int16_t TestField(TUserStack& Stack);
  int16_t IncField(TUserStack& Stack);
  int16_t SetNumberFormats(TUserStack& Stack);
  int16_t DelTable(TUserStack& Stack);
  int16_t FileMode(TUserStack& Stack);
  int16_t CheckMemos(TUserStack& Stack);
  int16_t CheckDatabase(TUserStack& Stack);
  // Texts, numbers and time (NvxEasySystemTexts.cpp).
  int16_t StrAdd(TUserStack& Stack);
  int16_t StrComp(TUserStack& Stack);
  int16_t ConvertTime(TUserStack& Stack, bool ToLocal);
  int16_t Sleep(TUserStack& Stack);

  bool extMode_ = false;
  std::u16string message_;
  std::vector<std::unique_ptr<TFileSearch>> searches_;
  TFileSearch dirSearch_;
  bool dirOpen_ = false;
  NvxIdentTree idents_;
  std::string identFile_;
  std::vector<std::unique_ptr<TNvxStatement>> statements_;
};
