#pragma once
// A main window over files in a private folder: the directory file, the route-set
// file and the configuration copy, with a fake event loop and scripted echo
// replies (held until a test releases them, so no probe finishes by surprise).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/MainWindow.h"
#include "core/IniFile.h"
#include "directory/ServerList.h"
#include "tests/support/FakeEventLoop.h"
#include "tests/support/ScriptedEcho.h"
#include "tests/support/ScopedShmName.h"
#include "tests/support/TempDir.h"

namespace tarvo::test {

struct Server {
  std::string name;
  std::string address;
  std::string paid;     // NASVIP
  std::string region;   // NASAREA
  std::string links = "1234";
  std::string allowed = "0";
};

inline void WriteDirectory(const std::filesystem::path& path, const std::vector<Server>& servers) {
  IniFile ini;
  for (const Server& s : servers) {
    ini.WriteString("NASLIST", s.name, s.address);
    ini.WriteString("NASINFO", s.name, s.name + "说明");
    ini.WriteString("NASallow", s.name, s.allowed);
    ini.WriteString("NASFZ", s.name, "12%");
    ini.WriteString("NASPORT", s.name, "1723");
    ini.WriteString("NASPROTO", s.name, s.links);
    ini.WriteString("NASVIP", s.name, s.paid);
    ini.WriteString("NASAREA", s.name, s.region);
  }
  ASSERT_TRUE(ini.Save(path));
}

// The first mode is not "全部加速", so the region rule's two outcomes differ.
inline constexpr std::string_view kTestRouteSet =
    "[加速模式]\r\n"
    "游戏加速=MeToRemoteGW\r\n"
    "全部加速=AllToRemoteGW\r\n"
    "智能分流=MeToLocalGW\r\n"
    "程序加速=MeToRemoteGW\r\n"
    "自定义加速=MeToRemoteGW\r\n"
    "[加速模式说明]\r\n"
    "游戏加速=只有列表中的游戏服务器经过加速通道\r\n"
    "全部加速=全部网络流量经过加速通道\r\n";

class MainWindowTest : public testing::Test {
 protected:
  MainWindowTest() {
    state.ServerListPath = (dir / "tvsv").string();
    state.RoutePath = (dir / "tvrt").string();
    state.ConfigPath = (dir / "tvcfg").string();
    state.UserInfoPath = (dir / "uif.dat").string();
    script->HoldAll();
  }
  // Held probes are let go before the window waits for them.
  ~MainWindowTest() override {
    script->ReleaseAll();
    window.reset();
  }

  void WriteRouteSet(std::string_view text = kTestRouteSet) {
    IniFile::Parse(text).Save(dir / "tvrt");
  }

  // Creates the window the way the program does after a login.
  TFrmMain& Open(const std::vector<Server>& servers) {
    WriteDirectory(dir / "tvsv", servers);
    if (withRouteSet && !std::filesystem::exists(dir / "tvrt")) WriteRouteSet();
    MainWindowServices services;
    services.login = login;
    services.probes = script->Tools();
    services.routes = std::move(routes);
    services.sharedBlockName = blockName;
    services.appSetup = &appSetup;
    window = std::make_unique<TFrmMain>(state, loop, std::move(services));
    window->FormCreate();
    return *window;
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const TListItem& row : window->ListServer.Items()) captions.push_back(row.Caption);
    return captions;
  }

  TempDir dir;
  TAppState state;
  FakeEventLoop loop;
  std::shared_ptr<EchoScript> script = EchoScript::Make();
  LoginFunction login;  // empty: the real ChkUser
  ScopedShmName shmName;
  std::string blockName = shmName.str();  // the shared block the window opens
  std::unique_ptr<RouteTable> routes;  // empty: the system's
  TFrmAppSetup appSetup{state};
  bool withRouteSet = true;
  std::unique_ptr<TFrmMain> window;
};

}  // namespace tarvo::test
