#pragma once
// The client's own requests outside the signed API envelope (version check, store lookup,
// click upload) and the answer parser that every API call shares.

#include <memory>
#include <string>

#include "foundation/api/api_result.h"
#include "platform/net/http_client.h"

struct ZVParseError {
  int code = -500;
  std::string reason;
};

class ZVNetworkBase {
 public:
  // Parses the answer bytes into a result; nullptr with *error when they cannot be read (a
  // top-level array, an error code without an integer reading, a failed model mapping).
  // Bytes that hold no JSON object read as an answer without "error": error -1.
  static std::shared_ptr<ZVAPIResult> parseResponseData(const std::string& bytes,
                                                        const ZVModelClass* modelClass,
                                                        ZVParseError* error);
  // The same for an answer already parsed (anything but an object or array: error -1).
  static std::shared_ptr<ZVAPIResult> resultOfAnswer(const platform::Json& answer,
                                                     const ZVModelClass* modelClass, ZVParseError* error);

  // GET <base>api/ios_app/check_update: (YES, "", JSON) when the answer parses.
  static void checkUpdateFrom11(ZVAPIResponseBlock completion);
  // GET of the store lookup for the application's store identifier.
  static void checkUpdate(ZVAPIResponseBlock completion);
  // Form POST of a click batch: "multi" = Base64 of the JSON text, "v" = version.
  static void pushClick(const std::string& json, const std::string& version,
                        ZVAPIResponseBlock completion);

  // The client that every API request goes through (tests may install one of their own;
  // nullptr: back to the shared one).
  static platform::net::HttpClient& httpClient();
  static void setHttpClientForTests(platform::net::HttpClient* client);
};

// The integer reading of an answer's error code: numbers (truncated), booleans, and texts
// that begin with a decimal number after optional white space and sign. Nothing for any
// other value (a text like "fail" included).
std::optional<int> zvErrorCodeReading(const platform::Json& value);
