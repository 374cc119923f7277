/*
 * Builds and sends every platform API call. requestWithMethod adds the common parameters, signs
 * the action together with the body, escapes the URL, sets credentials, timeout, answer limit and
 * the User-Device header, then shapes the request as a GET query, a form POST or a multipart POST.
 * The HTTP client's callback checks the answer with acceptedAnswer, logs one masked line, and
 * hands it to handleResult or handleRequestFailure, each of which calls the completion once when
 * one is given.
 */
#include "foundation/api/api_request.h"

#include <algorithm>
#include <cctype>

#include "foundation/api/api_config.h"
#include "foundation/strings/zv_string_helpers.h"
#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"
#include "protocol/danma_sign.h"

namespace {

using platform::net::HttpRequest;
using platform::net::HttpResponse;

// Shape is used only to pick the label of the answer's log line.
enum class Shape { Get, GetWithFiles, Post, Multipart, PostWithFiles, MultipartWithFiles };

std::string upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool hasData(const platform::Json& dict) {
  // A non-object has no values that could be sent as file parts.
  if (!dict.is_object()) return false;
  for (const auto& value : dict) {
    if (value.is_binary()) return true;
  }
  return false;
}

std::string bytesOf(const platform::Json& binary) {
  const auto& b = binary.get_binary();
  return std::string(b.begin(), b.end());
}

// The body's plain values as form fields, sorted by key as the form encoder orders them.
platform::net::HttpFields sortedFields(const platform::Json& body) {
  platform::net::HttpFields fields;
  if (!body.is_object()) return fields;
  for (auto it = body.begin(); it != body.end(); ++it) {
    // Binary values are left out here; they travel as file parts or not at all.
    if (it->is_binary()) continue;
    fields.emplace_back(it.key(), zvFieldText(*it));
  }
  // stable_sort by key alone, so the field order matches the form encoder's order that the
  // signature expects.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return fields;
}

// The JSON serializer's rules: a 2xx status, one of the accepted content types, and a body
// that is empty or a JSON container.
bool acceptedAnswer(const HttpResponse& r, platform::Json* object, std::string* why) {
  if (!r.completed) {
    *why = r.error;
    return false;
  }
  if (!r.statusOk()) {
    *why = "status " + std::to_string(r.status);
    return false;
  }
  static const char* kTypes[] = {"application/json", "text/json", "text/javascript", "text/html"};
  bool typeOk = std::any_of(std::begin(kTypes), std::end(kTypes),
                            [&](const char* t) { return r.contentType == t; });
  // No content type is allowed only together with an empty body: a 200 with neither passes, the
  // same with a body fails.
  if (!typeOk && !(r.contentType.empty() && r.body.empty())) {
    *why = "unacceptable content type \"" + r.contentType + "\"";
    return false;
  }
  // A body of one space counts as empty and yields a null object, which still goes on to
  // handleResult.
  if (r.body.empty() || r.body == " ") {
    *object = nullptr;
    return true;
  }
  std::string parseError;
  auto parsed = platform::parseJson(r.body, &parseError);
  if (!parsed) {
    *why = "answer is not JSON (" + parseError + ")";
    return false;
  }
  // A scalar such as 42 or "ok" parses as JSON but is refused.
  if (!(parsed->is_object() || parsed->is_array())) {
    *why = "answer is not JSON";
    return false;
  }
  *object = std::move(*parsed);
  return true;
}

// One line per answer: the address (masked), the status, the size and the platform's error
// code, never the answer itself (any of its fields may be a secret). The first words are the
// ones the line always had, so that what looks for a request in the log finds it.
void logAnswer(Shape shape, const HttpResponse& response, const platform::Json* object) {
  // Returning early skips the masking work when Info lines would be dropped anyway.
  if (!platform::logEnabled(platform::LogLevel::Info)) return;
  const char* label = shape == Shape::Get            ? "responseUrl"
                      : shape == Shape::GetWithFiles ? "get responseUrl"
                                                     : "post requestURL";
  std::string code = "-";
  // Only an integer "error" is logged: {"error":605} gives "error 605", a string or missing field
  // gives "-".
  if (object && object->is_object()) {
    if (auto it = object->find("error"); it != object->end() && it->is_number_integer())
      code = std::to_string(it->get<int64_t>());
  }
  platform::logf("%s:%s status %d, %zu bytes, error %s", label, ZVAPIConfig::maskedURL(response.url).c_str(),
                 response.status, response.body.size(), code.c_str());
}

}  // namespace

