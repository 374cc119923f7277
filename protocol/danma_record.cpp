#include "protocol/danma_record.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// Length of the run at `p` before its first "/" or NUL, looking at no more than `limit` (below
// 64) bytes: `limit` when none is among them.
size_t run_length_narrow(const char* p, size_t limit) {
  size_t n = 0;
  while (n < limit && p[n] && p[n] != '/') ++n;
  return n;
}

#if defined(__x86_64__)
// The first occurrence of a needle of three or more bytes, the same as strstr, 64 bytes at a
// time: a position is a candidate when it holds the needle's last byte and the two bytes before
// it hold the two before that; the rest of the needle is compared backwards, so nothing past a
// candidate is read. Blocks are 64-byte aligned and never cross a page, so the bytes read past
// the terminating NUL are in mapped memory; they are masked out and never decide anything.
// Address checking is off here for that reason only.
__attribute__((target("avx512bw"), no_sanitize_address)) const char* find_wide(const char* text, const char* needle,
                                                                               size_t n) {
  const __m512i last = _mm512_set1_epi8(needle[n - 1]);
  const __m512i second = _mm512_set1_epi8(needle[n - 2]);
  const __m512i third = _mm512_set1_epi8(needle[n - 3]);
  const size_t offset = reinterpret_cast<uintptr_t>(text) & 63;
  const char* block = text - offset;
  // Bytes of the first block before the text take no part.
  const uint64_t inside = ~0ull << offset;
  __m512i bytes = _mm512_load_si512(block);
  uint64_t nul = _mm512_testn_epi8_mask(bytes, bytes) & inside;
  uint64_t hits = _mm512_cmpeq_epi8_mask(bytes, last) & inside;
  hits &= (_mm512_cmpeq_epi8_mask(bytes, second) & inside) << 1;
  hits &= (_mm512_cmpeq_epi8_mask(bytes, third) & inside) << 2;
  for (;;) {
    if (nul) hits &= (nul ^ (nul - 1)) >> 1;  // only before the first NUL
    while (hits) {
      const char* end = block + __builtin_ctzll(hits);
      hits &= hits - 1;
      if (static_cast<size_t>(end - text) < n - 1) continue;
      const char* start = end - (n - 1);
      size_t k = 0;
      while (k + 3 < n && start[k] == needle[k]) ++k;
      if (k + 3 >= n) return start;
    }
    if (nul) return nullptr;
    // Unaligned loads one and two bytes back stay within this block and the one before.
    do {
      block += 64;
      bytes = _mm512_load_si512(block);
      hits = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(bytes, last), _mm512_loadu_si512(block - 1), second);
      hits = _mm512_mask_cmpeq_epi8_mask(hits, _mm512_loadu_si512(block - 2), third);
      nul = _mm512_testn_epi8_mask(bytes, bytes);
    } while (!(hits | nul));
  }
}

// The same in one load where the 64 bytes from `p` lie in its page (so they are mapped); what
// follows the first NUL is read but masked out by it.
__attribute__((target("avx512bw"), no_sanitize_address)) size_t run_length_wide(const char* p, size_t limit) {
  if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 64) return run_length_narrow(p, limit);
  const __m512i bytes = _mm512_loadu_si512(p);
  uint64_t stops = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('/')) | _mm512_testn_epi8_mask(bytes, bytes);
  return static_cast<size_t>(__builtin_ctzll(stops | (1ull << limit)));
}

const bool kWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") != 0;
}();
#endif

size_t run_length(const char* p, size_t limit) {
#if defined(__x86_64__)
  if (kWide) return run_length_wide(p, limit);
#endif
  return run_length_narrow(p, limit);
}

// What follows the first occurrence of the needle (as strstr finds it); null when it is missing.
const char* value_after(const char* text, const char* needle) {
  size_t n = 0;
  while (needle[n]) ++n;
  const char* found;
#if defined(__x86_64__)
  if (n >= 3 && kWide)
    found = find_wide(text, needle, n);
  else
#endif
    found = strstr(text, needle);
  return found ? found + n : nullptr;
}

}  // namespace

void danma_record_get_type(const char* text, char buffer[24]) {
  if (!text || !*text) return;
  // Messages begin with their type record, so the search is usually over at once.
  const char* found = text[0] == 't' && text[1] == 'y' && text[2] == 'p' && text[3] == 'e' ? text : strstr(text, "type");
  if (!found) return;
  // Skip "type@=" only when the text is long enough to hold it.
  if (!found[4] || !found[5]) return;
  const char* value = found + 6;
  size_t n = run_length(value, 23);
  memcpy(buffer, value, n);
  buffer[n] = '\0';
}

int danma_record_get_int(const char* text, const char* needle) {
  if (!text || !*text || !needle || !*needle) return -1;
  const char* value = value_after(text, needle);
  if (!value) return -1;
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
  const char* value = value_after(text, needle);
  if (!value) return;
  // Only a value of fewer than 32 characters is taken, so no further is looked for its "/".
  size_t n = run_length(value, 32);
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
