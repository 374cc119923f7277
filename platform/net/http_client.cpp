#include "platform/net/http_client.h"
#include "platform/net/request_count.h"

#include "platform/dispatch/run_loop.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "platform/base/run_clock.h"
#include "platform/base/thread_start.h"
#include "platform/net/curl_library.h"
#include "platform/net/http_delivery.h"

namespace platform::net {
namespace {

// The clients whose workers run, stopped before the process's exit handlers that curl's TLS
// libraries registered as they started (those run before the clients' own destructors).
struct Clients {
  std::mutex mutex;
  std::set<HttpClient::Impl*> running;
};

Clients& clients() {
  static auto* all = new Clients;  // never destroyed: exit handlers use it
  return *all;
}

void stopClientsAtExit();

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string lowerMediaType(const char* contentType) {
  if (!contentType) return "";
  std::string type(contentType);
  size_t semicolon = type.find(';');
  if (semicolon != std::string::npos) type.resize(semicolon);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
  size_t start = 0;
  while (start < type.size() && std::isspace(static_cast<unsigned char>(type[start]))) ++start;
  type = type.substr(start);
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

}  // namespace

void startCurl() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::atexit(stopClientsAtExit);
}

namespace {

// Whether an IPv4 address is outside the public internet by the special-purpose address
// registry: this network, private, shared, loopback, link-local, the protocol assignments,
// documentation, benchmarking, the former 6to4 relays, multicast, reserved and broadcast.
bool isLocalIPv4(uint32_t v4) {
  struct Block {
    uint32_t net;
    int bits;
  };
  static constexpr Block special[] = {
      {0x00000000, 8},  {0x0a000000, 8},  {0x64400000, 10}, {0x7f000000, 8},  {0xa9fe0000, 16},
      {0xac100000, 12}, {0xc0000000, 24}, {0xc0000200, 24}, {0xc0586300, 24}, {0xc0a80000, 16},
      {0xc6120000, 15}, {0xc6336400, 24}, {0xcb007100, 24}, {0xe0000000, 4},  {0xf0000000, 4},
  };
  return std::any_of(std::begin(special), std::end(special),
                     [v4](const Block& b) { return (v4 >> (32 - b.bits)) == (b.net >> (32 - b.bits)); });
}

// The IPv4 address an IPv6 address carries at byte `at`, inverted when `inverted` (Teredo hides
// its client's address so that translators do not rewrite it).
uint32_t embeddedIPv4(const uint8_t* b, int at, bool inverted = false) {
  const uint32_t v4 = (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
  return inverted ? ~v4 : v4;
}

// Whether the first `bits` bits of `b` are those of `prefix`.
bool inPrefix(const uint8_t* b, std::initializer_list<uint8_t> prefix, int bits) {
  const uint8_t* p = prefix.begin();
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    const uint8_t want = i < static_cast<int>(prefix.size()) ? p[i] : 0;
    if ((b[i] & mask) != (want & mask)) return false;
  }
  return true;
}

// The same for an IPv6 address: the forms that carry an IPv4 address (mapped ::ffff:0:0/96,
// translated ::ffff:0:0:0/96, compatible ::/96 with :: and ::1 among them, the translators'
// well-known prefix 64:ff9b::/96, 6to4 2002::/16, Teredo 2001::/32) are judged by that address;
// otherwise only global unicast (2000::/3) is public, less the blocks the registry marks as not
// globally reachable.
bool isLocalIPv6(const uint8_t* b) {
  if (inPrefix(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96) ||
      inPrefix(b, {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0}, 96) || inPrefix(b, {}, 96) ||
      inPrefix(b, {0, 0x64, 0xff, 0x9b}, 96))
    return isLocalIPv4(embeddedIPv4(b, 12));
  if (inPrefix(b, {0x20, 0x02}, 16)) return isLocalIPv4(embeddedIPv4(b, 2));
  if (inPrefix(b, {0x20, 0x01, 0, 0}, 32)) return isLocalIPv4(embeddedIPv4(b, 12, true));
  if (!inPrefix(b, {0x20}, 3)) return true;  // unique local, link-local, multicast, local-use NAT64, …
  if (inPrefix(b, {0x20, 0x01}, 23)) {
    // The protocol assignments: only these are globally reachable (PCP and TURN anycast, AMT,
    // AS112, ORCHIDv2, drone remote ID).
    static const uint8_t pcp[16] = {0x20, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    static const uint8_t turn[16] = {0x20, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
    const bool global = std::memcmp(b, pcp, 16) == 0 || std::memcmp(b, turn, 16) == 0 ||
                        inPrefix(b, {0x20, 0x01, 0, 0x03}, 32) || inPrefix(b, {0x20, 0x01, 0, 0x04, 0x01, 0x12}, 48) ||
                        inPrefix(b, {0x20, 0x01, 0, 0x20}, 28) || inPrefix(b, {0x20, 0x01, 0, 0x30}, 28);
    return !global;
  }
  // Documentation (2001:db8::/32, 3fff::/20) and segment routing identifiers (5f00::/16).
  return inPrefix(b, {0x20, 0x01, 0x0d, 0xb8}, 32) || inPrefix(b, {0x3f, 0xff}, 20) || inPrefix(b, {0x5f, 0x00}, 16);
}

}  // namespace

bool isLocalAddress(const char* ip) {
  in6_addr a6{};
  in_addr a4{};
  if (inet_pton(AF_INET, ip, &a4) == 1) return isLocalIPv4(ntohl(a4.s_addr));
  if (inet_pton(AF_INET6, ip, &a6) == 1) return isLocalIPv6(a6.s6_addr);
  return true;  // not an address: no trust either
}

std::string originOf(const std::string& url) {
  CURLU* u = curl_url();
  std::string origin;
  if (!u) return origin;  // the HTTP library cannot be used
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && *host) {
      std::string s = scheme;
      if (s == "http" || s == "https") {
        origin = s + "://" + host + ":" + port;
        for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return origin;
}

std::string percentEscape(std::string_view text, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || (c < 0x80 && keep.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string percentEscapeURL(std::string_view url) {
  return percentEscape(url, "!*'();:@&=+$,/?#");
}

std::string percentEscapeQueryComponent(std::string_view text) { return percentEscape(text, "/?"); }

std::string formEncode(const HttpFields& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += percentEscapeQueryComponent(key);
    out.push_back('=');
    out += percentEscapeQueryComponent(value);
  }
  return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

struct HttpClient::Impl {
  struct Transfer {
    uint64_t id = 0;
    HttpRequest request;
    HttpCompletion completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string body;
    bool tooLarge = false;
    int hopStatus = 0;           // the status of the answer whose headers arrive
    std::string refused;         // why a redirect was not followed
    int publicFirst = -1;        // whether the first address reached was public (-1: none yet)
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    std::string site;  // the origin the request counts against
    // The bounds of the exchange and of its connect, from its start, on the time the client's
    // thread could run (a process stopped and continued is no server that took too long).
    long timeoutMs = 0, connectMs = 0;
    std::unique_ptr<RunDeadline> whole, connecting;
    bool connected = false;  // a connection was made or reused for it
    // Held from send() until the completion is posted, so a manual clock does not step past
    // the moment the answer arrives.
    dispatch::ExternalWork inFlight;
  };

  HttpDelivery deliver;
  HttpLimits limits;
  std::mutex mutex;
  std::shared_ptr<CookieJar> cookieJar;
  std::deque<std::unique_ptr<Transfer>> incoming;
  std::condition_variable arrived;  // the first request, before curl is open
  bool stopping = false;
  std::atomic<uint64_t> nextId{1};
  CURLM* multi = nullptr;     // once curl is open
  std::string unusable;       // why curl cannot be used, once it failed to open
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  // The worker's own: requests waiting for a free place, and the places taken by site.
  std::deque<std::unique_ptr<Transfer>> queued;
  std::map<std::string, size_t> perSite;
  StartedThread worker;

  static size_t bodyLimit(const HttpRequest& request) {
    return request.maxBodyBytes > 0 ? std::min(request.maxBodyBytes, kMaxBodyBytes) : kMaxBodyBytes;
  }

  static size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    const size_t limit = bodyLimit(transfer->request);
    if (transfer->body.size() + bytes > limit) {
      transfer->tooLarge = true;
      return 0;  // aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
  }

  // Sees each answer's headers before curl follows it anywhere.
  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
      size_t space = line.find(' ');
      t->hopStatus = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      return bytes;
    }
    if (!t->request.carriesCredentials || t->hopStatus < 300 || t->hopStatus > 399 || line.size() < 9) return bytes;
    std::string name(line.substr(0, 9));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "location:") return bytes;
    std::string target(line.substr(9));
    while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back()))) target.pop_back();
    while (!target.empty() && std::isspace(static_cast<unsigned char>(target.front()))) target.erase(0, 1);
    // Resolved against where this answer came from, as curl will.
    char* here = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &here);
    CURLU* u = curl_url();
    std::string resolved;
    char* full = nullptr;
    if (here && curl_url_set(u, CURLUPART_URL, here, 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, target.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK)
      resolved = full;
    curl_free(full);
    curl_url_cleanup(u);
    const std::string from = originOf(t->request.url), to = originOf(resolved);
    if (!from.empty() && from == to) return bytes;
    t->refused = "redirected to another site (" + (to.empty() ? std::string("not a web address") : to) +
                 "): not followed with the request's credentials";
    return 0;  // ends the transfer here
  }

