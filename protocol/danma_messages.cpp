/*
 * Builds each outgoing protocol message by copying a constant record template onto the stack,
 * filling the empty values from the client or the arguments, and passing the records to
 * danma_build_frame. The two login requests and the keep-alive read DanmaClient state, and the
 * main login and keep-alive also sign their fields with saltedDigest. Login builders zero their
 * record copies after framing so the credentials do not stay on the stack. The other builders take
 * only plain arguments and touch no shared state.
 */
#include "protocol/danma_messages.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "protocol/danma_client.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_md5.h"

namespace {

// N is deduced from the array type, so the record count passed to danma_build_frame always matches
// the array that was filled.
template <size_t N>
size_t build(const DanmaRecord (&records)[N], unsigned char** frame) {
  return danma_build_frame(records, N, frame);
}

void setInt(DanmaRecord& record, long long value) {
  // snprintf bounds the decimal text to the record's value buffer.
  snprintf(record.value, sizeof record.value, "%lld", value);
}

void setText(DanmaRecord& record, const char* text, size_t limit) { danma_record_set_value(&record, text, limit); }

// MD5 hex of a + salt + b, the concatenation bounded to 255 bytes.
void saltedDigest(const char* a, DanmaHidden salt, const char* b, char out[33]) {
  char saltText[256];
  danma_hidden_value(salt, saltText);
  char input[256];
  // snprintf returns the length the full concatenation would have had, not what fit in the buffer.
  int n = snprintf(input, sizeof input, "%s%s%s", a, saltText, b);
  // Clamps to the bytes actually written: with a of 10, salt of 20 and b of 250 bytes, n is 280
  // and only 255 are hashed; a negative n (encoding error) hashes nothing.
  size_t length = n < 0 ? 0 : (n > 255 ? 255 : static_cast<size_t>(n));
  danma_md5_hex(reinterpret_cast<const unsigned char*>(input), length, out);
  // Both buffers held salt text, so they are wiped before returning.
  memset(saltText, 0, sizeof saltText);
  memset(input, 0, sizeof input);
}

long long now() { return static_cast<long long>(time(nullptr)); }

// Field order here is the order on the wire; builders index these slots by position, so a
// reordering must be matched in the builder.
const DanmaRecord kLoginMain[] = {{"type", "loginreq"}, {"username", ""}, {"ct", ""},   {"password", ""},
                                  {"roomid", ""},       {"devid", ""},    {"rt", ""},   {"vk", ""},
                                  {"ver", ""},          {"aver", ""}};
const DanmaRecord kLoginGroup[] = {{"type", "loginreq"}, {"username", ""}, {"password", ""}, {"roomid", ""}};
const DanmaRecord kKeeplive[] = {{"type", "keeplive"}, {"tick", ""}, {"vbw", ""}, {"k", ""}};
const DanmaRecord kMrkl[] = {{"type", "mrkl"}};
const DanmaRecord kJoingroup[] = {{"type", "joingroup"}, {"rid", ""}, {"gid", ""}};
const DanmaRecord kSgq[] = {{"type", "sgq"}, {"gfid", ""}, {"num", "1"}};
const DanmaRecord kSsr[] = {{"type", "ssr"}, {"uid", ""},   {"rid", ""}, {"ec", ""},  {"surl", ""}, {"cdn", ""},
                            {"isp2p", ""},   {"did", ""},   {"ps", ""},  {"ct", ""},  {"eid", ""},  {"aver", ""}};
const DanmaRecord kReqog[] = {{"type", "reqog"}, {"uid", ""}};
const DanmaRecord kQrl[] = {{"type", "qrl"}, {"rid", ""}, {"et", ""}};
const DanmaRecord kChat[] = {{"type", "chatmessage"}, {"receiver", "0"}, {"content", ""}, {"scope", ""}, {"col", ""}};
const DanmaRecord kChatCmt[] = {
    {"type", "chatmessage"}, {"receiver", "0"}, {"content", ""}, {"scope", ""}, {"cmt", "3"}};
const DanmaRecord kSetAdmin[] = {{"type", "setadminreq"}, {"userid", ""}, {"group", ""}};
const DanmaRecord kChatRep[] = {{"type", "chatmsgrep"}, {"suid", ""}, {"chatmsgid", ""}, {"rid", ""}, {"ts", ""}};
const DanmaRecord kBlack[] = {{"type", "blackreq"}, {"userid", ""}, {"blacktype", ""}, {"limittime", ""}};

}  // namespace

// rt is the current time in seconds as decimal text; ver comes out as the same text as
// kDanmaLoginVersion.
void danma_login_time_fields(char rt[32], char ver[16]) {
  snprintf(rt, 32, "%lld", now());
  snprintf(ver, 16, "%d%02d%02d", 2015, 3, 31);
}

size_t danma_build_loginreq_main(DanmaClient* client, unsigned char** frame) {
  // Clearing the output first means every early return leaves no stale frame pointer.
  if (frame) *frame = nullptr;
  if (!client || !frame || client->destroyed.load()) return 0;
  DanmaRecord r[10];
  // The local array must have exactly as many records as the template, since memcpy copies sizeof
  // r bytes from it.
  memcpy(r, kLoginMain, sizeof r);
  const DanmaConnection& link = client->main;
  char rt[32], ver[16];
  danma_login_time_fields(rt, ver);
  setText(r[1], link.username, 32);
  setInt(r[2], client->ct);
  setText(r[3], link.password, 32);
  setInt(r[4], link.roomId.load());
  setText(r[5], link.deviceId, 63);
  setText(r[6], rt, 31);
  char vk[33];
  // vk signs rt and the device id with a salt chosen by envFlag: 0 selects the production salt,
  // any other value the test salt.
  saltedDigest(rt, client->envFlag == 0 ? DanmaHidden::LoginSaltProduction : DanmaHidden::LoginSaltTest,
               r[5].value, vk);
  setText(r[7], vk, 32);
  setText(r[8], ver, 15);
  setInt(r[9], link.aver);
  size_t n = build(r, frame);
  // Wipes the password and signature from the stack copy after the frame holds them.
  memset(r, 0, sizeof r);
  return n;
}

