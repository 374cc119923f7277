// The record codec, the frame writer and reader, the message builders and the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/settings.h"
#include "protocol/danma_client.h"
#include "protocol/danma_frame.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_md5.h"
#include "protocol/danma_messages.h"
#include "protocol/danma_queue.h"
#include "protocol/danma_record.h"

namespace {

// Takes ownership of a malloc'd result and frees it; a null result maps to "<null>", so it
// compares unequal to any expected text.
std::string take(char* text) {
  std::string out = text ? text : "<null>";
  free(text);
  return out;
}

// A frame is a 12-byte header, the payload and a trailing zero byte, so 13 bytes are stripped: a
// 24-byte mrkl frame leaves 11 payload bytes.
std::string payloadOf(const unsigned char* frame, size_t length) {
  return std::string(reinterpret_cast<const char*>(frame) + 12, length - 13);
}

// The top byte is widened to uint32_t before the 24-bit shift, so a value above 0x7F is not
// shifted through a signed int.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

std::string md5(const std::string& s) {
  char out[33];
  danma_md5_hex(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out);
  return out;
}

// Uses the returned length rather than the terminator, so a refused value gives an empty string.
std::string hidden(DanmaHidden which) {
  char buffer[256];
  size_t n = danma_hidden_value(which, buffer);
  return std::string(buffer, n);
}

// The value of `key` in a record text (first occurrence of "key@=").
std::string field(const std::string& text, const std::string& key) {
  // The key matches either at the very start of the text or after a '/'. For "a@=1/ts@=99/" and
  // key "ts", find gives 4, the offset skips "/ts@=" to reach 9, and "99" is returned up to the
  // next '/'. A value with no closing '/' runs to the end of the text.
  size_t at = text.rfind(key + "@=", 0) == 0 ? 0 : text.find("/" + key + "@=");
  if (at == std::string::npos) return "<missing>";
  at += (at == 0 && text[0] != '/') ? key.size() + 2 : key.size() + 3;
  return text.substr(at, text.find('/', at) - at);
}

}  // namespace

// '@' becomes "@A" and '/' becomes "@S"; other bytes, including multi-byte UTF-8, pass unchanged.
// Encoding wraps the escaped value as key@=value/. A null argument gives null, but an empty value
// still gives a record.
TEST(RecordCodec, EscapeAndEncode) {
  struct Case {
    const char* value;
    const char* escaped;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"a/b@c", "a@Sb@Ac"}, {"@@//", "@A@A@S@S"}, {"中文/", "中文@S"}};
  for (const auto& c : cases) {
    EXPECT_EQ(take(danma_record_escape(c.value)), c.escaped) << c.value;
    EXPECT_EQ(take(danma_record_encode("k", c.value)), std::string("k@=") + c.escaped + "/") << c.value;
  }
  EXPECT_EQ(danma_record_escape(nullptr), nullptr);
  EXPECT_EQ(danma_record_encode(nullptr, "v"), nullptr);
  EXPECT_EQ(danma_record_encode("k", nullptr), nullptr);
  EXPECT_EQ(take(danma_record_encode("k", "")), "k@=/");
}

// The type is copied up to the next '/' or the end of the text into a 24-byte buffer, so at most
// 23 characters plus the terminator. Text too short to hold the whole "type@=" yields nothing.
TEST(RecordCodec, GetType) {
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {
      {"type@=loginres/userid@=7/", "loginres"},
      {"x@=1/type@=chatmsg/", "chatmsg"},
      {"type@=/", ""},
      {"", ""},
      {"nothing@=here/", ""},
      {"nn@=probe/type", ""},       // ends right after "type": nothing to skip
      {"nn@=probe/type@", ""},      // still too short to skip "type@="
      {"type@=abcdefghijklmnopqrstuvwxyz/", "abcdefghijklmnopqrstuvw"},  // at most 23
      {"type@=keeplive", "keeplive"},
  };
  for (const auto& c : cases) {
    char buffer[24] = {0};
    danma_record_get_type(c.text, buffer);
    EXPECT_STREQ(buffer, c.type) << c.text;
  }
  char buffer[24] = {0};
  // Null text leaves the zeroed buffer empty.
  danma_record_get_type(nullptr, buffer);
  EXPECT_STREQ(buffer, "");
}

