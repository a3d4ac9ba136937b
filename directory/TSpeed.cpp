#include "directory/TSpeed.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "directory/ServerList.h"

namespace tarvo {

// Raised when a probe's result can no longer be shown (its rows were rebuilt or
// its window is closing); the probe then skips what is left of its work.
class StopSignal {
 public:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  bool Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  void SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this] { return stopped_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

struct ProbeShared {
  ProbeShared(EventLoop& loop, TListView& list, TAppState& state, ProbeTools tools)
      : loop(loop), list(list), state(state), tools(std::move(tools)) {}

  EventLoop& loop;
  TListView& list;    // GUI thread only
  TAppState& state;   // GUI thread only
  const ProbeTools tools;
  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();  // of the current rows' probes; GUI thread

  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;  // threads not yet ended
};

namespace {

// Refuses to send once its probe is told to stop, so that the echo series ends
// at once (as failed series) instead of measuring for a row that is gone.
class StoppableEcho final : public IcmpEchoClient {
 public:
  StoppableEcho(IcmpEchoClient& inner, const StopSignal& stop) : inner_(inner), stop_(stop) {}
  EchoOutcome Ping(std::string_view address, std::string_view data, std::uint16_t sequence,
                   int timeoutMs) override {
    if (stop_.Stopped()) return EchoOutcome{EchoOutcome::Kind::SendFailed, {}, 0};
    return inner_.Ping(address, data, sequence, timeoutMs);
  }

 private:
  IcmpEchoClient& inner_;
  const StopSignal& stop_;
};

void ThreadEnded(ProbeShared& shared) {
  {
    std::lock_guard lock(shared.mutex);
    --shared.running;
  }
  shared.ended.notify_all();
}

}  // namespace

// --- ProbeHost ---

ProbeHost::ProbeHost(EventLoop& loop, TListView& list, TAppState& state, ProbeTools tools)
    : shared_(std::make_shared<ProbeShared>(loop, list, state, std::move(tools))) {}

ProbeHost::~ProbeHost() {
  shared_->stop->Stop();
  for (;;) {
    {
      std::unique_lock lock(shared_->mutex);
      if (shared_->ended.wait_for(lock, std::chrono::milliseconds(2), [this] { return shared_->running == 0; })) {
        break;
      }
    }
    // Only the probes' own calls: the window is going away and must not see its
    // other handlers run again.
    shared_->loop.RunPendingCalls();
  }
}

void ProbeHost::Start(TListItemRef item, std::string host, std::int32_t rowIndex) {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->running;
  }
  if (!TSpeed::Create(shared_, item, std::move(host), rowIndex)) {
    ThreadEnded(*shared_);
    ProbeDone(shared_->state);
  }
}

void ProbeHost::StopRunning() {
  shared_->stop->Stop();
  shared_->stop = std::make_shared<StopSignal>();
}

int ProbeHost::Running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

void ProbeHost::ShowDelay(TListView& list, const TListItemRef& item, std::string_view text) {
  if (TListItem* row = list.Find(item)) row->SubItems[kColDelay] = text;
}

void ProbeHost::ProbeDone(TAppState& state) { --state.ProbeThreadCount; }

// --- TSpeed ---

TSpeed::TSpeed(Key, std::shared_ptr<ProbeShared> shared, TListItemRef item, std::string host,
               std::int32_t rowIndex)
    : shared_(std::move(shared)), stop_(shared_->stop), Item(item), Host(std::move(host)), RowIndex(rowIndex) {}

TSpeed::~TSpeed() = default;

bool TSpeed::Create(std::shared_ptr<ProbeShared> shared, TListItemRef item, std::string host,
                    std::int32_t rowIndex) {
  auto probe = std::make_unique<TSpeed>(Key{}, std::move(shared), item, std::move(host), rowIndex);
  try {
    std::thread([probe = std::move(probe)]() mutable {
      const std::shared_ptr<ProbeShared> shared = probe->shared_;
      try {
        probe->Execute();
      } catch (...) {
        // Finish has already shown "错误" and counted the probe down.
      }
      probe.reset();  // the probe frees itself
      ThreadEnded(*shared);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void TSpeed::Execute() {
  struct FinishGuard {
    TSpeed& probe;
    ~FinishGuard() { probe.Finish(); }
  } guard{*this};

  const ProbeTools& tools = shared_->tools;
  Icmp = tools.makeEchoClient ? tools.makeEchoClient() : MakeIcmpEchoClient();
  if (!Icmp) return;

  Address = (tools.resolve ? tools.resolve(Host) : ResolveAddress(Host)).value_or("");

  TotalMs = 0;
  ReplyCount = 0;
  DelayText = kProbingText;
  ShowDelay();

  StoppableEcho echo(*Icmp, *stop_);
  const SleepFunction sleep = [this, &tools](std::chrono::milliseconds duration) {
    if (stop_->Stopped()) return;
    if (tools.sleep) {
      tools.sleep(duration);
    } else {
      stop_->SleepFor(duration);
    }
  };
  const EchoSeriesResult result = RunEchoSeries(echo, Address, RowIndex, sleep);
  TotalMs = result.totalMs;
  ReplyCount = result.replyCount;
  DelayText = tarvo::DelayText(result);
  ShowDelay();
  resultShown_ = true;

  Icmp.reset();
}

void TSpeed::Finish() noexcept {
  // A probe cut short by an unexpected error shows "错误" rather than leaving
  // "检测中..." in its row.
  try {
    if (!resultShown_) {
      DelayText = "错误";
      ShowDelay();
    }
  } catch (...) {
  }
  try {
    ProbeDone();
  } catch (...) {
  }
}

void TSpeed::ShowDelay() {
  shared_->loop.RunOnGuiThread([this] { ProbeHost::ShowDelay(shared_->list, Item, DelayText); });
}

void TSpeed::ProbeDone() {
  shared_->loop.RunOnGuiThread([this] { ProbeHost::ProbeDone(shared_->state); });
}

}  // namespace tarvo
