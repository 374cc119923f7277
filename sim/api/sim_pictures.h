#pragma once
// Pictures the simulated platform hands out addresses of: level badges ("pic/level/<n>.png"),
// honour badges ("pic/honor/<n>.png"), gift icons ("pic/gift/<id>.png") and avatars (below
// "avatar/"). Each GET is counted per path; faults per path make a picture missing (404),
// slow, broken or oversize. Not locked: the simulator calls it under its own lock.

#include <map>
#include <string>

namespace zvsim {

struct PictureFault {
  enum class Kind { NotFound, Slow, Broken, Oversize };
  Kind kind = Kind::NotFound;
  int delayMs = 0;  // Slow: answer this late, then normally
  int times = -1;   // requests it applies to; -1: all of them
};

class SimPictures {
 public:
  static bool isPicturePath(const std::string& path);
  struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
    int delayMs = 0;
  };
  // Counts the request and answers it (faults applied).
  Answer serve(const std::string& path);

  void setFault(const std::string& path, PictureFault fault) { faults_[path] = fault; }
  void clearFaults() { faults_.clear(); }
  int downloadCount(const std::string& path) const;
  void clearCounts() { counts_.clear(); }

 private:
  std::map<std::string, PictureFault> faults_;
  std::map<std::string, int> counts_;
};

}  // namespace zvsim
