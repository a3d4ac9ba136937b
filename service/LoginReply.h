#pragma once
// The text the login endpoint answers with. The client reads characters 5 to 7 as
// the verdict, finds the summary fields "|srvname,", "|expiration," and
// "|comblimit," anywhere before the directory, and takes everything after the first
// "_" as the directory: records separated by ";", fields "key,value" separated by
// "|". Nothing in it is escaped; the store's field rules keep values from
// containing the separators.
#include <string>
#include <string_view>
#include <vector>

#include "service/AccountStore.h"

namespace tarvo::service {

// Characters 1 to 4 of every reply. The client does not read them; they tell a
// reader of the raw reply which service wrote it.
inline constexpr std::string_view kReplyPrefix = "TVR:";

std::string AcceptedReply(const Account& account, const std::vector<Node>& nodes);
std::string RefusedReply();

// One directory record: "nasname,…|IP,…|port,…|proto,…|info,…|allow,…|maxusers,…|
// onlineusers,…|VIP,yes|no|area,…".
std::string DirectoryRecord(const Node& node);

}  // namespace tarvo::service
