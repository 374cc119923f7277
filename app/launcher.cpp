// zvlive: answers --help and bad options itself, then becomes the application (zvlive-app
// beside it) by exec, same process and arguments. The application links the window, media and
// web libraries; help text needs none of them, and loading them all is most of a bare start.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/launch_options.h"

int main(int argc, char** argv) {
  int status = 0;
  if (!LaunchOptions::parseOrAnswer(argc, argv, &status)) return status;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "zvlive: cannot find where this program lies: %s\n", std::strerror(errno));
    return 127;
  }
  std::string app(self, static_cast<size_t>(n));
  app = app.substr(0, app.rfind('/') + 1) + "zvlive-app";
  // Its own name as the program name: a stack it prints is symbolized against that file.
  argv[0] = app.data();
  execv(app.c_str(), argv);
  std::fprintf(stderr, "zvlive: cannot start %s: %s\n", app.c_str(), std::strerror(errno));
  return 127;
}
