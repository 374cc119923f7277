// The danmaku server peer on its own: its login checks, its records and scripts, and zvsim.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/base/settings.h"
#include "protocol/danma_frame.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_md5.h"
#include "sim/danmaku/danmaku_records.h"
#include "sim/danmaku/danmaku_server.h"

using namespace std::chrono_literals;

namespace {

// Hashes the bytes of s with danma_md5_hex into a 33-byte buffer, which holds the hex digest and
// its terminating NUL; the returned string is built from that buffer up to the NUL.
std::string md5(const std::string& s) {
  char out[33];
  danma_md5_hex(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out);
  return out;
}

std::string loginSalt() {
  char buffer[256];
  // danma_hidden_value fills the buffer and returns the value's length, so the string is built
  // from exactly that many bytes and needs no terminator.
  size_t n = danma_hidden_value(DanmaHidden::LoginSaltProduction, buffer);
  return std::string(buffer, n);
}

// A bare client that writes frames of type 689 and reads the server's answers.
class RawClient {
 public:
  // Connects a blocking TCP socket to the given port on loopback. A failed connect does not throw
  // or assert; it only leaves connected() false, and each test checks that where it matters.
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // A frame that never comes ends the read with "<none>" after 10 s without a byte instead of
    // holding the test (the reader repeats its own short waits, so a socket timeout would not).
    reader_ = std::make_unique<DanmaFrameReader>();
    danma_frame_reader_init(reader_.get(), fd_, std::chrono::nanoseconds(10s).count());
  }
  // Closes the socket in the body; the reader member, which was given this descriptor, is
  // destroyed only after the body has run.
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  // Wraps the payload with sim::serverFrame as a type 689 frame. MSG_NOSIGNAL turns a write to a
  // peer that has closed into an error instead of a SIGPIPE that would end the test process. A
  // failed ASSERT_EQ returns only from send, not from the calling test.
  void send(const std::string& payload) {
    std::string frame = sim::serverFrame(payload, 689);
    ASSERT_EQ(::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL), (ssize_t)frame.size());
  }
  std::string next() {
    unsigned char* body = nullptr;
    uint32_t length = 0;
    if (danma_read_frame(reader_.get(), &body, &length) != DANMA_READ_OK) return "<none>";
    int type = 0;
    char* payload = danma_frame_payload(body, length, &type);
    std::string text = payload;
    free(payload);
    free(body);
    return text;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::unique_ptr<DanmaFrameReader> reader_;
};

// Builds a loginreq payload as records in a fixed order, with username anchor, roomid 12 and devid
// DEV. Only vk, ver, aver and rt come from the caller. The tests make a good vk as md5(rt + salt +
// "DEV"), so the last part matches devid.
std::string mainLogin(const std::string& vk, const std::string& ver, const std::string& aver, const std::string& rt) {
  std::string p;
  for (auto [k, v] : std::initializer_list<std::pair<const char*, std::string>>{
           {"type", "loginreq"}, {"username", "anchor"}, {"ct", "3"},   {"password", "pw"}, {"roomid", "12"},
           {"devid", "DEV"},     {"rt", rt},             {"vk", vk},    {"ver", ver},       {"aver", aver}})
    sim::appendRecord(p, k, v);
  return p;
}

// Each test gets fresh settings and a server started with default options. Settings are reset
// before start, so a value patched elsewhere does not reach this server or the group password the
// tests read.
class DanmakuServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    ASSERT_TRUE(server.start({}));
  }
  void TearDown() override { server.stop(); }
  sim::DanmakuServer server;
};

}  // namespace

// Inside a value, '/' is written as "@S" and '@' as "@A", and a nested record is escaped again.
// For example, nick x@y becomes x@Ay inside sui and then x@AAy in the outer record. Each list
// element is escaped once as an entry, and the joined list once more, giving uid@AA=1@AS@S.
TEST(DanmakuRecords, NestedRecordsAndListsAreEscapedOnceMore) {
  EXPECT_EQ(sim::encodeMessage("chatmessage", {{"content", "a/b"}, {"sui", {{"id", "1"}, {"nick", "x@y"}}}}),
            "type@=chatmessage/content@=a@Sb/sui@=id@A=1@Snick@A=x@AAy@S/");
  EXPECT_EQ(sim::encodeMessage("ranklist", {{"list", platform::Json::array({{{"uid", "1"}}, {{"uid", "2"}}})}}),
            "type@=ranklist/list@=uid@AA=1@AS@Suid@AA=2@AS@S/");
}

