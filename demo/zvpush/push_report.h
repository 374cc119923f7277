#pragma once
// What zvpush prints: a bounded run of a command-line tool, the ffprobe summary of a stream,
// and the readable form of a danmaku record text.

#include <string>
#include <vector>

namespace zvpush {

struct ToolResult {
  int status = -1;  // exit status; -1 when it could not run or was stopped at the deadline
  std::string out;
};

// Runs argv (no shell) and collects its standard output; killed after timeoutSeconds, or at
// once when `cancelFd` (-1: none) becomes readable.
ToolResult runTool(const std::vector<std::string>& argv, int timeoutSeconds, int cancelFd = -1);

// ffprobe's JSON of a stream that a player of the address receives. The address goes to
// ffprobe in a list file of this user's only, never on its command line, where every user's
// `ps` would show the stream key. Stopped as runTool is.
ToolResult probeStream(const std::string& url, int timeoutSeconds, int cancelFd = -1);

// "h264 640x480 25/1, aac 44100 Hz 2 ch; op_phone=..., ..." from ffprobe's JSON.
std::string probeSummary(const std::string& ffprobeJson);

// One line for an audience message, or empty for records that are not shown (log-ins,
// keep-alives, server lists).
std::string danmakuLine(int link, const std::string& recordText);

}  // namespace zvpush
