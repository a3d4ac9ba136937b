#include "directory/EchoSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {
namespace {

// The payload every probe sends, as the service's servers have always seen it.
constexpr std::string_view kEchoData = "1234567890123456768901234567890";
constexpr int kEchoTimeoutMs = 2000;
constexpr std::chrono::milliseconds kPauseAfterRequest{400};
constexpr int kRequestsPerSeries = 4;
constexpr int kMaxFailedSeries = 10;

}  // namespace

EchoSeriesResult RunEchoSeries(IcmpEchoClient& icmp, std::string_view address, std::int32_t rowIndex,
                               const SleepFunction& sleep) {
  EchoSeriesResult result;
  const auto sequence = static_cast<std::uint16_t>(static_cast<std::uint32_t>(rowIndex) & 0xffffU);
  int failedSeries = 0;
  for (;;) {
    bool sendFailed = false;
    for (int i = 0; i < kRequestsPerSeries; ++i) {
      const EchoOutcome outcome = icmp.Ping(address, kEchoData, sequence, kEchoTimeoutMs);
      if (outcome.kind == EchoOutcome::Kind::SendFailed) {
        sendFailed = true;
        break;
      }
      // Time-outs and answers from any other host are not the server's.
      if (outcome.kind == EchoOutcome::Kind::Reply && outcome.fromAddress == address) {
        const std::int64_t total = std::int64_t{result.totalMs} + outcome.roundTripMs;
        result.totalMs = static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
        ++result.replyCount;
      }
      sleep(kPauseAfterRequest);
    }
    // Replies taken before a send failure still count in the next series.
    if (!sendFailed) return result;
    if (++failedSeries >= kMaxFailedSeries) {
      result.failed = true;
      return result;
    }
  }
}

std::string DelayText(const EchoSeriesResult& result) {
  if (result.failed) return "错误";
  if (result.replyCount <= 0) return "0";
  // 70 % of the mean round trip: the sum is scaled and rounded half to even
  // first, then divided with truncation.
  const std::int64_t scaled = std::llrint(static_cast<double>(result.totalMs) * 0.7);
  const std::int64_t delay = scaled / result.replyCount;
  if (delay == 0) return "<1ms";
  return std::to_string(delay) + "ms";
}

}  // namespace tarvo
