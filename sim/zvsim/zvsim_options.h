#pragma once
// Command line of zvsim. Each option is one row of the table in zvsim_options.cpp.

#include <string>
#include <vector>

namespace sim {

// --danmaku-fault: what the danmaku servers do to a client once it has logged in on a link.
struct ZvsimDanmakuFault {
  std::string name;     // a name of namedDanmakuFaults(), or one of the server behaviours below
  bool group = false;   // on the group link (":group"); else the main link
  // ":N" after the link: right after each login on the link, N chat lines and then the fault,
  // in place of the fault one second after the login; -1: not given.
  int lines = -1;
  // ":kaK" after the count: the fault waits for the link's K-th keep-alive (on the main link,
  // right after its answer); ":Tms": it comes T milliseconds after each login (-1: not given).
  int afterKeepAlives = 0;
  int afterMs = -1;
};

// Server behaviours that --danmaku-fault also knows besides the injected frames.
inline constexpr const char* kZvsimSilent = "silent";                  // the main server never answers
inline constexpr const char* kZvsimClose = "close";                    // the link closed after the login
inline constexpr const char* kZvsimNoServerList = "no_server_list";    // no group server named

// --state NAME: a state of the platform a recorded walk of the application relies on.
inline constexpr const char* kZvsimRoomOnAir = "room_on_air";            // every user's room live for 10 minutes
inline constexpr const char* kZvsimLoginViolation = "login_violation";  // each room told at its danmaku login
                                                                         // that it broke the rules, passed 4 s later
inline constexpr const char* kZvsimVerifyPhoneOnce = "verify_phone_once";  // the first push list asks for the phone
inline constexpr const char* kZvsimLotteryDrawing = "lottery_drawing";  // the first lottery draw under way a while

struct ZvsimOptions {
  std::string settings;    // --settings FILE (the settings loader reads it from argv, or ZVLIVE_SETTINGS)
  int danmakuPort = -1;    // --danmaku-port N; -1: the setting, 0: any free port
  int groupPort = -1;      // --group-port N
  std::string script;      // --script FILE: timed audience messages
  int httpPort = -1;       // --http-port N: the API server
  std::string rtmpUrl;     // --rtmp-url URL: push address base of the RTMP lists
  int danmakuServers = 1;  // --danmaku-servers N: main and group server pairs, all in the rooms' lists
  // --api-fault NAME[:ACTION] (repeatable): every answer of ACTION ("*", every action, when
  // left out) follows the named fault.
  std::vector<std::pair<std::string, std::string>> apiFaults;  // (action, name)
  // --danmaku-fault NAME[:main|group[:N]] (repeatable)
  std::vector<ZvsimDanmakuFault> danmakuFaults;
  // --late-keepalive N:MS: every N-th keep-alive of each main connection (1 to 1000) is
  // answered MS milliseconds late (to a day), the others at once; N 0: all on time.
  int lateKeepAliveEvery = 0;
  int lateKeepAliveMs = 0;
  std::vector<std::string> states;  // --state NAME (repeatable)
  // --user-field NAME=VALUE (repeatable): every user's answers carry the field with this value
  // (a JSON number, text in double quotes, true or false), as a recorded walk had it.
  std::vector<std::pair<std::string, std::string>> userFields;
  bool help = false;       // --help
};

// false with a message in *error for an unknown option, a missing value, a bad port, an
// unknown fault name or a user field that is not NAME=VALUE as --user-field takes it.
bool parseZvsimOptions(int argc, char** argv, ZvsimOptions* options, std::string* error);
std::string zvsimUsage();
// Whether NAME=VALUE (`field`) is a user field --user-field takes: a name of lower-case letters,
// digits and '_', a value of at most 64 bytes and no space that is one JSON number, text, true
// or false.
bool parseUserField(const std::string& field, std::string* name, std::string* value);
enum class DanmakuFault;
// The fault that a NAME:LINK:N entry plays after its lines; false for a name that cannot.
bool zvsimAfterLoginFault(const std::string& name, DanmakuFault* fault);

}  // namespace sim
