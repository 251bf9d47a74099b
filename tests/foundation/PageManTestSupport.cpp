/*
 * Supplies the page manager tests with their file systems and test data. Each factory works on the
 * test's folder, so calling it again there gives a second view of the same files. The helpers
 * write and read whole files directly through such a view and throw when a transfer falls short.
 */
#include "tests/foundation/PageManTestSupport.h"

#include <filesystem>
#include <stdexcept>

#include "foundation/hvCompoundFile.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"

namespace pmtest {

namespace {

std::unique_ptr<ThvFileSystem> MakeOSFileSystem(const nvxtest::TempDir& dir) {
  auto fs = std::make_unique<ThvOSFileSystem>();
  fs->SetRoot(dir.Path().string());
  return fs;
}

// A view of the container "db.nvxd" in the folder, made on first use; further
// views join the same container.
std::unique_ptr<ThvFileSystem> MakeContainerView(const nvxtest::TempDir& dir) {
  const std::string path = dir.File("db.nvxd");
  auto view = nvxtest::MakeView(path);
  // Only the first call in a folder finds no file and creates the container; later calls just open
  // it.
  if (!std::filesystem::exists(path)) view->CreateContainer();
  view->Open();
  return view;
}

} // namespace

std::vector<FileSystemKind> FileSystemKinds() {
  return {{"OSFileSystem", MakeOSFileSystem}, {"Container", MakeContainerView}};
}

std::vector<uint8_t> PatternBytes(uint8_t seed, size_t count) {
  std::vector<uint8_t> bytes(count);
  // The product i * 7 repeats every 256 bytes, so i >> 8 shifts each block: seed 1 gives 1 at byte
  // 0 but 2 at byte 256.
  for (size_t i = 0; i < count; ++i) bytes[i] = Pattern(seed, static_cast<int64_t>(i));
  return bytes;
}

void PutFile(ThvFileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes) {
  const ThvFileHandle handle = fs.CreateFile(name);
  if (handle < 0) throw std::runtime_error("cannot create " + name);
  const int32_t written = fs.Write(handle, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  // Closed before the count is checked, so a short write throws without leaving the handle open.
  fs.CloseFile(handle);
  if (written != static_cast<int32_t>(bytes.size())) throw std::runtime_error("cannot write " + name);
}

std::vector<uint8_t> GetFile(ThvFileSystem& fs, const std::string& name) {
  const ThvFileHandle handle = fs.OpenFile(name, platform::fmOpenRead | platform::fmShareDenyNone);
  if (handle < 0) throw std::runtime_error("cannot open " + name);
  std::vector<uint8_t> bytes(static_cast<size_t>(fs.GetFileSize(handle)));
  // The count is an int32_t, which limits a file to less than 2 GB.
  const int32_t done = fs.Read(handle, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  fs.CloseFile(handle);
  if (done != static_cast<int32_t>(bytes.size())) throw std::runtime_error("cannot read " + name);
  return bytes;
}

} // namespace pmtest
