/*
 * Runs a pair of simulated danmaku TCP servers, a main link and a group link, each with an accept
 * thread and one thread per connection. serve reads frames, records their text and passes them to
 * onMainFrame or onGroupFrame, which check logins and answer. A group login is accepted only for a
 * name that a main login was given first. Tests set answers, faults and scripts through setters,
 * push records to logged-in clients, and read back received texts, logins and problems. Shared
 * state sits under mutex_, and changed_ wakes waitFor and delayed work on every change.
 */
#include "sim/danmaku/danmaku_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "protocol/danma_frame.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_md5.h"
#include "protocol/danma_signature.h"
#include "sim/danmaku/danmaku_records.h"

namespace sim {

namespace {

using Fields = std::map<std::string, std::string>;

// Reads a record text the way the app does: "@A" '@', "@S" '/', "@=" ends the key.
Fields parseFields(const std::string& text) {
  // A key is kept only on its first appearance, so a repeated key keeps its first value. An '@'
  // followed by anything other than A, S or = drops both characters, while a lone '@' at the very
  // end stays as text. For example, "type@=a/x@=1@S2/" gives type "a" and x "1/2".
  Fields fields;
  std::string key, current;
  bool haveKey = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/') {
      if (haveKey && !fields.count(key)) fields[key] = current;
      key.clear();
      current.clear();
      haveKey = false;
    } else if (c == '@' && i + 1 < text.size()) {
      char n = text[++i];
      if (n == 'A')
        current += '@';
      else if (n == 'S')
        current += '/';
      else if (n == '=') {
        key = current;
        current.clear();
        haveKey = true;
      }
    } else {
      current += c;
    }
  }
  // A last field that is not ended by '/' still counts.
  if (haveKey && !fields.count(key)) fields[key] = current;
  return fields;
}