size_t danma_build_loginreq_group(DanmaClient* client, unsigned char** frame) {
  if (frame) *frame = nullptr;
  if (!client || !frame || client->destroyed.load()) return 0;
  DanmaRecord r[4];
  memcpy(r, kLoginGroup, sizeof r);
  setText(r[1], client->group.username, 32);
  setText(r[2], client->group.password, 32);
  setInt(r[3], client->group.roomId.load());
  size_t n = build(r, frame);
  memset(r, 0, sizeof r);
  return n;
}

size_t danma_build_keeplive(DanmaClient* client, unsigned char** frame) {
  if (frame) *frame = nullptr;
  // Unlike the login builders, only client and frame are checked here.
  if (!client || !frame) return 0;
  DanmaRecord r[4];
  memcpy(r, kKeeplive, sizeof r);
  setInt(r[1], now());
  // vbw is copied under the client's vbwLock, and the digest below uses that copy, not the client
  // field.
  danma_mutex_lock(&client->vbwLock);
  setText(r[2], client->vbw, 64);
  danma_mutex_unlock(&client->vbwLock);
  char k[33];
  // k signs the tick text and the copied vbw with an envFlag-chosen salt, the same scheme as the
  // main login's vk.
  saltedDigest(r[1].value,
               client->envFlag == 0 ? DanmaHidden::KeepliveSaltProduction : DanmaHidden::KeepliveSaltTest,
               r[2].value, k);
  setText(r[3], k, 32);
  return build(r, frame);
}

size_t danma_build_mrkl(unsigned char** frame) { return build(kMrkl, frame); }

size_t danma_build_joingroup(int rid, int gid, unsigned char** frame) {
  DanmaRecord r[3];
  memcpy(r, kJoingroup, sizeof r);
  setInt(r[1], rid);
  setInt(r[2], gid);
  return build(r, frame);
}

size_t danma_build_sgq(const char* gfid, unsigned char** frame) {
  DanmaRecord r[3];
  memcpy(r, kSgq, sizeof r);
  setText(r[1], gfid, 999);
  return build(r, frame);
}

size_t danma_build_ssr(const DanmaStreamStatus* s, unsigned char** frame) {
  if (frame) *frame = nullptr;
  if (!s) return 0;
  DanmaRecord r[12];
  memcpy(r, kSsr, sizeof r);
  setText(r[1], s->uid, 64);
  setText(r[2], s->rid, 64);
  setText(r[3], s->ec, 32);
  setText(r[4], s->surl, 255);
  setText(r[5], s->cdn, 32);
  setText(r[6], s->isp2p, 32);
  setText(r[7], s->did, 64);
  setText(r[8], s->ps, 32);
  setText(r[9], s->ct, 32);
  setText(r[10], s->eid, 64);
  setInt(r[11], s->aver);
  return build(r, frame);
}

size_t danma_build_reqog(int uid, unsigned char** frame) {
  DanmaRecord r[2];
  memcpy(r, kReqog, sizeof r);
  setInt(r[1], uid);
  return build(r, frame);
}

size_t danma_build_qrl(int rid, int et, unsigned char** frame) {
  DanmaRecord r[3];
  memcpy(r, kQrl, sizeof r);
  setInt(r[1], rid);
  setInt(r[2], et);
  return build(r, frame);
}

size_t danma_build_chatmessage(const char* content, int col, unsigned char** frame) {
  DanmaRecord r[5];
  // receiver keeps its template value; scope stays empty and only content and col are filled.
  memcpy(r, kChat, sizeof r);
  setText(r[2], content, 998);
  setInt(r[4], col);
  return build(r, frame);
}

size_t danma_build_chatmessage_cmt(const char* content, unsigned char** frame) {
  DanmaRecord r[5];
  // Same as the plain chat message, except the template fixes cmt and there is no col field.
  memcpy(r, kChatCmt, sizeof r);
  setText(r[2], content, 998);
  return build(r, frame);
}

size_t danma_build_setadminreq(const char* userid, int group, unsigned char** frame) {
  DanmaRecord r[3];
  memcpy(r, kSetAdmin, sizeof r);
  setText(r[1], userid, 64);
  setInt(r[2], group);
  return build(r, frame);
}

size_t danma_build_chatmsgrep(const char* suid, const char* chatmsgid, int rid, unsigned char** frame) {
  DanmaRecord r[5];
  memcpy(r, kChatRep, sizeof r);
  setText(r[1], suid, 64);
  setText(r[2], chatmsgid, 64);
  setInt(r[3], rid);
  // ts is the send time in seconds, filled at build time.
  setInt(r[4], now());
  return build(r, frame);
}

size_t danma_build_blackreq(const char* userid, const char* blacktype, const char* limittime,
                            unsigned char** frame) {
  DanmaRecord r[4];
  memcpy(r, kBlack, sizeof r);
  setText(r[1], userid, 64);
  setText(r[2], blacktype, 64);
  setText(r[3], limittime, 64);
  return build(r, frame);
}
