/*
 * Runs external tools and turns their output, and the server's record texts, into printable lines.
 * runTool spawns a program without a shell and reads its standard output through a pipe until end
 * of file, a deadline or a readable cancel descriptor, then reaps it. probeStream writes the
 * address into a private list file and passes that file to runTool running ffprobe. probeSummary
 * reduces ffprobe's JSON to stream descriptions plus chosen format tags, and danmakuLine splits a
 * slash-separated record into fields and picks a line by its type. The functions share no state.
 */
#include "demo/zvpush/push_report.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/base/json_input.h"

// Passed to posix_spawnp so the tool inherits the caller's environment.
extern char** environ;

namespace zvpush {

ToolResult runTool(const std::vector<std::string>& argv, int timeoutSeconds, int cancelFd) {
  ToolResult result;
  // An empty argv, a failed pipe or a failed spawn returns status -1 with empty output and runs
  // nothing.
  if (argv.empty()) return result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the pipe's write end becomes standard output, the read end is closed so only the
  // parent reads, and stderr goes to /dev/null.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The tool starts with no signal blocked: the quit signals the caller keeps for a thread of its
  // own reach the tool as they would any program (Ctrl+C on the terminal ends it too).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end at once; while any writer stays open, read never reports end of
  // file and the loop would wait for the deadline.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return result;
  }
  // A timeoutSeconds of zero or less leaves no time on the first pass, so the tool is killed
  // straight away.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool killed = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p[2] = {{fds[0], POLLIN, 0}, {cancelFd, POLLIN, 0}};
    // The wait is the time left in milliseconds; a timeout or poll error loops back and recomputes
    // it. With cancelFd at -1 only the pipe is watched.
    if (poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count())) <= 0) continue;
    if (cancelFd >= 0 && p[1].revents) {
      // Keeps what the tool has written so far (one bounded read of the pipe), then ends it.
      pollfd ready{fds[0], POLLIN, 0};
      if (poll(&ready, 1, 0) > 0) {
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n > 0 && result.out.size() < (1u << 20)) result.out.append(buffer, static_cast<size_t>(n));
      }
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    // Zero means every writer closed, normally because the tool exited; a read error also ends the
    // loop.
    if (n <= 0) break;
    // Output stops growing near 1 MiB (1,048,576 bytes), but reading goes on so the tool never
    // blocks on a full pipe. A whole chunk is appended while under the cap: at 1,048,575 bytes a
    // 4,096-byte read gives 1,052,671.
    if (result.out.size() < (1u << 20)) result.out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Reaps the child after a normal end or a kill, so no zombie stays behind.
  waitpid(pid, &status, 0);
  // A killed tool, or one ended by a signal, reports -1; otherwise its exit code.
  result.status = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

ToolResult probeStream(const std::string& url, int timeoutSeconds, int cancelFd) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvpush-probe.XXXXXX";
  if (!mkdtemp(folder.data())) return {};  // made with mode 0700
  const std::string list = folder + "/stream.ffconcat";
  // ffconcat quoting: inside single quotes everything is literal, so a quote closes, is
  // escaped and opens again.
  std::string quoted;
  // For example a'b becomes a'\''b.
  for (char c : url) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  ToolResult result;
  if (std::FILE* f = std::fopen(list.c_str(), "w")) {
    const bool written = std::fprintf(f, "ffconcat version 1.0\nfile '%s'\n", quoted.c_str()) > 0;
    // ffprobe runs only when the list was written and closed without error; otherwise the default
    // result (status -1) is returned.
    if (std::fclose(f) == 0 && written) {
      result = runTool({"ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", "-f", "concat", "-safe",
                        "0", "-protocol_whitelist", "file,rtmp,rtmps,tcp,tls", "-i", list},
                       timeoutSeconds, cancelFd);
    }
  }
  // Cleanup runs whether or not ffprobe ran, once mkdtemp has succeeded.
  std::remove(list.c_str());
  rmdir(folder.c_str());
  return result;
}

