#pragma once
// The main window's logic: its controls as values and its event handlers under
// their own names. The Qt window mirrors the controls and forwards the widgets'
// signals to the handlers; tests call the handlers and read the controls.
//
// This holds the server list with its filters, selection rules and refresh, the
// latency probe scheduler, the link type choice and the acceleration mode box.
// Connecting, the tray and the routes come on top of it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/AppState.h"
#include "core/Controls.h"
#include "core/EventLoop.h"
#include "directory/TSpeed.h"
#include "routing/AccelerationModes.h"
#include "routing/AppSetup.h"
#include "routing/Netproc.h"
#include "routing/RouteApply.h"
#include "routing/SharedBlock.h"

namespace tarvo {

// The shape of ChkUser: true when the service accepted the account; the reply text
// through `reply`.
using LoginFunction =
    std::function<bool(TAppState& state, std::string_view userName, std::string_view password, std::string& reply)>;

struct MainWindowServices {
  LoginFunction login;                // empty: ChkUser
  ProbeTools probes;                  // empty members: the platform's echo client, resolver, sleep
  std::unique_ptr<RouteTable> routes;  // empty: the system's route table
  std::string sharedBlockName = kSharedBlockName;
  TFrmAppSetup* appSetup = nullptr;   // the process-list editor made at program start
};

class TFrmMain {
 public:
  TFrmMain(TAppState& state, EventLoop& loop, MainWindowServices services = {});
  TFrmMain(const TFrmMain&) = delete;
  TFrmMain& operator=(const TFrmMain&) = delete;
  // Waits for the latency probes still running (see ProbeHost).
  ~TFrmMain();

  // --- controls ---
  TGroupBox GroupBox1{{"选择节点"}};
  TListView ListServer;
  TLabel Label1{{"筛选线路"}};
  TComboBox CB_xlsx;
  TComboBox CB_dq;
  TButton btSx{{"刷  新"}};

  TGroupBox GBLinkmode{{"连接类型"}};
  TRadioButton RdPPTP{{"PPTP"}, true};
  TRadioButton RdL2TP{{"L2TP"}};
  TRadioButton RdOpenVPNTCP{{"OpenVPN-TCP"}};
  TRadioButton RdOpenVPNUDP{{"OpenVPN-UDP"}};
  TLabel lb_LjlxTsxx;

  TGroupBox GroupBox2{{"加速方式"}};
  TComboBox CB_Jsmode;
  TButton bt_JsmodeSetup{{"设置", true, false}};
  TLabel LbJsmodeSm;

  TButton BtConnect{{"连接"}};  // its OnClick is the connect handler
  TButton BtDisconnect{{"断开", false}};

  TGroupBox GroupBox3{{"用户信息"}};
  TLabel Lb_username;
  TLabel Lb_tclx;
  TLabel Lb_dqsj;
  TLabel Lb_syll;

  TStatusBar StatusBar1;
  TTimer Timer1;  // link watch
  TTimer Timer2;  // latency probe scheduler, runs Timer2Timer

  std::int32_t NextProbeRow = 0;  // the next row to get a probe

  // Next hop, metric and interface of the acceleration routes; the connection
  // sets them around a connection, apply and remove use them.
  TRouteVariables Route;
  // The tunnel interface whose counters the speed display samples.
  TMibIfRow TunnelIfRow;
  // The tunnel's own address for program acceleration, set by the connection for
  // its link type (see TunnelAddressQuery).
  TunnelAddressQuery TunnelAddress;

  // --- creation ---
  // The window's creation steps: the shared block, the phonebook path, the lists,
  // the published process list, the account panel and the link type.
  void FormCreate();

  // --- server list ---
  void loadserverList();
  void LoadDqList();
  void ListServerSelectItem(int row, bool selected);
  // Sets the row's TextColor and BackColor before it is drawn.
  void ListServerCustomDrawItem(int row);
  void ListServerDblClick();
  void CB_xlsxSelect();
  void CB_dqSelect();
  void btSxClick();
  // A user's click on a row: the old row's deselection, then the new row's selection.
  void ClickListServerRow(int row);

  // --- latency probes ---
  void Timer2Timer();
  int RunningProbes() const { return probes_.Running(); }

  // --- link type ---
  void LoadDefaultPara();
  void CheckLinkmode();
  void RdPPTPClick();
  // A user's click on one of the four buttons: checks it alone, then RdPPTPClick.
  void ClickLinkButton(TRadioButton& button);

  // --- acceleration mode ---
  void loadjsmodeList();
  void CB_JsmodeSelect();
  // "设置": opens the process-list editor in program acceleration.
  void bt_JsmodeSetupClick();

  // --- routes and speed, while a tunnel is up ---
  void changeRoutetable();
  void RecoveryRoutetable();
  void showspeed();

 private:
  void CheckOnly(TRadioButton& button);

  TAppState& state_;
  EventLoop& loop_;
  LoginFunction login_;
  RouteSetFile routeSet_;  // read by loadjsmodeList
  std::unique_ptr<RouteTable> routeTable_;
  Netproc net_;
  std::string sharedBlockName_;
  TFrmAppSetup* appSetup_;
  SharedBlockNotice sharedBlockNotice_;
  ProbeHost probes_;       // after the controls its probes write to
  TimerRegistration timer1Registration_;
  TimerRegistration timer2Registration_;
};

}  // namespace tarvo