// A missing key gives empty text, so callers cannot tell a missing field from an empty one.
std::string get(const Fields& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

std::string md5Hex(const std::string& text) {
  char out[33];
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

// Copies the n bytes the call reports, then zeroes the stack buffer, so the value is kept only in
// the returned string.
std::string hidden(DanmaHidden which) {
  char buffer[256];
  size_t n = danma_hidden_value(which, buffer);
  std::string value(buffer, n);
  memset(buffer, 0, sizeof buffer);
  return value;
}

// A nonzero setting switches every salt and signature check below to the test values.
bool testHosts() { return platform::Settings::integer("sim.danmaku.env_flag", 0) != 0; }

// The short version read as a number, times 100, truncated: "1.2" gives 120. Text that does not
// start with a number gives 0.
int expectedAver() {
  std::string version = platform::Settings::string("app.short_version", "1.2");
  float v = std::strtof(version.c_str(), nullptr);
  return static_cast<int>(v * 100.0f);
}

// Accepts an optional leading '-' followed by one or more digits, with no length bound. So "" and
// "-" are false, "-7" is true, and "+7" or "1.5" are false.
bool isNumber(const std::string& text) {
  if (text.empty()) return false;
  size_t i = (text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// A copy with every text "${roomid}" replaced by the room id.
platform::Json withRoomId(const platform::Json& value, const std::string& roomId) {
  if (value.is_string() && value.get<std::string>() == "${roomid}") return roomId;
  if (!value.is_structured()) return value;
  platform::Json copy = value;
  for (auto& item : copy) item = withRoomId(item, roomId);
  return copy;
}

// The refusal record sent to a client whose login fails, carrying the code chosen by the login
// checks.
std::string errorText(int code) { return "type@=error/code@=" + std::to_string(code) + "/"; }

const char* linkName(DanmakuLink link) { return link == DanmakuLink::Main ? "main" : "group"; }

std::string sampleRecord() { return encodeMessage("chatmsg", {{"txt", "fault"}, {"uid", "9"}, {"nn", "sample"}}); }

// Chat lines "第N句" for N from `first` on, one frame each.
std::string numberedLines(int first, int count) {
  // Every frame goes into one string, so the caller sends all the lines in a single write.
  std::string bytes;
  for (int n = first; n < first + count; ++n)
    bytes += serverFrame(encodeMessage("chatmsg", {{"txt", "第" + std::to_string(n) + "句"}, {"uid", "9"}, {"nn", "观众"}}));
  return bytes;
}

}  // namespace

struct DanmakuServer::Listener {
  int fd = -1;
  int filler = -1;  // the connection that fills a hanging port's backlog
  DanmakuLink link = DanmakuLink::Main;
  DanmakuAccept accept = DanmakuAccept::Normal;
  // Runs acceptLoop. It is never started for a main listener whose accept mode is not Normal.
  std::thread thread;
};

// Shared by its serve thread, by writers on other threads and by delayed work through shared_ptr.
// Other threads read the atomic flags without mutex_.
struct DanmakuServer::Connection {
  int fd = -1;
  DanmakuLink link = DanmakuLink::Main;
  // Set only after the login answer has been written, and cleared when serve ends or closeClients
  // runs. Pushes that are limited to logged-in clients check it.
  std::atomic<bool> loggedIn{false};
  // Set as serve returns. From then on, reapFinished and stop may join the thread and close the
  // descriptor.
  std::atomic<bool> finished{false};
  // An int, so that serve can put its address among the frame reader's abort flags. stop sets it
  // to 1 before shutting the socket down.
  std::atomic<int> aborted{0};
  std::atomic<bool> silent{false};
  // Played once keepAlivesToFault more keep-alives came (connection thread).
  std::optional<DanmakuFault> pendingFault;
  int keepAlivesToFault = 0;
  int keepAlives = 0;  // keep-alives since the login (connection thread)
  // Serialises every send on this socket and guards fd, so a frame is never interleaved with
  // another one or sent to a closed descriptor.
  std::mutex writeLock;
  std::thread thread;
  std::string username;  // the name it logged in with
  std::string devid;
};

DanmakuServer::DanmakuServer() = default;

DanmakuServer::~DanmakuServer() { stop(); }

// The ports default to 0, which lets the kernel pick a free port; start then reads the chosen
// ports back through boundPort.
DanmakuServerOptions DanmakuServer::optionsFromSettings() {
  DanmakuServerOptions options;
  options.mainPort = static_cast<int>(platform::Settings::integer("sim.danmaku.main_port", 0));
  options.groupPort = static_cast<int>(platform::Settings::integer("sim.danmaku.group_port", 0));
  options.bindAddress = platform::Settings::string("sim.danmaku.bind_address", "127.0.0.1");
  options.answerGroupKeepAlive = platform::Settings::boolean("sim.danmaku.answer_group_keepalive", false);
  return options;
}

// A Normal port listens with a backlog of 64. A Refuse port is bound without listening, so
// connects to it are refused. A Hang port listens with a backlog of 0 and fills the backlog
// itself. An address that inet_pton rejects falls back to loopback.
bool DanmakuServer::listen(Listener& listener, int port, DanmakuAccept accept, std::string* error) {
  listener.accept = accept;
  listener.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) {
    if (error) *error = std::string("socket: ") + strerror(errno);
    return false;
  }
  int one = 1;
  // SO_REUSEADDR lets a restarted simulator bind a port again while old connections to it are
  // still in TIME_WAIT.
  setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string bind = platform::Settings::string("sim.danmaku.bind_address", "127.0.0.1");
  if (inet_pton(AF_INET, bind.c_str(), &address.sin_addr) != 1) address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refusing port is bound (so nobody else takes it) but never listens; a hanging one has a
  // backlog of one that its own filler connection occupies.
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (accept != DanmakuAccept::Refuse && ::listen(listener.fd, accept == DanmakuAccept::Hang ? 0 : 64) != 0)) {
    if (error) *error = "cannot listen on port " + std::to_string(port) + ": " + strerror(errno);
    close(listener.fd);
    listener.fd = -1;
    return false;
  }
  if (accept == DanmakuAccept::Hang) {
    sockaddr_in self{};
    socklen_t length = sizeof self;
    // The filler connects to the address actually bound, which matters when the requested port was
    // 0.
    getsockname(listener.fd, reinterpret_cast<sockaddr*>(&self), &length);
    listener.filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If the filler cannot connect, both sockets are closed and both fields are set to -1, so the
    // listener looks as if it had never opened.
    if (listener.filler < 0 || ::connect(listener.filler, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
      if (error) *error = std::string("cannot fill the backlog: ") + strerror(errno);
      if (listener.filler >= 0) close(listener.filler);
      close(listener.fd);
      listener.fd = listener.filler = -1;
      return false;
    }
  }
  return true;
}

// Reads back the port the socket is bound to, for example the one the kernel chose for port 0.
static int boundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// A call while the server is running returns true without applying the new options. Settings
// overwrite the login-answer numbers under mutex_ before any connection can read them. On failure
// both listeners are closed and reset, and running_ stays false.
bool DanmakuServer::start(const DanmakuServerOptions& options, std::string* error) {
  if (running_) return true;
  {
    std::lock_guard lock(mutex_);
    userid_ = static_cast<int>(platform::Settings::integer("sim.danmaku.userid", userid_));
    roomgroup_ = static_cast<int>(platform::Settings::integer("sim.danmaku.roomgroup", roomgroup_));
    pg_ = static_cast<int>(platform::Settings::integer("sim.danmaku.pg", pg_));
    audience_ = static_cast<int>(platform::Settings::integer("sim.danmaku.audience_count", audience_));
    groupId_ = static_cast<int>(platform::Settings::integer("sim.danmaku.group_id", groupId_));
    answerGroupKeepAlive_ = options.answerGroupKeepAlive;
  }
  main_ = std::make_unique<Listener>();
  group_ = std::make_unique<Listener>();
  main_->link = DanmakuLink::Main;
  group_->link = DanmakuLink::Group;
  if (!listen(*main_, options.mainPort, options.mainAccept, error) ||
      !listen(*group_, options.groupPort, DanmakuAccept::Normal, error)) {
    if (main_->fd >= 0) close(main_->fd);
    if (group_->fd >= 0) close(group_->fd);
    main_.reset();
    group_.reset();
    return false;
  }
  mainPort_ = boundPort(main_->fd);
  groupPort_ = boundPort(group_->fd);
  // Set before the threads start, because acceptLoop exits as soon as it sees running_ false.
  running_ = true;
  if (main_->accept == DanmakuAccept::Normal) main_->thread = std::thread(&DanmakuServer::acceptLoop, this, main_.get());
  group_->thread = std::thread(&DanmakuServer::acceptLoop, this, group_.get());
  platform::logf("[sim.danmaku] main %d group %d", mainPort_, groupPort_);
  return true;
}

// Shuts down in order: the script first, then delayed work, then listeners, then connections.
// Descriptors are closed only after the threads using them are joined, so no thread reads or
// writes a descriptor number that has been closed or reused.
void DanmakuServer::stop() {
  stopScript();
  // The exchange makes a second stop, such as the destructor after an explicit stop, return after
  // only stopping the script.
  if (!running_.exchange(false)) return;
  // The delayed-work threads wait on changed_ with !running_ in their predicates, so this wake-up
  // lets them end before the joins below.
  notify();
  std::vector<std::thread> passes;
  {
    std::lock_guard lock(mutex_);
    passes.swap(passes_);
  }
  for (auto& t : passes) t.join();
  for (Listener* listener : {main_.get(), group_.get()}) {
    // Shutting the listening socket down wakes acceptLoop's poll; without it, the loop still
    // notices running_ within its 200 ms timeout.
    if (listener->fd >= 0) shutdown(listener->fd, SHUT_RDWR);
    if (listener->thread.joinable()) listener->thread.join();
    if (listener->fd >= 0) close(listener->fd);
    if (listener->filler >= 0) close(listener->filler);
  }
  std::list<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(connections_);
  }
  for (auto& c : all) {
    // Every connection is flagged and shut down before any is joined, so all the reads end
    // together instead of one after another.
    c->aborted = 1;
    {
      std::lock_guard w(c->writeLock);
      if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
    }
  }
  for (auto& c : all) {
    if (c->thread.joinable()) c->thread.join();
    closeConnection(*c);
  }
  main_.reset();
  group_.reset();
}

void DanmakuServer::acceptLoop(Listener* listener) {
  while (running_) {
    pollfd p{listener->fd, POLLIN, 0};
    // The 200 ms timeout makes the loop check running_ again even when no client connects.
    int n = poll(&p, 1, 200);
    if (!running_) break;
    if (n <= 0) continue;
    int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    // TCP_NODELAY keeps small frames from being held back. The 5-second send timeout limits how
    // long one send can block on a client that stops reading.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    connection->link = listener->link;
    // Finished connections are cleared out at each accept, so the list does not grow with closed
    // ones.
    reapFinished();
    std::lock_guard lock(mutex_);
    // Checked again under mutex_, because stop swaps connections_ out under it; a connection added
    // after that swap would never be joined.
    if (!running_) {
      close(fd);
      break;
    }
    connections_.push_back(connection);
    connection->thread = std::thread(&DanmakuServer::serve, this, connection);
  }
}

// Joins happen outside mutex_, because a finishing serve thread takes mutex_ in notify and would
// otherwise never finish.
void DanmakuServer::reapFinished() {
  std::list<std::shared_ptr<Connection>> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->finished) {
        done.push_back(*it);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done) {
    if (c->thread.joinable()) c->thread.join();
    closeConnection(*c);
  }
}