// A leading sign is accepted, parsing stops at the first non-digit, and the result is clamped to
// the int range. A missing needle or a value without a following '/' gives -1, and an empty value
// gives 0.
TEST(RecordCodec, GetInt) {
  struct Case {
    const char* text;
    const char* needle;
    int value;
  } cases[] = {
      {"type@=x/rid@=5/", "id@=", 5},  // needles match inside longer keys
      {"type@=x/gid@=/", "gid@=", 0},
      {"type@=x/", "gid@=", -1},
      {"type@=x/gid@=12", "gid@=", -1},  // no "/" follows
      {"", "gid@=", -1},
      {"a@=-42/", "a@=", -42},
      {"a@=+7/", "a@=", 7},
      {"a@=12ab/", "a@=", 12},
      {"a@=99999999999999/", "a@=", 2147483647},
      {"a@=-99999999999999/", "a@=", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(danma_record_get_int(c.text, c.needle), c.value) << c.text;
}

// The buffer changes only when the value is at most 31 characters and ends with '/'. A
// 31-character value fits and a 32-character one does not, even though the test buffer itself
// holds 40.
TEST(RecordCodec, GetStringKeepsBufferForLongOrMissingValues) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"ip@=127.0.0.1/", "127.0.0.1"},
      {"ip@=/", ""},
      {"ip@=0123456789012345678901234567890/", "0123456789012345678901234567890"},  // 31
      {"ip@=01234567890123456789012345678901/", "unchanged"},                      // 32
      {"ip@=no-slash", "unchanged"},
      {"other@=x/", "unchanged"},
  };
  for (const auto& c : cases) {
    char buffer[40] = "unchanged";
    danma_record_get_string(c.text, "ip@=", buffer);
    EXPECT_STREQ(buffer, c.expected) << c.text;
  }
}

// Nested records are escaped twice, so "@AA" unescapes through "@A" to "@", and "@AS" through "@S"
// to "/". count comes out 1 for the first input and 2 for the second, which holds two id records;
// empty input gives null.
TEST(RecordCodec, UnescapeListAndReplaceAll) {
  int count = 0;
  EXPECT_EQ(take(danma_record_unescape_list("id@AA=1@ASnr@AA=2@AS", &count)), "id@=1/nr@=2/");
  EXPECT_EQ(count, 1);
  count = 0;
  EXPECT_EQ(take(danma_record_unescape_list("id@AA=1@AS@Sid@AA=2@AS@S/", &count)), "id@=1//id@=2///");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(danma_record_unescape_list("", &count), nullptr);

  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* result;
  } cases[] = {{"a@Ab@Ac", "@A", "@", "a@b@c"},
               {"@A@A", "@A", "@", "@@"},
               {"@AA", "@A", "@", "@A"},  // one pass, no re-scan of the result
               {"none", "@S", "/", "none"},
               {"xxxx", "xx", "", ""},
               {"abc", "b", "longer", "abc"}};  // a longer replacement is refused
  // Replacement happens in place in one left-to-right pass and the result is not rescanned, so
  // "@AA" gives "@A". A replacement longer than its pattern leaves the text unchanged.
  for (const auto& c : cases) {
    std::string buffer = c.text;
    danma_record_replace_all(buffer.data(), c.from, c.to);
    EXPECT_STREQ(buffer.c_str(), c.result) << c.text;
  }
}

