#pragma once
// Turning a login reply's body bytes into the client's UTF-8 text.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The charset parameter of a Content-Type value, unquoted ("" when none).
std::string CharsetOf(std::string_view contentType);

// Decodes `body` with the character set `contentType` names: UTF-8 as it is,
// GBK and GB2312 as GB18030 (their superset), and ISO-8859-1 (one character
// per byte) when none is named or the name is unknown. nullopt when the body is
// not valid text in the named set.
std::optional<std::string> DecodeReplyBody(std::string_view body, std::string_view contentType);

}  // namespace tarvo
