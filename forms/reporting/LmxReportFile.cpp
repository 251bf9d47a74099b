// Report files: reading every version's body and writing version 59.

#include "forms/reporting/LmxReportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/model/LmxMaskIO.h"
#include "foundation/hvUtils.h"
#include "platform/BoundedRead.h"
#include "platform/LastError.h"
#include "platform/image/PictureEnd.h"

namespace nvx::reporting {

using namespace forms::io;

namespace {

// Variables of an old report read at most (the count is an int16).
constexpr int16_t kMaxReportVariables = 4096;

int64_t BytesLeft(platform::Stream& Stream) { return Stream.GetSize() - Stream.Position(); }

// Leaves the stream at its end. The cast to int32_t holds because ReadReportFileBytes refuses more
// than kMaxReportFileSize bytes, which is 32 MiB.
std::vector<uint8_t> ReadRest(platform::Stream& Stream) {
  std::vector<uint8_t> rest(static_cast<size_t>(std::max<int64_t>(0, BytesLeft(Stream))));
  if (!rest.empty()) Stream.ReadBuffer(rest.data(), static_cast<int32_t>(rest.size()));
  return rest;
}

// A placeable metafile stored without a length: up to the end its header marks.
std::vector<uint8_t> ReadStoredMetafile(platform::Stream& Stream) {
  const int64_t start = Stream.Position();
  std::vector<uint8_t> rest = ReadRest(Stream);
  const auto end = platform::image::FindPictureEnd(platform::image::TPictureFormat::Metafile, rest);
  // Without an end the fields behind the picture cannot be found, so reading stops here.
  if (!end) throw platform::EReadError();
  rest.resize(*end);
  // ReadRest has consumed everything, so the position goes back to just behind the picture. A
  // start of 200 and a length of 1500 give 1700.
  Stream.SetPosition(start + static_cast<int64_t>(*end));
  return rest;
}

ThvReportBackground ReadBackground(platform::Stream& Stream) {
  ThvReportBackground background;
  if (ReadU8(Stream) == 0) {
    // The name must be read although it is dropped, or the next field would start in the middle of
    // it.
    ReadStr(Stream);  // a file name of old versions, not used
    return background;
  }
  switch (ReadI32(Stream)) {
  case 0:
    break;
  case 1:
    background = {TReportBackgroundKind::Bitmap, forms::ReadStoredBitmap(Stream)};
    break;
  case 4:
    background = {TReportBackgroundKind::Metafile, ReadStoredMetafile(Stream)};
    break;
  default:
    // The length of an unknown kind is not known, so it cannot be skipped to reach the fields
    // after it.
    throw EReportFile(std::string(kMsgBackgroundKind));
  }
  return background;
}

// The order of the reads is the file format; moving one shifts all that follow. Order and
// selection go into Content, where later versions keep them too, and the rest into the layout.
std::unique_ptr<ThvOldReportLayout> ReadOldLayout(platform::Stream& Stream, ThvReportFileContent& Content) {
  auto old = std::make_unique<ThvOldReportLayout>();
  old->ReportName = ReadStr(Stream);
  old->OldValue1 = ReadI16(Stream);
  old->PageWidth = ReadI32(Stream);
  old->PageHeight = ReadI32(Stream);
  old->Orientation = ReadI16(Stream);
  old->MarginLeft = ReadI32(Stream);
  old->MarginTop = ReadI32(Stream);
  old->MarginRight = ReadI32(Stream);
  old->MarginBottom = ReadI32(Stream);
  old->ColumnCount = ReadI16(Stream);
  old->ColumnGap = ReadI32(Stream);
  old->OldValue2 = ReadI32(Stream);
  old->OldValue3 = ReadI16(Stream);
  Content.Order = ReadStr(Stream);
  Content.Selection = ReadStr(Stream);
  old->Background = ReadBackground(Stream);
  old->BackgroundColor = ReadI32(Stream);
  const int16_t count = ReadI16(Stream);
  // Checked before the loop, so a damaged count fails at once instead of reading on through
  // unrelated bytes.
  if (count < 0 || count > kMaxReportVariables) throw platform::EReadError();
  for (int16_t i = 0; i < count; ++i) {
    ThvReportVariable variable;
    variable.Name = ReadStr(Stream);
    variable.Kind = ReadU8(Stream);
    old->Variables.push_back(std::move(variable));
  }
  old->Layout = std::make_unique<forms::TLmxMask>();
  // The form model comes last and reads from the same stream. Bytes left after it are not looked
  // at.
  old->Layout->ReadFromStream(Stream, kOldReportVersion);
  return old;
}

// Takes the error number as a parameter because calls made in between, such as unlink, may change
// errno.
[[noreturn]] void RaiseWriteError(int Errno, std::string_view FileName) {
  throw platform::EInOutError(platform::ErrorFromErrno(Errno), "Die Datei " + std::string(FileName) +
                                                                   " kann nicht geschrieben werden: " +
                                                                   std::strerror(Errno));
}

// A bare name gives ".", so the temporary file lands in the current folder. "/a.ber" gives an
// empty string, which becomes the root once the caller adds its slash.
std::string FolderOfFile(std::string_view FileName) {
  const size_t slash = FileName.find_last_of('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(FileName.substr(0, slash));
}

} // namespace

ThvReportFileContent ReadReportFileBytes(std::span<const uint8_t> Bytes) {
  // Comes first because the int32_t casts further down rely on this limit.
  if (Bytes.size() > static_cast<size_t>(kMaxReportFileSize)) throw platform::EReadError();
  // The length is tested before the comparison, which would otherwise read past the end of a short
  // input.
  if (Bytes.size() < kReportFileMagic.size() ||
      !std::equal(kReportFileMagic.begin(), kReportFileMagic.end(), Bytes.begin()))
    throw EReportFile(std::string(kMsgUnknownReportType));
  ThvMemoryStream stream;
  if (!Bytes.empty()) stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  stream.SetPosition(static_cast<int64_t>(kReportFileMagic.size()));
  ThvReportFileContent content;
  content.Version = ReadI16(stream);
  if (content.Version < kOldReportVersion) throw EReportFile(std::string(kMsgReportTooOld));
  // A file that ends after its version (the new-report template) is an empty report.
  if (BytesLeft(stream) == 0) return content;
  // A version 43 file without a body has already returned above, so OldLayout can be null even for
  // this version.
  if (content.Version == kOldReportVersion) {
    content.OldLayout = ReadOldLayout(stream, content);
    return content;
  }
  // For versions 44 to 55 both strings stay empty and the engine's stream starts right after the
  // version.
  if (content.Version >= kFirstVersionWithStrings) {
    content.Order = ReadStr(stream);
    content.Selection = ReadStr(stream);
  }
  content.EngineStream = ReadRest(stream);
  return content;
}

// Must write the fields in the order in which ReadReportFileBytes reads them. An empty engine
// stream adds nothing and is read back as empty.
std::vector<uint8_t> ReportFileBytes(std::string_view Order, std::string_view Selection,
                                     std::span<const uint8_t> EngineStream) {
  ThvMemoryStream stream;
  stream.WriteBuffer(kReportFileMagic.data(), static_cast<int32_t>(kReportFileMagic.size()));
  WriteI16(stream, kReportFileVersion);
  WriteStr(stream, Order);
  WriteStr(stream, Selection);
  if (!EngineStream.empty()) stream.WriteBuffer(EngineStream.data(), static_cast<int32_t>(EngineStream.size()));
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

std::vector<uint8_t> ReadReportFile(std::string_view FileName) {
  std::string bytes;
  const auto result = platform::ReadRegularFile(FileName, kMaxReportFileSize, bytes);
  // Every failure other than an oversized file is reported with the code for a missing file.
  if (result != platform::BoundedRead::Ok)
    throw platform::EInOutError(platform::ErrorFromErrno(result == platform::BoundedRead::TooLarge ? EFBIG : ENOENT),
                                "Die Datei " + std::string(FileName) + " kann nicht gelesen werden.");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteReportFile(std::string_view FileName, std::span<const uint8_t> Bytes) {
  // The temporary file lies in the target's folder because rename cannot move a file to another
  // file system.
  std::string pattern = FolderOfFile(FileName) + "/.nvxreport-XXXXXX";
  // mkstemp replaces the X characters in pattern itself, so pattern names the real file for rename
  // and unlink.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) RaiseWriteError(errno, FileName);
  size_t done = 0;
  int error = 0;
  while (done < Bytes.size() && error == 0) {
    const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
    // An interrupted write is not an error: done stays as it is and the loop tries again. A
    // partial write goes on from the new offset.
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // mkstemp creates the file for its owner alone; this lets other users read the report.
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  // The data must reach the disk before the rename, or a crash could leave the report's name on an
  // incomplete file.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Closes the file after an earlier error too, but keeps that first error for the message.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(pattern.c_str(), std::string(FileName).c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(pattern.c_str());
    RaiseWriteError(error, FileName);
  }
}

} // namespace nvx::reporting