// The 24-byte frame holds the length 20 (the frame size minus the first 4-byte field), the same
// length again, type 689, then "type@=mrkl/" and a zero byte: 12 + 11 + 1 = 24.
TEST(FrameWriter, MrklLayout) {
  unsigned char* frame = nullptr;
  size_t length = danma_build_mrkl(&frame);
  ASSERT_EQ(length, 24u);
  EXPECT_EQ(le32(frame), 20u);
  EXPECT_EQ(le32(frame + 4), 20u);
  EXPECT_EQ(le32(frame + 8), 689u);
  EXPECT_EQ(payloadOf(frame, length), "type@=mrkl/");
  EXPECT_EQ(frame[23], 0);
  // danma_free_frame also sets the caller's pointer to null.
  danma_free_frame(&frame);
  EXPECT_EQ(frame, nullptr);
  // Null records or a zero count give length 0 and leave the frame pointer null.
  EXPECT_EQ(danma_build_frame(nullptr, 1, &frame), 0u);
  DanmaRecord r{"type", "x"};
  EXPECT_EQ(danma_build_frame(&r, 0, &frame), 0u);
  EXPECT_EQ(frame, nullptr);
}

// Each builder's payload is checked verbatim, and the first header word must equal the frame
// length minus 4. User text goes through the record escape, so "g/1" becomes "g@S1".
TEST(MessageBuilders, FixedTemplates) {
  struct Case {
    size_t (*build)(unsigned char**);
    std::string payload;
  } cases[] = {
      {[](unsigned char** f) { return danma_build_joingroup(12, 3, f); }, "type@=joingroup/rid@=12/gid@=3/"},
      {[](unsigned char** f) { return danma_build_sgq("g/1", f); }, "type@=sgq/gfid@=g@S1/num@=1/"},
      {[](unsigned char** f) { return danma_build_reqog(7, f); }, "type@=reqog/uid@=7/"},
      {[](unsigned char** f) { return danma_build_qrl(12, 2, f); }, "type@=qrl/rid@=12/et@=2/"},
      {[](unsigned char** f) { return danma_build_chatmessage("a/b@c", 0, f); },
       "type@=chatmessage/receiver@=0/content@=a@Sb@Ac/scope@=/col@=0/"},
      {[](unsigned char** f) { return danma_build_chatmessage_cmt("hi", f); },
       "type@=chatmessage/receiver@=0/content@=hi/scope@=/cmt@=3/"},
      {[](unsigned char** f) { return danma_build_setadminreq("42", 4, f); }, "type@=setadminreq/userid@=42/group@=4/"},
      {[](unsigned char** f) { return danma_build_blackreq("42", "1", "3600", f); },
       "type@=blackreq/userid@=42/blacktype@=1/limittime@=3600/"},
  };
  for (const auto& c : cases) {
    unsigned char* frame = nullptr;
    size_t length = c.build(&frame);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(payloadOf(frame, length), c.payload);
    EXPECT_EQ(le32(frame), length - 4);
    danma_free_frame(&frame);
  }
  unsigned char* frame = nullptr;
  // chatmsgrep ends with a timestamp taken from the clock, so only its prefix is exact and ts is
  // compared with time(nullptr) within 5 seconds.
  size_t length = danma_build_chatmsgrep("9", "m1", 12, &frame);
  std::string p = payloadOf(frame, length);
  EXPECT_EQ(p.rfind("type@=chatmsgrep/suid@=9/chatmsgid@=m1/rid@=12/ts@=", 0), 0u) << p;
  EXPECT_NEAR(std::atoll(field(p, "ts").c_str()), time(nullptr), 5);
  danma_free_frame(&frame);
}

// 1200 bytes of content come out as exactly 998 in the content field.
TEST(MessageBuilders, ChatContentIsCutTo998Bytes) {
  std::string content(1200, 'x');
  unsigned char* frame = nullptr;
  size_t length = danma_build_chatmessage(content.c_str(), 0, &frame);
  EXPECT_EQ(field(payloadOf(frame, length), "content"), std::string(998, 'x'));
  danma_free_frame(&frame);
}

