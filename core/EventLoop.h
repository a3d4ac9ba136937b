#pragma once
// The GUI thread's event loop as the core sees it. The client is single-threaded
// with message pumping inside long waits; worker threads hand results to the GUI
// thread and wait until it has run them. The Qt application implements this port;
// tests use a deterministic fake.
#include <functional>

namespace tarvo {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Lets pending events (clicks, timer ticks, posted calls) run once, then returns.
  virtual void ProcessEvents() = 0;
  // Called from a worker thread: runs `call` on the GUI thread and returns once it
  // has run there.
  virtual void RunOnGuiThread(const std::function<void()>& call) = 0;
};

}  // namespace tarvo
