/*
 * Decodes form-encoded bodies. ParseFormBody splits at "&" and "=" before Decode turns "+" and
 * "%XX" into bytes, so an encoded "%26" or "%3D" stays inside its name or value. FormValue then
 * looks names up in the resulting list.
 */
#include "service/FormBody.h"

namespace tarvo::service {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Fewer than two characters follow the "%": for "a%4" at i 1 only 2 remain, giving nullopt.
      if (text.size() - i < 3) return std::nullopt;
      const int hi = HexDigit(text[i + 1]);
      const int lo = HexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<FormFields> ParseFormBody(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view field = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (field.empty()) continue;  // "a=1&&b=2" and a trailing "&" are harmless
    const std::size_t eq = field.find('=');
    auto name = Decode(field.substr(0, eq));
    // A field without "=" gets an empty value; repeated names are all kept in order, and FormValue
    // returns the first.
    auto value = Decode(eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    fields.emplace_back(std::move(*name), std::move(*value));
  }
  return fields;
}

std::optional<std::string> FormValue(const FormFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

}  // namespace tarvo::service
