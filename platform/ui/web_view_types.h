#pragma once
// What a web page load is made of: the request a screen builds, the kinds of navigation a
// page asks for, and the error a failed load reports.

#include <string>
#include <utility>
#include <vector>

namespace platform::ui {

struct WebError {
  // -1009: offline, -1001: timed out, -1003: host not found, -1004: cannot connect,
  // -1005: connection lost, 102: the page answered with something the view does not show (a download),
  // -999: a redirect was refused (by the delegate, or it would carry a form's data to another site),
  // -1002: the load was led to an address that is not a web page, -1011: an error status.
  int code = 0;
  std::string domain = "network";
  std::string description;
};

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// A page request as a screen builds it: method, headers and body travel as given.
struct WebRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

}  // namespace platform::ui
