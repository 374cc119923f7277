#pragma once
// Command line of zvsim. Each option is one row of the table in zvsim_options.cpp.

#include <string>

namespace sim {

struct ZvsimOptions {
  std::string settings;    // --settings FILE (the settings loader reads it from argv, or ZVLIVE_SETTINGS)
  int danmakuPort = -1;    // --danmaku-port N; -1: the setting, 0: any free port
  int groupPort = -1;      // --group-port N
  std::string script;      // --script FILE: timed audience messages
  int httpPort = -1;       // --http-port N: the API server
  std::string rtmpUrl;     // --rtmp-url URL: push address base of the RTMP lists
  int danmakuServers = 1;  // --danmaku-servers N: main and group server pairs, all in the rooms' lists
};

// false with a message in *error for an unknown option, a missing value or a bad port.
bool parseZvsimOptions(int argc, char** argv, ZvsimOptions* options, std::string* error);
std::string zvsimUsage();

}  // namespace sim
