#pragma once
// Frames of the danmaku links: length L twice (little-endian 32-bit), a 16-bit message type
// (689 to the server, 690 from it), two zero bytes, the record text and a NUL; L counts the
// bytes after the first length field.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/danma_record.h"
#include "protocol/danma_socket.h"

constexpr int kDanmaTypeToServer = 689;
constexpr int kDanmaTypeFromServer = 690;

// Encodes the records in order into one frame of type 689; returns its length, 0 (no frame) when
// the records are missing, the count is 0 or memory runs out. Release with danma_free_frame.
size_t danma_build_frame(const DanmaRecord* records, size_t count, unsigned char** frameOut);
void danma_free_frame(unsigned char** frame);

// Reads frames from one link's socket through a buffer, so a burst of small frames costs few
// system calls and a frame that lies whole in the buffer is handed on where it lies. The socket
// stays owned by the link.
struct DanmaFrameReader {
  int socket = 0;
  uint32_t maxLength = 0;  // 0: the setting "danmaku.max_frame_bytes"
  // A few bytes more than are ever received into, so the frame at the end can be
  // zero-terminated.
  unsigned char buffer[65536 + 4];
  size_t start = 0;
  size_t end = 0;
  // The bytes the last frame's terminator covers, put back whole by the next read (which then
  // reads them as the next length field straight from that store).
  size_t coveredAt = 0;
  unsigned char covered[4] = {};
  bool coveredSet = false;
  std::vector<unsigned char> large;  // a frame too long for the buffer, until the next read
  // A link ends when nothing at all arrives for this long (0: no bound); counted from the last
  // bytes received, or from danma_frame_reader_init.
  int64_t idleLimitNs = 0;
  int64_t lastReceiveNs = 0;
  // Where lastReceiveNs is shown to other threads as it changes (may be null).
  std::atomic<int64_t>* receivedAt = nullptr;
  // Another reader's receipts (may be null): a later one also holds the idle bound off, so a
  // link whose partner carries the traffic is not taken for dead.
  const std::atomic<int64_t>* partnerReceivedAt = nullptr;
  // The length field of the frame that DANMA_READ_BAD_LENGTH refused, for the log.
  uint32_t refusedLength = 0;
};

void danma_frame_reader_init(DanmaFrameReader* reader, int socket, int64_t idleLimitNs = 0,
                             std::atomic<int64_t>* receivedAt = nullptr);

enum {
  DANMA_READ_OK = 0,
  DANMA_READ_FAILED = -1,      // a failed wait or receive
  DANMA_READ_BAD_LENGTH = -2,  // below 8 or above the bound: the stream can no longer be trusted
  DANMA_READ_ABORTED = -3,     // an abort flag was raised
  DANMA_READ_IDLE = -4,        // nothing arrived within the reader's idle bound
  DANMA_READ_CLOSED = DANMA_SOCKET_CLOSED,
};

// One frame as it lies in the reader: valid until the next read from the same reader.
struct DanmaFrame {
  const unsigned char* body;  // the frame without its first length field, `length` + 1 bytes
  uint32_t length;            // L
  int type;                   // signed 16-bit at body offset 4
  const char* payload;        // body + 8: the record text, zero-terminated
  size_t payloadSize;         // L - 8: the text and, when the server sent it, its NUL
};

// Reads the next frame. Waits of up to 500 ms that time out are repeated, so a frame split
// across slow segments is read whole, until the idle bound (if any) has passed without a byte.
int danma_frame_next(DanmaFrameReader* reader, DanmaFrame* frame, const DanmaAbort* abort = nullptr);

// One frame: on success *body holds a new zero-terminated buffer of L + 1 bytes (the frame
// without its first length field, release with free) and *length holds L.
int danma_read_frame(DanmaFrameReader* reader, unsigned char** body, uint32_t* length,
                     const DanmaAbort* abort = nullptr);

// The type (signed 16-bit at body offset 4) and a new buffer with body bytes 8..L (the payload,
// always zero-terminated). Null payload when memory runs out.
char* danma_frame_payload(const unsigned char* body, uint32_t length, int* type);