void DanmakuServer::serve(std::shared_ptr<Connection> connection) {
  auto reader = std::make_unique<DanmaFrameReader>();
  danma_frame_reader_init(reader.get(), connection->fd);
  DanmaAbort abort;
  abort.flags[0] = &connection->aborted;
  while (running_) {
    if (connection->silent) {
      // Neither reads nor answers until the server stops, as a stopped process would.
      while (running_ && !connection->aborted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      break;
    }
    unsigned char* body = nullptr;
    uint32_t length = 0;
    // Any read result other than OK (end of stream, error or abort) ends the connection.
    if (danma_read_frame(reader.get(), &body, &length, &abort) != DANMA_READ_OK) break;
    // A frame that arrives after the connection was silenced is dropped unanswered.
    if (connection->silent) {
      free(body);
      continue;
    }
    int type = 0;
    char* payload = danma_frame_payload(body, length, &type);
    free(body);
    if (!payload) break;
    // The text stops at the payload's first NUL.
    std::string text(payload);
    free(payload);
    // Only frames with the to-server type are handled. Others are recorded as problems and
    // skipped, and the connection stays open.
    if (type != kDanmaTypeToServer) {
      problem(std::string("frame of type ") + std::to_string(type) + " on the " + linkName(connection->link) +
              " link");
      continue;
    }
    record(connection->link, text);
    if (connection->link == DanmakuLink::Main)
      onMainFrame(*connection, text);
    else
      onGroupFrame(*connection, text);
  }
  // finished is set last, followed by notify, so waiters, reapFinished and delayed work all see
  // that the connection has ended.
  connection->loggedIn = false;
  connection->finished = true;
  notify();
}

// Under the write lock, so a writer holding an old connection never reaches a descriptor
// number that a new connection has been given since.
void DanmakuServer::closeConnection(Connection& connection) {
  std::lock_guard lock(connection.writeLock);
  if (connection.fd >= 0) close(connection.fd);
  connection.fd = -1;
}

// Retries on EINTR. Any other error, or a send of 0 bytes, returns false with part of the bytes
// possibly already sent. A silenced connection fails every write, and an empty string counts as
// written.
bool DanmakuServer::write(Connection& connection, const std::string& bytes) {
  std::lock_guard lock(connection.writeLock);
  if (connection.fd < 0 || connection.silent) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(connection.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Targets are collected under mutex_ and written without it, so one slow client never blocks the
// threads that need mutex_. Returns how many clients took the whole string. With loggedInOnly
// false, clients that have not logged in are reached as well.
int DanmakuServer::writeToLink(DanmakuLink link, const std::string& bytes, bool loggedInOnly) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : connections_)
      if (c->link == link && !c->finished && (!loggedInOnly || c->loggedIn)) targets.push_back(c);
  }
  int count = 0;
  for (auto& c : targets) count += write(*c, bytes) ? 1 : 0;
  return count;
}

void DanmakuServer::record(DanmakuLink link, const std::string& payload) {
  {
    std::lock_guard lock(mutex_);
    (link == DanmakuLink::Main ? receivedMain_ : receivedGroup_).push_back(payload);
  }
  notify();
}

void DanmakuServer::problem(const std::string& text) {
  platform::logf("[sim.danmaku] %s", text.c_str());
  {
    std::lock_guard lock(mutex_);
    problems_.push_back(text);
  }
  notify();
}

void DanmakuServer::addLogin(const DanmakuLogin& login) {
  platform::logf("[sim.danmaku] %s login of %s: %s%s", linkName(login.link), login.username.c_str(),
                 login.accepted ? "accepted" : "refused, ", login.reason.c_str());
  {
    std::lock_guard lock(mutex_);
    logins_.push_back(login);
  }
  notify();
}

// Taking mutex_ before notify_all means a waiter that has just checked its predicate under the
// lock cannot miss this wake-up.
void DanmakuServer::notify() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// The main server

void DanmakuServer::answerMainLogin(Connection& connection, const std::string& payload) {
  // The checks run in order and the first failure sets the code: a configured refusal, missing or
  // non-numeric fields, the vk digest of rt, salt and devid, ver, aver, and last rt within 600
  // seconds of now. That last check reuses the vk code, so an rt 700 seconds old is refused as
  // kLoginBadVk while one 100 seconds old passes.
  Fields f = parseFields(payload);
  DanmakuLogin login;
  login.link = DanmakuLink::Main;
  login.username = get(f, "username");
  login.roomid = get(f, "roomid");
  login.devid = get(f, "devid");
  login.ct = get(f, "ct");
  login.ver = get(f, "ver");
  login.aver = get(f, "aver");
  std::string rt = get(f, "rt");
  int code = 0;
  {
    std::lock_guard lock(mutex_);
    code = loginRefusal_;
  }
  if (code != 0) {
    login.reason = "logins are refused";
  } else if (login.username.empty() || get(f, "password").empty() || !isNumber(login.roomid) || login.devid.empty() ||
      !isNumber(login.ct) || !isNumber(rt)) {
    code = kLoginMissingField;
    login.reason = "a field is missing or malformed";
  } else if (md5Hex(rt + hidden(testHosts() ? DanmaHidden::LoginSaltTest : DanmaHidden::LoginSaltProduction) +
                    login.devid) != get(f, "vk")) {
    code = kLoginBadVk;
    login.reason = "vk does not match";
  } else if (login.ver != "20150331") {
    code = kLoginBadVersion;
    login.reason = "ver is " + login.ver;
  } else if (login.aver != std::to_string(expectedAver())) {
    code = kLoginBadAver;
    login.reason = "aver is " + login.aver;
  } else if (std::llabs(std::atoll(rt.c_str()) - static_cast<long long>(time(nullptr))) > 600) {
    code = kLoginBadVk;
    login.reason = "rt is too far from now";
  }
  login.accepted = code == 0;
  addLogin(login);
  if (!login.accepted) {
    write(connection, serverFrame(errorText(code)));
    return;
  }
  // The name is cut to 31 bytes. That cut name is what the answer carries, and what a group login
  // must present.
  std::string name = login.username.substr(0, 31);
  connection.username = name;
  connection.devid = login.devid;
  int userid, roomgroup, pg, gid, groupPort;
  std::string groupHost;
  bool listMissing;
  std::vector<std::pair<std::string, int>> extraEntries;
  std::optional<DanmakuViolation> violation;
  {
    // Everything the answer needs is copied in one lock. issuedNames_ grows by one on every
    // accepted main login, repeats included.
    std::lock_guard lock(mutex_);
    violation = violation_;
    issuedNames_.push_back(name);
    lastRoomId_ = login.roomid;
    userid = userid_;
    roomgroup = roomgroup_;
    pg = pg_;
    gid = groupId_;
    listMissing = listMissing_;
    groupHost = groupAddressSet_ ? groupHost_ : (hostNameForm_ ? "localhost" : "127.0.0.1");
    groupPort = groupAddressSet_ ? groupPortOverride_ : groupPort_;
    extraEntries = extraGroupEntries_;
  }
  std::string answer;
  appendRecord(answer, "type", "loginres");
  appendRecord(answer, "userid", std::to_string(userid));
  appendRecord(answer, "roomgroup", std::to_string(roomgroup));
  appendRecord(answer, "pg", std::to_string(pg));
  appendRecord(answer, "username", name);
  appendRecord(answer, "nickname", name);
  appendRecord(answer, "is_illegal", violation ? "1" : "0");
  appendRecord(answer, "ill_ct", violation ? violation->notice : "");
  std::string bytes = serverFrame(answer);

  std::string list;
  appendRecord(list, "type", "msgrepeaterlist");
  appendRecord(list, "rid", login.roomid);
  // A missing list keeps the msgrepeaterlist record but leaves out its "list" field.
  if (!listMissing) {
    platform::Json entry = platform::Json::object();
    entry["id"] = 1;
    entry["nr"] = 1;
    entry["ml"] = 1000;
    entry["ip"] = groupHost;
    entry["port"] = groupPort;
    platform::Json entries = platform::Json::array({entry});
    // The extra entries copy the first entry's nr and ml, and get ids 2, 3 and so on in the order
    // they were added.
    for (const auto& [host, port] : extraEntries) {
      entry["id"] = static_cast<int>(entries.size()) + 1;
      entry["ip"] = host;
      entry["port"] = port;
      entries.push_back(entry);
    }
    // fieldText turns each entry into a nested record and escapes it, and appendRecord escapes the
    // whole list once more. So an entry's markers arrive escaped twice.
    appendRecord(list, "list", fieldText(entries));
  }
  bytes += serverFrame(list);
  std::string group;
  appendRecord(group, "type", "setmsggroup");
  appendRecord(group, "rid", login.roomid);
  appendRecord(group, "gid", std::to_string(gid));
  bytes += serverFrame(group);
  // The three records go out in one write under the write lock, so nothing pushed from another
  // thread can land between them.
  write(connection, bytes);
  markLoggedIn(connection);
  // A negative passAfter means no pass notice is scheduled.
  if (violation && violation->passAfter.count() >= 0) schedulePass(connection, violation->passAfter);
  playAfterLogin(connection);
}

