/*
 * Turns a JSON object into heap-allocated key/value text pairs, sorts them by key, and joins them
 * as "key=value" texts separated by "&". A caller measures with danma_joined_length, sizes its
 * buffer, and then appends with danma_join_pairs. Every string and the array come from malloc or
 * calloc and are released with danma_free_pairs.
 */
#include "protocol/danma_pairs.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

std::string renderValue(const platform::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_null()) return std::string();
  if (value.is_number_float()) {
    char text[64];
    // to_chars without a format gives the shortest text that reads back to the same double, e.g.
    // 0.5 gives "0.5".
    const auto result = std::to_chars(text, text + sizeof(text), value.get<double>());
    return std::string(text, result.ptr);
  }
  // Integers reach this line because the float case above catches the non-integer numbers.
  return value.dump();  // integers as decimal text; arrays and objects as JSON text
}

char* copyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

int danma_dict_to_pairs(const platform::Json* dict, DanmaPair** pairs, size_t* count) {
  *pairs = nullptr;
  *count = 0;
  if (!dict || dict->is_null()) return 0;
  if (!dict->is_object()) return -1;
  if (dict->empty()) return 0;
  // calloc zeroes every entry, so danma_free_pairs can free entries that were never filled.
  auto* array = static_cast<DanmaPair*>(std::calloc(dict->size(), sizeof(DanmaPair)));
  if (!array) return -1;
  size_t n = 0;
  for (const auto& [key, value] : dict->items()) {
    array[n].key = copyText(key);
    array[n].value = copyText(renderValue(value));
    // n is advanced before the check so the failed entry, whose key or value may be allocated, is
    // freed as well.
    ++n;
    if (!array[n - 1].key || !array[n - 1].value) {
      danma_free_pairs(array, n);
      return -1;
    }
  }
  *pairs = array;
  *count = n;
  return 0;
}

void danma_free_pairs(DanmaPair* pairs, size_t count) {
  if (!pairs) return;
  for (size_t i = 0; i < count; ++i) {
    std::free(pairs[i].key);
    std::free(pairs[i].value);
  }
  std::free(pairs);
}

void danma_sort_pairs(DanmaPair* pairs, size_t count, int direction) {
  // Equal keys are never swapped, which keeps the sort stable; a pass with no exchange ends it
  // early, so an already sorted array takes one pass.
  if (direction == 0 || count < 2) return;
  for (size_t end = count; end > 1; --end) {
    bool exchanged = false;
    for (size_t i = 0; i + 1 < end; ++i) {
      const int order = std::strcmp(pairs[i].key, pairs[i + 1].key);
      if ((direction > 0 && order > 0) || (direction < 0 && order < 0)) {
        std::swap(pairs[i], pairs[i + 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

size_t danma_joined_length(const DanmaPair* pairs, size_t count) {
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) {
    // Counts one byte for "=" and one for "&" per pair, one "&" more than joining uses, hence an
    // upper bound.
    length += std::strlen(pairs[i].key) + 1 + std::strlen(pairs[i].value) + 1;
  }
  return length;
}

void danma_join_pairs(char* buffer, const DanmaPair* pairs, size_t count) {
  // Appends after the existing text, so buffer must already hold a NUL-terminated string, possibly
  // empty.
  char* end = buffer + std::strlen(buffer);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) *end++ = '&';
    const char* parts[] = {pairs[i].key, "=", pairs[i].value};
    for (const char* part : parts) {
      const size_t length = std::strlen(part);
      std::memcpy(end, part, length);
      end += length;
    }
  }
  *end = '\0';
}
