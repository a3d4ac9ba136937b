#pragma once
// The platform's IPv4 routing, interface and address tables, as the client needs
// them. One implementation per operating system (RouteTable_linux.cpp here);
// everything above it (Netproc, the speed display, route sets) is written once
// against this port, so tests can point it at a private network namespace.
//
// Addresses and masks are 32-bit values in network byte order, exactly as
// inet_addr produces them (first octet in the lowest-addressed byte).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// One row of the IPv4 main routing table.
struct TRouteRow {
  std::uint32_t Dest = 0;
  std::uint32_t Mask = 0;
  std::uint32_t NextHop = 0;  // 0 for a route straight onto the link
  std::uint32_t IfIndex = 0;
  std::uint32_t Metric1 = 0;  // the route's first metric (Linux: its priority)
};

// One interface-table row: what the client reads of an interface.
struct TMibIfRow {
  std::uint32_t Index = 0;
  std::string Name;
  std::uint64_t InOctets = 0;   // bytes received
  std::uint64_t OutOctets = 0;  // bytes sent
};

// One address-table row.
struct TMibIPAddrRow {
  std::uint32_t Addr = 0;
  std::uint32_t Index = 0;  // interface index
  std::uint32_t Mask = 0;
};

using TMIBIfArray = std::vector<TMibIfRow>;
using TMibIPAddrArray = std::vector<TMibIPAddrRow>;

// Not thread-safe: one table object per thread (the client uses it from the GUI
// thread only).
class RouteTable {
 public:
  virtual ~RouteTable() = default;

  // The routes, sorted by destination address; nullopt when the table cannot be read.
  virtual std::optional<std::vector<TRouteRow>> Routes() = 0;
  // Adds an indirect route through row.NextHop on row.IfIndex with row.Metric1.
  // False when the platform refuses it (already there, gateway not reachable, ...).
  virtual bool CreateRoute(const TRouteRow& row) = 0;
  // Deletes the route matching destination, mask, next hop and interface; the
  // metric is not compared. False when there is none or the platform refuses.
  virtual bool DeleteRoute(const TRouteRow& row) = 0;

  // The interfaces in the platform's order; nullopt when unreadable.
  virtual std::optional<TMIBIfArray> Interfaces() = 0;
  // The IPv4 addresses, sorted by address; nullopt when unreadable.
  virtual std::optional<TMibIPAddrArray> Addresses() = 0;
  // The interface with that index; nullopt when there is none or on failure.
  virtual std::optional<TMibIfRow> Interface(std::uint32_t index) = 0;
};

// The tables of the network namespace the calling process is in at the time of
// the call. Never null: if the platform cannot be reached every call fails.
std::unique_ptr<RouteTable> OpenSystemRouteTable();

}  // namespace tarvo
