#pragma once
// The chat's lines for the state of the danmaku connection: the manager reports every failed
// attempt and every login, but a person wants one notice while the chat is down and one line
// when it is back. The back line comes as soon as chat flows again after an outage. Once it is
// shown, any later failure is a new outage with its own notice (a session that flowed and then
// died before it lasted included), so the newest line never says "back" over a dead chat. A
// session that lasts ends the outage without a second back line. Not thread-safe: one owner
// calls it from one thread at a time.

class ZVDanmuConnectionNotice {
 public:
  static constexpr const char* kSuccessText = "弹幕连接成功";
  static constexpr const char* kFailureText = "弹幕连接失败,正在重连中...";
  static constexpr const char* kBackText = "弹幕连接已恢复";

  // A login whose links both answered: the success line, nothing inside an outage.
  const char* onSuccess() { return state_ == State::Up ? kSuccessText : nullptr; }
  // Chat flows again: the back line, once an outage.
  const char* onChatBack() {
    if (state_ != State::Down) return nullptr;
    state_ = State::BackShown;
    return kBackText;
  }
  // A session that outlasted its faults ends the outage: the back line if chat has not shown it.
  const char* onLasted() {
    const char* text = state_ == State::Down ? kBackText : nullptr;
    state_ = State::Up;
    return text;
  }
  // A failed attempt: the notice at the first of an outage (also right after the back line:
  // the chat is down again), null for the rest of it.
  const char* onFailure() {
    if (state_ == State::Down) return nullptr;
    state_ = State::Down;
    return kFailureText;
  }
  // A stop ends the outage with it; the next start begins afresh.
  void onDisconnect() { state_ = State::Up; }

 private:
  enum class State { Up, Down, BackShown };
  State state_ = State::Up;
};
