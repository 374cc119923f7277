#pragma once
// The fourteen outgoing messages, each built from a constant template of records. Every
// builder returns the frame length (0 and no frame on failure) and hands the frame out through
// its last argument; release it with danma_free_frame.

#include <cstddef>

#include "protocol/danma_frame.h"

struct DanmaClient;

// The stream-status record of "ssr".
struct DanmaStreamStatus {
  char uid[65];
  char rid[65];
  char ec[33];
  char surl[256];
  char cdn[33];
  char isp2p[33];
  char did[65];
  char ps[33];
  char ct[33];
  char eid[65];
  int aver;
};

constexpr const char* kDanmaLoginVersion = "20150331";

size_t danma_build_loginreq_main(DanmaClient* client, unsigned char** frame);
size_t danma_build_loginreq_group(DanmaClient* client, unsigned char** frame);
size_t danma_build_keeplive(DanmaClient* client, unsigned char** frame);
size_t danma_build_mrkl(unsigned char** frame);
size_t danma_build_joingroup(int rid, int gid, unsigned char** frame);
size_t danma_build_sgq(const char* gfid, unsigned char** frame);
size_t danma_build_ssr(const DanmaStreamStatus* status, unsigned char** frame);
size_t danma_build_reqog(int uid, unsigned char** frame);
size_t danma_build_qrl(int rid, int et, unsigned char** frame);
size_t danma_build_chatmessage(const char* content, int col, unsigned char** frame);
size_t danma_build_chatmessage_cmt(const char* content, unsigned char** frame);
size_t danma_build_setadminreq(const char* userid, int group, unsigned char** frame);
size_t danma_build_chatmsgrep(const char* suid, const char* chatmsgid, int rid, unsigned char** frame);
size_t danma_build_blackreq(const char* userid, const char* blacktype, const char* limittime,
                            unsigned char** frame);

// rt ("%lld" of the current time) and ver ("%d%02d%02d" of 2015, 3, 31) for the main login.
void danma_login_time_fields(char rt[32], char ver[16]);
