/*
 * Opens a shared library that compares text and wraps it in an object once its checks have passed.
 * Load tests the name before building a path, then looks up the entry points, the version and a
 * trial compare in that order. The object holds the library beside the pointers into it, so they
 * must not outlive it.
 */
#include "storage/NvxCollationDriver.h"

#include <algorithm>
#include <utility>

#include "foundation/NvxCodePage.h"
#include "platform/ProgramPath.h"

namespace {

// Plain ASCII ranges do not depend on the locale as isalnum does; dots and path separators fail.
constexpr bool IsNameChar(char ch) noexcept {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

template <class T>
T EntryPoint(const platform::DynamicLibrary& library, std::string_view name) {
  return reinterpret_cast<T>(library.Symbol(name));
}

} // namespace

TNvxCollationDriver::TNvxCollationDriver(platform::DynamicLibrary Library, TGetVersion GetVersion,
                                         TCompareStrL CompareL, TCompareStrW CompareW) noexcept
    : library_(std::move(Library)), getVersion_(GetVersion), compareL_(CompareL), compareW_(CompareW) {}

bool TNvxCollationDriver::IsValidName(std::string_view Name) noexcept {
  return !Name.empty() && Name.size() <= kMaxNameLength && std::all_of(Name.begin(), Name.end(), IsNameChar);
}

std::string TNvxCollationDriver::FileName(std::string_view DriverDir, std::string_view Name) {
  // A relative folder from the settings means one beside the program, never one below the working folder.
  std::string name = NvxUtf8ToAnsi(platform::ProgramRelativePath(NvxAnsiToUtf8(DriverDir)));
  // Going on here would leave just the prefix and name, a file name tied to no folder; Load stops
  // on the empty result.
  if (name.empty()) return {};
  name += kFilePrefix;
  name += Name;
  return name;
}

TNvxCollationDriver::TLoadResult TNvxCollationDriver::Load(std::string_view DriverDir, std::string_view Name,
                                                           std::unique_ptr<TNvxCollationDriver>& Driver) {
  if (!IsValidName(Name) || DriverDir.empty()) return {kNotLoaded, true};
  const std::string fileName = FileName(DriverDir, Name);
  if (fileName.empty()) return {kNotLoaded, false};
  platform::DynamicLibrary library = platform::DynamicLibrary::Load(NvxAnsiToUtf8(fileName));
  if (!library.IsLoaded()) return {kNotLoaded, false};

  const auto getVersion = EntryPoint<TGetVersion>(library, "GetVersion");
  const auto compareL = EntryPoint<TCompareStrL>(library, "CompareStrL");
  const auto compareW = EntryPoint<TCompareStrW>(library, "CompareStrW");
  if (getVersion == nullptr || compareL == nullptr || compareW == nullptr) return {kNotLoaded, false};
  // Called only after the null checks above; a driver answering 599 is refused, one answering 600
  // goes on.
  if (getVersion() < kMinVersion) return {kNotLoaded, true};

  // A driver whose compare fails (answers below -1) cannot order this system's text.
  if (compareL("a", "b", 1, 1, 0) < -1 || compareW(u"a", u"b", 1, 1, 0) < -1) return {kSelfTestFailed, false};

  // The private constructor rules out std::make_unique. Earlier returns leave Driver as the caller
  // passed it.
  Driver.reset(new TNvxCollationDriver(std::move(library), getVersion, compareL, compareW));
  return {kLoaded, false};
}
