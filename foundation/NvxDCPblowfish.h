#pragma once
// Blowfish (Schneier, 1993): 64-bit blocks, keys of 8 to 448 bits.

#include <cstdint>

#include "foundation/NvxDCPblockciphers.h"

class TDCP_blowfish : public TDCP_blockcipher64 {
public:
  TDCP_blowfish();
  ~TDCP_blowfish() override;

  int Id() const override { return 5; }
  std::string Algorithm() const override { return "Blowfish"; }
  int MaxKeySize() const override { return 448; }
  // Two published vectors, on an object of its own.
  bool SelfTest() const override;

  // The published key schedule over Size / 8 key bytes taken cyclically, four
  // at a time, most significant first.
  void SetKey(const void* Key, int Size) override;
  // The S-boxes and the P-array become 0xFF bytes; then the inherited Wipe.
  void Wipe() override;
  // One block, read as two big-endian 32-bit halves.
  void EncryptECB(const void* Input, void* Output) override;
  void DecryptECB(const void* Input, void* Output) override;
  // CBC without a call per block (same results as the base).
  void EncryptCBC(const void* Input, void* Output, size_t Size) override;
  void DecryptCBC(const void* Input, void* Output, size_t Size) override;

private:
  uint32_t F(uint32_t x) const noexcept;
  void EncryptHalves(uint32_t& left, uint32_t& right) const noexcept;
  void DecryptHalves(uint32_t& left, uint32_t& right) const noexcept;
  void WipeKey() noexcept;

  uint32_t SBox[4][256];
  uint32_t PBox[18];
};
