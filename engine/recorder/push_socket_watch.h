#pragma once
// The push's progress as the peer sees it. A server that stops reading lets the stream pile up
// in our send buffer and in its own receive window, so the writes keep succeeding for many
// seconds; the right edge of the window the peer offers (TCP_INFO: acknowledged bytes plus the
// window) stops moving as soon as its reader stops. The watch finds the push's TCP socket among
// the process's descriptors (the one that connected to the push's port during the open) and
// tells when the peer made no room for a while although data we sent waited for it.

#include <cstdint>
#include <set>
#include <string>

// The port of an "rtmp://" address (1935 when none is written), -1 for anything else.
int psw_port_of_url(const std::string& url);
// The connected TCP sockets of this process whose peer port is `port`.
std::set<int> psw_sockets_to_port(int port);

struct PushSocketWatch {
  int fd = -1;                 // -1: no socket known, never stalls
  uint64_t edge = 0;           // acknowledged bytes plus the peer's window, at the last progress
  uint64_t acked = 0;          // acknowledged bytes at the last progress
  int64_t progressMs = 0;      // when the peer last took data, or nothing waited
  int64_t checkedMs = 0;
};

// Starts watching `fd` at `nowMs`.
void psw_attach(PushSocketWatch* w, int fd, int64_t nowMs);
// Reads the socket at most every 100 ms. True when, for `stallMs`, the peer made no room for
// more while data we sent waited for it.
bool psw_stalled(PushSocketWatch* w, int64_t nowMs, int64_t stallMs);
