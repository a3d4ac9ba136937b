#pragma once
// The service's small web site: the pages the client's buttons and links open in a
// browser and the announcement page it shows after login. All UTF-8 HTML.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::service {

inline constexpr std::string_view kHtmlType = "text/html; charset=UTF-8";

// The page at `path` with the query parameters `query`; nullopt when there is none.
std::optional<std::string> WebPage(std::string_view path, const std::multimap<std::string, std::string>& query);

// What any other address gets (with status 404).
std::string NotFoundPage();

}  // namespace tarvo::service