// One connection per case. The cases are: a good vk; a vk hashed from other text (62); ver changed
// by one day (63); aver changed by one (64); and a request missing most fields (61). Each answer
// is matched by its prefix only.
TEST_F(DanmakuServerTest, MainLoginChecks) {
  std::string rt = std::to_string(time(nullptr));
  std::string good = md5(rt + loginSalt() + "DEV");
  struct Case {
    std::string payload;
    std::string answer;
  } cases[] = {
      {mainLogin(good, "20150331", "120", rt), "type@=loginres/userid@=10001/roomgroup@=5/pg@=1/username@=anchor/"},
      {mainLogin(md5("other"), "20150331", "120", rt), "type@=error/code@=62/"},
      {mainLogin(good, "20150401", "120", rt), "type@=error/code@=63/"},
      {mainLogin(good, "20150331", "121", rt), "type@=error/code@=64/"},
      {"type@=loginreq/username@=anchor/", "type@=error/code@=61/"},
  };
  for (const auto& c : cases) {
    RawClient client(server.mainPort());
    ASSERT_TRUE(client.connected());
    client.send(c.payload);
    std::string answer = client.next();
    // rfind(prefix, 0) == 0 is a starts-with test, because rfind searches only from position 0.
    EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
  }
  auto logins = server.logins();
  // Every case is counted, including the incomplete request, in the order the cases were sent. The
  // second entry carries the vk mismatch reason.
  ASSERT_EQ(logins.size(), 5u);
  EXPECT_TRUE(logins[0].accepted);
  EXPECT_FALSE(logins[1].accepted);
  EXPECT_EQ(logins[1].reason, "vk does not match");
}

TEST_F(DanmakuServerTest, HandOverNamesItsOwnGroupServerAndChecksTheGroupPassword) {
  std::string rt = std::to_string(time(nullptr));
  RawClient main(server.mainPort());
  main.send(mainLogin(md5(rt + loginSalt() + "DEV"), "20150331", "120", rt));
  // After a main login the server writes three lines in order: loginres, then the repeater list,
  // then setmsggroup.
  EXPECT_EQ(main.next().rfind("type@=loginres/", 0), 0u);
  std::string list = main.next();
  EXPECT_EQ(list, "type@=msgrepeaterlist/rid@=12/list@=id@AA=1@ASnr@AA=1@ASml@AA=1000@ASip@AA=127.0.0.1@ASport@AA=" +
                      std::to_string(server.groupPort()) + "@AS@S/");
  EXPECT_EQ(main.next(), "type@=setmsggroup/rid@=12/gid@=1/");

  // Read after SetUp's reset, so this is the default group password the server also uses. The
  // cases then check a wrong password (65), an unknown user with the right password (66), and both
  // right.
  std::string password = platform::Settings::string("protocol.group_password");
  struct Case {
    std::string user;
    std::string password;
    std::string answer;
  } cases[] = {{"anchor", "0000000000000000", "type@=error/code@=65/"},
               {"stranger", password, "type@=error/code@=66/"},
               {"anchor", password, "type@=loginres/"}};
  for (const auto& c : cases) {
    RawClient group(server.groupPort());
    group.send("type@=loginreq/username@=" + c.user + "/password@=" + c.password + "/roomid@=12/");
    EXPECT_EQ(group.next().rfind(c.answer, 0), 0u) << c.user;
  }
}