// The client is set up by hand, with vbwLock initialised before building and destroyed before
// delete. Settings are reset so that hidden() returns the same default salts the builders use.
TEST(MessageBuilders, LoginAndKeepaliveDigests) {
  platform::Settings::resetForTests();
  DanmaClient* client = new DanmaClient();
  danma_mutex_init(&client->vbwLock);
  strcpy(client->main.username, "anchor");
  strcpy(client->main.password, "0123456789abcdef0123456789abcdef");
  client->main.roomId = 12;
  strcpy(client->main.deviceId, "DEV1");
  client->ct = 3;
  client->main.aver = 120;
  strcpy(client->vbw, "800");
  for (int env : {0, 1}) {
    client->envFlag = env;
    unsigned char* frame = nullptr;
    size_t length = danma_build_loginreq_main(client, &frame);
    ASSERT_GT(length, 0u);
    std::string p = payloadOf(frame, length);
    danma_free_frame(&frame);
    EXPECT_EQ(p.rfind("type@=loginreq/username@=anchor/ct@=3/password@=0123456789abcdef0123456789abcdef/roomid@=12/"
                      "devid@=DEV1/rt@=",
                      0),
              0u)
        << p;
    std::string rt = field(p, "rt");
    auto salt = env == 0 ? DanmaHidden::LoginSaltProduction : DanmaHidden::LoginSaltTest;
    // vk is the MD5 of rt, the login salt for the environment and the device id; env 0 uses the
    // production salt and env 1 the test salt.
    EXPECT_EQ(field(p, "vk"), md5(rt + hidden(salt) + "DEV1"));
    EXPECT_EQ(field(p, "ver"), "20150331");
    EXPECT_EQ(field(p, "aver"), "120");

    length = danma_build_keeplive(client, &frame);
    p = payloadOf(frame, length);
    danma_free_frame(&frame);
    auto ksalt = env == 0 ? DanmaHidden::KeepliveSaltProduction : DanmaHidden::KeepliveSaltTest;
    EXPECT_EQ(field(p, "vbw"), "800");
    // k is the MD5 of tick, the keepalive salt for the environment and the vbw text "800".
    EXPECT_EQ(field(p, "k"), md5(field(p, "tick") + hidden(ksalt) + "800"));
  }
  // With destroyed set, both login builders return 0 and leave the frame pointer null.
  client->destroyed = 1;
  unsigned char* frame = nullptr;
  EXPECT_EQ(danma_build_loginreq_main(client, &frame), 0u);
  EXPECT_EQ(danma_build_loginreq_group(client, &frame), 0u);
  EXPECT_EQ(frame, nullptr);
  danma_mutex_destroy(&client->vbwLock);
  delete client;
}

// ---------------------------------------------------------------------------------------------
// The frame reader over a socket pair.

