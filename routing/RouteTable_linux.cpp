// The route port on Linux: rtnetlink through libmnl, one socket kept open for the
// life of the table object. A route's first metric is the kernel's route priority;
// interface counters come from the 64-bit link statistics.
#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>

#include "routing/RouteTable.h"

namespace tarvo {

namespace {

struct SocketCloser {
  void operator()(mnl_socket* s) const { mnl_socket_close(s); }
};
using Socket = std::unique_ptr<mnl_socket, SocketCloser>;

// The kernel sizes a dump's messages to the reader's buffer up to 32 KiB; a buffer
// this large never truncates one.
constexpr std::size_t kBufferSize = 32768;

// Attributes of one message (or one nested block), indexed by type; later
// duplicates win, unknown types above the table are ignored.
template <std::size_t N>
struct AttrTable {
  std::array<const nlattr*, N + 1> at{};

  static int Collect(const nlattr* attr, void* data) {
    auto* self = static_cast<AttrTable*>(data);
    const auto type = mnl_attr_get_type(attr);
    if (type <= N) self->at[type] = attr;
    return MNL_CB_OK;
  }
};

// A 32-bit attribute's value; nullopt when absent or too short.
std::optional<std::uint32_t> U32(const nlattr* a) {
  if (a == nullptr || mnl_attr_get_payload_len(a) < sizeof(std::uint32_t)) return std::nullopt;
  std::uint32_t v;
  std::memcpy(&v, mnl_attr_get_payload(a), sizeof v);
  return v;
}

std::uint32_t MaskOfPrefix(unsigned len) {
  if (len == 0) return 0;
  if (len >= 32) return 0xFFFFFFFFu;
  return htonl(0xFFFFFFFFu << (32 - len));
}

// Prefix length of a contiguous mask; nullopt for a mask such as 255.0.255.0,
// which no route on Linux can have.
std::optional<unsigned> PrefixOfMask(std::uint32_t mask) {
  const std::uint32_t host = ntohl(mask);
  const std::uint32_t inverted = ~host;
  if ((inverted & (inverted + 1)) != 0) return std::nullopt;
  return static_cast<unsigned>(std::popcount(host));
}

class NetlinkRouteTable final : public RouteTable {
 public:
  NetlinkRouteTable() : buffer_(kBufferSize) {
    Socket s(mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC));
    if (s && mnl_socket_bind(s.get(), 0, MNL_SOCKET_AUTOPID) == 0) {
      portId_ = mnl_socket_get_portid(s.get());
      socket_ = std::move(s);
    }
  }

  std::optional<std::vector<TRouteRow>> Routes() override {
    nlmsghdr* req = StartRequest(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP);
    auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(req, sizeof(rtmsg)));
    rtm->rtm_family = AF_INET;