TEST_F(DanmakuServerTest, ScriptPlaysInOrderOnTheChosenLinks) {
  std::string rt = std::to_string(time(nullptr));
  RawClient main(server.mainPort());
  main.send(mainLogin(md5(rt + loginSalt() + "DEV"), "20150331", "120", rt));
  // Drops the three lines that follow a main login: loginres, the repeater list and setmsggroup.
  for (int i = 0; i < 3; ++i) main.next();
  RawClient group(server.groupPort());
  group.send("type@=loginreq/username@=anchor/password@=" + platform::Settings::string("protocol.group_password") +
             "/roomid@=12/");
  group.next();
  // The server writes a login's answer before it counts the login: a line played on the answer
  // alone could go to nobody.
  ASSERT_TRUE(server.waitFor(
      [&] { return server.loggedInClients(sim::DanmakuLink::Main) == 1 && server.loggedInClients(sim::DanmakuLink::Group) == 1;
      },
      5000ms));
  // Lines are due at 0, 50 and 100 ms. dgb names no link and is expected on the group link.
  // chatmsg names none and is expected on main. spbc names group itself.
  platform::Json script = {{"messages",
                            {{{"at_ms", 0}, {"type", "dgb"}, {"fields", {{"gfid", "50"}}}},
                             {{"at_ms", 50}, {"type", "chatmsg"}, {"fields", {{"txt", "hi"}}}},
                             {{"at_ms", 100}, {"link", "group"}, {"type", "spbc"}}}}};
  std::string error;
  ASSERT_TRUE(server.playScript(script, &error)) << error;
  EXPECT_EQ(group.next(), "type@=dgb/gfid@=50/");
  EXPECT_EQ(main.next(), "type@=chatmsg/txt@=hi/") << "the anchor reads chat on the main link";
  EXPECT_EQ(group.next(), "type@=spbc/");
  // A type that is not a string, or a link name other than main or group, makes playScript return
  // false.
  EXPECT_FALSE(server.playScript({{"messages", {{{"type", 3}}}}}, &error));
  EXPECT_FALSE(server.playScript({{"messages", {{{"type", "x"}, {"link", "side"}}}}}, &error));
}

TEST_F(DanmakuServerTest, HostileScriptsAreRefusedNotCopied) {
  // {"messages":[{"type":"chatmsg","fields":<nested>}]}: the script itself takes three levels.
  auto script = [](int fieldDepth, const std::string& atMs = "0") {
    std::string fields;
    for (int i = 1; i < fieldDepth; ++i) fields += "{\"a\":";
    fields += "{}" + std::string(fieldDepth - 1, '}');
    return R"({"messages":[{"at_ms":)" + atMs + R"(,"type":"chatmsg","fields":)" + fields + "}]}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // Only the 64-level script is accepted. Depth above 64, an at_ms of 1e300 or of -5, and
  // truncated JSON are all refused.
  const Case cases[] = {
      {"64 levels", script(61), true},
      {"65 levels", script(62), false},
      {"50,000 levels", script(50000), false},
      {"huge at_ms", script(1, "1e300"), false},
      {"negative at_ms", script(1, "-5"), false},
      {"not JSON", "{\"messages\": [", false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(server.playScriptText(c.text, &error), c.ok) << c.name << ": " << error;
  }
  // Stops the one accepted script before the next check.
  server.stopScript();
  // Built by code in place (a copy of it would itself recurse per level).
  platform::Json built = platform::Json::object();
  platform::Json& message = built["messages"].emplace_back(platform::Json::object());
  message["type"] = "chatmsg";
  platform::Json* leaf = &message["fields"];
  // Walks a pointer down one level per step, replacing the leaf with a new object under "a" and
  // moving into it. Building 100000 levels this way needs no recursion.
  for (int i = 0; i < 100000; ++i) leaf = &((*leaf)["a"] = platform::Json::object());
  std::string error;
  EXPECT_FALSE(server.playScript(built, &error));
  // The refusal must name the bound in its error text, not only return false.
  EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
}

TEST(Zvsim, PrintsItsPortsAndStopsOnSigterm) {
  // The binary is expected to be built beside the tests; access checks that it exists and is
  // executable.
  std::string exe = std::string(ZV_BINARY_DIR) + "/sim/zvsim/zvsim";
  ASSERT_EQ(access(exe.c_str(), X_OK), 0) << exe << " is built with the tests";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::string script = std::string(ZV_RESOURCES_DIR) + "/sim/room_script.json";
  pid_t pid = fork();
  if (pid == 0) {
    // In the child, stdout goes to the pipe so the parent can read the lines the simulator prints.
    dup2(out[1], 1);
    close(out[0]);
    // Both ports are asked for as 0, and the actual ports are read from the first two lines the
    // simulator prints.
    execl(exe.c_str(), "zvsim", "--danmaku-port", "0", "--group-port", "0", "--script", script.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves the child without running the parent's test
    // machinery.
    _exit(127);
  }
  // The parent closes its copy of the write end, so fgets sees end of file once the child's stdout
  // closes.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[128] = {0};
  // Each fgets takes at most 127 characters of one line. At end of file the string is left empty,
  // and the sscanf below fails with that text in the message.
  std::string first = fgets(line, sizeof line, lines) ? line : "";
  std::string second = fgets(line, sizeof line, lines) ? line : "";
  int mainPort = 0, groupPort = 0;
  EXPECT_EQ(sscanf(first.c_str(), "danmaku main %d", &mainPort), 1) << first;
  EXPECT_EQ(sscanf(second.c_str(), "danmaku group %d", &groupPort), 1) << second;
  EXPECT_GT(mainPort, 0);
  RawClient probe(mainPort);
  EXPECT_TRUE(probe.connected());
  kill(pid, SIGTERM);
  int status = 0;
  // Polls without blocking every 100 ms, for at most 100 × 100 ms = 10 s, for the child to exit
  // after SIGTERM.
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fclose(lines);
}

namespace {

// A non-blocking connect that is done (true, with its result in *error) within the bound.
bool connectFinishes(int port, int* error, std::chrono::milliseconds bound) {
  // A connect that completes or fails at once returns true, with errno for a failure and 0 for
  // success.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  *error = 0;
  bool done = true;
  // On EINPROGRESS, the function waits up to bound for the socket to become writable. If it does,
  // SO_ERROR holds the outcome, such as ECONNREFUSED. A poll that times out returns false, which
  // is how a hanging port shows.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS) {
      *error = errno;
    } else {
      pollfd p{fd, POLLOUT, 0};
      done = poll(&p, 1, static_cast<int>(bound.count())) == 1;
      socklen_t n = sizeof *error;
      if (done) getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &n);
    }
  }
  close(fd);
  return done;
}

}  // namespace

