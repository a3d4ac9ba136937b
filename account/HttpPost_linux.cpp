#include <curl/curl.h>

#include <chrono>
#include <climits>
#include <memory>

#include "account/HttpPost.h"

namespace tarvo {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlFreeDeleter {
  void operator()(char* p) const { curl_free(p); }
};

void EnsureCurlInitialised() {
  // curl_global_init is not safe to race with other curl calls; a function-local
  // static runs it exactly once.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

// Shared by the callbacks of one transfer.
struct Transfer {
  std::string body;
  std::size_t maxBody = 0;
  Clock::duration readTimeout{};
  bool connected = false;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUp = 0;
  curl_off_t lastDown = 0;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastActivity = Clock::now();
  if (n > t->maxBody - t->body.size()) return 0;  // over the limit: curl aborts the transfer
  t->body.append(data, n);
  return n;
}

size_t OnHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return size * count;
}

int OnConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Called often while bytes flow and about once a second while idle; the read
// time-out counts from the last byte in either direction.
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = now;
  }
  return t->connected && now - t->lastActivity > t->readTimeout ? 1 : 0;
}

}  // namespace

std::string FormEncode(std::string_view value) {
  EnsureCurlInitialised();
  std::string out;
  // curl_easy_escape takes an int length; encode in pieces so any size works.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t at = 0; at < value.size(); at += kPiece) {
    const std::string_view piece = value.substr(at, kPiece);
    std::unique_ptr<char, CurlFreeDeleter> escaped(
        curl_easy_escape(nullptr, piece.data(), static_cast<int>(piece.size())));
    if (escaped) out += escaped.get();
  }
  return out;
}

std::optional<HttpReply> HttpPostForm(std::string_view url, std::string_view formBody,
                                      const HttpPostOptions& options) {
  EnsureCurlInitialised();
  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) return std::nullopt;
  CURL* h = curl.get();

  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  for (const char* line : {"Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown) return std::nullopt;
    (void)headers.release();
    headers.reset(grown);
  }

  Transfer t;
  t.maxBody = options.maxBodyBytes;
  t.readTimeout = std::chrono::milliseconds(options.readTimeoutMs);
  const std::string urlText(url);

  bool ok = curl_easy_setopt(h, CURLOPT_URL, urlText.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            // The client takes no settings from the environment: "" also ignores http_proxy and the like.
            curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK &&
            // The client is single-threaded with its own event loop: no SIGALRM from name lookups.
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, formBody.data()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size())) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
            // A declared length over the limit is refused before any body byte is read.
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes)) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnConnected) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_PREREQDATA, &t) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  if (ok && !options.caFile.empty()) ok = curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK;
  if (!ok || curl_easy_perform(h) != CURLE_OK) return std::nullopt;

  HttpReply reply;
  char* contentType = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status) != CURLE_OK) return std::nullopt;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
    reply.contentType = contentType;
  }
  reply.body = std::move(t.body);
  return reply;
}

}  // namespace tarvo
