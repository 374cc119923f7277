#pragma once
// A path: the steps from the set-up screen to a finding, as printed and as a file that --replay
// takes again.

#include <optional>
#include <string>
#include <vector>

namespace explore {

// A step of a path: on the screen `screen`, the action `action` (a target's identity or one of
// "back", "rotate", "registry NAME", "sign in", "wait for chat"); `arg` the text typed into a
// field ("all" or its number); `text` what the target showed, for the reader.
struct Step {
  std::string screen, action, arg, text;
};
using Path = std::vector<Step>;

// At most `chars` characters of the text, on one line.
std::string shortened(const std::string& text, size_t chars);
// The steps for the reader, "(home)" when none.
std::string pathText(const Path& path);
// A path file: a step a line, its screen, action and argument separated by tabs.
std::string pathFile(const Path& path);
std::optional<Path> readPathFile(const std::string& file);

}  // namespace explore