// Describes each stream, comma-separated: a video stream with codec h264, 640x480, 25/1 and
// profile High plus an aac audio stream give "h264 640x480 25/1 fps High, aac 44100 Hz 2 ch".
// Missing fields show as "?", 0 or empty.
std::string probeSummary(const std::string& ffprobeJson) {
  auto parsed = platform::parseJson(ffprobeJson);
  if (!parsed || !parsed->is_object()) return "(no answer from ffprobe)";
  const platform::Json& j = *parsed;
  std::string out;
  for (auto& s : j.value("streams", platform::Json::array())) {
    if (!out.empty()) out += ", ";
    const std::string type = s.value("codec_type", "");
    out += s.value("codec_name", "?");
    if (type == "video") {
      out.append(" ").append(std::to_string(s.value("width", 0))).append("x");
      out.append(std::to_string(s.value("height", 0))).append(" ").append(s.value("avg_frame_rate", "?"));
      out.append(" fps ").append(s.value("profile", ""));
    } else if (type == "audio") {
      out.append(" ").append(s.value("sample_rate", "?")).append(" Hz ");
      out.append(std::to_string(s.value("channels", 0))).append(" ch");
    }
  }
  // Only the listed tags are shown, each on its own indented "key = value" line; a missing format
  // object or tags object adds nothing.
  auto tags = j.contains("format") ? j["format"].value("tags", platform::Json::object()) : platform::Json::object();
  for (const char* key : {"op_framerate", "operation_system", "op_version", "op_phone", "op_phone_version",
                          "op_timezone"}) {
    if (!tags.contains(key)) continue;
    out.append("\n    ").append(key).append(" = ").append(tags[key].get<std::string>());
  }
  return out.empty() ? "(no streams)" : out;
}

namespace {

// "@S" becomes '/' and "@A" becomes '@'; any other '@' is kept, so "a@Sb@Ac@x" gives "a/b@c@x".
std::string unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '@' && i + 1 < v.size() && (v[i + 1] == 'S' || v[i + 1] == 'A')) {
      out += v[i + 1] == 'S' ? '/' : '@';
      ++i;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Splits on '/' into key@=value items; items lacking "@=" are skipped, only values are unescaped,
// and for a repeated key the first value is kept. "type@=chatmsg/nn@=x/txt@=hi/" gives three
// entries, the trailing '/' adding none.
std::map<std::string, std::string> records(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    const size_t sep = item.find("@=");
    if (sep != std::string::npos) out.emplace(item.substr(0, sep), unescape(item.substr(sep + 2)));
    pos = end + 1;
  }
  return out;
}

}  // namespace

// Link 100 is labelled main and every other link group. Indexing r inserts an empty value for a
// missing key, so absent fields print as empty text.
std::string danmakuLine(int link, const std::string& recordText) {
  auto r = records(recordText);
  const std::string type = r["type"];
  const std::string tag = link == 100 ? "[main] " : "[group] ";
  if (type == "chatmsg") return tag + r["nn"] + ": " + r["txt"];
  if (type == "chatmessage") {
    // The main link's chat carries its sender record nested; show the nickname and text.
    return tag + r["snick"] + ": " + r["content"];
  }
  if (type == "uenter") return tag + r["nn"] + " 进入直播间";
  if (type == "userenter") return tag + "userenter";
  if (type == "dgb" || type == "dgn") {
    // The sender falls back to src_ncnm when nn is empty.
    const std::string who = !r["nn"].empty() ? r["nn"] : r["src_ncnm"];
    return tag + who + " 送出礼物 " + r["gfid"] + " x" + r["hits"];
  }
  if (type == "error") {
    // The link's own report: "443/" is a link the server closed or lost.
    const std::string code = r["code"] + "/";
    // A record with code 443 gives "[main] link lost (443/)"; code 7 gives "error 7/".
    return tag + (code == "443/" ? "link lost (" + code + ")" : "error " + code);
  }
  // A record without a type, and these housekeeping types, produce an empty line for the caller to
  // skip; unlisted types print their type name.
  if (type.empty() || type == "loginres" || type == "keeplive" || type == "msgrepeaterlist" ||
      type == "setmsggroup" || type == "scl")
    return {};
  return tag + type;
}

}  // namespace zvpush
