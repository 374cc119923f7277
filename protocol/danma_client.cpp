#include "protocol/danma_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <new>
#include <string>
#include <unistd.h>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "protocol/danma_frame.h"
#include "protocol/danma_messages.h"
#include "protocol/danma_settings.h"
#include "protocol/danma_socket.h"
#include "protocol/danma_util.h"

namespace {

void copyText(char* field, size_t size, const char* text) {
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(field, text, n);
  memset(field + n, 0, size - n);
}

bool startsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool startsWithAny(const char* text, const char* const* names) {
  for (; *names; ++names)
    if (startsWith(text, *names)) return true;
  return false;
}

const char* const kMainForwarded[] = {
    "chatmessage", "chatmsg", "keeplive", "chatres",  "dsgr",        "error",       "scl",
    "donateres",   "userenter", "bc_buy_deserve", "rss", "resog",    "ranklist",    "rdr",
    "chatmsgrep",  "rankup",  "notify_cgap", "onlinegift", "gift_title", "upgrade", "gb",
    "ntbi",        "memberinfores", nullptr};

const char* const kGroupForwarded[] = {
    "dgn",        "dgb",         "uenter",     "spbc",      "rii",        "error",   "scl",
    "ranklist",   "donateres",   "userenter",  "bc_buy_deserve", "rss",   "rdr",     "setadminres",
    "rankup",     "notify_cgap", "onlinegift", "gift_title", "upgrade",   "blackres", nullptr};


// How long a receive loop waits for room in the full message queue before it gives the link up:
// the socket holds the rest meanwhile, and only a dispatcher that has stopped taking messages
// lets the wait run out.
int64_t queueWaitNs() {
  double seconds = danma_setting_number("danmaku.queue_wait_seconds", 10.0, 0.0, 3600.0);
  return static_cast<int64_t>(seconds * 1e9);
}

const char* linkName(const DanmaConnection* link) { return link->code == kDanmaMainCode ? "main" : "group"; }

// Takes the one report of a link's end: false when we are closing the link ourselves or its end
// was already reported. The raised stop flag also ends the link's receive loop quietly.
bool claimEnd(DanmaConnection* link) {
  if (link->client->destroyed.load()) return false;
  return link->stop.exchange(1) == 0;
}

void reportEnd(DanmaConnection* link, const char* why) {
  platform::logf("[danma] %s link ended: %s", linkName(link), why);
  if (link->code == kDanmaGroupCode) danma_note_failed_group(link->client);
  danma_push_error(link->client, "443/", link->code);
}

// Ends a link that is still ours to end, as a server close would: no more reading or sending.
void endLink(DanmaConnection* link, const char* why) {
  if (!claimEnd(link)) return;
  link->login.store(0);
  {
    DanmaLock lock(&link->socketLock);
    if (link->socket > 0) danma_socket_shutdown(link->socket);
  }
  reportEnd(link, why);
}

DanmaAbort linkAbort(DanmaClient* client, DanmaConnection* link) {
  DanmaAbort abort;
  abort.flags[0] = &link->stop;
  abort.flags[1] = &client->destroyed;
  abort.flags[2] = &client->closing;
  return abort;
}

// Stores a freshly connected socket unless the link was stopped meanwhile.
bool adoptSocket(DanmaConnection* link, int fd) {
  DanmaLock lock(&link->socketLock);
  if (link->stop.load() || link->client->destroyed.load()) {
    close(fd);
    return false;
  }
  link->socket = fd;
  return true;
}

void initConnection(DanmaConnection* link, DanmaClient* client, int code) {
  danma_mutex_init(&link->socketLock);
  link->client = client;
  link->code = code;
  danma_connection_reset(link);
}

// True when the whole request went out.
template <class Build>
bool sendRequest(DanmaClient* client, Build build, const char* errorCode, bool now = false) {
  unsigned char* frame = nullptr;
  size_t length = build(&frame);
  if (!length) return false;
  long rc = now ? danma_connection_send_now(&client->main, frame, length)
                : danma_connection_send(&client->main, frame, length);
  danma_free_frame(&frame);
  if (rc < 0 && errorCode && rc != DANMA_SOCKET_INVALID) danma_push_error(client, errorCode, kDanmaMainCode);
  return rc >= 0;
}

bool mainReady(DanmaClient* client) {
  return client && !client->destroyed.load() && client->main.login.load() == 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Messages

void danma_push_message(DanmaClient* client, const char* payload, size_t size, int code) {
  if (!payload || !client || client->destroyed.load()) return;
  // The link's reader waits while the queue is full, so a burst stays in the socket rather than
  // being dropped. A wait that runs out while the app's callback holds the dispatcher goes on
  // (the app's own bound ends at its disconnect); one that runs out otherwise means the
  // dispatcher has stopped, and the link ends.
  DanmaConnection* link = code == kDanmaMainCode ? &client->main : &client->group;
  DanmaAbort abort = linkAbort(client, link);
  const size_t length = strnlen(payload, size);
  bool said = false;
  int rc;
  while ((rc = danma_queue_push_waiting(&client->queue, code, payload, length, queueWaitNs(), &abort)) ==
             DANMA_QUEUE_FULL &&
         client->queue.held.load()) {
    if (!said) platform::logf("[danma] %s link waits for room: the app holds its deliveries back", linkName(link));
    said = true;
  }
  if (rc == DANMA_QUEUE_FULL) endLink(link, "the full message queue was not emptied in time");
}

void danma_push_error(DanmaClient* client, const char* codeText, int linkCode) {
  if (!client || client->destroyed.load()) return;
  char text[64];
  int n = snprintf(text, sizeof text, "type@=error/code@=%.30s", codeText ? codeText : "");
  // Past the bound: a lost error would leave the app waiting for a link that is gone.
  danma_queue_push(&client->queue, linkCode, text, n > 0 ? static_cast<size_t>(n) : 0);
}

void danma_note_failed_group(DanmaClient* client) {
  // Under the lock that guards the group link's address while a new one is written.
  DanmaLock lock(&client->failedGroupLock);
  client->failedGroup = DanmaServerEntry{};
  copyText(client->failedGroup.ip, sizeof client->failedGroup.ip, client->group.host);
  client->failedGroup.port = client->group.port;
}

// ---------------------------------------------------------------------------------------------
// Client life

int danma_client_create(DanmaContext* context, const char* logTag) {
  (void)logTag;
  if (!context) return DANMA_NO_MEMORY;
  if (context->client) return DANMA_CLIENT_EXISTS;
  DanmaClient* client = new (std::nothrow) DanmaClient();
  if (!client) return DANMA_NO_MEMORY;
  client->context = context;
  initConnection(&client->main, client, kDanmaMainCode);
  initConnection(&client->group, client, kDanmaGroupCode);
  danma_queue_init(&client->queue);
  danma_mutex_init(&client->mutex);
  danma_cond_init(&client->condition);
  danma_mutex_init(&client->vbwLock);
  danma_mutex_init(&client->failedGroupLock);
  client->keepalivePasses.store(0);
  client->nextKeepaliveNs.store(danma_monotonic_ns() + danma_keepalive_interval_ns());
  client->destroyed.store(0);
  copyText(client->vbw, sizeof client->vbw, "0");
  context->client = client;
  if (danma_thread_create(&client->keepaliveThread, danma_keepalive_thread, client) == 0)
    client->keepaliveStarted = 1;
  return DANMA_OK;
}

void danma_client_set_params(DanmaClient* client, const char* host, int port, int ct, int envFlag, int aver,
                             const char* deviceId) {
  if (!client) return;
  copyText(client->main.host, sizeof client->main.host, host);
  client->main.port = port;
  client->ct = ct;
  client->envFlag = envFlag;
  client->main.aver = aver;
  copyText(client->main.deviceId, sizeof client->main.deviceId, deviceId);
}

int danma_client_login(DanmaClient* client, const char* username, const char* password, int roomId) {
  if (!client) {
    platform::logf("p is null");
    return DANMA_NO_CLIENT;
  }
  copyText(client->main.username, sizeof client->main.username, username);
  copyText(client->main.password, sizeof client->main.password, password);
  client->main.roomId.store(roomId);
  client->main.login.store(0);
  danma_client_set_vbw(client, "0");
  return danma_main_connect(client);
}

void danma_client_set_vbw(DanmaClient* client, const char* text) {
  if (!client) return;
  DanmaLock lock(&client->vbwLock);
  copyText(client->vbw, sizeof client->vbw, text);
}

static void clearLoginAnswer(DanmaClient* client) {
  client->userid.store(0);
  client->roomgroup.store(0);
  client->pg.store(0);
  memset(client->loginName, 0, sizeof client->loginName);
  client->serverListRid = 0;
  client->serverCount = 0;
  memset(&client->chosenServer, 0, sizeof client->chosenServer);
}

int danma_client_reset(DanmaClient* client, const std::atomic<int>* disconnectRequested) {
  if (!client) return DANMA_NO_CLIENT;
  DanmaLock lock(&client->mutex);
  danma_queue_stop(&client->queue);
  danma_connection_close(&client->main);
  danma_connection_close(&client->group);
  clearLoginAnswer(client);
  client->main.login.store(0);
  client->group.login.store(0);
  client->main.stop.store(0);
  client->group.stop.store(0);
  client->keepalivePasses.store(0);
  client->main.keepAlivesUnanswered.store(0);
  client->keepaliveEpoch += 1;
  danma_cond_signal(&client->condition);
  danma_client_set_vbw(client, "0");
  if (client->destroyed.load() || client->closing.load() || (disconnectRequested && disconnectRequested->load()))
    return DANMA_DESTROYED;
  // Started before the connect so a quick "loginres" (or the connect's own error) is kept.
  danma_queue_start(&client->queue);
  return danma_main_connect(client);
}

void danma_client_destroy(DanmaContext* context) {
  if (!context || !context->client) return;
  DanmaClient* client = context->client;
  if (client->destroyed.exchange(1)) return;
  client->main.stop.store(1);
  client->group.stop.store(1);
  danma_mutex_lock(&client->mutex);
  client->keepaliveWake.store(1);
  danma_cond_signal(&client->condition);
  danma_mutex_unlock(&client->mutex);
  if (client->keepaliveStarted) danma_thread_join(&client->keepaliveThread);
  {
    // The main link first: its receive thread is the one that starts group links, so once it
    // has ended no new group link can appear behind the close.
    DanmaLock lock(&client->mutex);
    danma_connection_close(&client->main);
    danma_connection_close(&client->group);
  }
  danma_queue_stop(&client->queue);
  danma_queue_destroy(&client->queue);
  danma_mutex_destroy(&client->mutex);
  danma_cond_destroy(&client->condition);
  danma_mutex_destroy(&client->vbwLock);
  danma_mutex_destroy(&client->failedGroupLock);
  danma_mutex_destroy(&client->main.socketLock);
  danma_mutex_destroy(&client->group.socketLock);
  context->client = nullptr;
  delete client;
}

// ---------------------------------------------------------------------------------------------
// Links

// Sends under the socket lock the caller holds; true in *ended when the failure ended the link.
static long sendLocked(DanmaConnection* link, const unsigned char* frame, size_t length, bool endOnFailure, bool now,
                       bool* ended) {
  if (link->socket < 1) return DANMA_SOCKET_INVALID;
  size_t sent = 0;
  long rc = now ? danma_socket_send_now(link->socket, frame, length, &sent)
                : danma_socket_send(link->socket, frame, length, &sent);
  // A frame cut short leaves the server's reading out of step with ours: the link cannot go on.
  if (rc < 0 && (endOnFailure || sent > 0) && claimEnd(link)) {
    link->login.store(0);
    danma_socket_shutdown(link->socket);
    *ended = true;
  }
  return rc;
}

long danma_connection_send(DanmaConnection* link, const unsigned char* frame, size_t length, bool endOnFailure) {
  long rc;
  bool ended = false;
  {
    DanmaLock lock(&link->socketLock);
    rc = sendLocked(link, frame, length, endOnFailure, false, &ended);
  }
  if (ended) reportEnd(link, rc == DANMA_SOCKET_TIMEOUT ? "send timed out" : "send failed");
  return rc;
}

long danma_connection_send_now(DanmaConnection* link, const unsigned char* frame, size_t length) {
  // Another send holding the lock may wait for the peer: that counts as a socket that is full.
  if (!danma_mutex_trylock(&link->socketLock)) return DANMA_SOCKET_TIMEOUT;
  bool ended = false;
  long rc = sendLocked(link, frame, length, false, true, &ended);
  danma_mutex_unlock(&link->socketLock);
  if (ended) reportEnd(link, "send failed");
  return rc;
}

void danma_connection_reset(DanmaConnection* link) {
  link->stop.store(0);
  link->aver = 0;
  memset(link->deviceId, 0, sizeof link->deviceId);
  memset(link->host, 0, sizeof link->host);
  link->port = 0;
  link->roomId.store(0);
  link->gid.store(0);
  memset(link->username, 0, sizeof link->username);
  memset(link->password, 0, sizeof link->password);
  link->socket = 0;
  link->recvThread = DanmaThread{};
  link->handler = nullptr;
  link->login.store(0);
  link->keepAlivesUnanswered.store(0);
}

void danma_connection_close(DanmaConnection* link) {
  link->stop.store(1);
  link->login.store(0);
  int fd;
  {
    DanmaLock lock(&link->socketLock);
    fd = link->socket;
    if (fd > 0) danma_socket_shutdown(fd);
  }
  danma_thread_join(&link->recvThread);
  DanmaLock lock(&link->socketLock);
  if (link->socket > 0) close(link->socket);
  link->socket = 0;
}

void danma_main_close(DanmaClient* client) {
  danma_connection_close(&client->main);
  client->serverListRid = 0;
  client->serverCount = 0;
  memset(&client->chosenServer, 0, sizeof client->chosenServer);
}

void danma_group_close(DanmaClient* client) { danma_connection_close(&client->group); }

static int startReceiver(DanmaClient* client, DanmaConnection* link, void* (*entry)(void*)) {
  if (client->destroyed.load()) return DANMA_DESTROYED;
  if (danma_thread_create(&link->recvThread, entry, link) != 0) return DANMA_NO_MEMORY;
  return DANMA_OK;
}

// Sends the link's login request on its fresh socket and starts its receive thread.
static int sendLoginAndReceive(DanmaClient* client, DanmaConnection* link,
                               size_t (*build)(DanmaClient*, unsigned char**), DanmaFrameHandler handler,
                               void* (*entry)(void*)) {
  unsigned char* frame = nullptr;
  size_t length = build(client, &frame);
  if (!length) return DANMA_NO_LOGIN_FRAME;
  long rc = danma_connection_send(link, frame, length, true);
  danma_free_frame(&frame);
  if (rc < 0) return DANMA_SEND_FAILED;
  link->handler = handler;
  return startReceiver(client, link, entry);
}

int danma_main_connect(DanmaClient* client) {
  if (!client) return DANMA_NO_CLIENT;
  if (client->destroyed.load()) return DANMA_DESTROYED;
  DanmaConnection* link = &client->main;
  {
    DanmaLock lock(&link->socketLock);
    if (link->socket > 0) return DANMA_MAIN_CONNECTED;
  }
  DanmaAbort abort = linkAbort(client, link);
  int fd = danma_socket_connect_ip(link->host, link->port, &abort);
  if (fd < 1 || !adoptSocket(link, fd)) {
    danma_push_error(client, "5002/", kDanmaMainCode);
    return DANMA_CONNECT_FAILED;
  }
  return sendLoginAndReceive(client, link, danma_build_loginreq_main, danma_main_on_frame,
                             danma_main_recv_thread);
}

int danma_group_connect(DanmaClient* client) {
  if (!client) return DANMA_NO_CLIENT;
  if (client->destroyed.load()) return DANMA_DESTROYED;
  DanmaConnection* link = &client->group;
  DanmaAbort abort = linkAbort(client, link);
  int fd = danma_socket_connect_host(link->host, link->port, &abort);
  if (fd < 1 || !adoptSocket(link, fd)) {
    if (!abort.raised()) danma_note_failed_group(client);
    danma_push_error(client, "50003/", kDanmaGroupCode);
    return DANMA_CONNECT_FAILED;
  }
  return sendLoginAndReceive(client, link, danma_build_loginreq_group, danma_group_on_frame,
                             danma_group_recv_thread);
}

int danma_group_setup(DanmaClient* client, const char* username, const char* password, int roomId) {
  if (!client) return DANMA_NO_CLIENT;
  DanmaConnection* link = &client->group;
  copyText(link->username, sizeof link->username, username);
  copyText(link->password, sizeof link->password, password);
  link->roomId.store(roomId);
  link->login.store(0);
  link->stop.store(0);
  return danma_group_connect(client);
}

void danma_start_group_link(DanmaClient* client) {
  if (!client || client->destroyed.load()) return;
  danma_group_close(client);
  DanmaConnection* link = &client->group;
  {
    // A keep-alive send that fails on the group link notes its server from another thread.
    DanmaLock lock(&client->failedGroupLock);
    copyText(link->host, sizeof link->host, client->chosenServer.ip);
    link->port = client->chosenServer.port;
  }
  // Only a plain address or host name and a real port are taken from the server's list.
  if (!danma_is_valid_host(link->host) || link->port < 1 || link->port > 65535) {
    danma_note_failed_group(client);
    danma_push_error(client, "50003/", kDanmaGroupCode);
    return;
  }
  std::string password = platform::Settings::string("protocol.group_password");
  danma_group_setup(client, client->loginName, password.c_str(), client->main.roomId.load());
  std::fill(password.begin(), password.end(), '\0');
}

void danma_send_joingroup(DanmaClient* client) {
  if (!client || client->destroyed.load() || client->group.login.load() != 2) return;
  unsigned char* frame = nullptr;
  size_t length = danma_build_joingroup(client->group.roomId.load(), client->group.gid.load(), &frame);
  if (!length) return;
  danma_connection_send(&client->group, frame, length, true);
  danma_free_frame(&frame);
}

void danma_client_set_group(DanmaClient* client, int rid, int gid) {
  if (!client || client->destroyed.load()) return;
  client->group.roomId.store(rid);
  client->group.gid.store(gid);
}

int danma_group_state(DanmaClient* client) {
  if (!client || client->destroyed.load()) return 0;
  return client->group.login.load();
}

// ---------------------------------------------------------------------------------------------
// Receiving

void danma_recv_loop(DanmaConnection* link) {
  DanmaClient* client = link->client;
  DanmaFrameReader* reader = new (std::nothrow) DanmaFrameReader;
  if (!reader) return;
  int fd;
  {
    DanmaLock lock(&link->socketLock);
    fd = link->socket;
  }
  // The main server answers every keep-alive, so a long silence on both links means it is gone
  // even if its socket stays open (its unanswered keep-alives end it sooner, see the keep-alive
  // thread). The group server owes no answer to its keep-alive, and a quiet room sends nothing:
  // that link ends only on a close, a read error or a failed send; its receipts count for the
  // main link's bound.
  if (link->code == kDanmaMainCode) {
    danma_frame_reader_init(reader, fd, danma_main_idle_limit_ns(), &link->lastReceiveNs);
    reader->partnerReceivedAt = &client->group.lastReceiveNs;
  } else {
    danma_frame_reader_init(reader, fd, 0, &link->lastReceiveNs);
  }
  DanmaAbort abort = linkAbort(client, link);
  abort.flags[2] = nullptr;
  while (!link->stop.load() && !client->destroyed.load()) {
    DanmaFrame frame;
    int rc = danma_frame_next(reader, &frame, &abort);
    if (rc == DANMA_READ_OK) {
      if (!link->stop.load()) link->handler(client, frame.type, frame.payload, frame.payloadSize);
      continue;
    }
    if (rc == DANMA_READ_ABORTED) break;
    // The peer closed the link, fell silent, or its byte stream can no longer be trusted: the
    // link is dead. Report it unless we are closing it ourselves.
    char why[128];
    if (rc == DANMA_READ_BAD_LENGTH)
      snprintf(why, sizeof why, "unreadable stream: a frame length of %u, outside 8..%u", reader->refusedLength,
               reader->maxLength);
    else
      snprintf(why, sizeof why, "%s", rc == DANMA_READ_IDLE     ? "nothing received on either link for three keep-alive intervals"
                                      : rc == DANMA_READ_CLOSED ? "closed by the server"
                                                                : "unreadable stream");
    endLink(link, why);
    break;
  }
  delete reader;
}

void* danma_main_recv_thread(void* link) {
  danma_recv_loop(static_cast<DanmaConnection*>(link));
  return nullptr;
}

void* danma_group_recv_thread(void* link) {
  danma_recv_loop(static_cast<DanmaConnection*>(link));
  return nullptr;
}

// The entry after `count` "id@=" markers of the unescaped list, or null.
static const char* serverEntry(const char* entries, int index) {
  const char* entry = entries;
  for (int i = 0; i <= index && entry; ++i) entry = strstr(i == 0 ? entry : entry + 4, "id@=");
  return entry;
}

static DanmaServerEntry readServerEntry(const char* entry) {
  DanmaServerEntry server{};
  server.id = danma_record_get_int(entry, "id@=");
  server.nr = danma_record_get_int(entry, "nr@=");
  server.ml = danma_record_get_int(entry, "ml@=");
  server.port = danma_record_get_int(entry, "port@=");
  danma_record_get_string(entry, "ip@=", server.ip);
  return server;
}

static void readServerList(DanmaClient* client, const char* payload) {
  client->serverListRid = danma_record_get_int(payload, "rid@=");
  const char* list = strstr(payload, "list@=");
  if (!list) return;
  int count = 0;
  char* entries = danma_record_unescape_list(list + 6, &count);
  if (!entries) return;
  if (count > 0) {
    srand(static_cast<unsigned>(time(nullptr)));
    int pick = rand() % count;
    const char* entry = serverEntry(entries, pick);
    if (entry && count > 1) {
      // Logins within one second draw the same entry: one whose link has just failed gives way
      // to the next, so a dead entry cannot hold every attempt of a round.
      DanmaServerEntry failed;
      {
        DanmaLock lock(&client->failedGroupLock);
        failed = client->failedGroup;
      }
      DanmaServerEntry drawn = readServerEntry(entry);
      if (drawn.port == failed.port && strcmp(drawn.ip, failed.ip) == 0 && (failed.port || failed.ip[0])) {
        const char* next = serverEntry(entries, (pick + 1) % count);
        if (next) entry = next;
      }
    }
    if (entry) {
      client->chosenServer = readServerEntry(entry);
      client->serverCount = count;
    }
  }
  free(entries);
}

void danma_main_on_frame(DanmaClient* client, int type, const char* payload, size_t size) {
  if (type != kDanmaTypeFromServer || client->destroyed.load() || client->main.stop.load()) return;
  char name[24] = {0};
  danma_record_get_type(payload, name);
  if (client->main.login.load() != 2 && !startsWith(name, "loginres") && !startsWith(name, "error")) return;
  if (startsWith(name, "loginres")) {
    client->main.keepAlivesUnanswered.store(0);
    client->main.login.store(2);
    client->userid.store(danma_record_get_int(payload, "userid@="));
    client->roomgroup.store(danma_record_get_int(payload, "roomgroup@="));
    client->pg.store(danma_record_get_int(payload, "pg@="));
    danma_record_get_string(payload, "username@=", client->loginName);
    danma_push_message(client, payload, size, kDanmaMainCode);
  } else if (startsWith(name, "msgrepeaterlist")) {
    readServerList(client, payload);
    danma_start_group_link(client);
  } else if (startsWith(name, "setmsggroup")) {
    danma_client_set_group(client, danma_record_get_int(payload, "rid@="), danma_record_get_int(payload, "gid@="));
    danma_send_joingroup(client);
  } else if (startsWith(name, "adminnotify")) {
    client->roomgroup.store(danma_record_get_int(payload, "rg@="));
    danma_push_message(client, payload, size, kDanmaMainCode);
  } else if (startsWithAny(name, kMainForwarded)) {
    // However late, an answer shows the server alive: the count of unanswered ones starts anew.
    if (startsWith(name, "keeplive")) client->main.keepAlivesUnanswered.store(0);
    danma_push_message(client, payload, size, kDanmaMainCode);
  }
}

void danma_group_on_frame(DanmaClient* client, int type, const char* payload, size_t size) {
  if (type != kDanmaTypeFromServer || client->destroyed.load() || client->group.stop.load()) return;
  char name[24] = {0};
  danma_record_get_type(payload, name);
  if (client->group.login.load() != 2 && !startsWith(name, "loginres") && !startsWith(name, "error")) return;
  if (startsWith(name, "loginres")) {
    client->group.login.store(2);
    {
      DanmaLock lock(&client->failedGroupLock);
      client->failedGroup = DanmaServerEntry{};
    }
    danma_send_joingroup(client);
    danma_push_message(client, payload, size, kDanmaGroupCode);
  } else if (startsWith(name, "keeplive")) {
    return;
  } else if (startsWith(name, "chatmessage") || startsWith(name, "chatmsg")) {
    int rg = client->roomgroup.load();
    if (!(rg == 2 || rg == 4 || rg == 5 || client->pg.load() == 5))
      danma_push_message(client, payload, size, kDanmaGroupCode);
  } else if (startsWithAny(name, kGroupForwarded)) {
    danma_push_message(client, payload, size, kDanmaGroupCode);
  }
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

// True when the main link is logged in and its keep-alive goes out; a link whose last
// keep-alives in a row all went unanswered ends here instead. Under the client mutex, so a reset
// in between cannot hand the end to the next login's link.
static bool mainKeepAliveDue(DanmaClient* client) {
  DanmaLock lock(&client->mutex);
  if (client->main.login.load() != 2) return false;
  const int unanswered = client->main.keepAlivesUnanswered.load();
  if (unanswered < kDanmaUnansweredKeepAliveLimit) return true;
  char why[96];
  snprintf(why, sizeof why, "%d keep-alives in a row unanswered", unanswered);
  endLink(&client->main, why);
  return false;
}

void* danma_keepalive_thread(void* argument) {
  DanmaClient* client = static_cast<DanmaClient*>(argument);
  uint64_t epoch;
  int64_t passes = 0;  // of the current cadence
  {
    DanmaLock lock(&client->mutex);
    epoch = client->keepaliveEpoch;
  }
  while (!client->destroyed.load()) {
    if (client->group.login.load() == 2) {
      unsigned char* frame = nullptr;
      size_t length = danma_build_mrkl(&frame);
      if (length) {
        danma_connection_send(&client->group, frame, length, true);
        danma_free_frame(&frame);
      }
    }
    if (mainKeepAliveDue(client)) {
      unsigned char* frame = nullptr;
      size_t length = danma_build_keeplive(client, &frame);
      if (length) {
        // Counted before it goes out: an answer can be read before the send returns.
        client->main.keepAlivesUnanswered.fetch_add(1);
        danma_connection_send(&client->main, frame, length, true);
        danma_free_frame(&frame);
      }
    }
    bool loginMissing = false, mainIn = false;
    {
      DanmaLock lock(&client->mutex);
      // Every reset begins a new cadence and counts as its first pass (one that came during the
      // sends above takes this pass's place), so the next keep-alive and the watchdog come one
      // interval after the re-login, not at whatever point of the old cadence it fell.
      if (epoch != client->keepaliveEpoch) {
        epoch = client->keepaliveEpoch;
        passes = 0;
      }
      if (passes == 1) {
        mainIn = client->main.login.load() == 2;
        loginMissing = !(mainIn && client->group.login.load() == 2);
      }
      client->keepalivePasses.store(++passes);
    }
    // Outside the lock: the push may wait for room in the queue, and a reset (on the thread that
    // empties it) takes the lock.
    if (loginMissing) danma_push_error(client, "444/", mainIn ? kDanmaGroupCode : kDanmaMainCode);
    int64_t deadline = danma_monotonic_ns() + danma_keepalive_interval_ns();
    client->nextKeepaliveNs.store(deadline);
    DanmaLock lock(&client->mutex);
    for (;;) {
      while (!client->destroyed.load() && !client->keepaliveWake.exchange(0) && epoch == client->keepaliveEpoch &&
             danma_monotonic_ns() < deadline)
        danma_cond_timedwait(&client->condition, &client->mutex, deadline);
      if (client->destroyed.load() || epoch == client->keepaliveEpoch) break;
      epoch = client->keepaliveEpoch;
      passes = 1;
      client->keepalivePasses.store(passes);
      deadline = danma_monotonic_ns() + danma_keepalive_interval_ns();
      client->nextKeepaliveNs.store(deadline);
    }
  }
  return nullptr;
}

int64_t danma_client_main_deadline_ns(DanmaClient* client) {
  const int64_t interval = danma_keepalive_interval_ns();
  const int64_t received = std::max(client->main.lastReceiveNs.load(), client->group.lastReceiveNs.load());
  const int64_t passes = std::max(0, kDanmaUnansweredKeepAliveLimit - client->main.keepAlivesUnanswered.load());
  return std::min(received + danma_main_idle_limit_ns(), client->nextKeepaliveNs.load() + passes * interval);
}

// ---------------------------------------------------------------------------------------------
// Requests

void danma_client_send_chat(DanmaClient* client, const char* content) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_chatmessage(content, 0, frame); }, "5000/");
}

