/*
 * Builds the site's fixed HTML pages. WebPage maps a request path (and, for /member.php, its query
 * parameters) to a title and body. Page wraps both in one shared document that repeats the title
 * as a heading and ends with a link back to the front page. Unknown paths, and /member.php with
 * any other query, give nullopt so the caller can answer 404 with NotFoundPage.
 */
#include "service/WebPages.h"

namespace tarvo::service {

namespace {

std::string Page(std::string_view title, std::string_view body) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>";
  html += title;
  html += "</title></head>\n<body>\n<h1>";
  html += title;
  html += "</h1>\n";
  html += body;
  html += "\n<p><a href=\"/\">返回首页</a></p>\n</body></html>\n";
  return html;
}

// Compares only the one entry that find returns for key, so other values of a repeated parameter
// are not looked at. An absent key gives false.
bool QueryIs(const std::multimap<std::string, std::string>& query, const std::string& key, std::string_view value) {
  const auto it = query.find(key);
  return it != query.end() && it->second == value;
}

}  // namespace

std::optional<std::string> WebPage(std::string_view path, const std::multimap<std::string, std::string>& query) {
  if (path == "/")
    return Page("Tarvo网络加速器",
                "<p>专为网络游戏打造的加速服务，多地区节点，PPTP、L2TP、OpenVPN 多种连接方式。</p>\n"
                "<ul><li><a href=\"/member.php?mod=register\">注册新用户</a></li>"
                "<li><a href=\"/home.php\">用户中心</a></li>"
                "<li><a href=\"/gonggao.html\">最新公告</a></li>"
                "<li><a href=\"/forum-38-1.html\">常见问题</a></li>"
                "<li><a href=\"/forum-48-1.html\">意见建议</a></li></ul>");
  if (path == "/gonggao.html")
    return Page("公告", "<p>欢迎使用Tarvo网络加速器！各地区节点运行正常，如遇问题请先查看常见问题。</p>");
  if (path == "/member.php") {
    if (QueryIs(query, "mod", "register"))
      return Page("注册新用户", "<p>新用户注册暂由客服办理，请联系客服开通帐号。</p>");
    // The password-recovery page needs all three parameters, as in
    // ?mod=logging&action=login&viewlostpw=1. If any one is missing or different, the request
    // falls through to nullopt.
    if (QueryIs(query, "mod", "logging") && QueryIs(query, "action", "login") && QueryIs(query, "viewlostpw", "1"))
      return Page("找回密码", "<p>请联系客服，核实帐号信息后为您重置密码。</p>");
    return std::nullopt;
  }
  if (path == "/home.php")
    return Page("用户中心", "<p>在这里查看套餐类型、到期时间和剩余流量，办理充值续费。</p>");
  if (path == "/forum-48-1.html") return Page("意见建议", "<p>欢迎留下您对加速服务的意见和建议。</p>");
  if (path == "/forum-38-1.html")
    return Page("常见问题",
                "<dl><dt>连接失败怎么办？</dt><dd>请换一个节点或连接类型后重试。</dd>"
                "<dt>负载是什么？</dt><dd>节点当前在线人数占最大人数的比例。</dd></dl>");
  return std::nullopt;
}

std::string NotFoundPage() { return Page("页面不存在", "<p>您访问的页面不存在。</p>"); }

}  // namespace tarvo::service
