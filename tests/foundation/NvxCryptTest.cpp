/*
 * Checks table encryption from the key material up to the function that picks a method. A password
 * becomes either a 32-bit key for the scrambler or an MD5 digest for the block ciphers, and an
 * encryption object made from it changes a buffer in place without changing its length.
 * NvxCreateEncryption chooses that object from method, password and table level. Results are held
 * against pinned bytes, openssl records and a chain worked step by step with the bare cipher. The
 * scrambler also uses key material that is shared by the whole process, so a test that replaces it
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxDCPblowfish.h"
#include "foundation/NvxDCPmd5.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "tests/foundation/CryptTestSupport.h"
#include "tests/support/TempDir.h"

using crypttest::Bytes;
using crypttest::FromHex;
using crypttest::ToHex;

namespace {

// Builds the objects directly, so the tests of the objects do not depend on the password and level
// checks of NvxCreateEncryption. A classic object needs a password that ends in ";" and a number;
// without one this throws and the test fails.
std::unique_ptr<TNvxEncryption> MakeObject(TNvxEncryptionMethod method, std::u16string_view password) {
  int32_t classicKey = 0;
  switch (method) {
    case temClassic:
      if (!NvxClassicKey(password, classicKey)) throw std::invalid_argument("no classic key");
      // The classic key is signed, the scrambler's key is not. The cast keeps the bits, so -7
      // becomes 0xFFFFFFF9.
      return std::make_unique<TNvxFastEncryption>(static_cast<uint32_t>(classicKey));
    case temFastEncrypt: return std::make_unique<TNvxFastEncryption>(NvxPasswordKey32(password));
    case temBlowfish: return std::make_unique<TNvxBlowfishEncryption>(password);
    case temRijndael: return std::make_unique<TNvxRijndaelEncryption>(password);
    // temNone and temProtection end up here: both leave the bytes as they are.
    default: return std::make_unique<TNvxNoEncryption>();
  }
}

// Works on its own copy, so one input can be scrambled with several keys. The default argument is
// evaluated at each call and so follows the process default of that moment.
Bytes Scrambled(Bytes data, uint32_t key, const TNvxKeyMaterial& material = NvxDefaultKeyMaterial()) {
  NvxFastScramble(data.data(), data.size(), key, material);
  return data;
}

} // namespace

// The built-in key material is part of the format of every Classic and Fast
// table written with it: these values and bytes must never change.
TEST(NvxCryptKeyMaterial, DefaultsArePinned) {
  const TNvxKeyMaterial d = TNvxKeyMaterial::Defaults();
  EXPECT_EQ(d.PasswordSeed, 0x640ED2FAu);
  const TNvxScramblePass expected[3] = {
      {0x5B73, 0xD3B1, 0x18AF, 0x5EA7}, {0x1C81, 0xB193, 0x3A83, 0xF935}, {0x3E03, 0xA21D, 0xA8E1, 0x9B3B}};
  for (int p = 0; p < 3; ++p) EXPECT_EQ(d.Passes[p], expected[p]) << "pass " << p + 1;
  // Also fails if an earlier test in the same process left other material in place.
  EXPECT_EQ(NvxDefaultKeyMaterial(), d);

  // With no characters to mix in, the key is the seed itself.
  EXPECT_EQ(NvxPasswordKey32(u""), 0x640ED2FAu);
  EXPECT_EQ(NvxPasswordKey32(u"A"), 0xFA644FD2u);
  EXPECT_EQ(NvxPasswordKey32(u"Geheim"), 0xA562C9BFu);
  EXPECT_EQ(NvxPasswordKey32(u"abc;12345"), 0x90D3D667u);

  // The key is the one "Geheim" gives above, so this pins the whole way from password to stored
  // bytes. Six bytes in give six bytes out.
  EXPECT_EQ(ToHex(Scrambled(Bytes{'N', 'o', 'r', 'v', 'e', 'x'}, 0xA562C9BF)), "7388c1ee4efd");
  EXPECT_EQ(ToHex(Scrambled(Bytes(16, 0), 0)), "fb37cb27721b8c378e3df76f1f3b0f66");
  Bytes counting(40);
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(ToHex(Scrambled(counting, 12345)),
            "e9130d5616f3b7320fc0050c8553e45803b363844fd9f197c919c989abc766e84ba94a5473b21bf1");
}

// The scrambler counts in 16 bits; a longer buffer goes in pieces of 65535
// bytes, each scrambled as a buffer of its own, the same way when reading.
TEST(NvxCryptKeyMaterial, LongBuffersAreScrambledIn65535BytePieces) {
  // 70000 bytes make one full piece and a second of 4465 bytes. Both pieces start afresh with the
  // same key, which is why head and tail can be scrambled separately and still match.
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const Bytes whole = Scrambled(data, 0xDEADBEEF);
  const Bytes head = Scrambled(Bytes(data.begin(), data.begin() + 65535), 0xDEADBEEF);
  const Bytes tail = Scrambled(Bytes(data.begin() + 65535, data.end()), 0xDEADBEEF);
  EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 65535), head);
  EXPECT_EQ(Bytes(whole.begin() + 65535, whole.end()), tail);
  // The digest stands in for 70000 pinned bytes. It catches a change that would alter the whole
  // buffer and its pieces alike, which the comparisons above would let through.
  uint8_t digest[16];
  NvxMD5(whole.data(), whole.size(), digest);
  EXPECT_EQ(ToHex(digest, 16), "3c67a36126cf235b2a29ab0f39a74b94");
  Bytes back = whole;
  NvxFastUnscramble(back.data(), back.size(), 0xDEADBEEF);
  EXPECT_EQ(back, data);
}

// Numbers may be decimal or hexadecimal with "0x" or "$" in front. Pass1 to Pass3 in the settings
// are Passes[0] to Passes[2] in memory, and a key that is absent keeps its built-in value.
TEST(NvxCryptKeyMaterial, SettingsReplaceTheDefaults) {
  const platform::IniFile ini = platform::IniFile::FromText(
      "[Encryption]\nPasswordSeed=0x89ABCDEF\nPass1AddD=4660\nPass3MaskD=$FFFF\n[Other]\nPass2AddB=1\n");
  const TNvxKeyMaterial m = TNvxKeyMaterial::FromIni(ini);
  const TNvxKeyMaterial d = TNvxKeyMaterial::Defaults();
  EXPECT_EQ(m.PasswordSeed, 0x89ABCDEFu);
  EXPECT_EQ(m.Passes[0].AddD, 4660);
  EXPECT_EQ(m.Passes[2].MaskD, 0xFFFF);
  EXPECT_EQ(m.Passes[1], d.Passes[1]);  // keys of other sections do not count
  EXPECT_EQ(m.Passes[0].MaskB, d.Passes[0].MaskB);
  EXPECT_EQ(TNvxKeyMaterial::FromIni(platform::IniFile()), d);

  // Other material, other bytes: a table written with one set is unreadable with another.
  const Bytes plain(32, 'x');
  EXPECT_NE(Scrambled(plain, 1, m), Scrambled(plain, 1, d));
  EXPECT_NE(NvxPasswordKey32(u"pw", m), NvxPasswordKey32(u"pw", d));
  // Both objects have the key 7 and differ only in their material, so the key alone is not enough
  // to read a table back.
  TNvxFastEncryption writer(7, m), reader(7, d);
  Bytes buffer = plain;
  writer.Encrypt(buffer.data(), buffer.size());
  reader.Decrypt(buffer.data(), buffer.size());
  EXPECT_NE(buffer, plain);
}

// 65536 is one more than 16 bits hold and 0x100000000 one more than 32 bits hold. Such values
// raise an error and are not cut to fit, since a silently different key would write tables that
// the intended settings cannot read. A key present with no value is an error too, unlike an absent
// one.
TEST(NvxCryptKeyMaterial, MalformedSettingsRaiseNamingTheKey) {
  for (const char* text : {"[Encryption]\nPass2MaskB=65536\n", "[Encryption]\nPass2MaskB=-1\n",
                           "[Encryption]\nPass2MaskB=twelve\n", "[Encryption]\nPass2MaskB=\n",
                           "[Encryption]\nPasswordSeed=0x100000000\n"}) {
    try {
      TNvxKeyMaterial::FromIni(platform::IniFile::FromText(text));
      // ADD_FAILURE records the miss and lets the loop go on, so the remaining texts are still
      // tried.
      ADD_FAILURE() << text;
    } catch (const platform::EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("[Encryption]"), std::string::npos) << e.what();
    }
  }
}

TEST(NvxCryptKeyMaterial, StartUpReplacesTheProcessDefault) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("norvex.ini");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before IniFile opens the path.
  std::ofstream(path) << "[Encryption]\r\nPasswordSeed=1\r\nPass1AddD=1\r\n";
  // Has to be read before the next line replaces it; it is the only copy of the old state.
  const TNvxKeyMaterial before = NvxDefaultKeyMaterial();
  NvxSetDefaultKeyMaterial(TNvxKeyMaterial::FromIni(platform::IniFile(path)));
  EXPECT_EQ(NvxDefaultKeyMaterial().PasswordSeed, 1u);
  EXPECT_EQ(NvxPasswordKey32(u""), 1u);
  TNvxFastEncryption made(5);  // takes the material current when it is made
  // Restoring here, before the object is used, serves two ends: later tests find the usual
  // default, and the object has to work with material that is no longer current. The unscramble
  // below uses the restored default and so does not bring the plain bytes back.
  NvxSetDefaultKeyMaterial(before);
  Bytes buffer(10, 'a');
  made.Encrypt(buffer.data(), buffer.size());
  NvxFastUnscramble(buffer.data(), buffer.size(), 5);
  EXPECT_NE(buffer, Bytes(10, 'a'));
}

// The lengths surround the places where the code changes course: 8 is the Blowfish block, 16 the
// Rijndael block, and 65535 the longest piece of the scrambler. The password ends in a number
// because the classic method needs one.
TEST(NvxCryptObjects, EveryMethodRoundTripsEveryLength) {
  const TNvxEncryptionMethod kMethods[] = {temNone, temProtection, temClassic, temFastEncrypt, temBlowfish,
                                           temRijndael};
  for (TNvxEncryptionMethod method : kMethods) {
    const std::unique_ptr<TNvxEncryption> object = MakeObject(method, u"Kennwort;4711");
    for (size_t len : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 4096u, 65535u, 70000u}) {
      const Bytes plain = crypttest::Pattern(len, static_cast<uint32_t>(len));
      Bytes buffer = plain;
      object->Encrypt(buffer.data(), buffer.size());
      // Very short buffers are left out because a few encrypted bytes can equal the plain ones by
      // chance, a single byte about once in 256. The comparison relies on temNone and
      // temProtection standing before temClassic in the enum.
      if (method >= temClassic && len >= 8) {
        EXPECT_NE(buffer, plain) << int(method) << " len " << len;
      }
      object->Decrypt(buffer.data(), buffer.size());
      EXPECT_EQ(buffer, plain) << int(method) << " len " << len;
    }
  }
}

// Every call restarts the chain, so equal records give equal bytes and any
// record decrypts on its own.
TEST(NvxCryptObjects, EveryCallStandsAlone) {
  for (TNvxEncryptionMethod method : {temFastEncrypt, temBlowfish, temRijndael}) {
    const std::unique_ptr<TNvxEncryption> object = MakeObject(method, u"pw");
    // 37 bytes leave a tail of 5 with blocks of 8 as well as of 16, so the handling of the tail is
    // covered for both ciphers.
    const Bytes record = crypttest::Pattern(37);
    Bytes a = record, b = record, c = crypttest::Pattern(100, 5);
    object->Encrypt(a.data(), a.size());
    // A different record goes between the two equal ones. Any state left over from it would make b
    // differ from a.
    object->Encrypt(c.data(), c.size());
    object->Encrypt(b.data(), b.size());
    EXPECT_EQ(a, b) << int(method);
    object->Decrypt(c.data(), c.size());
    object->Decrypt(b.data(), b.size());
    EXPECT_EQ(b, record) << int(method);
  }
}

// Records encrypted by the openssl tool under the table rules (key = MD5 of the
// UTF-16LE password, IV = E(0), CBC, tail XORed with E(last block)); see
// tests/data/crypt/make-vectors.py.
TEST(NvxCryptObjects, StandardCiphersAgreeWithOpensslRecords) {
  std::ifstream file(nvxtest::TestDataPath("crypt/cipher-vectors.txt"));
  ASSERT_TRUE(file);
  int checked = 0;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind, cipher, passwordHex, keyHex, plainHex, expectedHex;
    // Lines with fewer than six fields and lines of another kind are passed over.
    if (!(fields >> kind >> cipher >> passwordHex >> keyHex >> plainHex >> expectedHex) || kind != "record") continue;
    // The file writes "-" for an empty password, because reading by blanks cannot return an empty
    // field. Other passwords are the hex of their UTF-8 bytes and are widened before they are
    // hashed.
    const Bytes utf8 = passwordHex == "-" ? Bytes{} : FromHex(passwordHex);
    const std::u16string password = NvxUtf8ToUtf16(std::string(utf8.begin(), utf8.end()));
    uint8_t digest[16];
    NvxPasswordDigest(password, digest);
    // Checked ahead of the cipher, so a wrong key shows up as such and not just as wrong record
    // bytes.
    EXPECT_EQ(ToHex(digest, 16), keyHex);
    const std::unique_ptr<TNvxEncryption> object = MakeObject(cipher == "blowfish" ? temBlowfish : temRijndael, password);
    Bytes buffer = FromHex(plainHex);
    object->Encrypt(buffer.data(), buffer.size());
    EXPECT_EQ(ToHex(buffer), expectedHex) << cipher << " " << buffer.size() << " bytes";
    object->Decrypt(buffer.data(), buffer.size());
    EXPECT_EQ(ToHex(buffer), plainHex);
    ++checked;
  }
  // Without this count a file with no matching lines would pass, as the loop would have compared
  // nothing.
  EXPECT_EQ(checked, 5);
}

// A 13-byte Blowfish record: one CBC block from IV = E(0), then the last 5
// bytes XORed with the encryption of that ciphertext block.
TEST(NvxCryptObjects, BlowfishRecordTailIsXoredWithTheEncryptedLastBlock) {
  uint8_t key[16];
  NvxPasswordDigest(u"Geheim", key);
  TDCP_blowfish reference;
  // The key length is given in bits, 128 for the 16 bytes of the digest. Only single blocks are
  // encrypted with this cipher; the chaining is done by hand below.
  reference.Init(key, 128, nullptr);
  uint8_t iv[8], zero[8] = {};
  reference.EncryptECB(zero, iv);
  const Bytes record = crypttest::Pattern(13);
  uint8_t block[8], c1[8], stream[8];
  // The CBC step: the plain block is XORed with the IV before it is encrypted. The result c1 is
  // encrypted once more to give the bytes that cover the tail, of which 5 are used for 13 = 8 + 5.
  for (int i = 0; i < 8; ++i) block[i] = record[i] ^ iv[i];
  reference.EncryptECB(block, c1);
  reference.EncryptECB(c1, stream);
  Bytes buffer = record;
  TNvxBlowfishEncryption(u"Geheim").Encrypt(buffer.data(), buffer.size());
  EXPECT_EQ(ToHex(buffer.data(), 8), ToHex(c1, 8));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[8 + i], record[8 + i] ^ stream[i]);
  // Shorter than a block: XOR with E(IV).
  Bytes small = {1, 2, 3};
  reference.EncryptECB(iv, stream);
  TNvxBlowfishEncryption(u"Geheim").Encrypt(small.data(), small.size());
  EXPECT_EQ(small, (Bytes{uint8_t(1 ^ stream[0]), uint8_t(2 ^ stream[1]), uint8_t(3 ^ stream[2])}));
}

// The low byte of each unit comes first and no closing zero is added, so the empty password hashes
// no bytes at all. The code page plays no part, which keeps the key the same on every system.
TEST(NvxCryptPasswords, DigestOfUtf16Bytes) {
  uint8_t digest[16];
  NvxPasswordDigest(u"", digest);
  EXPECT_EQ(ToHex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
  NvxPasswordDigest(u"A", digest);  // the bytes 41 00
  EXPECT_EQ(ToHex(digest, 16), "8214d1003f68a7d9b0356c0cbd7eee1a");
  NvxPasswordDigest(u"\u20AC", digest);  // the euro sign: AC 20, not its code-page byte
  uint8_t expected[16];
  const uint8_t bytes[2] = {0xAC, 0x20};
  NvxMD5(bytes, 2, expected);
  EXPECT_EQ(ToHex(digest, 16), ToHex(expected, 16));
}

// Only the last semicolon counts: "a;b;-7" gives the key -7 and the protection text "a;b". Blanks
// around the number and a sign are accepted, a blank inside it is not. The number has to fit an
// int32_t: 2147483647 is valid, while 2147483648 is refused and does not wrap to a negative key.
TEST(NvxCryptPasswords, ClassicKeyIsTheNumberAfterTheLastSemicolon) {
  static const struct {
    const char16_t* password;
    bool valid;
    int32_t key;
    const char16_t* protection;
  } kCases[] = {
      {u"abc;12345", true, 12345, u"abc"},
      {u"a;b;-7", true, -7, u"a;b"},
      {u";0", true, 0, u""},
      {u"x; +42 ", true, 42, u"x"},
      {u"x;2147483647", true, 2147483647, u"x"},
      {u"x;-2147483648", true, INT32_MIN, u"x"},
      {u"x;2147483648", false, 0, nullptr},
      {u"abc", false, 0, nullptr},
      {u"abc;", false, 0, nullptr},
      {u"abc;12x", false, 0, nullptr},
      {u"abc;1 2", false, 0, nullptr},
      {u"abc;-", false, 0, nullptr},
      {u"abc;\uFF11", false, 0, nullptr},  // a full-width digit is no decimal digit here
  };
  for (const auto& c : kCases) {
    // Both outputs start with values no valid case expects, so a result that was not written
    // cannot pass for 0 or an empty text.
    int32_t key = 99;
    std::u16string protection = u"?";
    EXPECT_EQ(NvxClassicKey(c.password, key, &protection), c.valid) << NvxUtf16ToUtf8(c.password);
    // After a failure the outputs are not looked at, so callers should go by the return value
    // alone.
    if (!c.valid) continue;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(protection, c.protection);
  }
}

// The bytes change order and each is inverted: 41 42 becomes BD BE, where BD is the inverse of 42
// and BE that of 41. Doing it twice restores the text, so one function serves both directions.
TEST(NvxCryptPasswords, ReverseComplement) {
  std::string text = "\x41\x42";
  NvxReverseComplementStr(text);
  EXPECT_EQ(text, "\xBD\xBE");
  NvxReverseComplementStr(text);
  EXPECT_EQ(text, "AB");
  std::string empty;
  NvxReverseComplementStr(empty);
  EXPECT_EQ(empty, "");
}

// Case is ignored, but a name has to match in full, so "AES256" is unknown although "aes" is not.
// "fast" means temClassic, and temFastEncrypt cannot be reached by its own name here.
TEST(NvxCryptPasswords, SqlMethodNames) {
  static const struct {
    const char* name;
    std::optional<TNvxEncryptionMethod> method;
  } kNames[] = {{"Default", temDefault}, {"none", temNone},        {"PROTECTION", temProtection},
                {"Classic", temClassic}, {"fast", temClassic},     {"Blowfish", temBlowfish},
                {"aes", temRijndael},    {"Rijndael", temRijndael}, {"FastEncrypt", std::nullopt},
                {"", std::nullopt},      {"AES256", std::nullopt}};
  for (const auto& n : kNames) EXPECT_EQ(NvxEncryptionMethodByName(n.name), n.method) << n.name;
}

namespace {

// The engine error a call raised, or 0.
int16_t EngineErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ENvxEngine& e) {
    // Password errors carry their number only. Exceptions of other types are not caught and fail
    // the calling test.
    EXPECT_TRUE(e.Description().empty());
    return e.Code();
  }
  return 0;
}

// The caller's record stays plain because the data is copied, so the same record can go through
// two objects and the results be compared.
Bytes EncryptedBy(TNvxEncryption& object, Bytes data) {
  object.Encrypt(data.data(), data.size());
  return data;
}

} // namespace

TEST(NvxCreateEncryption, EachMethodGivesItsObject) {
  const Bytes record = crypttest::Pattern(29);
  // Gives a new object for each call. It lives to the end of the full expression, long enough for
  // EncryptedBy to return its copy.
  auto made = [&](TNvxEncryptionMethod method, std::u16string_view password, int16_t level) {
    return NvxCreateEncryption(method, password, level, TNvxEncryptionUse::OpenTable);
  };
  EXPECT_EQ(EncryptedBy(*made(temNone, u"", 5), record), record);
  EXPECT_EQ(EncryptedBy(*made(temNone, u"ignored", 5), record), record);
  EXPECT_EQ(EncryptedBy(*made(temProtection, u"pw", 3), record), record);

  TNvxFastEncryption classic(12345), fast(NvxPasswordKey32(u"abc;12345"));
  // Below level 4 the classic method takes the number 12345 as its key; from level 4 on it hashes
  // the whole text "abc;12345" like temFastEncrypt. The same method and password therefore give
  // different bytes, and a table opened with the wrong level would be unreadable.
  EXPECT_EQ(EncryptedBy(*made(temClassic, u"abc;12345", 3), record), EncryptedBy(classic, record));
  EXPECT_EQ(EncryptedBy(*made(temClassic, u"abc;12345", 4), record), EncryptedBy(fast, record));
  EXPECT_EQ(EncryptedBy(*made(temFastEncrypt, u"abc;12345", 5), record), EncryptedBy(fast, record));

  TNvxBlowfishEncryption blowfish(u"Geheim");
  TNvxRijndaelEncryption rijndael(u"Geheim");
  EXPECT_EQ(EncryptedBy(*made(temBlowfish, u"Geheim", 5), record), EncryptedBy(blowfish, record));
  EXPECT_EQ(EncryptedBy(*made(temRijndael, u"Geheim", 5), record), EncryptedBy(rijndael, record));
  // Shows that the two comparisons above can tell the ciphers apart.
  EXPECT_NE(EncryptedBy(blowfish, record), EncryptedBy(rijndael, record));

  const TNvxKeyMaterial other(1, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  // The material is needed twice: its seed goes into the key made from the password, its passes
  // into the scrambling. Leaving it out in either place would give other bytes.
  TNvxFastEncryption withOther(NvxPasswordKey32(u"pw", other), other);
  EXPECT_EQ(EncryptedBy(*NvxCreateEncryption(temFastEncrypt, u"pw", 5, TNvxEncryptionUse::CreateTable, other), record),
            EncryptedBy(withOther, record));
}

// A password that does not fit its method: 186 when creating a table, 38 when
// opening one.
TEST(NvxCreateEncryption, UnfitPasswordsRaiseTheEngineError) {
  // The classic cases use levels 2 and 3 because the number after the semicolon is required only
  // there. The last two entries are values outside the enum, as a byte read from a file could
  // hold.
  static const struct {
    TNvxEncryptionMethod method;
    const char16_t* password;
    int16_t level;
  } kUnfit[] = {
      {temProtection, u"", 4},
      {temClassic, u"", 3},
      {temClassic, u"geheim", 3},       // no ";"
      {temClassic, u"geheim;zwei", 2},  // no number after it
      {temFastEncrypt, u"", 5},
      {temBlowfish, u"", 5},
      {temRijndael, u"", 5},
      {temDefault, u"pw", 5},                                  // must have been replaced before
      {static_cast<TNvxEncryptionMethod>(7), u"pw", 5},        // a damaged header
      {static_cast<TNvxEncryptionMethod>(255), u"pw", 5},
  };
  for (const auto& c : kUnfit) {
    for (TNvxEncryptionUse use : {TNvxEncryptionUse::CreateTable, TNvxEncryptionUse::OpenTable}) {
      const int16_t expected = use == TNvxEncryptionUse::CreateTable ? 186 : 38;
      // Nothing is encrypted here, so the error has to come when the object is made, before any
      // table data is touched.
      EXPECT_EQ(EngineErrorOf([&] { NvxCreateEncryption(c.method, c.password, c.level, use); }), expected)
          << int(c.method) << " " << NvxUtf16ToUtf8(c.password);
    }
  }
  // At level 4 and above a classic table is a fast one: any non-empty password fits.
  EXPECT_EQ(EngineErrorOf([] { NvxCreateEncryption(temClassic, u"geheim", 4, TNvxEncryptionUse::OpenTable); }), 0);
}

// The objects cannot tell a wrong password: it yields other bytes, which the
// caller's check text (table header) rejects.
TEST(NvxCreateEncryption, WrongPasswordGivesOtherBytes) {
  const Bytes record = crypttest::Pattern(40);
  for (TNvxEncryptionMethod method : {temClassic, temFastEncrypt, temBlowfish, temRijndael}) {
    // Level 3 makes the classic method use the numbers 1 and 2 as keys, while the other methods
    // take the whole passwords. Both passwords are well formed, so each reader is created without
    // an error and only the bytes differ.
    const auto writer = NvxCreateEncryption(method, u"richtig;1", 3, TNvxEncryptionUse::CreateTable);
    const auto reader = NvxCreateEncryption(method, u"falsch;2", 3, TNvxEncryptionUse::OpenTable);
    Bytes buffer = EncryptedBy(*writer, record);
    reader->Decrypt(buffer.data(), buffer.size());
    EXPECT_NE(buffer, record) << int(method);
  }
}
