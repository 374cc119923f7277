#pragma once
// The working core of the protocol library: the main (room) link and the group (relay) link to
// the danmaku servers, their logins, the hand-over to a group server, keep-alive, the filter of
// what the servers send and the requests of the app. Local failures are queued as messages of
// type "error"; the library never reconnects by itself.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/danma_queue.h"
#include "protocol/danma_thread.h"

struct DanmaClient;
struct DanmaContext;

// The payload is the frame's zero-terminated record text, lent for the call; what is queued is
// copied.
using DanmaFrameHandler = void (*)(DanmaClient* client, int type, const char* payload, size_t size);

constexpr int kDanmaMainCode = 100;
constexpr int kDanmaGroupCode = 101;

struct DanmaConnection {
  std::atomic<int> stop;
  int aver;
  char deviceId[64];
  char host[64];
  int port;
  std::atomic<int> roomId;
  std::atomic<int> gid;
  char username[33];
  char password[33];
  int socket;  // 0 when closed; read and changed under socketLock
  DanmaThread recvThread;
  DanmaFrameHandler handler;
  std::atomic<int> login;  // 0 not logged in, 2 logged in
  // The link's last receipt (monotonic ns) as its reader counts it; the main link's idle bound
  // counts the later of both links'.
  std::atomic<int64_t> lastReceiveNs;
  // Main link: keep-alives sent since its login or its last keep-alive answer.
  std::atomic<int> keepAlivesUnanswered;
  // Guards `socket` so a send never reaches a descriptor that a close released and the system
  // handed out again.
  DanmaMutex socketLock;
  DanmaClient* client;
  int code;  // 100 main, 101 group
};

struct DanmaServerEntry {
  int id;
  int nr;
  int ml;
  int port;
  char ip[32];
};

struct DanmaClient {
  DanmaConnection main;
  DanmaConnection group;
  std::atomic<int> userid;
  std::atomic<int> roomgroup;
  std::atomic<int> pg;
  char loginName[33];
  int serverListRid;
  int serverCount;
  DanmaServerEntry chosenServer;
  DanmaMessageQueue queue;
  int keepaliveStarted;
  DanmaMutex mutex;
  DanmaCond condition;
  DanmaThread keepaliveThread;
  std::atomic<int> destroyed;
  std::atomic<int64_t> keepalivePasses;
  // When the keep-alive thread's next pass is due (monotonic ns).
  std::atomic<int64_t> nextKeepaliveNs;
  // Raised by every reset (under the client mutex): the keep-alive thread starts its cadence
  // and its pass count anew, so a re-login's first keep-alive comes one interval after it.
  uint64_t keepaliveEpoch;
  int ct;
  int envFlag;
  char vbw[65];  // under vbwLock
  DanmaMutex vbwLock;
  std::atomic<int> keepaliveWake;
  // Raised by a disconnect so a connect or lookup in progress gives up at once.
  std::atomic<int> closing;
  // The group server whose link failed last (port 0: none, or its successor logged in); kept
  // across re-logins so the next pick from the list avoids it. Under failedGroupLock.
  DanmaServerEntry failedGroup;
  DanmaMutex failedGroupLock;
  DanmaContext* context;
};

// Internal results (never shown to the app).
enum {
  DANMA_OK = 0,
  DANMA_CONNECT_FAILED = 1,
  DANMA_NO_LOGIN_FRAME = 2,
  DANMA_NO_MEMORY = 3,
  DANMA_NO_CLIENT = 4,
  DANMA_DESTROYED = 5,
  DANMA_CLIENT_EXISTS = 6,
  DANMA_MAIN_CONNECTED = 7,
  DANMA_SEND_FAILED = -10,
};

// Client life.
int danma_client_create(DanmaContext* context, const char* logTag);
void danma_client_set_params(DanmaClient* client, const char* host, int port, int ct, int envFlag, int aver,
                             const char* deviceId);
