#pragma once
// The grammar of a successful login reply: the account summary and the server
// directory, which is written to the directory file at state.ServerListPath.
//
// A value is found by its key: the text after the first "|key," up to the next
// "|". The directory is everything after the reply's first "_" (the whole reply
// when it has none): records end at ";" or a line break, and a record's fields
// are "|"-separated "key,value" pairs in any order.
#include <string>
#include <string_view>

#include "core/AppState.h"

namespace tarvo {

// Sets TrafficLeft, PackageName and ExpiryDate from the reply ("未能获取" when absent).
void ParseAccountSummary(TAppState& state, std::string_view reply);

// Adds or replaces the entries of every record of the reply's directory in the
// directory file (sections NASLIST, NASINFO, NASallow, NASFZ, NASPORT, NASPROTO,
// NASVIP, NASAREA); never removes an entry. The file is written once.
void ParseServerDirectory(const TAppState& state, std::string_view reply);

// The load column's text for a server: round(online / max * 100) with ties to
// even, then "%"; "-" when either count is not a 32-bit decimal integer or max is 0.
std::string LoadText(std::string_view onlineUsers, std::string_view maxUsers);

}  // namespace tarvo
