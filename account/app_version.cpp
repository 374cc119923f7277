/*
 * Turns each version text into a list of numbers and compares the lists, padding the shorter one
 * with zeros.
 */
#include "account/app_version.h"

#include <cstdint>
#include <vector>

namespace zv::account {
namespace {

std::vector<uint64_t> components(std::string_view text) {
  std::vector<uint64_t> out;
  size_t pos = 0;
  // The <= makes the text after the last dot a component too: "1." gives {1, 0} and "" gives {0}.
  while (pos <= text.size()) {
    size_t dot = text.find('.', pos);
    if (dot == std::string_view::npos) dot = text.size();
    uint64_t value = 0;
    for (size_t i = pos; i < dot && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Reading stops at the first non-digit ("2a" reads 2), and a number too long for 64 bits
      // stays at UINT64_MAX.
      value = value > UINT64_MAX / 10 ? UINT64_MAX : value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    out.push_back(value);
    pos = dot + 1;
  }
  return out;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  const auto x = components(a), y = components(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const uint64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

}  // namespace zv::account
