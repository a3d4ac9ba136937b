#pragma once
// An ICMP echo client for probe tests: every request is answered at once by the
// address it was sent to with a fixed round trip, unless the test holds the
// requests to an address (they then wait until released) or scripts another
// outcome. The script is shared with the probes' threads.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "directory/IcmpEcho.h"
#include "directory/TSpeed.h"

namespace tarvo::test {

class EchoScript : public std::enable_shared_from_this<EchoScript> {
 public:
  static std::shared_ptr<EchoScript> Make() { return std::shared_ptr<EchoScript>(new EchoScript); }

  std::uint32_t roundTripMs = 10;

  // Requests wait until Release of their address or ReleaseAll.
  void HoldAll() {
    std::lock_guard lock(mutex_);
    holdAll_ = true;
  }
  void Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    released_.insert(address);
    changed_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard lock(mutex_);
    holdAll_ = false;
    changed_.notify_all();
  }
  void SetOutcome(const std::string& address, EchoOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[address] = std::move(outcome);
  }
  int Pings(const std::string& address) const {
    std::lock_guard lock(mutex_);
    const auto it = pings_.find(address);
    return it == pings_.end() ? 0 : it->second;
  }

  // Tools for ProbeHost / TFrmMain: this client, names resolve to themselves, no sleeping.
  ProbeTools Tools() {
    auto self = shared_from_this();
    ProbeTools tools;
    tools.makeEchoClient = [self]() -> std::unique_ptr<IcmpEchoClient> { return std::make_unique<Client>(self); };
    tools.resolve = [](std::string_view host) -> std::optional<std::string> { return std::string(host); };
    tools.sleep = [](std::chrono::milliseconds) {};
    return tools;
  }

 private:
  EchoScript() = default;

  class Client final : public IcmpEchoClient {
   public:
    explicit Client(std::shared_ptr<EchoScript> script) : script_(std::move(script)) {}
    EchoOutcome Ping(std::string_view address, std::string_view, std::uint16_t, int) override {
      return script_->Answer(std::string(address));
    }

   private:
    std::shared_ptr<EchoScript> script_;
  };

  EchoOutcome Answer(const std::string& address) {
    std::unique_lock lock(mutex_);
    ++pings_[address];
    changed_.wait(lock, [&] { return !holdAll_ || released_.count(address) > 0; });
    const auto it = outcomes_.find(address);
    if (it != outcomes_.end()) return it->second;
    return EchoOutcome{EchoOutcome::Kind::Reply, address, roundTripMs};
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holdAll_ = false;
  std::set<std::string> released_;
  std::map<std::string, EchoOutcome> outcomes_;
  std::map<std::string, int> pings_;
};

}  // namespace tarvo::test
