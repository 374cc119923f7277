#pragma once
// The chat's lines for the state of the danmaku connection: the manager reports every failed
// attempt and every login, but a person wants one notice while the chat is down and one line
// when it is back. A broadcast (a start until its stop) says "connected" once, the first time its
// chat is up (both links logged in, chat that flows or a session that lasted, whichever comes
// first), also after failures before it: chat that never was up has not come back. After that
// the back line comes as soon as chat flows again after an outage. Once it is shown, any later
// failure is a new outage with its own notice (a session that flowed and then died before it
// lasted included), so the newest line never says "back" over a dead chat. A session that lasts
// ends the outage without a second back line. Not thread-safe: one owner calls it from one
// thread at a time.

class ZVDanmuConnectionNotice {
 public:
  static constexpr const char* kSuccessText = "弹幕连接成功";
  static constexpr const char* kFailureText = "弹幕连接失败,正在重连中...";
  static constexpr const char* kBackText = "弹幕连接已恢复";

  // A login whose links both answered: the success line at the broadcast's first, nothing after
  // (a login answered twice included; within an outage the chat's return says it).
  const char* onSuccess() { return everUp_ ? nullptr : up(); }
  // Chat flows again: the back line, once an outage (the success line while the broadcast's
  // chat was never up).
  const char* onChatBack() {
    if (!everUp_) return up();
    if (!down_) return nullptr;
    down_ = false;
    return kBackText;
  }
  // A session that outlasted its faults ends the outage: the back line if chat has not shown it.
  const char* onLasted() { return onChatBack(); }
  // A failed attempt: the notice at the first of an outage (also right after the back line:
  // the chat is down again), null for the rest of it.
  const char* onFailure() {
    if (down_) return nullptr;
    down_ = true;
    return kFailureText;
  }
  // A stop ends the broadcast: the next start begins afresh.
  void onDisconnect() { down_ = everUp_ = false; }

 private:
  const char* up() {
    everUp_ = true;
    down_ = false;
    return kSuccessText;
  }
  bool down_ = false;    // a failure was shown and no line since says the chat is up
  bool everUp_ = false;  // this broadcast's chat has been up
};