void DanmakuServer::playAfterLogin(Connection& connection) {
  const int index = connection.link == DanmakuLink::Main ? 0 : 1;
  int first;
  int lines;
  DanmakuFault fault;
  int keepAlives;
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    lines = afterLoginLines_[index];
    fault = afterLoginFault_[index];
    keepAlives = afterLoginKeepAlives_[index];
    delay = afterLoginDelay_[index];
    if (lines < 0) return;
    first = afterLoginLineCounter_ + 1;
    afterLoginLineCounter_ += lines;
  }
  write(connection, numberedLines(first, lines));
  if (delay.count() >= 0) {
    scheduleFault(connection, delay, fault);
  } else if (keepAlives > 0) {
    connection.pendingFault = fault;
    connection.keepAlivesToFault = keepAlives;
  } else {
    playFault(connection, fault);
  }
}

// Runs work on a new thread stored in passes_, passing it the shared_ptr found in connections_ so
// the connection outlives the work. If the connection is no longer listed, or the server is
// stopping, the work is dropped. These threads are joined only in stop.
void DanmakuServer::onThreadOfItsOwn(Connection& connection, std::function<void(const std::shared_ptr<Connection>&)> work) {
  std::shared_ptr<Connection> held;
  std::lock_guard lock(mutex_);
  for (const auto& c : connections_)
    if (c.get() == &connection) held = c;
  if (!held || !running_) return;
  passes_.emplace_back([held, work = std::move(work)] { work(held); });
}

// wait_until returns true when its predicate holds, which means stop or the connection's end. The
// work is then skipped; otherwise it runs once the due time has passed.
void DanmakuServer::later(Connection& connection, std::chrono::milliseconds after, std::function<void(Connection&)> work) {
  const auto due = std::chrono::steady_clock::now() + after;
  onThreadOfItsOwn(connection, [this, due, work = std::move(work)](const std::shared_ptr<Connection>& held) {
    {
      std::unique_lock lock(mutex_);
      if (changed_.wait_until(lock, due, [&] { return !running_ || held->finished; })) return;
    }
    work(*held);
  });
}

void DanmakuServer::scheduleFault(Connection& connection, std::chrono::milliseconds after, DanmakuFault fault) {
  later(connection, after, [this, fault](Connection& held) { playFault(held, fault); });
}

// Counts keep-alives down. With keepAlivesToFault 3, the calls leave 2 and then 1 and return, and
// the third call reaches 0 and plays the fault once.
void DanmakuServer::playPendingFault(Connection& connection) {
  if (!connection.pendingFault || --connection.keepAlivesToFault > 0) return;
  DanmakuFault fault = *connection.pendingFault;
  connection.pendingFault.reset();
  playFault(connection, fault);
}

// SilentOpen only sets the flag, which stops both reading and writing. Close shuts the socket
// down. Any other fault writes faultBytes, which is empty for the faults it does not build, so
// those send nothing.
void DanmakuServer::playFault(Connection& connection, DanmakuFault fault) {
  if (fault == DanmakuFault::SilentOpen) {
    connection.silent = true;
  } else if (fault == DanmakuFault::Close) {
    // Runs on the connection's own thread: its next read sees the close and ends it.
    std::lock_guard w(connection.writeLock);
    if (connection.fd >= 0) shutdown(connection.fd, SHUT_RDWR);
  } else {
    write(connection, faultBytes(fault));
  }
}

// Only once the login answer is written: what is pushed to logged-in clients (and whoever waits
// for the login count and then pushes) comes after it on the wire, as a client expects.
void DanmakuServer::markLoggedIn(Connection& connection) {
  connection.loggedIn = true;
  notify();
}

