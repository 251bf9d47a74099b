/*
 * Turns a table's encryption method and password into an object that encrypts and decrypts buffers
 * in place, and holds the scrambler and password routines behind it. NvxCreateEncryption picks the
 * object: one that changes nothing, one that runs NvxFastScramble with a 32-bit key, or a block
 * cipher keyed with the password's MD5 digest. The scrambler's constants and the seed of the
 * password key live in one process-wide TNvxKeyMaterial, which must be set before the first table
 * is opened. Each object derives its key once, in its constructor, and starts every call from the
 * same state, so buffers can be read in any order.
 */
#include "foundation/NvxCrypt.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "foundation/NvxCommon.h"
#include "foundation/NvxDCPblowfish.h"
#include "foundation/NvxDCPmd5.h"
#include "foundation/NvxDCPrijndael.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvUtils.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

// ---- key material

namespace {

constexpr const char* kSettingsSection = "Encryption";
constexpr uint32_t kDefaultSeed = 0x640ED2FA;
constexpr TNvxScramblePass kDefaultPasses[3] = {
    {0x5B73, 0xD3B1, 0x18AF, 0x5EA7},
    {0x1C81, 0xB193, 0x3A83, 0xF935},
    {0x3E03, 0xA21D, 0xA8E1, 0x9B3B},
};

// Never destroyed, as every static that a session's close may reach at the
// process's end (storage/NvxSession.h).
TNvxKeyMaterial& ProcessKeyMaterial() {
  // The object is built from Defaults on the first call, so callers get usable values even when no
  // settings were ever read.
  static TNvxKeyMaterial& material = *new TNvxKeyMaterial(TNvxKeyMaterial::Defaults());
  return material;
}

// A setting of Bits bits, or Fallback when it is missing.
uint32_t ReadKeySetting(const platform::IniFile& settings, const std::string& key, uint32_t fallback, int bits) {
  if (!settings.ValueExists(kSettingsSection, key)) return fallback;
  const std::string text = settings.ReadString(kSettingsSection, key, "");
  uint32_t value;
  // The comparison is done in 64 bits because a 32-bit shift by 32 would be undefined. With bits =
  // 16 the text "65535" passes and "65536" raises the error; with bits = 32 no uint32_t reaches
  // the limit, so only the parse can fail.
  if (!platform::IniFile::ParseUnsigned(text, value) || uint64_t{value} >= (uint64_t{1} << bits))
    throw platform::EConvertError("Setting [" + std::string(kSettingsSection) + "] " + key + " = \"" + text +
                                  "\" is not an unsigned " + std::to_string(bits) + "-bit number");
  return value;
}

} // namespace

TNvxKeyMaterial::TNvxKeyMaterial(uint32_t Seed, const TNvxScramblePass (&Passes_)[3]) : PasswordSeed(Seed) {
  std::copy(std::begin(Passes_), std::end(Passes_), Passes);
}

TNvxKeyMaterial::~TNvxKeyMaterial() {
  NvxSecureWipe(&PasswordSeed, sizeof PasswordSeed);
  NvxSecureWipe(Passes, sizeof Passes);
}

TNvxKeyMaterial TNvxKeyMaterial::Defaults() { return TNvxKeyMaterial(kDefaultSeed, kDefaultPasses); }

TNvxKeyMaterial TNvxKeyMaterial::FromIni(const platform::IniFile& Settings) {
  TNvxKeyMaterial material = Defaults();
  material.PasswordSeed = ReadKeySetting(Settings, "PasswordSeed", material.PasswordSeed, 32);
  static constexpr const char* kNames[4] = {"AddD", "AddB", "MaskB", "MaskD"};
  for (int p = 0; p < 3; ++p) {
    // The order of these pointers must match kNames, since index f pairs them. For p = 1 and f = 2
    // the key is "Pass2MaskB" and the target is Passes[1].MaskB. Each field still holds its
    // default when it is passed as the fallback.
    uint16_t* fields[4] = {&material.Passes[p].AddD, &material.Passes[p].AddB, &material.Passes[p].MaskB,
                           &material.Passes[p].MaskD};
    for (int f = 0; f < 4; ++f) {
      const std::string key = "Pass" + std::to_string(p + 1) + kNames[f];
      *fields[f] = static_cast<uint16_t>(ReadKeySetting(Settings, key, *fields[f], 16));
    }
  }
  return material;
}

