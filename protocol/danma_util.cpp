/*
 * Holds the process-wide context and function table, and implements each slot. Init stores the
 * credentials; connect makes a client, logs it in and starts the dispatcher; disconnect stops and
 * joins the dispatcher and then destroys the client. A shared clientLock guards every use of the
 * client against its making and destruction. lifecycleLock and the disconnects counter let a
 * connect notice a disconnect that began after it made its client. The dispatcher thread pops
 * batches from the client's queue and hands each message to the current callback, skipping the
 * ones a stop made stale.
 */
#include "protocol/danma_util.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "protocol/danma_client.h"
#include "protocol/danma_messages.h"
#include "protocol/danma_settings.h"
#include "protocol/danma_sign.h"
#include "protocol/danma_signature.h"

namespace {

// Made once by sharedUtil and freed only by destroy; context() reads gContext without a lock.
DanmaFunctionTable* gTable = nullptr;
DanmaContext* gContext = nullptr;
std::once_flag gOnce;

// Copies at most size-1 bytes and zero-fills the rest, so the field is always terminated: a
// 300-byte text in a 256-byte field keeps 255 bytes and one zero.
void copyField(char* field, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), n);
  memset(field + n, 0, size - n);
}

std::mutex gCallbackLock;
// Held through a shared_ptr, so the dispatcher can finish a call to a callback that
// danma_set_callback has meanwhile replaced.
std::shared_ptr<const DanmaMessageBlock> gCallback;
// Raised with every new callback, so the dispatcher takes the lock only when it changed.
std::atomic<uint64_t> gCallbackVersion{0};
// The queue's stop count of the batch the dispatcher is delivering from.
thread_local uint32_t tDeliveryGeneration = 0;

// Each pop passes back the batch just walked as `finished` and receives the next one;
// danma_queue_release gets the last batch once the loop ends on dispatcherStop.
void* dispatcherThread(void* argument) {
  DanmaContext* context = static_cast<DanmaContext*>(argument);
  DanmaClient* client = context->client;
  // With no client, or a stop already raised, the thread ends before touching the queue.
  if (!client || context->dispatcherStop.load()) return nullptr;
  // This value is never a real version, so the first message always loads the callback.
  constexpr uint64_t kNotTaken = UINT64_MAX;
  std::shared_ptr<const DanmaMessageBlock> callback;
  uint64_t callbackVersion = kNotTaken;
  std::string text;  // reused, so a delivery allocates nothing
  DanmaMessage* finished = nullptr;
  do {
    DanmaMessage* batch = nullptr;
    uint32_t generation = 0;
    int rc = danma_queue_pop_all(&client->queue, &batch, &generation, &context->dispatcherStop, finished);
    finished = batch;
    // In a do-while, continue goes to the stop test rather than straight to another pop.
    if (rc != 0) continue;
    for (DanmaMessage* message = batch; message; message = message->next) {
      // What a stop (reset or disconnect) dropped in the queue is not delivered from the batch either.
      if (!context->dispatcherStop.load() && !danma_queue_is_stale(&client->queue, generation)) {
        // Comparing versions lets most messages skip the lock; it is taken only after
        // danma_set_callback bumped the count.
        if (gCallbackVersion.load() != callbackVersion) {
          std::lock_guard lock(gCallbackLock);
          callback = gCallback;
          callbackVersion = gCallbackVersion.load();
        }
        // `*callback` is false for an empty function; such messages are still marked delivered
        // below.
        if (callback && *callback) {
          tDeliveryGeneration = generation;
          text.assign(message->payload, message->length);
          // held is 1 exactly while the callback runs for this message.
          client->queue.held.store(1);
          (*callback)(message->code, text);
          client->queue.held.store(0);
        }
      }
      // Every message in the batch is reported, whether it was delivered or skipped.
      danma_queue_delivered(&client->queue, generation);
    }
    // Neither a replaced callback nor the text of a long message is kept while the queue is idle.
    callback.reset();
    callbackVersion = kNotTaken;
    // A buffer grown past 4096 bytes, say by a 10000-byte message, is freed; a smaller one keeps
    // its capacity for the next batch.
    if (text.capacity() > 4096) std::string().swap(text);
  } while (!context->dispatcherStop.load());
  danma_queue_release(&client->queue, finished);
  return nullptr;
}

