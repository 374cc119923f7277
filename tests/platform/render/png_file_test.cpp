/*
 * Checks that a PNG snapshot of a red 40x30 view, written into a sticky world-writable temp
 * folder, never writes through a symlink planted at its name. Each case links that name to a
 * victim file, writes, and checks the victim keeps its text. A link owned by this user is replaced
 * by a regular file holding the red picture; one owned by uid 65534 is refused and left in place.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/render/render.h"
#include "platform/ui/view.h"
#include "tests/support/ui/ui_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A snapshot into a shared folder (sticky, anyone may add names): a link planted at its name is
// replaced when it is this user's and refused when it is another's; its target is never written.
TEST(PngFile, ALinkPlantedAtASnapshotsNameIsNeverFollowed) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 40, 30));
  root->setBackgroundColor(Color::red());
  char pattern[] = "/tmp/zvpng-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ::chmod(dir.c_str(), 01777);
  const std::string victim = dir + "/victim", name = dir + "/zvlive-key-window.png";
  struct Case {
    const char* what;
    bool othersLink;
  } cases[] = {{"this user's link", false}, {"another user's link", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name must be free first, since symlink fails on an existing name.
    fs::remove(name);
    std::ofstream(victim) << "victim";
    ::chmod(victim.c_str(), 0600);
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    // Giving the link to uid 65534 takes root; without it the case is skipped, not failed.
    if (c.othersLink && (::geteuid() != 0 || ::lchown(name.c_str(), 65534, 65534) != 0)) {
      std::printf("(%s: not planted, this user cannot)\n", c.what);
      continue;
    }
    std::string why;
    const bool written = platform::render::writePng(*root, name, 1, &why);
    EXPECT_EQ(written, !c.othersLink) << why;
    EXPECT_EQ(textOf(victim), "victim");
    if (written) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
      auto image = Image::fromFile(name);
      ASSERT_TRUE(image);
      // The view's red background is read back at an inner pixel.
      EXPECT_EQ(image->pixel(5, 5).rgba32(), 0xff0000ffu);
    } else {
      EXPECT_EQ(why, name + " belongs to another user (uid 65534); left as it is");
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name)));
      // Writing by folder and base name meets the same refusal and yields an empty result.
      EXPECT_TRUE(platform::render::snapshot(*root, dir, "zvlive-key-window", 1).empty());
    }
    // Neither a write nor a refusal may leave a temporary file behind.
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
  fs::remove_all(dir);
}

}  // namespace
