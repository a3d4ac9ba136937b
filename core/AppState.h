#pragma once
// The process-wide state every part of the client shares. One instance lives for
// the whole run (see AppState()); code takes it by reference so tests can make
// their own. Text is UTF-8; the fields that the dialler and OpenVPN files take as
// "ANSI" text are UTF-8 on Linux too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class SharedMemoryBlock;  // the program-acceleration block "tmp.hkt"

struct TAppState {
  // Account and its summary.
  std::string UserName;
  std::string Password;
  bool SaveInfo = false;
  std::string PackageName;
  std::string ExpiryDate;
  std::string TrafficLeft;
  std::string Line;

  // Selected server and how to reach it.
  std::string ServerName;
  std::string ServerIP;
  std::string ServerPort;
  std::string ServerLinkTypes;
  std::string LinkMode;
  std::string OpenVpnProto;
  std::string JsMode;
  std::string GatewayMode;

  // Connection flags and speed baselines.
  bool Connecting = false;
  bool CancelConnect = false;
  std::int64_t PrevInOctets = 0;
  std::int64_t PrevOutOctets = 0;
  std::int32_t ProbeThreadCount = 0;

  // Program acceleration.
  std::vector<std::string> ProcessList;
  std::shared_ptr<SharedMemoryBlock> SharedBlock;

  // Addresses and working files.
  std::string LoginServer;
  std::string WebUrl;
  std::string GonggaoUrl;
  std::string PhonebookPath;
  std::string ServerListPath;
  std::string UserInfoPath;
  std::string ConfigPath;
  std::string RoutePath;
};

// The one record of the running client.
TAppState& AppState();

}  // namespace tarvo
