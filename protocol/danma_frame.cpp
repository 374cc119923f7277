#include "protocol/danma_frame.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

#include "platform/base/settings.h"

namespace {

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

// Refills the reader's buffer: a non-blocking receive first, then 500 ms waits until data,
// an abort, a close or an error.
int fill(DanmaFrameReader* reader, const DanmaAbort* abort) {
  if (reader->start == reader->end) reader->start = reader->end = 0;
  if (reader->end == sizeof reader->buffer) {
    memmove(reader->buffer, reader->buffer + reader->start, reader->end - reader->start);
    reader->end -= reader->start;
    reader->start = 0;
  }
  for (;;) {
    if (abort && abort->raised()) return DANMA_READ_ABORTED;
    ssize_t n = recv(reader->socket, reader->buffer + reader->end, sizeof reader->buffer - reader->end,
                     MSG_DONTWAIT);
    if (n > 0) {
      reader->end += static_cast<size_t>(n);
      return DANMA_READ_OK;
    }
    if (n == 0) return DANMA_READ_CLOSED;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return DANMA_READ_FAILED;
    int ready = danma_socket_wait_readable(reader->socket, 500);
    if (ready < 0) return DANMA_READ_FAILED;
  }
}

// Copies exactly `length` bytes out of the stream.
int take(DanmaFrameReader* reader, unsigned char* out, size_t length, const DanmaAbort* abort) {
  while (length > 0) {
    if (reader->start == reader->end) {
      int rc = fill(reader, abort);
      if (rc != DANMA_READ_OK) return rc;
    }
    size_t n = reader->end - reader->start;
    if (n > length) n = length;
    memcpy(out, reader->buffer + reader->start, n);
    reader->start += n;
    out += n;
    length -= n;
  }
  return DANMA_READ_OK;
}

}  // namespace

size_t danma_build_frame(const DanmaRecord* records, size_t count, unsigned char** frameOut) {
  if (!frameOut) return 0;
  *frameOut = nullptr;
  if (!records || count == 0) return 0;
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
  if (ok && payload + 13 <= UINT32_MAX) {
    total = payload + 13;
    frame = static_cast<unsigned char*>(malloc(total));
  }
  if (frame) {
    uint32_t length = static_cast<uint32_t>(payload + 9);
    putLe32(frame, length);
    putLe32(frame + 4, length);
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

void danma_frame_reader_init(DanmaFrameReader* reader, int socket) {
  reader->socket = socket;
  reader->start = reader->end = 0;
}

int danma_read_frame(DanmaFrameReader* reader, unsigned char** body, uint32_t* length, const DanmaAbort* abort) {
  if (!reader || !body || !length) return DANMA_READ_FAILED;
  *body = nullptr;
  unsigned char head[4];
  int rc = take(reader, head, 4, abort);
  if (rc != DANMA_READ_OK) return rc;
  uint32_t l = getLe32(head);
  uint32_t bound = reader->maxLength;
  if (bound == 0) {
    int64_t setting = platform::Settings::integer("danmaku.max_frame_bytes", 1 << 20);
    bound = setting >= 8 && setting < INT32_MAX ? static_cast<uint32_t>(setting) : (1u << 20);
    reader->maxLength = bound;
  }
  if (l < 8 || l > bound) return DANMA_READ_BAD_LENGTH;
  // Every byte but the extra zero is filled from the stream.
  unsigned char* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(l) + 1));
  if (!buffer) return DANMA_READ_FAILED;
  buffer[l] = 0;
  rc = take(reader, buffer, l, abort);
  if (rc != DANMA_READ_OK) {
    free(buffer);
    return rc;
  }
  *body = buffer;
  *length = l;
  return DANMA_READ_OK;
}

char* danma_frame_payload(const unsigned char* body, uint32_t length, int* type) {
  if (type) *type = static_cast<int16_t>(static_cast<uint16_t>(body[4] | body[5] << 8));
  // Bytes 8..L inclusive: the text, its NUL and the buffer's extra zero.
  size_t n = static_cast<size_t>(length) - 7;
  char* payload = static_cast<char*>(malloc(n));
  if (payload) memcpy(payload, body + 8, n);
  return payload;
}

char* danma_frame_take_payload(unsigned char* body, uint32_t length, int* type) {
  if (type) *type = static_cast<int16_t>(static_cast<uint16_t>(body[4] | body[5] << 8));
  memmove(body, body + 8, static_cast<size_t>(length) - 7);
  return reinterpret_cast<char*>(body);
}