  // Before each request goes out on its connection.
  // A connection made or reused, before the request goes: the connect's bound is met; a request
  // that must stay public is checked.
  static int onConnected(void* user, char* ip, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    if (!t->request.keepPublic) return CURL_PREREQFUNC_OK;
    const bool isPublic = !isLocalAddress(ip);
    if (t->publicFirst < 0) t->publicFirst = isPublic ? 1 : 0;
    if (t->publicFirst == 1 && !isPublic) {
      t->refused = std::string("redirected from a public address to a local one (") + ip + "): not followed";
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }

  void complete(std::unique_ptr<Transfer> transfer, HttpResponse response) {
    if (!transfer->completion) return;
    auto completion = std::move(transfer->completion);
    deliver([completion = std::move(completion), response = std::move(response)] {
      completion(response);
    });
  }

  void finish(std::unique_ptr<Transfer> transfer, CURLcode code) {
    HttpResponse response;
    response.url = transfer->request.url;
    if (char* where = nullptr; curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where)
      response.finalURL = where;
    if (!transfer->refused.empty()) {
      response.error = transfer->refused;
    } else if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
      char* type = nullptr;
      curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_TYPE, &type);
      response.completed = true;
      response.status = static_cast<int>(status);
      response.contentType = lowerMediaType(type);
      response.body = std::move(transfer->body);
    } else if (transfer->tooLarge) {
      response.error = "answer larger than the client accepts (" + std::to_string(bodyLimit(transfer->request)) + " bytes)";
    } else {
      response.error = transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(code);
    }
    release(*transfer);
    complete(std::move(transfer), std::move(response));
  }

  void release(Transfer& transfer) {
    if (transfer.easy) {
      curl_multi_remove_handle(multi, transfer.easy);
      curl_easy_cleanup(transfer.easy);
      transfer.easy = nullptr;
    }
    if (transfer.mime) curl_mime_free(transfer.mime);
    transfer.mime = nullptr;
    if (transfer.headerList) curl_slist_free_all(transfer.headerList);
    transfer.headerList = nullptr;
  }

  bool start(Transfer& t) {
    const HttpRequest& r = t.request;
    t.easy = curl_easy_init();
    if (!t.easy) return false;
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
    if (r.cookieJar) {
      // curl's own cookie rules (domain, path, expiry, redirects) on the jar's shared store.
      curl_easy_setopt(e, CURLOPT_SHARE, static_cast<CURLSH*>(r.cookieJar->shareHandle()));
      curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    }
    // A day at most: a larger (or not finite) time-out would not fit the conversion.
    auto milliseconds = [](double seconds, long fallback) {
      return seconds > 0 ? static_cast<long>(std::min(seconds, 86400.0) * 1000) : fallback;
    };
    // The bounds are the client's own (see expire()), not curl's, which count a stop of the process.
    t.timeoutMs = milliseconds(r.timeoutSeconds, 60000);
    t.connectMs = std::min(milliseconds(r.connectTimeoutSeconds, 15000), t.timeoutMs);
    t.whole = std::make_unique<RunDeadline>(std::chrono::milliseconds(t.timeoutMs));
    t.connecting = std::make_unique<RunDeadline>(std::chrono::milliseconds(t.connectMs));
    for (const auto& [name, value] : r.headers) {
      std::string line = name + ": " + value;
      t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // curl's own "Expect: 100-continue" would stall larger uploads on servers that ignore it.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    if (r.method == HttpRequest::Method::Post) {
      if (r.body == HttpRequest::Body::Multipart) {
        t.mime = curl_mime_init(e);
        for (const auto& [name, value] : r.fields) {
          curl_mimepart* part = curl_mime_addpart(t.mime);
          curl_mime_name(part, name.c_str());
          curl_mime_data(part, value.data(), value.size());
        }
        for (const auto& file : r.files) {
          curl_mimepart* part = curl_mime_addpart(t.mime);
          curl_mime_name(part, file.name.c_str());
          curl_mime_data(part, file.data.data(), file.data.size());
          curl_mime_filename(part, file.fileName.c_str());
          if (!file.contentType.empty()) curl_mime_type(part, file.contentType.c_str());
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
      } else {
        std::string body = r.body == HttpRequest::Body::Raw ? r.rawBody : formEncode(r.fields);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
      }
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    return curl_multi_add_handle(multi, e) == CURLM_OK;
  }

  // curl, opened on this thread when the first request comes (a client made at launch loads
  // nothing before it sends); false, with every request failing with the reason, when it
  // cannot be used.
  bool openCurl() {
    {
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return stopping || !incoming.empty(); });
      if (stopping) return false;
    }
    std::string why;
    CURLM* opened = nullptr;
    if (!curlLibrary().open(&why)) {
      why = curlLibrary().describeFailure(why);
    } else {
      opened = curl_multi_init();
      if (!opened) {
        why = "the HTTP client cannot start";
      } else {
        // curl's own bounds match ours, so no redirect or kept connection goes past them.
        curl_multi_setopt(opened, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(std::max<size_t>(1, limits.perSite)));
        curl_multi_setopt(opened, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(std::max<size_t>(1, limits.total)));
        curl_multi_setopt(opened, CURLMOPT_MAXCONNECTS, static_cast<long>(std::max<size_t>(1, limits.total)));
      }
    }
    std::unique_lock lock(mutex);
    multi = opened;
    unusable = why;
    while (!multi && !stopping) {
      std::deque<std::unique_ptr<Transfer>> refused;
      refused.swap(incoming);
      lock.unlock();
      for (auto& transfer : refused) {
        HttpResponse response;
        response.url = transfer->request.url;
        response.error = why;
        complete(std::move(transfer), std::move(response));
      }
      lock.lock();
      arrived.wait(lock, [&] { return stopping || !incoming.empty(); });
    }
    return multi != nullptr;
  }

  // Ends the worker: what is queued or running ends without its completion.
  void stop() {
    CURLM* running = nullptr;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      incoming.clear();
      running = multi;
    }
    arrived.notify_all();
    if (running) curl_multi_wakeup(running);
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    // Its connections close now, while the TLS libraries still stand.
    if (multi && !worker.joinable()) {
      curl_multi_cleanup(multi);
      multi = nullptr;
    }
  }

  void run() {
    if (!openCurl()) return;
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        fresh.swap(incoming);
      }
      for (auto& transfer : fresh) {
        transfer->site = originOf(transfer->request.url);
        queued.push_back(std::move(transfer));
      }
      admit();
      for (;;) {
        bool ended = false;
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
          if (message->msg != CURLMSG_DONE) continue;
          auto it = running.find(message->easy_handle);
          if (it == running.end()) continue;
          auto transfer = std::move(it->second);
          running.erase(it);
          leave(*transfer);
          finish(std::move(transfer), message->data.result);
          ended = true;
        }
        if (expire()) ended = true;
        // Places came free: the next waiting requests start at once.
        if (!ended || !admit()) break;
      }
      // While exchanges run, the thread looks at their bounds at least every RunClock::kLookMs.
      int64_t wait = 500;
      for (auto& [easy, transfer] : running) wait = std::min(wait, std::max<int64_t>(1, transfer->whole->nextWaitMs()));
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    // Shutting down: pending requests end without their completions.
    for (auto& [easy, transfer] : running) release(*transfer);
    running.clear();
    queued.clear();
  }

  // Ends the exchanges past their bound, or still connecting past the connect's, as curl's own
  // time-outs would. Each running exchange's bounds are looked at on every turn of the loop.
  // Whether any ended.
  bool expire() {
    bool ended = false;
    for (auto it = running.begin(); it != running.end();) {
      Transfer& t = *it->second;
      const bool overdue = t.whole->passed();
      const bool connectOverdue = t.connecting->passed() && !t.connected;
      if (!overdue && !connectOverdue) {
        ++it;
        continue;
      }
      std::snprintf(t.errorBuffer, sizeof t.errorBuffer, "%s timed out after %ld milliseconds",
                    overdue ? "Operation" : "Connection", overdue ? t.timeoutMs : t.connectMs);
      auto transfer = std::move(it->second);
      it = running.erase(it);
      leave(*transfer);
      finish(std::move(transfer), CURLE_OPERATION_TIMEDOUT);
      ended = true;
    }
    return ended;
  }

  // Starts the waiting requests that have a place, oldest first (one whose site is full lets
  // those of other sites go ahead). Whether any started or ended at once.
  bool admit() {
    bool changed = false;
    const size_t total = std::max<size_t>(1, limits.total), site = std::max<size_t>(1, limits.perSite);
    for (auto it = queued.begin(); it != queued.end() && running.size() < total;) {
      Transfer& t = **it;
      size_t& taken = perSite[t.site];
      if (taken >= site) {
        ++it;
        continue;
      }
      auto transfer = std::move(*it);
      it = queued.erase(it);
      changed = true;
      if (transfer->request.url.empty() || !start(*transfer)) {
        HttpResponse response;
        response.url = transfer->request.url;
        response.error = transfer->request.url.empty() ? "no URL" : "request could not start";
        release(*transfer);
        complete(std::move(transfer), std::move(response));
        continue;
      }
      ++taken;
      CURL* easy = transfer->easy;
      running.emplace(easy, std::move(transfer));
    }
    return changed;
  }

  void leave(const Transfer& t) {
    auto it = perSite.find(t.site);
    if (it == perSite.end()) return;
    if (--it->second == 0) perSite.erase(it);
  }
};

