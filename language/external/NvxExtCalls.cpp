// The table of outside routines: declarations, libraries and the stream format.

#include "language/external/NvxExtCalls.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxStack.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "language/files/NvxRamFiles.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/LibrarySearch.h"
#include "platform/PathResolve.h"
#include "platform/ProgramPath.h"
#include "storage/NvxServices.h"

namespace {

constexpr int16_t kTableDamaged = kRamFilePastEnd;
constexpr int32_t kMaxEntries = 32767;   // routine numbers are 16 bits
constexpr int16_t kMaxSignature = 256;   // far more than a call can pass
// Write32 puts the low byte first, so the block begins with the bytes 58 43 41 4C, which read as
// the four letters in order.
constexpr uint32_t kStateTag = 0x4C414358; // "XCAL", the block of SaveState

// ---- little-endian numbers on streams

void Write16(platform::Stream& S, int16_t V) {
  const uint8_t b[2] = {static_cast<uint8_t>(V & 0xFF), static_cast<uint8_t>((V >> 8) & 0xFF)};
  S.WriteBuffer(b, 2);
}

// The shift works on the unsigned value, so a negative number keeps its bit pattern: a library
// index of -1 is written as FF FF FF FF and Read32 gives -1 back.
void Write32(platform::Stream& S, int32_t V) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i));
  S.WriteBuffer(b, 4);
}

void Write8(platform::Stream& S, uint8_t V) { S.WriteBuffer(&V, 1); }

// The two bytes are joined as an int and then narrowed, which restores the sign: FE FF becomes
// 0xFFFE and so -2.
int16_t Read16(platform::Stream& S) {
  uint8_t b[2];
  S.ReadBuffer(b, 2);
  return static_cast<int16_t>(b[0] | (b[1] << 8));
}

int32_t Read32(platform::Stream& S) {
  uint8_t b[4];
  S.ReadBuffer(b, 4);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return static_cast<int32_t>(v);
}

uint8_t Read8(platform::Stream& S) {
  uint8_t b = 0;
  S.ReadBuffer(&b, 1);
  return b;
}

// A count read from a stream, refused when it is negative or too large.
int32_t ReadCount(platform::Stream& S) {
  const int32_t n = Read32(S);
  if (n < 0 || n > kMaxEntries) throw platform::EReadError();
  return n;
}

// The order of names_. Declaring, finding and the check in ReadFromStream all rest on
// NvxCompareShort; a different comparison in one of them would break the binary search.
bool NameLess(const std::pair<std::string, int16_t>& A, std::string_view B) { return NvxCompareShort(A.first, B) < 0; }

