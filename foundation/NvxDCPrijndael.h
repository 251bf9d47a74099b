#pragma once
// Rijndael with 128-bit blocks; with a 128-bit key it is AES-128 of FIPS 197.
//
// Where the processor has AES instructions the blocks go through them; the
// portable table-driven code gives the same results everywhere else. Both use
// the same round-key schedules.

#include <cstdint>

#include "foundation/NvxDCPblockciphers.h"

// Which code runs the rounds: the processor's AES instructions when present
// (Auto), or always the portable code.
enum class TNvxAesEngine : uint8_t { Auto, Portable };

class TDCP_rijndael : public TDCP_blockcipher128 {
public:
  explicit TDCP_rijndael(TNvxAesEngine Engine = TNvxAesEngine::Auto);
  ~TDCP_rijndael() override;

  int Id() const override { return 9; }
  std::string Algorithm() const override { return "Rijndael"; }
  int MaxKeySize() const override { return 256; }
  // FIPS 197 Appendix C, on an object of its own.
  bool SelfTest() const override;

  // Size / 8 key bytes into a 32-byte zero-filled area; 10 rounds over 4 key
  // words up to 135 bits, 14 rounds over 8 words above 199 bits, else 12 rounds
  // over 6 words; then the key expansion and the inverse schedule.
  void SetKey(const void* Key, int Size) override;
  // Zeroes the round count and both schedules; then the inherited Wipe.
  void Wipe() override;
  void EncryptECB(const void* Input, void* Output) override;
  void DecryptECB(const void* Input, void* Output) override;

  // Whole-buffer CBC without a call per block (same results as the base);
  // decryption runs four blocks side by side on the AES instructions.
  void EncryptCBC(const void* Input, void* Output, size_t Size) override;
  void DecryptCBC(const void* Input, void* Output, size_t Size) override;

  // True when this object runs on the processor's AES instructions.
  bool UsesHardware() const noexcept { return hardware_; }
  // True when the processor offers AES instructions.
  static bool HardwareAvailable() noexcept;

private:
  void WipeKey() noexcept;

  uint32_t NumRounds = 0;
  // Round keys as bytes, in the order FIPS 197 lists them. The decryption
  // schedule is that of the equivalent inverse cipher: reversed, with
  // InvMixColumns applied to every round key but the outer two.
  alignas(16) uint8_t rk[15][16];
  alignas(16) uint8_t drk[15][16];
  bool hardware_;
};
