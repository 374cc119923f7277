/*
 * Turns a walk's steps and where it started into a path file and back. pathFile writes header
 * lines, each a "#" key, a tab and a value, then one tab-separated line per step; readPathFile
 * parses the same form into a PathStart and a Path, bounding line length, step count and file
 * size. KeptPath rewrites such a file whole at one name, and removes it only when the current user
 * owns it. Smaller helpers shorten texts for display, read word lists from the environment, and
 * treat any two alert screens as one screen.
 */
#include "app/explore/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "platform/store/file_writer.h"

namespace explore {

// Counts characters by the UTF-8 lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
// else four. For example, "héllo" cut to 2 characters takes 'h' and the two bytes of 'é', so i
// ends at 3. The min guards a last sequence that the text cuts short.
std::string shortened(const std::string& text, size_t chars) {
  size_t i = 0, n = 0;
  while (i < text.size() && n < chars) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++n;
  }
  std::string out = text.substr(0, std::min(i, text.size()));
  for (auto& ch : out)
    if (ch == '\n') ch = ' ';
  return out;
}

// Steps are joined with " > ", and an empty path reads "(home)".
std::string pathText(const Path& path) {
  std::string out;
  for (const auto& s : path)
    // A control named by what it shows already is not named twice.
    out += (out.empty() ? "" : " > ") + s.screen + ": " + s.action +
           (s.text.empty() || s.action.find('"') != std::string::npos ? "" : " \"" + s.text + "\"");
  return out.empty() ? "(home)" : out;
}

