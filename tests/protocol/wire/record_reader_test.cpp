// The record field readers against plain strstr-based readers: the same result and the same
// buffer bytes for every text and needle, wherever the text lies, also right before an
// unreadable page.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "protocol/danma_record.h"

namespace {

// The readers as first written: strstr for the needle, byte loops for the value.
void plainGetType(const char* text, char buffer[24]) {
  if (!text || !*text) return;
  const char* found = strstr(text, "type");
  if (!found || !found[4] || !found[5]) return;
  const char* value = found + 6;
  size_t n = 0;
  for (; n < 23 && value[n] && value[n] != '/'; ++n) buffer[n] = value[n];
  buffer[n] = '\0';
}

int plainGetInt(const char* text, const char* needle) {
  if (!text || !*text || !needle || !*needle) return -1;
  const char* found = strstr(text, needle);
  if (!found) return -1;
  const char* value = found + strlen(needle);
  bool negative = false;
  if (*value == '-' || *value == '+') negative = (*value++ == '-');
  int64_t result = 0;
  while (*value >= '0' && *value <= '9') {
    result = result * 10 + (*value++ - '0');
    if (result > static_cast<int64_t>(INT_MAX) + 1) result = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (!strchr(value, '/')) return -1;
  if (negative) result = -result;
  return static_cast<int>(result > INT_MAX ? INT_MAX : result);
}

void plainGetString(const char* text, const char* needle, char* buffer) {
  if (!text || !needle || !*needle || !buffer) return;
  const char* found = strstr(text, needle);
  if (!found) return;
  const char* value = found + strlen(needle);
  const char* slash = strchr(value, '/');
  if (!slash || slash - value >= 32) return;
  memcpy(buffer, value, static_cast<size_t>(slash - value));
  buffer[slash - value] = '\0';
}

// Pages whose last readable byte is followed by an inaccessible page.
class GuardedPages {
 public:
  GuardedPages() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<char*>(p);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedPages() {
    if (base_) munmap(base_, 2 * page_);
  }
  bool ok() const { return base_ != nullptr; }
  // The text with its NUL as the last readable byte.
  const char* atEnd(const std::string& text) {
    char* at = base_ + page_ - text.size() - 1;
    memcpy(at, text.c_str(), text.size() + 1);
    return at;
  }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

// Every reader on one text and needle, against the plain readers; "where" names the placement.
void expectSameReads(const char* text, const char* needle, const std::string& where) {
  SCOPED_TRACE(where + " text \"" + std::string(text) + "\" needle \"" + needle + "\"");
  EXPECT_EQ(danma_record_get_int(text, needle), plainGetInt(text, needle));
  char got[40], want[40];
  memset(got, 0x5a, sizeof(got));
  memset(want, 0x5a, sizeof(want));
  danma_record_get_string(text, needle, got);
  plainGetString(text, needle, want);
  EXPECT_EQ(0, memcmp(got, want, sizeof(got)));
  memset(got, 0x5a, sizeof(got));
  memset(want, 0x5a, sizeof(want));
  danma_record_get_type(text, got);
  plainGetType(text, want);
  EXPECT_EQ(0, memcmp(got, want, sizeof(got)));
}

// The text at every offset within a 64-byte line, and right before the guard page.
void expectSameReadsAnywhere(const std::string& text, const char* needle, GuardedPages& pages) {
  alignas(64) static char lines[64 + 4096];
  for (size_t offset = 0; offset < 64; offset += (text.size() > 200 ? 7 : 1)) {
    memcpy(lines + offset, text.c_str(), text.size() + 1);
    expectSameReads(lines + offset, needle, "offset " + std::to_string(offset));
  }
  expectSameReads(pages.atEnd(text), needle, "before the guard page");
}

}  // namespace

TEST(RecordReaders, SameAsPlainReadersOnHandPickedTexts) {
  GuardedPages pages;
  ASSERT_TRUE(pages.ok());
  const std::string longValue(40, 'v');
  const std::string longKey = std::string(70, 'k') + "@=";
  const char* texts[] = {
      "",
      "type@=chatmsg/uid@=2001/nn@=听风的鱼/",
      "uid@=7/",                       // the field at the very start
      "nn@=x/uid@=-42",                // at the very end without its "/"
      "x@=1/uid@=+13/",                // sign
      "rid@=5/id@=6/",                 // a key inside a longer key comes first
      "type@=x/gid@=/",                // empty value
      "uid@=/",                        // empty value at the start
      "a@@=1/uid@@=2/uid@=3/",         // "@@="
      "sui@=id@A=2002@Snick@A=x@S/",   // escapes right before "="
      "id@AA=1@ASnr@AA=2@AS/id@=9/",   // doubly escaped list
      "uid@=12abc/",                   // reading stops at the first non-digit
      "uid@=99999999999/",             // beyond int
      "uid@=-99999999999/",            // below int
      "uid@=2147483647/uid@=0/",       // the first wins
      "u/i/d/@/=/uid@=4/",
      "typ",
      "type",
      "type@",
      "type@=",
      "type@=/",
      "x/type@=late/",
      "xtypetype@=abcdefghijklmnopqrstuvwxyz0123/",
      "@=1/",
      "ddd@=1/uuid@=2/",
      "nn@=abcdefghijklmnopqrstuvwxyz01234/",   // 35 characters: too long
      "nn@=abcdefghijklmnopqrstuvwxyz01234",    // too long and no "/"
      "nn@=abcdefghijklmnopqrstuvwxyz12345/",   // 31 characters: taken
      "nn@=abcdefghijklmnopqrstuvwxyz123456/",  // 32: too long
  };
  const char* needles[] = {"uid@=", "id@=", "nn@=", "d@=", "@@=", "@A=", "type", "@=", "x", "A@AA=", "uid@=2"};
  for (const char* text : texts)
    for (const char* needle : needles) expectSameReadsAnywhere(text, needle, pages);
  // Values and keys longer than a 64-byte block, and fields across block ends.
  for (size_t pad = 0; pad < 140; ++pad) {
    std::string text = std::string(pad, 'p') + "/" + longKey + "77/nn@=" + longValue + "/uid@=5/nn@=short/";
    for (const char* needle : {"uid@=", "nn@=", "k@=", "kk@="}) expectSameReadsAnywhere(text, needle, pages);
    expectSameReadsAnywhere(text, longKey.c_str(), pages);
  }
}

TEST(RecordReaders, SameAsPlainReadersOnRandomTexts) {
  GuardedPages pages;
  ASSERT_TRUE(pages.ok());
  // Pieces that make near-misses likely: keys inside keys, escapes, signs, digits, UTF-8.
  const std::vector<std::string> pieces = {"uid", "id", "d", "u", "nn", "n", "type", "t", "@", "=", "/", "@=",
                                           "@A", "@S", "A", "S", "-", "+", "0", "7", "9", "123", "中", "x"};
  const std::vector<std::string> needles = {"uid@=", "id@=", "d@=", "nn@=", "@@=", "type", "@=", "t@A=", "=/"};
  std::mt19937 random(20261212);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    size_t count = random() % (round % 10 == 0 ? 120 : 24);
    for (size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const std::string& needle = needles[random() % needles.size()];
    char lines[128 + 1024];
    size_t offset = random() % 128;
    if (text.size() + 1 > sizeof(lines) - offset) continue;
    memcpy(lines + offset, text.c_str(), text.size() + 1);
    expectSameReads(lines + offset, needle.c_str(), "random offset " + std::to_string(offset));
    expectSameReads(pages.atEnd(text), needle.c_str(), "before the guard page");
    if (HasFailure()) break;
  }
}