// Refuse makes main connects fail with ECONNREFUSED. Hang keeps them pending past 300 ms until
// releaseHangingConnects, after which they are refused too. The group port works the same way in
// both modes.
TEST(DanmakuServerPorts, RefusingPortsRefuseAndHangingPortsHoldConnectsUntilReleased) {
  sim::DanmakuServer refusing, hanging;
  sim::DanmakuServerOptions options;
  options.mainAccept = sim::DanmakuAccept::Refuse;
  ASSERT_TRUE(refusing.start(options));
  options.mainAccept = sim::DanmakuAccept::Hang;
  ASSERT_TRUE(hanging.start(options));
  int error = 0;
  ASSERT_TRUE(connectFinishes(refusing.mainPort(), &error, 2000ms));
  EXPECT_EQ(error, ECONNREFUSED);
  EXPECT_FALSE(connectFinishes(hanging.mainPort(), &error, 300ms));
  // The group servers of both work as usual.
  EXPECT_TRUE(RawClient(refusing.groupPort()).connected());
  EXPECT_TRUE(RawClient(hanging.groupPort()).connected());
  hanging.releaseHangingConnects();
  ASSERT_TRUE(connectFinishes(hanging.mainPort(), &error, 2000ms));
  EXPECT_EQ(error, ECONNREFUSED);
  refusing.stop();
  hanging.stop();
}

TEST_F(DanmakuServerTest, RefusedLoginsChatCooldownAndTheRoomIdOfScripts) {
  std::string rt = std::to_string(time(nullptr));
  std::string login = mainLogin(md5(rt + loginSalt() + "DEV"), "20150331", "120", rt);
  // A refusal code answers even a valid login with that error; 0 turns the refusal off again.
  server.setLoginRefusal(61);
  {
    RawClient refused(server.mainPort());
    refused.send(login);
    EXPECT_EQ(refused.next(), "type@=error/code@=61/");
  }
  server.setLoginRefusal(0);
  RawClient main(server.mainPort());
  main.send(login);
  EXPECT_EQ(main.next().rfind("type@=loginres/", 0), 0u);
  // Drops the repeater list and setmsggroup that follow the loginres.
  main.next();
  main.next();
  // The chosen rescode and cooldown appear in the server's answer to the next chatmessage.
  server.setChatRescode("290");
  server.setChatCooldown(7);
  main.send("type@=chatmessage/receiver@=0/content@=hi/");
  std::string answer = main.next();
  EXPECT_NE(answer.find("rescode@=290/"), std::string::npos) << answer;
  EXPECT_NE(answer.find("/cd@=7/"), std::string::npos) << answer;
  // "${roomid}" in a field is replaced with the room id of the login, here 12.
  platform::Json script = {{"messages", {{{"link", "main"}, {"type", "rss"}, {"fields", {{"rid", "${roomid}"}}}}}}};
  ASSERT_TRUE(server.playScript(script));
  EXPECT_EQ(main.next(), "type@=rss/rid@=12/");
}