void DanmakuServer::onMainFrame(Connection& connection, const std::string& payload) {
  {
    std::lock_guard lock(mutex_);
    // While the server is silent, the main link ignores every frame, logins included.
    if (silent_) return;
  }
  Fields f = parseFields(payload);
  std::string type = get(f, "type");
  if (type == "loginreq") {
    answerMainLogin(connection, payload);
    return;
  }
  // Before login, only loginreq is handled; every other frame is dropped without an answer.
  if (!connection.loggedIn) return;
  if (type == "keeplive") {
    std::string tick = get(f, "tick"), vbw = get(f, "vbw");
    std::string salt = hidden(testHosts() ? DanmaHidden::KeepliveSaltTest : DanmaHidden::KeepliveSaltProduction);
    // A wrong k is only recorded as a problem; the keep-alive is still answered.
    if (md5Hex(tick + salt + vbw) != get(f, "k")) problem("keeplive with a wrong k");
    int audience, lateEvery;
    std::chrono::milliseconds late;
    {
      std::lock_guard lock(mutex_);
      audience = audience_;
      lateEvery = lateKeepAliveEvery_;
      late = lateKeepAlive_;
    }
    std::string answer;
    appendRecord(answer, "type", "keeplive");
    appendRecord(answer, "tick", tick);
    appendRecord(answer, "uc", std::to_string(audience));
    // With lateEvery 3, the third, sixth and ninth keep-alives are answered after `late` on a
    // delayed-work thread, and the others are answered at once. Zero turns delayed answers off.
    if (lateEvery > 0 && ++connection.keepAlives % lateEvery == 0)
      later(connection, late, [this, bytes = serverFrame(answer)](Connection& held) { write(held, bytes); });
    else
      write(connection, serverFrame(answer));
    // The pending fault counts this keep-alive only after its answer has been written or
    // scheduled.
    playPendingFault(connection);
  } else if (type == "chatmessage") {
    std::string rescode;
    int id, userid, roomgroup, pg, cooldown;
    {
      std::lock_guard lock(mutex_);
      rescode = chatRescode_;
      cooldown = chatCooldown_;
      // Chat ids count up across all connections: "m1", "m2" and so on.
      id = ++chatCounter_;
      userid = userid_;
      roomgroup = roomgroup_;
      pg = pg_;
    }
    platform::Json sui = {{"id", std::to_string(userid)}, {"nick", connection.username}, {"rg", roomgroup},
                          {"pg", pg}, {"level", 1}, {"best_dlev", 0}, {"m_deserve_lev", 0}, {"gt", 0},
                          {"ic", "avatar/default"}};
    platform::Json fields = {{"rescode", rescode},
                             {"content", get(f, "content")},
                             {"chatmsgid", "m" + std::to_string(id)},
                             {"snick", connection.username},
                             {"sender", std::to_string(userid)},
                             {"col", get(f, "col").empty() ? "0" : get(f, "col")},
                             {"cmt", get(f, "cmt").empty() ? "0" : get(f, "cmt")},
                             {"cd", cooldown},
                             {"sui", sui}};
    write(connection, serverFrame(encodeMessage("chatmessage", fields)));
  } else if (type == "qrl") {
    platform::Json entry = {{"uid", "2001"}, {"nickname", "听风"}, {"strength", "3"}, {"gold", "1200"},
                            {"level", "12"}, {"rs", "1"}, {"icon", "avatar/2001"}};
    platform::Json fields = {{"list", platform::Json::array({entry})},
                             {"list_all", platform::Json::array({entry})},
                             {"list_day", platform::Json::array()}};
    write(connection, serverFrame(encodeMessage("ranklist", fields)));
  } else if (type == "chatmsgrep") {
    write(connection, serverFrame(encodeMessage("chatmsgrep", {{"rescode", "0"}, {"chatmsgid", get(f, "chatmsgid")}})));
  } else if (type == "reqog") {
    write(connection, serverFrame(encodeMessage("resog", {{"uid", get(f, "uid")}})));
  } else if (type == "setadminreq") {
    platform::Json fields = {{"rescode", "0"}, {"group", get(f, "group")}, {"userid", get(f, "userid")},
                             {"adnick", "user" + get(f, "userid")}};
    // Admin and block answers go to every logged-in group client, not back to the main connection
    // that asked.
    writeToLink(DanmakuLink::Group, serverFrame(encodeMessage("setadminres", fields)), true);
  } else if (type == "blackreq") {
    platform::Json fields = {{"rescode", "0"}, {"userid", get(f, "userid")}, {"blacktype", get(f, "blacktype")},
                             {"limittime", get(f, "limittime")}};
    writeToLink(DanmakuLink::Group, serverFrame(encodeMessage("blackres", fields)), true);
  } else if (type == "ssr") {
    char eid[256] = {0};
    // The expected eid comes from the devid this connection logged in with. A mismatch, like a
    // wrong aver, is only recorded as a problem.
    danma_device_signature(connection.devid.c_str(), eid, nullptr, 3, testHosts() ? 1 : 0);
    if (get(f, "eid") != eid) problem("ssr with a wrong eid");
    if (get(f, "aver") != std::to_string(expectedAver())) problem("ssr with a wrong aver");
  }
}

// ---------------------------------------------------------------------------------------------
// The group server

void DanmakuServer::answerGroupLogin(Connection& connection, const std::string& payload) {
  // The checks run in order: fields, the group password from settings, then whether a main login
  // issued this name. Unlike a main login, there is no refusal setting, no digest and no time
  // check here.
  Fields f = parseFields(payload);
  DanmakuLogin login;
  login.link = DanmakuLink::Group;
  login.username = get(f, "username");
  login.roomid = get(f, "roomid");
  int code = 0;
  std::string expected = platform::Settings::string("protocol.group_password");
  bool known;
  {
    std::lock_guard lock(mutex_);
    known = std::find(issuedNames_.begin(), issuedNames_.end(), login.username) != issuedNames_.end();
  }
  if (login.username.empty() || !isNumber(login.roomid)) {
    code = kLoginMissingField;
    login.reason = "a field is missing or malformed";
  } else if (get(f, "password") != expected) {
    code = kLoginBadGroupPassword;
    login.reason = "wrong group password";
  } else if (!known) {
    code = kLoginUnknownUser;
    login.reason = "not logged in on the main server";
  }
  login.accepted = code == 0;
  addLogin(login);
  if (!login.accepted) {
    write(connection, serverFrame(errorText(code)));
    return;
  }
  connection.username = login.username;
  write(connection, serverFrame(encodeMessage("loginres", {{"userid", "0"}, {"username", login.username}})));
  markLoggedIn(connection);
  playAfterLogin(connection);
}

