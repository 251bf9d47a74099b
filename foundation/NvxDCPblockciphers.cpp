/*
 * Runs the chaining modes of a block cipher over the EncryptECB and DecryptECB that an algorithm
 * supplies. Init sets the key and IV and copies IV to CV; each mode then reads and advances CV, so
 * a message must be decrypted from the same CV, and with the same division into calls, as it was
 * encrypted. Only CBC decryption uses DecryptECB; the other modes build their stream with
 * EncryptECB both ways. The mode routines check that Init has run.
 */
#include "foundation/NvxDCPblockciphers.h"

#include <cstring>

#include "foundation/NvxDCPbase64.h"

void TDCP_blockcipher::Encrypt(const void* Input, void* Output, size_t Size) {
  switch (CipherMode) {
    case cmCBC: EncryptCBC(Input, Output, Size); break;
    case cmCFB8bit: EncryptCFB8bit(Input, Output, Size); break;
    case cmCFBblock: EncryptCFBblock(Input, Output, Size); break;
    case cmOFB: EncryptOFB(Input, Output, Size); break;
    case cmCTR: EncryptCTR(Input, Output, Size); break;
  }
}

void TDCP_blockcipher::Decrypt(const void* Input, void* Output, size_t Size) {
  switch (CipherMode) {
    case cmCBC: DecryptCBC(Input, Output, Size); break;
    case cmCFB8bit: DecryptCFB8bit(Input, Output, Size); break;
    case cmCFBblock: DecryptCFBblock(Input, Output, Size); break;
    case cmOFB: DecryptOFB(Input, Output, Size); break;
    case cmCTR: DecryptCTR(Input, Output, Size); break;
  }
}

std::string TDCP_blockcipher::EncryptString(std::string_view Text) {
  std::string bytes(Text);
  // Uses CFB8bit whatever CipherMode says, and starts from the current CV without a reset.
  // DecryptString therefore needs CV to be where it was before this call.
  EncryptCFB8bit(bytes.data(), bytes.data(), bytes.size());
  return NvxBase64EncodeStr(bytes);
}

std::string TDCP_blockcipher::DecryptString(std::string_view Text) {
  std::string bytes = NvxBase64DecodeStr(Text);
  DecryptCFB8bit(bytes.data(), bytes.data(), bytes.size());
  return bytes;
}

template <size_t N>
TDCP_blockcipherN<N>::TDCP_blockcipherN() {
  WipeChain();
}

template <size_t N>
TDCP_blockcipherN<N>::~TDCP_blockcipherN() {
  WipeChain();
}

template <size_t N>
void TDCP_blockcipherN<N>::WipeChain() noexcept {
  // Both buffers are filled with 0xFF, in the constructor as well, so they never hold
  // indeterminate bytes.
  NvxSecureWipe(IV, N, 0xFF);
  NvxSecureWipe(CV, N, 0xFF);
}

template <size_t N>
void TDCP_blockcipherN<N>::CheckInitialized() const {
  if (!initialized_) throw EDCP_blockcipher(kDCPCipherNotInitialized);
}

template <size_t N>
void TDCP_blockcipherN<N>::Init(const void* Key, int Size, const void* InitVector) {
  // The order matters: SetKey must run before EncryptECB can derive IV, and the closing Reset
  // throws unless the object already counts as initialised.
  TDCP_blockcipher::Init(Key, Size, InitVector);
  SetKey(Key, Size);
  if (InitVector) {
    std::memcpy(IV, InitVector, N);
  } else {
    std::memset(IV, 0, N);
    EncryptECB(IV, IV);
  }
  Reset();
}

template <size_t N>
void TDCP_blockcipherN<N>::Wipe() {
  WipeChain();
  TDCP_blockcipher::Wipe();
}

template <size_t N>
void TDCP_blockcipherN<N>::Reset() {
  CheckInitialized();
  std::memcpy(CV, IV, N);
}

template <size_t N>
void TDCP_blockcipherN<N>::SetInitVector(const void* Value) {
  CheckInitialized();
  // Replaces IV itself, so later calls of Reset return to this value too, not to the one Init set.
  std::memcpy(IV, Value, N);
  Reset();
}

template <size_t N>
void TDCP_blockcipherN<N>::GetChainValue(void* Value) {
  CheckInitialized();
  std::memcpy(Value, CV, N);
}

template <size_t N>
void TDCP_blockcipherN<N>::PartialBlock(const uint8_t* Input, uint8_t* Output, size_t Size) {
  if (Size == 0) return;
  // Decryption also encrypts CV here, because both sides must XOR with the same bytes. In CBC and
  // CFBblock CV is the last ciphertext block on both sides, or the starting CV if there was no
  // whole block. With N = 8, 20 bytes make two whole blocks and 4 bytes for this step.
  EncryptECB(CV, CV);
  for (size_t i = 0; i < Size; ++i) Output[i] = Input[i] ^ CV[i];
}

// CBC; the partial last block is XORed with E(CV), both ways.
template <size_t N>
void TDCP_blockcipherN<N>::EncryptCBC(const void* Input, void* Output, size_t Size) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  size_t done = 0;
  for (; done + N <= Size; done += N) {
    // CV becomes the ciphertext block and is then copied out, so the input is read before Output
    // changes.
    XorBlock(CV, in + done, N);
    EncryptECB(CV, CV);
    std::memcpy(out + done, CV, N);
  }
  PartialBlock(in + done, out + done, Size - done);
}

