#pragma once
// Account passwords are kept only as Argon2id hashes (libsodium's crypto_pwhash_str
// text, which carries its own salt and limits). The interactive limits keep one
// login well under a second.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::service {

// The hash text of `password`; nullopt when libsodium cannot work (out of memory).
std::optional<std::string> HashPassword(std::string_view password);

// True when `password` matches `hash`; false for a wrong password or a hash text
// that is not one.
bool VerifyPassword(std::string_view hash, std::string_view password);

}  // namespace tarvo::service
