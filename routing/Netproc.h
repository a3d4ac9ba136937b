#pragma once
// The client's route primitives: add and delete a route, find the best default
// route, and translate between interfaces and their IPv4 addresses. Written once
// over the RouteTable port; no state is kept between calls. Addresses cross these
// routines as dotted-decimal text.
#include <cstdint>
#include <string>
#include <string_view>

#include "routing/RouteTable.h"

namespace tarvo {

// What the lookups answer when nothing is found or a table cannot be read.
inline constexpr std::uint32_t kNoMetric = 100000;
inline constexpr std::string_view kAddressNotFound = "!not_found!";

// inet_addr: dotted text (including its shorter and octal/hex forms) to a value in
// network byte order; text that is not an address gives 255.255.255.255.
std::uint32_t InetAddr(std::string_view text);
// The four bytes of a network-order value, lowest-addressed first: "a.b.c.d".
std::string DottedQuad(std::uint32_t address);

class Netproc {
 public:
  explicit Netproc(RouteTable& table) : table_(table) {}

  // Adds an indirect route; a route the platform refuses (already there, gateway
  // not reachable on that interface) is silently left out.
  void AddRoute(std::string_view dest, std::string_view mask, std::string_view gateway, std::uint32_t metric,
                std::uint32_t ifIndex);
  // Deletes the matching route; nothing is reported when there is none.
  void DeleteRoute(std::string_view dest, std::string_view mask, std::string_view gateway, std::uint32_t ifIndex);

  // The default route (destination 0, any mask) with the lowest first metric, the
  // first in table order among equals. Sets metric to kNoMetric first; gateway and
  // ifIndex change only when a route below kNoMetric is found.
  void GetDefaultRoute(std::string& gateway, std::uint32_t& metric, std::uint32_t& ifIndex);
  // The first metric of the first route (in table order) on that interface, or kNoMetric.
  std::uint32_t MetricOfInterface(std::uint32_t ifIndex);
  // The interface whose first address (by address order) is exactly `address`;
  // when several are, the last in interface-table order. 0 when none.
  std::uint32_t InterfaceOfAddress(std::string_view address);
  // The interface's first IPv4 address (by address order), or kAddressNotFound.
  std::string AddressOfInterface(std::uint32_t ifIndex);

  // The tables; `rows` is left as passed in when the table cannot be read or is empty.
  void GetIfRows(TMIBIfArray& rows);
  void GetIpAddrRows(TMibIPAddrArray& rows);
  // Refreshes the row of interface row.Index; on failure the row keeps what it had.
  bool GetIfEntry(TMibIfRow& row);

 private:
  RouteTable& table_;
};

}  // namespace tarvo
