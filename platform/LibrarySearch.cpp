/*
 * Finds the file behind a bare library name by letting the loader open it, reading the path from
 * its link map and closing it again. Each failure returns an empty string through Fail, with the
 * reason in Error when one is given.
 */
#include "platform/LibrarySearch.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {
namespace {

std::string Fail(std::string* Error, std::string Reason) {
  if (Error != nullptr) *Error = std::move(Reason);
  return {};
}

// Closes the loader's handle when the search is done; the caller loads the file again by path.
struct HandleCloser {
  void* handle;
  ~HandleCloser() { ::dlclose(handle); }
};

} // namespace

std::string FindSystemLibrary(std::string_view Name, std::string* Error) {
  const std::string name(Name);
  if (name.empty() || name.find_first_of("/\\") != std::string::npos)
    return Fail(Error, "not a bare library name: " + name);
  void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = ::dlerror();
    return Fail(Error, text != nullptr ? text : "cannot load " + name);
  }
  // From here each return, failed or not, closes the handle.
  HandleCloser closer{handle};
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return Fail(Error, "the loader does not tell where it found " + name);
  // Copies the path while the library is still open, since the link map belongs to the loader.
  std::string path = map->l_name;
  if (path.empty() || path.front() != '/')
    return Fail(Error, "the loader found " + name + " outside an absolute folder: " + path);
  return path;
}

} // namespace platform
