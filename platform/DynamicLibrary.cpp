/*
 * Gives one dlopen handle a single owner: Load obtains it, a move passes it on and empties the
 * source, and Unload or the destructor closes it. Addresses got from Symbol must not be used after
 * that.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform {
namespace {
// Kept per thread; a later successful Load does not clear it.
thread_local std::string lastLoadError;
} // namespace

DynamicLibrary::~DynamicLibrary() { Unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary DynamicLibrary::Load(std::string_view Path) {
  // A name without a folder would make the loader search its own folders.
  std::string path(Path);
  if (path.find('/') == std::string::npos) path.insert(0, "./");
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the library's symbols from libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = ::dlerror();
    lastLoadError = text != nullptr ? text : "cannot load " + path;
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::Symbol(std::string_view Name) const {
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, std::string(Name).c_str());
}

void DynamicLibrary::Unload() noexcept {
  if (handle_ != nullptr) ::dlclose(std::exchange(handle_, nullptr));
}

std::string DynamicLibrary::LoadError() { return lastLoadError; }

} // namespace platform
