#pragma once
// Block ciphers and their chaining modes.
//
// `TDCP_blockcipher` runs the mode that CipherMode names (CBC by default) in
// Encrypt and Decrypt. The 64-bit and 128-bit bases keep the initialisation
// vector (IV) and the chaining value (CV) and implement the modes over any
// algorithm's EncryptECB and DecryptECB:
//
//   mode        each whole block                   last partial block of r bytes
//   CBC         C = E(P xor CV); CV = C            CV = E(CV); out = in xor CV[0..r)
//   CFBblock    CV = E(CV); C = P xor CV; CV = C   CV = E(CV); out = in xor CV[0..r)
//   OFB         CV = E(CV); out = in xor CV        the same over r bytes
//   CTR         out = in xor E(CV); CV = CV + 1    the same over r bytes
//   CFB8bit     per byte: out = in xor E(CV)[0]; CV shifts left one byte and
//               takes the ciphertext byte
//
// No mode pads: the output has as many bytes as the input, and Input and Output
// may be the same buffer. Encrypt and Decrypt advance CV; Reset returns it to IV.
// The CTR counter is the whole block read as one big-endian number.

#include <cstddef>
#include <cstdint>

#include "foundation/NvxDCPcrypt2.h"

enum TDCP_ciphermode : uint8_t { cmCBC = 0, cmCFB8bit = 1, cmCFBblock = 2, cmOFB = 3, cmCTR = 4 };

class TDCP_blockcipher : public TDCP_cipher {
public:
  TDCP_ciphermode CipherMode = cmCBC;

  // Block size in bits.
  virtual int BlockSize() const { return -1; }

  // Run the mode that CipherMode names.
  void Encrypt(const void* Input, void* Output, size_t Size) override;
  void Decrypt(const void* Input, void* Output, size_t Size) override;
  // CFB8bit over a copy of the text's bytes, then Base64; and back.
  std::string EncryptString(std::string_view Text) override;
  std::string DecryptString(std::string_view Text) override;

  // The algorithm's key schedule over Size bits of Key.
  virtual void SetKey(const void* Key, int Size) { (void)Key, (void)Size; }
  virtual void SetInitVector(const void* Value) { (void)Value; }
  // Copies CV (not IV) to Value.
  virtual void GetChainValue(void* Value) { (void)Value; }

  virtual void EncryptECB(const void* Input, void* Output) { (void)Input, (void)Output; }
  virtual void DecryptECB(const void* Input, void* Output) { (void)Input, (void)Output; }
  virtual void EncryptCBC(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void DecryptCBC(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void EncryptCFB8bit(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void DecryptCFB8bit(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void EncryptCFBblock(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void DecryptCFBblock(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void EncryptOFB(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void DecryptOFB(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void EncryptCTR(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void DecryptCTR(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
};

// The modes over blocks of N bytes; TDCP_blockcipher64 and TDCP_blockcipher128
// below are its two instances. An algorithm derives from one of them and adds
// SetKey, EncryptECB and DecryptECB.
template <size_t N>
class TDCP_blockcipherN : public TDCP_blockcipher {
public:
  TDCP_blockcipherN();
  ~TDCP_blockcipherN() override;

  int BlockSize() const override { return static_cast<int>(N * 8); }

  // The cipher's Init, then SetKey; IV = the first N bytes at InitVector, or
  // E(N zero bytes) when it is null; then Reset.
  void Init(const void* Key, int Size, const void* InitVector) override;
  // IV and CV become N bytes of 0xFF; then the base Wipe.
  void Wipe() override;
  // CV = IV.
  void Reset() override;
  void SetInitVector(const void* Value) override;
  void GetChainValue(void* Value) override;

  void EncryptCBC(const void* Input, void* Output, size_t Size) override;
  void DecryptCBC(const void* Input, void* Output, size_t Size) override;
  void EncryptCFB8bit(const void* Input, void* Output, size_t Size) override;
  void DecryptCFB8bit(const void* Input, void* Output, size_t Size) override;
  void EncryptCFBblock(const void* Input, void* Output, size_t Size) override;
  void DecryptCFBblock(const void* Input, void* Output, size_t Size) override;
  void EncryptOFB(const void* Input, void* Output, size_t Size) override;
  void DecryptOFB(const void* Input, void* Output, size_t Size) override;
  void EncryptCTR(const void* Input, void* Output, size_t Size) override;
  void DecryptCTR(const void* Input, void* Output, size_t Size) override;

protected:
  // Raises "Cipher not initialized" unless Init has run.
  void CheckInitialized() const;
  // The last partial block of CBC and CFBblock, both ways: CV = E(CV), then
  // the Size bytes (fewer than N, none at all doing nothing) XORed with CV.
  void PartialBlock(const uint8_t* Input, uint8_t* Output, size_t Size);

  alignas(16) uint8_t IV[N];
  alignas(16) uint8_t CV[N];

private:
  void WipeChain() noexcept;
  void Cfb8(const uint8_t* in, uint8_t* out, size_t size, bool encrypting);
  void KeyStream(const uint8_t* in, uint8_t* out, size_t size, bool counter);
};

extern template class TDCP_blockcipherN<8>;
extern template class TDCP_blockcipherN<16>;

using TDCP_blockcipher64 = TDCP_blockcipherN<8>;
using TDCP_blockcipher128 = TDCP_blockcipherN<16>;
