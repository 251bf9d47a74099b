/*
 * Shared plumbing for the ciphers and hashes: block xor, wiping that survives optimisation, and
 * the base cipher's key-size check, initialised flag and Base64 string wrappers, which go through
 * the virtual Encrypt and Decrypt.
 */
#include "foundation/NvxDCPcrypt2.h"

#include <cstring>

#include "foundation/NvxDCPbase64.h"

void XorBlock(void* A, const void* B, size_t Size) noexcept {
  auto* a = static_cast<uint8_t*>(A);
  const auto* b = static_cast<const uint8_t*>(B);
  for (size_t i = 0; i < Size; ++i) a[i] ^= b[i];
}

void NvxSecureWipe(void* Buffer, size_t Size, uint8_t Fill) noexcept {
  if (Size == 0) return;
  if (Fill == 0) {
    explicit_bzero(Buffer, Size);
    return;
  }
  volatile uint8_t* p = static_cast<volatile uint8_t*>(Buffer);
  for (size_t i = 0; i < Size; ++i) p[i] = Fill;
}

void TDCP_cipher::Init(const void* Key, int Size, const void* InitVector) {
  (void)Key, (void)InitVector;
  // The wipe precedes the size check, so a rejected size still costs an initialised object its old
  // key.
  if (initialized_) Wipe();
  // The key schedules take Size div 8 bytes, so at least one whole byte is needed.
  if (Size < 8 || Size % 4 != 0 || Size > MaxKeySize()) throw EDCP_cipher(kDCPInvalidKeySize);
  initialized_ = true;
}

void TDCP_cipher::Wipe() { initialized_ = false; }

std::string TDCP_cipher::EncryptString(std::string_view Text) {
  std::string bytes(Text);
  // Input and Output are the same buffer here, so an Encrypt override has to work in place.
  Encrypt(bytes.data(), bytes.data(), bytes.size());
  return NvxBase64EncodeStr(bytes);
}

std::string TDCP_cipher::DecryptString(std::string_view Text) {
  std::string bytes = NvxBase64DecodeStr(Text);
  Decrypt(bytes.data(), bytes.data(), bytes.size());
  return bytes;
}