// Unlike the main link, the group link keeps answering while setSilent is on.
void DanmakuServer::onGroupFrame(Connection& connection, const std::string& payload) {
  Fields f = parseFields(payload);
  std::string type = get(f, "type");
  if (type == "loginreq") {
    answerGroupLogin(connection, payload);
    return;
  }
  if (!connection.loggedIn) return;
  if (type == "joingroup") {
    int gid;
    {
      std::lock_guard lock(mutex_);
      gid = groupId_;
    }
    // A group login answer can overtake the client's reading of "setmsggroup" on the main link,
    // so a join without a group ("gid@=0") may come first; the right one follows.
    if (get(f, "gid") != "0" && get(f, "gid") != std::to_string(gid)) problem("joingroup with gid " + get(f, "gid"));
  } else if (type == "mrkl") {
    // mrkl counts toward a pending group fault before the optional answer is sent.
    playPendingFault(connection);
    bool answer;
    {
      std::lock_guard lock(mutex_);
      answer = answerGroupKeepAlive_;
    }
    if (answer) write(connection, serverFrame(encodeMessage("keeplive", {{"tick", std::to_string(time(nullptr))}})));
  }
}

// ---------------------------------------------------------------------------------------------
// Behaviour and traffic

void DanmakuServer::setSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

// The address applies to main logins from now on; answers already sent keep the address they
// carried.
void DanmakuServer::setGroupAddress(const std::string& host, int port) {
  std::lock_guard lock(mutex_);
  groupAddressSet_ = true;
  groupHost_ = host;
  groupPortOverride_ = port;
}

void DanmakuServer::addGroupEntry(const std::string& host, int port) {
  std::lock_guard lock(mutex_);
  extraGroupEntries_.emplace_back(host, port);
}

// Returns to this server's own group port and drops the extra entries. The host-name form setting
// stays as it was.
void DanmakuServer::resetGroupAddress() {
  std::lock_guard lock(mutex_);
  extraGroupEntries_.clear();
  groupAddressSet_ = false;
  groupHost_.clear();
  groupPortOverride_ = 0;
}

void DanmakuServer::setGroupHostNameForm(bool hostName) {
  std::lock_guard lock(mutex_);
  hostNameForm_ = hostName;
}

void DanmakuServer::setServerListMissing(bool missing) {
  std::lock_guard lock(mutex_);
  listMissing_ = missing;
}

void DanmakuServer::setLoginAnswer(int userid, int roomgroup, int pg) {
  std::lock_guard lock(mutex_);
  userid_ = userid;
  roomgroup_ = roomgroup;
  pg_ = pg;
}

void DanmakuServer::setChatRescode(const std::string& rescode) {
  std::lock_guard lock(mutex_);
  chatRescode_ = rescode;
}

void DanmakuServer::setLoginRefusal(int code) {
  std::lock_guard lock(mutex_);
  loginRefusal_ = code;
}

void DanmakuServer::setAfterLoginFault(DanmakuLink link, int lines, DanmakuFault fault, int afterKeepAlives) {
  std::lock_guard lock(mutex_);
  const int index = link == DanmakuLink::Main ? 0 : 1;
  afterLoginLines_[index] = lines;
  afterLoginFault_[index] = fault;
  // A negative keep-alive count becomes 0, so the fault plays right after the lines unless a delay
  // is set.
  afterLoginKeepAlives_[index] = std::max(afterKeepAlives, 0);
}

void DanmakuServer::setLateKeepAliveAnswers(int every, std::chrono::milliseconds late) {
  std::lock_guard lock(mutex_);
  // Both values are clamped at 0, and an `every` of 0 turns delayed answers off.
  lateKeepAliveEvery_ = std::max(every, 0);
  lateKeepAlive_ = std::max(late, std::chrono::milliseconds(0));
}

void DanmakuServer::setAfterLoginFaultDelay(DanmakuLink link, std::chrono::milliseconds after) {
  std::lock_guard lock(mutex_);
  // A negative delay means no timer, so the keep-alive count or the immediate play applies.
  afterLoginDelay_[link == DanmakuLink::Main ? 0 : 1] = after;
}

bool DanmakuServer::isAfterLoginFault(DanmakuFault fault) {
  return fault == DanmakuFault::LengthSeven || fault == DanmakuFault::LengthHuge || fault == DanmakuFault::Oversized ||
         fault == DanmakuFault::SilentOpen || fault == DanmakuFault::Close;
}

// Read at each main login. A violation marks the login answer illegal, carries its notice, and may
// schedule a pass notice.
void DanmakuServer::setLoginViolation(std::optional<DanmakuViolation> violation) {
  std::lock_guard lock(mutex_);
  violation_ = std::move(violation);
}

// Waits first for the due time, then for a logged-in group client. Any group client counts, not
// only this user's. If no group link comes up, the thread waits until stop or until this
// connection ends.
void DanmakuServer::schedulePass(Connection& connection, std::chrono::milliseconds after) {
  const auto due = std::chrono::steady_clock::now() + after;
  onThreadOfItsOwn(connection, [this, due](const std::shared_ptr<Connection>& held) {
    {
      // Due, and the client's group link up to hear it.
      std::unique_lock lock(mutex_);
      auto ended = [&] { return !running_ || held->finished; };
      auto groupUp = [&] {
        return std::any_of(connections_.begin(), connections_.end(), [](const auto& c) {
          return c->link == DanmakuLink::Group && c->loggedIn && !c->finished;
        });
      };
      changed_.wait_until(lock, due, ended);
      changed_.wait(lock, [&] { return ended() || groupUp(); });
      if (ended()) return;
    }
    // The room's notices travel on its group link.
    writeToLink(DanmakuLink::Group, serverFrame(encodeMessage("rii", {{"ii", 0}})), true);
  });
}

void DanmakuServer::setChatCooldown(int seconds) {
  std::lock_guard lock(mutex_);
  chatCooldown_ = seconds;
}

// Only for a hanging main port while the server runs. Closing the listener and its filler leaves
// the port unbound, so pending and later connects fail instead of waiting.
void DanmakuServer::releaseHangingConnects() {
  if (!running_ || !main_ || main_->accept != DanmakuAccept::Hang) return;
  std::lock_guard lock(mutex_);
  if (main_->fd >= 0) close(main_->fd);
  if (main_->filler >= 0) close(main_->filler);
  main_->fd = main_->filler = -1;
}

// Reaches logged-in clients only, and returns how many took the whole frame.
int DanmakuServer::push(DanmakuLink link, const std::string& recordText) {
  return writeToLink(link, serverFrame(recordText), true);
}

int DanmakuServer::pushMessage(DanmakuLink link, const std::string& type, const platform::Json& fields) {
  return push(link, encodeMessage(type, fields));
}

// Sends count copies of the frame in one write per client. A count of 0 or less writes an empty
// string, which still counts every logged-in target.
int DanmakuServer::pushBurst(DanmakuLink link, const std::string& recordText, int count) {
  std::string one = serverFrame(recordText);
  std::string bytes;
  bytes.reserve(one.size() * static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) bytes += one;
  return writeToLink(link, bytes, true);
}

