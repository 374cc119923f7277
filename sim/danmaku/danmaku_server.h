#pragma once
// A danmaku main server and group server on loopback for tests and the demo: checks every login
// field against the settings the client uses, hands the client over to its own group server,
// answers keep-alives and requests, plays a scripted audience and injects faults on demand.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/settings.h"

namespace sim {

enum class DanmakuLink { Main, Group };

enum class DanmakuFault {
  LengthSeven,        // a length field of 7
  LengthEight,        // L = 8: type and zeros only, no payload
  LengthNine,         // L = 9: an empty payload with its NUL
  LengthHuge,         // a length far beyond any message
  SplitShortPauses,   // one frame in three segments, 100 ms apart
  SplitLongPauses,    // one frame in three segments, 700 ms apart
  MissingNul,         // the trailing NUL left out
  PayloadEndsInType,  // a payload whose text ends in "type"
  CloseMidFrame,      // half a frame, then the connection closed
  SilentOpen,         // stops reading and sending anything at all, the socket left open (a
                      // stopped server)
  Oversized,          // a whole record of 2 MiB, over the client's default frame bound
  LinesThenBadFrame,  // five chat lines, then the oversized record
  Close,              // the connection closed, nothing cut short (a plain close)
};

// The faults by name, for people who reproduce a behaviour from zvsim's command line.
struct NamedDanmakuFault {
  const char* name;
  DanmakuFault fault;
  const char* what;
};
const std::vector<NamedDanmakuFault>& namedDanmakuFaults();

// Login error codes the simulator answers with ("type@=error/code@=N/").
enum DanmakuLoginError {
  kLoginMissingField = 61,
  kLoginBadVk = 62,
  kLoginBadVersion = 63,
  kLoginBadAver = 64,
  kLoginBadGroupPassword = 65,
  kLoginUnknownUser = 66,
};

struct DanmakuLogin {
  DanmakuLink link = DanmakuLink::Main;
  std::string username;
  std::string roomid;
  std::string devid;
  std::string ct;
  std::string ver;
  std::string aver;
  bool accepted = false;
  std::string reason;  // why it was refused
};

// How the main server's port takes connects.
enum class DanmakuAccept {
  Normal,
  Refuse,  // the port is held but not listening: every connect is refused at once
  Hang,    // listening with a full accept backlog and never accepting: connects hang
};

// A room that broke the rules, as the main server tells it at the login.
struct DanmakuViolation {
  std::string notice;  // the login answer's "ill_ct"; empty: the client's own wording
  // How long after the login a "rii" with ii 0 (the room passed) follows on the group link (once
  // a group client is logged in, while the login's connection lasts); below zero: never.
  std::chrono::milliseconds passAfter{-1};
};

struct DanmakuServerOptions {
  int mainPort = 0;   // 0: any free port
  int groupPort = 0;
  std::string bindAddress = "127.0.0.1";
  DanmakuAccept mainAccept = DanmakuAccept::Normal;
  // The group server owes no answer to the client's keep-alive ("mrkl"); a server that answers
  // anyway keeps a quiet group link busy.
  bool answerGroupKeepAlive = false;
};

class DanmakuServer {
 public:
  DanmakuServer();
  ~DanmakuServer();
  DanmakuServer(const DanmakuServer&) = delete;
  DanmakuServer& operator=(const DanmakuServer&) = delete;

  // Options from the settings section "sim.danmaku" (ports default to its values).
  static DanmakuServerOptions optionsFromSettings();

  bool start(const DanmakuServerOptions& options, std::string* error = nullptr);
  void stop();
  int mainPort() const { return mainPort_; }
  int groupPort() const { return groupPort_; }

