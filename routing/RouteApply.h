#pragma once
// Applying an acceleration mode once the tunnel is up (changeRoutetable) and
// taking it back before hang-up or redial (RecoveryRoutetable). The main window
// owns the route variables and calls these; they run on the GUI thread and let
// the loop process events after every route so long lists keep the window alive.
//
// What a gateway mode does:
//   "AllToRemoteGW"  nothing at all (the tunnel is the default route)
//   "程序加速" mode   the shared block's header gets the process id and the
//                    tunnel address; no route is touched
//   anything else    each network of the mode's section is added (or deleted)
//                    through RouteGateway on RouteIfIndex
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppState.h"
#include "core/EventLoop.h"
#include "routing/Netproc.h"

namespace tarvo {

// Next hop, first metric and interface of the mode's routes. The connection
// control fills them around a connection; apply refreshes RouteMetric. They keep
// their values between apply and remove.
struct TRouteVariables {
  std::string RouteGateway;
  std::uint32_t RouteMetric = 0;
  std::uint32_t RouteIfIndex = 0;
};

// One network of a mode's section, both texts exactly as written in the file
// (spaces included: the route primitives decide what is an address).
struct TRouteLine {
  std::string Dest;
  std::string Mask;
  bool operator==(const TRouteLine&) const = default;
};

// The networks of `mode` in the decoded route-set text. The section is found by
// an exact, case-sensitive search for "[" + mode + "]" and runs to the next "["
// anywhere after it or to the end of the text. Without that header the list is
// whatever stands before the first "[" (normally nothing). Lines end at CR, LF or
// CR LF; lines without "=" are skipped; the destination is the text before the
// first "=", the mask everything after it.
std::vector<TRouteLine> RouteListOfMode(std::string_view text, std::string_view mode);

enum class TRouteResult {
  kDone,
  // The route-set file at RoutePath could not be read: no route was touched. The
  // tunnel is up by then and stays up; the caller tells the user.
  kRouteFileUnreadable,
};

// What the caller shows for kRouteFileUnreadable.
inline constexpr std::string_view kRouteApplyFileUnreadableText = "无法读取加速模式文件，加速路由未能设置。";
inline constexpr std::string_view kRouteRemoveFileUnreadableText = "无法读取加速模式文件，加速路由未能清除。";

// Refreshes and returns the tunnel's own address as dotted text, for the shared
// block in program acceleration. Which address that is belongs to the caller, who
// knows the link type: the dialler's client address for PPTP/L2TP, and for
// OpenVPN the tunnel adapter's own address (the dialler holds no connection
// there, so asking it would publish the value of an empty text). The redirector
// needs the address that the tunnel's packets carry as their source. An empty
// function stands for "no connection" and publishes the value of "".
using TunnelAddressQuery = std::function<std::string()>;

// Applies the chosen mode (state.JsMode, state.GatewayMode) after the tunnel is
// up; reads the route-set file at state.RoutePath afresh. A route the platform
// refuses is skipped and the next one still tried. One platform call per route;
// the route table is read once (for the metric), not per route.
TRouteResult changeRoutetable(const TAppState& state, TRouteVariables& vars, Netproc& net, EventLoop& events,
                              const TunnelAddressQuery& tunnelAddress);

// Deletes the mode's routes with the same gateway and interface (no metric
// lookup); in program acceleration writes the header again from a fresh query.
TRouteResult RecoveryRoutetable(const TAppState& state, const TRouteVariables& vars, Netproc& net,
                                EventLoop& events, const TunnelAddressQuery& tunnelAddress);

}  // namespace tarvo
