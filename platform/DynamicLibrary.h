#pragma once
// A shared library loaded into the process: the library stays loaded while the
// object lives and is unloaded with it.
//
// Loading runs the library's initialisation code, so callers load only files
// from folders they trust. Paths are UTF-8.

#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
public:
  DynamicLibrary() noexcept = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the file that Path names (a path, never a name searched for). An
  // empty result when it cannot be loaded; LoadError then tells why.
  static DynamicLibrary Load(std::string_view Path);

  bool IsLoaded() const noexcept { return handle_ != nullptr; }
  // The address of an exported symbol, or null when the library has none.
  void* Symbol(std::string_view Name) const;
  // Unloads the library; nothing when none is loaded.
  void Unload() noexcept;

  // The loader's text for the last failed Load of this thread.
  static std::string LoadError();

private:
  explicit DynamicLibrary(void* handle) noexcept : handle_(handle) {}
  void* handle_ = nullptr;
};

} // namespace platform