// Whoever sees a login in the count and pushes at once: the message comes after the login answer
// on both links (a client drops what comes ahead of that answer). The count is polled without a
// pause, so a push can fall into any gap between the count and the answer.
TEST_F(DanmakuServerTest, AMessagePushedAsSoonAsTheLoginCountsComesAfterTheAnswer) {
  std::string rt = std::to_string(time(nullptr));
  std::string login = mainLogin(md5(rt + loginSalt() + "DEV"), "20150331", "120", rt);
  std::string groupLogin =
      "type@=loginreq/username@=anchor/password@=" + platform::Settings::string("protocol.group_password") +
      "/roomid@=12/";
  // Busy-waits with no sleep for up to 10 s, so a push can follow the count as closely as
  // possible.
  auto spinUntilLoggedIn = [&](sim::DanmakuLink link) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.loggedInClients(link) != 1)
      if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
  };
  // Forty rounds give the push many chances to fall between the login count and the login answer.
  for (int round = 0; round < 40; ++round) {
    const std::string tag = std::to_string(round);
    {
      RawClient main(server.mainPort());
      main.send(login);
      ASSERT_TRUE(spinUntilLoggedIn(sim::DanmakuLink::Main)) << "round " << tag;
      // push returns how many logged-in clients it reached: exactly this one.
      ASSERT_EQ(server.push(sim::DanmakuLink::Main, "type@=chatmsg/txt@=" + tag + "/"), 1);
      EXPECT_EQ(main.next().rfind("type@=loginres/", 0), 0u) << "round " << tag;
      EXPECT_EQ(main.next().rfind("type@=msgrepeaterlist/", 0), 0u) << "round " << tag;
      EXPECT_EQ(main.next(), "type@=setmsggroup/rid@=12/gid@=1/") << "round " << tag;
      // The pushed line must come after all three login lines, not before them.
      EXPECT_EQ(main.next(), "type@=chatmsg/txt@=" + tag + "/");

      RawClient group(server.groupPort());
      group.send(groupLogin);
      ASSERT_TRUE(spinUntilLoggedIn(sim::DanmakuLink::Group)) << "round " << tag;
      ASSERT_EQ(server.push(sim::DanmakuLink::Group, "type@=dgb/gfid@=" + tag + "/"), 1);
      EXPECT_EQ(group.next().rfind("type@=loginres/", 0), 0u) << "round " << tag;
      EXPECT_EQ(group.next(), "type@=dgb/gfid@=" + tag + "/");
    }
    // Both clients closed at the end of the block. The next round waits until the server no longer
    // counts them, so a count of 1 then means only the new client.
    ASSERT_TRUE(server.waitFor([&] {
      return server.loggedInClients(sim::DanmakuLink::Main) == 0 && server.loggedInClients(sim::DanmakuLink::Group) == 0;
    }, 10000ms));
  }
}

