/*
 * Builds the HTML pages the simulated platform answers in place of its web pages. htmlEscape and
 * pageStyle feed pageHtml, which wraps a body and an optional script in one document with a banner
 * repeating the title. pageHtml inserts body and script as they are, so each page function escapes
 * its own text before passing markup. Several pages carry a small script whose visible effect
 * shows that scripts run: a status line, numbered headings, or a room number taken from the
 * bridge.
 */
#include "sim/api/sim_pages.h"

namespace zvsim {

// Escapes the five characters that matter in element text and in double- or single-quoted
// attribute values. Other bytes, including UTF-8 sequences, pass through unchanged, so "a<b"
// becomes "a&lt;b".
std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string pageStyle() {
  return R"CSS(
html, body { margin: 0; padding: 0; background: #f4f5f7; color: #222;
  font-family: "Noto Sans CJK SC", "Liberation Sans", sans-serif; font-size: 15px; }
#banner { height: 56px; line-height: 56px; padding: 0 16px; background: #ff6a1a; color: #fff;
  font-size: 20px; font-weight: bold; white-space: nowrap; overflow: hidden; }
.card { margin: 12px; padding: 12px 14px; background: #fff; border-radius: 8px; }
#status { margin: 12px; height: 40px; line-height: 40px; padding: 0 14px; border-radius: 8px;
  background: #9e9e9e; color: #fff; }
#status.ready { background: #2e7d32; }
label { display: block; margin: 8px 0 4px; color: #555; }
input[type=text] { box-sizing: border-box; width: 100%; height: 40px; font-size: 16px; padding: 0 8px;
  border: 1px solid #ccc; border-radius: 6px; }
button, select { margin-top: 12px; height: 40px; font-size: 16px; border-radius: 6px; }
button { width: 100%; border: none; background: #1e88e5; color: #fff; }
table { width: 100%; border-collapse: collapse; }
td { padding: 8px 0; border-bottom: 1px solid #eee; }
td.n { text-align: right; }
h2 { font-size: 16px; margin: 0 0 6px; }
)CSS";
}

// Only the title is escaped here; body and script go in as given, so a script must not itself
// contain a closing script tag. An empty script leaves the script element out.
std::string pageHtml(const std::string& title, const std::string& body, const std::string& script) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         htmlEscape(title) + "</title><style>" + pageStyle() + "</style></head><body><div id=\"banner\">" +
         htmlEscape(title) + "</div>" + body + (script.empty() ? "" : "<script>" + script + "</script>") +
         "</body></html>";
}

// The form posts the token back in a hidden field to identH5/submit, where the account answers
// require POST and look the user up by that token. The status line starts grey with a preparing
// text. It turns into the green "ready" state only when the script runs, which lets a test tell a
// page that ran its script from plain HTML.
std::string realNamePage(const std::string& nickname, const std::string& token) {
  return pageHtml("实名认证",
                  "<div class=\"card\" id=\"who\">实名认证: " + htmlEscape(nickname) +
                      "</div>"
                      "<div id=\"status\">正在准备…</div>"
                      "<form class=\"card\" id=\"form\" method=\"post\" action=\"/api/identH5/submit\">"
                      "<input type=\"hidden\" name=\"token\" value=\"" +
                      htmlEscape(token) +
                      "\">"
                      "<label for=\"real_name\">真实姓名</label><input type=\"text\" id=\"real_name\" name=\"real_name\">"
                      "<label for=\"id_number\">身份证号</label><input type=\"text\" id=\"id_number\" name=\"id_number\">"
                      "<button type=\"submit\" id=\"submit\">提交认证</button></form>",
                  // The page says it is ready once its script ran.
                  "var s = document.getElementById('status');"
                  "s.textContent = '请填写本人真实身份信息'; s.className = 'ready';");
}

std::string realNameSubmittedPage(const std::string& nickname, const std::string& realName) {
  return pageHtml("实名认证", "<div class=\"card\" id=\"done\">" + htmlEscape(nickname) + " 已提交: " +
                                  htmlEscape(realName) + "</div>");
}

std::string signInFirstPage(const std::string& title) {
  return pageHtml(title, "<div class=\"card\">请先登录</div>");
}

// The section numbers are added in the browser, so the HTML the server sends carries headings
// without them.
std::string agreementPage(const std::string& title, const std::vector<std::pair<std::string, std::string>>& sections) {
  std::string body;
  for (const auto& [heading, text] : sections)
    body += "<div class=\"card\"><h2>" + htmlEscape(heading) + "</h2><p>" + htmlEscape(text) + "</p></div>";
  return pageHtml(title, body,
                  // Numbers the sections.
                  "document.querySelectorAll('h2').forEach(function (h, i) {"
                  "  h.textContent = '第' + (i + 1) + '条 ' + h.textContent; });");
}

std::string presentsPage(const std::string& title, const std::string& intro, const std::string& path,
                         const std::string& token, const std::string& range,
                         const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string table;
  for (const auto& [who, what] : rows)
    table += "<tr><td>" + htmlEscape(who) + "</td><td class=\"n\">" + htmlEscape(what) + "</td></tr>";
  // Any range other than "week" shows and preselects today. The form posts the token, clientindex
  // 1 and the chosen range back to path.
  const bool week = range == "week";
  // The room line keeps its bare label unless a zvBridge object exists and its getRoomID callback
  // runs.
  return pageHtml(
      title,
      "<div class=\"card\"><div>" + htmlEscape(intro) + (week ? " (本周)" : " (今日)") +
          "</div><div id=\"room\">房间号</div></div>"
          "<div class=\"card\"><table>" +
          table +
          "</table></div>"
          "<form class=\"card\" id=\"range\" method=\"post\" action=\"/" +
          htmlEscape(path) + "\"><input type=\"hidden\" name=\"token\" value=\"" + htmlEscape(token) +
          "\"><input type=\"hidden\" name=\"clientindex\" value=\"1\">"
          "<select name=\"range\"><option value=\"today\"" +
          (week ? "" : " selected") + ">今日</option><option value=\"week\"" + (week ? " selected" : "") +
          ">本周</option></select><button type=\"submit\" id=\"show\">查看</button></form>",
      // The room number comes from the application through the bridge.
      "if (window.zvBridge) zvBridge.send('getRoomID', function (id) {"
      "  document.getElementById('room').textContent = '房间号 ' + id; });");
}

}  // namespace zvsim
