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

// Copies the run at `p` up to its first "/" or NUL, of at most `limit` (below 64) bytes, into
// `out` and ends it with a NUL; with `whole`, only a run that a "/" ends within the limit.
void copy_run_narrow(const char* p, size_t limit, bool whole, char* out) {
  size_t n = 0;
  while (n < limit && p[n] && p[n] != '/') ++n;
  if (whole && (n == limit || p[n] != '/')) return;
  memcpy(out, p, n);
  out[n] = '\0';
}

// The decimal value at `value` up to the next "/": -1 when no "/" follows.
int parse_int(const char* value) {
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

const char* value_after_narrow(const char* text, const char* needle) {
  const char* found = strstr(text, needle);
  return found ? found + strlen(needle) : nullptr;
}

#if defined(__x86_64__)
// Where the processor compares 64 bytes at once. These loads read past a text's NUL, but only
// within a 64-byte aligned block or a page that holds a byte of the text, so only mapped
// memory, and masks keep those bytes from deciding anything; the address and thread checkers
// (which would take a read of a neighbouring block, freed or another thread's, for a fault) are
// off here for that reason only.
#define WIDE __attribute__((target("avx512bw"), no_sanitize("address", "thread")))

// The first occurrence of a needle of three or more bytes, the same as strstr, 64 bytes at a
// time: a position is a candidate when it holds the needle's last byte and the two bytes before
// it hold the two before that; the rest of the needle is compared backwards, so nothing past a
// candidate is read. Blocks are 64-byte aligned and never cross a page, so the bytes read past
// the terminating NUL are in mapped memory; they are masked out and never decide anything.
WIDE const char* find_wide(const char* text, const char* needle, size_t n) {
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

// The 64 bytes from `p` when they lie in its page.
WIDE inline bool load_in_page(const char* p, __m512i* bytes) {
  if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 64) return false;
  *bytes = _mm512_loadu_si512(p);
  return true;
}

WIDE const char* value_after_wide(const char* text, const char* needle) {
  __m512i bytes;
  uint64_t nul = 0;
  if (load_in_page(needle, &bytes)) nul = _mm512_testn_epi8_mask(bytes, bytes);
  if (!nul) return value_after_narrow(text, needle);
  size_t n = static_cast<size_t>(__builtin_ctzll(nul));
  if (n < 3) return value_after_narrow(text, needle);
  const char* found = find_wide(text, needle, n);
  return found ? found + n : nullptr;
}

WIDE void copy_run_wide(const char* p, size_t limit, bool whole, char* out) {
  __m512i bytes;
  if (!load_in_page(p, &bytes)) return copy_run_narrow(p, limit, whole, out);
  uint64_t slash = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('/'));
  uint64_t nul = _mm512_testn_epi8_mask(bytes, bytes);
  size_t n = static_cast<size_t>(__builtin_ctzll(slash | nul | (1ull << limit)));
  if (whole && (n == limit || !((slash >> n) & 1))) return;
  _mm512_mask_storeu_epi8(out, (1ull << n) - 1, bytes);
  out[n] = '\0';
}

const bool kWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") != 0;
}();
#endif

// What follows the first occurrence of the needle (as strstr finds it); null when it is missing.
const char* value_after(const char* text, const char* needle) {
#if defined(__x86_64__)
  if (kWide) return value_after_wide(text, needle);
#endif
  return value_after_narrow(text, needle);
}

void copy_run(const char* p, size_t limit, bool whole, char* out) {
#if defined(__x86_64__)
  if (kWide) return copy_run_wide(p, limit, whole, out);
#endif
  copy_run_narrow(p, limit, whole, out);
}

}  // namespace

void danma_record_get_type(const char* text, char buffer[24]) {
  if (!text || !*text) return;
  // Messages begin with their type record, so the search is usually over at once.
  const char* found = text[0] == 't' && text[1] == 'y' && text[2] == 'p' && text[3] == 'e' ? text : strstr(text, "type");
  if (!found) return;
  // Skip "type@=" only when the text is long enough to hold it.
  if (!found[4] || !found[5]) return;
  copy_run(found + 6, 23, false, buffer);
}

int danma_record_get_int(const char* text, const char* needle) {
  if (!text || !*text || !needle || !*needle) return -1;
  const char* value = value_after(text, needle);
  return value ? parse_int(value) : -1;
}

void danma_record_get_string(const char* text, const char* needle, char* buffer) {
  if (!text || !needle || !*needle || !buffer) return;
  const char* value = value_after(text, needle);
  // Only a value of fewer than 32 characters is taken, so no further is looked for its "/".
  if (value) copy_run(value, 32, true, buffer);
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