// The texts of a status dictionary: strings as they are, numbers as their decimal text.
std::string jsonText(const platform::Json& status, const char* key) {
  // Nulls, arrays and nested objects give empty text, as does a missing key; 5 gives "5" and true
  // gives "true".
  if (!status.is_object()) return {};
  auto it = status.find(key);
  if (it == status.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return it->dump();
  return {};
}

template <size_t N>
void putText(char (&field)[N], const std::string& text, size_t limit) {
  // The copy keeps the shorter of `limit` and N-1 bytes and always terminates: with N 64 and limit
  // 64, a 100-byte text keeps 63 bytes.
  size_t n = text.size() < limit ? text.size() : limit;
  if (n > N - 1) n = N - 1;
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Runs `use` with the live client under the shared lock; -1 without one.
template <class Use>
int withClient(Use use) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return -1;
  // The shared lock is held through the whole use, so the client cannot be destroyed mid-call; the
  // result is 0 whatever the call inside did.
  std::shared_lock lock(context->clientLock);
  if (!context->client) return -1;
  use(context->client);
  return 0;
}

}  // namespace

void danma_set_callback(DanmaMessageBlock block) {
  // The copy is built before the lock is taken, so the lock covers only the swap; the version is
  // bumped after the store, so the dispatcher sees the new callback.
  auto copy = std::make_shared<const DanmaMessageBlock>(std::move(block));
  std::lock_guard lock(gCallbackLock);
  gCallback = std::move(copy);
  gCallbackVersion.fetch_add(1);
}

int danma_init(const std::string& username, const std::string& password, int roomId, const std::string& deviceId,
               int ct, int envFlag, int aver) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return -1;
  std::unique_lock lock(context->clientLock);
  // Refused while a client exists, so the credentials never change under a live client.
  if (context->client) return -1;
  copyField(context->username, sizeof context->username, username);
  copyField(context->password, sizeof context->password, password);
  copyField(context->deviceId, sizeof context->deviceId, deviceId);
  memset(context->eid, 0, sizeof context->eid);
  context->roomId = roomId;
  context->ct = ct;
  context->envFlag = envFlag;
  context->aver = aver;
  // eid is cleared before danma_device_signature receives it together with deviceId, ct and
  // envFlag.
  danma_device_signature(context->deviceId, context->eid, nullptr, ct, envFlag);
  return 0;
}

int danma_connect(const std::string& ip, int port) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context || ip.empty()) return -1;
  DanmaClient* client = nullptr;
  uint64_t era;
  {
    std::unique_lock lock(context->clientLock);
    std::lock_guard life(context->lifecycleLock);
    // A second connect, a dispatcher still running or a disconnect in progress makes this fail
    // with no client made.
    if (context->client || context->dispatcher.running || context->disconnecting) return -1;
    if (danma_client_create(context, nullptr) != DANMA_OK) return -1;
    client = context->client;
    // This count lets later checks tell whether a disconnect started after this client was made.
    era = context->disconnects;
    danma_client_set_params(client, ip.c_str(), port, context->ct, context->envFlag, context->aver,
                            context->deviceId);
  }
  // True while no disconnect has begun since the client was made.
  auto undisturbed = [&] {
    std::lock_guard life(context->lifecycleLock);
    return context->disconnects == era && !context->disconnecting;
  };
  // Login runs under the shared lock only, so a disconnect can raise its flags meanwhile but
  // cannot destroy the client until this lock is dropped.
  std::shared_lock lock(context->clientLock);
  // A disconnect between the two locks owns the client now (it may already be freed).
  if (!undisturbed()) return -1;
  // Started before the connect, so a quick "loginres" is never dropped.
  danma_queue_start(&client->queue);
  bool loggedIn = danma_client_login(client, context->username, context->password, context->roomId) == DANMA_OK;
  if (context->lifecycleHook) context->lifecycleHook("connect.loggedIn");
  if (loggedIn) {
    std::lock_guard life(context->lifecycleLock);
    // Re-checked under the lock that disconnect holds while it takes the dispatcher, so a
    // disconnect either sees this dispatcher running or is seen here.
    if (context->disconnects == era && !context->disconnecting) {
      // Clears the stop left by an earlier disconnect; without this, the new dispatcher would
      // return at once.
      context->dispatcherStop.store(0);
      if (danma_thread_create(&context->dispatcher, dispatcherThread, context) == 0) return 0;
    }
  }
  // Nothing is delivered; the client stays allocated for the next disconnect to free.
  danma_queue_stop(&client->queue);
  if (loggedIn) {
    // Only a login that succeeded leaves connections open here; they are closed under the client's
    // mutex after closing is raised.
    client->closing.store(1);
    DanmaLock clientMutex(&client->mutex);
    danma_connection_close(&client->main);
    danma_connection_close(&client->group);
  }
  return -1;
}

