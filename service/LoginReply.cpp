#include "service/LoginReply.h"

namespace tarvo::service {

std::string DirectoryRecord(const Node& n) {
  std::string r;
  r += "nasname,";
  r += n.name;
  r += "|IP,";
  r += n.ip;
  r += "|port,";
  r += std::to_string(n.port);
  r += "|proto,";
  r += n.proto;
  r += "|info,";
  r += n.info;
  r += "|allow,";
  r += std::to_string(n.allow);
  r += "|maxusers,";
  r += std::to_string(n.maxUsers);
  r += "|onlineusers,";
  r += std::to_string(n.onlineUsers);
  r += "|VIP,";
  r += n.vip ? "yes" : "no";
  r += "|area,";
  r += n.area;
  return r;
}

std::string AcceptedReply(const Account& a, const std::vector<Node>& nodes) {
  std::string r(kReplyPrefix);
  r += "yes|srvname,";
  r += a.package;
  r += "|expiration,";
  r += a.expiry;
  r += "|comblimit,";
  r += a.traffic;
  // The "_" is written even for an empty directory: without it the client would
  // read the summary itself as a directory record.
  r += "|_";
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i) r += ';';
    r += DirectoryRecord(nodes[i]);
  }
  return r;
}

std::string RefusedReply() { return std::string(kReplyPrefix) + "no"; }

}  // namespace tarvo::service
