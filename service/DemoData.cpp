/*
 * Builds the fixed demo data the service stores: a literal list of nodes, an account summary whose
 * expiry is computed from a given time, and a random password drawn with libsodium.
 */
#include "service/DemoData.h"

#include <sodium.h>

#include <ctime>
#include <stdexcept>
#include <string_view>

namespace tarvo::service {

std::vector<Node> DemoNodes() {
  // name, ip, port, proto, info, allow, max, online, vip, area
  return {
      {"上海电信01", "127.0.0.1", 1723, "1234", "电信游戏专线", 0, 200, 37, false, "中国"},
      {"广州移动02", "127.0.0.2", 1723, "12", "移动免费线路", 0, 100, 82, false, "中国"},
      {"北京联通03", "127.0.0.3", 1194, "34", "联通高速线路（满载）", 0, 150, 150, true, "中国"},
      {"香港01", "127.0.0.4", 1723, "1234", "香港CN2专线", 0, 300, 12, true, "香港"},
      {"香港02", "127.0.0.5", 1701, "2", "维护中，暂停使用", -1, 200, 0, false, "香港"},
      {"香港03", "127.0.0.6", 1194, "3", "香港新线路", 0, 0, 0, true, "香港"},
      {"东京01", "127.0.0.7", 1723, "13", "日本游戏专线", 0, 250, 125, true, "日本"},
      {"东京02", "127.0.0.8", 1194, "4", "日本免费线路", 0, 80, 79, false, "日本"},
      {"大阪01", "127.0.0.9", 1723, "1234", "大阪高速线路", 0, 120, 30, true, "日本"},
      {"洛杉矶01", "127.0.0.10", 1194, "34", "美西游戏专线", 0, 500, 213, true, "美国"},
      {"硅谷02", "127.0.0.11", 1723, "12", "美西免费线路", 0, 100, 1, false, "美国"},
      {"纽约03", "127.0.0.12", 1194, "1234", "美东高速线路", 0, 60, 45, true, "美国"},
  };
}

Account DemoAccount(std::time_t now) {
  // 365 days of 86,400 seconds, 31,536,000 in all, are added before conversion, so localtime_r
  // settles the calendar date.
  std::time_t later = now + 365 * 24 * 60 * 60;
  std::tm tm{};
  localtime_r(&later, &tm);
  char date[32];
  // Only the date comes from tm; the time of day is the literal 23:59:59, so the account lasts to
  // the end of that day.
  std::strftime(date, sizeof date, "%Y-%m-%d 23:59:59", &tm);
  return Account{kDemoAccountName, {}, "游戏加速年卡", date, "50GB"};
}

std::string RandomPassword() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  for (int i = 0; i < 12; ++i)
    password += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  return password;
}

}  // namespace tarvo::service
