#pragma once
// The chat's lines for the state of the danmaku connection: the manager reports every failed
// attempt and every login, but a person wants one notice while the chat is down and one line
// when it is back. After an outage the chat is back only once a session has lasted: a login
// that the server drops again a few seconds later is still the same outage. Not thread-safe:
// one owner calls it from one thread at a time.

class ZVDanmuConnectionNotice {
 public:
  static constexpr const char* kSuccessText = "弹幕连接成功";
  static constexpr const char* kFailureText = "弹幕连接失败,正在重连中...";
  static constexpr const char* kBackText = "弹幕连接已恢复";

  // A login whose links both answered: the success line, nothing inside an outage.
  const char* onSuccess() { return down_ ? nullptr : kSuccessText; }
  // A session that outlasted its faults: the back line after an outage, else nothing.
  const char* onLasted() {
    const char* text = down_ ? kBackText : nullptr;
    down_ = false;
    return text;
  }
  // A failed attempt: the notice at the first of an outage, null for the rest of it.
  const char* onFailure() {
    const char* text = down_ ? nullptr : kFailureText;
    down_ = true;
    return text;
  }
  // A stop ends the outage with it; the next start begins afresh.
  void onDisconnect() { down_ = false; }

 private:
  bool down_ = false;
};