namespace {

// fds[1] is the writing end and fds[0] is handed to the reader. Tests that close an end by hand
// set it to -1, so the destructor does not close it again.
struct Pair {
  int fds[2] = {-1, -1};
  Pair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
  ~Pair() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, and the ASSERT
  // requires the whole string to go out in one send.
  void write(const std::string& bytes) { ASSERT_EQ(::send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }
};

// Writes three little-endian 32-bit words: the length twice, then the type.
std::string header(uint32_t length, int type = 690) {
  std::string h;
  for (uint32_t v : {length, length, static_cast<uint32_t>(type)})
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  return h;
}

// The length covers the second length word and the type (8 bytes), the payload and an optional
// trailing zero: "type@=x/" gives 17 with the zero and 16 without.
std::string serverFrame(const std::string& payload, bool nul = true) {
  return header(static_cast<uint32_t>(payload.size() + (nul ? 9 : 8))) + payload + (nul ? std::string(1, '\0') : "");
}

struct Read {
  int rc;
  int type = 0;
  std::string payload;
};

// On success this function owns both the body and the extracted payload and frees them; on any
// other result the body must stay null.
Read readOne(DanmaFrameReader* reader) {
  unsigned char* body = nullptr;
  uint32_t length = 0;
  Read r{danma_read_frame(reader, &body, &length)};
  if (r.rc == DANMA_READ_OK) {
    char* payload = danma_frame_payload(body, length, &r.type);
    r.payload = payload;
    free(payload);
    free(body);
  } else {
    EXPECT_EQ(body, nullptr);
  }
  return r;
}

}  // namespace

// A declared length of 7 cannot even cover the second length word and the type, and 0x7ffffff0 is
// too large, so both are rejected. Lengths 8 and 9 yield an empty payload, and a frame missing its
// trailing zero still gives the full payload.
TEST(FrameReader, LengthBounds) {
  struct Case {
    std::string bytes;
    int rc;
    std::string payload;
  } cases[] = {
      {header(7).substr(0, 8) + std::string("\xb2\x02\x00", 3), DANMA_READ_BAD_LENGTH, ""},
      {header(8), DANMA_READ_OK, ""},
      {header(9) + std::string(1, '\0'), DANMA_READ_OK, ""},
      {header(0x7ffffff0u), DANMA_READ_BAD_LENGTH, ""},
      {serverFrame("type@=x/"), DANMA_READ_OK, "type@=x/"},
      {serverFrame("type@=x/", false), DANMA_READ_OK, "type@=x/"},  // missing trailing NUL
  };
  for (const auto& c : cases) {
    Pair pair;
    pair.write(c.bytes);
    auto reader = std::make_unique<DanmaFrameReader>();
    danma_frame_reader_init(reader.get(), pair.fds[0]);
    Read r = readOne(reader.get());
    EXPECT_EQ(r.rc, c.rc);
    if (r.rc == DANMA_READ_OK) {
      EXPECT_EQ(r.type, 690);
      EXPECT_EQ(r.payload, c.payload);
    }
  }
}

// A type word of 0xfffe reads back as -2, so the type is taken as a signed 16-bit value. Three
// frames written in one send come back separately and in order, and once the writer closes, the
// next read reports CLOSED.
TEST(FrameReader, NegativeTypeAndConsecutiveFrames) {
  Pair pair;
  pair.write(header(9, 0xfffe) + std::string(1, '\0') + serverFrame("type@=a/") + serverFrame("type@=b/"));
  auto reader = std::make_unique<DanmaFrameReader>();
  danma_frame_reader_init(reader.get(), pair.fds[0]);
  EXPECT_EQ(readOne(reader.get()).type, -2);
  EXPECT_EQ(readOne(reader.get()).payload, "type@=a/");
  EXPECT_EQ(readOne(reader.get()).payload, "type@=b/");
  close(pair.fds[1]);
  pair.fds[1] = -1;
  EXPECT_EQ(readOne(reader.get()).rc, DANMA_READ_CLOSED);
}

// The frame arrives in three pieces, split inside the first length word and inside the payload,
// with pauses of 50 and 700 ms between them. The reader must wait through both pauses and return
// one whole frame.
TEST(FrameReader, SegmentsWithShortAndLongPausesAreReadWhole) {
  for (int pauseMs : {50, 700}) {
    Pair pair;
    std::string frame = serverFrame("type@=chatmsg/txt@=slow/");
    std::thread writer([&] {
      size_t cuts[] = {0, 3, 14, frame.size()};
      for (int i = 0; i < 3; ++i) {
        pair.write(frame.substr(cuts[i], cuts[i + 1] - cuts[i]));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
    });
    auto reader = std::make_unique<DanmaFrameReader>();
    danma_frame_reader_init(reader.get(), pair.fds[0]);
    Read r = readOne(reader.get());
    writer.join();
    EXPECT_EQ(r.rc, DANMA_READ_OK) << pauseMs;
    EXPECT_EQ(r.payload, "type@=chatmsg/txt@=slow/") << pauseMs;
  }
}

TEST(FrameReader, CloseMidFrameAndAbort) {
  {
    Pair pair;
    // Only the header and three payload bytes arrive before the peer closes, so the reader reports
    // CLOSED rather than a short frame.
    pair.write(serverFrame("type@=chatmsg/txt@=cut/").substr(0, 15));
    close(pair.fds[1]);
    pair.fds[1] = -1;
    auto reader = std::make_unique<DanmaFrameReader>();
    danma_frame_reader_init(reader.get(), pair.fds[0]);
    EXPECT_EQ(readOne(reader.get()).rc, DANMA_READ_CLOSED);
  }
  {
    // Nothing is written, so the read blocks until the second thread sets the flag after 100 ms;
    // the reader watches flags[0] and returns ABORTED.
    Pair pair;
    std::atomic<int> flag{0};
    DanmaAbort abort;
    abort.flags[0] = &flag;
    auto reader = std::make_unique<DanmaFrameReader>();
    danma_frame_reader_init(reader.get(), pair.fds[0]);
    std::thread raiser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      flag = 1;
    });
    unsigned char* body = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(danma_read_frame(reader.get(), &body, &length, &abort), DANMA_READ_ABORTED);
    raiser.join();
  }
}

