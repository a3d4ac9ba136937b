/*
 * Checks how the main window picks and switches its link type. Each window is opened over one
 * server, with a DefaultProto key written to the configuration file beforehand when one is given.
 * Checked joins the captions of every checked button, so one string shows which button is on and
 * whether more than one is. The cases show the key must match a button name exactly: no key gives
 * PPTP, while a lower-case or partial name falls to OpenVPN-UDP.
 */
#include <gtest/gtest.h>

#include "tests/connection/MainWindowFixture.h"

namespace tarvo::test {
namespace {

class LinkTypeTest : public MainWindowTest {
 protected:
  TFrmMain& OpenWithDefault(const char* defaultProto) {
    // A null value writes no configuration file at all, which is the "no key" case.
    if (defaultProto) {
      IniFile config;
      config.WriteString("tarvo", "DefaultProto", defaultProto);
      config.Save(dir / "tvcfg");
    }
    return Open({{"A", "127.0.1.1", "no", "香港"}});
  }
  std::string Checked() const {
    const TFrmMain& w = *window;
    std::string names;
    for (const TRadioButton* b : {&w.RdPPTP, &w.RdL2TP, &w.RdOpenVPNTCP, &w.RdOpenVPNUDP}) {
      if (b->Checked) names += b->Caption;
    }
    return names;
  }
};

TEST_F(LinkTypeTest, DefaultProtoChoosesTheButtonByExactName) {
  const struct {
    const char* value;  // null: no key
    std::string checked, linkMode, proto, hint;
  } cases[] = {
      {nullptr, "PPTP", "PPTP", "", "如不正常，请使用OpenVPN"},
      {"L2TP", "L2TP", "L2TP", "", "如不正常，请使用OpenVPN"},
      {"OpenVPN-TCP", "OpenVPN-TCP", "OpenVPN-TCP", "TCP", "如不正常，请使用PPTP"},
      {"OpenVPN-UDP", "OpenVPN-UDP", "OpenVPN-UDP", "UDP", "如不正常，请使用PPTP"},
      {"pptp", "OpenVPN-UDP", "OpenVPN-UDP", "UDP", "如不正常，请使用PPTP"},
      {"OpenVPN", "OpenVPN-UDP", "OpenVPN-UDP", "UDP", "如不正常，请使用PPTP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(no key)");
    // Each case starts from blank state, no configuration file and no window, so no earlier case's
    // default or window carries over.
    state = {};
    state.ServerListPath = (dir / "tvsv").string();
    state.RoutePath = (dir / "tvrt").string();
    state.ConfigPath = (dir / "tvcfg").string();
    std::filesystem::remove(dir / "tvcfg");
    window.reset();
    OpenWithDefault(c.value);
    EXPECT_EQ(Checked(), c.checked);
    EXPECT_EQ(state.LinkMode, c.linkMode);
    EXPECT_EQ(state.OpenVpnProto, c.proto);
    EXPECT_EQ(window->lb_LjlxTsxx.Caption, c.hint);
  }
}

TEST_F(LinkTypeTest, ClicksRecomputeTheLinkAndKeepTheLastOpenVpnProtocol) {
  TFrmMain& w = OpenWithDefault("OpenVPN-UDP");
  // Switching to L2TP keeps the OpenVPN protocol from the last OpenVPN choice, UDP here.
  w.ClickLinkButton(w.RdL2TP);
  EXPECT_EQ(Checked(), "L2TP");
  EXPECT_EQ(state.LinkMode, "L2TP");
  EXPECT_EQ(state.OpenVpnProto, "UDP");
  EXPECT_EQ(w.lb_LjlxTsxx.Caption, "如不正常，请使用OpenVPN");

  w.ClickLinkButton(w.RdOpenVPNTCP);
  EXPECT_EQ(state.OpenVpnProto, "TCP");

  // A click on a disabled button leaves the link mode at the previous choice.
  w.RdPPTP.Enabled = false;  // the selected server offers no PPTP
  w.ClickLinkButton(w.RdPPTP);
  EXPECT_EQ(state.LinkMode, "OpenVPN-TCP");
}

}  // namespace
}  // namespace tarvo::test
