// The frame reader and the link handlers' field readers on arbitrary server bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/danma_frame.h"
#include "protocol/danma_record.h"

namespace {

// Runs the field readers used by the link handlers on one decoded payload, with destination
// buffers of the sizes given here.
void readFields(const char* payload) {
  char type[24] = {0};
  danma_record_get_type(payload, type);
  danma_record_get_int(payload, "rid@=");
  danma_record_get_int(payload, "id@=");
  char text[40] = {0};
  danma_record_get_string(payload, "ip@=", text);
  if (const char* list = strstr(payload, "list@=")) {
    int count = 0;
    free(danma_record_unescape_list(list + 6, &count));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 100000 bytes are skipped; with 1 MiB socket buffers, the rest normally fit into
  // the pair before reading starts.
  if (size > 100000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  int buffer = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    // The non-blocking send stops at the first full buffer or error, and any remaining bytes are
    // dropped.
    ssize_t n = send(fds[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Closing the write end gives the reader end of stream, so the frame loop below stops once the
  // data is used up.
  close(fds[1]);
  auto reader = std::make_unique<DanmaFrameReader>();
  danma_frame_reader_init(reader.get(), fds[0]);
  reader->maxLength = 1 << 16;
  for (;;) {
    unsigned char* body = nullptr;
    uint32_t length = 0;
    if (danma_read_frame(reader.get(), &body, &length) != DANMA_READ_OK) break;
    int type = 0;
    char* payload = danma_frame_payload(body, length, &type);
    free(body);
    if (!payload) break;
    readFields(payload);
    free(payload);
  }
  close(fds[0]);
  return 0;
}
