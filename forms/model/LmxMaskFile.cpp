// Form files: "WNVXMS", the int16 version and the form stream. Loading reads
// the whole file first; saving checks that the bytes read back, writes a
// temporary file in the same folder and renames it over the old one, so a
// failed save leaves the old file. What a killed save left beside the file
// goes at the next save or load.

#include <cerrno>

#include "forms/model/LmxMaskIO.h"
#include "foundation/hvUtils.h"
#include "platform/BoundedRead.h"
#include "platform/IniFile.h"
#include "platform/LastError.h"
#include "shell/base/LmxFileErrors.h"

namespace nvx::forms {

using namespace io;

namespace {

// Takes both separators, so "C:\forms\a.x" and "/forms/a.x" both give "a.x". A name without a
// separator comes back whole.
std::string WithoutFolder(std::string_view FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? FileName : FileName.substr(slash + 1));
}

// A bare file name lies in the current folder, hence ".".
std::string FolderOf(std::string_view FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string(".") : std::string(FileName.substr(0, slash));
}

void CheckFormVersion(int16_t Version, std::string_view FileName) {
  const std::string name = WithoutFolder(FileName);
  // The literals are split after \xF6 and \xE4 because a hex escape takes in every hex digit that
  // follows: unsplit, the "ff" of the next word would become part of the character code.
  if (Version < kOldestFormVersion)
    throw ELmxMask("Alte Version der Formulardatei " + name +
                   ".\r\nNorvex Studio setzt Formulardateien von LMX 3 voraus. Bitte \xF6"
                   "ffnen Sie das Formular in LMX 3, \xE4"
                   "ndern Sie es etwas ab und speichern Sie es dann wieder.");
  if (Version > kFormVersion)
    throw ELmxMask("Das Formular " + name +
                   " wurde mit einer neueren Norvex Studio Version bearbeitet und kann daher nicht ge\xF6"
                   "ffnet werden.\r\nInstallieren Sie bitte die aktuellste Norvex Studio Version oder wenden Sie "
                   "sich an den Hersteller.");
}

} // namespace

// On an exception Form may already be filled in part, so a caller who needs the old content reads
// into a separate form, as SaveFormFile does.
int16_t ReadFormFileBytes(TLmxMask& Form, std::span<const uint8_t> Bytes, std::string_view FileName) {
  // Comes before the copy, so that an oversized input costs no memory.
  if (Bytes.size() > static_cast<size_t>(kMaxFormFileSize)) throw platform::EReadError();
  std::vector<uint8_t> copy(Bytes.begin(), Bytes.end());
  ThvMemoryStream stream;
  if (!copy.empty()) stream.WriteBuffer(copy.data(), static_cast<int32_t>(copy.size()));
  stream.SetPosition(0);
  char magic[6] = {};
  // Fewer than six bytes count as a wrong type too; the length is tested before the bytes are
  // compared.
  if (stream.Read(magic, sizeof magic) != sizeof magic || std::string_view(magic, sizeof magic) != kFormFileMagic)
    throw ELmxMask("Wrong form file type.");
  const int16_t version = ReadI16(stream);
  CheckFormVersion(version, FileName);
  Form.ReadFromStream(stream, version);
  // The file holds names relative to its own folder, so they can be resolved only after reading
  // and only with that folder.
  Form.ResolvePaths(FolderOf(FileName));
  return version;
}

int16_t LoadFormFile(TLmxMask& Form, std::string_view FileName) {
  platform::RemoveStaleReplacements(std::string(FileName));
  std::string bytes;
  const auto result = platform::ReadRegularFile(FileName, kMaxFormFileSize, bytes);
  // Whatever the reason for the failure, the caller gets the code for ENOENT.
  if (result != platform::BoundedRead::Ok)
    throw platform::EInOutError(platform::ErrorFromErrno(ENOENT),
                                "Die Datei " + std::string(FileName) + " kann nicht gelesen werden.");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return ReadFormFileBytes(Form, std::span<const uint8_t>(data, bytes.size()), FileName);
}

// Form is not const because its paths are made relative for the time of writing. They are resolved
// again on success and on failure, so the caller goes on with usable names.
std::vector<uint8_t> FormFileBytes(TLmxMask& Form, std::string_view Folder) {
  ThvMemoryStream stream;
  stream.WriteBuffer(kFormFileMagic.data(), static_cast<int32_t>(kFormFileMagic.size()));
  WriteI16(stream, kFormVersion);
  Form.RelativizePaths(Folder);
  try {
    Form.WriteToStream(stream);
  } catch (...) {
    Form.ResolvePaths(Folder);
    throw;
  }
  Form.ResolvePaths(Folder);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

void SaveFormFile(TLmxMask& Form, std::string_view FileName) {
  const std::vector<uint8_t> bytes = FormFileBytes(Form, FolderOf(FileName));
  // What the reader would refuse never replaces a file it reads.
  try {
    // A throwaway form takes the trial read, so Form itself is not changed by it.
    TLmxMask check;
    ReadFormFileBytes(check, bytes, FileName);
  } catch (const platform::Exception& Error) {
    throw ELmxMask("Das Formular " + WithoutFolder(FileName) + " wäre nicht mehr lesbar: " + Error.what());
  }
  try {
    platform::WriteFileReplacing(std::string(FileName),
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const platform::EInOutError& Error) {
    // Passes on the error code together with the name of the form file.
    throw LmxWriteError(FileName, Error.ErrorCode());
  }
}

} // namespace nvx::forms
