#pragma once
// A collation driver: a shared library that orders text for a session whose
// tables name a collation other than the built-in one.
//
// The library is the file "NvxLDr60.<name>" in the program's driver folder. It
// exports, with the C calling convention:
//   int32_t GetVersion();                                   600 or more
//   int32_t CompareStrL(const char* A, const char* B,        code page 1252
//                       int32_t LengthA, int32_t LengthB, int32_t Flags);
//   int32_t CompareStrW(const char16_t* A, const char16_t* B, UTF-16
//                       int32_t LengthA, int32_t LengthB, int32_t Flags);
// The compares answer below 0, 0 or above 0; Flags bit 0 compares with regard to
// case, bit 1 makes a trailing "*" in B a prefix match.
//
// Loading a library runs its code, and collation names come from table files.
// So a driver is looked for only in the driver folder that the program names,
// never beside a database, and only under a plain name (letters, digits and
// "_"), so that a name can never reach another folder.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/NvxErrors.h"
#include "platform/DynamicLibrary.h"

class TNvxCollationDriver {
public:
  using TGetVersion = int32_t (*)();
  using TCompareStrL = int32_t (*)(const char* A, const char* B, int32_t LengthA, int32_t LengthB, int32_t Flags);
  using TCompareStrW = int32_t (*)(const char16_t* A, const char16_t* B, int32_t LengthA, int32_t LengthB,
                                   int32_t Flags);

  static constexpr std::string_view kFilePrefix = "NvxLDr60.";
  static constexpr int32_t kMinVersion = 600;
  static constexpr size_t kMaxNameLength = 64;

  // Load results.
  static constexpr int16_t kLoaded = 0;
  // A refused name, no file, no entry point, or a driver too old.
  static constexpr int16_t kNotLoaded = -NvxErr::LanguageDriverNotFound;
  // The driver does not compare.
  static constexpr int16_t kSelfTestFailed = -NvxErr::LanguageDriverUnsupported;

  // How a load went, beyond its result: whether the name belongs in the error
  // argument (a refused name or a driver that is too old).
  struct TLoadResult {
    int16_t Result = kNotLoaded;
    bool NameForErrorText = false;
  };

  TNvxCollationDriver(const TNvxCollationDriver&) = delete;
  TNvxCollationDriver& operator=(const TNvxCollationDriver&) = delete;

  // True for 1 to 64 characters, each a letter A-Z or a-z, a digit or "_".
  static bool IsValidName(std::string_view Name) noexcept;
  // The driver file of Name in DriverDir (which ends in a separator); a
  // relative DriverDir lies beside the program (empty when its folder is unknown).
  static std::string FileName(std::string_view DriverDir, std::string_view Name);

  // Loads the driver Name from DriverDir and runs its self-test (CompareStrL and
  // CompareStrW of "a" and "b" must answer -1 or more). Driver is set only on
  // success. DriverDir is code page 1252 text.
  static TLoadResult Load(std::string_view DriverDir, std::string_view Name,
                          std::unique_ptr<TNvxCollationDriver>& Driver);

  int32_t Version() const noexcept { return getVersion_(); }
  int32_t CompareL(const char* A, const char* B, int32_t LengthA, int32_t LengthB, int32_t Flags) const noexcept {
    return compareL_(A, B, LengthA, LengthB, Flags);
  }
  int32_t CompareW(const char16_t* A, const char16_t* B, int32_t LengthA, int32_t LengthB,
                   int32_t Flags) const noexcept {
    return compareW_(A, B, LengthA, LengthB, Flags);
  }

private:
  TNvxCollationDriver(platform::DynamicLibrary Library, TGetVersion GetVersion, TCompareStrL CompareL,
                      TCompareStrW CompareW) noexcept;

  platform::DynamicLibrary library_;
  TGetVersion getVersion_;
  TCompareStrL compareL_;
  TCompareStrW compareW_;
};
