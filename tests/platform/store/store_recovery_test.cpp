// Both stores keep what they cannot read, share their file between processes without losing
// saves, and clean up after a killed writer.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/store/file_util.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"
#include "tests/platform/store/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// One store kind seen the same way: a long-lived store that writes, and fresh readers.
struct StoreKind {
  const char* name;
  const char* file;
  std::string goodFile;  // holds the item "old" = "1"
  // Builds a writer for the store at path: each call to the returned function saves one key and
  // value and returns whether a flush bounded at 10 s succeeded.
  std::function<std::function<bool(const std::string&, const std::string&)>(const std::string& path)> open;
  // Opens a fresh store for each read, so a read sees only what has reached the file and never the
  // writer's memory.
  std::function<std::optional<std::string>(const std::string& path, const std::string& key)> read;
};

std::vector<StoreKind> storeKinds() {
  // The preferences kind's good file is a plain JSON object holding the item "old".
  StoreKind prefs{"preferences", "prefs.json", R"({"old": "1"})",
                  [](const std::string& path) {
                    // Held by shared_ptr and captured by the returned writer, so one store lives
                    // across every call to that writer.
                    auto store = std::make_shared<PreferencesStore>(path);
                    return [store](const std::string& k, const std::string& v) {
                      store->setAndSynchronize(k, v);
                      return store->flush(10.0);
                    };
                  },
                  [](const std::string& path, const std::string& key) -> std::optional<std::string> {
                    // A null Value means the key is absent and becomes nullopt; any other value
                    // goes through stringValue.
                    Value v = PreferencesStore(path).get(key);
                    if (v.is_null()) return std::nullopt;
                    return stringValue(v);
                  }};
  StoreKind secure{"secure store", "items.json", R"({"version": 1, "items": {"old": "31"}})",
                   [](const std::string& path) {
                     auto store = std::make_shared<SecureStore>(path);
                     return [store](const std::string& k, const std::string& v) {
                       store->save(k, v);
                       return store->flush(10.0);
                     };
                   },
                   [](const std::string& path, const std::string& key) { return SecureStore(path).load(key); }};
  return {prefs, secure};
}

// Reads the whole file into a string. The fake reader below also uses it for every path other than
// the store's own.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> brokenCopies(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    std::string name = entry.path().string();
    // rfind with position 0 tests for a prefix, so this keeps each entry whose full path starts
    // with the store's path followed by ".broken".
    if (name.rfind(path + ".broken", 0) == 0) out.push_back(name);
  }
  return out;
}

