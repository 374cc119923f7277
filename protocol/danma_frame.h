#pragma once
// Frames of the danmaku links: length L twice (little-endian 32-bit), a 16-bit message type
// (689 to the server, 690 from it), two zero bytes, the record text and a NUL; L counts the
// bytes after the first length field.

#include <cstddef>
#include <cstdint>

#include "protocol/danma_record.h"
#include "protocol/danma_socket.h"

constexpr int kDanmaTypeToServer = 689;
constexpr int kDanmaTypeFromServer = 690;

// Encodes the records in order into one frame of type 689; returns its length, 0 (no frame) when
// the records are missing, the count is 0 or memory runs out. Release with danma_free_frame.
size_t danma_build_frame(const DanmaRecord* records, size_t count, unsigned char** frameOut);
void danma_free_frame(unsigned char** frame);

// Reads frames from one link's socket through a buffer, so a burst of small frames costs few
// system calls. The socket stays owned by the link.
struct DanmaFrameReader {
  int socket = 0;
  uint32_t maxLength = 0;  // 0: the setting "danmaku.max_frame_bytes"
  unsigned char buffer[65536];
  size_t start = 0;
  size_t end = 0;
};

void danma_frame_reader_init(DanmaFrameReader* reader, int socket);

enum {
  DANMA_READ_OK = 0,
  DANMA_READ_FAILED = -1,      // a failed wait or receive
  DANMA_READ_BAD_LENGTH = -2,  // below 8 or above the bound: the stream can no longer be trusted
  DANMA_READ_ABORTED = -3,     // an abort flag was raised
  DANMA_READ_CLOSED = DANMA_SOCKET_CLOSED,
};

// One frame: on success *body holds a new zero-terminated buffer of L + 1 bytes (the frame
// without its first length field, release with free) and *length holds L. Waits of 500 ms that
// time out are repeated, so a frame split across slow segments is read whole.
int danma_read_frame(DanmaFrameReader* reader, unsigned char** body, uint32_t* length,
                     const DanmaAbort* abort = nullptr);

// The type (signed 16-bit at body offset 4) and a new buffer with body bytes 8..L (the payload,
// always zero-terminated). Null payload when memory runs out.
char* danma_frame_payload(const unsigned char* body, uint32_t length, int* type);
// The same, moving the payload to the front of the body itself (no new buffer): the body
// becomes the payload and is released with free.
char* danma_frame_take_payload(unsigned char* body, uint32_t length, int* type);