namespace {

void stopClientsAtExit() {
  auto& all = clients();
  std::lock_guard lock(all.mutex);
  for (HttpClient::Impl* client : all.running) client->stop();
}

}  // namespace

HttpClient::HttpClient(HttpDelivery deliver, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->deliver = deliver ? std::move(deliver) : mainQueueDelivery();
  impl_->limits = limits;
  impl_->worker = StartedThread([impl = impl_.get()] { impl->run(); });
  auto& all = clients();
  std::lock_guard lock(all.mutex);
  all.running.insert(impl_.get());
}

HttpClient::~HttpClient() {
  {
    auto& all = clients();
    std::lock_guard lock(all.mutex);
    all.running.erase(impl_.get());
  }
  impl_->stop();
}

HttpClient& HttpClient::shared() {
  static HttpClient& client = [] () -> HttpClient& {
    static HttpClient c;
    c.setCookieJar(CookieJar::shared());
    return c;
  }();
  return client;
}

void HttpClient::setCookieJar(std::shared_ptr<CookieJar> jar) {
  std::lock_guard lock(impl_->mutex);
  impl_->cookieJar = std::move(jar);
}

namespace {
std::atomic<uint64_t> startedRequests{0};
}  // namespace

uint64_t requestsStarted() { return startedRequests.load(); }

uint64_t HttpClient::send(HttpRequest request, HttpCompletion completion) {
  startedRequests.fetch_add(1);
  auto transfer = std::make_unique<Impl::Transfer>();
  transfer->id = impl_->nextId++;
  transfer->request = std::move(request);
  transfer->completion = std::move(completion);
  uint64_t id = transfer->id;
  CURLM* multi = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return id;
    if (!transfer->request.cookieJar) transfer->request.cookieJar = impl_->cookieJar;
    impl_->incoming.push_back(std::move(transfer));
    multi = impl_->multi;
  }
  if (multi) {
    curl_multi_wakeup(multi);
  } else {
    impl_->arrived.notify_one();
  }
  return id;
}

}  // namespace platform::net
