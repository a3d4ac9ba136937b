#pragma once
// The server list's rows as they come from the directory file (state.ServerListPath,
// written by the login reply), and its two filters: line category and region.
#include <string>
#include <string_view>
#include <vector>

#include "core/Controls.h"
#include "directory/ServerListFile.h"

namespace tarvo {

// Sub-item indices of a server row; other code reads the hidden ones by index.
enum ServerColumn : int {
  kColDescription = 0,  // "说明"
  kColDelay = 1,        // "延迟", written by the latency probe
  kColLoad = 2,         // "负载"
  kColAddress = 3,      // IPv4 text
  kColAllowed = 4,      // "-1": the account may not use this server
  kColConnected = 5,    // "1" for the server of the running connection
  kColPort = 6,
  kColLinkTypes = 7,  // digits 1-4
  kColPaid = 8,       // "yes" paid line, "no" free line
  kColRegion = 9,
};

// Items of the category filter and the region filter's catch-all.
inline constexpr std::string_view kAllLines = "所有线路";
inline constexpr std::string_view kFreeLines = "免费线路";
inline constexpr std::string_view kPaidLines = "收费线路";
inline constexpr std::string_view kAllRegions = "所有";

inline constexpr std::string_view kBarredServer = "-1";  // value of kColAllowed

// A paid flag other than "yes" and "no" (empty too) passes every category.
bool PassesCategory(std::string_view paidFlag, std::string_view category);
// Exact comparison; "所有" passes every region.
bool PassesRegion(std::string_view region, std::string_view regionFilter);

// Clears `list` and appends one row per server of section NASLIST that passes both
// filters, in file order: delay "-", connected "0", the other cells from their
// sections with the defaults of a missing key ("-" load, "0" allowed, else empty).
void FillServerRows(const ServerListFile& directory, std::string_view category, std::string_view regionFilter,
                    TListView& list);

// The region filter's items: "所有", then every region of a server that passes the
// category filter, in file order, each once (the first spelling; ASCII letter case
// ignored as the drop-down's own search does). An empty region is an empty item.
std::vector<std::string> RegionItems(const ServerListFile& directory, std::string_view category);

}  // namespace tarvo
