#pragma once
// The byte-inverted storage in which "tarvo.cfg" and "route.dat" may be shipped:
// every stored byte is the bitwise complement of the plain byte, so the same
// operation turns it back. The client only decodes; it never writes such a file.
#include <filesystem>

namespace tarvo {

// Decodes the file at `path` in place when it is stored inverted, that is when
// its first byte is 0xA4 (a complemented "[", the start of an INI file) or its
// first byte is 0x00 and its third 0xA4 (a complemented UTF-16LE byte-order mark
// followed by "["). The plain bytes are written to the scratch file "tmp.jie" in
// `scratchFolder`, then copied over `path`; the scratch file is removed before
// returning, whatever happened.
//
// True when the file was decoded. False when it is missing, unreadable, not
// inverted, or when any step of the decoding fails; in that last case the file
// at `path` is left exactly as it was, never replaced by a partial result.
bool DecodeInvertedFile(const std::filesystem::path& path, const std::filesystem::path& scratchFolder);

}  // namespace tarvo
