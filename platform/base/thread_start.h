#pragma once
// Threads the main thread starts without making one itself. Making a thread takes the dynamic
// loader's lock (the new thread's thread-local blocks are set up under it), and a library load on
// another thread holds that lock for its whole length: a few hundred milliseconds for the media
// and network libraries, seconds under a tool that watches loads. A main thread that made its own
// threads stood still that long.
//
// So a few threads are made ahead and parked; a start on the main thread hands its work to one of
// them at once, and the thread that makes threads makes another in its place. When none is
// parked, the work goes to that thread and starts as soon as it has made one for it; the main
// thread goes on either way. Other threads make theirs directly (a load may hold them; nothing
// waits on them for that). In a child made by fork(), where neither exists, every start makes its
// thread directly.
//
// The threads library's own start (pthread_create, which std::thread and the libraries the
// program uses call: a media library's workers, a thread pool, the web engine's threads) is
// defined here too, for the whole process: on the main thread it hands the start routine to a
// plain thread made ahead likewise and returns its id, a thread that behaves as one made for the
// routine. Only when none is ready, or the start asks for more than such a thread has (a stack
// of its own or a larger one, its own scheduling or processors), does it make the thread there.

#include <functional>
#include <memory>
#include <thread>

namespace platform {

namespace detail {
struct ThreadSlot;
}

// Like std::thread: join() or detach() it before it goes.
class StartedThread {
 public:
  StartedThread() = default;
  explicit StartedThread(std::function<void()> work);
  ~StartedThread();
  StartedThread(StartedThread&& other) noexcept = default;
  StartedThread& operator=(StartedThread&& other) noexcept;
  StartedThread(const StartedThread&) = delete;
  StartedThread& operator=(const StartedThread&) = delete;

  bool joinable() const { return slot_ != nullptr; }
  // Waits until the thread was made and its work ended.
  void join();
  void detach();
  // The thread's id once it was made (an empty id before: it cannot be the caller then).
  std::thread::id get_id() const;

 private:
  std::shared_ptr<detail::ThreadSlot> slot_;
};

// Starts `work` on a thread of its own that nobody joins.
void startDetachedThread(std::function<void()> work);

// For tests: threads parked now (for StartedThread, for the threads library's starts), and
// whether the calling thread hands its starts over.
size_t parkedThreadsForTests();
size_t parkedPlainThreadsForTests();
bool startsAreHandedOver();

}  // namespace platform