const std::vector<NamedDanmakuFault>& namedDanmakuFaults() {
  static const std::vector<NamedDanmakuFault> table = {
      {"length_seven", DanmakuFault::LengthSeven, "a length field of 7"},
      {"length_eight", DanmakuFault::LengthEight, "a length of 8: type and zeros only, no payload"},
      {"length_nine", DanmakuFault::LengthNine, "a length of 9: an empty payload with its NUL"},
      {"length_huge", DanmakuFault::LengthHuge, "a length far beyond any message"},
      {"split_short_pauses", DanmakuFault::SplitShortPauses, "one frame in three segments, 100 ms apart"},
      {"split_long_pauses", DanmakuFault::SplitLongPauses, "one frame in three segments, 700 ms apart"},
      {"missing_nul", DanmakuFault::MissingNul, "a frame without its trailing NUL"},
      {"payload_ends_in_type", DanmakuFault::PayloadEndsInType, "a payload whose text ends in \"type\""},
      {"close_mid_frame", DanmakuFault::CloseMidFrame, "half a frame, then the connection closed"},
      {"silent_open", DanmakuFault::SilentOpen, "no more reading or sending anything, the connection left open"},
      {"oversized", DanmakuFault::Oversized, "a whole record of 2 MiB, over the client's frame bound"},
      {"lines_then_bad_frame", DanmakuFault::LinesThenBadFrame, "five chat lines, then a record of 2 MiB"},
  };
  return table;
}

std::string DanmakuServer::faultBytes(DanmakuFault fault) {
  std::string sample = sampleRecord();
  // Writes the length twice, as serverFrame does, but adds no type word; each case appends its own
  // bytes after the header.
  auto header = [](uint32_t length) {
    std::string h;
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 4; ++i) h += static_cast<char>((length >> (8 * i)) & 0xff);
    return h;
  };
  switch (fault) {
    case DanmakuFault::LengthSeven:
      // The header claims 7 bytes, and three bytes follow.
      return header(7) + std::string("\xb2\x02\x00", 3);
    case DanmakuFault::LengthEight:
      return header(8) + std::string("\xb2\x02\x00\x00", 4);
    case DanmakuFault::LengthNine:
      return serverFrame("");
    case DanmakuFault::LengthHuge:
      // The header announces 0x7ffffff0 bytes, but only a 4-byte type word and the sample record
      // follow.
      return header(0x7ffffff0u) + std::string("\xb2\x02\x00\x00", 4) + sample;
    case DanmakuFault::MissingNul:
      return serverFrame(sample, 690, false);
    case DanmakuFault::PayloadEndsInType:
      return serverFrame("nn@=probe/type");
    case DanmakuFault::Oversized:
      // 2 << 20 is 2,097,152 'x' characters, which is 2 MiB of text.
      return serverFrame("type@=chatmsg/uid@=9/nn@=big/txt@=" + std::string(2 << 20, 'x') + "/");
    // Split, close, silence and line faults are not a single byte string, so they get nothing
    // here.
    default:
      return {};
  }
}

// Returns how many connections the fault reached. The raw-byte faults also reach clients that have
// not logged in yet.
int DanmakuServer::injectFault(DanmakuLink link, DanmakuFault fault) {
  switch (fault) {
    case DanmakuFault::LengthSeven:
    case DanmakuFault::LengthEight:
    case DanmakuFault::LengthNine:
    case DanmakuFault::LengthHuge:
    case DanmakuFault::MissingNul:
    case DanmakuFault::PayloadEndsInType:
      return writeToLink(link, faultBytes(fault), false);
    case DanmakuFault::Oversized: {
      // A client closes on the length field, before the record is through: a write it cut
      // short still reached it.
      int count = connections(link);
      writeToLink(link, faultBytes(fault), false);
      return count;
    }
    case DanmakuFault::LinesThenBadFrame: {
      // The count is the clients that took the five lines; the result of the oversized write is
      // ignored.
      int count = writeToLink(link, numberedLines(1, 5), true);
      writeToLink(link, faultBytes(DanmakuFault::Oversized), true);
      return count;
    }
    case DanmakuFault::SplitShortPauses:
    case DanmakuFault::SplitLongPauses: {
      std::string frame = serverFrame(sampleRecord());
      auto pause = std::chrono::milliseconds(fault == DanmakuFault::SplitShortPauses ? 100 : 700);
      // The frame is cut after byte 2, which is inside the first length word, and after byte 13,
      // which is one byte into the payload.
      size_t cuts[] = {0, 2, 13, frame.size()};
      std::vector<std::shared_ptr<Connection>> targets;
      {
        std::lock_guard lock(mutex_);
        for (auto& c : connections_)
          if (c->link == link && !c->finished) targets.push_back(c);
      }
      // The write locks are held across the pauses, so no other frame (a keep-alive answer)
      // lands inside the split one.
      std::vector<std::unique_lock<std::mutex>> locks;
      for (auto& c : targets) locks.emplace_back(c->writeLock);
      int count = 0;
      for (int i = 0; i < 3; ++i) {
        // Reset each round, so the result counts the clients that took the last segment.
        count = 0;
        for (auto& c : targets) {
          std::string segment = frame.substr(cuts[i], cuts[i + 1] - cuts[i]);
          // Sends directly instead of through write, because this thread already holds the write
          // locks. A single partial send counts as a failure for that round.
          count += (c->fd >= 0 && !c->silent && send(c->fd, segment.data(), segment.size(), MSG_NOSIGNAL) ==
                                      static_cast<ssize_t>(segment.size()))
                       ? 1
                       : 0;
        }
        if (i < 2) std::this_thread::sleep_for(pause);
      }
      return count;
    }
    // Flags the connections without sending a byte. Their serve threads then stop reading, and
    // clients that have not logged in are counted too.
    case DanmakuFault::SilentOpen: {
      int count = 0;
      std::lock_guard lock(mutex_);
      for (auto& c : connections_)
        if (c->link == link && !c->finished) {
          c->silent = true;
          ++count;
        }
      return count;
    }
    case DanmakuFault::Close:
      return closeClients(link);
    case DanmakuFault::CloseMidFrame: {
      std::string frame = serverFrame(sampleRecord());
      // Half the frame goes out, then the links are shut down; the count is the clients that took
      // the half.
      int count = writeToLink(link, frame.substr(0, frame.size() / 2), false);
      closeClients(link);
      return count;
    }
  }
  return 0;
}

// loggedIn is cleared at once, so pushes and counts skip these clients before serve notices the
// end. shutdown leaves the descriptor open until closeConnection closes it after the thread is
// joined.
int DanmakuServer::closeClients(DanmakuLink link) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : connections_)
      if (c->link == link && !c->finished) targets.push_back(c);
  }
  for (auto& c : targets) {
    c->loggedIn = false;
    std::lock_guard w(c->writeLock);
    if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
  }
  return static_cast<int>(targets.size());
}

