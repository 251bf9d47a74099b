/*
 * Keeps the list of recent projects in memory and mirrors it to the registry emulation. The
 * constructor loads the list, and AddProject reorders it and writes the whole key anew. Paths
 * change code page only on their way in and out of the registry, so entries_ can be compared and
 * shown as it stands. PathOfCaption undoes what MenuCaptions builds, so both must keep the same ":
 * " mark.
 */
#include "shell/project/LmxHistory.h"

#include <algorithm>
#include <filesystem>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/Exception.h"
#include "platform/RegistryIni.h"
#include "shell/project/LmxProject.h"

namespace {

bool ProjectFileExists(std::string_view Path) {
  std::error_code error;
  // The error_code overload reports an unreadable path as false instead of throwing.
  return !Path.empty() && std::filesystem::is_regular_file(NvxAnsiToUtf8(Path), error);
}

// UTF-8 text as code page 1252; bytes that are no UTF-8 are taken as code page
// 1252 already (a file written by hand).
std::string FromRegistryText(const std::string& Text) {
  const std::string converted = NvxUtf8ToAnsi(Text);
  return NvxAnsiToUtf8(converted) == Text ? converted : Text;
}

} // namespace

TLmxHistory::TLmxHistory(std::string BaseKey, std::string RegistryFile)
    : baseKey_(std::move(BaseKey)),
      registryFile_(RegistryFile.empty() ? platform::RegistryIni::DefaultFileName() : std::move(RegistryFile)) {
  LoadHistory();
}

void TLmxHistory::LoadHistory() {
  entries_.clear();
  try {
    const platform::RegistryIni registry(registryFile_);
    const std::string key = HistoryKey();
    // Without a stored MaxHistory the NSApp values are not read at all.
    if (!registry.ReadInteger(key, "MaxHistory", MaxHistory)) {
      MaxHistory = kDefaultMaxHistory;
      return;
    }
    // No entry lies past the highest number written, however large MaxHistory is.
    int32_t highest = 0;
    for (const std::string& name : registry.ValueNames(key)) {
      int32_t n = 0;
      if (name.size() > 5 && NvxSameText(name.substr(0, 5), "NSApp") && platform::IniFile::ParseInteger(name.substr(5), n))
        highest = std::max(highest, n);
    }
    // With MaxHistory 500 and NSApp3 as the highest name, the loop ends after 3. A missing number
    // or a vanished file leaves no gap, as later entries move up.
    for (int32_t n = 1; n <= std::min(MaxHistory, highest); ++n) {
      std::string path;
      if (!registry.ReadString(key, "NSApp" + std::to_string(n), path)) path.clear();
      path = FromRegistryText(path);
      if (ProjectFileExists(path)) entries_.push_back(std::move(path));
    }
  } catch (const platform::Exception&) {
    MaxHistory = kDefaultMaxHistory;
  }
}

void TLmxHistory::SaveHistory() {
  try {
    platform::RegistryIni registry(registryFile_);
    const std::string key = HistoryKey();
    // Clears NSApp numbers left over from a longer list, which would otherwise come back at the
    // next load.
    registry.DeleteKey(key);
    registry.WriteInteger(key, "MaxHistory", MaxHistory);
    // A negative MaxHistory has to become 0 before the cast, or it would turn into a huge count.
    const size_t count = std::min(entries_.size(), static_cast<size_t>(std::max(MaxHistory, 0)));
    for (size_t i = 0; i < count; ++i)
      registry.WriteString(key, "NSApp" + std::to_string(i + 1), NvxAnsiToUtf8(entries_[i]));
    registry.Flush();
  } catch (const platform::Exception&) {
    // The list stays in memory; the next save tries again.
  }
}

void TLmxHistory::AddProject(std::string_view Path) {
  if (!ProjectFileExists(Path)) return;
  // Must run before the insertion, or it would remove the new entry too. Case is ignored, so the
  // latest spelling replaces the older one.
  std::erase_if(entries_, [Path](const std::string& entry) { return NvxSameText(entry, Path); });
  entries_.insert(entries_.begin(), std::string(Path));
  if (static_cast<int64_t>(entries_.size()) > MaxHistory) entries_.pop_back();
  SaveHistory();
}

std::vector<std::string> TLmxHistory::MenuCaptions() const {
  std::vector<std::string> captions;
  for (size_t i = 0; i < entries_.size(); ++i) captions.push_back("&" + std::to_string(i + 1) + ": " + entries_[i]);
  return captions;
}

std::string TLmxHistory::PathOfCaption(std::string_view Caption) {
  // The number precedes the path, so the first ": " is the caption's own: "&2: /p/a: b" gives
  // "/p/a: b".
  const size_t colon = Caption.find(": ");
  return colon == std::string_view::npos ? std::string() : std::string(Caption.substr(colon + 2));
}