template <size_t N>
void TDCP_blockcipherN<N>::DecryptCBC(const void* Input, void* Output, size_t Size) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  size_t done = 0;
  alignas(16) uint8_t cipher[N];
  alignas(16) uint8_t plain[N];
  for (; done + N <= Size; done += N) {
    std::memcpy(cipher, in + done, N);  // saved before Output, which may be Input, changes
    DecryptECB(cipher, plain);
    XorBlock(plain, CV, N);
    std::memcpy(out + done, plain, N);
    std::memcpy(CV, cipher, N);
  }
  PartialBlock(in + done, out + done, Size - done);
  // The local buffer still holds the last decrypted block.
  NvxSecureWipe(plain, N);
}

template <size_t N>
void TDCP_blockcipherN<N>::Cfb8(const uint8_t* in, uint8_t* out, size_t size, bool encrypting) {
  CheckInitialized();
  alignas(16) uint8_t stream[N];
  for (size_t i = 0; i < size; ++i) {
    // Each byte costs a whole block encryption, of which only the first byte is used.
    EncryptECB(CV, stream);
    const uint8_t x = in[i];
    const uint8_t y = x ^ stream[0];
    std::memmove(CV, CV + 1, N - 1);
    // The ciphertext byte enters CV in both directions: it is the result when encrypting and the
    // input when decrypting.
    CV[N - 1] = encrypting ? y : x;
    out[i] = y;
  }
}

template <size_t N>
void TDCP_blockcipherN<N>::EncryptCFB8bit(const void* Input, void* Output, size_t Size) {
  Cfb8(static_cast<const uint8_t*>(Input), static_cast<uint8_t*>(Output), Size, true);
}

template <size_t N>
void TDCP_blockcipherN<N>::DecryptCFB8bit(const void* Input, void* Output, size_t Size) {
  Cfb8(static_cast<const uint8_t*>(Input), static_cast<uint8_t*>(Output), Size, false);
}

template <size_t N>
void TDCP_blockcipherN<N>::EncryptCFBblock(const void* Input, void* Output, size_t Size) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  size_t done = 0;
  for (; done + N <= Size; done += N) {
    EncryptECB(CV, CV);
    XorBlock(CV, in + done, N);
    std::memcpy(out + done, CV, N);
  }
  PartialBlock(in + done, out + done, Size - done);
}

template <size_t N>
void TDCP_blockcipherN<N>::DecryptCFBblock(const void* Input, void* Output, size_t Size) {
  CheckInitialized();
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  size_t done = 0;
  alignas(16) uint8_t stream[N];
  for (; done + N <= Size; done += N) {
    EncryptECB(CV, stream);
    // The ciphertext goes into CV before the output is written, so decrypting in place does not
    // lose it.
    std::memcpy(CV, in + done, N);
    for (size_t i = 0; i < N; ++i) out[done + i] = CV[i] ^ stream[i];
  }
  PartialBlock(in + done, out + done, Size - done);
}

// OFB and CTR: the same key stream XORed in both directions.
template <size_t N>
void TDCP_blockcipherN<N>::KeyStream(const uint8_t* in, uint8_t* out, size_t size, bool counter) {
  CheckInitialized();
  alignas(16) uint8_t stream[N];
  for (size_t done = 0; done < size; done += N) {
    if (counter) {
      EncryptECB(CV, stream);
      // Adds 1 from the last byte backwards and stops at the first byte that does not wrap to 0:
      // an ending of 00 FF becomes 01 00. A counter of all FF returns to zero.
      for (size_t i = N; i-- > 0;) {
        if (++CV[i] != 0) break;
      }
    } else {
      EncryptECB(CV, CV);
      std::memcpy(stream, CV, N);
    }
    // The unused rest of a last stream block is dropped. With N = 16, 20 bytes use two blocks and
    // the next call starts with a third, so only lengths that are multiples of N can be split
    // across calls freely.
    const size_t n = size - done < N ? size - done : N;
    for (size_t i = 0; i < n; ++i) out[done + i] = in[done + i] ^ stream[i];
  }
}

template <size_t N>
void TDCP_blockcipherN<N>::EncryptOFB(const void* Input, void* Output, size_t Size) {
  KeyStream(static_cast<const uint8_t*>(Input), static_cast<uint8_t*>(Output), Size, false);
}

template <size_t N>
void TDCP_blockcipherN<N>::DecryptOFB(const void* Input, void* Output, size_t Size) {
  KeyStream(static_cast<const uint8_t*>(Input), static_cast<uint8_t*>(Output), Size, false);
}

template <size_t N>
void TDCP_blockcipherN<N>::EncryptCTR(const void* Input, void* Output, size_t Size) {
  KeyStream(static_cast<const uint8_t*>(Input), static_cast<uint8_t*>(Output), Size, true);
}

template <size_t N>
void TDCP_blockcipherN<N>::DecryptCTR(const void* Input, void* Output, size_t Size) {
  KeyStream(static_cast<const uint8_t*>(Input), static_cast<uint8_t*>(Output), Size, true);
}

// The header declares these two instances extern, and the member bodies are visible only here, so
// another block size needs its own line.
template class TDCP_blockcipherN<8>;
template class TDCP_blockcipherN<16>;
