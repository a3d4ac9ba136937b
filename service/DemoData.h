#pragma once
// The demo account and nodes. Every node address is a loopback address, so the
// client's latency probes of the demo only ever reach this machine.
#include <ctime>
#include <string>
#include <vector>

#include "service/AccountStore.h"

namespace tarvo::service {

inline constexpr const char* kDemoAccountName = "demo";

// Twelve nodes across "中国", "香港", "日本" and "美国" at 127.0.0.1 … 127.0.0.12,
// with paid and free lines, every link-type mix, one that may not be chosen
// (allow -1) and one without a user limit to compute a load from (maxusers 0).
std::vector<Node> DemoNodes();

// The demo account's summary: a package name, an expiry one year after `now`
// ("YYYY-MM-DD 23:59:59", local time) and the traffic left. No password hash.
Account DemoAccount(std::time_t now);

// A random password of 12 letters and digits, leaving out look-alikes (0/O, 1/l/I).
std::string RandomPassword();

}  // namespace tarvo::service
