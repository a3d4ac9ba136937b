/*
 * Tests RunEchoSeries and DelayText, mostly through a scripted IcmpEchoClient that replays
 * outcomes in order and records each request. RunScripted gives the series a sleep callback that
 * records pauses instead of sleeping. The rules tested are as follows. Each series sends four
 * requests with a 400 ms pause after every request that was sent. Only replies from the target
 * address count. A failed send abandons the series and starts another, keeping the replies already
 * counted. The tenth failed series ends the run as failed. Two tests use the real client.
 */
#include "directory/EchoSeries.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/support/IcmpSockets.h"

namespace tarvo {
namespace {

using Kind = EchoOutcome::Kind;
using std::chrono::milliseconds;

// Only replies carry an address and a time; the other kinds use empty and zero.
EchoOutcome Reply(std::string from, std::uint32_t ms) { return {Kind::Reply, std::move(from), ms}; }
EchoOutcome TimedOut() { return {Kind::TimedOut, "", 0}; }
EchoOutcome SendFailed() { return {Kind::SendFailed, "", 0}; }

// Plays back scripted outcomes and records every request it was asked to send.
class ScriptedEchoClient : public IcmpEchoClient {
 public:
  struct Request {
    std::string address, data;
    std::uint16_t sequence;
    int timeoutMs;
  };

  explicit ScriptedEchoClient(std::deque<EchoOutcome> script) : script_(std::move(script)) {}

  EchoOutcome Ping(std::string_view address, std::string_view data, std::uint16_t sequence,
                   int timeoutMs) override {
    requests.push_back({std::string(address), std::string(data), sequence, timeoutMs});
    // Running past the script is reported as a test failure, and a time-out is returned so the
    // series can still finish.
    if (script_.empty()) {
      ADD_FAILURE() << "more requests than scripted";
      return TimedOut();
    }
    EchoOutcome next = script_.front();
    script_.pop_front();
    return next;
  }

  std::vector<Request> requests;

