#include "connection/MainWindow.h"

#include "account/LoginExchange.h"
#include "account/ReplyParser.h"
#include "connection/LinkType.h"
#include "connection/SpeedDisplay.h"
#include "core/IniFile.h"
#include "core/StartupWork.h"
#include "directory/ServerList.h"
#include "routing/ProxyAppList.h"

namespace tarvo {

namespace {

constexpr std::string_view kChinaRegion = "中国";

LoginFunction DefaultLogin() {
  return [](TAppState& state, std::string_view userName, std::string_view password, std::string& reply) {
    return ChkUser(state, userName, password, reply);
  };
}

}  // namespace

TFrmMain::TFrmMain(TAppState& state, EventLoop& loop, MainWindowServices services)
    : state_(state),
      loop_(loop),
      login_(services.login ? std::move(services.login) : DefaultLogin()),
      routeTable_(services.routes ? std::move(services.routes) : OpenSystemRouteTable()),
      net_(*routeTable_),
      sharedBlockName_(std::move(services.sharedBlockName)),
      appSetup_(services.appSetup),
      probes_(loop, ListServer, state, std::move(services.probes)) {
  ListServer.Columns = {{"名称", 80}, {"说明", -1}, {"延迟", 45}, {"负载", 40}};
  ListServer.Hint = "双击服务器可直接和相应的服务器开始连接";
  CB_xlsx.Items = {std::string(kAllLines), std::string(kFreeLines), std::string(kPaidLines)};
  CB_xlsx.ItemIndex = 0;
  Timer2.OnTimer = [this] { Timer2Timer(); };
  timer1Registration_ = loop_.AddTimer(Timer1);
  timer2Registration_ = loop_.AddTimer(Timer2);
}

TFrmMain::~TFrmMain() {
  // No tick may reach a window that is going away; the probes are waited for by
  // probes_, which is destroyed before the controls they write to.
  timer1Registration_.Reset();
  timer2Registration_.Reset();
}

void TFrmMain::FormCreate() {
  // A block left by an earlier run or by the redirector keeps its header; its
  // names are published afresh below.
  InitSharedBlock(state_, sharedBlockName_);
  state_.PhonebookPath = WorkingFileOf(state_, kPhonebookFileName);
  state_.Connecting = false;
  LoadDqList();
  loadserverList();
  loadjsmodeList();
  LoadAndPublishProcessList(state_);
  Lb_username.Caption = state_.UserName;
  Lb_tclx.Caption = state_.PackageName;
  Lb_dqsj.Caption = state_.ExpiryDate;
  Lb_syll.Caption = state_.TrafficLeft;
  NextProbeRow = 0;
  LoadDefaultPara();
}

// --- server list ---

void TFrmMain::loadserverList() {
  const ServerListFile directory = ServerListFile::Load(state_.ServerListPath);
  // The old rows go away; probes still measuring them have nothing left to show.
  probes_.StopRunning();
  FillServerRows(directory, CB_xlsx.Text(), CB_dq.Text(), ListServer);

  // ProbeThreadCount is left as it is: it counts the probes still running, also
  // those of the old rows, so no more than ten run at once across a rebuild.
  Timer2.Enabled = true;
  NextProbeRow = 0;

  if (ListServer.Count() > 0) {
    // The rules run for row 0 even when the list reports no change of selection.
    ListServer.ItemIndex = 0;
    ListServerSelectItem(0, true);
  }
}

void TFrmMain::LoadDqList() {
  const ServerListFile directory = ServerListFile::Load(state_.ServerListPath);
  CB_dq.Items = RegionItems(directory, CB_xlsx.Text());
  CB_dq.ItemIndex = 0;
}

void TFrmMain::ListServerSelectItem(int row, bool selected) {
  if (row < 0 || row >= ListServer.Count()) return;
  const TListItem& item = ListServer[row];
  const auto deselect = [&] {
    if (ListServer.ItemIndex == row) ListServer.ItemIndex = -1;
  };

  // While connected the server cannot change.
  if (!BtConnect.Enabled) {
    deselect();
    return;
  }
  if (item.SubItems[kColAllowed] == kBarredServer) {
    deselect();
    state_.ServerName.clear();
    state_.ServerIP.clear();
    return;
  }
  if (!selected) return;

  state_.ServerName = item.Caption;
  state_.ServerIP = item.SubItems[kColAddress];
  state_.ServerPort = item.SubItems[kColPort];
  state_.ServerLinkTypes = item.SubItems[kColLinkTypes];

  // Which button is checked stays the user's choice; only what the server offers
  // can be clicked.
  RdPPTP.Enabled = OffersLinkType(state_.ServerLinkTypes, LinkButton::PPTP);
  RdL2TP.Enabled = OffersLinkType(state_.ServerLinkTypes, LinkButton::L2TP);
  RdOpenVPNTCP.Enabled = OffersLinkType(state_.ServerLinkTypes, LinkButton::OpenVpnTcp);
  RdOpenVPNUDP.Enabled = OffersLinkType(state_.ServerLinkTypes, LinkButton::OpenVpnUdp);

  if (item.SubItems[kColRegion] == kChinaRegion) {
    CB_Jsmode.ItemIndex = CB_Jsmode.IndexOf(kAllTrafficMode);
  } else {
    CB_Jsmode.ItemIndex = CB_Jsmode.Items.empty() ? -1 : 0;
  }
  CB_JsmodeSelect();
}

void TFrmMain::ListServerCustomDrawItem(int row) {
  if (row < 0 || row >= ListServer.Count()) return;
  TListItem& item = ListServer[row];
  if (item.SubItems[kColAllowed] == kBarredServer) {
    item.TextColor = clGray;
    return;
  }
  item.TextColor = clBlack;
  if (item.SubItems[kColConnected] == "1") {
    item.BackColor = clGreen;
    item.TextColor = clWhite;
  } else if (item.SubItems[kColConnected] == "0") {
    item.BackColor = clWhite;
    item.TextColor = clBlack;
  }
}

void TFrmMain::ListServerDblClick() {
  // The click before it has run the selection rules, so a barred row or a locked
  // list has no selected row here.
  if (ListServer.ItemIndex >= 0) BtConnect.Click();
}

void TFrmMain::CB_xlsxSelect() { loadserverList(); }

void TFrmMain::CB_dqSelect() { loadserverList(); }

void TFrmMain::btSxClick() {
  std::string reply;
  if (!login_(state_, state_.UserName, state_.Password, reply)) return;
  ParseAccountSummary(state_, reply);
  // Adds to the directory file; servers the reply no longer lists keep their rows.
  ParseServerDirectory(state_, reply);
  loadserverList();
  Lb_username.Caption = state_.UserName;
  Lb_tclx.Caption = state_.PackageName;
  Lb_dqsj.Caption = state_.ExpiryDate;
  Lb_syll.Caption = state_.TrafficLeft;
}

void TFrmMain::ClickListServerRow(int row) {
  if (row < 0 || row >= ListServer.Count() || row == ListServer.ItemIndex) return;
  const int previous = ListServer.ItemIndex;
  if (previous >= 0) {
    ListServer.ItemIndex = -1;
    ListServerSelectItem(previous, false);
  }
  ListServer.ItemIndex = row;
  ListServerSelectItem(row, true);
}

// --- latency probes ---

void TFrmMain::Timer2Timer() {
  if (NextProbeRow > ListServer.Count() - 1) return;
  while (state_.ProbeThreadCount < kMaxProbeThreads) {
    const int count = ListServer.Count();
    // Events run between two starts may have rebuilt the list shorter. Only a
    // probe that starts is counted: the rebuild keeps the count, so a place
    // taken by no probe would be lost for good.
    if (NextProbeRow < count) {
      ++state_.ProbeThreadCount;
      probes_.Start(ListServer.RefOf(NextProbeRow), ListServer[NextProbeRow].SubItems[kColAddress], NextProbeRow);
    }
    ++NextProbeRow;
    if (NextProbeRow >= count) {
      Timer2.Enabled = false;
      return;
    }
    // One start per turn of the message pump keeps the window responsive.
    loop_.ProcessEvents();
  }
}

// --- link type ---

void TFrmMain::LoadDefaultPara() {
  const IniFile config = IniFile::Load(state_.ConfigPath);
  const std::string value = config.ReadString("tarvo", "DefaultProto", kLinkPPTP);
  state_.LinkMode = value;
  switch (ButtonForDefaultProto(value)) {
    case LinkButton::PPTP: CheckOnly(RdPPTP); break;
    case LinkButton::L2TP: CheckOnly(RdL2TP); break;
    case LinkButton::OpenVpnTcp: CheckOnly(RdOpenVPNTCP); break;
    case LinkButton::OpenVpnUdp: CheckOnly(RdOpenVPNUDP); break;
  }
  CheckLinkmode();
}

void TFrmMain::CheckLinkmode() {
  state_.LinkMode = LinkModeOfButtons(RdPPTP.Checked, RdL2TP.Checked, RdOpenVPNTCP.Checked);
  // OpenVpnProto keeps its value while a dial-up type is chosen.
  if (state_.LinkMode == kLinkOpenVpnTcp) state_.OpenVpnProto = "TCP";
  if (state_.LinkMode == kLinkOpenVpnUdp) state_.OpenVpnProto = "UDP";
  lb_LjlxTsxx.Caption = LinkHint(state_.LinkMode);
}

void TFrmMain::RdPPTPClick() { CheckLinkmode(); }

void TFrmMain::ClickLinkButton(TRadioButton& button) {
  if (!button.Enabled || !GBLinkmode.Enabled) return;
  CheckOnly(button);
  RdPPTPClick();
}

void TFrmMain::CheckOnly(TRadioButton& button) {
  for (TRadioButton* b : {&RdPPTP, &RdL2TP, &RdOpenVPNTCP, &RdOpenVPNUDP}) b->Checked = (b == &button);
}

// --- acceleration mode ---

void TFrmMain::loadjsmodeList() {
  routeSet_ = RouteSetFile::Load(state_.RoutePath);
  CB_Jsmode.Items = routeSet_.ModeNames();
  CB_Jsmode.ItemIndex = CB_Jsmode.Items.empty() ? -1 : 0;
  CB_JsmodeSelect();
}

void TFrmMain::CB_JsmodeSelect() {
  if (CB_Jsmode.ItemIndex < 0 || CB_Jsmode.ItemIndex >= static_cast<int>(CB_Jsmode.Items.size())) return;
  state_.JsMode = CB_Jsmode.Text();
  bt_JsmodeSetup.Visible = ModeHasSetupButton(state_.JsMode);
  state_.GatewayMode = routeSet_.GatewayModeOf(state_.JsMode);
  LbJsmodeSm.Caption = routeSet_.DescriptionOf(state_.JsMode);
  if (sharedBlockNotice_.Due(state_)) loop_.ShowMessage(kSharedBlockUnavailableText);
}

void TFrmMain::bt_JsmodeSetupClick() {
  if (appSetup_) JsmodeSetupClick(state_, *appSetup_);
}

// --- routes and speed ---

void TFrmMain::changeRoutetable() {
  if (tarvo::changeRoutetable(state_, Route, net_, loop_, TunnelAddress) == TRouteResult::kRouteFileUnreadable) {
    loop_.ShowMessage(kRouteApplyFileUnreadableText);
  }
}

void TFrmMain::RecoveryRoutetable() {
  if (tarvo::RecoveryRoutetable(state_, Route, net_, loop_, TunnelAddress) == TRouteResult::kRouteFileUnreadable) {
    loop_.ShowMessage(kRouteRemoveFileUnreadableText);
  }
}

void TFrmMain::showspeed() { StatusBar1.SimpleText = ShowSpeed(state_, net_, TunnelIfRow); }

}  // namespace tarvo