TEST(Zvsim, RunsSeveralServerPairs) {
  std::string exe = std::string(ZV_BINARY_DIR) + "/sim/zvsim/zvsim";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // Three main and group pairs are asked for, with every port given as 0.
    execl(exe.c_str(), "zvsim", "--danmaku-port", "0", "--group-port", "0", "--http-port", "0", "--danmaku-servers",
          "3", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[128] = {0};
  std::vector<int> mains;
  bool http = false;
  while (!http && fgets(line, sizeof line, lines)) {
    int index = 0, mainPort = 0, groupPort = 0;
    if (sscanf(line, "danmaku main %d", &mainPort) == 1) mains.push_back(mainPort);
    if (sscanf(line, "danmaku pair %d main %d group %d", &index, &mainPort, &groupPort) == 3) mains.push_back(mainPort);
    http = strncmp(line, "http ", 5) == 0;
  }
  EXPECT_TRUE(http);
  ASSERT_EQ(mains.size(), 3u);
  // Each printed main port must accept a connection.
  for (int port : mains) EXPECT_TRUE(RawClient(port).connected()) << port;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fclose(lines);
}

// A room that broke the rules: the login answer says so with the notice, the pass follows on the
// group link when due, a pass still pending does not hold the server's stop, and clearing the
// violation answers logins as before.
TEST_F(DanmakuServerTest, LoginViolationThenThePass) {
  std::string rt = std::to_string(time(nullptr));
  std::string login = mainLogin(md5(rt + loginSalt() + "DEV"), "20150331", "120", rt);
  {
    // Due at once, the pass waits for the group link the client logs in on next.
    server.setLoginViolation(sim::DanmakuViolation{"画面违规/请整改", 0ms});
    RawClient main(server.mainPort());
    main.send(login);
    std::string answer = main.next();
    EXPECT_NE(answer.find("/is_illegal@=1/ill_ct@=画面违规@S请整改/"), std::string::npos) << answer;
    EXPECT_EQ(main.next().rfind("type@=msgrepeaterlist/", 0), 0u);
    EXPECT_EQ(main.next().rfind("type@=setmsggroup/", 0), 0u);
    RawClient group(server.groupPort());
    group.send("type@=loginreq/username@=anchor/password@=" + platform::Settings::string("protocol.group_password") +
               "/roomid@=12/");
    EXPECT_EQ(group.next().rfind("type@=loginres/", 0), 0u);
    EXPECT_EQ(group.next(), "type@=rii/ii@=0/");
  }
  // An empty notice gives an empty ill_ct. Its pass is an hour away, and it is still pending when
  // this block's client closes.
  server.setLoginViolation(sim::DanmakuViolation{"", std::chrono::hours(1)});
  {
    RawClient main(server.mainPort());
    main.send(login);
    EXPECT_NE(main.next().find("/is_illegal@=1/ill_ct@=/"), std::string::npos);
  }
  // With no violation set, a login answers with is_illegal 0.
  server.setLoginViolation(std::nullopt);
  {
    RawClient main(server.mainPort());
    main.send(login);
    EXPECT_NE(main.next().find("/is_illegal@=0/"), std::string::npos);
    // The pass an hour away ends with the server instead of holding it.
    server.stop();
    EXPECT_EQ(main.next().rfind("type@=msgrepeaterlist/", 0), 0u);
    EXPECT_EQ(main.next().rfind("type@=setmsggroup/", 0), 0u);
    EXPECT_EQ(main.next(), "<none>");
  }
}

TEST_F(DanmakuServerTest, EveryThirdKeepAliveAnswerComesLateTheOthersAtOnce) {
  // Every third keep-alive answer is held 800 ms; the others are sent at once.
  server.setLateKeepAliveAnswers(3, 800ms);
  RawClient client(server.mainPort());
  ASSERT_TRUE(client.connected());
  std::string rt = std::to_string(time(nullptr));
  client.send(mainLogin(md5(rt + loginSalt() + "DEV"), "20150331", "120", rt));
  ASSERT_EQ(client.next().rfind("type@=loginres/", 0), 0u);
  ASSERT_EQ(client.next().rfind("type@=msgrepeaterlist/", 0), 0u);
  ASSERT_EQ(client.next().rfind("type@=setmsggroup/", 0), 0u);
  char salt[256];
  // The keep-alive salt is read the same way as the login salt, from its byte count.
  const std::string keepAliveSalt(salt, danma_hidden_value(DanmaHidden::KeepliveSaltProduction, salt));
  auto keepAlive = [&](int tick) {
    std::string p;
    sim::appendRecord(p, "type", "keeplive");
    sim::appendRecord(p, "tick", std::to_string(tick));
    sim::appendRecord(p, "vbw", "0");
    // k hashes the tick, the salt and the vbw value "0", in that order.
    sim::appendRecord(p, "k", md5(std::to_string(tick) + keepAliveSalt + "0"));
    client.send(p);
  };
  const auto begin = std::chrono::steady_clock::now();
  for (int tick = 1; tick <= 4; ++tick) keepAlive(tick);
  // The third one's answer waits; the fourth's overtakes it.
  std::vector<std::string> ticks;
  for (int i = 0; i < 4; ++i) {
    std::string answer = client.next();
    ASSERT_EQ(answer.rfind("type@=keeplive/tick@=", 0), 0u) << answer;
    // "type@=keeplive/tick@=" is 21 characters long, so the tick runs from index 21 up to the next
    // '/'.
    ticks.push_back(answer.substr(21, answer.find('/', 21) - 21));
  }
  // The third answer comes last, after the fourth has overtaken it, and the whole exchange takes
  // at least the 800 ms hold.
  EXPECT_EQ(ticks, (std::vector<std::string>{"1", "2", "4", "3"}));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 800ms);
  // The server reports no protocol problems with any of the keep-alives.
  EXPECT_TRUE(server.problems().empty()) << server.problems().front();
}