namespace {

// Splits the variable's value on whitespace; an unset variable gives no words.
std::vector<std::string> wordsOf(const char* variable) {
  std::vector<std::string> words;
  const char* text = std::getenv(variable);
  std::istringstream in(text ? text : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::vector<std::string> runStates() { return wordsOf("ZVLIVE_EXPLORE_STATES"); }
std::vector<std::string> runUserFields() { return wordsOf("ZVLIVE_EXPLORE_USER_FIELDS"); }

// Gives the first state in `needed` that the run lacks, in `needed`'s order, or an empty string
// when the run has them all.
std::string missingState(const std::vector<std::string>& needed, const std::vector<std::string>& run) {
  for (const auto& state : needed)
    if (std::find(run.begin(), run.end(), state) == run.end()) return state;
  return "";
}

// Two alerts match whatever their titles, so a replay that meets an alert with other text still
// stands where the walk stood.
bool sameScreen(const std::string& walked, const std::string& now) {
  return walked == now || (walked.rfind("alert \"", 0) == 0 && now.rfind("alert \"", 0) == 0);
}

// For example, `dead end [screen alert "Oops"]` becomes `dead end [screen alert]`; anything after
// the screen tag is dropped too.
std::string findingKey(const std::string& finding) {
  const size_t at = finding.find("[screen alert \"");
  return at == std::string::npos ? finding : finding.substr(0, at) + "[screen alert]";
}

// Headers come before the steps, and a rounds count of 1 or less is left out.
std::string pathFile(const Path& path, const PathStart& start) {
  std::string out;
  if (!start.camera.empty()) out += "#camera\t" + start.camera + "\n";
  if (!start.device.empty()) out += "#device\t" + start.device + "\n";
  if (!start.user.empty()) out += "#user\t" + start.user + "\n";
  for (const auto& state : start.states) out += "#state\t" + state + "\n";
  for (const auto& field : start.userFields) out += "#user_field\t" + field + "\n";
  if (!start.region.empty()) out += "#region\t" + start.region + "\n";
  if (start.settingsKnown) {
    auto words = [](const std::vector<std::string>& names) {
      std::string line;
      for (const auto& n : names) line += (line.empty() ? "" : " ") + n;
      return line;
    };
    out += "#apps\t" + words(start.apps) + "\n#sign_ins\t" + words(start.signIns) + "\n";
  }
  if (start.declinePhone) out += "#decline_phone\t1\n";
  for (const auto& s : start.phoneAnswer) out += "#phone_answer\t" + s.action + "\t" + s.arg + "\n";
  if (start.rounds > 1) out += "#rounds\t" + std::to_string(start.rounds) + "\n";
  if (!start.finding.empty()) out += "#finding\t" + start.finding + "\n";
  // What a tapped control showed ends the line: a replay takes a row by it.
  for (const auto& s : path) out += s.screen + "\t" + s.action + "\t" + s.arg + "\t" + pathField(s.text) + "\n";
  return out;
}

// Tabs and line breaks would split a field or a line when the file is read again, so each becomes
// a space.
std::string pathField(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::optional<Path> readPathFile(const std::string& file, PathStart* start, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return std::nullopt;
  };
  // Opened without waiting for a writer (a FIFO would block the main thread) and taken only when
  // it is a regular file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("cannot open " + file + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(file + " is not a regular file");
  }
  FILE* f = ::fdopen(fd, "r");
  if (!f) {
    ::close(fd);
    return fail("cannot open " + file);
  }
  Path path;
  std::string line;
  size_t number = 0, total = 0;
  bool over = false;
  // Reads a byte at a time, so an over-long line is caught at the bound rather than read whole.
  for (int c; !over;) {
    c = getc_unlocked(f);
    if (c != EOF && c != '\n') {
      // A line cut at any length would turn its rest into a step of its own.
      if (line.size() >= kPathLineBytes) over = true;
      line += static_cast<char>(c);
      continue;
    }
    // A last line with no newline is still taken; only an empty one at the end stops here.
    if (c == EOF && line.empty()) break;
    ++number;
    // The total counts each line plus its newline; the bound is checked after the line is parsed,
    // and the over-size file then fails as a whole.
    total += line.size() + 1;
    // Drops the carriage return of a file written with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      std::vector<std::string> fields;
      for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      // Unknown keys are ignored. A repeated single-valued key keeps its last value; list keys
      // append.
      if (line[0] == '#') {
        const std::string value = fields.size() > 1 ? fields[1] : "";
        if (fields[0] == "#camera") start->camera = value;
        if (fields[0] == "#device") start->device = value;
        if (fields[0] == "#user") start->user = value;
        if (fields[0] == "#finding") start->finding = value;
        if (fields[0] == "#state" && !value.empty()) start->states.push_back(value);
        if (fields[0] == "#user_field" && !value.empty()) start->userFields.push_back(value);
        if (fields[0] == "#region") start->region = value;
        if (fields[0] == "#apps" || fields[0] == "#sign_ins") {
          start->settingsKnown = true;
          auto& names = fields[0] == "#apps" ? start->apps : start->signIns;
          std::istringstream words(value);
          for (std::string w; words >> w;) names.push_back(w);
        }
        if (fields[0] == "#decline_phone") start->declinePhone = value == "1";
        if (fields[0] == "#phone_answer") start->phoneAnswer.push_back({"", value, fields.size() > 2 ? fields[2] : "", ""});
        // A value that is not a number reads as 0 and so becomes 1.
        if (fields[0] == "#rounds") start->rounds = std::clamp(std::atoi(value.c_str()), 1, kPathRounds);
      } else if (fields.size() >= 2) {
        if (path.size() >= kPathSteps) {
          std::fclose(f);
          return fail(file + " has more than " + std::to_string(kPathSteps) + " steps");
        }
        path.push_back({fields[0], fields[1], fields.size() > 2 ? fields[2] : "", fields.size() > 3 ? fields[3] : ""});
      }
    }
    line.clear();
    if (c == EOF || total > kPathFileBytes) break;
  }
  std::fclose(f);
  // `number` counts the lines finished, so the line cut short is number + 1.
  if (over) return fail("line " + std::to_string(number + 1) + " of " + file + " is longer than " +
                        std::to_string(kPathLineBytes) + " bytes");
  if (total > kPathFileBytes) return fail(file + " is larger than " + std::to_string(kPathFileBytes) + " bytes");
  return path;
}

bool writeFileAnew(const std::string& file, const std::string& body, std::string* error) {
  return platform::store::writeFileWhole(file, body, 0644, false, error);
}

// After a first failed write, it makes the parent folder once and tries again; later failures
// return false without retrying.
bool KeptPath::keep(const Path& path, const PathStart& start) {
  if (file_.empty()) return false;
  const std::string body = pathFile(path, start);
  if (writeFileAnew(file_, body)) return true;
  if (folderMade_) return false;
  folderMade_ = true;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
  return writeFileAnew(file_, body);
}

void KeptPath::drop() {
  if (file_.empty()) return;
  // Only this user's own: a file or link another user keeps at the name in a shared folder stays.
  struct stat there {};
  // lstat does not follow a link, so a link is judged by its own owner, not its target's.
  if (::lstat(file_.c_str(), &there) == 0 && there.st_uid == ::geteuid()) ::unlink(file_.c_str());
}

}  // namespace explore
