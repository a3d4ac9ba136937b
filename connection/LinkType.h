#pragma once
// The four link types of the main window's "连接类型" group and the rules that tie
// the checked radio button, the configuration's "DefaultProto" and a server's
// link-type digits together.
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::string_view kLinkPPTP = "PPTP";
inline constexpr std::string_view kLinkL2TP = "L2TP";
inline constexpr std::string_view kLinkOpenVpnTcp = "OpenVPN-TCP";
inline constexpr std::string_view kLinkOpenVpnUdp = "OpenVPN-UDP";

enum class LinkButton { PPTP, L2TP, OpenVpnTcp, OpenVpnUdp };

// The button "DefaultProto" checks: exact, case-sensitive names; anything else,
// a lower-case spelling included, checks OpenVPN-UDP.
LinkButton ButtonForDefaultProto(std::string_view value);

// LinkMode from the checked buttons, first match in PPTP, L2TP, OpenVPN-TCP order;
// with none of those checked it is OpenVPN-UDP.
std::string LinkModeOfButtons(bool pptpChecked, bool l2tpChecked, bool openVpnTcpChecked);

bool IsOpenVpnLink(std::string_view linkMode);  // contains "OpenVPN"

// The hint under the buttons always points at the other family.
std::string_view LinkHint(std::string_view linkMode);

// Whether a server's link-type digits ("1" PPTP, "2" L2TP, "3" OpenVPN-TCP,
// "4" OpenVPN-UDP, in any combination) offer `button`.
bool OffersLinkType(std::string_view digits, LinkButton button);

}  // namespace tarvo
