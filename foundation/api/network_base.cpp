/*
 * Sends the client's requests outside the signed envelope and turns every answer into a
 * ZVAPIResult. Each request gets baseRequest's timeouts, body cap and User-Device header and goes
 * through httpClient(), which a test may replace. sendForJson hands back the raw JSON container,
 * while pushClick runs the body through parseResponseData. resultOfAnswer reads the code from
 * "error", else "result". On failure it puts "msg" or "data" into the result. On success it maps
 * "data" through the model class, as one object or element by element.
 */
#include "foundation/api/network_base.h"

#include <atomic>
#include <cctype>
#include <climits>

#include "foundation/api/api_config.h"
#include "platform/base/json_input.h"
#include "platform/base/value.h"

namespace {

// Read on each httpClient() call; nullptr selects the shared client.
std::atomic<platform::net::HttpClient*> gTestClient{nullptr};

// Saturates instead of wrapping: 3000000000 gives INT_MAX and -3000000000 gives INT_MIN.
int clampInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

ZVAPIData dataOf(const platform::Json& value) {
  // A JSON null becomes empty data, so a null "msg" or "data" leaves the result as if the key were
  // absent.
  if (value.is_null()) return {};
  return ZVAPIData(value);
}

// Reads a JSON container (object or array) from raw bytes, as a strict JSON reader without
// fragments does; nothing for anything else.
std::optional<platform::Json> readContainer(const std::string& bytes) {
  auto parsed = platform::parseJson(bytes);
  // A top-level number, text or literal gives nothing, so a body of just 42 counts as unreadable.
  if (!parsed || !(parsed->is_object() || parsed->is_array())) return std::nullopt;
  return parsed;
}

platform::net::HttpRequest baseRequest(const std::string& url, const std::string& version) {
  platform::net::HttpRequest request;
  request.url = url;
  request.timeoutSeconds = ZVAPIConfig::baseTimeoutSeconds();
  // The connect timeout uses the same configured seconds as the whole request.
  request.connectTimeoutSeconds = request.timeoutSeconds;
  request.maxBodyBytes = ZVAPIConfig::maxAnswerBytes();
  request.headers.emplace_back("User-Device", ZVAPIConfig::userDeviceHeader(version));
  return request;
}

void sendForJson(platform::net::HttpRequest request, ZVAPIResponseBlock completion) {
  ZVNetworkBase::httpClient().send(
      std::move(request), [completion = std::move(completion)](const platform::net::HttpResponse& r) {
        // With no completion the answer is dropped unread.
        if (!completion) return;
        // A failing status reports the network text without reading the body; a body that is not
        // an object or array gives the parse text instead.
        if (!r.statusOk()) {
          completion(false, kZVNetworkErrorText, {});
          return;
        }
        auto json = readContainer(r.body);
        if (!json) {
          completion(false, kZVParseErrorText, {});
          return;
        }
        // Unlike the API calls, the container goes back whole, without reading "error" or "data",
        // and a top-level array also counts as success.
        completion(true, "", ZVAPIData(std::move(*json)));
      });
}

}  // namespace

std::optional<int> zvErrorCodeReading(const platform::Json& value) {
  // Booleans and numbers go straight to the integer reading, then are clamped to the int range.
  if (value.is_boolean() || value.is_number()) return clampInt(platform::intValue(value));
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Only one digit after blanks and sign is required, so " 7x" goes on to the integer reading; "",
  // "  ", "-" and "fail" give nothing.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  return clampInt(platform::intValue(value));
}

std::shared_ptr<ZVAPIResult> ZVNetworkBase::parseResponseData(const std::string& bytes,
                                                              const ZVModelClass* modelClass,
                                                              ZVParseError* error) {
  auto parsed = readContainer(bytes);
  // An unreadable body becomes a JSON null, which resultOfAnswer reports as error -1 rather than
  // as a parse failure.
  return resultOfAnswer(parsed ? *parsed : platform::Json(), modelClass, error);
}

