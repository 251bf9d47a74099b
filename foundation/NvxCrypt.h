#pragma once
// Table encryption: an encryption method and a password become an object that
// encrypts and decrypts buffers in place (records, header blocks, memo and blob
// blocks). Every call stands alone: a buffer written by one call is read back by
// one call, whatever came before, so any record or block can be read or
// rewritten on its own. Also the password routines: the 32-bit password key of
// the engine's scrambler, the MD5 password digest of the standard ciphers, the
// classic key, and the reversal-and-complement transform of short header texts.
//
// Only Blowfish and Rijndael give real secrecy. Protection stores the data in
// the clear (the password only guards opening); Classic and Fast use the
// engine's own scrambler with a 32-bit key and only hide the data from casual
// eyes. They stay readable and writable because existing tables use them.
//
// An encryption object belongs to one table and is used from one thread: the
// block ciphers keep a chaining value that every call resets.
//
// Key material: the seed of the password key and the twelve constants of the
// scrambler come from the installation's settings (section [Encryption], see
// doc/formats/encryption-settings.md), with the values below as defaults.
// Classic and Fast tables written with one set of values cannot be read with
// another; Blowfish, Rijndael and unencrypted tables do not depend on them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/NvxDCPblockciphers.h"
#include "foundation/NvxErrors.h"

namespace platform {
class IniFile;
}

// Stored as a byte in a table's settings.
enum TNvxEncryptionMethod : uint8_t {
  temDefault = 0,      // replaced by the database's default before a table is created
  temNone = 1,
  temProtection = 2,   // data in the clear; the password guards opening
  temClassic = 3,      // scrambler keyed by the number after the password's last ";" (levels 1-3)
  temFastEncrypt = 4,  // scrambler keyed by NvxPasswordKey32(password)
  temBlowfish = 5,     // Blowfish-CBC keyed by NvxPasswordDigest(password)
  temRijndael = 6,     // AES-128-CBC keyed by NvxPasswordDigest(password)
};

// ---- key material of the scrambler

// The four 16-bit constants of one scrambler pass.
struct TNvxScramblePass {
  uint16_t AddD;
  uint16_t AddB;
  uint16_t MaskB;
  uint16_t MaskD;
  bool operator==(const TNvxScramblePass&) const = default;
};

// The password-key seed and the scrambler's constants of one installation.
// Copies wipe themselves when they go.
struct TNvxKeyMaterial {
  uint32_t PasswordSeed;
  TNvxScramblePass Passes[3];

  ~TNvxKeyMaterial();
  TNvxKeyMaterial(uint32_t Seed, const TNvxScramblePass (&Passes)[3]);
  TNvxKeyMaterial(const TNvxKeyMaterial&) = default;
  TNvxKeyMaterial& operator=(const TNvxKeyMaterial&) = default;
  bool operator==(const TNvxKeyMaterial&) const = default;

  // The values built into the program, fixed for good: tables already written
  // with them depend on them.
  static TNvxKeyMaterial Defaults();
  // The values of section [Encryption] (keys "PasswordSeed" and "Pass1AddD" to
  // "Pass3MaskD", decimal or hexadecimal after "0x" or "$"); a missing key
  // keeps its default. A value that is no unsigned number of its width raises platform::EConvertError naming the key, since keying
  // tables with a value the administrator did not mean would make them
  // unreadable.
  static TNvxKeyMaterial FromIni(const platform::IniFile& Settings);
};

// The installation's key material: the defaults until start-up replaces them.
// Replace it only at start-up, before any table is opened.
const TNvxKeyMaterial& NvxDefaultKeyMaterial() noexcept;
void NvxSetDefaultKeyMaterial(const TNvxKeyMaterial& Material);

// ---- password routines

// The 32-bit key of the scrambler: from the seed, each UTF-16 unit c at 1-based
// position k adds c shl 16 (k odd) or c (k even), then the sum rotates right by 8.
uint32_t NvxPasswordKey32(std::u16string_view Password,
                          const TNvxKeyMaterial& Material = NvxDefaultKeyMaterial());

// MD5 of the password's UTF-16 little-endian bytes, no terminator.
void NvxPasswordDigest(std::u16string_view Password, uint8_t Digest[16]);

// The key of a classic table: the password is split at its last ";"; the part
// after it must be a signed decimal 32-bit number (blanks around it allowed).
// False for a password without ";" or with no such number. ProtectionPart, when
// given, receives the part before the ";" (the caller upper-cases and cuts it
// for the table header).
bool NvxClassicKey(std::u16string_view Password, int32_t& Key, std::u16string* ProtectionPart = nullptr);