int danma_client_login(DanmaClient* client, const char* username, const char* password, int roomId);
// Closes both links and logs in again to the address set just before; `disconnectRequested`
// (may be null) keeps a re-login from reviving a library whose disconnect has begun.
int danma_client_reset(DanmaClient* client, const std::atomic<int>* disconnectRequested);
void danma_client_destroy(DanmaContext* context);
void danma_client_set_vbw(DanmaClient* client, const char* text);

// Links.
int danma_main_connect(DanmaClient* client);
int danma_group_connect(DanmaClient* client);
int danma_group_setup(DanmaClient* client, const char* username, const char* password, int roomId);
void danma_start_group_link(DanmaClient* client);
void danma_send_joingroup(DanmaClient* client);
void danma_client_set_group(DanmaClient* client, int rid, int gid);
int danma_group_state(DanmaClient* client);
void danma_main_close(DanmaClient* client);
void danma_group_close(DanmaClient* client);
void danma_connection_close(DanmaConnection* link);
void danma_connection_reset(DanmaConnection* link);
void danma_main_on_frame(DanmaClient* client, int type, const char* payload, size_t size);
void danma_group_on_frame(DanmaClient* client, int type, const char* payload, size_t size);
void* danma_main_recv_thread(void* link);
void* danma_group_recv_thread(void* link);
void danma_recv_loop(DanmaConnection* link);
// Sends a frame on a link under its socket lock; negative when the link is closed or the send
// failed. A failed send that cut the frame short, or any failed send with `endOnFailure`, ends
// the link as a server close does ("443/" with its link code, once).
long danma_connection_send(DanmaConnection* link, const unsigned char* frame, size_t length,
                           bool endOnFailure = false);
// As send, but never waiting: DANMA_SOCKET_TIMEOUT when another send holds the link or the
// socket cannot take the whole frame at once (a frame cut short ends the link).
long danma_connection_send_now(DanmaConnection* link, const unsigned char* frame, size_t length);

// Requests on the main link (only while it is logged in).
struct DanmaStreamStatus;
void danma_client_send_chat(DanmaClient* client, const char* content);
void danma_client_send_chat_cmt(DanmaClient* client, const char* content);
void danma_client_send_gift_query(DanmaClient* client, const char* gfid);
void danma_client_send_stream_status(DanmaClient* client, const DanmaStreamStatus* status);
void danma_client_request_online_gift(DanmaClient* client);
void danma_client_query_rank_list(DanmaClient* client, int et);
// Never waits: true only when the whole request went out at once.
bool danma_client_report_chat(DanmaClient* client, const char* suid, const char* chatmsgid);
void danma_client_set_admin(DanmaClient* client, const char* userid, int group);
void danma_client_block_user(DanmaClient* client, const char* userid, const char* blacktype,
                             const char* limittime);

// Queues "type@=error/code@=" + code text (at most 30 bytes) with the link code, past the
// queue's bound (only a stopped queue refuses it).
void danma_push_error(DanmaClient* client, const char* codeText, int linkCode);
// Queues a copy of the text up to its first zero (at most `size` bytes) from the receive loop of
// the link of `code`: while the queue is full it waits for room ("danmaku.queue_wait_seconds"),
// and when that runs out the link ends as a server close does. Dropped when the queue is stopped
// or the link is being closed.
void danma_push_message(DanmaClient* client, const char* payload, size_t size, int code);
// Remembers the group link's server as the one that failed last.
void danma_note_failed_group(DanmaClient* client);

void* danma_keepalive_thread(void* client);
// When the main link ends if nothing more arrives on either link (monotonic ns): at the keep-alive
// pass that finds kDanmaUnansweredKeepAliveLimit keep-alives in a row unanswered, or at the end of
// the silence bound (danma_main_idle_limit_ns()) after the last receipt of either link, whichever
// comes first.
int64_t danma_client_main_deadline_ns(DanmaClient* client);