// The listed types always go to the main link, and everything else goes to the group link except
// chat. Chat goes to the main link when roomgroup_ is 2, 4 or 5 or pg_ is 5, for example for the
// anchor.
DanmakuLink DanmakuServer::defaultLink(const std::string& type) const {
  static const char* const mainOnly[] = {"keeplive",   "chatres", "resog",  "gb",         "ntbi", "memberinfores",
                                         "adminnotify", "dsgr",   "chatmsgrep"};
  for (const char* name : mainOnly)
    if (type == name) return DanmakuLink::Main;
  if (type == "chatmsg" || type == "chatmessage") {
    // Managers and the anchor read the room's chat on the main link; the group link drops it.
    std::lock_guard lock(mutex_);
    bool manager = roomgroup_ == 2 || roomgroup_ == 4 || roomgroup_ == 5 || pg_ == 5;
    return manager ? DanmakuLink::Main : DanmakuLink::Group;
  }
  return DanmakuLink::Group;
}

bool DanmakuServer::playScriptText(std::string_view text, std::string* error) {
  std::string why;
  auto script = platform::parseJson(text, &why);
  if (!script) {
    if (error) *error = "a script is JSON: " + why;
    return false;
  }
  return playScript(*script, error);
}

// Every check runs before the old script is stopped, so an invalid script leaves the running one
// playing.
bool DanmakuServer::playScript(const platform::Json& script, std::string* error) {
  // Copying the fields and writing them as records go level by level: bound the levels first.
  int maxDepth = platform::jsonMaxDepth();
  if (platform::jsonDepth(script, maxDepth) > maxDepth) {
    if (error) *error = "a script nests deeper than " + std::to_string(maxDepth) + " levels";
    return false;
  }
  if (!script.is_object() || !script.contains("messages") || !script["messages"].is_array()) {
    if (error) *error = "a script is an object with a \"messages\" array";
    return false;
  }
  struct Item {
    int64_t atMs;
    std::string link;
    std::string type;
    platform::Json fields;
  };
  std::vector<Item> items;
  for (const auto& m : script["messages"]) {
    if (!m.is_object() || !m.contains("type") || !m["type"].is_string()) {
      if (error) *error = "every message needs a \"type\" text";
      return false;
    }
    Item item;
    // A day at most: beyond it the time point of the message would overflow or never come.
    double atMs = m.contains("at_ms") && m["at_ms"].is_number() ? m["at_ms"].get<double>() : 0.0;
    // Written as a negation so that a NaN fails as well.
    if (!(atMs >= 0.0 && atMs <= 86400000.0)) {
      if (error) *error = "\"at_ms\" is between 0 and 86400000";
      return false;
    }
    // Fractions of a millisecond are cut off.
    item.atMs = static_cast<int64_t>(atMs);
    item.link = m.contains("link") && m["link"].is_string() ? m["link"].get<std::string>() : "auto";
    if (item.link != "auto" && item.link != "main" && item.link != "group") {
      if (error) *error = "\"link\" is \"auto\", \"main\" or \"group\"";
      return false;
    }
    item.type = m["type"].get<std::string>();
    // Fields are taken as given. encodeMessage ignores fields that are not an object, so only the
    // type is sent.
    item.fields = m.contains("fields") ? m["fields"] : platform::Json::object();
    items.push_back(std::move(item));
  }
  bool loop = script.contains("loop") && script["loop"].is_boolean() && script["loop"].get<bool>();
  stopScript();
  {
    std::lock_guard lock(scriptMutex_);
    scriptStop_ = false;
  }
  scriptThread_ = std::thread([this, items = std::move(items), loop] {
    do {
      auto begin = std::chrono::steady_clock::now();
      for (const auto& item : items) {
        {
          std::unique_lock lock(scriptMutex_);
          // Times count from the start of each pass. An item whose at_ms is earlier than the one
          // before it is sent at once.
          if (scriptWake_.wait_until(lock, begin + std::chrono::milliseconds(item.atMs), [this] { return scriptStop_; }))
            return;
        }
        DanmakuLink link = item.link == "main"    ? DanmakuLink::Main
                           : item.link == "group" ? DanmakuLink::Group
                                                  : defaultLink(item.type);
        std::string roomId;
        {
          std::lock_guard lock(mutex_);
          // The room id is read at send time, so a script started before any login uses the latest
          // main login's room id, which is empty until then.
          roomId = lastRoomId_;
        }
        pushMessage(link, item.type, withRoomId(item.fields, roomId));
      }
      // An empty script ends at once, even when loop is set.
      if (items.empty()) break;
      std::unique_lock lock(scriptMutex_);
      // A 200 ms pause between passes, which stopScript can cut short.
      if (scriptWake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return scriptStop_; })) return;
    } while (loop);
  });
  return true;
}

// Sets the flag under scriptMutex_ before waking the thread, and joins it. playScript calls this
// first, so at most one script thread runs.
void DanmakuServer::stopScript() {
  {
    std::lock_guard lock(scriptMutex_);
    scriptStop_ = true;
  }
  scriptWake_.notify_all();
  if (scriptThread_.joinable()) scriptThread_.join();
}

// ---------------------------------------------------------------------------------------------
// Observations

std::vector<std::string> DanmakuServer::received(DanmakuLink link) const {
  std::lock_guard lock(mutex_);
  return link == DanmakuLink::Main ? receivedMain_ : receivedGroup_;
}

std::vector<DanmakuLogin> DanmakuServer::logins() const {
  std::lock_guard lock(mutex_);
  return logins_;
}

std::vector<std::string> DanmakuServer::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

int DanmakuServer::loggedInClients(DanmakuLink link) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Finished connections are not counted, even before they are reaped.
  for (auto& c : connections_) n += (c->link == link && !c->finished && c->loggedIn) ? 1 : 0;
  return n;
}

int DanmakuServer::connections(DanmakuLink link) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& c : connections_) n += (c->link == link && !c->finished) ? 1 : 0;
  return n;
}

// Clears the observations but not issuedNames_, so names from earlier main logins still admit
// group logins.
void DanmakuServer::clearRecords() {
  std::lock_guard lock(mutex_);
  receivedMain_.clear();
  receivedGroup_.clear();
  logins_.clear();
  problems_.clear();
}

// Checks the condition again after each wake-up from notify, and at least every 20 ms. It returns
// false only when the deadline passes and the next check still fails.
bool DanmakuServer::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition runs without the lock: the observations it reads take it themselves.
  while (!condition()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
  }
  return true;
}

}  // namespace sim
