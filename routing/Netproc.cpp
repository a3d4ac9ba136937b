/*
 * Wraps the route table with operations on text addresses. Dotted-quad strings are converted with
 * inet_addr to add and delete routes, and table rows are turned back into text to report the
 * default route or an interface's address. Lookups read whole tables from table_ and scan them
 * linearly.
 */
#include "routing/Netproc.h"

#include <arpa/inet.h>

namespace tarvo {

std::uint32_t InetAddr(std::string_view text) {
  // inet_addr reads a C string: like every caller that hands it text, it stops at
  // an embedded zero byte.
  const std::string terminated(text);
  return static_cast<std::uint32_t>(::inet_addr(terminated.c_str()));
}

std::string DottedQuad(std::uint32_t address) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) out += '.';
    out += std::to_string(bytes[i]);
  }
  return out;
}

void Netproc::AddRoute(std::string_view dest, std::string_view mask, std::string_view gateway, std::uint32_t metric,
                       std::uint32_t ifIndex) {
  table_.CreateRoute({InetAddr(dest), InetAddr(mask), InetAddr(gateway), ifIndex, metric});
}

void Netproc::DeleteRoute(std::string_view dest, std::string_view mask, std::string_view gateway,
                          std::uint32_t ifIndex) {
  table_.DeleteRoute({InetAddr(dest), InetAddr(mask), InetAddr(gateway), ifIndex, 0});
}

void Netproc::GetDefaultRoute(std::string& gateway, std::uint32_t& metric, std::uint32_t& ifIndex) {
  // Only a route with destination 0 and a metric below the current best is taken; if there is
  // none, gateway and ifIndex keep the caller's values.
  metric = kNoMetric;
  const auto routes = table_.Routes();
  if (!routes) return;
  for (const TRouteRow& row : *routes) {
    if (row.Dest == 0 && row.Metric1 < metric) {
      metric = row.Metric1;
      gateway = DottedQuad(row.NextHop);
      ifIndex = row.IfIndex;
    }
  }
}

std::uint32_t Netproc::MetricOfInterface(std::uint32_t ifIndex) {
  const auto routes = table_.Routes();
  if (!routes) return kNoMetric;
  for (const TRouteRow& row : *routes) {
    // The first row on the interface supplies the metric, whatever its destination.
    if (row.IfIndex == ifIndex) return row.Metric1;
  }
  return kNoMetric;
}

namespace {

std::string FirstAddressOf(const TMibIPAddrArray& addresses, std::uint32_t ifIndex) {
  for (const TMibIPAddrRow& row : addresses) {
    if (row.Index == ifIndex) return DottedQuad(row.Addr);
  }
  return std::string(kAddressNotFound);
}

}  // namespace

std::string Netproc::AddressOfInterface(std::uint32_t ifIndex) {
  TMibIPAddrArray addresses;
  GetIpAddrRows(addresses);
  return FirstAddressOf(addresses, ifIndex);
}

std::uint32_t Netproc::InterfaceOfAddress(std::string_view address) {
  TMIBIfArray interfaces;
  GetIfRows(interfaces);
  // Returns 0 without reading addresses; 0 also means that no interface had the address.
  if (interfaces.empty()) return 0;
  TMibIPAddrArray addresses;  // read once rather than once per interface
  GetIpAddrRows(addresses);
  std::uint32_t found = 0;
  for (const TMibIfRow& row : interfaces) {
    if (FirstAddressOf(addresses, row.Index) == address) found = row.Index;  // keep going: the last match wins
  }
  return found;
}

void Netproc::GetIfRows(TMIBIfArray& rows) {
  // A failed or empty read leaves rows as the caller passed it.
  if (auto table = table_.Interfaces(); table && !table->empty()) rows = std::move(*table);
}

void Netproc::GetIpAddrRows(TMibIPAddrArray& rows) {
  if (auto table = table_.Addresses(); table && !table->empty()) rows = std::move(*table);
}

bool Netproc::GetIfEntry(TMibIfRow& row) {
  auto fresh = table_.Interface(row.Index);
  if (!fresh) return false;
  row = std::move(*fresh);
  return true;
}

}  // namespace tarvo