// Looks at whole path parts, split at either kind of slash: "a/../b" has the part ".." and answers
// true, while "a..b" is one ordinary part and answers false.
bool HasParentStep(std::string_view Name) {
  size_t start = 0;
  while (start <= Name.size()) {
    const size_t end = Name.find_first_of("/\\", start);
    const std::string_view part = Name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// A leading separator or a drive letter is enough. LoadLibraryFile takes such a name as the path
// itself and searches no folder for it.
bool IsRooted(std::string_view Name) {
  return !Name.empty() && (platform::IsPathSeparator(Name.front()) || platform::HasDriveLetter(Name));
}

} // namespace

// ---- settings

TExternalLibrarySettings TExternalLibrarySettings::FromIni(const platform::IniFile& Settings) {
  TExternalLibrarySettings settings;
  const std::string list = Settings.ReadString("Libraries", "TrustedFolders", "");
  size_t start = 0;
  while (start <= list.size()) {
    // Without a further ';' the find gives npos, and the minimum turns that into the end of the
    // list; start then becomes size + 1 and ends the loop.
    const size_t end = std::min(list.find(';', start), list.size());
    const std::string folder = list.substr(start, end - start);
    // Only entries that begin with '/' are kept: "/opt/a;;lib;/opt/b" gives "/opt/a" and "/opt/b".
    // Blanks are not trimmed, so an entry with a blank before its slash is dropped as well.
    if (!folder.empty() && folder.front() == '/') settings.TrustedFolders.push_back(folder);
    start = end + 1;
  }
  return settings;
}

// Both sides are compared in canonical form and must be equal as a whole, so a subfolder of a
// listed folder does not count unless it is listed itself. An empty folder is refused first, which
// covers a table without a base directory.
bool TExternalLibrarySettings::Trusts(std::string_view Folder) const {
  if (Folder.empty()) return false;
  const std::string folder = platform::CanonicalPath(Folder);
  return std::any_of(TrustedFolders.begin(), TrustedFolders.end(),
                     [&](const std::string& trusted) { return platform::CanonicalPath(trusted) == folder; });
}

// ---- the table

TNvxCoreExternalCalls::~TNvxCoreExternalCalls() {
  UnloadAll();
  Clear();
}

// Gives null when the services hold another implementation of the outside calls, so callers have
// to test the result.
TNvxCoreExternalCalls* TNvxCoreExternalCalls::Of(TNvxServices& Services) {
  return dynamic_cast<TNvxCoreExternalCalls*>(&Services.ExternalCalls());
}

// A directory that is set always ends in a separator here; an empty one stays empty and means that
// there is no database folder. The text stays in the ANSI code page and is converted where a path
// is built.
void TNvxCoreExternalCalls::SetBaseDirectory(std::string_view Dir) {
  baseDirectory_ = std::string(Dir);
  if (!baseDirectory_.empty() && !platform::IsPathSeparator(baseDirectory_.back())) baseDirectory_ += '/';
}

void TNvxCoreExternalCalls::Log(std::string_view Message) const {
  if (log_) log_(Message);
}

// Answers 1 when the routine was added, and 0 when the name is already declared or the table is
// full; in both refusals nothing has been changed yet.
int16_t TNvxCoreExternalCalls::DeclareRoutine(std::string_view LibraryFileName, const TMemberAttributes& Attributes,
                                              std::span<const TNvxNativeType> NativeTypes) {
  // Serves twice: it finds a duplicate, and otherwise it is the place where the name is inserted
  // below. names_ must not change in between, or the iterator becomes invalid.
  const auto at = std::lower_bound(names_.begin(), names_.end(), Attributes.Name, NameLess);
  if (at != names_.end() && NvxCompareShort(at->first, Attributes.Name) == 0) return 0;
  if (RoutineCount() >= kMaxEntries) return 0;
  auto routine = std::make_unique<TFunction>();
  routine->Attributes = Attributes;
  routine->NativeTypes.assign(NativeTypes.begin(), NativeTypes.end());
  // Brings the list to one type for each signature element, and at least one: with three elements
  // and one given type, two tntNone are added; surplus types are cut off.
  routine->NativeTypes.resize(std::max<size_t>(Attributes.Signature.size(), 1), tntNone);
  if (!LibraryFileName.empty()) {
    // Routines of the same file share one entry, found by the exact spelling of the file name. The
    // index is stored rather than a pointer, since libraries_ may move its entries as it grows.
    auto library = std::find_if(libraries_.begin(), libraries_.end(),
                                [&](const TLoadedDllEntry& e) { return e.FileName == LibraryFileName; });
    if (library == libraries_.end()) library = libraries_.insert(libraries_.end(), {std::string(LibraryFileName)});
    routine->LibraryIndex = static_cast<int32_t>(library - libraries_.begin());
  }
  routines_.push_back(std::move(routine));
  // The routine is already in the list, so the count is its 1-based number: the first one gets 1.
  // The limit of kMaxEntries keeps the number within 16 bits.
  names_.insert(at, {Attributes.Name, static_cast<int16_t>(RoutineCount())});
  return 1;
}

// Number and Attributes are written only when the name is found.
bool TNvxCoreExternalCalls::FindRoutine(std::string_view Name, int32_t& Number, TMemberAttributes& Attributes) const {
  const auto at = std::lower_bound(names_.begin(), names_.end(), Name, NameLess);
  if (at == names_.end() || NvxCompareShort(at->first, Name) != 0) return false;
  Number = at->second;
  Attributes = routines_[size_t(Number - 1)]->Attributes;
  return true;
}

// Numbers start at 1, places in routines_ at 0. This is the range check for numbers that come from
// outside; CallRoutine asks here before it indexes the list.
const TFunction* TNvxCoreExternalCalls::Routine(int32_t Number) const noexcept {
  return Number >= 1 && Number <= RoutineCount() ? routines_[size_t(Number - 1)].get() : nullptr;
}

bool TNvxCoreExternalCalls::GetRoutineAttributes(uint8_t /*Kind*/, int32_t Number,
                                                 TMemberAttributes& Attributes) const {
  const TFunction* routine = Routine(Number);
  if (routine == nullptr) return false;
  Attributes = routine->Attributes;
  return true;
}

int16_t TNvxCoreExternalCalls::CallRoutine(uint8_t /*Kind*/, int32_t Number, TUserStack& Cells) {
  if (Routine(Number) == nullptr) return kRoutineNotFound;
  TFunction& routine = *routines_[size_t(Number - 1)];
  // Libraries are loaded at the first call, not at the declaration. One pass fills the addresses
  // for all routines of that library; an address that stays null is looked up again on the next
  // call.
  if (routine.Address == nullptr) ResolveLibrary(routine.LibraryIndex);
  if (routine.Address == nullptr) return kRoutineNotFound;
  return routine.Call(Cells);
}

// Answers 1 only if each routine declared for the library was found. A 0 can still leave some
// addresses set, which is why CallRoutine tests the address of its own routine instead of this
// result. An index outside the list, such as -1 for a routine without a library, gives 0.
int16_t TNvxCoreExternalCalls::ResolveLibrary(int32_t LibraryIndex) {
  if (LibraryIndex < 0 || LibraryIndex >= static_cast<int32_t>(libraries_.size())) return 0;
  TLoadedDllEntry& entry = libraries_[size_t(LibraryIndex)];
  platform::DynamicLibrary* library = entry.Library != nullptr ? entry.Library : LoadLibraryFile(entry.FileName);
  if (library == nullptr) return 0;
  entry.Library = library;
  // Every routine is looked up, so that one misspelt declaration does not hide the others.
  bool all = true;
  for (const std::unique_ptr<TFunction>& routine : routines_) {
    if (routine->LibraryIndex != LibraryIndex) continue;
    routine->Address = library->Symbol(routine->Attributes.Name);
    if (routine->Address == nullptr) {
      Log("routine " + NvxAnsiToUtf8(routine->Attributes.Name) + " not found in " + NvxAnsiToUtf8(entry.FileName));
      all = false;
    }
  }
  return all ? 1 : 0;
}

// Loads the file at Path but files it under FileName as it was declared, because LoadLibraryFile
// searches loaded_ by that name before it resolves a path.
platform::DynamicLibrary* TNvxCoreExternalCalls::Remember(std::string_view FileName, const std::string& Path) {
  platform::DynamicLibrary library = platform::DynamicLibrary::Load(Path);
  if (!library.IsLoaded()) {
    Log("library " + Path + " not loaded: " + platform::DynamicLibrary::LoadError());
    return nullptr;
  }
  Log("library loaded: " + Path);
  // Each library sits in its own allocation, so the pointer handed out here, and kept in the
  // library entries, stays valid while loaded_ grows.
  loaded_.push_back(std::make_unique<TLoaded>(TLoaded{std::string(FileName), std::move(library)}));
  return &loaded_.back()->Library;
}

// True for a path below the base directory, at whatever depth, unless that directory is a trusted
// folder. Without a base directory nothing counts as inside it.
bool TNvxCoreExternalCalls::InUntrustedDatabaseFolder(const std::string& Path) const {
  if (baseDirectory_.empty()) return false;
  const std::string folder = NvxAnsiToUtf8(baseDirectory_);
  if (NvxExternalLibrarySettings().Trusts(folder)) return false;
  const std::string canonicalFolder = platform::CanonicalPath(folder);
  const std::string canonicalPath = platform::CanonicalPath(Path);
  // The character after the folder has to be a separator: for the folder "/data/db",
  // "/data/db/x.so" is inside, but "/data/db2/x.so" is not, although it begins with the same text.
  return canonicalPath.size() > canonicalFolder.size() && canonicalPath.starts_with(canonicalFolder) &&
         (canonicalFolder.back() == '/' || canonicalPath[canonicalFolder.size()] == '/');
}

// Null means that the caller should try its next place: no folder, no such file, or a file that
// would not load. Only the last of these is logged, by Remember.
platform::DynamicLibrary* TNvxCoreExternalCalls::LoadFromFolder(std::string_view FileName, const std::string& Folder,
                                                                 const std::string& Name) {
  if (Folder.empty()) return nullptr;
  const platform::ResolvedPath path = platform::ResolvePath(platform::JoinPath(Folder, Name));
  if (path.Error != 0 || !path.Exists) return nullptr;
  return Remember(FileName, path.Path);
}

// Takes the first that applies: a library already loaded under this name, a rooted path as given,
// the database's folder if it is trusted, the program's library folder, and last the system's
// search. Each refusal and each failed search is logged and gives null.
platform::DynamicLibrary* TNvxCoreExternalCalls::LoadLibraryFile(std::string_view FileName) {
  for (const std::unique_ptr<TLoaded>& loaded : loaded_) {
    if (loaded->FileName == FileName) return &loaded->Library;
  }
  const std::string name = NvxAnsiToUtf8(FileName);
  // The check comes before the name is joined to a folder, so a relative name cannot climb out of
  // the folder it is looked up in by a ".." part.
  if (name.empty() || HasParentStep(name)) {
    Log("library name refused: " + name);
    return nullptr;
  }
  if (IsRooted(name)) {
    const std::string path = platform::ResolvePath(name).Path;
    // The test uses the resolved path, not the name as declared, so that different spellings of
    // one place are judged alike.
    if (InUntrustedDatabaseFolder(path)) {
      Log("library " + path + " refused: the database's folder is not among the trusted folders");
      return nullptr;
    }
    return Remember(FileName, path);
  }
  const std::string databaseFolder = NvxAnsiToUtf8(baseDirectory_);
  if (NvxExternalLibrarySettings().Trusts(databaseFolder)) {
    if (platform::DynamicLibrary* library = LoadFromFolder(FileName, databaseFolder, name)) return library;
  }
  if (platform::DynamicLibrary* library = LoadFromFolder(FileName, platform::ProgramLibraryFolder(), name))
    return library;
  std::string reason;
  const std::string systemPath = platform::FindSystemLibrary(name, &reason);
  if (systemPath.empty()) {
    Log("library " + name + " not found: " + reason);
    return nullptr;
  }
  return Remember(FileName, systemPath);
}

// Forgets the declarations but leaves loaded_ alone: a file name declared again later finds its
// library still loaded. UnloadAll is the counterpart that releases the libraries and keeps the
// declarations.
void TNvxCoreExternalCalls::Clear() {
  names_.clear();
  routines_.clear();
  libraries_.clear();
}

// The entries and routines point into the libraries, so these pointers are cleared before the
// libraries go, the last loaded first. As the declarations remain, a later call of a routine loads
// its library anew.
void TNvxCoreExternalCalls::UnloadAll() noexcept {
  for (TLoadedDllEntry& entry : libraries_) entry.Library = nullptr;
  for (std::unique_ptr<TFunction>& routine : routines_) routine->Address = nullptr;
  while (!loaded_.empty()) loaded_.pop_back();
}

// ---- streams

int16_t TNvxCoreExternalCalls::WriteToStream(platform::Stream& Stream) const {
  // Writes three blocks, each with its count in front: names with their numbers in sorted order,
  // routines in the order of their numbers, then libraries. ReadFromStream depends on exactly this
  // sequence and these widths.
  try {
    Write32(Stream, static_cast<int32_t>(names_.size()));
    for (const auto& [name, number] : names_) {
      hvStreamWriteAnsiStr16(Stream, name);
      Write16(Stream, number);
    }
    Write32(Stream, RoutineCount());
    for (const std::unique_ptr<TFunction>& routine : routines_) {
      const TMemberAttributes& a = routine->Attributes;
      hvStreamWriteAnsiStr16(Stream, a.Name);
      Write16(Stream, static_cast<int16_t>(a.Signature.size()));
      for (const TEasyMemberSignature& element : a.Signature) {
        Write8(Stream, static_cast<uint8_t>(element.Mode));
        Write16(Stream, static_cast<int16_t>(element.ValueType));
      }
      Write16(Stream, static_cast<int16_t>(a.RequiredArgCount));
      // One type code for each signature element, tntNone where the list is shorter, so the reader
      // can use the signature's length and needs no count of its own.
      for (size_t i = 0; i < a.Signature.size(); ++i)
        Write8(Stream, i < routine->NativeTypes.size() ? routine->NativeTypes[i] : tntNone);
      Write32(Stream, routine->LibraryIndex);
    }
    Write32(Stream, static_cast<int32_t>(libraries_.size()));
    for (const TLoadedDllEntry& library : libraries_) {
      hvStreamWriteAnsiStr16(Stream, library.FileName);
      Write32(Stream, 0); // a handle means nothing outside this process
    }
  } catch (const platform::Exception&) {
    return kTableDamaged;
  }
  return 0;
}

int16_t TNvxCoreExternalCalls::ReadFromStream(platform::Stream& Stream, int32_t /*Unit*/) {
  // The old table goes first, so a damaged stream leaves an empty table and not the previous one.
  // Everything is read into local lists and taken over only after all checks have passed.
  Clear();
  std::vector<std::pair<std::string, int16_t>> names;
  std::vector<std::unique_ptr<TFunction>> routines;
  std::vector<TLoadedDllEntry> libraries;
  try {
    const int32_t nameCount = ReadCount(Stream);
    for (int32_t i = 0; i < nameCount; ++i) {
      // The name is read in a statement of its own, since the order in which call arguments are
      // evaluated is not fixed and the number follows the name on the stream.
      std::string name = hvStreamReadAnsiStr16(Stream);
      names.emplace_back(std::move(name), Read16(Stream));
    }
    const int32_t routineCount = ReadCount(Stream);
    for (int32_t i = 0; i < routineCount; ++i) {
      auto routine = std::make_unique<TFunction>();
      TMemberAttributes& a = routine->Attributes;
      a.Name = hvStreamReadAnsiStr16(Stream);
      const int16_t length = Read16(Stream);
      if (length < 1 || length > kMaxSignature) return kTableDamaged;
      a.Signature.resize(size_t(length));
      for (TEasyMemberSignature& element : a.Signature) {
        element.Mode = Read8(Stream);
        element.ValueType = static_cast<uint16_t>(Read16(Stream));
      }
      a.RequiredArgCount = Read16(Stream);
      // The count must stay below the signature's length: with three elements, 0 to 2 are
      // accepted.
      if (a.RequiredArgCount < 0 || a.RequiredArgCount >= length) return kTableDamaged;
      routine->NativeTypes.resize(size_t(length));
      for (TNvxNativeType& type : routine->NativeTypes) {
        const uint8_t code = Read8(Stream);
        // The byte is checked before the cast, so no value above the last known type gets into the
        // table.
        if (code > tntLPWStr) return kTableDamaged;
        type = static_cast<TNvxNativeType>(code);
      }
      routine->LibraryIndex = Read32(Stream);
      routines.push_back(std::move(routine));
    }
    const int32_t libraryCount = ReadCount(Stream);
    for (int32_t i = 0; i < libraryCount; ++i) {
      libraries.push_back({hvStreamReadAnsiStr16(Stream)});
      Read32(Stream); // the handle of the process that wrote it
    }
  } catch (const platform::Exception&) {
    return kTableDamaged;
  }
  // Every name must number a routine of that name, and every routine name a library that exists.
  if (names.size() != routines.size()) return kTableDamaged;
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& [name, number] = names[i];
    if (number < 1 || number > static_cast<int32_t>(routines.size())) return kTableDamaged;
    if (NvxCompareShort(routines[size_t(number - 1)]->Attributes.Name, name) != 0) return kTableDamaged;
    // Strictly ascending names keep the binary search valid and rule out duplicates. Together with
    // the equal counts and the name comparison above, this gives every routine exactly one entry
    // in names_.
    if (i > 0 && NvxCompareShort(names[i - 1].first, name) >= 0) return kTableDamaged;
  }
  for (const std::unique_ptr<TFunction>& routine : routines) {
    // -1 stands for a routine declared without a library; any other index must lie within the list
    // just read.
    if (routine->LibraryIndex < -1 || routine->LibraryIndex >= static_cast<int32_t>(libraries.size()))
      return kTableDamaged;
  }
  names_ = std::move(names);
  routines_ = std::move(routines);
  libraries_ = std::move(libraries);
  return 0;
}

