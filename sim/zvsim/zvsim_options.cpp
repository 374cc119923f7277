/*
 * Parses zvsim's command line into ZvsimOptions and builds its help text. parseZvsimOptions
 * matches each argument against a table of rows, where the row's set pointer says how the value is
 * taken: as text, a count, a list entry or a port. Fault, state, user-field and late keep-alive
 * values are only gathered in that loop and are checked after it, so the first bad one ends the
 * parse with a message in *error. addFaults turns danmaku fault specs into ZvsimDanmakuFault
 * entries and uses zvsimAfterLoginFault to allow a line count only on faults the server can play
 * after a login.
 */
#include "sim/zvsim/zvsim_options.h"

#include <cstdlib>
#include <cstring>

#include "sim/api/api_simulator.h"
#include "sim/danmaku/danmaku_server.h"

namespace sim {

namespace {

// One option of the table; each row sets exactly one of text, port, count or list, and
// parseZvsimOptions tests them in the order text, count, list and then port.
struct Row {
  const char* name;
  std::string* text;
  int* port;
  int* count = nullptr;  // a number from 1 to kMaxCount
  std::vector<std::string>* list = nullptr;
};

// A name with its help line, as printed by zvsimUsage.
struct Behaviour {
  const char* name;
  const char* what;
};

// Names --danmaku-fault accepts besides namedDanmakuFaults; the help lists them as the server's
// behaviour rather than frames sent to the client.
const Behaviour kBehaviours[] = {
    {kZvsimSilent, "the main server accepts and reads, never answers (main link only)"},
    {kZvsimClose, "the server closes the link"},
    {kZvsimNoServerList, "the main login answer names no group server (main link only)"},
};

// The only values --state accepts; every given state is checked against this table after the
// arguments are read.
const Behaviour kStates[] = {
    {kZvsimRoomOnAir, "every user's room on the air for the last 10 minutes, with the assistant's gifts"},
    {kZvsimLoginViolation, "each danmaku login told that the room broke the rules, and 4 s later that it passed"},
    {kZvsimVerifyPhoneOnce, "the first RTMP list answered with error 10 \"请验证手机号\""},
    {kZvsimLotteryDrawing, "the first lottery draw answered 2 s late (the run screen shows its drawing overlay meanwhile)"},
};

constexpr long kMaxCount = 16;

// Accepts only a whole decimal number from 0 to 65535: an empty value, trailing text such as "80x"
// or an overflow that strtol clamps to LONG_MAX all fail.
bool parsePort(const char* value, int* port) {
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  if (!*value || *end || n < 0 || n > 65535) return false;
  *port = static_cast<int>(n);
  return true;
}

bool knownApiFault(const std::string& name) {
  for (const auto& f : zvsim::namedApiFaults())
    if (name == f.name) return true;
  return false;
}

// A danmaku fault name is either a frame fault of namedDanmakuFaults or a behaviour of
// kBehaviours.
bool knownDanmakuFault(const std::string& name) {
  for (const auto& f : namedDanmakuFaults())
    if (name == f.name) return true;
  for (const auto& b : kBehaviours)
    if (name == b.name) return true;
  return false;
}

// "NAME" or "NAME:REST"
std::pair<std::string, std::string> splitSpec(const std::string& spec) {
  // Splits at the first colon only, so "a:b:c" gives "a" and "b:c"; addFaults splits the rest
  // again to reach each field.
  const size_t colon = spec.find(':');
  if (colon == std::string::npos) return {spec, ""};
  return {spec.substr(0, colon), spec.substr(colon + 1)};
}

// An API spec "NAME[:ACTION]" without an action is stored as "*", every action. A danmaku spec
// "NAME[:LINK[:N[:WHEN]]]" is split three times: "oversized:group:3:ka2" gives name oversized,
// link group, lines "3" and time "ka2".
bool addFaults(const std::vector<std::string>& api, const std::vector<std::string>& danmaku, ZvsimOptions* options,
               std::string* error) {
  for (const auto& spec : api) {
    auto [name, action] = splitSpec(spec);
    if (!knownApiFault(name)) {
      *error = "unknown API fault \"" + name + "\" (zvsim --help lists them)";
      return false;
    }
    options->apiFaults.emplace_back(action.empty() ? "*" : action, name);
  }
  for (const auto& spec : danmaku) {
    auto [name, rest] = splitSpec(spec);
    auto [link, count] = splitSpec(rest);
    auto [lines, when] = splitSpec(count);
    if (!knownDanmakuFault(name)) {
      *error = "unknown danmaku fault \"" + name + "\" (zvsim --help lists them)";
      return false;
    }
    // An empty link stands for main; only "group" sets the group flag below.
    if (!link.empty() && link != "main" && link != "group") {
      *error = "the link of a danmaku fault is main or group, not \"" + link + "\"";
      return false;
    }
    ZvsimDanmakuFault fault{name, link == "group"};
    if (!lines.empty()) {
      char* end = nullptr;
      long n = std::strtol(lines.c_str(), &end, 10);
      // The value is never empty here, so strtol always reads something; "3x" leaves *end on 'x'
      // and fails. A count of 0 plays the fault right after the login answer with no lines.
      if (*end || n < 0 || n > 1000) {
        *error = "the lines before a danmaku fault are a count from 0 to 1000, not \"" + lines + "\"";
        return false;
      }
      DanmakuFault played;
      // The same name check main uses to hand the fault to setAfterLoginFault, so a count is
      // refused for faults that cannot follow lines.
      if (!zvsimAfterLoginFault(name, &played)) {
        *error = "danmaku fault \"" + name + "\" cannot follow lines (length_seven, length_huge, oversized, "
                 "silent_open and close can)";
        return false;
      }
      fault.lines = static_cast<int>(n);
    }
    if (!when.empty()) {
      // kaK: at the K-th keep-alive (1 to 1000); Tms: T milliseconds after the login (to a day).
      const bool atKeepAlive = when.rfind("ka", 0) == 0;
      const bool afterMs = !atKeepAlive && when.size() > 2 && when.compare(when.size() - 2, 2, "ms") == 0;
      // "ka3" gives "3", the third keep-alive; "1500ms" gives "1500", 1.5 s after the login; a
      // bare "1500" matches neither form, leaves the number empty and is refused.
      std::string number = atKeepAlive ? when.substr(2) : afterMs ? when.substr(0, when.size() - 2) : "";
      char* end = nullptr;
      long n = std::strtol(number.c_str(), &end, 10);
      // 86400000 ms is one day.
      if (number.empty() || *end || (atKeepAlive && (n < 1 || n > 1000)) || (afterMs && (n < 0 || n > 86400000))) {
        *error = "the time of a danmaku fault is kaK (at the K-th keep-alive) or Tms (T ms after the login), not \"" +
                 when + "\"";
        return false;
      }
      if (atKeepAlive)
        fault.afterKeepAlives = static_cast<int>(n);
      else
        fault.afterMs = static_cast<int>(n);
    }
    options->danmakuFaults.push_back(fault);
  }
  return true;
}

// "N:MS" of --late-keepalive.
bool parseLateKeepAlive(const std::string& spec, ZvsimOptions* options) {
  auto [every, ms] = splitSpec(spec);
  char* end = nullptr;
  long n = std::strtol(every.c_str(), &end, 10);
  if (every.empty() || *end || n < 1 || n > 1000) return false;
  long late = std::strtol(ms.c_str(), &end, 10);
  if (ms.empty() || *end || late < 0 || late > 86400000) return false;
  options->lateKeepAliveEvery = static_cast<int>(n);
  options->lateKeepAliveMs = static_cast<int>(late);
  return true;
}

}  // namespace

// "close" is a behaviour, not a named fault, so it is mapped to DanmakuFault::Close before the
// table is searched. Any other name must be a named fault that DanmakuServer::isAfterLoginFault
// accepts; otherwise the result is false and *fault is left unchanged.
bool zvsimAfterLoginFault(const std::string& name, DanmakuFault* fault) {
  if (name == kZvsimClose) {
    *fault = DanmakuFault::Close;
    return true;
  }
  for (const auto& f : namedDanmakuFaults())
    if (name == f.name && DanmakuServer::isAfterLoginFault(f.fault)) {
      *fault = f.fault;
      return true;
    }
  return false;
}

// The fixed text is followed by the tables, so a new named fault, behaviour or state appears in
// the help without any change here.
std::string zvsimUsage() {
  std::string out =
      "usage: zvsim [OPTION]...   the platform's API and danmaku servers on loopback, until SIGINT/SIGTERM\n"
      "options:\n"
      "  --settings FILE              settings over resources/settings.default.json (else ZVLIVE_SETTINGS)\n"
      "  --http-port N                port of the API server (0: any free port; default: the setting)\n"
      "  --danmaku-port N             port of the first danmaku main server (0: any free port)\n"
      "  --group-port N               port of the first danmaku group server (0: any free port)\n"
      "  --danmaku-servers N          run N (1 to 16) main and group server pairs, all in the rooms' lists\n"
      "  --script FILE                the audience's timed messages (JSON), played in a loop\n"
      "  --rtmp-url URL               base of the push addresses the API hands out\n"
      "  --api-fault NAME[:ACTION]    every answer of ACTION (every action when left out) follows the fault\n"
      "  --danmaku-fault NAME[:LINK]  a fault on the main (default) or group link, one second after each login\n"
      "  --danmaku-fault NAME:LINK:N  right after each login on the link, N chat lines and then the fault\n"
      "                               (length_seven, length_huge, oversized, silent_open or close)\n"
      "  --danmaku-fault NAME:LINK:N:kaK   the same at the link's K-th keep-alive (main: after its answer)\n"
      "  --danmaku-fault NAME:LINK:N:Tms   the same T milliseconds after each login\n"
      "  --late-keepalive N:MS        every N-th keep-alive of each main connection answered MS ms late\n"
      "  --state NAME                 a state of the platform (repeatable; listed below)\n"
      "  --user-field NAME=VALUE      every user's answers carry the field (VALUE: a JSON number, \"text\",\n"
      "                               true or false; repeatable), e.g. ident_status=\"0\"\n"
      "  --help                       this text\n"
      "environment:\n"
      "  ZVLIVE_SETTINGS              settings file when --settings is not given\n"
      "  ZVLIVE_RESOURCES             the resources folder (default: the one of the build)\n"
      "  ZVLIVE_LOG_LEVEL             debug, info (default), warn or error\n"
      "API faults:\n";
  for (const auto& f : zvsim::namedApiFaults()) out += "  " + std::string(f.name) + ": " + f.what + "\n";
  out += "danmaku faults, sent to the client:\n";
  for (const auto& f : namedDanmakuFaults()) out += "  " + std::string(f.name) + ": " + f.what + "\n";
  out += "danmaku faults, the server's behaviour:\n";
  for (const auto& b : kBehaviours) out += "  " + std::string(b.name) + ": " + b.what + "\n";
  out += "states:\n";
  for (const auto& s : kStates) out += "  " + std::string(s.name) + ": " + s.what + "\n";
  return out;
}

// Options come as "--name value" or "--name=value". A repeated text, port or count option keeps
// its last value, and list options gather every value. --help only sets a flag, so a bad argument
// after it still fails the parse.
bool parseZvsimOptions(int argc, char** argv, ZvsimOptions* options, std::string* error) {
  std::vector<std::string> apiFaults, danmakuFaults, userFields;
  std::string lateKeepAlive;
  const Row rows[] = {
      {"--settings", &options->settings, nullptr},
      {"--danmaku-port", nullptr, &options->danmakuPort},
      {"--group-port", nullptr, &options->groupPort},
      {"--script", &options->script, nullptr},
      {"--http-port", nullptr, &options->httpPort},
      {"--rtmp-url", &options->rtmpUrl, nullptr},
      {"--danmaku-servers", nullptr, nullptr, &options->danmakuServers},
      {"--api-fault", nullptr, nullptr, nullptr, &apiFaults},
      {"--danmaku-fault", nullptr, nullptr, nullptr, &danmakuFaults},
      {"--state", nullptr, nullptr, nullptr, &options->states},
      {"--user-field", nullptr, nullptr, nullptr, &userFields},
      {"--late-keepalive", &lateKeepAlive, nullptr},
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    std::string value;
    bool inlineValue = false;
    // Splits at the first '=' only, so "--user-field=a=1" gives the option --user-field and the
    // value "a=1". The help check above runs before this split, so "--help=x" ends as an unknown
    // option.
    if (auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    const Row* row = nullptr;
    for (const auto& r : rows)
      if (arg == r.name) row = &r;
    if (!row) {
      *error = "unknown option " + arg + " (zvsim --help lists the options)";
      return false;
    }
    // The next argument is taken as the value even if it looks like an option: "--script --help"
    // sets the script to "--help".
    if (!inlineValue) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // Row order decides the form; a row without text, count or list is a port row.
    if (row->text) {
      *row->text = value;
    } else if (row->count) {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < 1 || n > kMaxCount) {
        *error = arg + " needs a number from 1 to " + std::to_string(kMaxCount);
        return false;
      }
      *row->count = static_cast<int>(n);
    } else if (row->list) {
      row->list->push_back(value);
    } else if (!parsePort(value.c_str(), row->port)) {
      *error = arg + " needs a port from 0 to 65535";
      return false;
    }
  }
  // Parsed only after the loop, so only the last --late-keepalive counts; the quoted value is cut
  // to 80 characters to keep the message short.
  if (!lateKeepAlive.empty() && !parseLateKeepAlive(lateKeepAlive, options)) {
    *error = "--late-keepalive needs N:MS, N from 1 to 1000 and MS from 0 to 86400000 (not \"" +
             lateKeepAlive.substr(0, 80) + "\")";
    return false;
  }
  for (const auto& state : options->states) {
    bool known = false;
    for (const auto& s : kStates) known = known || state == s.name;
    if (!known) {
      *error = "unknown state \"" + state + "\" (zvsim --help lists them)";
      return false;
    }
  }
  for (const auto& field : userFields) {
    std::string name, value;
    if (!parseUserField(field, &name, &value)) {
      *error = "--user-field needs NAME=VALUE, VALUE a JSON number, \"text\", true or false (not \"" +
               field.substr(0, 80) + "\")";
      return false;
    }
    options->userFields.emplace_back(name, value);
  }
  // Faults are checked last, so when they fail, the fields set before this are already in
  // *options.
  return addFaults(apiFaults, danmakuFaults, options, error);
}

// NAME is 1 to 32 characters of lowercase letters, digits and '_'; VALUE is at most 64 bytes with
// no whitespace and must parse as a JSON number, string or boolean, so null, arrays and objects
// fail. "ident_status=\"0\"" gives the name ident_status and the raw value "\"0\"" with its quotes
// kept.
bool parseUserField(const std::string& field, std::string* name, std::string* value) {
  const size_t eq = field.find('=');
  if (eq == std::string::npos || eq == 0 || eq > 32 || field.size() - eq - 1 > 64) return false;
  for (size_t i = 0; i < eq; ++i)
    if (!((field[i] >= 'a' && field[i] <= 'z') || (field[i] >= '0' && field[i] <= '9') || field[i] == '_')) return false;
  // One word: the explorer's path files and scripts/explore pass fields in lists split at spaces.
  if (field.find_first_of(" \t\r\n\v\f", eq) != std::string::npos) return false;
  // Parsing without exceptions turns invalid text, including an empty value, into a discarded
  // value that fails every type test below instead of throwing.
  const platform::Json parsed = platform::Json::parse(field.substr(eq + 1), nullptr, false);
  if (!parsed.is_number() && !parsed.is_string() && !parsed.is_boolean()) return false;
  *name = field.substr(0, eq);
  *value = field.substr(eq + 1);
  return true;
}

}  // namespace sim
