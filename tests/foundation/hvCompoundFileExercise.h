#pragma once
// Works a container file as the engine would (list, read, write, cut, create,
// delete, give back locks, close), swallowing the container's own errors.
// Shared by the mutation test and the fuzzing entry; anything else that
// escapes (a crash, a hang, a leak) is the fault they look for.

#include <string>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "platform/FileAttributes.h"

namespace nvxtest {

inline void ExerciseContainer(const std::string& path, const ThvCompoundFileSettings& settings) {
  ThvCompoundFileIntf view;
  view.SetFileName(path);
  view.SetSettings(settings);
  try {
    view.Open();
  } catch (const platform::Exception&) {
    return;
  }
  const auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const platform::Exception&) {
    }
  };
  constexpr size_t kMaxFiles = 200, kMaxFolders = 50;
  std::vector<std::string> files;
  attempt([&] {
    std::vector<std::string> folders{""};
    for (size_t i = 0; i < folders.size() && i < kMaxFolders && files.size() < kMaxFiles; ++i) {
      ThvFindFileRec rec;
      for (bool found = view.FindFirst(folders[i] + "*", platform::faDirectory, rec); found && files.size() < kMaxFiles;
           found = view.FindNext(rec)) {
        if ((rec.Attr & platform::faDirectory) != 0)
          folders.push_back(folders[i] + rec.Name + "\\");
        else
          files.push_back(folders[i] + rec.Name);
      }
      view.FindClose(rec);
    }
  });
  std::vector<char> buffer(3 * kCompoundTileSize);
  for (const std::string& name : files) {
    attempt([&] {
      const ThvFileHandle h = view.OpenFile(name, 0x42);
      if (h < 0) return;
      attempt([&] { view.GetFileSize(h); });
      attempt([&] { view.Read(h, buffer.data(), 0, static_cast<int32_t>(buffer.size())); });
      attempt([&] { view.Write(h, "written", 5000, 7); });
      attempt([&] { view.SetFileSize(h, 100); });
      view.CloseFile(h);
    });
  }
  attempt([&] {
    const ThvFileHandle h = view.CreateFile("new");
    if (h < 0) return;
    const std::string text(2 * kCompoundTileSize + 10, 'n');
    attempt([&] { view.Write(h, text.data(), 0, static_cast<int32_t>(text.size())); });
    view.CloseFile(h);
  });
  attempt([&] { view.DeleteFile(files.empty() ? "x" : files.front()); });
  attempt([&] { view.RenameFile(files.empty() ? "x" : files.back(), "renamed"); });
  attempt([&] { view.CreateDirectory("d"); });
  attempt([&] { view.RemoveDirectory("d"); });
  attempt([&] { view.ReleaseIdleLock(); });
  attempt([&] { view.Close(); });
}

} // namespace nvxtest
