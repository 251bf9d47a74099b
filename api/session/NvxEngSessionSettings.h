#pragma once
// TNvxSessionSettings: a session's settings as the engine interface passes
// them, a 690-byte little-endian block (NvxGetDefaultSessionSettings,
// NvxSetSessionSettings). Texts are code page 1252, NUL-terminated in their
// fields.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct TNvxSessionSettings {
  static constexpr size_t kSize = 690;
  static constexpr size_t kHostText1Offset = 0;
  static constexpr size_t kHostTextField = 257;
  static constexpr size_t kPrivateDirOffset = 257;
  static constexpr size_t kPrivateDirField = 128;
  static constexpr size_t kConnectionNumberOffset = 388; // after 3 bytes of padding
  static constexpr size_t kConnectionNameOffset = 392;
  static constexpr size_t kConnectionNameField = 41;
  static constexpr size_t kHostText2Offset = 433;

  // Kept with the session for the host; "AUTO" by default.
  std::string HostText1{"AUTO"};
  // The folder of temporary files; empty: the system's temporary folder.
  std::string PrivateDir;
  // Identifies the session in lock files and log names; 0: drawn at random.
  int32_t ConnectionNumber = 0;
  // The name the session is listed under in lock files.
  std::string ConnectionName{"Undefined"};
  std::string HostText2;

  // The 690 bytes; texts longer than their field are cut.
  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  // Texts end at their first NUL, or at the end of their field.
  static TNvxSessionSettings ReadFrom(std::span<const uint8_t, kSize> Bytes);

  friend bool operator==(const TNvxSessionSettings&, const TNvxSessionSettings&) = default;
};
static_assert(TNvxSessionSettings::kPrivateDirOffset + TNvxSessionSettings::kPrivateDirField + 3 ==
              TNvxSessionSettings::kConnectionNumberOffset);
static_assert(TNvxSessionSettings::kConnectionNameOffset + TNvxSessionSettings::kConnectionNameField ==
              TNvxSessionSettings::kHostText2Offset);
static_assert(TNvxSessionSettings::kHostText2Offset + TNvxSessionSettings::kHostTextField ==
              TNvxSessionSettings::kSize);
