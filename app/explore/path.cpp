#include "app/explore/path.h"

#include <algorithm>
#include <cstdio>

namespace explore {

std::string shortened(const std::string& text, size_t chars) {
  size_t i = 0, n = 0;
  while (i < text.size() && n < chars) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++n;
  }
  std::string out = text.substr(0, std::min(i, text.size()));
  for (auto& ch : out)
    if (ch == '\n') ch = ' ';
  return out;
}

std::string pathText(const Path& path) {
  std::string out;
  for (const auto& s : path)
    out += (out.empty() ? "" : " > ") + s.screen + ": " + s.action + (s.text.empty() ? "" : " \"" + s.text + "\"");
  return out.empty() ? "(home)" : out;
}

std::string pathFile(const Path& path) {
  std::string out;
  for (const auto& s : path) out += s.screen + "\t" + s.action + "\t" + s.arg + "\n";
  return out;
}

std::optional<Path> readPathFile(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return std::nullopt;
  Path path;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (a == std::string::npos) continue;
    path.push_back({line.substr(0, a), line.substr(a + 1, b == std::string::npos ? b : b - a - 1),
                    b == std::string::npos ? "" : line.substr(b + 1), ""});
  }
  std::fclose(f);
  return path;
}

}  // namespace explore
