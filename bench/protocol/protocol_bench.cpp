// Record codec throughput against memcpy of the same bytes, and messages per second from the
// danmaku server peer to the library's callback over loopback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "protocol/danma_frame.h"
#include "protocol/danma_messages.h"
#include "protocol/danma_queue.h"
#include "protocol/danma_record.h"
#include "protocol/danma_util.h"
#include "sim/danmaku/danmaku_server.h"

namespace {

// Typical room traffic as the servers send it.
const std::vector<std::string>& sampleTexts() {
  static const std::vector<std::string> texts = {
      "type@=chatmsg/txt@=主播晚上好！这局稳了/uid@=2001/nn@=听风的鱼/col@=0/rg@=1/pg@=1/cmt@=0/level@=6/bdlv@=1/"
      "dlv@=1/gt@=0/cid@=c1001/ic@=avatar@S2001/",
      "type@=dgb/gfid@=50/hits@=2/nn@=听风的鱼/uid@=2001/level@=6/ic@=avatar@S2001/rg@=1/pg@=1/",
      "type@=chatmessage/content@=a@Sb@Ac/chatmsgid@=m1/snick@=夜航船/sender@=2002/col@=2/cmt@=0/"
      "sui@=id@A=2002@Snick@A=夜航船@Srg@A=1@Spg@A=1@Slevel@A=12@Sbest_dlev@A=2@S/",
      "type@=msgrepeaterlist/rid@=12/list@=id@AA=1@ASnr@AA=1@ASml@AA=1000@ASip@AA=127.0.0.1@ASport@AA=18602@AS@S"
      "id@AA=2@ASnr@AA=1@ASml@AA=1000@ASip@AA=127.0.0.2@ASport@AA=18602@AS@S/",
  };
  return texts;
}

// Counts each text with its terminating NUL, the same bytes BM_Memcpy copies, so every benchmark's
// bytes-per-second compares with memcpy: a 100-byte text counts as 101.
size_t sampleBytes() {
  size_t n = 0;
  for (auto& t : sampleTexts()) n += t.size() + 1;
  return n;
}

void BM_Memcpy(benchmark::State& state) {
  // One static buffer larger than any sample text; each copy overwrites the last.
  static char out[4096];
  for (auto _ : state) {
    for (auto& t : sampleTexts()) {
      memcpy(out, t.c_str(), t.size() + 1);
      benchmark::DoNotOptimize(out);
    }
    // Forces the copies to count as done each iteration, so the loop cannot be dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleBytes()));
}
BENCHMARK(BM_Memcpy);

// The same texts as the servers frame them, lying in a frame reader's buffer as after a receive.
std::unique_ptr<DanmaFrameReader> readerWithFrames(size_t* size) {
  std::string frames;
  for (auto& t : sampleTexts()) {
    // The length covers the 9 bytes after the first length field besides the text: the second
    // length copy (4), the 690 field (4) and the trailing NUL (1). A 100-byte text gives 109, and
    // its frame takes 113 bytes in all.
    uint32_t length = static_cast<uint32_t>(t.size() + 9);
    // Each of the three values goes out low byte first.
    for (uint32_t v : {length, length, 690u})
      for (int i = 0; i < 4; ++i) frames += static_cast<char>((v >> (8 * i)) & 0xff);
    frames += t;
    frames += '\0';
  }
  auto reader = std::make_unique<DanmaFrameReader>();
  danma_frame_reader_init(reader.get(), -1);
  reader->maxLength = 1 << 20;
  // The frames lie where a receive would have put them; decodeAll sets start and end on each pass.
  memcpy(reader->buffer, frames.data(), frames.size());
  *size = frames.size();
  return reader;
}

// What the receive loop does with every frame before its handler decides: read the header,
// locate the payload and read the type (the socket is never touched here). `forward` gets each
// frame; false when a frame could not be read.
template <class Forward>
bool decodeAll(DanmaFrameReader* reader, size_t size, size_t count, Forward forward) {
  // Reset on every call so each pass reads the same frames from the buffer's start again.
  reader->start = 0;
  reader->end = size;
  for (size_t i = 0; i < count; ++i) {
    DanmaFrame frame;
    // Any result other than DANMA_READ_OK ends the pass, and the caller skips the benchmark.
    if (danma_frame_next(reader, &frame) != DANMA_READ_OK) return false;
    // Zeroed so the type read into it always ends in a NUL.
    char name[24] = {0};
    danma_record_get_type(frame.payload, name);
    // Keeps the type and frame type as live results, so reading them cannot be optimised away.
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(frame.type);
    forward(frame);
  }
  return true;
}

void BM_FrameDecode(benchmark::State& state) {
  size_t size = 0;
  auto reader = readerWithFrames(&size);
  const size_t count = sampleTexts().size();
  for (auto _ : state) {
    if (!decodeAll(reader.get(), size, count, [](const DanmaFrame&) {})) {
      state.SkipWithError("frame not read");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleBytes()));
}
BENCHMARK(BM_FrameDecode);

// The same, and each payload copied into a queued message that the dispatcher takes and gives
// back: the whole per-frame cost of a forwarded message on one thread.
void BM_FrameDecodeToQueue(benchmark::State& state) {
  size_t size = 0;
  auto reader = readerWithFrames(&size);
  const size_t count = sampleTexts().size();
  // Settings go back to their test defaults before the queue is set up.
  platform::Settings::resetForTests();
  DanmaMessageQueue queue;
  danma_queue_init(&queue);
  danma_queue_start(&queue);
  // The batch popped in the previous iteration; it is handed back to pop_all on the next one, and
  // the last one to danma_queue_release after the loop.
  DanmaMessage* finished = nullptr;
  for (auto _ : state) {
    bool ok = decodeAll(reader.get(), size, count, [&](const DanmaFrame& frame) {
      // Code 100 is the code the loopback callback below counts. The length is capped at
      // payloadSize, so a payload without a NUL is not read past its frame.
      danma_queue_push_bounded(&queue, 100, frame.payload, strnlen(frame.payload, frame.payloadSize));
    });
    if (!ok) {
      state.SkipWithError("frame not read");
      break;
    }
    DanmaMessage* batch = nullptr;
    uint32_t generation = 0;
    danma_queue_pop_all(&queue, &batch, &generation, nullptr, finished);
    for (DanmaMessage* m = batch; m; m = m->next) {
      benchmark::DoNotOptimize(m->payload);
      // Called once per message taken, with the generation pop_all returned.
      danma_queue_delivered(&queue, generation);
    }
    finished = batch;
  }
  // Gives back the batch of the final iteration, which no later pop received.
  danma_queue_release(&queue, finished);
  danma_queue_destroy(&queue);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleBytes()));
}
BENCHMARK(BM_FrameDecodeToQueue);