  // --- behaviour
  void setSilent(bool silent);  // accept and read, never answer (the main server)
  // What "msgrepeaterlist" names: by default the own group server as "127.0.0.1".
  void setGroupAddress(const std::string& host, int port);
  // One more entry of "msgrepeaterlist", after the one above (cleared by resetGroupAddress).
  void addGroupEntry(const std::string& host, int port);
  void resetGroupAddress();
  void setGroupHostNameForm(bool hostName);  // "localhost" instead of the dotted address
  void setServerListMissing(bool missing);
  void setLoginAnswer(int userid, int roomgroup, int pg);
  void setChatRescode(const std::string& rescode);
  // Every main login is refused with this error code from now on (0: logins are checked and
  // accepted as usual).
  void setLoginRefusal(int code);
  // Right after every accepted login's answer on the link: `lines` chat lines ("第N句", N
  // counted over all logins and links), then `fault`: the frame of LengthSeven, LengthHuge or
  // Oversized, SilentOpen (nothing more read or written on that connection) or Close; a room
  // whose stream breaks after a good start. A count below 0 turns it off for the link. Group
  // lines reach a client only while its login answer's room group lets chat through there.
  // With `afterKeepAlives` above 0 the fault waits for that many of the connection's
  // keep-alives (on the main link right after the last one's answer), so the session has been
  // answered before it breaks.
  void setAfterLoginFault(DanmakuLink link, int lines, DanmakuFault fault, int afterKeepAlives = 0);
  // The link's after-login fault is played this long after each login instead (its lines still
  // come at once; below zero: at once or at its keep-alive again).
  void setAfterLoginFaultDelay(DanmakuLink link, std::chrono::milliseconds after);
  void setAfterLoginFault(int lines, DanmakuFault fault) { setAfterLoginFault(DanmakuLink::Main, lines, fault); }
  // From now on, every `every`-th keep-alive of each main connection (the `every`-th, 2×`every`-th,
  // … counted from its login) is answered `late` after it came, the others at once: a server that
  // is slow but alive. `every` 0 turns it off.
  void setLateKeepAliveAnswers(int every, std::chrono::milliseconds late);
  // Whether `fault` is one that setAfterLoginFault plays.
  static bool isAfterLoginFault(DanmakuFault fault);
  // Every accepted main login from now on is answered with is_illegal 1 and the notice, and the
  // pass follows as the violation says (nullopt: is_illegal 0 again).
  void setLoginViolation(std::optional<DanmakuViolation> violation);
  // The "cd" of the chat answers (seconds before the next line; read with rescode "290").
  void setChatCooldown(int seconds);
  // A hanging main port stops holding its connects: it closes, so the next connect attempt of
  // a waiting client is refused.
  void releaseHangingConnects();

  // --- traffic to clients; each returns the number of connections written to
  // Silent connections (SilentOpen) are never written to.
  int push(DanmakuLink link, const std::string& recordText);
  int pushMessage(DanmakuLink link, const std::string& type, const platform::Json& fields);
  int pushBurst(DanmakuLink link, const std::string& recordText, int count);
  int injectFault(DanmakuLink link, DanmakuFault fault);
  int closeClients(DanmakuLink link);

  // A script: {"loop": false, "messages": [{"at_ms": 0, "link": "auto", "type": "...",
  // "fields": {...}}]}. Played on its own thread; a new script replaces the running one.
  // A script nesting deeper than the JSON bound of the settings is refused. A field text
  // "${roomid}" becomes the room id of the last accepted main login.
  bool playScript(const platform::Json& script, std::string* error = nullptr);
  // The same for the JSON text of a script (a script file).
  bool playScriptText(std::string_view text, std::string* error = nullptr);
  void stopScript();
  // The link a message type travels on by default (chat follows the user's room group).
  DanmakuLink defaultLink(const std::string& type) const;

  // --- observations
  std::vector<std::string> received(DanmakuLink link) const;  // payload texts from clients
  std::vector<DanmakuLogin> logins() const;
  std::vector<std::string> problems() const;  // failed checks (keep-alive digest, eid, joins)
  int loggedInClients(DanmakuLink link) const;
  int connections(DanmakuLink link) const;
  void clearRecords();
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

 private:
  struct Connection;
  struct Listener;

