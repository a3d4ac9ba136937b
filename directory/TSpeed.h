#pragma once
// Latency probes: one short-lived TSpeed thread per server row measures the
// server with ICMP echo series and shows the result in the row's delay cell.
//
// Threads. A probe touches the list and ProbeThreadCount only through
// EventLoop::RunOnGuiThread (ShowDelay, ProbeDone); the worker blocks until the
// GUI thread has run the call. Nothing else it uses is shared.
//
// Rows that go away. A probe holds its row as a TListItemRef (index plus the
// row's id). Every row a list adds gets a new id, so after a rebuild the ref
// finds no row, even where a new row sits at the same index, and ShowDelay writes
// nothing. A rebuild also asks the old probes to stop: they skip their remaining
// echo requests and sleeps, since their result has nowhere to go.
//
// Counting. Every probe started is counted once in ProbeThreadCount by the
// scheduler and lowered once by ProbeDone, on every path out of the probe (a guard
// runs it also when the probe ends by an unexpected error), so the count is the
// number of probes running and the cap of ten holds across rebuilds.
//
// Lifetime. ProbeHost belongs to the window. The threads are detached and free
// themselves; the host's destructor asks them to stop and waits until the last one
// has ended, running their pending GUI calls meanwhile (at most one echo time-out,
// 2 s). So no probe can reach a destroyed window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/AppState.h"
#include "core/Controls.h"
#include "core/EventLoop.h"
#include "directory/EchoSeries.h"
#include "directory/IcmpEcho.h"

namespace tarvo {

// What a probe measures with. Empty members take the platform's: the ICMP socket
// client, the system resolver and a real sleep that a stop request cuts short.
struct ProbeTools {
  std::function<std::unique_ptr<IcmpEchoClient>()> makeEchoClient;
  std::function<std::optional<std::string>(std::string_view)> resolve;
  SleepFunction sleep;
};

inline constexpr std::int32_t kMaxProbeThreads = 10;
inline constexpr std::string_view kProbingText = "检测中...";

struct ProbeShared;  // the state the host and its probes share

class ProbeHost {
 public:
  ProbeHost(EventLoop& loop, TListView& list, TAppState& state, ProbeTools tools = {});
  ProbeHost(const ProbeHost&) = delete;
  ProbeHost& operator=(const ProbeHost&) = delete;
  ~ProbeHost();

  // GUI thread. Starts a probe of `host` for the row; the caller has already
  // counted it in ProbeThreadCount. A thread that cannot be started is counted
  // down again at once.
  void Start(TListItemRef item, std::string host, std::int32_t rowIndex);

  // GUI thread. The running probes' rows are gone: they end as soon as they can.
  void StopRunning();

  // Probe threads that have not ended yet.
  int Running() const;

  // The GUI-thread work of a probe's two calls.
  static void ShowDelay(TListView& list, const TListItemRef& item, std::string_view text);
  static void ProbeDone(TAppState& state);

 private:
  std::shared_ptr<ProbeShared> shared_;
};

class StopSignal;

class TSpeed {
 public:
  // Starts the probe on a thread of its own, which frees it when done. False when
  // no thread could be started (nothing then runs).
  static bool Create(std::shared_ptr<ProbeShared> shared, TListItemRef item, std::string host,
                     std::int32_t rowIndex);

  // Only Create makes probes.
  class Key {
    friend class TSpeed;
    Key() = default;
  };
  TSpeed(Key, std::shared_ptr<ProbeShared> shared, TListItemRef item, std::string host, std::int32_t rowIndex);
  TSpeed(const TSpeed&) = delete;
  TSpeed& operator=(const TSpeed&) = delete;
  ~TSpeed();

 private:

  void Execute();
  void ShowDelay();
  void ProbeDone();
  void Finish() noexcept;  // the last step on every path out of Execute

  std::shared_ptr<ProbeShared> shared_;
  std::shared_ptr<StopSignal> stop_;
  bool resultShown_ = false;

  std::unique_ptr<IcmpEchoClient> Icmp;
  TListItemRef Item;
  std::string Host;
  std::string Address;  // what Host resolved to; empty when it did not
  std::int32_t TotalMs = 0;
  std::int32_t ReplyCount = 0;
  std::int32_t RowIndex = 0;  // its low 16 bits are the echo sequence number
  std::string DelayText = "-";
};

}  // namespace tarvo
