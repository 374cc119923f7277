#include "platform/base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex gSinkMutex;
LogSink gSink;

LogLevel initialLevel() {
  const char* env = std::getenv("ZVLIVE_LOG_LEVEL");
  if (!env) return LogLevel::Info;
  if (!std::strcmp(env, "debug")) return LogLevel::Debug;
  if (!std::strcmp(env, "warn")) return LogLevel::Warn;
  if (!std::strcmp(env, "error")) return LogLevel::Error;
  return LogLevel::Info;
}

std::atomic<int> gLevel{static_cast<int>(initialLevel())};

void vlog(LogLevel level, const char* format, va_list args) {
  if (static_cast<int>(level) < gLevel.load(std::memory_order_relaxed)) return;
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::string line(static_cast<size_t>(n), '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, args);
  logLine(level, line);
}

}  // namespace

void logLine(LogLevel level, std::string_view line) {
  if (static_cast<int>(level) < gLevel.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(gSinkMutex);
  if (gSink) {
    gSink(level, line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(LogLevel::Info, format, args);
  va_end(args);
}

void logLevelf(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(level, format, args);
  va_end(args);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(gSinkMutex);
  LogSink previous = std::move(gSink);
  gSink = std::move(sink);
  return previous;
}

void setLogLevel(LogLevel level) { gLevel.store(static_cast<int>(level)); }
LogLevel logLevel() { return static_cast<LogLevel>(gLevel.load()); }

bool logEnabled(LogLevel level) { return static_cast<int>(level) >= gLevel.load(std::memory_order_relaxed); }

std::string maskSecret(std::string_view secret) {
  if (secret.empty()) return "";
  if (secret.size() <= 6) return "***";
  return std::string(secret.substr(0, 2)) + "***" + std::string(secret.substr(secret.size() - 2));
}

}  // namespace platform

namespace platform {

std::string maskUrl(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "<local>";
  size_t hostStart = scheme + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string_view host = url.substr(hostStart, hostEnd == std::string_view::npos ? std::string_view::npos : hostEnd - hostStart);
  if (size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  std::string out = std::string(url.substr(0, hostStart)) + std::string(host);
  if (hostEnd == std::string_view::npos) return out;
  // The application stays when a path follows it; a lone name after the host may be the key
  // itself ("rtmp://host/KEY", with or without a query), and a query may hold one: both go.
  if (hostEnd + 1 == url.size() && url[hostEnd] == '/') return out + "/";
  if (url[hostEnd] == '/') {
    size_t appEnd = url.find('/', hostEnd + 1);
    size_t queryAt = url.find_first_of("?#", hostEnd + 1);
    if (appEnd != std::string_view::npos && appEnd < queryAt) out += url.substr(hostEnd, appEnd - hostEnd);
  }
  return out + "/***";
}

}  // namespace platform
