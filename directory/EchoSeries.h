#pragma once
// The measurement a latency probe makes: series of four echo requests, and the
// delay text shown for the result.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "directory/IcmpEcho.h"

namespace tarvo {

struct EchoSeriesResult {
  bool failed = false;         // ten series in a row could not send
  std::int32_t totalMs = 0;    // round-trip times of the accepted replies
  std::int32_t replyCount = 0;  // replies that came from `address`
};

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

// Sends the echo series to `address` (dotted IPv4; empty when the host did not
// resolve) with sequence number = low 16 bits of rowIndex, sleeping through
// `sleep` between requests. Only replies whose sender is exactly `address` count.
EchoSeriesResult RunEchoSeries(IcmpEchoClient& icmp, std::string_view address, std::int32_t rowIndex,
                               const SleepFunction& sleep);

// "错误", "0", "<1ms" or the delay ("52ms"): 70 % of the mean round trip.
std::string DelayText(const EchoSeriesResult& result);

}  // namespace tarvo
