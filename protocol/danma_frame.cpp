/*
 * Builds outgoing frames from encoded records and reads incoming ones through the reader's fixed
 * buffer. Reading goes from danma_frame_next to want or takeLarge, and from there to fill. want
 * keeps a frame that fits whole in the buffer and moves bytes down only when the frame would run
 * past the capacity. takeLarge streams a longer frame into the reader's vector, and fill does the
 * non-blocking receive and the bounded waits. A returned frame points into reader state, so it
 * lives only until the next read; danma_read_frame and danma_frame_payload make heap copies for
 * callers that need them longer.
 */
#include "protocol/danma_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

#include "protocol/danma_settings.h"
#include "protocol/danma_thread.h"

namespace {

// Always little-endian, whatever the host byte order, as the wire format needs.
void putLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t getLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The last 4 bytes are never received into, so a frame that ends at the capacity can still get its
// terminator written just past it.
constexpr size_t kReadCapacity = sizeof(DanmaFrameReader::buffer) - 4;

constexpr int kWaitStepMs = 500;

// Receives more bytes after `end`: a non-blocking receive first, then waits of at most 500 ms
// until data, an abort, a close, an error or the end of the idle bound.
int fill(DanmaFrameReader* reader, const DanmaAbort* abort) {
  for (;;) {
    if (abort && abort->raised()) return DANMA_READ_ABORTED;
    // The receive is non-blocking, so bytes already queued are taken without a wait. It fills only
    // up to the capacity, never the spare tail.
    ssize_t n = recv(reader->socket, reader->buffer + reader->end, kReadCapacity - reader->end, MSG_DONTWAIT);
    if (n > 0) {
      reader->end += static_cast<size_t>(n);
      // The clock is read only when something uses it: the idle bound or a published receipt time.
      if (reader->idleLimitNs > 0 || reader->receivedAt) {
        reader->lastReceiveNs = danma_monotonic_ns();
        if (reader->receivedAt) reader->receivedAt->store(reader->lastReceiveNs);
      }
      return DANMA_READ_OK;
    }
    if (n == 0) return DANMA_READ_CLOSED;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return DANMA_READ_FAILED;
    int waitMs = kWaitStepMs;
    if (reader->idleLimitNs > 0) {
      int64_t last = reader->lastReceiveNs;
      // A later receipt on the partner link also counts, so the idle bound runs from whichever
      // link heard last.
      if (reader->partnerReceivedAt) last = std::max(last, reader->partnerReceivedAt->load());
      int64_t left = last + reader->idleLimitNs - danma_monotonic_ns();
      if (left <= 0) return DANMA_READ_IDLE;
      // The wait shrinks to what is left of the idle bound, rounded up to whole milliseconds. For
      // example, 1.2 ms left gives (1 200 000 + 999 999) / 1 000 000 = 2 ms, so the wait is never
      // 0 ms while time remains.
      if (left < static_cast<int64_t>(kWaitStepMs) * 1000000) waitMs = static_cast<int>((left + 999999) / 1000000);
    }
    int ready = danma_socket_wait_readable(reader->socket, waitMs);
    // A wait that merely times out loops back to the abort check, the receive and the idle check.
    if (ready < 0) return DANMA_READ_FAILED;
  }
}

// Makes `n` (at most kReadCapacity) bytes from `start` on lie in the buffer.
int want(DanmaFrameReader* reader, size_t n, const DanmaAbort* abort) {
  if (reader->end - reader->start >= n) return DANMA_READ_OK;
  // Bytes are moved only when the wanted bytes would run past the capacity. For example, with
  // start 65 000, end 65 010 and n 600, the 10 unread bytes move to offset 0 before filling.
  // Otherwise the bytes stay put, so a whole frame can be handed out in place.
  if (reader->start + n > kReadCapacity) {
    memmove(reader->buffer, reader->buffer + reader->start, reader->end - reader->start);
    reader->end -= reader->start;
    reader->start = 0;
  }
  while (reader->end - reader->start < n) {
    int rc = fill(reader, abort);
    if (rc != DANMA_READ_OK) return rc;
  }
  return DANMA_READ_OK;
}

// A frame longer than the buffer, copied out of the stream into the reader's large buffer.
int takeLarge(DanmaFrameReader* reader, uint32_t length, const DanmaAbort* abort) {
  // One byte more than the frame, for the terminator that danma_frame_next's callers rely on.
  reader->large.resize(static_cast<size_t>(length) + 1);
  size_t got = 0;
  while (got < length) {
    // Bytes already buffered are used first. Once the buffer is empty it restarts at offset 0, so
    // each fill can take the full capacity.
    if (reader->start == reader->end) {
      reader->start = reader->end = 0;
      int rc = fill(reader, abort);
      if (rc != DANMA_READ_OK) return rc;
    }
    size_t n = reader->end - reader->start;
    // Takes no more than the frame needs; anything after it stays buffered for the next frame.
    if (n > length - got) n = length - got;
    memcpy(reader->large.data() + got, reader->buffer + reader->start, n);
    reader->start += n;
    got += n;
  }
  reader->large[length] = 0;
  return DANMA_READ_OK;
}

}  // namespace

