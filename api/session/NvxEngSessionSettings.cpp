/*
 * Converts the session settings to and from their fixed byte block, field by field at the offsets
 * the struct declares. WriteTo and ReadFrom mirror each other, so a field added to one belongs in
 * the other too.
 */
#include "api/session/NvxEngSessionSettings.h"

#include <algorithm>

#include "api/frame/NvxEngFields.h"
#include "foundation/hvMemory.h"

using nvx::api::GetText;
using nvx::api::PutText;

void TNvxSessionSettings::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  // Clearing first gives the padding bytes 385 to 387, which no field below covers, a defined
  // value instead of whatever the caller's block held.
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutText(Bytes.subspan(kHostText1Offset, kHostTextField), HostText1);
  PutText(Bytes.subspan(kPrivateDirOffset, kPrivateDirField), PrivateDir);
  ThvMemory::WriteInteger(Bytes.data(), kConnectionNumberOffset, ConnectionNumber);
  PutText(Bytes.subspan(kConnectionNameOffset, kConnectionNameField), ConnectionName);
  PutText(Bytes.subspan(kHostText2Offset, kHostTextField), HostText2);
}

TNvxSessionSettings TNvxSessionSettings::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxSessionSettings settings;
  settings.HostText1 = GetText(Bytes.subspan(kHostText1Offset, kHostTextField));
  settings.PrivateDir = GetText(Bytes.subspan(kPrivateDirOffset, kPrivateDirField));
  settings.ConnectionNumber = ThvMemory::ReadInteger(Bytes.data(), kConnectionNumberOffset);
  settings.ConnectionName = GetText(Bytes.subspan(kConnectionNameOffset, kConnectionNameField));
  settings.HostText2 = GetText(Bytes.subspan(kHostText2Offset, kHostTextField));
  return settings;
}
