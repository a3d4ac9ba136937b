#pragma once
// The grammar of a successful login reply: the account summary and the server
// directory, which is written to the directory file at state.ServerListPath.
#include <string_view>

#include "core/AppState.h"

namespace tarvo {

// Sets TrafficLeft, PackageName and ExpiryDate from the reply ("未能获取" when absent).
void ParseAccountSummary(TAppState& state, std::string_view reply);

// Adds or replaces the entries of every record of the reply's directory in the
// directory file (sections NASLIST, NASINFO, NASallow, NASFZ, NASPORT, NASPROTO,
// NASVIP, NASAREA); never removes an entry. The file is written once.
void ParseServerDirectory(const TAppState& state, std::string_view reply);

}  // namespace tarvo