const TNvxKeyMaterial& NvxDefaultKeyMaterial() noexcept { return ProcessKeyMaterial(); }

// Assigns into the one shared object, so references already handed out by NvxDefaultKeyMaterial
// see the new values. A TNvxFastEncryption made earlier keeps its own copy and goes on with the
// old ones.
void NvxSetDefaultKeyMaterial(const TNvxKeyMaterial& Material) { ProcessKeyMaterial() = Material; }

// ---- password routines

uint32_t NvxPasswordKey32(std::u16string_view Password, const TNvxKeyMaterial& Material) {
  // An empty password yields the seed itself. Additions wrap at 32 bits. With a seed of 0, "A"
  // (0x41) gives 0x00410000, rotated to 0x00004100; a following "B" (0x42) gives 0x00004142,
  // rotated to 0x42000041.
  uint32_t s = Material.PasswordSeed;
  for (size_t i = 0; i < Password.size(); ++i) {
    const uint32_t c = Password[i];
    s += (i % 2 == 0) ? (c << 16) : c;  // position i + 1 is odd for even i
    s = std::rotr(s, 8);
  }
  return s;
}

void NvxPasswordDigest(std::u16string_view Password, uint8_t Digest[16]) {
  // The text's own units are its UTF-16 little-endian bytes: no copy to wipe.
  static_assert(std::endian::native == std::endian::little);
  // The length is in bytes, two for each UTF-16 unit. The text is hashed as it stands, so
  // passwords that differ only in case give different digests.
  NvxMD5(Password.data(), Password.size() * sizeof(char16_t), Digest);
}

