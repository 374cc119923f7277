#pragma once
// Threads of the program's own, as std::thread makes them, and one thing more: a thread started
// by the thread that starts the process is born with the quit signals blocked. A start during
// static initialisation comes before main() could block them for its watcher, and such a thread
// would otherwise take a SIGTERM meant for the watcher and end the process at once; the starting
// thread itself still takes them while it does not block them, so a program that watches no
// signal still ends on one. Any other start gives the new thread the asker's signal mask, as the
// threads library does.
//
// Thread starts take the dynamic loader's lock, which a library load on another thread holds
// for its whole length: the program loads its libraries before its first screen (see
// LazyLibrary::loadAll), so that no start on the main thread meets one later.

#include <functional>
#include <thread>

namespace platform {

// Like std::thread: join() or detach() it before it goes. A start the system refuses throws
// std::system_error (EAGAIN), as std::thread does; the program goes on.
class StartedThread {
 public:
  StartedThread() = default;
  explicit StartedThread(std::function<void()> work);
  ~StartedThread();
  StartedThread(StartedThread&& other) noexcept = default;
  StartedThread& operator=(StartedThread&& other) noexcept;
  StartedThread(const StartedThread&) = delete;
  StartedThread& operator=(const StartedThread&) = delete;

  bool joinable() const { return thread_.joinable(); }
  void join();
  void detach();
  std::thread::id get_id() const { return thread_.get_id(); }

 private:
  std::thread thread_;
};

// Starts `work` on a thread of its own that nobody joins: false, `work` not run, when the system
// refuses the thread (its reason in errno).
bool startDetachedThread(std::function<void()> work);

// Whether the calling thread is the one that started the process.
bool isStartingThread();

}  // namespace platform
