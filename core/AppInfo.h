#pragma once
// Fixed identity of the application.
#include <string_view>

namespace tarvo {

// The application title; the login and main windows take it as their caption.
inline constexpr std::string_view kAppTitle = "Tarvo网络加速器 Ver:20130116";

}  // namespace tarvo
