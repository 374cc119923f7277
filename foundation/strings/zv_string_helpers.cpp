/*
 * Turns epoch seconds into local-time texts through a small pattern formatter, reads the wall
 * clock for timestamp texts, decodes HTML references in a value and resolves a host to an IPv4
 * address. formatDate splits the moment into a broken-down local time, microseconds and the zone
 * offset. It then scans the pattern into quoted literals, letter runs and other characters, and
 * hands each letter run to appendField, which writes one field in its zh_CN form.
 */
#include "foundation/strings/zv_string_helpers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/strings/html_entities.h"
#include "foundation/strings/unicode_text.h"
#include "platform/dispatch/clock.h"

namespace zv {
namespace {

std::string padded(long value, size_t width) {
  // Pads the magnitude and puts the sign in front: padded(-5, 2) gives "-05"; a value longer than
  // width is kept whole.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Index 0 serves as Sunday for tm_wday, 1 to 10 as the numerals; index 10 also names month ten.
const char* const kChineseDigits[] = {"日", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

std::string chineseMonth(int month) {  // 1..12
  if (month <= 10) return std::string(kChineseDigits[month]) + "月";
  // Eleven and twelve are "十" plus the digit at month - 10, so 11 gives "十一月".
  return std::string("十") + kChineseDigits[month - 10] + "月";
}

void appendField(std::string& out, char letter, size_t count, const std::tm& tm, long micros, long offsetSeconds) {
  switch (letter) {
    case 'y':
    case 'u':
      // Two letters give the year modulo 100 padded to two; any other count pads the full year to
      // that width.
      out += count == 2 ? padded((tm.tm_year + 1900) % 100, 2) : padded(tm.tm_year + 1900, count);
      break;
    case 'M':
    case 'L':
      if (count >= 4) {
        out += chineseMonth(tm.tm_mon + 1);
      } else if (count == 3) {
        out += std::to_string(tm.tm_mon + 1) + "月";
      } else {
        out += padded(tm.tm_mon + 1, count);
      }
      break;
    case 'd':
      out += padded(tm.tm_mday, count);
      break;
    case 'D':
      out += padded(tm.tm_yday + 1, count);
      break;
    case 'H':
      out += padded(tm.tm_hour, count);
      break;
    case 'k':
      // k counts hours 1 to 24 and h 1 to 12, so midnight is 24 and 12; K keeps 0 to 11.
      out += padded(tm.tm_hour == 0 ? 24 : tm.tm_hour, count);
      break;
    case 'h':
      out += padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, count);
      break;
    case 'K':
      out += padded(tm.tm_hour % 12, count);
      break;
    case 'm':
      out += padded(tm.tm_min, count);
      break;
    case 's':
      out += padded(tm.tm_sec, count);
      break;
    case 'S': {
      // Fractional seconds, truncated to `count` digits (microsecond precision).
      std::string digits = padded(micros, 6);
      // With micros 250000, "SSS" keeps "250"; more than six letters pad with zeros.
      digits.resize(count, '0');
      out += digits;
      break;
    }
    case 'a':
      out += tm.tm_hour < 12 ? "上午" : "下午";
      break;
    case 'E':
    case 'e':
    case 'c':
      if (count == 5) {
        out += kChineseDigits[tm.tm_wday];
      } else if (count >= 4) {
        out += std::string("星期") + kChineseDigits[tm.tm_wday];
      } else {
        out += std::string("周") + kChineseDigits[tm.tm_wday];
      }
      break;
    case 'Z':
    case 'x':
    case 'X': {
      long minutes = std::labs(offsetSeconds) / 60;
      out += offsetSeconds < 0 ? "-" : "+";
      // An offset of 28800 s is 480 minutes: "+0800", or "+08:00" for four letters or more.
      out += padded(minutes / 60, 2);
      if (count >= 4) out += ":";
      out += padded(minutes % 60, 2);
      break;
    }
    case 'z': {
      long minutes = std::labs(offsetSeconds) / 60;
      out += "GMT";
      // A zero offset is plain "GMT"; 19800 s is 330 minutes, giving "GMT+5:30".
      if (minutes) {
        out += offsetSeconds < 0 ? "-" : "+";
        out += std::to_string(minutes / 60);
        if (minutes % 60) { out += ':'; out += padded(minutes % 60, 2); }
      }
      break;
    }
    default:
      // Any other letter run is copied as it stands, so an unsupported field appears as its
      // pattern letters.
      out.append(count, letter);
  }
}

}  // namespace

std::string formatDate(double epochSeconds, std::string_view format) {
  if (!std::isfinite(epochSeconds)) epochSeconds = 0;
  double whole = std::floor(epochSeconds);
  // The nearest microsecond, so that .25 s read back from nanoseconds stays .250.
  long micros = std::lround((epochSeconds - whole) * 1e6);
  // Rounding can reach a full second: 0.9999996 s rounds to 1000000 µs, which is carried into the
  // next whole second.
  if (micros >= 1000000) {
    whole += 1;
    micros -= 1000000;
  }
  // Keep within what the C library can represent.
  whole = std::fmax(std::fmin(whole, 253402300799.0), -62135596800.0);
  std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  // A time localtime_r cannot convert yields an empty text.
  if (!localtime_r(&t, &tm)) return {};
  long offset = tm.tm_gmtoff;
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '\'') {
      // Two quotes outside a literal write one quote.
      if (i + 1 < format.size() && format[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      // Quoted literal up to the closing quote ('' inside stands for one quote).
      ++i;
      while (i < format.size()) {
        if (format[i] == '\'') {
          if (i + 1 < format.size() && format[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += format[i++];
      }
      // An unclosed quote makes the rest of the pattern literal.
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // A run of the same letter is one field: "yyyy" is y with count 4.
      size_t count = 1;
      while (i + count < format.size() && format[i + count] == c) ++count;
      appendField(out, c, count, tm, micros, offset);
      i += count;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string currentTimestamp() {
  char buffer[64];
  // "%.f" rounds to whole seconds, so 1.6 s gives "2".
  std::snprintf(buffer, sizeof buffer, "%.f", platform::dispatch::wallNow());
  return buffer;
}

std::string currentMinuteTimestamp() {
  double minutes = platform::dispatch::wallNow() / 60.0;
  // The cast truncates toward zero: 125 s is 2.08 minutes, giving "120".
  long long whole = static_cast<long long>(minutes);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", whole * 60);
  return buffer;
}

std::string currentTimeWithFormat(std::string_view format) { return formatDate(platform::dispatch::wallNow(), format); }

std::string getTime(const platform::Value& epochSeconds, std::string_view format) {
  return formatDate(static_cast<double>(platform::intValue(epochSeconds)), format);
}

std::string htmlDecodedString(const platform::Value& value) {
  if (!value.is_string()) return {};
  const std::string& in = value.get_ref<const std::string&>();
  // Without an ampersand there is nothing to decode, and the text is returned as it is.
  if (in.find('&') == std::string::npos) return in;
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    size_t length = 0;
    if (in[i] == '&') {
      if (auto cp = htmlReferenceAt(in, i, &length)) {
        text::appendUtf8(out, *cp);
        i += length;
        continue;
      }
    }
    // An ampersand that starts no known reference is kept as a literal character.
    out += in[i++];
  }
  return out;
}

std::optional<std::string> ipAddressForHost(std::string_view host) {
  // Only the part before any NUL is looked up, since getaddrinfo takes a C string.
  std::string name(host.substr(0, host.find('\0')));
  if (name.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
  std::optional<std::string> address;
  for (addrinfo* ai = result; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
    char text[20];
    const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) address = std::string(text);
    // Stops at the first IPv4 entry, even when inet_ntop fails on it; nothing is returned then.
    break;
  }
  // Freed on every path after a lookup that gave a result list.
  freeaddrinfo(result);
  return address;
}

}  // namespace zv
