#pragma once
// What an API call hands its completion: the success flag, the message text (empty on
// success) and the payload, which is the answer's data as JSON, a model, a list of models,
// or on a server failure the whole ZVAPIResult; nothing when the request or the parse failed.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "foundation/api/json_model.h"

struct ZVAPIResult;

class ZVAPIData {
 public:
  ZVAPIData() = default;
  ZVAPIData(platform::Json json) : value_(std::move(json)) {}
  ZVAPIData(ZVModelPtr model) : value_(std::move(model)) {}
  ZVAPIData(std::vector<ZVModelPtr> models) : value_(std::move(models)) {}
  ZVAPIData(std::shared_ptr<ZVAPIResult> result) : value_(std::move(result)) {}

  bool isNil() const { return std::holds_alternative<std::monostate>(value_); }
  // The JSON payload, or nullptr when the payload is something else.
  const platform::Json* json() const { return std::get_if<platform::Json>(&value_); }
  bool isString() const { return json() && json()->is_string(); }
  std::string string() const { return isString() ? json()->get<std::string>() : std::string(); }

  ZVModelPtr model() const {
    auto p = std::get_if<ZVModelPtr>(&value_);
    return p ? *p : nullptr;
  }
  template <class M>
  std::shared_ptr<M> model() const {
    return std::dynamic_pointer_cast<M>(model());
  }
  const std::vector<ZVModelPtr>* models() const { return std::get_if<std::vector<ZVModelPtr>>(&value_); }
  template <class M>
  std::vector<std::shared_ptr<M>> modelsOf() const {
    std::vector<std::shared_ptr<M>> out;
    if (auto list = models()) {
      for (const auto& m : *list) {
        if (auto typed = std::dynamic_pointer_cast<M>(m)) out.push_back(typed);
      }
    }
    return out;
  }
  std::shared_ptr<ZVAPIResult> result() const {
    auto p = std::get_if<std::shared_ptr<ZVAPIResult>>(&value_);
    return p ? *p : nullptr;
  }

 private:
  std::variant<std::monostate, platform::Json, ZVModelPtr, std::vector<ZVModelPtr>,
               std::shared_ptr<ZVAPIResult>>
      value_;
};

// The parsed answer: error 0 is success.
struct ZVAPIResult {
  int error = 0;
  ZVAPIData data;
};

// (success, message, payload). The message of a refusal is the platform's reason as
// platformReason() made it: bounded and on one line, as every screen shows it. The three
// failure texts of the client:
using ZVAPIResponseBlock =
    std::function<void(bool success, const std::string& message, const ZVAPIData& data)>;

// The platform's reason for a refusal, ready to show: bounded, one line, no controls (its
// character references stay for the screens that decode them).
inline std::string platformReason(std::string_view reason) {
  return zv::received::shown(reason, zv::received::Field::Broadcast).str();
}

inline constexpr const char* kZVNetworkErrorText = "网络请求错误，请检查网络设置";
inline constexpr const char* kZVParseErrorText = "数据解析错误";
inline constexpr const char* kZVResultErrorText = "请求结果有误";
// The click upload's own transport text (ASCII comma).
inline constexpr const char* kZVClickNetworkErrorText = "网络请求错误,请检查网络设置";

// The error code of a failed call's payload, or nothing.
inline std::optional<int> zvErrorCode(const ZVAPIData& data) {
  if (auto r = data.result()) return r->error;
  return std::nullopt;
}
