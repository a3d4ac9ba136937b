#pragma once
// Whether this process may open an ICMP socket of either kind; tests of real
// echo requests skip without one.
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/UniqueFd.h"

namespace tarvo::test {

inline bool CanOpenIcmpSocket() {
  for (int type : {SOCK_RAW, SOCK_DGRAM}) {
    if (UniqueFd(::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP)).valid()) return true;
  }
  return false;
}

}  // namespace tarvo::test
