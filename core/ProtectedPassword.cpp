/*
 * Seals passwords with libsodium's secretbox under a random key kept in a file in keyFolder, and
 * stores them as hex of the nonce followed by the MAC and the ciphertext. ProtectPassword reads
 * the key, or makes and saves a new one. UnprotectPassword only reads the key. It returns the
 * stored text unchanged whenever that text is not such a hex string or cannot be opened, so a
 * value stored in plain text reads back as itself.
 */
#include "core/ProtectedPassword.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/FileIo.h"
#include "core/WorkingFolder.h"

namespace tarvo {

namespace {

// The key, wiped from memory when it goes.
struct SecretKey {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  // The key is zeroed on every exit from the functions that hold one.
  ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool SodiumReady() {
  // sodium_init runs once, on the first call, and its result is kept for all later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool ReadKey(const std::filesystem::path& keyFolder, SecretKey& key) {
  if (keyFolder.empty()) return false;  // never a key file relative to the current folder
  auto text = ReadFileBytes(keyFolder / kPasswordKeyFileName);
  if (!text) return false;
  // A key file of any length other than crypto_secretbox_KEYBYTES is rejected, which makes
  // ReadOrCreateKey replace it.
  const bool ok = text->size() == key.bytes.size();
  if (ok) std::copy(text->begin(), text->end(), key.bytes.begin());
  // The file's bytes are wiped whether or not they were used as the key.
  sodium_memzero(text->data(), text->size());
  return ok;
}

bool ReadOrCreateKey(const std::filesystem::path& keyFolder, SecretKey& key) {
  if (ReadKey(keyFolder, key)) return true;
  if (!EnsurePrivateFolder(keyFolder)) return false;
  // A missing or damaged key file: nothing sealed with it can be opened any more,
  // so a fresh key loses nothing.
  randombytes_buf(key.bytes.data(), key.bytes.size());
  return WriteFileAtomic(keyFolder / kPasswordKeyFileName,
                         std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()), 0600);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits per byte, either letter case, nothing else.
std::optional<std::vector<unsigned char>> ParseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

std::optional<std::string> ProtectPassword(std::string_view password, const std::filesystem::path& keyFolder) {
  SecretKey key;
  if (!SodiumReady() || !ReadOrCreateKey(keyFolder, key)) return std::nullopt;
  // Example: a 5-byte password gives 24 nonce + 16 MAC + 5 = 45 bytes, stored as 90 hex
  // characters.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  // crypto_secretbox_easy writes the MAC and then the ciphertext right after the nonce.
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(password.data()),
                        password.size(), nonce, key.bytes.data());
  std::string hex(sealed.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), sealed.data(), sealed.size());
  hex.pop_back();  // the terminating NUL sodium_bin2hex writes
  return hex;
}

std::string UnprotectPassword(std::string_view stored, const std::filesystem::path& keyFolder) {
  const auto sealed = ParseHex(stored);
  constexpr std::size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (!sealed || sealed->size() < kOverhead || !SodiumReady()) return std::string(stored);
  SecretKey key;
  // The key is only read here, never created, since a new key could not open anything sealed
  // before.
  if (!ReadKey(keyFolder, key)) return std::string(stored);
  const unsigned char* nonce = sealed->data();
  std::string plain(sealed->size() - kOverhead, '\0');
  // open_easy checks the MAC first; a wrong key or altered text fails and gives back the stored
  // text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 sealed->size() - crypto_secretbox_NONCEBYTES, nonce, key.bytes.data()) != 0) {
    return std::string(stored);
  }
  return plain;
}

}  // namespace tarvo