// Bytes 01 02 03 04 05 give "<01020304 05>"; empty input gives "<>".
std::string zvDataDescription(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out = "<";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    auto c = static_cast<unsigned char>(bytes[i]);
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  out.push_back('>');
  return out;
}

std::string zvFieldText(const platform::Json& value) {
  if (value.is_binary()) return zvDataDescription(bytesOf(value));
  return platform::stringValue(value);
}

platform::Json ZVAPIRequest::commonParameters() {
  return platform::Json{{"aid", platform::Settings::string("api.aid", "qzcvdcd4")},
                        {"client_sys", platform::Settings::string("api.client_sys", "ios")},
                        {"time", zv::currentMinuteTimestamp()}};
}

std::string ZVAPIRequest::signedPathForAction(const std::string& action, const platform::Json& params,
                                              const platform::Json& post) {
  // Data values are covered by their description text.
  platform::Json signOnly = platform::Json::object();
  if (post.is_object()) {
    for (auto it = post.begin(); it != post.end(); ++it) {
      // A data value is replaced by its hex description, so the signature covers its bytes as text
      // while the path stays free of them.
      signOnly[it.key()] = it->is_binary() ? platform::Json(zvFieldText(*it)) : *it;
    }
  }
  // The post values only feed the signature; they are not written into the returned path.
  std::string path = danma_sign_query(action + "?", params, &signOnly, ZVAPIConfig::signMode());
  platform::logf("url:%s", ZVAPIConfig::maskedURL(path).c_str());
  return path;
}

uint64_t ZVAPIRequest::requestWithMethod(const std::string& method, const std::string& action,
                                         const std::string& title, const platform::Json& body,
                                         const ZVModelClass* modelClass, ZVAPIResponseBlock completion) {
  return requestWithMethod(method, "api/v1/", action, title, body, modelClass, std::move(completion));
}

uint64_t ZVAPIRequest::requestWithMethod(const std::string& method, const std::string& prefix,
                                         const std::string& action, const std::string& title,
                                         const platform::Json& body, const ZVModelClass* modelClass,
                                         ZVAPIResponseBlock completion) {
  // A null Json for file parts makes withFiles false in the next overload, since it is not an
  // object.
  return requestWithMethod(method, prefix, action, title, body, platform::Json(), modelClass,
                           std::move(completion));
}