 private:
  std::deque<EchoOutcome> script_;
};

struct SeriesRun {
  EchoSeriesResult result;
  std::vector<ScriptedEchoClient::Request> requests;
  std::vector<milliseconds> sleeps;
};

SeriesRun RunScripted(std::deque<EchoOutcome> script, std::int32_t rowIndex = 3) {
  ScriptedEchoClient icmp(std::move(script));
  SeriesRun run;
  // Recording the pauses keeps the tests instant and lets them check both the number and the
  // length of the pauses.
  run.result = RunEchoSeries(icmp, "10.0.0.1", rowIndex, [&](milliseconds d) { run.sleeps.push_back(d); });
  run.requests = icmp.requests;
  return run;
}

// 70 % of totalMs is rounded to an integer, then divided by replyCount with the remainder dropped;
// for example, 8000 ms over 4 gives 5600 / 4 = 1400.
TEST(DelayText, SeventyPercentOfTheMeanRoundedHalfToEvenThenTruncated) {
  struct Case {
    EchoSeriesResult result;
    const char* text;
  } cases[] = {
      {{false, 40 + 60 + 80 + 120, 4}, "52ms"},  // round(210) / 4
      {{false, 1, 1}, "1ms"},                    // round(0.7)
      {{false, 0, 1}, "<1ms"},
      {{false, 5, 1}, "4ms"},    // round(3.5): half to even goes up
      {{false, 15, 1}, "10ms"},  // round(10.5): half to even goes down
      {{false, 2, 2}, "<1ms"},   // round(1.4) / 2
      {{false, 0, 0}, "0"},      // nothing answered
      {{true, 300, 4}, "错误"},  // could not send, whatever was counted
      {{false, 8000, 4}, "1400ms"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DelayText(c.result), c.text) << c.result.totalMs << " ms over " << c.result.replyCount;
  }
}

TEST(RunEchoSeries, FourRequestsCountOnlyRepliesFromTheAddressItself) {
  // 70000 does not fit 16 bits: the sequence number is its low half.
  const SeriesRun run = RunScripted({Reply("10.0.0.1", 40), Reply("10.0.0.10", 7), TimedOut(), Reply("10.0.0.1", 80)},
                              70000);

  EXPECT_FALSE(run.result.failed);
  EXPECT_EQ(run.result.replyCount, 2);
  EXPECT_EQ(run.result.totalMs, 120);
  ASSERT_EQ(run.requests.size(), 4u);
  for (const auto& request : run.requests) {
    EXPECT_EQ(request.address, "10.0.0.1");
    EXPECT_EQ(request.data, "1234567890123456768901234567890");
    // 70000 - 65536 = 4464, the same for all four requests.
    EXPECT_EQ(request.sequence, 70000 - 65536);
    EXPECT_EQ(request.timeoutMs, 2000);
  }
  EXPECT_EQ(run.sleeps, std::vector<milliseconds>(4, milliseconds(400)));
}

TEST(RunEchoSeries, SendFailureStartsANewSeriesAndKeepsEarlierReplies) {
  const SeriesRun run = RunScripted({Reply("10.0.0.1", 10), Reply("10.0.0.1", 20), SendFailed(),  //
                               Reply("10.0.0.1", 1), TimedOut(), TimedOut(), Reply("10.0.0.1", 2)});

  EXPECT_FALSE(run.result.failed);
  EXPECT_EQ(run.result.replyCount, 4);
  // The first series counts 10 and 20 before its failed send; the next counts 1 and 2 around two
  // time-outs, giving 4 replies and 33 ms.
  EXPECT_EQ(run.result.totalMs, 33);
  EXPECT_EQ(run.requests.size(), 7u);
  EXPECT_EQ(run.sleeps.size(), 6u);  // none after the failed send
}

TEST(RunEchoSeries, TenthFailedSeriesEndsInFailure) {
  std::deque<EchoOutcome> script;
  for (int i = 0; i < 10; ++i) {
    script.push_back(Reply("10.0.0.1", 5));
    script.push_back(SendFailed());
  }
  const SeriesRun run = RunScripted(script);  // a further request would be unscripted

  EXPECT_TRUE(run.result.failed);
  // Ten series of two requests each, with one pause after each reply and none after a failed send.
  EXPECT_EQ(run.requests.size(), 20u);
  EXPECT_EQ(run.sleeps.size(), 10u);
  EXPECT_EQ(DelayText(run.result), "错误");
}

TEST(RunEchoSeries, NinthFailureStillLeavesOneSeriesToSucceed) {
  // Nine series end at their first request, and the tenth runs all four requests to time-outs.
  std::deque<EchoOutcome> script(9, SendFailed());
  for (int i = 0; i < 4; ++i) script.push_back(TimedOut());
  const SeriesRun run = RunScripted(script);

  EXPECT_FALSE(run.result.failed);
  EXPECT_EQ(run.requests.size(), 13u);
  EXPECT_EQ(DelayText(run.result), "0");
}

using test::CanOpenIcmpSocket;

TEST(RunEchoSeries, RealProbeOfLoopback) {
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "neither a raw nor a datagram ICMP socket can be opened here";
  const auto icmp = MakeIcmpEchoClient();
  int sleeps = 0;
  const EchoSeriesResult result = RunEchoSeries(*icmp, "127.0.0.1", 1, [&](milliseconds) { ++sleeps; });

  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.replyCount, 4);
  EXPECT_EQ(sleeps, 4);
  EXPECT_NE(DelayText(result), "0");
}

TEST(RunEchoSeries, UnresolvedHostFailsAtOnceWithTheRealClient) {
  const auto icmp = MakeIcmpEchoClient();
  int sleeps = 0;
  // An empty address cannot be sent to, so every series fails at its first request and no pause is
  // ever taken.
  const EchoSeriesResult result = RunEchoSeries(*icmp, "", 1, [&](milliseconds) { ++sleeps; });

  EXPECT_TRUE(result.failed);
  EXPECT_EQ(sleeps, 0);
  EXPECT_EQ(DelayText(result), "错误");
}

}  // namespace
}  // namespace tarvo
