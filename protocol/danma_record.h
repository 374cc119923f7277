#pragma once
// Key-value record texts of the danmaku servers: "key@=value/" with "@A" for '@' and "@S" for
// '/' inside values. Plain byte-string routines without shared state; every returned string is
// allocated with malloc and released by the caller with free().

#include <cstddef>

struct DanmaRecord {
  char key[33];
  char value[1000];
};

// Writes at most `limit` bytes of text (and a NUL) into the record's value; null text: empty.
void danma_record_set_value(DanmaRecord* record, const char* text, size_t limit);

// "@" -> "@A", "/" -> "@S". Null for a missing value.
char* danma_record_escape(const char* value);
// key + "@=" + escaped value + "/". Null when either is missing.
char* danma_record_encode(const char* key, const char* value);
// The value after "type@=" up to the next "/" (at most 23 characters) into a zeroed 24-byte
// buffer; left empty for an empty text, a text without "type" or one that ends too early.
void danma_record_get_type(const char* text, char buffer[24]);
// The decimal value between the first `needle` and the next "/"; -1 when the text is empty, the
// needle is missing or no "/" follows; 0 for an empty value.
int danma_record_get_int(const char* text, const char* needle);
// Copies the value between the first `needle` and the next "/" into a zeroed buffer of at least
// 32 bytes when it is shorter than 32 characters; otherwise the buffer is left unchanged.
void danma_record_get_string(const char* text, const char* needle, char* buffer);
// A copy with "@A" -> "@", "@S" -> "/", "@A" -> "@" applied in that order; adds the number of
// "id@=" in the result to *counter. Null for an empty text.
char* danma_record_unescape_list(const char* text, int* counter);
// In place; `to` must not be longer than `from`.
void danma_record_replace_all(char* text, const char* from, const char* to);
