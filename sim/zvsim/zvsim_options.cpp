#include "sim/zvsim/zvsim_options.h"

#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

struct Row {
  const char* name;
  std::string* text;
  int* port;
  int* count = nullptr;  // a number from 1 to kMaxCount
};

constexpr long kMaxCount = 16;

bool parsePort(const char* value, int* port) {
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  if (!*value || *end || n < 0 || n > 65535) return false;
  *port = static_cast<int>(n);
  return true;
}

}  // namespace

std::string zvsimUsage() {
  return "usage: zvsim [--settings FILE] [--danmaku-port N] [--group-port N] [--script FILE]\n"
         "             [--http-port N] [--rtmp-url URL] [--danmaku-servers N]\n"
         "  port 0 picks any free port; without a port option the setting is used\n"
         "  --danmaku-servers runs N (1 to 16) server pairs; the ports name the first one\n";
}

bool parseZvsimOptions(int argc, char** argv, ZvsimOptions* options, std::string* error) {
  const Row rows[] = {
      {"--settings", &options->settings, nullptr},
      {"--danmaku-port", nullptr, &options->danmakuPort},
      {"--group-port", nullptr, &options->groupPort},
      {"--script", &options->script, nullptr},
      {"--http-port", nullptr, &options->httpPort},
      {"--rtmp-url", &options->rtmpUrl, nullptr},
      {"--danmaku-servers", nullptr, nullptr, &options->danmakuServers},
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    const Row* row = nullptr;
    for (const auto& r : rows)
      if (arg == r.name) row = &r;
    if (!row) {
      *error = "unknown option " + arg;
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
    }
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
    } else if (!parsePort(value.c_str(), row->port)) {
      *error = arg + " needs a port from 0 to 65535";
      return false;
    }
  }
  return true;
}

}  // namespace sim