void danma_client_send_chat_cmt(DanmaClient* client, const char* content) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_chatmessage_cmt(content, frame); }, "5000/");
}

void danma_client_send_gift_query(DanmaClient* client, const char* gfid) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_sgq(gfid, frame); }, "5001/");
}

void danma_client_send_stream_status(DanmaClient* client, const DanmaStreamStatus* status) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_ssr(status, frame); }, nullptr);
}

void danma_client_request_online_gift(DanmaClient* client) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_reqog(client->userid.load(), frame); }, nullptr);
}

void danma_client_query_rank_list(DanmaClient* client, int et) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_qrl(client->main.roomId.load(), et, frame); }, nullptr);
}

bool danma_client_report_chat(DanmaClient* client, const char* suid, const char* chatmsgid) {
  if (!mainReady(client)) return false;
  return sendRequest(client, [&](unsigned char** frame) { return danma_build_chatmsgrep(suid, chatmsgid, client->main.roomId.load(), frame); }, nullptr, true);
}

void danma_client_set_admin(DanmaClient* client, const char* userid, int group) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_setadminreq(userid, group, frame); }, nullptr);
}

void danma_client_block_user(DanmaClient* client, const char* userid, const char* blacktype,
                             const char* limittime) {
  if (!mainReady(client)) return;
  sendRequest(client, [&](unsigned char** frame) { return danma_build_blackreq(userid, blacktype, limittime, frame); }, nullptr);
}
