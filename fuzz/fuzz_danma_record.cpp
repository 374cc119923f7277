// The record codec: escaping and encoding must stay reversible and bounded, the readers must
// stay inside their buffers, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/danma_frame.h"
#include "protocol/danma_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // up to the first NUL, as the library sees texts

  char* escaped = danma_record_escape(text.c_str());
  if (!escaped) return 0;
  size_t specials = 0;
  for (char c : text) specials += (c == '@' || c == '/');
  if (strlen(escaped) != text.size() + specials || strchr(escaped, '/')) abort();
  // The value of a record that holds no "@A"/"@S" pairs besides its own escapes reads back.
  std::string encoded = std::string("v@=") + escaped + "/";
  char value[40] = "unchanged";
  danma_record_get_string(encoded.c_str(), "v@=", value);
  if (strlen(escaped) < 32 && strcmp(value, escaped) != 0) abort();
  free(escaped);

  char type[24] = {0};
  danma_record_get_type(text.c_str(), type);
  if (strlen(type) > 23) abort();
  danma_record_get_int(text.c_str(), "id@=");
  char small[32] = {0};
  danma_record_get_string(text.c_str(), "@=", small);
  int count = 0;
  free(danma_record_unescape_list(text.c_str(), &count));
  std::string copy = text;
  danma_record_replace_all(copy.data(), "@A", "@");
  danma_record_replace_all(copy.data(), "@S", "/");

  DanmaRecord record{"type", ""};
  danma_record_set_value(&record, text.c_str(), 998);
  unsigned char* frame = nullptr;
  size_t length = danma_build_frame(&record, 1, &frame);
  if (frame) {
    uint32_t l = frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<uint32_t>(frame[3]) << 24;
    if (l + 4 != length || frame[length - 1] != 0) abort();
  }
  danma_free_frame(&frame);
  return 0;
}