    std::vector<TRouteRow> rows;
    const bool ok = Exchange(req, [&](const nlmsghdr* nlh) {
      if (nlh->nlmsg_type != RTM_NEWROUTE || mnl_nlmsg_get_payload_len(nlh) < sizeof(rtmsg)) return;
      const auto* r = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(nlh));
      if (r->rtm_family != AF_INET || r->rtm_type != RTN_UNICAST) return;
      AttrTable<RTA_MAX> attrs;
      mnl_attr_parse(nlh, sizeof(rtmsg), &AttrTable<RTA_MAX>::Collect, &attrs);
      if (U32(attrs.at[RTA_TABLE]).value_or(r->rtm_table) != RT_TABLE_MAIN) return;
      TRouteRow row;
      row.Dest = U32(attrs.at[RTA_DST]).value_or(0);
      row.Mask = MaskOfPrefix(r->rtm_dst_len);
      row.NextHop = U32(attrs.at[RTA_GATEWAY]).value_or(0);
      row.IfIndex = U32(attrs.at[RTA_OIF]).value_or(0);
      row.Metric1 = U32(attrs.at[RTA_PRIORITY]).value_or(0);
      if (attrs.at[RTA_MULTIPATH] != nullptr) TakeFirstHop(attrs.at[RTA_MULTIPATH], row);
      rows.push_back(row);
    });
    if (!ok) return std::nullopt;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRouteRow& a, const TRouteRow& b) { return ntohl(a.Dest) < ntohl(b.Dest); });
    return rows;
  }

  bool CreateRoute(const TRouteRow& row) override {
    const auto prefix = PrefixOfMask(row.Mask);
    if (!prefix) return false;
    nlmsghdr* req = StartRequest(RTM_NEWROUTE, NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL);
    auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(req, sizeof(rtmsg)));
    rtm->rtm_family = AF_INET;
    rtm->rtm_dst_len = static_cast<unsigned char>(*prefix);
    rtm->rtm_table = RT_TABLE_MAIN;
    rtm->rtm_protocol = RTPROT_STATIC;  // set by management, like a route an administrator adds
    rtm->rtm_scope = RT_SCOPE_UNIVERSE;
    rtm->rtm_type = RTN_UNICAST;
    mnl_attr_put_u32(req, RTA_DST, row.Dest);
    if (row.NextHop != 0) mnl_attr_put_u32(req, RTA_GATEWAY, row.NextHop);
    if (row.IfIndex != 0) mnl_attr_put_u32(req, RTA_OIF, row.IfIndex);
    mnl_attr_put_u32(req, RTA_PRIORITY, row.Metric1);
    return Exchange(req, nullptr);
  }

  bool DeleteRoute(const TRouteRow& row) override {
    const auto prefix = PrefixOfMask(row.Mask);
    if (!prefix) return false;
    nlmsghdr* req = StartRequest(RTM_DELROUTE, NLM_F_REQUEST | NLM_F_ACK);
    auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(req, sizeof(rtmsg)));
    rtm->rtm_family = AF_INET;
    rtm->rtm_dst_len = static_cast<unsigned char>(*prefix);
    rtm->rtm_table = RT_TABLE_MAIN;
    // Protocol, type and priority left open, scope "nowhere": the kernel then
    // matches on destination, next hop and interface alone.
    rtm->rtm_scope = RT_SCOPE_NOWHERE;
    mnl_attr_put_u32(req, RTA_DST, row.Dest);
    if (row.NextHop != 0) mnl_attr_put_u32(req, RTA_GATEWAY, row.NextHop);
    if (row.IfIndex != 0) mnl_attr_put_u32(req, RTA_OIF, row.IfIndex);
    return Exchange(req, nullptr);
  }

  std::optional<TMIBIfArray> Interfaces() override {
    nlmsghdr* req = StartRequest(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP);
    auto* ifi = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(req, sizeof(ifinfomsg)));
    ifi->ifi_family = AF_UNSPEC;
    TMIBIfArray rows;
    const bool ok = Exchange(req, [&](const nlmsghdr* nlh) {
      if (auto row = ParseLink(nlh)) rows.push_back(std::move(*row));
    });
    if (!ok) return std::nullopt;
    return rows;
  }

  std::optional<TMibIfRow> Interface(std::uint32_t index) override {
    if (index == 0 || index > 0x7FFFFFFFu) return std::nullopt;  // the kernel's indexes are positive ints
    nlmsghdr* req = StartRequest(RTM_GETLINK, NLM_F_REQUEST | NLM_F_ACK);
    auto* ifi = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(req, sizeof(ifinfomsg)));
    ifi->ifi_family = AF_UNSPEC;
    ifi->ifi_index = static_cast<int>(index);
    std::optional<TMibIfRow> found;
    const bool ok = Exchange(req, [&](const nlmsghdr* nlh) {
      if (auto row = ParseLink(nlh); row && row->Index == index) found = std::move(row);
    });
    if (!ok) return std::nullopt;
    return found;
  }

  std::optional<TMibIPAddrArray> Addresses() override {
    nlmsghdr* req = StartRequest(RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP);
    auto* ifa = static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(req, sizeof(ifaddrmsg)));
    ifa->ifa_family = AF_INET;
    TMibIPAddrArray rows;
    const bool ok = Exchange(req, [&](const nlmsghdr* nlh) {
      if (nlh->nlmsg_type != RTM_NEWADDR || mnl_nlmsg_get_payload_len(nlh) < sizeof(ifaddrmsg)) return;
      const auto* a = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(nlh));
      if (a->ifa_family != AF_INET) return;
      AttrTable<IFA_MAX> attrs;
      mnl_attr_parse(nlh, sizeof(ifaddrmsg), &AttrTable<IFA_MAX>::Collect, &attrs);
      // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's on a
      // point-to-point link and the same as IFA_LOCAL elsewhere.
      const auto addr = U32(attrs.at[IFA_LOCAL]) ? U32(attrs.at[IFA_LOCAL]) : U32(attrs.at[IFA_ADDRESS]);
      if (!addr) return;
      rows.push_back({*addr, a->ifa_index, MaskOfPrefix(a->ifa_prefixlen)});
    });
    if (!ok) return std::nullopt;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TMibIPAddrRow& a, const TMibIPAddrRow& b) { return ntohl(a.Addr) < ntohl(b.Addr); });
    return rows;
  }

 private:
  nlmsghdr* StartRequest(std::uint16_t type, std::uint16_t flags) {
    nlmsghdr* nlh = mnl_nlmsg_put_header(buffer_.data());
    nlh->nlmsg_type = type;
    nlh->nlmsg_flags = flags;
    nlh->nlmsg_seq = ++seq_;
    return nlh;
  }

  // Sends `req` and hands each answering message to `onMessage` until the kernel
  // ends the answer (end of dump or acknowledgement). Messages left over from an
  // earlier exchange that stopped early carry another sequence number and are
  // skipped. False on any error reported by the kernel or the socket.
  bool Exchange(nlmsghdr* req, const std::function<void(const nlmsghdr*)>& onMessage) {
    if (!socket_) return false;
    const std::uint32_t seq = req->nlmsg_seq;
    if (mnl_socket_sendto(socket_.get(), req, req->nlmsg_len) < 0) return false;
    while (true) {
      const ssize_t got = mnl_socket_recvfrom(socket_.get(), buffer_.data(), buffer_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      int left = static_cast<int>(got);
      for (auto* nlh = reinterpret_cast<const nlmsghdr*>(buffer_.data()); mnl_nlmsg_ok(nlh, left);
           nlh = mnl_nlmsg_next(nlh, &left)) {
        if (nlh->nlmsg_seq != seq || nlh->nlmsg_pid != portId_) continue;
        if (nlh->nlmsg_type == NLMSG_DONE) {
          int status = 0;
          if (mnl_nlmsg_get_payload_len(nlh) >= sizeof status) {
            std::memcpy(&status, mnl_nlmsg_get_payload(nlh), sizeof status);
          }
          return status == 0;
        }
        if (nlh->nlmsg_type == NLMSG_ERROR) {
          if (mnl_nlmsg_get_payload_len(nlh) < sizeof(nlmsgerr)) return false;
          return static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(nlh))->error == 0;
        }
        if (nlh->nlmsg_type == NLMSG_NOOP || !onMessage) continue;
        onMessage(nlh);
      }
    }
  }

  // A multipath route is shown through its first next hop.
  static void TakeFirstHop(const nlattr* multipath, TRouteRow& row) {
    const auto len = mnl_attr_get_payload_len(multipath);
    if (len < sizeof(rtnexthop)) return;
    const auto* hop = static_cast<const rtnexthop*>(mnl_attr_get_payload(multipath));
    if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > len) return;
    row.IfIndex = static_cast<std::uint32_t>(hop->rtnh_ifindex);
    AttrTable<RTA_MAX> attrs;
    mnl_attr_parse_payload(RTNH_DATA(hop), hop->rtnh_len - RTNH_LENGTH(0), &AttrTable<RTA_MAX>::Collect, &attrs);
    row.NextHop = U32(attrs.at[RTA_GATEWAY]).value_or(0);
  }

  static std::optional<TMibIfRow> ParseLink(const nlmsghdr* nlh) {
    if (nlh->nlmsg_type != RTM_NEWLINK || mnl_nlmsg_get_payload_len(nlh) < sizeof(ifinfomsg)) return std::nullopt;
    const auto* ifi = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(nlh));
    AttrTable<IFLA_MAX> attrs;
    mnl_attr_parse(nlh, sizeof(ifinfomsg), &AttrTable<IFLA_MAX>::Collect, &attrs);
    TMibIfRow row;
    row.Index = static_cast<std::uint32_t>(ifi->ifi_index);
    if (const nlattr* name = attrs.at[IFLA_IFNAME]) {
      const char* text = static_cast<const char*>(mnl_attr_get_payload(name));
      row.Name.assign(text, strnlen(text, mnl_attr_get_payload_len(name)));
    }
    if (const nlattr* s64 = attrs.at[IFLA_STATS64]) {
      // Older kernels send a shorter structure; missing tail fields stay zero.
      rtnl_link_stats64 stats{};
      std::memcpy(&stats, mnl_attr_get_payload(s64), std::min<std::size_t>(mnl_attr_get_payload_len(s64), sizeof stats));
      row.InOctets = stats.rx_bytes;
      row.OutOctets = stats.tx_bytes;
    } else if (const nlattr* s32 = attrs.at[IFLA_STATS]) {
      rtnl_link_stats stats{};
      std::memcpy(&stats, mnl_attr_get_payload(s32), std::min<std::size_t>(mnl_attr_get_payload_len(s32), sizeof stats));
      row.InOctets = stats.rx_bytes;
      row.OutOctets = stats.tx_bytes;
    }
    return row;
  }

  Socket socket_;
  std::uint32_t portId_ = 0;
  std::uint32_t seq_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<RouteTable> OpenSystemRouteTable() { return std::make_unique<NetlinkRouteTable>(); }

}  // namespace tarvo