// Pushes the tag and the table's stream as a single block, so RestoreState can recognize it and
// take it off in one step.
void TNvxCoreExternalCalls::SaveState(TNvxStack& Stack) const {
  ThvMemoryStream stream;
  Write32(stream, static_cast<int32_t>(kStateTag));
  WriteToStream(stream);
  Stack.Push(stream.Memory(), static_cast<uint32_t>(stream.GetSize()));
}

int16_t TNvxCoreExternalCalls::RestoreState(TNvxStack& Stack, int32_t Unit) {
  if (Stack.IsEmpty() || Stack.TopSize() < 4)
    throw ENvxStackError("the saved outside routines are not on top of the stack");
  // A view of the block on the stack, not a copy. Its bytes have to be in the memory stream before
  // Drop removes the block. The size test above makes sure that the four tag bytes exist.
  const std::span<const uint8_t> top = Stack.TopBlock();
  uint32_t tag = 0;
  for (int i = 3; i >= 0; --i) tag = (tag << 8) | top[size_t(i)];
  // Thrown before Drop, so a block that belongs to someone else stays on the stack. Once the tag
  // fits, the block is gone even if ReadFromStream then reports damage.
  if (tag != kStateTag) throw ENvxStackError("the saved outside routines are not on top of the stack");
  ThvMemoryStream stream;
  stream.WriteBuffer(top.data() + 4, static_cast<int32_t>(top.size() - 4));
  Stack.Drop();
  // Writing left the position at the end; the read has to begin at the first count.
  stream.SetPosition(0);
  return ReadFromStream(stream, Unit);
}

