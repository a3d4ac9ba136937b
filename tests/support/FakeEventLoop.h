#pragma once
// A deterministic event loop for tests. The thread that creates it is the GUI
// thread. Time is a counter that only moves when the test (AdvanceBy) or a GUI-
// thread wait (Sleep) moves it; timers fire in the order of their due times, ties
// in the order they were attached. A worker's RunOnGuiThread queues the call and
// blocks until the test's thread runs it in ProcessEvents, so the test decides
// exactly when worker results reach the window.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/Controls.h"
#include "core/EventLoop.h"

namespace tarvo::test {

class FakeEventLoop final : public EventLoop {
 public:
  FakeEventLoop() : gui_(std::this_thread::get_id()), channel_(std::make_shared<Channel>()) {}
  FakeEventLoop(const FakeEventLoop&) = delete;
  FakeEventLoop& operator=(const FakeEventLoop&) = delete;

  // Workers still waiting are let go; their calls never run.
  ~FakeEventLoop() override {
    std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
    channel_->queue.clear();
    channel_->changed.notify_all();
  }

  // --- EventLoop ---

  void ProcessEvents() override {
    ++processEventsCount_;
    RunQueued(/*callsOnly=*/false);
    FireDueTimers();
  }

  void RunOnGuiThread(const std::function<void()>& call) override {
    if (std::this_thread::get_id() == gui_) {
      call();
      return;
    }
    const std::shared_ptr<Channel> channel = channel_;  // outlives the loop for this waiter
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(channel->mutex);
    if (channel->closed) return;
    channel->queue.push_back(Posted{[&call] { call(); }, done});
    channel->changed.notify_all();
    channel->changed.wait(lock, [&] { return *done || channel->closed; });
  }

  void RunPendingCalls() override { RunQueued(/*callsOnly=*/true); }

  TimerRegistration AddTimer(TTimer& timer) override {
    const std::uint64_t id = nextTimerId_++;
    timers_.emplace(id, TimerEntry{&timer, false, std::chrono::milliseconds(0)});
    SyncTimers();
    return TimerRegistration([this, id] { timers_.erase(id); });
  }

  void Sleep(std::chrono::milliseconds duration) override { now_ += duration; }

  void ShowMessage(std::string_view text) override {
    Messages.emplace_back(text);
    if (OnMessage) OnMessage(text);
  }

  // --- test controls ---

  std::vector<std::string> Messages;                // every message box, in order
  std::function<void(std::string_view)> OnMessage;  // runs while a message box is "open"

  std::chrono::milliseconds Now() const { return now_; }
  int ProcessEventsCount() const { return processEventsCount_; }

  // Moves the clock forward by `duration`, firing each enabled timer at each of its
  // due times on the way. Posted calls run only where a handler processes events.
  void AdvanceBy(std::chrono::milliseconds duration) {
    const std::chrono::milliseconds target = now_ + duration;
    for (;;) {
      SyncTimers();
      TimerEntry* next = nullptr;
      for (auto& [id, entry] : timers_) {
        if (entry.armed && entry.due <= target && (!next || entry.due < next->due)) next = &entry;
      }
      if (!next) break;
      now_ = std::max(now_, next->due);
      next->due += std::chrono::milliseconds(next->timer->Interval);
      Fire(*next->timer);
    }
    now_ = std::max(now_, target);
  }

  // Queues a user event (a click, a selection) for the next ProcessEvents; any thread.
  void Post(std::function<void()> event) {
    std::lock_guard lock(channel_->mutex);
    channel_->queue.push_back(Posted{std::move(event), nullptr});
    channel_->changed.notify_all();
  }

  // Worker calls waiting to be run.
  std::size_t PendingCalls() const {
    std::lock_guard lock(channel_->mutex);
    return static_cast<std::size_t>(
        std::count_if(channel_->queue.begin(), channel_->queue.end(), [](const Posted& p) { return p.done != nullptr; }));
  }

  // Waits (without running anything) until at least `count` worker calls are waiting.
  bool WaitForPendingCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(channel_->mutex);
    return channel_->changed.wait_until(lock, deadline, [&] {
      return static_cast<std::size_t>(std::count_if(channel_->queue.begin(), channel_->queue.end(),
                                                    [](const Posted& p) { return p.done != nullptr; })) >= count;
    });
  }

  // Processes events until `done` holds or `timeout` (real time) has passed. It
  // also looks at `done` every millisecond, for conditions no posted call signals.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      ProcessEvents();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::unique_lock lock(channel_->mutex);
      channel_->changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return !channel_->queue.empty(); });
    }
  }

 private:
  struct Posted {
    std::function<void()> run;
    std::shared_ptr<bool> done;  // set for a worker's call; null for a user event
  };
  struct Channel {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Posted> queue;
    bool closed = false;
  };
  struct TimerEntry {
    TTimer* timer;
    bool armed;
    std::chrono::milliseconds due;
  };

  void RunQueued(bool callsOnly) {
    std::vector<Posted> batch;
    {
      std::lock_guard lock(channel_->mutex);
      for (auto it = channel_->queue.begin(); it != channel_->queue.end();) {
        if (callsOnly && !it->done) {
          ++it;
          continue;
        }
        batch.push_back(std::move(*it));
        it = channel_->queue.erase(it);
      }
    }
    std::exception_ptr failure;
    for (Posted& posted : batch) {
      try {
        posted.run();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      if (posted.done) {
        std::lock_guard lock(channel_->mutex);
        *posted.done = true;
        channel_->changed.notify_all();
      }
      SyncTimers();
    }
    if (failure) std::rethrow_exception(failure);
  }

  void SyncTimers() {
    for (auto& [id, entry] : timers_) {
      if (entry.timer->Enabled && entry.timer->Interval > 0) {
        if (!entry.armed) {
          entry.armed = true;
          entry.due = now_ + std::chrono::milliseconds(entry.timer->Interval);
        }
      } else {
        entry.armed = false;
      }
    }
  }

  // Timers whose due time has come (after a Sleep): each fires once, as a pumped
  // queue delivers one tick for a timer however late it is.
  void FireDueTimers() {
    SyncTimers();
    std::vector<std::uint64_t> due;
    for (auto& [id, entry] : timers_) {
      if (entry.armed && entry.due <= now_) due.push_back(id);
    }
    for (const std::uint64_t id : due) {
      const auto it = timers_.find(id);
      if (it == timers_.end() || !it->second.armed || it->second.due > now_) continue;
      while (it->second.due <= now_) it->second.due += std::chrono::milliseconds(it->second.timer->Interval);
      Fire(*it->second.timer);
    }
  }

  void Fire(TTimer& timer) {
    if (timer.OnTimer) timer.OnTimer();
    SyncTimers();
  }

  const std::thread::id gui_;
  std::shared_ptr<Channel> channel_;
  std::map<std::uint64_t, TimerEntry> timers_;
  std::uint64_t nextTimerId_ = 1;
  std::chrono::milliseconds now_{0};
  int processEventsCount_ = 0;
};

}  // namespace tarvo::test