uint64_t ZVAPIRequest::requestWithMethod(const std::string& method, const std::string& prefix,
                                         const std::string& action, const std::string& /*title*/,
                                         const platform::Json& bodyIn, const platform::Json& fileParts,
                                         const ZVModelClass* modelClass, ZVAPIResponseBlock completion) {
  platform::logf("action:%s", action.c_str());
  // A non-object body becomes an empty object, so signing and sortedFields always iterate an
  // object.
  const platform::Json body = bodyIn.is_object() ? bodyIn : platform::Json::object();
  const bool withFiles = fileParts.is_object();
  std::string verb = upper(method);
  // Comparing after upper accepts any case, such as "get" or "Post".
  if (verb != "GET" && verb != "POST") {
    platform::logf("[request] unknown method \"%s\" for %s: nothing sent", method.c_str(), action.c_str());
    if (completion) {
      // Posting the failure to the main queue means the completion never runs before this call
      // returns 0.
      platform::dispatch::mainQueue().async(
          [completion] { completion(false, kZVResultErrorText, {}); });
    }
    return 0;
  }

  platform::Json params = commonParameters();
  // The signature is taken over the body before any query is appended; a GET then sends the same
  // fields again as its query.
  std::string signedPath = signedPathForAction(action, params, body);
  std::string url = platform::net::percentEscapeURL(ZVAPIConfig::baseURL() + prefix + signedPath);

  HttpRequest request;
  // Signed, and the session token or the sign-in's password digest rides along.
  request.carriesCredentials = true;
  request.timeoutSeconds = ZVAPIConfig::requestTimeoutSeconds();
  request.maxBodyBytes = ZVAPIConfig::maxAnswerBytes();
  request.headers.emplace_back("User-Device", ZVAPIConfig::userDeviceHeader(ZVAPIConfig::shortVersion()));

  Shape shape;
  if (verb == "GET") {
    shape = withFiles ? Shape::GetWithFiles : Shape::Get;
    std::string query = platform::net::formEncode(sortedFields(body));
    // The signed path normally already holds "?", so the fields join with "&".
    if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    request.method = HttpRequest::Method::Get;
  } else {
    request.method = HttpRequest::Method::Post;
    request.fields = sortedFields(body);
    // With file parts only their binary values become files; without, each binary value of the
    // body does.
    const platform::Json& dataSource = withFiles ? fileParts : body;
    if (hasData(dataSource)) {
      shape = withFiles ? Shape::MultipartWithFiles : Shape::Multipart;
      request.body = HttpRequest::Body::Multipart;
      for (auto it = dataSource.begin(); it != dataSource.end(); ++it) {
        if (!it->is_binary()) continue;
        if (withFiles) {
          // A part named "avatar" is sent as "avatar.jpeg" with type image/jpeg whatever its bytes
          // are.
          request.files.push_back({it.key(), it.key() + ".jpeg", "image/jpeg", bytesOf(*it)});
        } else {
          // Every body data value goes under the single name "Filedata", as uploadUserHeadImage
          // sets it.
          request.files.push_back({"Filedata", "Filedata.jpeg", "image/jpeg", bytesOf(*it)});
        }
      }
    } else {
      shape = withFiles ? Shape::PostWithFiles : Shape::Post;
      // A file-parts dictionary with no binary value still ends as a plain form POST.
      request.body = HttpRequest::Body::Form;
    }
  }
  request.url = url;
  platform::logf("url:%s", ZVAPIConfig::maskedURL(url).c_str());

  // modelClass is captured as a pointer, so what it points to has to outlive the request.
  return httpClient().send(std::move(request), [shape, modelClass, completion = std::move(completion)](
                                                   const HttpResponse& response) {
    platform::Json object;
    std::string why;
    const bool accepted = acceptedAnswer(response, &object, &why);
    // The answer is logged before the outcome is decided; a refused answer is logged with error
    // "-".
    logAnswer(shape, response, accepted ? &object : nullptr);
    if (!accepted) {
      handleRequestFailure(why, completion);
      return;
    }
    handleResult(object, modelClass, completion);
  });
}

void ZVAPIRequest::handleResult(const platform::Json& answer, const ZVModelClass* modelClass,
                                const ZVAPIResponseBlock& completion) {
  // Without a completion the answer is not even parsed.
  if (!completion) return;
  ZVParseError error;
  auto result = resultOfAnswer(answer, modelClass, &error);
  if (!result) {
    platform::logf("[handleResult] parse error: %s", error.reason.c_str());
    completion(false, kZVParseErrorText, {});
    return;
  }
  if (result->error != 0) {
    // Every screen shows the platform's reason as it comes, so it is made ready to show here,
    // once; the whole answer stays in the data for a screen that reads more of it.
    std::string message = result->data.isString() ? platformReason(result->data.string()) : kZVResultErrorText;
    completion(false, message, ZVAPIData(result));
    return;
  }
  completion(true, "", result->data);
}

void ZVAPIRequest::handleRequestFailure(const std::string& error, const ZVAPIResponseBlock& completion) {
  platform::logf("请求网络失败 error:%s", error.c_str());
  // The transport reason goes only to the log; the caller always gets the fixed network text.
  if (completion) completion(false, kZVNetworkErrorText, {});
}
