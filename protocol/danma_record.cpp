#include "protocol/danma_record.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

void danma_record_set_value(DanmaRecord* record, const char* text, size_t limit) {
  if (limit > sizeof(record->value) - 1) limit = sizeof(record->value) - 1;
  size_t n = text ? strnlen(text, limit) : 0;
  if (n) memcpy(record->value, text, n);
  record->value[n] = '\0';
}

static size_t escaped_length(const char* value, size_t n) {
  size_t extra = 0;
  for (size_t i = 0; i < n; ++i) extra += (value[i] == '@' || value[i] == '/');
  return n + extra;
}

static char* escape_into(char* out, const char* value, size_t n) {
  const char* end = value + n;
  while (value < end) {
    const char* special = value;
    while (special < end && *special != '@' && *special != '/') ++special;
    size_t run = static_cast<size_t>(special - value);
    memcpy(out, value, run);
    out += run;
    if (special == end) break;
    *out++ = '@';
    *out++ = (*special == '@') ? 'A' : 'S';
    value = special + 1;
  }
  return out;
}

char* danma_record_escape(const char* value) {
  if (!value) return nullptr;
  size_t n = strlen(value);
  char* out = static_cast<char*>(malloc(escaped_length(value, n) + 1));
  if (!out) return nullptr;
  *escape_into(out, value, n) = '\0';
  return out;
}

char* danma_record_encode(const char* key, const char* value) {
  if (!key || !value) return nullptr;
  size_t k = strlen(key), n = strlen(value);
  char* out = static_cast<char*>(malloc(k + 2 + escaped_length(value, n) + 2));
  if (!out) return nullptr;
  memcpy(out, key, k);
  char* p = out + k;
  *p++ = '@';
  *p++ = '=';
  p = escape_into(p, value, n);
  *p++ = '/';
  *p = '\0';
  return out;
}

void danma_record_get_type(const char* text, char buffer[24]) {
  if (!text || !*text) return;
  // Messages begin with their type record, so the search is usually over at once.
  const char* found = text[0] == 't' && text[1] == 'y' && text[2] == 'p' && text[3] == 'e' ? text : strstr(text, "type");
  if (!found) return;
  // Skip "type@=" only when the text is long enough to hold it.
  if (!found[4] || !found[5]) return;
  const char* value = found + 6;
  size_t n = 0;
  for (; n < 23; ++n) {
    char c = value[n];
    if (c == '\0' || c == '/') break;
    buffer[n] = c;
  }
  buffer[n] = '\0';
}

int danma_record_get_int(const char* text, const char* needle) {
  if (!text || !*text || !needle || !*needle) return -1;
  const char* found = strstr(text, needle);
  if (!found) return -1;
  const char* value = found + strlen(needle);
  // Sign and digits end at the "/" at the latest, which mostly follows them at once.
  bool negative = false;
  if (*value == '-' || *value == '+') negative = (*value++ == '-');
  int64_t result = 0;
  while (*value >= '0' && *value <= '9') {
    result = result * 10 + (*value++ - '0');
    if (result > static_cast<int64_t>(INT_MAX) + 1) result = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (*value != '/' && !strchr(value, '/')) return -1;
  if (negative) result = -result;
  if (result > INT_MAX) result = INT_MAX;
  return static_cast<int>(result);
}

void danma_record_get_string(const char* text, const char* needle, char* buffer) {
  if (!text || !needle || !*needle || !buffer) return;
  const char* found = strstr(text, needle);
  if (!found) return;
  const char* value = found + strlen(needle);
  // Only a value of fewer than 32 characters is taken, so no further is looked for its "/".
  size_t n = 0;
  while (n < 32 && value[n] && value[n] != '/') ++n;
  if (n == 32 || value[n] != '/') return;
  memcpy(buffer, value, n);
  buffer[n] = '\0';
}

void danma_record_replace_all(char* text, const char* from, const char* to) {
  if (!text || !from || !to || !*from) return;
  size_t f = strlen(from), t = strlen(to);
  if (t > f) return;
  char* read = strstr(text, from);
  if (!read) return;
  char* write = read;
  while (read) {
    memcpy(write, to, t);
    write += t;
    read += f;
    char* next = strstr(read, from);
    size_t run = next ? static_cast<size_t>(next - read) : strlen(read);
    memmove(write, read, run);
    write += run;
    read = next;
  }
  *write = '\0';
}

char* danma_record_unescape_list(const char* text, int* counter) {
  if (!text || !*text) return nullptr;
  char* out = strdup(text);
  if (!out) return nullptr;
  danma_record_replace_all(out, "@A", "@");
  danma_record_replace_all(out, "@S", "/");
  danma_record_replace_all(out, "@A", "@");
  if (counter) {
    for (const char* p = strstr(out, "id@="); p; p = strstr(p + 4, "id@=")) ++*counter;
  }
  return out;
}
