// The test server's answers to a session's settings and file parameters.

#include <algorithm>
#include <array>

#include "api/remote/NvxRemoteCommands.h"
#include "api/session/NvxEngSession.h"
#include "tests/support/RemoteServerFields.h"
#include "tests/support/RemoteServerSession.h"

namespace nvxtest {

namespace {

using Cmd = TNvxRemoteCommand;
using namespace remotefields;

// Where the settings record keeps its private folder: 128 bytes, zero-ended.
constexpr size_t kPrivateFolderOffset = 257;
// Counts the closing zero, so 127 characters is the longest folder that fits.
constexpr size_t kPrivateFolderBytes = 128;

} // namespace

void RemoteServerSession::KeepPrivateFolder(uint8_t* Settings) const {
  const std::string folder = root_ + "/private";
  // Clearing the whole field first removes what the client put there and supplies the closing zero
  // for the copy.
  std::fill_n(Settings + kPrivateFolderOffset, kPrivateFolderBytes, uint8_t{0});
  // A folder too long is left out, not cut: "/private" adds 8 characters, so a root of 119 still
  // fits and one of 120 leaves the field empty.
  if (folder.size() < kPrivateFolderBytes) std::copy(folder.begin(), folder.end(), Settings + kPrivateFolderOffset);
}

void RemoteServerSession::RunSettings(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out) {
  switch (static_cast<Cmd>(Code)) {
  case Cmd::SetFileParameters: {
    const int32_t pageSize = In.ReadInt32(), blockSize = In.ReadInt32();
    return Out.WriteInt16(NvxSetFileParameters(session_, pageSize, blockSize));
  }
  case Cmd::SetSessionSettings: {
    std::vector<uint8_t> settings = ReadRecordBlock(In, kNvxSessionSettingsBytes);
    // Must stand between the read and the engine call, or the client's folder would reach the
    // session.
    KeepPrivateFolder(settings.data());
    return Out.WriteInt16(NvxSetSessionSettings(session_, settings.data()));
  }
  case Cmd::GetDefaultSessionSettings: {
    std::array<uint8_t, kNvxSessionSettingsBytes> settings{};
    const int16_t result = NvxGetDefaultSessionSettings(session_, settings.data());
    Out.WriteInt16(result);
    // After a failure the block is sent with length 0, so the answer keeps both fields.
    return Out.WriteBlock(settings.data(), result == 0 ? kNvxSessionSettingsBytes : 0);
  }
  default: return Out.WriteInt16(Api(TNvxApiCode::NotOnServer));
  }
}

} // namespace nvxtest
