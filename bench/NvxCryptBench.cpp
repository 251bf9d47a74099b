// Table encryption's workload: CBC over 4 KiB pages, the chain reset before
// each page. Our Rijndael (with the processor's AES instructions and portable)
// and Blowfish beside OpenSSL's EVP ciphers on the same pages, encrypting
// (range(0) 0) and decrypting (1). Both sides run in each iteration in
// alternating order; the counters give each side's time per page and
// "vs_openssl", OpenSSL's time over ours (above 1 = ours is faster).

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/BenchCompare.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxDCPblowfish.h"
#include "foundation/NvxDCPrijndael.h"

namespace crypt_bench {

constexpr size_t kPage = 4096;
constexpr int kPagesPerRound = 64;

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

std::vector<uint8_t> Pages() {
  std::vector<uint8_t> data(kPage * kPagesPerRound);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  return data;
}

// Blowfish lives in OpenSSL's legacy provider.
void LoadOpenSslProviders() {
  static const bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") && OSSL_PROVIDER_load(nullptr, "default");
  if (!loaded) throw std::runtime_error("OpenSSL providers not available");
}

class OpenSslCbc {
public:
  OpenSslCbc(const EVP_CIPHER* cipher, const uint8_t* iv, bool decrypt) : ctx_(EVP_CIPHER_CTX_new()) {
    std::memcpy(iv_, iv, EVP_CIPHER_get_iv_length(cipher));
    if (!EVP_CipherInit_ex(ctx_.get(), cipher, nullptr, kKey, iv_, decrypt ? 0 : 1)) throw std::runtime_error("EVP init");
    EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
  }
  void Page(const uint8_t* in, uint8_t* out) {
    int written = 0;
    EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, nullptr, iv_, -1); // restart the chain, as per record
    EVP_CipherUpdate(ctx_.get(), out, &written, in, static_cast<int>(kPage));
  }

private:
  struct Free {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, Free> ctx_;
  uint8_t iv_[16] = {};
};

class Ours {
public:
  Ours(std::unique_ptr<TDCP_blockcipher> cipher, bool decrypt) : cipher_(std::move(cipher)), decrypt_(decrypt) {
    cipher_->Init(kKey, 128, nullptr);
  }
  void Page(const uint8_t* in, uint8_t* out) {
    cipher_->Reset();
    if (decrypt_)
      cipher_->Decrypt(in, out, kPage);
    else
      cipher_->Encrypt(in, out, kPage);
  }
  void Iv(uint8_t* iv) { cipher_->GetChainValue(iv); }

private:
  std::unique_ptr<TDCP_blockcipher> cipher_;
  bool decrypt_;
};

std::unique_ptr<TDCP_blockcipher> MakeRijndael(bool hardware) {
  return std::make_unique<TDCP_rijndael>(hardware ? TNvxAesEngine::Auto : TNvxAesEngine::Portable);
}

template <class Cipher>
void AllPages(Cipher& cipher, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  for (size_t p = 0; p < in.size(); p += kPage) cipher.Page(in.data() + p, out.data() + p);
}

// Both sides on the same pages (plain text, or our cipher text to decrypt);
// their output is compared once so that the ratio compares equal work.
void RunRatio(benchmark::State& state, const std::function<std::unique_ptr<TDCP_blockcipher>()>& make,
              const EVP_CIPHER* evp) {
  const bool decrypt = state.range(0) == 1;
  Ours ours(make(), decrypt);
  uint8_t iv[16];
  ours.Iv(iv);
  OpenSslCbc theirs(evp, iv, decrypt);
  const std::vector<uint8_t> plain = Pages();
  std::vector<uint8_t> in = plain, a(in.size()), b(in.size());
  if (decrypt) {
    Ours encrypting(make(), false);
    AllPages(encrypting, plain, in);
  }
  AllPages(ours, in, a);
  AllPages(theirs, in, b);
  if (a != b || (decrypt && a != plain)) return state.SkipWithError("our output differs from OpenSSL's");
  nvxbench::RunRotating(state, kPagesPerRound, {"", [&](int64_t) { AllPages(ours, in, a); }},
                        {{"openssl", [&](int64_t) { AllPages(theirs, in, b); }}});
  benchmark::DoNotOptimize(a.data());
  benchmark::DoNotOptimize(b.data());
}

void BM_CryptRijndaelCbc4K(benchmark::State& state) {
  state.SetLabel(TDCP_rijndael::HardwareAvailable() ? "AES instructions" : "no AES instructions: portable code");
  RunRatio(state, [] { return MakeRijndael(true); }, EVP_aes_128_cbc());
}
BENCHMARK(BM_CryptRijndaelCbc4K)->ArgName("decrypt")->Arg(0)->Arg(1)->Apply(nvxbench::Comparison);

void BM_CryptRijndaelPortableCbc4K(benchmark::State& state) {
  RunRatio(state, [] { return MakeRijndael(false); }, EVP_aes_128_cbc());
}
BENCHMARK(BM_CryptRijndaelPortableCbc4K)->ArgName("decrypt")->Arg(0)->Arg(1)->Apply(nvxbench::Comparison);

void BM_CryptBlowfishCbc4K(benchmark::State& state) {
  LoadOpenSslProviders();
  RunRatio(state, [] { return std::make_unique<TDCP_blowfish>(); }, EVP_bf_cbc());
}
BENCHMARK(BM_CryptBlowfishCbc4K)->ArgName("decrypt")->Arg(0)->Arg(1)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary({
    {"BM_CryptRijndaelCbc4K/decrypt:0", "vs_openssl", "OpenSSL", "AES-128-CBC encryption of 4 KB pages"},
    {"BM_CryptRijndaelCbc4K/decrypt:1", "vs_openssl", "OpenSSL", "AES-128-CBC decryption of 4 KB pages"},
});

} // namespace crypt_bench
