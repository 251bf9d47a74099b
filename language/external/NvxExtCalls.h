#pragma once
// Routines in outside libraries that programs declare and call like built-in
// functions (the "dllproc" declarations of the module interpreter).
//
// One table per session, created beside the variable store: it keeps the
// declared routines (numbered from 1; the byte code calls routine n with the
// operand 231), the libraries they name and the libraries it loaded. A
// library is loaded at the first call of one of its routines and stays
// loaded until UnloadAll.
//
// Finding a library (LoadLibraryFile). A database folder may come from
// someone else, so it never supplies code unless the user's settings name it:
//   1. a library this table loaded under exactly that name;
//   2. a name with ".." among its parts is refused;
//   3. an absolute name (or one with a drive or share) is loaded as it stands,
//      unless it lies in a database folder the settings do not trust;
//   4. the database's folder (BaseDirectory), only when the settings name it
//      (TExternalLibrarySettings::TrustedFolders, none by default);
//   5. the program's own library folder (platform/ProgramPath.h);
//   6. for a name without a folder, the system's library search
//      (platform/LibrarySearch.h), which never looks in the current folder.
// The path of every library loaded is reported to the load log.
//
// A call (CallRoutine) builds a C call from the argument cells (language/
// Nvx02UserStack.h): cell 0 receives the result, cell 1 (the object) is not
// passed, the parameters follow in declaration order. The declared native
// type of each parameter and of the result gives its C type; without one
// (tntNone) integers go as 32 bits, reals as doubles. Texts go as their
// UTF-16 buffer, or, for tntLPStr, as a code page 1252 buffer of at least 256
// bytes that the routine may write into and that is read back into the cell.
// A by-reference cell passes the address of its value (of a copy of the
// declared width, written back after the call); an array cell passes its
// elements. A result cell of kind 18 or 0 takes no result.
//
// In a stream (the compiled program file, and the save on the session's
// stack) the table is: int32 name count, per name its short text (16-bit
// length and bytes) and int16 number; int32 routine count, per routine its
// short text name, int16 signature length c, c pairs (byte mode, int16 value
// type), int16 required argument count, c native-type bytes, int32 library
// index; int32 library count, per library its short text file name and an
// int32 handle, which is always written as 0 and ignored when read.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxCommon.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/DynamicLibrary.h"
#include "platform/Stream.h"
#include "storage/NvxExternalCalls.h"

class TNvxServices;
class TNvxStack;

namespace platform {
class IniFile;
}

// The byte-code operand of outside routines.
inline constexpr uint8_t kExternalRoutineKind = 231;

// Results of CallRoutine.
inline constexpr int16_t kRoutineNotFound = -2;
inline constexpr int16_t kRoutineFailed = -1;

// What the user allows. Section [Libraries] of the settings file, key
// TrustedFolders: absolute folders separated by ';' whose libraries may be
// loaded when a database there declares them. None by default; a relative
// entry is ignored.
struct TExternalLibrarySettings {
  std::vector<std::string> TrustedFolders;

  // Whether Folder (UTF-8) is one of TrustedFolders, however either is spelt
  // (symbolic links, "." and "..", a trailing separator).
  bool Trusts(std::string_view Folder) const;

  static TExternalLibrarySettings FromIni(const platform::IniFile& Settings);
};
// The installation's settings, process-wide: the defaults from
// NvxStartExternalLibrarySettings (the language's start-up) until start-up
// replaces them; NvxStopExternalLibrarySettings forgets them. Reading them
// before the start fails its precondition.
void NvxStartExternalLibrarySettings();
void NvxStopExternalLibrarySettings() noexcept;
const TExternalLibrarySettings& NvxExternalLibrarySettings();
void NvxSetExternalLibrarySettings(const TExternalLibrarySettings& Settings);

// A library named by a declaration; Library points into the table's cache of
// loaded libraries while it is resolved.
struct TLoadedDllEntry {
  std::string FileName;
  platform::DynamicLibrary* Library = nullptr;
};

// One declared routine.
class TFunction {
public:
  TMemberAttributes Attributes;          // name, signature (element 0 the result), required argument count
  std::vector<TNvxNativeType> NativeTypes; // one per signature element
  int32_t LibraryIndex = -1;             // -1: the declaration named no library
  void* Address = nullptr;               // resolved entry point

