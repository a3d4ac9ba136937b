#pragma once
// The body of an HTML form post (application/x-www-form-urlencoded).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo::service {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Splits the body at "&" and each field at its first "="; names and values are
// decoded ("+" is a blank, "%XX" a byte). nullopt when a "%" is not followed by two
// hexadecimal digits: such a body was not produced by a form encoder.
std::optional<FormFields> ParseFormBody(std::string_view body);

// The value of the first field named `name`; nullopt when there is none.
std::optional<std::string> FormValue(const FormFields& fields, std::string_view name);

}  // namespace tarvo::service
