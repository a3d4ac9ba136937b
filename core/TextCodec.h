#pragma once
// Text as the client meets it in files and replies. Inside the program all text is
// UTF-8; files made for Chinese Windows arrive as GBK ("ANSI") or UTF-16LE with a
// byte-order mark and are converted on reading.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

bool IsValidUtf8(std::string_view bytes);

// Converts `bytes` in the iconv character set `charset` to UTF-8; nullopt when the
// set is unknown or the bytes are not valid in it.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* charset);

// UTF-8 to another iconv character set (GBK for ANSI peers); nullopt on failure.
std::optional<std::string> ConvertFromUtf8(std::string_view utf8, const char* charset);

// Reads a text file's bytes the way the client reads "ANSI" files: a UTF-16LE
// byte-order mark selects UTF-16LE, a UTF-8 byte-order mark is dropped, valid UTF-8
// is taken as it is, anything else is read as GBK. Bytes that fit none of these are
// kept one character per byte (Latin-1) so that nothing is lost or rejected.
std::string DecodeText(std::string_view bytes);

// Lower-cases ASCII letters only; other bytes (UTF-8 sequences included) stay.
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace tarvo
