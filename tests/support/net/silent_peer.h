#pragma once
// Peers that take connections and never answer: a listening socket on loopback that accepts
// nothing (the kernel completes the handshakes into its backlog), and the count of this
// process's connections to it and of its open descriptors.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

class SilentPeer {
 public:
  SilentPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4096) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  bool listening() const { return port_ != 0; }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }

  // Connections to it that are open or opening (the clients' ends, from the kernel's table).
  // The table is read in pieces while every process of the machine opens and closes sockets, so
  // a read can meet one entry twice: each client end is counted once, by its own address.
  int connections() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    std::set<std::string> ends;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const unsigned remotePort = std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16);
      // ESTABLISHED or SYN_SENT
      if (remotePort == static_cast<unsigned>(port_) && (state == "01" || state == "02")) ends.insert(local);
    }
    return static_cast<int>(ends.size());
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The descriptors this process has open.
inline int openDescriptors() {
  std::error_code ec;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::end(it);
       it.increment(ec))
    ++count;
  return count;
}

}  // namespace testsupport
