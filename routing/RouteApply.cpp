#include "routing/RouteApply.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "core/FileIo.h"
#include "core/IniSyntax.h"
#include "core/TextCodec.h"
#include "routing/AccelerationModes.h"
#include "routing/SharedBlock.h"

namespace tarvo {

namespace {

// The text a mode's networks are taken from: its section's body, or the part of
// the file before any section when the header is missing.
std::string_view SectionBody(std::string_view text, std::string_view mode) {
  std::string header;
  header.reserve(mode.size() + 2);
  header.append("[").append(mode).append("]");
  const std::size_t at = text.find(header);
  if (at == std::string_view::npos) return text.substr(0, text.find('['));
  const std::string_view rest = text.substr(at + header.size());
  return rest.substr(0, rest.find('['));
}

// Program acceleration: tell the redirector which process owns the tunnel and
// the tunnel's address. The query runs even without a block, as it is also the
// refresh of the link's addresses.
void PublishTunnel(const TAppState& state, const TunnelAddressQuery& tunnelAddress) {
  const std::string address = tunnelAddress ? tunnelAddress() : std::string();
  if (!state.SharedBlock) return;
  state.SharedBlock->SetClientProcessId(static_cast<std::uint32_t>(::getpid()));
  state.SharedBlock->SetTunnelAddress(InetAddr(address));
}

// What a mode asks of apply and remove: program acceleration publishes the tunnel
// in the shared block and has no networks; any other mode has its section's
// networks from the file at RoutePath (nullopt when the file cannot be read).
std::optional<std::vector<TRouteLine>> RoutesOfMode(const TAppState& state, const TunnelAddressQuery& tunnelAddress) {
  if (state.JsMode == kProgramMode) {
    PublishTunnel(state, tunnelAddress);
    return std::vector<TRouteLine>{};
  }
  const auto bytes = ReadFileBytes(state.RoutePath);
  if (!bytes) return std::nullopt;
  return RouteListOfMode(DecodeText(*bytes), state.JsMode);
}

}  // namespace

std::vector<TRouteLine> RouteListOfMode(std::string_view text, std::string_view mode) {
  std::vector<TRouteLine> lines;
  ini::ForEachLine(SectionBody(text, mode), [&lines](std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;  // blank lines included: they have no "="
    lines.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
  });
  return lines;
}

// An unreadable route-set file is reported to the caller instead of tearing the
// link down: the tunnel already works, only the mode's routes are missing, and the
// user can disconnect if that matters to them.
TRouteResult changeRoutetable(const TAppState& state, TRouteVariables& vars, Netproc& net, EventLoop& events,
                              const TunnelAddressQuery& tunnelAddress) {
  if (state.GatewayMode == kAllToRemoteGW) return TRouteResult::kDone;
  const auto routes = RoutesOfMode(state, tunnelAddress);
  if (!routes) return TRouteResult::kRouteFileUnreadable;
  vars.RouteMetric = net.MetricOfInterface(vars.RouteIfIndex);
  // Handlers run inside ProcessEvents; the values taken here are the ones the
  // whole list is written with.
  const TRouteVariables route = vars;
  for (const TRouteLine& line : *routes) {
    net.AddRoute(line.Dest, line.Mask, route.RouteGateway, route.RouteMetric, route.RouteIfIndex);
    events.ProcessEvents();
  }
  return TRouteResult::kDone;
}

TRouteResult RecoveryRoutetable(const TAppState& state, const TRouteVariables& vars, Netproc& net,
                                EventLoop& events, const TunnelAddressQuery& tunnelAddress) {
  if (state.GatewayMode == kAllToRemoteGW) return TRouteResult::kDone;
  const auto routes = RoutesOfMode(state, tunnelAddress);
  if (!routes) return TRouteResult::kRouteFileUnreadable;
  const TRouteVariables route = vars;
  for (const TRouteLine& line : *routes) {
    net.DeleteRoute(line.Dest, line.Mask, route.RouteGateway, route.RouteIfIndex);
    events.ProcessEvents();
  }
  return TRouteResult::kDone;
}

}  // namespace tarvo
