#pragma once
// One message the protocol library delivered: its link code and its record text, carried from
// the library's callback to the danmaku manager.

#include <optional>
#include <string>

constexpr int kZVDanmuMainLink = 100;
constexpr int kZVDanmuGroupLink = 101;

class ZVDanmuSocketMessage {
 public:
  // The text is missing when the library delivered no string for the payload.
  ZVDanmuSocketMessage(int type, std::optional<std::string> data) : type_(type), data_(std::move(data)) {}
  static ZVDanmuSocketMessage initWithMessage(int type, std::optional<std::string> data) {
    return ZVDanmuSocketMessage(type, std::move(data));
  }

  int type() const { return type_; }
  const std::optional<std::string>& data() const { return data_; }

 private:
  int type_;
  std::optional<std::string> data_;
};
