#pragma once
// The public face of the protocol library: one process-wide table of 18 operations reached
// through _DanmaUtil::sharedUtil(), the message callback and the dispatcher thread that feeds
// it. Call order: set_callback, init, connect; the request slots at any time after; reconnect
// to move to another server; disconnect to end (never from inside the callback).

#include <atomic>
#include <functional>
#include <shared_mutex>
#include <string>

#include "platform/base/settings.h"
#include "protocol/danma_thread.h"

struct DanmaClient;

// (link code, record text): 100 main link, 101 group link. Runs on the dispatcher thread.
using DanmaMessageBlock = std::function<void(int code, const std::string& text)>;

struct DanmaContext {
  DanmaClient* client = nullptr;
  char username[256] = {};
  char password[256] = {};
  char deviceId[256] = {};
  char eid[256] = {};
  int aver = 0;
  int roomId = 0;
  int ct = 0;
  int envFlag = 0;
  std::atomic<int> dispatcherStop{0};
  // Started and taken under lifecycleLock.
  DanmaThread dispatcher;
  // Held shared by the slots that use the client and exclusively while it is made or
  // destroyed, so a request from another thread never touches a freed client.
  std::shared_mutex clientLock;
  // Orders connects against disconnects: a connect never makes a client while a disconnect
  // runs, and never starts its dispatcher once a disconnect has begun after it made its client
  // (that disconnect frees the client, and a dispatcher started behind its back would outlive
  // it). Taken inside clientLock, never around it.
  std::mutex lifecycleLock;
  uint64_t disconnects = 0;   // begun so far
  bool disconnecting = false;
  std::mutex disconnectLock;  // one disconnect at a time
  // Tests only: called at the named points "connect.loggedIn" and "disconnect.begun".
  std::function<void(const char* point)> lifecycleHook;
};

// Slots 0 to 13 and 17. Texts are UTF-8; an empty ip counts as missing.
void danma_set_callback(DanmaMessageBlock block);
int danma_init(const std::string& username, const std::string& password, int roomId, const std::string& deviceId,
               int ct, int envFlag, int aver);
int danma_connect(const std::string& ip, int port);
int danma_reconnect(const std::string& ip, int port);
int danma_disconnect();
int danma_send_chat(const std::string& content);
int danma_send_chat_cmt(const std::string& content);
int danma_send_gift_query(const std::string& gfid);
int danma_request_online_gift();
int danma_query_rank_list(int et);
// Keys "uid", "rid", "ec", "surl", "cdn", "isp2p", "did", "ps", "ct" (texts or numbers) and,
// when "ps" starts with "2", "vbw" for the following keep-alives.
int danma_send_stream_status(const platform::Json& status);
int danma_set_admin(const std::string& userId, int group);
// Sends at once or not at all, never waiting for the socket or the client's lock: 0 only when
// the whole request went on the wire of a logged-in main link.
int danma_report_chat(const std::string& suid, const std::string& chatMsgId);
int danma_block_user(const std::string& userId, const std::string& blackType, const std::string& limitTime);
std::string danma_version();
// The login of a message: every connect and re-login starts a new one. Inside the callback, the
// login the message being delivered belongs to; danma_generation() is the login of the client
// now (0 without one), read after danma_connect or danma_reconnect returned.
uint32_t danma_delivery_generation();
uint32_t danma_generation();
// True while the client of that login has both its main and its group link logged in; a link
// that ended has lost its login before its end was queued.
bool danma_links_up(uint32_t login);
// The main link of that login as its deadlines see it: the time left until one ends it if
// nothing more arrives (unanswered keep-alives or silence on both links, at most
// danma_main_idle_limit_ns()), and its own last receipt (danma_monotonic_ns() time), which
// changes with every receipt. False when that login's main link is not logged in.
bool danma_main_idle_state(uint32_t login, int64_t* untilIdleNs, int64_t* receiptStamp);

struct DanmaFunctionTable {
  void (*danma_set_callback)(DanmaMessageBlock block);
  int (*danma_init)(const std::string& username, const std::string& password, int roomId,
                    const std::string& deviceId, int ct, int envFlag, int aver);
  int (*danma_connect)(const std::string& ip, int port);
  int (*danma_reconnect)(const std::string& ip, int port);
  int (*danma_disconnect)();
  int (*danma_send_chat)(const std::string& content);
  int (*danma_send_chat_cmt)(const std::string& content);
  int (*danma_send_gift_query)(const std::string& gfid);
  int (*danma_request_online_gift)();
  int (*danma_query_rank_list)(int et);
  int (*danma_send_stream_status)(const platform::Json& status);
  int (*danma_set_admin)(const std::string& userId, int group);
  int (*danma_report_chat)(const std::string& suid, const std::string& chatMsgId);
  int (*danma_block_user)(const std::string& userId, const std::string& blackType, const std::string& limitTime);
  std::string (*danma_sign_query)(const std::string& prefix, const platform::Json& params,
                                  const platform::Json* signOnly, int mode);
  std::string (*danma_decrypt)(const std::string& cipherText, const std::string& key);
  std::string (*danma_encrypt)(const std::string& plainText, const std::string& key);
  std::string (*danma_version)();
};

class _DanmaUtil {
 public:
  // The table, built once per process.
  static const DanmaFunctionTable* sharedUtil();
  // Frees the table and the context; the library cannot be used again in this process.
  static void destroy();
  // The process-wide context (null before the first sharedUtil()); for the library and tests.
  static DanmaContext* context();
};
