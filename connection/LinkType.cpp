/*
 * Ties the link-type radio buttons to their names and to a server's digit string; OffersLinkType
 * relies on the enum order PPTP, L2TP, OpenVPN-TCP, OpenVPN-UDP matching the digits 1 to 4.
 */
#include "connection/LinkType.h"

namespace tarvo {

LinkButton ButtonForDefaultProto(std::string_view value) {
  if (value == kLinkPPTP) return LinkButton::PPTP;
  if (value == kLinkL2TP) return LinkButton::L2TP;
  if (value == kLinkOpenVpnTcp) return LinkButton::OpenVpnTcp;
  return LinkButton::OpenVpnUdp;
}

std::string LinkModeOfButtons(bool pptpChecked, bool l2tpChecked, bool openVpnTcpChecked) {
  if (pptpChecked) return std::string(kLinkPPTP);
  if (l2tpChecked) return std::string(kLinkL2TP);
  if (openVpnTcpChecked) return std::string(kLinkOpenVpnTcp);
  return std::string(kLinkOpenVpnUdp);
}

bool IsOpenVpnLink(std::string_view linkMode) { return linkMode.find("OpenVPN") != std::string_view::npos; }

std::string_view LinkHint(std::string_view linkMode) {
  return IsOpenVpnLink(linkMode) ? "如不正常，请使用PPTP" : "如不正常，请使用OpenVPN";
}

bool OffersLinkType(std::string_view digits, LinkButton button) {
  // The enum's position picks the digit: OpenVpnTcp is 2, so it looks for '3'.
  const char digit = "1234"[static_cast<int>(button)];
  return digits.find(digit) != std::string_view::npos;
}

}  // namespace tarvo