size_t danma_build_frame(const DanmaRecord* records, size_t count, unsigned char** frameOut) {
  if (!frameOut) return 0;
  *frameOut = nullptr;
  if (!records || count == 0) return 0;
  // calloc leaves entries that were never encoded null, so the cleanup loop can free all count
  // entries even after a failure part way through.
  char** encoded = static_cast<char**>(calloc(count, sizeof(char*)));
  if (!encoded) return 0;
  size_t* lengths = static_cast<size_t*>(calloc(count, sizeof(size_t)));
  size_t payload = 0;
  bool ok = lengths != nullptr;
  for (size_t i = 0; ok && i < count; ++i) {
    encoded[i] = danma_record_encode(records[i].key, records[i].value);
    ok = encoded[i] != nullptr;
    if (ok) {
      lengths[i] = strlen(encoded[i]);
      payload += lengths[i];
    }
  }
  unsigned char* frame = nullptr;
  size_t total = 0;
  // The 13 bytes of overhead are two 4-byte lengths, the 2-byte type, two zero bytes and the
  // closing NUL. The check keeps L within its 32-bit field.
  if (ok && payload + 13 <= UINT32_MAX) {
    total = payload + 13;
    frame = static_cast<unsigned char*>(malloc(total));
  }
  if (frame) {
    // L leaves out the first length field: 20 bytes of text give a total of 33 and an L of 29.
    uint32_t length = static_cast<uint32_t>(payload + 9);
    putLe32(frame, length);
    putLe32(frame + 4, length);
    // The type is below 65536, so this writes the type into bytes 8-9 and the two zero bytes into
    // 10-11.
    putLe32(frame + 8, kDanmaTypeToServer);
    unsigned char* p = frame + 12;
    for (size_t i = 0; i < count; ++i) {
      memcpy(p, encoded[i], lengths[i]);
      p += lengths[i];
    }
    *p = '\0';
    *frameOut = frame;
  } else {
    total = 0;
  }
  for (size_t i = 0; i < count; ++i) free(encoded[i]);
  free(encoded);
  free(lengths);
  return total;
}

void danma_free_frame(unsigned char** frame) {
  if (!frame) return;
  free(*frame);
  *frame = nullptr;
}

void danma_frame_reader_init(DanmaFrameReader* reader, int socket, int64_t idleLimitNs,
                             std::atomic<int64_t>* receivedAt) {
  reader->socket = socket;
  reader->idleLimitNs = idleLimitNs > 0 ? idleLimitNs : 0;
  reader->lastReceiveNs = danma_monotonic_ns();
  reader->receivedAt = receivedAt;
  if (receivedAt) receivedAt->store(reader->lastReceiveNs);
  reader->start = reader->end = 0;
  reader->coveredSet = false;
}

