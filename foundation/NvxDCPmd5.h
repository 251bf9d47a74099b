#pragma once
// MD5 of RFC 1321. Table encryption turns a password into a 128-bit key with it;
// it is no longer a secure hash for anything else.

#include <cstdint>

#include "foundation/NvxDCPcrypt2.h"

class TDCP_md5 : public TDCP_hash {
public:
  TDCP_md5();
  ~TDCP_md5() override;

  int Id() const override { return 16; }
  std::string Algorithm() const override { return "MD5"; }
  int HashSize() const override { return 128; }
  // Runs the RFC 1321 suite on an object of its own.
  bool SelfTest() const override;

  // Wipe, then the standard initial chaining words.
  void Init() override;
  // Writes the 16-byte digest, then wipes: the object needs Init before its next use.
  void Final(void* Digest) override;
  // Zeroes the chaining words, the buffer and the counts.
  void Wipe() override;
  void Update(const void* Buffer, size_t Size) override;

private:
  void Compress(const uint8_t* block) noexcept;

  uint32_t LenHi = 0;  // bits hashed, high half
  uint32_t LenLo = 0;  // bits hashed, low half
  uint32_t Index = 0;  // bytes waiting in HashBuffer
  uint32_t CurrentHash[4] = {};
  uint8_t HashBuffer[64] = {};
};

// One-shot MD5 of Size bytes into the 16 bytes at Digest.
void NvxMD5(const void* Buffer, size_t Size, uint8_t Digest[16]);