  bool listen(Listener& listener, int port, DanmakuAccept accept, std::string* error);
  void acceptLoop(Listener* listener);
  void serve(std::shared_ptr<Connection> connection);
  void onMainFrame(Connection& connection, const std::string& payload);
  void onGroupFrame(Connection& connection, const std::string& payload);
  void answerMainLogin(Connection& connection, const std::string& payload);
  void answerGroupLogin(Connection& connection, const std::string& payload);
  void markLoggedIn(Connection& connection);
  // The lines and the fault set for the link, right after a login answer on the connection.
  void playAfterLogin(Connection& connection);
  void playFault(Connection& connection, DanmakuFault fault);
  // At a keep-alive on the connection: the fault that waited for it.
  void playPendingFault(Connection& connection);
  // The room's pass ("rii" ii 0) once `after` has passed, unless the connection ended first.
  void schedulePass(Connection& connection, std::chrono::milliseconds after);
  // Runs `work` with the connection held on a thread of its own, joined by stop().
  void onThreadOfItsOwn(Connection& connection, std::function<void(const std::shared_ptr<Connection>&)> work);
  // Runs `work` on the connection `after` from now, unless it ended or the server stopped first.
  void later(Connection& connection, std::chrono::milliseconds after, std::function<void(Connection&)> work);
  void scheduleFault(Connection& connection, std::chrono::milliseconds after, DanmakuFault fault);
  // The bytes of a fault that is one write of frames; empty for the others.
  std::string faultBytes(DanmakuFault fault);
  bool write(Connection& connection, const std::string& bytes);
  void closeConnection(Connection& connection);
  int writeToLink(DanmakuLink link, const std::string& bytes, bool loggedInOnly);
  void record(DanmakuLink link, const std::string& payload);
  void problem(const std::string& text);
  void addLogin(const DanmakuLogin& login);
  void reapFinished();
  void notify();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> running_{false};
  int mainPort_ = 0;
  int groupPort_ = 0;
  std::unique_ptr<Listener> main_;
  std::unique_ptr<Listener> group_;
  std::list<std::shared_ptr<Connection>> connections_;

  // behaviour (under mutex_)
  bool silent_ = false;
  bool answerGroupKeepAlive_ = false;
  bool groupAddressSet_ = false;
  std::string groupHost_;
  int groupPortOverride_ = 0;
  std::vector<std::pair<std::string, int>> extraGroupEntries_;
  bool hostNameForm_ = false;
  bool listMissing_ = false;
  int userid_ = 10001;
  int roomgroup_ = 5;
  int pg_ = 1;
  int audience_ = 1280;
  int groupId_ = 1;
  std::string chatRescode_ = "0";
  int chatCooldown_ = 0;
  int loginRefusal_ = 0;
  int afterLoginLines_[2] = {-1, -1};  // by link: main, group
  DanmakuFault afterLoginFault_[2] = {DanmakuFault::Oversized, DanmakuFault::Oversized};
  int afterLoginKeepAlives_[2] = {0, 0};
  std::chrono::milliseconds afterLoginDelay_[2] = {std::chrono::milliseconds(-1), std::chrono::milliseconds(-1)};
  int afterLoginLineCounter_ = 0;
  int lateKeepAliveEvery_ = 0;
  std::chrono::milliseconds lateKeepAlive_{0};
  std::optional<DanmakuViolation> violation_;
  std::vector<std::thread> passes_;  // each writes one pass when it is due, unless stopped first
  std::string lastRoomId_;
  int chatCounter_ = 0;
  std::vector<std::string> issuedNames_;

  // observations (under mutex_)
  std::vector<std::string> receivedMain_;
  std::vector<std::string> receivedGroup_;
  std::vector<DanmakuLogin> logins_;
  std::vector<std::string> problems_;

  std::thread scriptThread_;
  std::mutex scriptMutex_;
  std::condition_variable scriptWake_;
  bool scriptStop_ = false;
};

}  // namespace sim
