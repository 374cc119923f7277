#pragma once
// A virtual X server (Xvfb) for zvlive --window, with the X tools a test drives it through:
// xdotool for the pointer and keys, xwd for the server's own picture of a window. Each tool
// runs to its end within a bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/zvlive_process.h"

namespace zvtest {

class VirtualX {
 public:
  static constexpr const char* kTools[] = {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xwd", "/usr/bin/ffmpeg"};
  // The first tool that is not installed, or nothing.
  static std::optional<std::string> missingTool() {
    for (const char* tool : kTools)
      if (!std::filesystem::exists(tool)) return std::string(tool);
    return std::nullopt;
  }

  // Starts the server on a free display of that size; false when it does not come up.
  bool start(const std::string& size = "800x800x24") {
    using namespace std::chrono_literals;
    if (!server_.start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp"})) return false;
    while (display_.empty()) {
      auto line = server_.waitForLine("", 20s);
      if (!line) return false;
      if (!line->empty() && std::all_of(line->begin(), line->end(), [](char c) { return std::isdigit(c); }))
        display_ = ":" + *line;
    }
    return true;
  }
  ~VirtualX() {
    using namespace std::chrono_literals;
    if (server_.pid() > 0) {
      server_.signal(SIGTERM);
      server_.waitForExit(10s);
    }
  }
  const std::string& display() const { return display_; }

  // Runs a tool to its end within the bound; its output, or nothing when it failed.
  std::optional<std::string> run(const std::vector<std::string>& argv, std::vector<std::string> env = {}) const {
    using namespace std::chrono_literals;
    env.push_back("DISPLAY=" + display_);
    ChildProcess tool;
    if (!tool.start(argv, env)) return std::nullopt;
    auto status = tool.waitForExit(30s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      ADD_FAILURE() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << tool.output();
      return std::nullopt;
    }
    return tool.output();
  }

  // The application's visible window, waited for. Found by its class (the program's name): the
  // title is Chinese, and xdotool matches names against WM_NAME, which the C locale cannot hold.
  std::optional<std::string> findWindow() const {
    auto found = run({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--class", "^zvlive-app$"});
    if (!found) return std::nullopt;
    return found->substr(0, found->find('\n'));
  }
  bool click(const std::string& window, int x, int y) const {
    return run({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                "1"})
        .has_value();
  }
  // A drag with the left button in steps of a few pixels, as a hand moves.
  bool drag(const std::string& window, int x, int y, int toX, int toY) const {
    std::vector<std::string> args = {"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x),
                                     std::to_string(y), "mousedown", "1"};
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
      for (const std::string& a : {std::string("mousemove"), std::string("--window"), window,
                                   std::to_string(x + (toX - x) * i / steps), std::to_string(y + (toY - y) * i / steps)})
        args.push_back(a);
    }
    args.push_back("mouseup");
    args.push_back("1");
    return run(args).has_value();
  }

  // The server's picture of the window as a PNG; false when it cannot be taken.
  bool screenshot(const std::string& window, const std::filesystem::path& png) const {
    const std::filesystem::path xwd = png.string() + ".xwd";
    std::filesystem::create_directories(png.parent_path());
    if (!run({"/usr/bin/xwd", "-silent", "-id", window, "-out", xwd.string()})) return false;
    const bool ok = run({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-i", xwd.string(), "-pix_fmt", "rgb24",
                         png.string()})
                        .has_value();
    std::error_code ec;
    std::filesystem::remove(xwd, ec);
    return ok;
  }

  // The colour (0xRRGGBB) the server shows at a point of the window, or nothing. Read from the
  // whole screen: what the window presents is there even where the window's own picture is not.
  std::optional<uint32_t> pixel(const std::string& window, int x, int y) const {
    auto geometry = run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window});
    if (!geometry) return std::nullopt;
    int wx = 0, wy = 0;
    for (const char* key : {"X=", "Y="}) {
      const size_t at = geometry->find(std::string("\n") + key);
      if (at == std::string::npos) return std::nullopt;
      (key[0] == 'X' ? wx : wy) = std::atoi(geometry->c_str() + at + 3);
    }
    const std::string dump = "/tmp/zv_virtual_x_" + std::to_string(::getpid()) + ".xwd";
    if (!run({"/usr/bin/xwd", "-silent", "-root", "-out", dump})) return std::nullopt;
    const std::string raw = dump + ".rgb";
    const bool cut = run({"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-i", dump, "-vf",
                          "crop=1:1:" + std::to_string(wx + x) + ":" + std::to_string(wy + y), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", raw})
                         .has_value();
    std::ifstream in(raw, std::ios::binary);
    unsigned char b[3] = {};
    const bool read = cut && in.read(reinterpret_cast<char*>(b), 3).good();
    std::error_code ec;
    std::filesystem::remove(dump, ec);
    std::filesystem::remove(raw, ec);
    if (!read) return std::nullopt;
    return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
  }
  // Waits (bounded) until the colour at the point passes the test.
  template <class Test>
  bool waitForColour(const std::string& window, int x, int y, Test test,
                     std::chrono::seconds bound = std::chrono::seconds(60)) const {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < giveUp) {
      auto c = pixel(window, x, y);
      if (c && test(int(*c >> 16), int(*c >> 8 & 0xFF), int(*c & 0xFF))) return true;
    }
    return false;
  }

  // Whether an X window dump holds more than one pixel value.
  static bool hasDrawing(const std::filesystem::path& xwd) {
    std::ifstream in(xwd, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto field = [&](size_t index) -> uint32_t {
      if (data.size() < (index + 1) * 4) return 0;
      const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
      return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    const size_t pixels = size_t(field(0)) + size_t(field(19)) * 12;  // header, then the colour map
    if (data.size() < pixels + 8) return false;
    for (size_t i = pixels + 4; i + 4 <= data.size(); i += 4)
      if (data.compare(i, 4, data, pixels, 4) != 0) return true;
    return false;
  }

 private:
  ChildProcess server_;
  std::string display_;
};

}  // namespace zvtest