int danma_reconnect(const std::string& ip, int port) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return -1;
  std::shared_lock lock(context->clientLock);
  DanmaClient* client = context->client;
  // A disconnect that has begun is never undone by a re-login from inside the callback.
  if (!client || context->dispatcherStop.load() || client->closing.load()) return -1;
  danma_client_set_params(client, ip.c_str(), port, context->ct, context->envFlag, context->aver,
                          context->deviceId);
  // The stop flag is passed in, so a disconnect raised during the reset can cut it short.
  return danma_client_reset(client, &context->dispatcherStop) == DANMA_OK ? 0 : -1;
}

int danma_disconnect() {
  DanmaContext* context = _DanmaUtil::context();
  // Without a context there is nothing to end, and this counts as success.
  if (!context) return 0;
  std::lock_guard one(context->disconnectLock);
  DanmaThread dispatcher;
  {
    std::lock_guard life(context->lifecycleLock);
    // Counting and flagging before anything else lets a connect in progress see this disconnect at
    // its next check.
    ++context->disconnects;
    context->disconnecting = true;
    context->dispatcherStop.store(1);
    // The handle is moved out under the lock, so no connect can start or use the same dispatcher
    // while this one is joined.
    dispatcher = std::move(context->dispatcher);
  }
  if (context->lifecycleHook) context->lifecycleHook("disconnect.begun");
  {
    std::shared_lock lock(context->clientLock);
    if (context->client) {
      context->client->closing.store(1);
      // A running dispatcher gets its queue stopped; otherwise the queue is only woken.
      if (dispatcher.running)
        danma_queue_stop(&context->client->queue);
      else
        danma_queue_wake(&context->client->queue);
    }
  }
  // The join comes before the destroy, because the dispatcher reads context->client without
  // clientLock.
  danma_thread_join(&dispatcher);
  {
    std::unique_lock lock(context->clientLock);
    // The exclusive lock waits for every shared holder, including a connect still logging in and
    // pending requests.
    if (context->client) danma_client_destroy(context);
  }
  std::lock_guard life(context->lifecycleLock);
  // Cleared last, so a new connect can begin only once the old client is gone.
  context->disconnecting = false;
  return 0;
}

int danma_send_chat(const std::string& content) {
  // withClient returns 0 whenever a client exists, whatever the send did.
  return withClient([&](DanmaClient* client) { danma_client_send_chat(client, content.c_str()); });
}

int danma_send_chat_cmt(const std::string& content) {
  return withClient([&](DanmaClient* client) { danma_client_send_chat_cmt(client, content.c_str()); });
}

int danma_send_gift_query(const std::string& gfid) {
  return withClient([&](DanmaClient* client) { danma_client_send_gift_query(client, gfid.c_str()); });
}

int danma_request_online_gift() {
  return withClient([&](DanmaClient* client) { danma_client_request_online_gift(client); });
}

int danma_query_rank_list(int et) {
  return withClient([&](DanmaClient* client) { danma_client_query_rank_list(client, et); });
}

