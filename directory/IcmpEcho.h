#pragma once
// The ICMP echo client a latency probe measures with, and the name resolver it
// uses. Linux backend: IcmpEcho_linux.cpp.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct EchoOutcome {
  enum class Kind { Reply, TimedOut, SendFailed };
  Kind kind = Kind::TimedOut;
  std::string fromAddress;       // dotted IPv4 sender of the reply (Kind::Reply)
  std::uint32_t roundTripMs = 0;  // (Kind::Reply)
};

class IcmpEchoClient {
 public:
  virtual ~IcmpEchoClient() = default;
  // Sends one echo request carrying `data` with `sequence` to the dotted IPv4
  // `address` and waits up to `timeoutMs` for a reply to it.
  virtual EchoOutcome Ping(std::string_view address, std::string_view data, std::uint16_t sequence,
                           int timeoutMs) = 0;
};

// The platform's echo client (Linux: a raw ICMP socket, else a datagram one).
std::unique_ptr<IcmpEchoClient> MakeIcmpEchoClient();

// Dotted IPv4 text of the first address of `host`; a dotted text resolves to
// itself. nullopt when the name does not resolve or is longer than 255 bytes.
std::optional<std::string> ResolveAddress(std::string_view host);

}  // namespace tarvo
