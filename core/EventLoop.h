#pragma once
// The GUI thread's event loop as the core sees it. The client is single-threaded
// with message pumping inside long waits; worker threads hand results to the GUI
// thread and wait until it has run them. The Qt application implements this port
// (processEvents, a blocking queued invoke, QTimer); tests use a deterministic fake
// with a clock of its own (tests/support/FakeEventLoop.h).
//
// Every member except RunOnGuiThread is called on the GUI thread only.
#include <chrono>
#include <functional>
#include <string_view>
#include <utility>

namespace tarvo {

struct TTimer;

// Keeps a timer attached to its loop; destroying (or Reset) detaches it, after
// which the loop never touches the timer again. The loop must outlive it.
class TimerRegistration {
 public:
  TimerRegistration() = default;
  explicit TimerRegistration(std::function<void()> detach) : detach_(std::move(detach)) {}
  TimerRegistration(TimerRegistration&& other) noexcept : detach_(std::exchange(other.detach_, nullptr)) {}
  TimerRegistration& operator=(TimerRegistration&& other) noexcept {
    if (this != &other) {
      Reset();
      detach_ = std::exchange(other.detach_, nullptr);
    }
    return *this;
  }
  TimerRegistration(const TimerRegistration&) = delete;
  TimerRegistration& operator=(const TimerRegistration&) = delete;
  ~TimerRegistration() { Reset(); }

  void Reset() {
    if (detach_) std::exchange(detach_, nullptr)();
  }

 private:
  std::function<void()> detach_;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Lets pending events (clicks, due timer ticks, posted calls) run once, then
  // returns. Handlers may run inside it, so callers must expect re-entry.
  virtual void ProcessEvents() = 0;

  // Called from any thread: runs `call` on the GUI thread and returns once it has
  // run there (at once when already on the GUI thread). A worker blocked here is
  // served whenever the GUI thread processes events.
  virtual void RunOnGuiThread(const std::function<void()>& call) = 0;

  // Runs only the calls that workers are waiting in RunOnGuiThread for, and no
  // other event. For a window that is going away and must let its workers finish
  // without its own handlers running again.
  virtual void RunPendingCalls() = 0;

  // Attaches a window's timer: while timer.Enabled is set and timer.Interval is
  // positive, the loop calls timer.OnTimer every Interval milliseconds. The loop
  // notices a change of Enabled after each event it runs; a timer seen going from
  // disabled to enabled starts a fresh period. `timer` must outlive the registration.
  [[nodiscard]] virtual TimerRegistration AddTimer(TTimer& timer) = 0;

  // A GUI-thread wait step (dialling, waiting for a program) sleeps through the
  // port so that a fake clock can stand in for the time.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;

  // A modal message box with `text` and an OK button; returns once it is closed.
  virtual void ShowMessage(std::string_view text) = 0;
};

}  // namespace tarvo
