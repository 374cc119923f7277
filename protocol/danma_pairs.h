#pragma once
// Parameter pairs of the query signature: heap-allocated, NUL-terminated UTF-8 texts.

#include <cstddef>

#include "platform/base/settings.h"

struct DanmaPair {
  char* key;
  char* value;
};

// Turns a JSON object into a new array of pairs, in the object's order. A value is rendered
// as "%@" would: a string unchanged, an integer as its decimal text, a floating number as its
// shortest decimal text, a boolean as "1" or "0", null as the empty text, an array or object
// as its JSON text. A null dictionary gives count 0 and no array. Returns 0, or -1 (nothing
// allocated) when dict is not an object or memory runs out. Free with danma_free_pairs.
int danma_dict_to_pairs(const platform::Json* dict, DanmaPair** pairs, size_t* count);
void danma_free_pairs(DanmaPair* pairs, size_t count);

// Stable bubble sort by key with byte-wise comparison (strcmp): direction > 0 ascending,
// < 0 descending, 0 leaves the order alone.
void danma_sort_pairs(DanmaPair* pairs, size_t count, int direction);

// Bytes that danma_join_pairs appends at most.
size_t danma_joined_length(const DanmaPair* pairs, size_t count);
// Appends "key=value" for every pair, joined by "&", to the text already in buffer (which must
// have room for danma_joined_length more bytes and a NUL). With no pairs the text is left
// unchanged.
void danma_join_pairs(char* buffer, const DanmaPair* pairs, size_t count);
