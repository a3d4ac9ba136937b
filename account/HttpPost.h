#pragma once
// The HTTP transport of the login exchange: one form post and what came back.
// The Linux backend (HttpPost_linux.cpp) is libcurl.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct HttpPostOptions {
  long connectTimeoutMs = 14000;
  // The longest wait with no byte arriving once connected; a slow but steady
  // reply is never cut.
  long readTimeoutMs = 360000;
  // A reply body larger than this is abandoned as soon as it passes the limit.
  std::size_t maxBodyBytes = std::size_t{16} * 1024 * 1024;
  // PEM file of the certificate authorities to trust for https instead of the
  // system's store; empty: the system's store. The peer is always verified.
  std::string caFile;
};

struct HttpReply {
  long status = 0;
  std::string contentType;  // as sent, e.g. "text/html; charset=GBK"; empty when none
  std::string body;         // raw bytes
};

// Percent-encodes one form value: every byte but A-Z a-z 0-9 - . _ ~ becomes
// %XX, so non-ASCII text goes out as its UTF-8 bytes.
std::string FormEncode(std::string_view value);

// POSTs `formBody` as application/x-www-form-urlencoded to `url`. Only http and
// https are spoken and redirects are not followed (a redirect is just a status).
// nullopt when no complete reply arrived: no connection, a time-out, a broken or
// malformed reply, a failed certificate check, a body over the limit.
std::optional<HttpReply> HttpPostForm(std::string_view url, std::string_view formBody,
                                      const HttpPostOptions& options);

}  // namespace tarvo
