#pragma once
// Base classes of the cipher framework: a hash function (`TDCP_hash`) and a
// cipher (`TDCP_cipher`), their exceptions, and the helpers every algorithm uses
// (XorBlock, NvxSecureWipe, the big-endian words of the block ciphers).
//
// A hash or cipher is unusable until Init. Wipe overwrites the key material and
// makes the object uninitialised again; destroying an object wipes it. Wiping
// goes through NvxSecureWipe, which the compiler cannot drop as a dead store.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"

// Raised by a hash used before Init: "Hash not initialized".
class EDCP_hash : public platform::Exception {
public:
  using Exception::Exception;
};

// Raised by a cipher given a bad key size: "Invalid key size".
class EDCP_cipher : public platform::Exception {
public:
  using Exception::Exception;
};

// Raised by a block cipher used before Init: "Cipher not initialized".
class EDCP_blockcipher : public EDCP_cipher {
public:
  using EDCP_cipher::EDCP_cipher;
};

inline constexpr const char* kDCPHashNotInitialized = "Hash not initialized";
inline constexpr const char* kDCPInvalidKeySize = "Invalid key size";
inline constexpr const char* kDCPCipherNotInitialized = "Cipher not initialized";

// A[i] = A[i] xor B[i] for i below Size.
void XorBlock(void* A, const void* B, size_t Size) noexcept;

// The 32-bit big-endian word at P, and its store.
inline uint32_t NvxLoadBE32(const uint8_t* P) noexcept {
  return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3];
}
inline void NvxStoreBE32(uint8_t* P, uint32_t V) noexcept {
  P[0] = static_cast<uint8_t>(V >> 24);
  P[1] = static_cast<uint8_t>(V >> 16);
  P[2] = static_cast<uint8_t>(V >> 8);
  P[3] = static_cast<uint8_t>(V);
}

// Overwrites Size bytes with Fill in a way the optimiser must keep, also right
// before the memory is freed.
void NvxSecureWipe(void* Buffer, size_t Size, uint8_t Fill = 0) noexcept;

// Base of the hash functions. The values of the class-level operations are those
// of the base; each algorithm overrides them.
class TDCP_hash {
public:
  TDCP_hash() = default;
  virtual ~TDCP_hash() = default;
  TDCP_hash(const TDCP_hash&) = delete;
  TDCP_hash& operator=(const TDCP_hash&) = delete;

  virtual int Id() const { return -1; }
  virtual std::string Algorithm() const { return {}; }
  // Digest size in bits.
  virtual int HashSize() const { return -1; }
  // Checks the algorithm against its published vectors on an object of its own.
  virtual bool SelfTest() const { return false; }

  virtual void Init() {}
  // Writes HashSize / 8 bytes to Digest.
  virtual void Final(void* Digest) { (void)Digest; }
  virtual void Wipe() {}
  virtual void Update(const void* Buffer, size_t Size) { (void)Buffer, (void)Size; }
  // Update over the bytes of Text.
  void UpdateStr(std::string_view Text) { Update(Text.data(), Text.size()); }

  bool Initialized() const noexcept { return initialized_; }

protected:
  bool initialized_ = false;
};

// Base of the ciphers. Init checks the key size; algorithms extend Init, Wipe,
// Reset, Encrypt and Decrypt.
class TDCP_cipher {
public:
  TDCP_cipher() = default;
  virtual ~TDCP_cipher() = default;
  TDCP_cipher(const TDCP_cipher&) = delete;
  TDCP_cipher& operator=(const TDCP_cipher&) = delete;

  virtual int Id() const { return -1; }
  virtual std::string Algorithm() const { return {}; }
  // Largest key in bits.
  virtual int MaxKeySize() const { return -1; }
  virtual bool SelfTest() const { return false; }

  // Size is the key size in bits: a multiple of 4 from 8 up to MaxKeySize, else
  // EDCP_cipher "Invalid key size". Wipes first when already initialised.
  // InitVector may be null; its use is the block ciphers'.
  virtual void Init(const void* Key, int Size, const void* InitVector);
  virtual void Wipe();
  virtual void Reset() {}
  virtual void Encrypt(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  virtual void Decrypt(const void* Input, void* Output, size_t Size) { (void)Input, (void)Output, (void)Size; }
  // Encrypt over a copy of the text's bytes, the result in Base64.
  virtual std::string EncryptString(std::string_view Text);
  // Base64-decode, then Decrypt.
  virtual std::string DecryptString(std::string_view Text);

  bool Initialized() const noexcept { return initialized_; }

protected:
  bool initialized_ = false;
};
