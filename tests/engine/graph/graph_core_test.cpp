/*
 * Unit tests for the graph's basic pieces: metadata tags, the fixed-capacity Buffer, Split
 * fan-out, the RTMP packetizers, and JobQueue ordering and shutdown. Each test builds its piece
 * directly and watches what comes out through RecordingOutput. No state is shared between tests
 * except the constant kBytes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/graph/buffer.h"
#include "engine/graph/job_queue.h"
#include "engine/graph/packetizers.h"
#include "engine/graph/split.h"
#include "tests/engine/graph/graph_fakes.h"

using namespace avgraph;
using zvtest::RecordingOutput;

namespace {
// Five distinct bytes, so a read position can be checked by value; after putting kBytes + 3, the
// first byte read is 4.
const uint8_t kBytes[] = {1, 2, 3, 4, 5};
}

// Pins the three tags to exact numbers, so any change to them fails here. An audio metadata object
// must report its tag through type().
TEST(GraphMetadata, TagsAndFields) {
  EXPECT_EQ(kVideoMetadataTag, 1986618469);
  EXPECT_EQ(kAudioMetadataTag, 1936684398);
  EXPECT_EQ(kRTMPMetadataTag, 1920232816);
  AudioBufferMetadata md(23.0, 44100, 16, 2, false, {});
  EXPECT_EQ(md.type(), kAudioMetadataTag);
  EXPECT_EQ(md.getData<kAudioSampleRate>(), 44100);
  EXPECT_EQ(md.getData<kAudioChannels>(), 2);
  RTMPMetadata rtmp(0.0);
  rtmp.setData(640, 480, 1 / 15.0, 500000, 44100.0, true, "1.2", "iPhone7,2", "9.3", "Asia/Shanghai");
  EXPECT_EQ(rtmp.getData<kRTMPDeviceModel>(), "iPhone7,2");
}

// Trace with capacity 4: putting 5 bytes stores 4; putting {4, 5} replaces the contents, leaving
// size 2. setSize(10) is clamped to the capacity, 4. After resize(0) there is no storage, so put
// stores nothing.
TEST(GraphBuffer, PutReadResize) {
  Buffer b(4);
  EXPECT_EQ(b.capacity(), 4u);
  EXPECT_EQ(b.put(kBytes, 5), 4u) << "put stores at most the capacity";
  EXPECT_EQ(b.size(), 4u);
  EXPECT_EQ(b.put(kBytes + 3, 2), 2u) << "put starts over, it does not append";
  const uint8_t* p = nullptr;
  EXPECT_EQ(b.read(&p, 100), 2u) << "read never returns more than the filled size";
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(b.read(&p, 1), 1u);
  b.setSize(10);
  EXPECT_EQ(b.size(), 4u);
  EXPECT_EQ(b.resize(0), 0u);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.put(kBytes, 3), 0u);
}

// Setting the same output twice registers it once, and reset is passed to the outputs. Released
// outputs are skipped, and with every output gone a delivery is simply dropped.
TEST(GraphSplit, FansOutOnceEachAndSkipsReleasedOutputs) {
  Split split;
  auto a = std::make_shared<RecordingOutput>();
  auto b = std::make_shared<RecordingOutput>();
  split.setOutput(a);
  split.setOutput(a);
  split.setOutput(b);
  VideoBufferMetadata md(40.0);
  split.deliverBuffer(kBytes, 5, md);
  EXPECT_EQ(a->count(), 1u);
  EXPECT_EQ(b->count(), 1u);
  split.reset();
  EXPECT_EQ(a->resets, 1);
  a.reset();
  split.deliverBuffer(kBytes, 5, md);
  EXPECT_EQ(b->count(), 2u);
  b.reset();
  split.deliverBuffer(kBytes, 5, md);  // all gone: dropped quietly
}

// A delivery made before any output is set is dropped. Once an output is set, bytes and timestamp
// pass through unchanged, tagged 27.
TEST(GraphPacketizers, H264ForwardsBytesWithTag27) {
  rtmp::H264Packetizer p;
  VideoBufferMetadata md(1234.0);
  p.deliverBuffer(kBytes, 5, md);  // no output yet: dropped
  auto out = std::make_shared<RecordingOutput>();
  p.setOutput(out);
  p.deliverBuffer(kBytes, 5, md);
  auto d = out->take();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].tag, 27);
  EXPECT_EQ(d[0].timestamp, 1234.0);
  EXPECT_EQ(d[0].bytes, std::vector<uint8_t>(kBytes, kBytes + 5));
}

// Each output keeps its input's stamp (23, 46, 69 ms). In the second case the first input is not a
// configuration, so the empty stored configuration {0, 0} goes out instead and those frame bytes
// never appear. A later configuration is then forwarded like any other buffer.
TEST(GraphPacketizers, AACSendsConfigurationFirstThenFrames) {
  struct Case {
    std::vector<std::vector<uint8_t>> in;
    std::vector<std::vector<uint8_t>> out;
  } cases[] = {
      {{{0x12, 0x10}, {0x21, 0x10, 0x04}, {0xAA, 0xBB}}, {{0x12, 0x10}, {0x21, 0x10, 0x04}, {0xAA, 0xBB}}},
      // First buffer not a configuration: the empty store goes out in its place.
      {{{0x21, 0x10, 0x04}, {0x12, 0x10}, {0x01}}, {{0, 0}, {0x12, 0x10}, {0x01}}},
  };
  for (auto& c : cases) {
    rtmp::AACPacketizer p(44100.f, 2);
    auto out = std::make_shared<RecordingOutput>();
    p.setOutput(out);
    double ts = 0;
    for (auto& b : c.in) {
      AudioBufferMetadata md(ts += 23);
      p.deliverBuffer(b.data(), b.size(), md);
    }
    auto d = out->take();
    ASSERT_EQ(d.size(), c.out.size());
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].bytes, c.out[i]) << i;
      EXPECT_EQ(d[i].tag, 15);
      EXPECT_EQ(d[i].timestamp, 23.0 * (i + 1));
    }
  }
}

// A producer thread keeps delivering while the main thread drops its only reference to the output.
// The test passes if 100 more deliveries complete after the release with no crash or hang.
TEST(GraphPacketizers, ReleasingTheOutputWhileBuffersFlowDropsQuietly) {
  auto p = std::make_shared<rtmp::H264Packetizer>();
  auto out = std::make_shared<RecordingOutput>();
  p->setOutput(out);
  std::atomic<bool> run{true};
  std::atomic<long> delivered{0};
  std::thread producer([&] {
    VideoBufferMetadata md(1.0);
    while (run) {
      p->deliverBuffer(kBytes, 5, md);
      ++delivered;
    }
  });
  // Polls every 1 ms for up to 10 s, then returns one final check, so a late success still counts.
  auto within10s = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // Buffers reach the output, then it goes while the producer keeps delivering.
  EXPECT_TRUE(within10s([&] { return out->count() > 0; }));
  out.reset();
  const long atRelease = delivered.load();
  EXPECT_TRUE(within10s([&] { return delivered.load() > atRelease + 100; }));
  run = false;
  producer.join();
}

// Jobs run in the order they were enqueued. Destroying the queue waits for the job that is running
// but drops jobs still queued, and any enqueue made after destruction has begun releases its job
// at once.
TEST(GraphJobQueue, RunsInOrderAndDropsQueuedJobsOnDestruction) {
  std::vector<int> order;
  std::mutex m;
  std::atomic<bool> firstStarted{false};
  std::atomic<int> ran{0};
  {
    JobQueue q;
    for (int i = 0; i < 5; ++i) q.enqueue([&, i] { std::lock_guard<std::mutex> l(m); order.push_back(i); });
    std::atomic<int> done{0};
    q.enqueue([&] { done = 1; });
    // Waits up to 500 × 2 ms = 1 s for the marker job, which runs after the five ordered jobs.
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    q.enqueue([&] {
      firstStarted = true;
      // Runs on until the queue's destruction has begun: from then on a job offered to it is
      // refused and dropped at once, so its capture is released within the call.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < end) {
        auto probe = std::make_shared<int>(0);
        q.enqueue([probe] {});
        // A use count of 1 means the queue has already released the probe's copy, which shows that
        // destruction has begun.
        if (probe.use_count() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ++ran;
    });
    // Ten jobs that would each add 100. They are queued behind the blocking job, so if any of them
    // ran, ran would be at least 101.
    for (int i = 0; i < 10; ++i) q.enqueue([&] { ran += 100; });
    while (!firstStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // waits for the running job only
  EXPECT_EQ(ran, 1);
}