// The field readers as the app's handlers use them: type, an integer and a short text.
void BM_RecordDecode(benchmark::State& state) {
  for (auto _ : state) {
    for (auto& t : sampleTexts()) {
      char type[24] = {0};
      danma_record_get_type(t.c_str(), type);
      // uid@= is an integer field in the first two texts, and nn@= a short text in them.
      benchmark::DoNotOptimize(danma_record_get_int(t.c_str(), "uid@="));
      char text[32] = {0};
      danma_record_get_string(t.c_str(), "nn@=", text);
      benchmark::DoNotOptimize(type);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleBytes()));
}
BENCHMARK(BM_RecordDecode);

void BM_RecordUnescapeList(benchmark::State& state) {
  for (auto _ : state) {
    for (auto& t : sampleTexts()) {
      int count = 0;
      // The returned list is freed at once; only count is kept as a result.
      free(danma_record_unescape_list(t.c_str(), &count));
      benchmark::DoNotOptimize(count);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleBytes()));
}
BENCHMARK(BM_RecordUnescapeList);

void BM_RecordEncode(benchmark::State& state) {
  // Sums the real frame lengths the builder returns, as the encoded size is not fixed by the
  // input.
  size_t bytes = 0;
  const std::string content = "主播晚上好！a/b@c 这局稳了";
  for (auto _ : state) {
    unsigned char* frame = nullptr;
    size_t n = danma_build_chatmessage(content.c_str(), 0, &frame);
    bytes += n;
    benchmark::DoNotOptimize(frame);
    // Takes the frame pointer's address so the frame can be released through it.
    danma_free_frame(&frame);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RecordEncode);

void BM_EscapeValue(benchmark::State& state) {
  for (auto _ : state) {
    for (auto& t : sampleTexts()) {
      char* e = danma_record_escape(t.c_str());
      benchmark::DoNotOptimize(e);
      free(e);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleBytes()));
}
BENCHMARK(BM_EscapeValue);

// ---------------------------------------------------------------------------------------------
// Peer to callback over loopback.

std::atomic<int64_t> gDelivered{0};
// Time of the latest counted delivery, so a burst's duration ends at its last message and not
// after settle's final 300 ms wait.
std::atomic<int64_t> gLastNs{0};

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long rssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Brings up the server peer, points the library's callback at the delivery counters, connects and
// waits for the login. ok stays false if any step fails, and callers skip on it.
struct Room {
  sim::DanmakuServer server;
  const DanmaFunctionTable* table = _DanmaUtil::sharedUtil();
  bool ok = false;

  explicit Room(int64_t queueLimit) {
    platform::setLogLevel(platform::LogLevel::Warn);
    platform::Settings::resetForTests();
    // Patched before danma_init, so the library starts with this queue bound.
    platform::Settings::patchForTests({{"danmaku", {{"queue_limit", queueLimit}, {"keepalive_interval_seconds", 30}}}});
    if (!server.start({})) return;
    table->danma_set_callback([](int code, const std::string& text) {
      // Only code 100 whose text starts with the nine characters "type@=cha" is counted.
      if (code == 100 && text.size() > 9 && text.compare(0, 9, "type@=chatmsg", 0, 9) == 0) {
        gDelivered.fetch_add(1, std::memory_order_relaxed);
        gLastNs.store(nowNs(), std::memory_order_relaxed);
      }
    });
    table->danma_init("anchor", "0123456789abcdef0123456789abcdef", 12, "A1B2C3D4E5F60718293A4B5C6D7E8F90", 3, 0, 120);
    if (table->danma_connect("127.0.0.1", server.mainPort()) != 0) return;
    // Up only when the server sees exactly one logged-in Group client within five seconds.
    ok = server.waitFor([&] { return server.loggedInClients(sim::DanmakuLink::Group) == 1; }, std::chrono::seconds(5));
  }
  // Disconnects and clears the callback before the server is stopped.
  ~Room() {
    table->danma_disconnect();
    table->danma_set_callback(nullptr);
    server.stop();
  }
  // Waits until deliveries have stopped for 300 ms.
  void settle() {
    // Starting from -1 forces at least one 300 ms sleep; it returns once a sleep sees no new
    // delivery, e.g. 98,000 then 98,000.
    for (int64_t last = -1; last != gDelivered.load();) {
      last = gDelivered.load();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
};

// A burst of 100,000 chat messages; arg 0 is the queue bound (101 as shipped; 100,000, the
// largest the setting takes, holds the whole burst). The bound the library read is printed.
void BM_LoopbackBurstToCallback(benchmark::State& state) {
  const int burst = 100000;
  Room room(state.range(0));
  if (!room.ok) {
    state.SkipWithError("the danmaku server peer did not come up");
    return;
  }
  const std::string chat = sampleTexts()[0];
  int64_t delivered = 0, dropped = 0;
  double seconds = 0;
  for (auto _ : state) {
    // Both counters are reset before each burst; with gLastNs at start, a burst with no delivery
    // gives zero seconds.
    gDelivered = 0;
    int64_t start = nowNs();
    gLastNs = start;
    room.server.pushBurst(sim::DanmakuLink::Main, chat, burst);
    room.settle();
    delivered = gDelivered.load();
    // Messages the library did not pass to the callback within the burst, e.g. those over the
    // queue bound.
    dropped = burst - delivered;
    seconds = static_cast<double>(gLastNs.load() - start) / 1e9;
    // Manual time must be positive, so a zero duration is recorded as 1 ns.
    state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
  }
  // Read back with 101 as the default when the setting is absent.
  state.counters["queue_limit"] = static_cast<double>(platform::Settings::integer("danmaku.queue_limit", 101));
  state.counters["delivered"] = static_cast<double>(delivered);
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["msgs_per_s"] = seconds > 0 ? delivered / seconds : 0;
}
BENCHMARK(BM_LoopbackBurstToCallback)->Arg(101)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Steady room traffic at 2,000 messages per second for arg 0 seconds: resident memory before
// and after (ZV_BENCH_STEADY_SECONDS overrides the length).
void BM_SteadyRoomMemory(benchmark::State& state) {
  int64_t secondsToRun = state.range(0);
  // When set, the variable replaces the argument; atoll gives 0 for text that is no number, and
  // then nothing is pushed.
  if (const char* env = getenv("ZV_BENCH_STEADY_SECONDS")) secondsToRun = std::atoll(env);
  Room room(101);
  if (!room.ok) {
    state.SkipWithError("the danmaku server peer did not come up");
    return;
  }
  const std::string chat = sampleTexts()[0];
  long before = 0, middle = 0, after = 0;
  for (auto _ : state) {
    gDelivered = 0;
    auto begin = std::chrono::steady_clock::now();
    // 100 ticks a second of 20 messages each make 2,000 per second. With 20 seconds, ticks run 0
    // to 1,999; the first reading comes at tick 100 (one second in), the middle at tick 1,000.
    for (int64_t tick = 0; tick < secondsToRun * 100; ++tick) {
      room.server.pushBurst(sim::DanmakuLink::Main, chat, 20);  // 20 every 10 ms
      if (tick == 100) before = rssKiB();
      if (tick == secondsToRun * 50) middle = rssKiB();
      // Sleeps to an absolute deadline, so the time a push takes does not stretch the schedule.
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(10 * (tick + 1)));
    }
    // Lets queued deliveries finish before the last memory reading.
    room.settle();
    after = rssKiB();
  }
  state.counters["delivered"] = static_cast<double>(gDelivered.load());
  state.counters["rss_kib_at_1s"] = static_cast<double>(before);
  state.counters["rss_kib_middle"] = static_cast<double>(middle);
  state.counters["rss_kib_end"] = static_cast<double>(after);
}
BENCHMARK(BM_SteadyRoomMemory)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
