#pragma once
// The push's progress as the peer sees it. A server that stops reading lets the stream pile up
// in our send buffer and in its own receive buffer, so the writes keep succeeding for a long
// time: its kernel keeps acknowledging, and with small segments it even grows the buffer and
// keeps its window wide open, so at a low rate nothing at the TCP level tells a stopped reader
// from a reading one. Two signs are watched on the push's TCP socket (the one that connected to
// the push's port during the open):
//  - the server's own acknowledgements: the push asks the server to acknowledge every few bytes
//    it reads (the RTMP window acknowledgement size, sized to a fraction of a second of the
//    real rate); once the server answers at all, a server that gave no answer for the stall
//    bound while data waited for it (more than two windows written since its last answer, or
//    any left unacknowledged in our socket) is stalled;
//  - before that (a server that never acknowledges), the right edge of the window the peer
//    offers (acknowledged bytes plus the window), which stops moving once its buffer is full.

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
  // The server's acknowledgements: the window asked for (0: none yet), the bytes received from
  // the server, the bytes we had written to the socket when it last answered, and its answers
  // since first asked.
  uint32_t askedWindow = 0;
  uint64_t received = 0, sentAtAnswer = 0;
  int answerCount = 0;
  bool answers = false;        // the server keeps answering: its answers are the sign
  uint64_t rateSent = 0;       // bytes written to the socket at the last rate measure
  int rateMeasures = 0;
  int64_t rateMs = 0;
};

// Starts watching `fd` at `nowMs`.
void psw_attach(PushSocketWatch* w, int fd, int64_t nowMs);
// Reads the socket at most every 100 ms. True when, for `stallMs`, the peer made no room for
// more while data we sent waited for it.
bool psw_stalled(PushSocketWatch* w, int64_t nowMs, int64_t stallMs);
// The acknowledgement window the server should be asked for now (from the rate the push writes
// at, measured every couple of seconds), or 0 when the one asked still fits.
uint32_t psw_window_due(PushSocketWatch* w, int64_t nowMs);
// What became of an ask: it went whole; nothing of it went (no room in the send buffer: asked
// again later); or only a part went, and the stream is broken: the push's next bytes would land
// in the middle of the message.
enum class PswAsk { Sent, NotSent, Broken };
// Sends the RTMP "window acknowledgement size" message asking for `window` to the socket. Only
// between two of the push's messages (nothing of its own half-written).
PswAsk psw_ask_window(PushSocketWatch* w, uint32_t window);
// The push's socket, kept open past the push's own close by a second descriptor (-1 when none
// is watched). A socket closed while the server's answers wait unread in it is reset, and a
// reset makes the server drop what it has not read yet: the end of the stream.
int psw_hold(const PushSocketWatch* w);
// Ends a held socket the orderly way once the push closed its own: our end, then whatever the
// server still sends is read and dropped until it closes, for at most `boundMs`.
void psw_close_held(int fd, int64_t boundMs);
