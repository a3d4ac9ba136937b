/*
 * Builds the server list's rows and the region drop-down items from the parsed directory file.
 * Each server's cells are read from a separate section keyed by the server's name. Both functions
 * walk NASLIST in file order and apply the same category test, so every region offered in the
 * drop-down belongs to a server the category keeps.
 */
#include "directory/ServerList.h"

#include <unordered_set>

#include "core/TextCodec.h"

namespace tarvo {

// Only the exact flags "yes" and "no" can exclude a server, so under kAllLines every server
// passes; for example, a "yes" server is dropped under 免费线路 and kept under 收费线路.
bool PassesCategory(std::string_view paidFlag, std::string_view category) {
  if (paidFlag == "yes" && category == kFreeLines) return false;
  if (paidFlag == "no" && category == kPaidLines) return false;
  return true;
}

bool PassesRegion(std::string_view region, std::string_view regionFilter) {
  return regionFilter == kAllRegions || region == regionFilter;
}

void FillServerRows(const ServerListFile& directory, std::string_view category, std::string_view regionFilter,
                    TListView& list) {
  // Each section is looked up once, before the loop, so every cell costs one hash lookup per
  // server; a missing section reads as empty and all of its cells take their defaults.
  const auto servers = directory["NASLIST"].Entries();
  const auto info = directory["NASINFO"];
  const auto load = directory["NASFZ"];
  const auto allowed = directory["NASallow"];
  const auto port = directory["NASPORT"];
  const auto links = directory["NASPROTO"];
  const auto paid = directory["NASVIP"];
  const auto area = directory["NASAREA"];

  list.Clear();
  list.Reserve(servers.size());
  for (const auto& [name, address] : servers) {
    const std::string_view paidFlag = paid.Value(name, "");
    const std::string_view region = area.Value(name, "");
    if (!PassesCategory(paidFlag, category) || !PassesRegion(region, regionFilter)) continue;

    TListItem& row = list.Add();
    row.Caption = name;
    row.SubItems[kColDescription] = info.Value(name, "");
    // The delay stays "-" until a latency probe writes kColDelay for this row.
    row.SubItems[kColDelay] = "-";
    row.SubItems[kColLoad] = load.Value(name, "-");
    row.SubItems[kColAddress] = address;
    row.SubItems[kColAllowed] = allowed.Value(name, "0");
    row.SubItems[kColConnected] = "0";
    row.SubItems[kColPort] = port.Value(name, "");
    row.SubItems[kColLinkTypes] = links.Value(name, "");
    row.SubItems[kColPaid] = paidFlag;
    row.SubItems[kColRegion] = region;
  }
}

std::vector<std::string> RegionItems(const ServerListFile& directory, std::string_view category) {
  const auto paid = directory["NASVIP"];
  const auto area = directory["NASAREA"];
  std::vector<std::string> items{std::string(kAllRegions)};
  std::unordered_set<std::string> seen;  // folded spellings of the regions listed so far
  for (const auto& server : directory["NASLIST"].Entries()) {
    if (!PassesCategory(paid.Value(server.key, ""), category)) continue;
    const std::string_view region = area.Value(server.key, "");
    // insert reports true only the first time a folded spelling appears, so "Asia" followed by
    // "asia" adds one item with the first spelling.
    if (seen.insert(AsciiLower(region)).second) items.emplace_back(region);
  }
  return items;
}

}  // namespace tarvo