// ---------------------------------------------------------------------------------------------
// The bounded queue.

namespace {

// Pushes n messages with codes 0 to n-1, each "type@=x/" padded with 'y' to size bytes, and counts
// those accepted; size must be at least 8.
int fill(DanmaMessageQueue* q, int n, size_t size = 8) {
  int accepted = 0;
  for (int i = 0; i < n; ++i) {
    std::string text = "type@=x/" + std::string(size - 8, 'y');
    if (danma_queue_push_bounded(q, i, text.c_str(), text.size()) == 0) ++accepted;
  }
  return accepted;
}

}  // namespace

// Under the default settings the bound is 101 messages, and a new queue refuses pushes until it is
// started. Stopping discards what was queued: after each restart, 60 and then 101 messages fit
// again.
TEST(MessageQueue, BoundStopAndStart) {
  platform::Settings::resetForTests();
  DanmaMessageQueue q;
  danma_queue_init(&q);
  EXPECT_EQ(fill(&q, 1), 0) << "a new queue is stopped";
  danma_queue_start(&q);
  EXPECT_EQ(fill(&q, 101), 101);
  EXPECT_EQ(fill(&q, 1), 0);
  DanmaMessage* m = nullptr;
  ASSERT_EQ(danma_queue_pop(&q, &m, nullptr), 0);
  EXPECT_EQ(m->code, 0) << "first in, first out";
  EXPECT_EQ(std::string(m->payload), "type@=x/");
  // Releasing the popped message frees one place, so one of the next two pushes succeeds.
  danma_queue_release(&q, m);
  EXPECT_EQ(fill(&q, 2), 1);

  danma_queue_stop(&q);
  danma_queue_start(&q);
  EXPECT_EQ(fill(&q, 60), 60);
  danma_queue_stop(&q);
  danma_queue_start(&q);
  EXPECT_EQ(fill(&q, 102), 101);

  // Pop on a stopped queue blocks until woken. The test polls popWaiters under the queue mutex for
  // at most 10 seconds; danma_queue_wake then makes the waiter recheck the abort flag and return
  // -1.
  std::atomic<int> abort{0};
  danma_queue_stop(&q);
  std::thread waiter([&] {
    DanmaMessage* out = nullptr;
    EXPECT_EQ(danma_queue_pop(&q, &out, &abort), -1);
  });
  // The abort is raised once the waiter sleeps in the pop.
  auto waiting = [&] {
    DanmaLock lock(&q.mutex);
    return q.popWaiters == 1;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!waiting() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(waiting());
  abort = 1;
  danma_queue_wake(&q);
  waiter.join();
  danma_queue_destroy(&q);
}

// The bound counts messages, not bytes: one 3000-byte message plus 100 small ones fill it. pop_all
// hands over the whole queue as a list linked by next, oldest first, with each payload
// zero-terminated at its length.
TEST(MessageQueue, TakenBatchStaysCountedAndMessagesComeBackForReuse) {
  platform::Settings::resetForTests();
  DanmaMessageQueue q;
  danma_queue_init(&q);
  danma_queue_start(&q);
  const std::string big = "type@=big/txt@=" + std::string(3000, 'b') + "/";
  ASSERT_EQ(danma_queue_push_bounded(&q, 7, big.c_str(), big.size()), 0);
  EXPECT_EQ(fill(&q, 100, 40), 100);
  DanmaMessage* batch = nullptr;
  uint32_t generation = 0;
  ASSERT_EQ(danma_queue_pop_all(&q, &batch, &generation, nullptr, nullptr), 0);
  EXPECT_EQ(fill(&q, 1), 0) << "a batch in the dispatcher's hands still counts";
  EXPECT_EQ(batch->code, 7);
  EXPECT_EQ(std::string(batch->payload, batch->length), big);
  EXPECT_EQ(batch->payload[batch->length], '\0');
  // Taken messages keep counting until danma_queue_delivered is called with the batch's
  // generation, and each such call frees one place.
  danma_queue_delivered(&q, generation);
  EXPECT_EQ(fill(&q, 2, 40), 1) << "each delivered message frees one place";

  // Restarting changes the generation, so the old batch is stale and delivering its remaining
  // messages frees nothing; the 101 accepted pushes show that the count started again from zero.
  danma_queue_stop(&q);
  danma_queue_start(&q);
  EXPECT_TRUE(danma_queue_is_stale(&q, generation));
  for (DanmaMessage* m = batch->next; m; m = m->next) danma_queue_delivered(&q, generation);
  EXPECT_EQ(fill(&q, 102, 40), 101) << "a stale batch frees no place twice";

  DanmaMessage* second = nullptr;
  // Passing the old batch as the last argument returns its messages for reuse while taking the 101
  // new ones, whose codes run from 0 to 100 in push order.
  ASSERT_EQ(danma_queue_pop_all(&q, &second, &generation, nullptr, batch), 0);
  int n = 0;
  for (DanmaMessage* m = second; m; m = m->next, ++n) {
    EXPECT_EQ(m->code, n);
    EXPECT_EQ(std::string(m->payload), "type@=x/" + std::string(32, 'y'));
  }
  EXPECT_EQ(n, 101);
  danma_queue_release(&q, second);
  danma_queue_destroy(&q);
}

// The write runs on its own thread so it can block while the reader drains the socket.
// danma_frame_next exposes the payload with payloadSize counting the trailing zero, hence the +1.
TEST(FrameReader, FramesLongerThanTheBufferAndAcrossItsEnd) {
  Pair pair;
  // 600 frames of 203 bytes straddle the reader's 64 KiB buffer end; a 100 kB frame does not fit
  // in it at all; short frames follow each.
  std::vector<std::string> payloads;
  for (int i = 0; i < 600; ++i) payloads.push_back("type@=chatmsg/n@=" + std::to_string(1000 + i) + "/" + std::string(180, 'x'));
  payloads.push_back("type@=big/" + std::string(100000, 'b'));
  payloads.push_back("type@=after/");
  std::string bytes;
  for (const auto& p : payloads) bytes += serverFrame(p);
  std::thread writer([&] { pair.write(bytes); });
  auto reader = std::make_unique<DanmaFrameReader>();
  danma_frame_reader_init(reader.get(), pair.fds[0]);
  for (size_t i = 0; i < payloads.size(); ++i) {
    DanmaFrame frame;
    ASSERT_EQ(danma_frame_next(reader.get(), &frame), DANMA_READ_OK) << i;
    EXPECT_EQ(frame.type, 690);
    EXPECT_EQ(frame.payloadSize, payloads[i].size() + 1);
    ASSERT_EQ(std::string(frame.payload), payloads[i]) << i;
  }
  writer.join();
}