TEST(StoreRecoveryTest, FilesThatCannotBeParsedAreMovedAsideUnderADatedName) {
  // 100,000 opening brackets followed by 100,000 closing ones. The store is expected to treat this
  // like any other text it cannot parse.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::string content;
    bool movedAside;
  };
  const Case cases[] = {
      {"corrupt", "{\"half\": ", true},
      {"100,000 levels", deep, true},
      {"wrong kind", "[1, 2]", true},
      {"empty", "", false},
  };
  for (const auto& kind : storeKinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      TempDir dir;
      std::string path = dir / kind.file;
      std::ofstream(path) << c.content;
      // Mode 0640 is set so the test can check below that the moved-aside copy keeps it.
      chmod(path.c_str(), 0640);
      auto write = kind.open(path);
      // Content that cannot be used yields no "old" item.
      EXPECT_FALSE(kind.read(path, "old").has_value());
      EXPECT_TRUE(write("k", "v"));
      EXPECT_EQ(kind.read(path, "k"), "v");
      auto aside = brokenCopies(path);
      // Empty content is expected to give no moved-aside copy, while each other case gives exactly
      // one.
      ASSERT_EQ(aside.size(), c.movedAside ? 1u : 0u);
      if (!c.movedAside) continue;
      std::string stamp = aside[0].substr(path.size());  // ".broken-YYYYMMDD-HHMMSS"
      EXPECT_EQ(stamp.size(), 23u) << stamp;
      // The suffix is ".broken-" (8 characters), 8 date digits, a dash and 6 time digits, 23 in
      // all. From index 8 the first non-digit is the dash at 16, and from 17 there is none.
      EXPECT_EQ(stamp.find_first_not_of("0123456789", 8), 16u) << stamp;
      EXPECT_EQ(stamp.find_first_not_of("0123456789", 17), std::string::npos) << stamp;
      EXPECT_EQ(contents(aside[0]), c.content);
      struct stat st;
      ASSERT_EQ(stat(aside[0].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
  }
}

// Tests run as root, for whom file modes never deny a read: the errors a user meets
// (EACCES, EIO) come from a reader put in place of the real one; a folder in the file's place
// is a real failure of the real reader.
TEST(StoreRecoveryTest, FilesThatCannotBeReadAreLeftAloneAndWritesWaitUntilTheyCanBe) {
  enum class Fault { Folder, Eacces, Eio };
  for (const auto& kind : storeKinds()) {
    for (Fault fault : {Fault::Folder, Fault::Eacces, Fault::Eio}) {
      SCOPED_TRACE(std::string(kind.name) + ", fault " + std::to_string(static_cast<int>(fault)));
      TempDir dir;
      std::string path = dir / kind.file;
      if (fault == Fault::Folder) {
        fs::create_directory(path);
      } else {
        std::ofstream(path) << kind.goodFile;
        int code = fault == Fault::Eacces ? EACCES : EIO;
        // The fake reader fails only for the store's own file, with the chosen errno and message,
        // and reads every other path normally.
        store::setFileReaderForTests([path, code](const std::string& p, std::string* error, int* errorNumber)
                                         -> std::optional<std::string> {
          if (p != path) return contents(p);
          if (errorNumber) *errorNumber = code;
          if (error) *error = "cannot open " + p + ": " + std::strerror(code);
          return std::nullopt;
        });
      }
      auto write = kind.open(path);
      EXPECT_FALSE(write("k", "v"));
      EXPECT_FALSE(write("k2", "v2"));
      // A read that fails is not a parse failure, so no copy is moved aside.
      EXPECT_TRUE(brokenCopies(path).empty());
      if (fault == Fault::Folder) {
        EXPECT_TRUE(fs::is_directory(path));
        fs::remove(path);
        std::ofstream(path) << kind.goodFile;
      } else {
        EXPECT_EQ(contents(path), kind.goodFile);
        // Passing nullptr puts the real reader back.
        store::setFileReaderForTests(nullptr);
      }
      // Readable again: the waiting change lands beside what the file held.
      EXPECT_TRUE(write("k3", "v3"));
      EXPECT_EQ(kind.read(path, "old"), "1");
      EXPECT_EQ(kind.read(path, "k3"), "v3");
    }
  }
}

TEST(StoreRecoveryTest, TemporaryFilesOfAKilledWriterGoWhenTheStoreOpens) {
  TempDir dir;
  // Each stale name is a store file name followed by ".tmp." and numbers. Each entry in others
  // differs in its prefix ("items.jsonx") or its suffix, and the test expects it to survive.
  const char* stale[] = {"items.json.tmp.4242.0", "items.json.tmp.4242.7", "prefs.json.tmp.99.1"};
  const char* others[] = {"items.jsonx.tmp.1", "other.tmp.1", "prefs.json.bak"};
  for (const char* name : stale) std::ofstream(dir / name) << R"({"items": {"UUIDKEY": "00"}})";
  for (const char* name : others) std::ofstream(dir / name) << "keep";
  // Only constructing the two stores happens between writing the files and the checks.
  SecureStore secure(dir / "items.json");
  PreferencesStore prefs(dir / "prefs.json");
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const char* name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST(StoreRecoveryTest, TwoWriterProcessesLoseNoSave) {
  // Each of the two children saves 100 distinct keys, "c0-0" to "c1-99", so one key lost to a
  // concurrent write shows up below.
  constexpr int kSaves = 100;
  for (const auto& kind : storeKinds()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    std::string path = dir / kind.file;
    // The pipe is a start gate: each child blocks reading it until every write end is closed and
    // the read returns end of file.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        // The child must close its own copy of the write end, or its read would never see end of
        // file.
        close(gate[1]);
        char byte;
        (void)!read(gate[0], &byte, 1);  // both start together when the parent closes the gate
        auto write = kind.open(path);
        int failures = 0;
        for (int i = 0; i < kSaves; ++i) failures += write("c" + std::to_string(c) + "-" + std::to_string(i), "x") ? 0 : 1;
        // _exit leaves the child without running the test framework's or static exit handlers; the
        // status is 1 if any save failed.
        _exit(failures == 0 ? 0 : 1);
      }
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Every key from both children must be readable from a fresh store.
    int missing = 0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kSaves; ++i) missing += kind.read(path, "c" + std::to_string(c) + "-" + std::to_string(i)) ? 0 : 1;
    EXPECT_EQ(missing, 0);
  }
}

}  // namespace
}  // namespace platform
