// The session's settings and file parameters on the server: 1013, 1039 and
// 1055 (the connection number first).

#include <cstring>

#include "api/remote/NvxRemoteSession.h"

// Sends two file sizes or a settings record to the server under the session's connection number,
// and reads the server's default settings back into a record of the same layout.
int16_t TNvxRemoteSession::SetFileParameters(int32_t IndexPageSize, int32_t BlobBlockSize) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::SetFileParameters, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteInt32(IndexPageSize);
    Out.WriteInt32(BlobBlockSize);
  });
}

int16_t TNvxRemoteSession::SetSessionSettings(const uint8_t* Settings) {
  if (Settings == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  // The block sent is longer than the caller's record. Zeroing it first gives the padding a
  // defined value, and copying just the field bytes avoids reading past the end of Settings.
  uint8_t block[kNvxSessionSettingsBytes] = {};
  std::memcpy(block, Settings, kNvxSessionSettingsFieldBytes);
  return ResultCommand<int16_t>(TNvxRemoteCommand::SetSessionSettings, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteBlock(block, kNvxSessionSettingsBytes);
  });
}

int16_t TNvxRemoteSession::GetDefaultSessionSettings(uint8_t* Settings) {
  if (Settings == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::GetDefaultSessionSettings, [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        // The caller's record holds the fields only: the padding stays behind.
        In.ReadBlock(Settings, kNvxSessionSettingsFieldBytes);
        return result;
      });
}
