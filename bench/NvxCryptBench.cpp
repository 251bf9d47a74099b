// Table encryption's workload: CBC over 4 KiB pages, the chain reset before
// each page. Our Rijndael (processor instructions and portable code) and
// Blowfish run beside OpenSSL's EVP ciphers on the same data in the same run.
// The *Ratio benchmarks time both sides page by page and report the counter
// "ours_vs_openssl" (our throughput / OpenSSL's; 1 = as fast, 0.33 = 3x slower).

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/NvxDCPblowfish.h"
#include "foundation/NvxDCPrijndael.h"

namespace {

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
  OpenSslCbc(const EVP_CIPHER* cipher, const uint8_t* iv) : ctx_(EVP_CIPHER_CTX_new()) {
    std::memcpy(iv_, iv, EVP_CIPHER_get_iv_length(cipher));
    if (!EVP_EncryptInit_ex(ctx_.get(), cipher, nullptr, kKey, iv_)) throw std::runtime_error("EVP init");
    EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
  }
  void EncryptPage(const uint8_t* in, uint8_t* out) {
    int written = 0;
    EVP_EncryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, iv_);  // restart the chain, as per record
    EVP_EncryptUpdate(ctx_.get(), out, &written, in, static_cast<int>(kPage));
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
  explicit Ours(std::unique_ptr<TDCP_blockcipher> cipher) : cipher_(std::move(cipher)) {
    cipher_->Init(kKey, 128, nullptr);
  }
  void EncryptPage(const uint8_t* in, uint8_t* out) {
    cipher_->Reset();
    cipher_->Encrypt(in, out, kPage);
  }
  void Iv(uint8_t* iv) { cipher_->GetChainValue(iv); }

private:
  std::unique_ptr<TDCP_blockcipher> cipher_;
};

std::unique_ptr<TDCP_blockcipher> MakeRijndael(bool hardware) {
  return std::make_unique<TDCP_rijndael>(hardware ? TNvxAesEngine::Auto : TNvxAesEngine::Portable);
}

template <class Cipher>
void EncryptPages(benchmark::State& state, Cipher& cipher) {
  const std::vector<uint8_t> in = Pages();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    for (size_t p = 0; p < in.size(); p += kPage) cipher.EncryptPage(in.data() + p, out.data() + p);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_CryptRijndaelCbc4K(benchmark::State& state) {
  Ours cipher(MakeRijndael(true));
  state.SetLabel(TDCP_rijndael::HardwareAvailable() ? "AES instructions" : "portable");
  EncryptPages(state, cipher);
}
BENCHMARK(BM_CryptRijndaelCbc4K);

void BM_CryptRijndaelPortableCbc4K(benchmark::State& state) {
  Ours cipher(MakeRijndael(false));
  EncryptPages(state, cipher);
}
BENCHMARK(BM_CryptRijndaelPortableCbc4K);

void BM_CryptOpenSslAes128Cbc4K(benchmark::State& state) {
  const uint8_t iv[16] = {};
  OpenSslCbc cipher(EVP_aes_128_cbc(), iv);
  EncryptPages(state, cipher);
}
BENCHMARK(BM_CryptOpenSslAes128Cbc4K);

void BM_CryptBlowfishCbc4K(benchmark::State& state) {
  Ours cipher(std::make_unique<TDCP_blowfish>());
  EncryptPages(state, cipher);
}
BENCHMARK(BM_CryptBlowfishCbc4K);

void BM_CryptOpenSslBlowfishCbc4K(benchmark::State& state) {
  LoadOpenSslProviders();
  const uint8_t iv[8] = {};
  OpenSslCbc cipher(EVP_bf_cbc(), iv);
  EncryptPages(state, cipher);
}
BENCHMARK(BM_CryptOpenSslBlowfishCbc4K);

// Both sides on the same pages, alternating, each timed on its own; the output
// of the two is compared once so that the ratio compares equal work.
void RunRatio(benchmark::State& state, Ours& ours, const EVP_CIPHER* evp) {
  uint8_t iv[16];
  ours.Iv(iv);
  OpenSslCbc theirs(evp, iv);
  const std::vector<uint8_t> in = Pages();
  std::vector<uint8_t> a(in.size()), b(in.size());
  for (size_t p = 0; p < in.size(); p += kPage) {
    ours.EncryptPage(in.data() + p, a.data() + p);
    theirs.EncryptPage(in.data() + p, b.data() + p);
  }
  if (a != b) {
    state.SkipWithError("our output differs from OpenSSL's");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, theirTime{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t p = 0; p < in.size(); p += kPage) ours.EncryptPage(in.data() + p, a.data() + p);
    auto t1 = Clock::now();
    for (size_t p = 0; p < in.size(); p += kPage) theirs.EncryptPage(in.data() + p, b.data() + p);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    oursTime += t1 - t0;
    theirTime += t2 - t1;
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(in.size());
  const double oursSeconds = std::chrono::duration<double>(oursTime).count();
  const double theirSeconds = std::chrono::duration<double>(theirTime).count();
  state.counters["ours_MBps"] = bytes / oursSeconds / 1e6;
  state.counters["openssl_MBps"] = bytes / theirSeconds / 1e6;
  state.counters["ours_vs_openssl"] = theirSeconds / oursSeconds;
}

void BM_CryptRijndaelRatio(benchmark::State& state) {
  Ours ours(MakeRijndael(true));
  RunRatio(state, ours, EVP_aes_128_cbc());
}
BENCHMARK(BM_CryptRijndaelRatio);

void BM_CryptRijndaelPortableRatio(benchmark::State& state) {
  Ours ours(MakeRijndael(false));
  RunRatio(state, ours, EVP_aes_128_cbc());
}
BENCHMARK(BM_CryptRijndaelPortableRatio);

void BM_CryptBlowfishRatio(benchmark::State& state) {
  LoadOpenSslProviders();
  Ours ours(std::make_unique<TDCP_blowfish>());
  RunRatio(state, ours, EVP_bf_cbc());
}
BENCHMARK(BM_CryptBlowfishRatio);

} // namespace
