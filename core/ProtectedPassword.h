#pragma once
// The remembered password, protected for the current user. It is sealed with a
// secret key (XSalsa20-Poly1305) kept in a key file only this user can read, so
// "uif.dat" on its own never gives the password away. The stored form is hex
// text of nonce followed by ciphertext.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The key file's name inside the key folder (see SettingsKeyFolder).
inline constexpr char kPasswordKeyFileName[] = "uif.key";

// The stored form of `password`. Creates the key folder (0700) and the key file
// (0600) on first use. nullopt when no key can be read or made: the caller then
// stores nothing rather than the password in the clear.
std::optional<std::string> ProtectPassword(std::string_view password, const std::filesystem::path& keyFolder);

// The password a stored value stands for. A value that is not hex text of a nonce
// and a ciphertext, or that does not open with this user's key, is a password
// saved in the clear by an earlier version and is returned as it is.
std::string UnprotectPassword(std::string_view stored, const std::filesystem::path& keyFolder);

}  // namespace tarvo
