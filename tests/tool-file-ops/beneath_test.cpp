/*
 * Runs the same file operations along two roads, the plain one and the one that opens paths
 * beneath a given folder, and holds them to equal answers and equal trees. It then uses a hook
 * that fires between the path check and the open to swap a folder or file for a link leading out,
 * and expects a refusal with the outside folder unchanged. The fixture keeps the mount and the
 * outside folder side by side, so short relative links can reach from one to the other. Answers
 * are compared as text with the folder's own path masked.
 */
#include "tool_file_ops/beneath.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace tool_file_ops {
namespace {

namespace fs = std::filesystem;

// The search resumes after the inserted text, so a `to` that contains `from` does not loop. `from`
// must not be empty, since an empty string is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Lays out base_/mount as the permitted folder and base_/outside as its sibling, the place no
// operation may reach. "../outside" from the top of the mount therefore leads to a real folder.
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::canonical(fs::temp_directory_path()) / ("file-ops-beneath-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since the tests compare
    // whole trees.
    fs::remove_all(base_);
    root_ = base_ / "mount";
    outside_ = base_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
    put(outside_ / "secret.txt", "outside secret");
  }
  void TearDown() override {
    // The hook is held outside the fixture and would outlive the test, and with it the locals it
    // refers to, so it is cleared here even if a test ended before doing so itself.
    set_beneath_gap_hook({});
    fs::remove_all(base_);
  }

  static void put(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every entry below `folder`: its kind and, for a file, its content; for a link, its target.
  static std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().lexically_relative(folder).string();
      // Links are tested first because is_directory() follows them: "dirlink" would otherwise be
      // recorded as "dir", and a link replaced by a real folder would go unnoticed. The iterator
      // itself does not enter linked folders.
      if (entry.is_symlink())
        seen[name] = "link " + fs::read_symlink(entry.path()).string();
      else if (entry.is_directory())
        seen[name] = "dir";
      else
        seen[name] = "file " + contents(entry.path());
    }
    return seen;
  }
  // The answer as text, the folder's own path written as "<root>".
  static std::string answer(const tool_error::ToolResult<FileOpsOutput>& result, const fs::path& folder) {
    if (!result) return "error " + replaced(result.error().display(), folder.string(), "<root>");
    // A copy is taken because the entries get sorted: directory order is not fixed and may differ
    // between two folders with equal content.
    FileOpsOutput output = *result;
    if (auto* listed = std::get_if<ListOutput>(&output))
      std::ranges::sort(listed->entries, {}, &ListEntry::path);
    // Masking makes the roads comparable: "<base>/mount/a.txt" and "<base>/direct/a.txt" both read
    // "<root>/a.txt".
    return replaced(to_json(output).dump(), folder.string(), "<root>");
  }
  tool_error::ToolResult<FileOpsOutput> run_beneath(const FileOpsInput& input) {
    return FileOpsTool::execute({.allowed_paths = {root_.string()}, .beneath = root_.string()}, input);
  }

  fs::path base_, root_, outside_;
};

// Each input names its paths relative to the folder; they are made absolute for each road.
FileOpsInput in_folder(FileOpsInput input, const fs::path& folder) {
  // Normalizing turns "." into the folder's path with a trailing slash, and the other names into
  // plain absolute paths.
  auto absolute = [&](std::string& path) { path = (folder / path).lexically_normal().string(); };
  std::visit([&](auto& in) {
    // The test on `in.path` lets the visitor compile for inputs that name a source and a
    // destination instead; those pass through unchanged.
    if constexpr (requires { in.path; }) absolute(in.path);
  }, input);
  return input;
}

