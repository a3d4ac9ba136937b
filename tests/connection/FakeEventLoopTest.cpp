// The fake loop is what every window test stands on: its timers and its hand-over
// of worker calls must behave like the real loop, or those tests prove nothing.
#include "tests/support/FakeEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

TEST(FakeEventLoopTest, TimersFireAtTheirDueTimesInOrderAndRestartWhenReEnabled) {
  FakeEventLoop loop;
  std::vector<std::string> log;
  TTimer fast{.Enabled = true, .Interval = 300, .OnTimer = {}};
  TTimer slow{.Enabled = true, .Interval = 1000, .OnTimer = {}};
  fast.OnTimer = [&] { log.push_back("fast@" + std::to_string(loop.Now().count())); };
  slow.OnTimer = [&] {
    log.push_back("slow@" + std::to_string(loop.Now().count()));
    fast.Enabled = false;  // a handler switching another timer off
  };
  TimerRegistration r1 = loop.AddTimer(fast);
  TimerRegistration r2 = loop.AddTimer(slow);

  loop.AdvanceBy(1500ms);
  EXPECT_EQ(log, (std::vector<std::string>{"fast@300", "fast@600", "fast@900", "slow@1000"}));

  log.clear();
  fast.Enabled = true;  // seen at 1500: next tick one full period later
  slow.Enabled = false;
  loop.AdvanceBy(700ms);
  EXPECT_EQ(log, (std::vector<std::string>{"fast@1800", "fast@2100"}));

  log.clear();
  r1.Reset();  // detached timers never fire again
  loop.AdvanceBy(1000ms);
  EXPECT_TRUE(log.empty());
}

TEST(FakeEventLoopTest, SleepMakesTimersDueForTheNextProcessEvents) {
  FakeEventLoop loop;
  int ticks = 0;
  TTimer timer{.Enabled = true, .Interval = 1000, .OnTimer = [&] { ++ticks; }};
  TimerRegistration reg = loop.AddTimer(timer);
  for (int i = 0; i < 25; ++i) {  // a GUI-thread wait: pump once, sleep 100 ms
    loop.ProcessEvents();
    loop.Sleep(100ms);
  }
  loop.ProcessEvents();
  EXPECT_EQ(ticks, 2);
}

TEST(FakeEventLoopTest, WorkerCallRunsOnTheGuiThreadAndTheWorkerWaitsForIt) {
  FakeEventLoop loop;
  std::atomic<bool> workerReturned = false;
  std::thread::id ranOn;
  std::thread worker([&] {
    loop.RunOnGuiThread([&] { ranOn = std::this_thread::get_id(); });
    workerReturned = true;
  });
  ASSERT_TRUE(loop.WaitForPendingCalls(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(workerReturned);  // still blocked: nothing has run the call yet

  loop.RunPendingCalls();
  worker.join();
  EXPECT_TRUE(workerReturned);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(FakeEventLoopTest, RunPendingCallsLeavesUserEventsQueued) {
  FakeEventLoop loop;
  int clicks = 0;
  loop.Post([&] { ++clicks; });
  std::thread worker([&] { loop.RunOnGuiThread([] {}); });
  ASSERT_TRUE(loop.WaitForPendingCalls(1));
  loop.RunPendingCalls();
  worker.join();
  EXPECT_EQ(clicks, 0);
  loop.ProcessEvents();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tarvo::test
