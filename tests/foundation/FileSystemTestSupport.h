#pragma once
// Whole files put into and got out of any ThvFileSystem, as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/hvFileSystem.h"
#include "platform/File.h"

namespace nvxtest {

// Writes Text as the whole content of Name (created anew).
inline void PutFile(ThvFileSystem& fs, const std::string& name, const std::string& text) {
  const ThvFileHandle handle = fs.CreateFile(name);
  ASSERT_GE(handle, 0) << name;
  ASSERT_EQ(fs.Write(handle, text.data(), 0, static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
  fs.CloseFile(handle);
}

// The whole content of Name, or "<error>".
inline std::string GetFile(ThvFileSystem& fs, const std::string& name) {
  const ThvFileHandle handle = fs.OpenFile(name, platform::fmOpenRead | platform::fmShareDenyNone);
  if (handle < 0) return "<error>";
  std::string text(static_cast<size_t>(fs.GetFileSize(handle)), '\0');
  const int32_t done = fs.Read(handle, text.data(), 0, static_cast<int32_t>(text.size()));
  fs.CloseFile(handle);
  return done == static_cast<int32_t>(text.size()) ? text : "<error>";
}

} // namespace nvxtest