// Builds the same tree twice, sends each input down both roads and compares answer and tree after
// each one.
TEST_F(BeneathTest, GivesTheDirectRoadsAnswersAndChanges) {
  const fs::path direct = base_ / "direct";
  for (const auto& folder : {direct, root_}) {
    put(folder / "a.txt", "hello\n");
    put(folder / "sub/b.txt", "bee");
    put(folder / "sub/deep/c.txt", "sea");
    put(folder / ".hidden", "h");
    put(folder / "bin.dat", "\xff\x00\x01");
    // The link targets are relative, so each tree's links stay within it and read the same in both
    // snapshots. Absolute targets would make the trees differ from the start.
    fs::create_symlink("sub/b.txt", folder / "link.txt");
    fs::create_symlink("sub", folder / "dirlink");
    fs::create_symlink("sub/../a.txt", folder / "sub/up.txt");
  }
  // The cases share one tree and run in order, so later ones see what earlier ones did. The second
  // "fresh" meets the folder the first one made, and the write to "link.txt" changes what
  // "sub/b.txt" holds. A case put in the middle can change the answers after it.
  const std::vector<FileOpsInput> cases = {
      ReadInput{.path = "a.txt"},
      ReadInput{.path = "sub/b.txt"},
      ReadInput{.path = "link.txt"},
      ReadInput{.path = "dirlink/deep/c.txt"},
      ReadInput{.path = "sub/up.txt"},
      ReadInput{.path = "bin.dat"},
      ReadInput{.path = "bin.dat", .binary = true},
      ReadInput{.path = "a.txt", .max_size = 3},
      ReadInput{.path = "missing.txt"},
      ReadInput{.path = "sub"},
      ReadInput{.path = "a.txt/x"},
      WriteInput{.path = "new.txt", .content = "n"},
      WriteInput{.path = "made/on/the/way.txt", .content = "w", .create_dirs = true},
      WriteInput{.path = "nowhere/x.txt", .content = "x"},
      WriteInput{.path = "link.txt", .content = "through"},
      WriteInput{.path = "a.txt", .content = "more", .append = true},
      WriteInput{.path = "sub", .content = "x"},
      WriteInput{.path = "sub/deep/c.txt", .content = "AQID", .binary = true},
      WriteInput{.path = "bad.bin", .content = "%%", .binary = true},
      ListInput{.path = "."},
      ListInput{.path = ".", .max_depth = 3, .recursive = true},
      ListInput{.path = ".", .max_depth = 3, .include_hidden = true, .recursive = true},
      ListInput{.path = ".", .pattern = "*.txt", .max_depth = 2, .recursive = true},
      ListInput{.path = "dirlink"},
      ListInput{.path = "a.txt"},
      ListInput{.path = "missing"},
      ListInput{.path = "a.txt/x"},
      ListInput{.path = ".", .pattern = "[", .recursive = true},
      MkdirInput{.path = "fresh"},
      MkdirInput{.path = "fresh"},
      MkdirInput{.path = "x/y/z", .recursive = true},
      MkdirInput{.path = "x/y/z", .recursive = true},
      MkdirInput{.path = "p/q"},
      MkdirInput{.path = "a.txt", .recursive = true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto on_direct =
        answer(FileOpsTool::execute({.allowed_paths = {direct.string()}}, in_folder(cases[i], direct)), direct);
    const auto on_beneath = answer(run_beneath(in_folder(cases[i], root_)), root_);
    EXPECT_EQ(on_beneath, on_direct) << "case " << i;
    // Checked after refused operations too, so a side effect left on one road shows up at the case
    // that caused it.
    EXPECT_EQ(snapshot(root_), snapshot(direct)) << "case " << i;
  }
}

// `name` labels failures and is also compared in the test below to pick out the link that climbs
// too far, so renaming one means changing both places.
struct Escape {
  const char* name;
  std::string link;  // where the planted link points ("<outside>" for the outside folder)
};

// The links a sandbox can plant: absolute, and relative climbing out of the mount.
std::vector<Escape> escapes(const fs::path& outside) {
  return {{"absolute", outside.string()}, {"relative", "../outside"}, {"relative from below", "../../outside"}};
}

// Runs the twelve operations against each of the three links, 36 rounds in all. Each round builds
// a fresh mount, lets the check pass on real entries, swaps one for a link and then looks at both
// the answer and the outside folder.
TEST_F(BeneathTest, RefusesALinkLeadingOutEvenWhenPlantedAfterTheCheck) {
  const auto before = snapshot(outside_);
  struct Case {
    const char* name;
    FileOpsInput input;
    std::string swapped;  // the folder entry replaced by a link between the check and the open
    std::string target;   // where that link leads, below the outside folder
  };
  const std::vector<Case> cases = {
      {"read in a folder", ReadInput{.path = "sub/secret.txt"}, "sub", ""},
      {"read a file", ReadInput{.path = "f.txt"}, "f.txt", "/secret.txt"},
      {"read deeper", ReadInput{.path = "sub/inner/secret.txt"}, "sub/inner", ""},
      {"write in a folder", WriteInput{.path = "sub/secret.txt", .content = "x"}, "sub", ""},
      {"write a new file", WriteInput{.path = "sub/new.txt", .content = "x"}, "sub", ""},
      {"write a file", WriteInput{.path = "f.txt", .content = "x"}, "f.txt", "/secret.txt"},
      {"append to a file", WriteInput{.path = "f.txt", .content = "x", .append = true}, "f.txt", "/secret.txt"},
      {"write making folders", WriteInput{.path = "sub/a/b.txt", .content = "x", .create_dirs = true}, "sub", ""},
      {"list", ListInput{.path = "sub"}, "sub", ""},
      {"list below", ListInput{.path = ".", .max_depth = 3, .recursive = true}, "sub", ""},
      {"mkdir", MkdirInput{.path = "sub/made"}, "sub", ""},
      {"mkdir recursive", MkdirInput{.path = "sub/made/deeper", .recursive = true}, "sub", ""},
  };
  for (const auto& c : cases) {
    for (const auto& escape : escapes(outside_)) {
      // The previous round left a link in the mount. remove_all() deletes the link itself and does
      // not follow it, so the outside folder stays whole.
      fs::remove_all(root_);
      put(root_ / "sub/secret.txt", "inside");
      put(root_ / "sub/inner/secret.txt", "inside");
      put(root_ / "f.txt", "inside");
      const fs::path swapped = root_ / c.swapped;
      const fs::path entry = c.swapped;
      // A relative link is resolved from the folder that holds it, so it needs one more "../" per
      // level. "sub" has one component and climbs 0; "sub/inner" has two and climbs 1, turning
      // "../outside" into "../../outside".
      const int climb = static_cast<int>(std::distance(entry.begin(), entry.end())) - 1;
      std::string link = escape.link;
      if (!link.starts_with('/'))
        for (int i = 0; i < climb; ++i) link = "../" + link;
      // A swapped file must lead to a file: for "f.txt" the link becomes "../outside/secret.txt".
      link += c.target;
      // The old entry has to go first, as a link cannot be created over an existing name. The
      // lambda refers to this round's locals, which is why the hook is cleared right after the
      // run.
      set_beneath_gap_hook([&] {
        fs::remove_all(swapped);
        fs::create_symlink(link, swapped);
      });
      const auto result = run_beneath(in_folder(c.input, root_));
      set_beneath_gap_hook({});
      const std::string seen = answer(result, root_);
      const bool inside_only = std::string(escape.name) == "relative from below" && climb == 0;
      // The expected outcome depends on where the link sits. "list" names the swapped folder
      // itself and must be refused, while "list below" names "." and merely meets the link on its
      // way, so it succeeds.
      if (inside_only) {
        // "../../outside" from the top climbs past the outside folder: nothing there to reach.
        EXPECT_FALSE(result.has_value() && std::holds_alternative<ReadOutput>(*result)) << c.name;
      } else if (std::holds_alternative<ListInput>(c.input) && c.swapped != std::get<ListInput>(c.input).path) {
        // A link below a listed folder is listed as a link and not entered.
        ASSERT_TRUE(result) << c.name << " " << escape.name << ": " << seen;
        // The hook removed the real "sub" with its own secret.txt files, so the word could now
        // come just from the outside folder.
        EXPECT_EQ(seen.find("secret"), std::string::npos) << c.name << " " << escape.name << ": " << seen;
      } else {
        EXPECT_TRUE(seen.starts_with("error Permission denied: Path '<root>/") &&
                    seen.ends_with("' is outside allowed directories"))
            << c.name << " " << escape.name << ": " << seen;
      }
      // A refusal is not enough: a file or folder created outside before the error would show
      // here.
      EXPECT_EQ(snapshot(outside_), before) << c.name << " " << escape.name;
    }
  }
}

// Proves that the swap matters. The path is approved while "sub" is a real folder; after the swap
// the plain read follows the link and returns the outside text, while the beneath read refuses the
// very same approved path.
TEST_F(BeneathTest, TheCheckAloneWouldHaveFollowedTheSwappedLink) {
  put(root_ / "sub/secret.txt", "inside");
  auto policy = PathPolicy::create({root_.string()}, {});
  ASSERT_TRUE(policy);
  auto checked = policy->resolve_path((root_ / "sub/secret.txt").string());
  ASSERT_TRUE(checked);
  fs::remove_all(root_ / "sub");
  fs::create_symlink(outside_, root_ / "sub");
  auto direct = run_read(*checked, ReadInput{.path = checked->string()});
  ASSERT_TRUE(direct);
  EXPECT_EQ(std::get<ReadOutput>(*direct).content, "outside secret");
  EXPECT_EQ(answer(run_read_beneath(root_, *checked, ReadInput{.path = checked->string()}), root_),
            "error Permission denied: Path '<root>/sub/secret.txt' is outside allowed directories");
}

TEST_F(BeneathTest, OpensBeneathTheFolderOnly) {
  put(root_ / "in.txt", "in");
  // /proc/self/root is a link to the process's root folder that the kernel resolves itself,
  // another way out besides ".." and absolute paths.
  fs::create_symlink("/proc/self/root" + (outside_ / "secret.txt").string(), root_ / "magic");
  auto folder = open_beneath_root(root_);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(open_beneath(folder->get(), "in.txt", O_RDONLY | O_CLOEXEC));
  // error() holds an errno value. The outside file does exist, so EXDEV here means a refused
  // crossing and not a missing file.
  EXPECT_EQ(open_beneath(folder->get(), "../outside/secret.txt", O_RDONLY | O_CLOEXEC).error(), EXDEV);
  EXPECT_EQ(open_beneath(folder->get(), outside_ / "secret.txt", O_RDONLY | O_CLOEXEC).error(), EXDEV);
  EXPECT_FALSE(open_beneath(folder->get(), "magic", O_RDONLY | O_CLOEXEC));
}

}  // namespace
}  // namespace tool_file_ops