  // Calls the routine with Cells (Count = signature length + 2 at least):
  // 0, or kRoutineFailed when the call cannot be made or raised an exception.
  int16_t Call(TUserStack& Cells);
};

class TNvxCoreExternalCalls : public TExternalCalls {
public:
  TNvxCoreExternalCalls() = default;
  ~TNvxCoreExternalCalls() override;
  TNvxCoreExternalCalls(const TNvxCoreExternalCalls&) = delete;
  TNvxCoreExternalCalls& operator=(const TNvxCoreExternalCalls&) = delete;

  // The registry of a session's services when the language core made it;
  // null when another stands there. The engine holds it as the abstract
  // TExternalCalls (storage/NvxLanguageCore.h): this is the way back to the
  // language's own class.
  static TNvxCoreExternalCalls* Of(TNvxServices& Services);

  // The database's folder (code page 1252), kept with a trailing separator;
  // empty for none.
  void SetBaseDirectory(std::string_view Dir) override;
  const std::string& BaseDirectory() const noexcept { return baseDirectory_; }
  // Receives a line (UTF-8) for every library loaded (its path) or refused.
  void SetLoadLog(std::function<void(std::string_view Message)> Log) override { log_ = std::move(Log); }

  // 1 and a new routine numbered count + 1; 0 when a routine of that name
  // (without regard to case) exists, which then stays as it was.
  int16_t DeclareRoutine(std::string_view LibraryFileName, const TMemberAttributes& Attributes,
                         std::span<const TNvxNativeType> NativeTypes);
  bool FindRoutine(std::string_view Name, int32_t& Number, TMemberAttributes& Attributes) const;
  bool GetRoutineAttributes(uint8_t Kind, int32_t Number, TMemberAttributes& Attributes) const;
  // Resolves the routine when it has no address, then calls it: 0,
  // kRoutineNotFound (library or routine not found), kRoutineFailed.
  int16_t CallRoutine(uint8_t Kind, int32_t Number, TUserStack& Cells);
  // Loads a library (when needed) and resolves the routines that name it:
  // 1 when every one was found; 0 when the library or a routine was not
  // (those found keep their address).
  int16_t ResolveLibrary(int32_t LibraryIndex);
  // The library for a declared file name; nullptr when none can be loaded.
  platform::DynamicLibrary* LoadLibraryFile(std::string_view FileName);
  // Forgets every routine and library (loaded libraries stay loaded).
  void Clear();
  // Forgets every address and unloads every library, the last loaded first.
  void UnloadAll() noexcept;

  // 0, or 2 (the table could not be written or read whole). Reading clears
  // the table first and enters nothing of a damaged one.
  int16_t WriteToStream(platform::Stream& Stream) const;
  int16_t ReadFromStream(platform::Stream& Stream, int32_t Unit);
  // The table as one block on the session's stack, and back (the block must
  // be on top: ENvxStackError otherwise).
  void SaveState(TNvxStack& Stack) const;
  int16_t RestoreState(TNvxStack& Stack, int32_t Unit);

  int32_t RoutineCount() const noexcept { return static_cast<int32_t>(routines_.size()); }
  const TFunction* Routine(int32_t Number) const noexcept;
  const std::vector<TLoadedDllEntry>& Libraries() const noexcept { return libraries_; }
  int32_t LoadedLibraryCount() const noexcept { return static_cast<int32_t>(loaded_.size()); }

private:
  struct TLoaded {
    std::string FileName;
    platform::DynamicLibrary Library;
  };

  void Log(std::string_view Message) const;
  // Whether Path (UTF-8) lies in the database's folder that the settings do not trust.
  bool InUntrustedDatabaseFolder(const std::string& Path) const;
  platform::DynamicLibrary* LoadFromFolder(std::string_view FileName, const std::string& Folder, const std::string& Name);
  platform::DynamicLibrary* Remember(std::string_view FileName, const std::string& Path);

  std::string baseDirectory_;
  std::vector<std::unique_ptr<TFunction>> routines_; // routine n at n - 1
  std::vector<std::pair<std::string, int16_t>> names_; // sorted without regard to case
  std::vector<TLoadedDllEntry> libraries_;
  std::vector<std::unique_ptr<TLoaded>> loaded_;
  std::function<void(std::string_view)> log_;
};

// The table of a session as the language core makes it.
std::unique_ptr<TExternalCalls> NvxCreateCoreExternalCalls();