std::unique_ptr<TExternalCalls> NvxCreateCoreExternalCalls() { return std::make_unique<TNvxCoreExternalCalls>(); }

// ---------------------------------------------------------------------------
// The installation's settings

namespace {

// Empty until NvxStartExternalLibrarySettings and again after the stop; reading or replacing the
// settings in between is a precondition of the two functions below.
std::optional<TExternalLibrarySettings> librarySettings;

} // namespace

void NvxStartExternalLibrarySettings() {
  // A repeated start keeps the settings already in force instead of resetting them to the
  // defaults.
  if (!librarySettings) librarySettings.emplace();
}

void NvxStopExternalLibrarySettings() noexcept { librarySettings.reset(); }

// The reference stays valid until the stop. NvxSetExternalLibrarySettings assigns to the same
// object, so a holder of the reference sees the new values.
const TExternalLibrarySettings& NvxExternalLibrarySettings() {
  hvPrecondition(librarySettings.has_value(), "the language core is not started (NvxStartLanguage)");
  return *librarySettings;
}

// Replaces the settings as a whole. They are consulted when a library is looked for, so libraries
// that are already loaded stay in use.
void NvxSetExternalLibrarySettings(const TExternalLibrarySettings& Settings) {
  hvPrecondition(librarySettings.has_value(), "the language core is not started (NvxStartLanguage)");
  *librarySettings = Settings;
}
