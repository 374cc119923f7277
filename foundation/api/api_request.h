#pragma once
// The request core of the platform API: common parameters, the signed query, the
// "User-Device" header, GET / form POST / multipart POST, and the parsing of the answer into
// exactly one call of the completion (on the main queue).
//
// A body is a JSON object; a value held as JSON binary is a data value (raw bytes, sent as a
// file part). The file-part dictionary maps part names to binary values.

#include <cstdint>
#include <string>

#include "foundation/api/network_base.h"

class ZVAPIRequest : public ZVNetworkBase {
 public:
  // With the prefix "api/v1/".
  static uint64_t requestWithMethod(const std::string& method, const std::string& action,
                                    const std::string& title, const platform::Json& body,
                                    const ZVModelClass* modelClass, ZVAPIResponseBlock completion);
  // Returns the HTTP client's request id, 0 when nothing was sent. A method other than GET and
  // POST (any case) sends nothing and completes with (NO, "请求结果有误", nil).
  static uint64_t requestWithMethod(const std::string& method, const std::string& prefix,
                                    const std::string& action, const std::string& title,
                                    const platform::Json& body, const ZVModelClass* modelClass,
                                    ZVAPIResponseBlock completion);
  // With file parts: the body is signed, the file parts are not.
  static uint64_t requestWithMethod(const std::string& method, const std::string& prefix,
                                    const std::string& action, const std::string& title,
                                    const platform::Json& body, const platform::Json& fileParts,
                                    const ZVModelClass* modelClass, ZVAPIResponseBlock completion);

  // action + "?" + the signed query of params, with post covered by the signature only.
  static std::string signedPathForAction(const std::string& action, const platform::Json& params,
                                         const platform::Json& post);
  // The common parameters: "aid", "client_sys" and "time" (now, floored to the minute).
  static platform::Json commonParameters();

  static void handleResult(const platform::Json& answer, const ZVModelClass* modelClass,
                           const ZVAPIResponseBlock& completion);
  static void handleRequestFailure(const std::string& error, const ZVAPIResponseBlock& completion);
};

// How a data value is rendered where the signature covers it: "<" + its bytes in hexadecimal,
// grouped by four bytes with spaces + ">".
std::string zvDataDescription(const std::string& bytes);
// The "%@" text of a body value for form fields and queries.
std::string zvFieldText(const platform::Json& value);