std::shared_ptr<ZVAPIResult> ZVNetworkBase::resultOfAnswer(const platform::Json& answer,
                                                           const ZVModelClass* modelClass, ZVParseError* error) {
  // Every parse failure returns nullptr and, when error is given, fills it with code -500 and the
  // reason.
  auto fail = [error](std::string reason) -> std::shared_ptr<ZVAPIResult> {
    if (error) *error = ZVParseError{-500, std::move(reason)};
    return nullptr;
  };
  auto result = std::make_shared<ZVAPIResult>();
  if (!(answer.is_object() || answer.is_array())) {
    result->error = -1;
    return result;
  }
  // A top-level array is a parse failure, not error -1.
  if (!answer.is_object()) return fail("answer is an array, not an object");

  auto errorIt = answer.find("error");
  // "error" takes precedence and "result" is read only when it is missing; with neither key the
  // answer counts as failed with -1.
  if (errorIt == answer.end()) errorIt = answer.find("result");
  if (errorIt == answer.end()) {
    result->error = -1;
  } else {
    auto code = zvErrorCodeReading(*errorIt);
    // A present but unreadable code such as "fail" or null fails the whole parse rather than
    // defaulting.
    if (!code) return fail("error code without an integer reading: " + errorIt->dump());
    result->error = *code;
  }

  auto dataIt = answer.find("data");
  // Any nonzero code, the -1 of a missing key included, skips model mapping and prefers "msg" over
  // "data": {"error":1,"msg":"x","data":{}} gives data "x".
  if (result->error != 0) {
    auto msgIt = answer.find("msg");
    if (msgIt != answer.end()) {
      result->data = dataOf(*msgIt);
    } else if (dataIt != answer.end()) {
      result->data = dataOf(*dataIt);
    }
    return result;
  }
  // Success without "data" returns error 0 with empty data.
  if (dataIt == answer.end()) return result;
  const platform::Json& data = *dataIt;
  if (modelClass && data.is_object()) {
    platform::Json copy = data;
    auto avatar = copy.find("avatar");
    // A string "avatar" is removed from a copy before mapping, so only a non-string avatar reaches
    // the model class and the answer itself stays untouched.
    if (avatar != copy.end() && avatar->is_string()) copy.erase(avatar);
    std::string why;
    auto model = modelClass->map(copy, &why);
    if (!model) return fail(why);
    result->data = ZVAPIData(model);
  } else if (modelClass && data.is_array()) {
    std::vector<ZVModelPtr> models;
    for (const auto& element : data) {
      std::string why;
      auto model = modelClass->map(element, &why);
      if (!model) return fail(why);
      models.push_back(std::move(model));
    }
    result->data = ZVAPIData(std::move(models));
  } else {
    // Without a model class, or for scalar data, the JSON goes back as received.
    result->data = dataOf(data);
  }
  return result;
}

void ZVNetworkBase::checkUpdateFrom11(ZVAPIResponseBlock completion) {
  // The whole address is percent-escaped after the base and path are joined.
  std::string url = platform::net::percentEscapeURL(ZVAPIConfig::baseURL() + "api/ios_app/check_update");
  sendForJson(baseRequest(url, ZVAPIConfig::shortVersion()), std::move(completion));
}

void ZVNetworkBase::checkUpdate(ZVAPIResponseBlock completion) {
  std::string url = ZVAPIConfig::addressSetting("api.store_lookup_url", "lookup");
  // Joins with "&" when the configured address already carries a query.
  url += (url.find('?') == std::string::npos ? "?" : "&");
  url += "id=" + platform::net::percentEscapeQueryComponent(
                     platform::Settings::string("api.store_app_id"));
  sendForJson(baseRequest(url, ZVAPIConfig::shortVersion()), std::move(completion));
}

void ZVNetworkBase::pushClick(const std::string& json, const std::string& version,
                              ZVAPIResponseBlock completion) {
  auto request = baseRequest(ZVAPIConfig::addressSetting("api.click_url", "clickcounter/push"), version);
  request.method = platform::net::HttpRequest::Method::Post;
  request.body = platform::net::HttpRequest::Body::Form;
  // The version travels twice: in the User-Device header and as the "v" field.
  request.fields = {{"multi", ZVAPIConfig::base64(json)}, {"v", version}};
  httpClient().send(std::move(request), [completion = std::move(completion)](
                                            const platform::net::HttpResponse& r) {
    if (!completion) return;
    if (!r.statusOk()) {
      completion(false, kZVClickNetworkErrorText, {});
      return;
    }
    ZVParseError error;
    // Parsed without a model class, so "data" or "msg" comes back as plain JSON.
    auto result = parseResponseData(r.body, nullptr, &error);
    if (!result) {
      // The parse failure's code and reason go back as data beside the parse text.
      completion(false, kZVParseErrorText,
                 ZVAPIData(platform::Json{{"code", error.code}, {"reason", error.reason}}));
      return;
    }
    if (result->error == 0) {
      completion(true, "", result->data);
      return;
    }
    std::string message;
    // The failure message is platformReason of the "msg" (or "data") value read as text; with
    // empty data it stays empty.
    if (auto json = result->data.json()) message = platformReason(platform::stringValue(*json));
    completion(false, message, {});
  });
}

platform::net::HttpClient& ZVNetworkBase::httpClient() {
  if (auto* client = gTestClient.load()) return *client;
  return platform::net::HttpClient::shared();
}

void ZVNetworkBase::setHttpClientForTests(platform::net::HttpClient* client) { gTestClient = client; }