// Key and ProtectionPart are written only after the whole number has been accepted; on false both
// are left untouched. "ab;cd;-12" gives Key = -12 and ProtectionPart = "ab;cd".
bool NvxClassicKey(std::u16string_view Password, int32_t& Key, std::u16string* ProtectionPart) {
  const size_t split = Password.rfind(u';');
  if (split == std::u16string_view::npos) return false;
  std::u16string_view number = Password.substr(split + 1);
  while (!number.empty() && number.front() == u' ') number.remove_prefix(1);
  while (!number.empty() && number.back() == u' ') number.remove_suffix(1);
  bool negative = false;
  // At most one sign is taken, and blanks are trimmed only outside it: "- 5" fails in the digit
  // loop, and a lone "-" leaves an empty number and fails below.
  if (!number.empty() && (number.front() == u'-' || number.front() == u'+')) {
    negative = number.front() == u'-';
    number.remove_prefix(1);
  }
  if (number.empty()) return false;
  int64_t magnitude = 0;
  for (char16_t c : number) {
    if (c < u'0' || c > u'9') return false;
    magnitude = magnitude * 10 + (c - u'0');
    // Checking after every digit keeps the 64-bit magnitude from overflowing, however long the
    // number is. The limit is 2147483648, one above the largest int32_t, so that -2147483648 can
    // pass; the same magnitude without a minus is refused after the loop.
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return false;
  Key = static_cast<int32_t>(value);
  if (ProtectionPart) *ProtectionPart = std::u16string(Password.substr(0, split));
  return true;
}

std::optional<TNvxEncryptionMethod> NvxEncryptionMethodByName(std::string_view Name) {
  static constexpr struct {
    std::string_view name;
    TNvxEncryptionMethod method;
  } kNames[] = {{"Default", temDefault}, {"None", temNone},         {"Protection", temProtection},
                {"Classic", temClassic}, {"Fast", temClassic},      {"Blowfish", temBlowfish},
                {"AES", temRijndael},    {"Rijndael", temRijndael}};
  // No name maps to temFastEncrypt: "Fast" gives temClassic, which NvxCreateEncryption treats as
  // the fast method from level 4 on.
  for (const auto& entry : kNames)
    if (platform::SameTextIgnoringAsciiCase(Name, entry.name)) return entry.method;
  return std::nullopt;
}

void NvxReverseComplementStr(std::string& Text) {
  // The two steps can run in either order, because complementing a byte does not depend on its
  // place. The bytes 01 02 become FD FE.
  std::reverse(Text.begin(), Text.end());
  for (char& c : Text) c = static_cast<char>(~static_cast<unsigned char>(c));
}

// ---- the engine's scrambler

namespace {

// Part of the stored format: scrambling and unscrambling must cut a buffer at the same places,
// since the registers restart at each piece.
constexpr size_t kScramblePiece = 65535;

// One pass's running state: D and B, two 16-bit registers started from the key.
struct Scrambler {
  uint16_t D;
  uint16_t B;
  const TNvxScramblePass& pass;

  Scrambler(uint32_t key, const TNvxScramblePass& p)
      : D(static_cast<uint16_t>(key >> 16)), B(static_cast<uint16_t>(key)), pass(p) {}

  // Steps 1 to 3, the same for every byte in both directions.
  void Advance() {
    // The sum is kept in 32 bits so that the carry out of D can go into B. With D = 0xFFFF and
    // AddD = 2 the sum is 0x10001: D becomes 1 and B gains 1 besides AddB.
    const uint32_t sum = uint32_t{D} + pass.AddD;
    D = static_cast<uint16_t>(sum);
    B = static_cast<uint16_t>(B + pass.AddB + (sum >> 16));
    // B shifts left; its top bit rotates into D from the top; D's bottom bit is
    // added to B's low byte.
    const uint16_t bTop = B >> 15;
    // Both bits must be taken before the shifts below, which push them out of their registers.
    const uint16_t dBottom = D & 1;
    B = static_cast<uint16_t>(B << 1);
    D = static_cast<uint16_t>((D >> 1) | (bTop << 15));
    // After the shift B's lowest bit is 0, so adding dBottom only fills that bit and cannot carry.
    // B = 0x80FF shifts to 0x01FE and, with dBottom = 1, becomes 0x01FF.
    B = static_cast<uint16_t>((B & 0xFF00) | ((B + dBottom) & 0xFF));
    // Only when B's low byte has an even number of set bits are the masks applied and D's low byte
    // exchanged with B's high byte. If the masks leave D = 0x1234 and B = 0xABCD, the exchange
    // gives D = 0x12AB and B = 0x34CD, and the rotation turns D into 0x8955.
    if (std::popcount(static_cast<unsigned>(B & 0xFF)) % 2 == 0) {
      B ^= pass.MaskB;
      D ^= pass.MaskD;
      const uint16_t dLow = D & 0xFF, bHigh = B >> 8;
      D = static_cast<uint16_t>((D & 0xFF00) | bHigh);
      B = static_cast<uint16_t>((B & 0x00FF) | (dLow << 8));
      D = std::rotr(D, 1);
    }
  }

  uint8_t Scramble(uint8_t x) {
    Advance();
    const uint8_t stored = static_cast<uint8_t>(x + (D >> 8));
    Mix(stored);
    return stored;
  }

  // Subtracts what Scramble added. Both feed the stored byte, not the plain one, to Mix, which
  // keeps the registers in step in both directions.
  uint8_t Unscramble(uint8_t stored) {
    Advance();
    const uint8_t x = static_cast<uint8_t>(stored - (D >> 8));
    Mix(stored);
    return x;
  }

  // Step 5: the stored byte enters B's low byte, which enters D's high byte.
  void Mix(uint8_t stored) {
    B = static_cast<uint16_t>(B ^ stored);
    D = static_cast<uint16_t>(D ^ ((B & 0xFF) << 8));
  }
};

template <bool kScramble>
void Pass(uint8_t* data, size_t len, uint32_t key, const TNvxScramblePass& constants, bool backwards) {
  Scrambler s(key, constants);
  if (backwards) {
    // Testing before the decrement lets the unsigned index stop after 0 and makes an empty buffer
    // do nothing.
    for (size_t i = len; i-- > 0;) data[i] = kScramble ? s.Scramble(data[i]) : s.Unscramble(data[i]);
  } else {
    for (size_t i = 0; i < len; ++i) data[i] = kScramble ? s.Scramble(data[i]) : s.Unscramble(data[i]);
  }
}

} // namespace

void NvxFastScramble(void* Buffer, size_t Len, uint32_t Key, const TNvxKeyMaterial& Material) {
  auto* data = static_cast<uint8_t*>(Buffer);
  for (size_t start = 0; start < Len; start += kScramblePiece) {
    // Each piece starts again from Key in all three passes: 70000 bytes are handled as 65535 and
    // then 4465.
    const size_t n = std::min(kScramblePiece, Len - start);
    Pass<true>(data + start, n, Key, Material.Passes[0], false);
    Pass<true>(data + start, n, Key, Material.Passes[1], true);
    Pass<true>(data + start, n, Key, Material.Passes[2], false);
  }
}

void NvxFastUnscramble(void* Buffer, size_t Len, uint32_t Key, const TNvxKeyMaterial& Material) {
  auto* data = static_cast<uint8_t*>(Buffer);
  for (size_t start = 0; start < Len; start += kScramblePiece) {
    const size_t n = std::min(kScramblePiece, Len - start);
    // The passes are undone last to first, but each runs in the direction it was made in, because
    // the registers depend on the stored bytes met so far in that order.
    Pass<false>(data + start, n, Key, Material.Passes[2], false);
    Pass<false>(data + start, n, Key, Material.Passes[1], true);
    Pass<false>(data + start, n, Key, Material.Passes[0], false);
  }
}

// ---- encryption objects

TNvxFastEncryption::TNvxFastEncryption(uint32_t Key_, const TNvxKeyMaterial& Material)
    : Key(Key_), material_(Material) {}

// Only Key needs wiping here; material_ wipes itself in its own destructor.
TNvxFastEncryption::~TNvxFastEncryption() { NvxSecureWipe(&Key, sizeof Key); }

void TNvxFastEncryption::Encrypt(void* Buffer, size_t Len) { NvxFastScramble(Buffer, Len, Key, material_); }

void TNvxFastEncryption::Decrypt(void* Buffer, size_t Len) { NvxFastUnscramble(Buffer, Len, Key, material_); }

TNvxDCPEncryption::TNvxDCPEncryption(std::unique_ptr<TDCP_blockcipher> Cipher_, std::u16string_view Password)
    : Cipher(std::move(Cipher_)) {
  uint8_t key[16];
  NvxPasswordDigest(Password, key);
  // 128 counts bits, the 16 bytes of the digest. The null vector makes Init derive IV from the
  // key, so one password gives the same IV in every object of that cipher.
  Cipher->Init(key, 128, nullptr);
  NvxSecureWipe(key, sizeof key);
}

void TNvxDCPEncryption::Encrypt(void* Buffer, size_t Len) {
  // Without the reset CV would carry over from the preceding call, and a buffer could be decrypted
  // only in the sequence in which it was written.
  Cipher->Reset();
  Cipher->Encrypt(Buffer, Buffer, Len);
}

void TNvxDCPEncryption::Decrypt(void* Buffer, size_t Len) {
  Cipher->Reset();
  Cipher->Decrypt(Buffer, Buffer, Len);
}

TNvxBlowfishEncryption::TNvxBlowfishEncryption(std::u16string_view Password)
    : TNvxDCPEncryption(std::make_unique<TDCP_blowfish>(), Password) {}

TNvxRijndaelEncryption::TNvxRijndaelEncryption(std::u16string_view Password)
    : TNvxDCPEncryption(std::make_unique<TDCP_rijndael>(), Password) {}

// ---- choosing the object of a table

std::unique_ptr<TNvxEncryption> NvxCreateEncryption(TNvxEncryptionMethod Method, std::u16string_view Password,
                                                    int16_t Level, TNvxEncryptionUse Use,
                                                    const TNvxKeyMaterial& Material) {
  auto refuse = [Use]() -> std::unique_ptr<TNvxEncryption> {
    NvxRaiseEngineError(Use == TNvxEncryptionUse::CreateTable ? NvxErr::InvalidPassword : NvxErr::InvalidCredentials,
                        u"");
  };
  // Tested before the password, so that an unencrypted table opens with an empty one.
  if (Method == temNone) return std::make_unique<TNvxNoEncryption>();
  if (Password.empty()) return refuse();
  switch (Method) {
    case temProtection:
      return std::make_unique<TNvxNoEncryption>();
    case temClassic:
      // Below level 4 only the number counts: "abc;-1" gives the key 0xFFFFFFFF. From level 4 on
      // the same text goes whole, with its ";-1", into NvxPasswordKey32.
      if (Level < 4) {
        int32_t key;
        if (!NvxClassicKey(Password, key)) return refuse();
        return std::make_unique<TNvxFastEncryption>(static_cast<uint32_t>(key), Material);
      }
      [[fallthrough]];  // stored and opened as a fast table
    case temFastEncrypt:
      return std::make_unique<TNvxFastEncryption>(NvxPasswordKey32(Password, Material), Material);
    case temBlowfish:
      return std::make_unique<TNvxBlowfishEncryption>(Password);
    case temRijndael:
      return std::make_unique<TNvxRijndaelEncryption>(Password);
    // temDefault ends here too, so the caller has to replace it with a real method first.
    default:
      return refuse();
  }
}
