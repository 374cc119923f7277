#pragma once
// Plain log lines to standard error, with a sink that tests can replace to read them.
// Secrets never go through here in the clear: mask them first (maskSecret).
//
// A reader that stops reading standard error (a full pipe, a terminal held) never holds up the
// threads that log: the first line that finds no room waits a short bound for it, without the
// log's lock (the lines other threads log meanwhile are counted and dropped, not queued behind
// it); until the reader has kept up for a second, the next lines that find no room are counted
// and dropped without waiting; the count is logged as soon as a line can be written again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

using LogSink = std::function<void(LogLevel, std::string_view line)>;

// Each line is one line wherever it goes, whatever a caller put in it: the line breaks around it
// go, control characters, line separators and bytes that are not UTF-8 inside it are written as
// escapes ("\n", "\x1b", "\u0085"), and a line longer than 4 KiB is cut, saying how much went.
void logLine(LogLevel level, std::string_view line);
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLevelf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Replaces the sink (nullptr: back to standard error). Returns the previous one.
LogSink setLogSink(LogSink sink);
// Lines below this level are dropped (default Info; ZVLIVE_LOG_LEVEL=debug|info|warn|error).
void setLogLevel(LogLevel level);
LogLevel logLevel();
// Whether a line of this level would be written; lets costly lines skip their building.
bool logEnabled(LogLevel level);

// Lines standard error could not take (see above) since the start.
uint64_t droppedLogLines();

// Writes `text` to standard output or error (fd 1 or 2) without ever waiting longer than
// `bound` for room (of the time the calling thread could run: see RunDeadline), through a
// descriptor of its own that never blocks (a regular file, or another descriptor that does not
// block, is written as it is). Takes no lock and uses no stdio stream, so a thread that ends the process
// while others hold locks can still speak. False when not all of it was written.
bool writeWithoutBlocking(int fd, std::string_view text, std::chrono::milliseconds bound);

// A program's own line to standard output or error (fd 1 or 2) through writeWithoutBlocking,
// waiting for room once an outage of its reader, as the log's lines do: the first line that
// finds no room waits a short bound for it; until the reader has kept up for a second, the next
// lines that find no room are dropped without waiting. One state a stream for the whole process,
// whoever writes.
void sayWithoutStalling(int fd, std::string_view text);
// From now on the lines of sayWithoutStalling do not wait for room until one goes through whole
// (a process ending in a hurry).
void stopWaitingForReaders();
// What came of the lines of sayWithoutStalling to a stream since the start: the waits for its
// reader and the lines not written whole.
struct ReaderStalls {
  uint64_t waits = 0, dropped = 0;
};
ReaderStalls readerStalls(int fd);

// From now on a write to standard output or error that is a pipe or a terminal never waits for
// its reader: each is given a description of its own that does not block (whoever shares the
// inherited one keeps it as it was), so what stdio or a library still writes there fails rather
// than waits. For the process's last steps.
void stopStandardStreamsBlocking();

// "ab…yz"-style mask that keeps at most the first and last two characters of longer texts.
std::string maskSecret(std::string_view secret);
// A stream address reduced to scheme, host and application ("rtmp://host:1935/live/***"):
// user info, the stream key and the query go; a single name after the host, which may be the
// key itself, goes too ("rtmp://host/***"). Anything without "://" gives "<local>".
std::string maskUrl(std::string_view url);

}  // namespace platform