int danma_send_stream_status(const platform::Json& status) {
  DanmaContext* context = _DanmaUtil::context();
  return withClient([&](DanmaClient* client) {
    DanmaStreamStatus record{};
    putText(record.uid, jsonText(status, "uid"), 64);
    putText(record.rid, jsonText(status, "rid"), 64);
    putText(record.ec, jsonText(status, "ec"), 32);
    putText(record.surl, jsonText(status, "surl"), 255);
    putText(record.cdn, jsonText(status, "cdn"), 32);
    putText(record.isp2p, jsonText(status, "isp2p"), 32);
    putText(record.did, jsonText(status, "did"), 64);
    putText(record.ps, jsonText(status, "ps"), 32);
    putText(record.ct, jsonText(status, "ct"), 32);
    // eid comes from the context, not from the status dictionary.
    putText(record.eid, std::string(context->eid), 64);
    record.aver = context->aver;
    // ps may be the text "2..." or the number 2, which dumps as "2"; vbw is then cut to 63 bytes
    // before it is stored.
    if (record.ps[0] == '2' && status.is_object() && status.contains("vbw")) {
      std::string vbw = jsonText(status, "vbw");
      if (vbw.size() > 63) vbw.resize(63);
      danma_client_set_vbw(client, vbw.c_str());
    }
    danma_client_send_stream_status(client, &record);
  });
}

int danma_set_admin(const std::string& userId, int group) {
  return withClient([&](DanmaClient* client) { danma_client_set_admin(client, userId.c_str(), group); });
}

int danma_report_chat(const std::string& suid, const std::string& chatMsgId) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return -1;
  // Called from a screen: a client being made or destroyed is not waited for.
  std::shared_lock lock(context->clientLock, std::try_to_lock);
  if (!lock.owns_lock() || !context->client) return -1;
  // The client's result counts only when it is true.
  return danma_client_report_chat(context->client, suid.c_str(), chatMsgId.c_str()) ? 0 : -1;
}

// thread_local: only the dispatcher thread sets it, so any other thread reads 0.
uint32_t danma_delivery_generation() { return tDeliveryGeneration; }

uint32_t danma_generation() {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return 0;
  std::shared_lock lock(context->clientLock);
  return context->client ? danma_queue_generation(&context->client->queue) : 0;
}

bool danma_links_up(uint32_t login) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return false;
  std::shared_lock lock(context->clientLock);
  DanmaClient* client = context->client;
  // Both links must report login state 2, and the queue's generation must match the login asked
  // about.
  return client && !client->destroyed.load() && danma_queue_generation(&client->queue) == login &&
         client->main.login.load() == 2 && client->group.login.load() == 2;
}

bool danma_main_idle_state(uint32_t login, int64_t* untilIdleNs, int64_t* receiptStamp) {
  DanmaContext* context = _DanmaUtil::context();
  if (!context) return false;
  std::shared_lock lock(context->clientLock);
  DanmaClient* client = context->client;
  if (!client || client->destroyed.load() || danma_queue_generation(&client->queue) != login ||
      client->main.login.load() != 2)
    return false;
  // With the deadline 3 s away and an idle limit of 30 s, *untilIdleNs is 3 s; a deadline already
  // past gives 0.
  int64_t left = danma_client_main_deadline_ns(client) - danma_monotonic_ns();
  if (untilIdleNs) *untilIdleNs = std::clamp<int64_t>(left, 0, danma_main_idle_limit_ns());
  if (receiptStamp) *receiptStamp = client->main.lastReceiveNs.load();
  return true;
}

int danma_block_user(const std::string& userId, const std::string& blackType, const std::string& limitTime) {
  return withClient([&](DanmaClient* client) {
    danma_client_block_user(client, userId.c_str(), blackType.c_str(), limitTime.c_str());
  });
}

std::string danma_version() { return "2.2.0"; }

const DanmaFunctionTable* _DanmaUtil::sharedUtil() {
  // The context and the table are built together on the first call, even if several threads race
  // to make it.
  std::call_once(gOnce, [] {
    gContext = new DanmaContext();
    gTable = new DanmaFunctionTable{
        danma_set_callback,      danma_init,          danma_connect,           danma_reconnect,
        danma_disconnect,        danma_send_chat,     danma_send_chat_cmt,     danma_send_gift_query,
        danma_request_online_gift, danma_query_rank_list, danma_send_stream_status, danma_set_admin,
        danma_report_chat,       danma_block_user,    danma_sign_query,        danma_decrypt,
        danma_encrypt,           danma_version,
    };
  });
  return gTable;
}

// sharedUtil returns null from now on, because gOnce has already run and is never rebuilt.
void _DanmaUtil::destroy() {
  delete gTable;
  gTable = nullptr;
  delete gContext;
  gContext = nullptr;
}

DanmaContext* _DanmaUtil::context() { return gContext; }