int danma_frame_next(DanmaFrameReader* reader, DanmaFrame* frame, const DanmaAbort* abort) {
  if (!reader || !frame) return DANMA_READ_FAILED;
  // The previous frame's terminator overwrote up to 4 bytes after it. They are put back before any
  // read, because they may be the start of this frame's length field.
  if (reader->coveredSet) {
    memcpy(reader->buffer + reader->coveredAt, reader->covered, sizeof reader->covered);
    reader->coveredSet = false;
  }
  // Swapping with an empty vector releases the previous large frame's memory, not just its size.
  if (!reader->large.empty()) std::vector<unsigned char>().swap(reader->large);
  int rc = want(reader, 4, abort);
  if (rc != DANMA_READ_OK) return rc;
  uint32_t l = getLe32(reader->buffer + reader->start);
  reader->start += 4;
  uint32_t bound = reader->maxLength;
  // The bound is read from the settings once per reader and then kept.
  if (bound == 0) {
    bound = static_cast<uint32_t>(danma_setting_number("danmaku.max_frame_bytes", 1 << 20, 7, INT32_MAX - 1));
    reader->maxLength = bound;
  }
  // After a bad length the stream position is lost, so no later frame can be found on this link.
  if (l < 8 || l > bound) {
    reader->refusedLength = l;
    return DANMA_READ_BAD_LENGTH;
  }
  const unsigned char* body;
  // A frame of up to kReadCapacity bytes stays in the buffer; a longer one is copied out by
  // takeLarge.
  if (l <= kReadCapacity) {
    rc = want(reader, l, abort);
    if (rc != DANMA_READ_OK) return rc;
    unsigned char* inPlace = reader->buffer + reader->start;
    reader->start += l;
    // The frame stays where it lies; the byte after it (the next frame's or free space, never
    // beyond the buffer) becomes its terminator until the next read puts it back.
    reader->coveredAt = reader->start;
    memcpy(reader->covered, reader->buffer + reader->start, sizeof reader->covered);
    reader->coveredSet = true;
    // inPlace[l] is buffer[start], and start never exceeds the capacity, so at most this lands in
    // the spare tail.
    inPlace[l] = 0;
    body = inPlace;
  } else {
    rc = takeLarge(reader, l, abort);
    if (rc != DANMA_READ_OK) return rc;
    body = reader->large.data();
  }
  frame->body = body;
  frame->length = l;
  // body[4] and body[5] are the type's little-endian bytes, read as a signed 16-bit value, so 690
  // stays 690.
  frame->type = static_cast<int16_t>(static_cast<uint16_t>(body[4] | body[5] << 8));
  frame->payload = reinterpret_cast<const char*>(body + 8);
  frame->payloadSize = l - 8;
  return DANMA_READ_OK;
}

int danma_read_frame(DanmaFrameReader* reader, unsigned char** body, uint32_t* length, const DanmaAbort* abort) {
  if (!reader || !body || !length) return DANMA_READ_FAILED;
  *body = nullptr;
  DanmaFrame frame;
  int rc = danma_frame_next(reader, &frame, abort);
  if (rc != DANMA_READ_OK) return rc;
  // L + 1 bytes, so the copy keeps the terminator that danma_frame_next wrote after the frame.
  unsigned char* copy = static_cast<unsigned char*>(malloc(static_cast<size_t>(frame.length) + 1));
  if (!copy) return DANMA_READ_FAILED;
  memcpy(copy, frame.body, static_cast<size_t>(frame.length) + 1);
  *body = copy;
  *length = frame.length;
  return DANMA_READ_OK;
}

char* danma_frame_payload(const unsigned char* body, uint32_t length, int* type) {
  if (type) *type = static_cast<int16_t>(static_cast<uint16_t>(body[4] | body[5] << 8));
  // Bytes 8..L inclusive: the text, its NUL and the buffer's extra zero.
  size_t n = static_cast<size_t>(length) - 7;
  // For L 29 this is 22 bytes: the text, its NUL when the server sent one, and the terminator.
  char* payload = static_cast<char*>(malloc(n));
  if (payload) memcpy(payload, body + 8, n);
  return payload;
}
