#pragma once
// The web pages of the simulated platform as a browser gets them: one shared style (an orange
// banner with the page's title, cards, forms), the real-name page with its form, the agreement
// pages and the presents pages with their bridge script and range form.

#include <string>
#include <utility>
#include <vector>

namespace zvsim {

// The style every page carries, and a whole page around a body and a script.
std::string pageStyle();
std::string pageHtml(const std::string& title, const std::string& body, const std::string& script = "");
std::string htmlEscape(const std::string& text);

// The real-name page of a signed-in user; the form posts to "api/identH5/submit".
std::string realNamePage(const std::string& nickname, const std::string& token);
std::string realNameSubmittedPage(const std::string& nickname, const std::string& realName);
std::string signInFirstPage(const std::string& title);
std::string agreementPage(const std::string& title, const std::vector<std::pair<std::string, std::string>>& sections);
// `path` is where the range form posts again (with the token and the range).
std::string presentsPage(const std::string& title, const std::string& intro, const std::string& path,
                         const std::string& token, const std::string& range,
                         const std::vector<std::pair<std::string, std::string>>& rows);

}  // namespace zvsim