// The method an SQL name selects, without regard to case: "Default" 0, "None" 1,
// "Protection" 2, "Classic" and "Fast" 3, "Blowfish" 5, "AES" and "Rijndael" 6.
std::optional<TNvxEncryptionMethod> NvxEncryptionMethodByName(std::string_view Name);

// Reverses the bytes and complements each (b becomes 255 - b); applying it twice
// gives the text back. Obfuscation only, for short texts of table headers.
void NvxReverseComplementStr(std::string& Text);

// ---- the engine's scrambler

// Three passes over the buffer (forward, backward, forward), each with its own
// constants, keyed by Key. The scrambler counts in 16 bits: a buffer of more
// than 65535 bytes is scrambled in pieces of 65535 bytes (the last one shorter),
// each as a buffer of its own. A length of 0 does nothing.
void NvxFastScramble(void* Buffer, size_t Len, uint32_t Key,
                     const TNvxKeyMaterial& Material = NvxDefaultKeyMaterial());
void NvxFastUnscramble(void* Buffer, size_t Len, uint32_t Key,
                       const TNvxKeyMaterial& Material = NvxDefaultKeyMaterial());

// ---- encryption objects

class TNvxEncryption {
public:
  TNvxEncryption() = default;
  virtual ~TNvxEncryption() = default;
  TNvxEncryption(const TNvxEncryption&) = delete;
  TNvxEncryption& operator=(const TNvxEncryption&) = delete;

  // In place; Decrypt(Encrypt(x)) = x for every length.
  virtual void Encrypt(void* Buffer, size_t Len) = 0;
  virtual void Decrypt(void* Buffer, size_t Len) = 0;
};

// None and Protection: the data stay as they are.
class TNvxNoEncryption final : public TNvxEncryption {
public:
  void Encrypt(void*, size_t) override {}
  void Decrypt(void*, size_t) override {}
};

// Classic and Fast: the engine's scrambler.
class TNvxFastEncryption final : public TNvxEncryption {
public:
  explicit TNvxFastEncryption(uint32_t Key, const TNvxKeyMaterial& Material = NvxDefaultKeyMaterial());
  ~TNvxFastEncryption() override;

  void Encrypt(void* Buffer, size_t Len) override;
  void Decrypt(void* Buffer, size_t Len) override;

private:
  uint32_t Key;
  TNvxKeyMaterial material_;
};

// Blowfish and Rijndael: CBC restarted at every call from the initialisation
// vector E(zero block); a last partial block is XORed with the encryption of the
// current chaining value, so the output has the input's length.
class TNvxDCPEncryption : public TNvxEncryption {
public:
  void Encrypt(void* Buffer, size_t Len) override;
  void Decrypt(void* Buffer, size_t Len) override;

protected:
  // Initialises Cipher with the 16-byte NvxPasswordDigest(Password) and no
  // initialisation vector; the object owns and, on destruction, wipes it.
  TNvxDCPEncryption(std::unique_ptr<TDCP_blockcipher> Cipher, std::u16string_view Password);

private:
  std::unique_ptr<TDCP_blockcipher> Cipher;
};

class TNvxBlowfishEncryption final : public TNvxDCPEncryption {
public:
  explicit TNvxBlowfishEncryption(std::u16string_view Password);
};

class TNvxRijndaelEncryption final : public TNvxDCPEncryption {
public:
  explicit TNvxRijndaelEncryption(std::u16string_view Password);
};

// ---- choosing the object of a table

// A password that does not fit its method gives NvxErr::InvalidPassword (186)
// when a table is created, NvxErr::InvalidCredentials (38) when one is opened.
enum class TNvxEncryptionUse : uint8_t { CreateTable, OpenTable };

// The encryption object of a table of the given level. None needs no password
// and gives no encryption; every other method needs a non-empty one.
// Protection gives no encryption; Classic below level 4 the scrambler keyed by
// NvxClassicKey, at level 4 and above the Fast object; Fast the scrambler keyed
// by NvxPasswordKey32; Blowfish and Rijndael their ciphers. A missing password,
// a classic password without its number, and Default or an unknown method
// value (a damaged header) raise ENvxEngine 186 (CreateTable) or 38 (OpenTable)
// without a description. Whether a password is the right one is the caller's
// to check (the table header's check text).
std::unique_ptr<TNvxEncryption> NvxCreateEncryption(TNvxEncryptionMethod Method, std::u16string_view Password,
                                                    int16_t Level, TNvxEncryptionUse Use,
                                                    const TNvxKeyMaterial& Material = NvxDefaultKeyMaterial());
