/*
 * Drives the file tool through its public entry point on a real scratch folder and checks both the
 * returned output and what is left on disk. Tests pass an input struct to ok(), which unwraps the
 * matching output, or to error_of(), which gives the error as text. Many expectations compare
 * whole messages, so a change of wording in the tool shows up here. The folder is named by process
 * id, made before each test and deleted after it.
 */
#include "tool_file_ops/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tool_file_ops {
namespace {

namespace fs = std::filesystem;

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made canonical because the expected texts contain this path: a linked temporary folder could
    // otherwise be spelled differently in the tool's answers.
    root_ = fs::canonical(fs::temp_directory_path()) / ("file-ops-" + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  tool_error::ToolResult<FileOpsOutput> run(const FileOpsInput& input) {
    return FileOpsTool::execute({.allowed_paths = {root_.string()}}, input);
  }
  // T must be the output type that belongs to the input, as std::get throws on any other.
  template <class T>
  T ok(const FileOpsInput& input) {
    auto result = run(input);
    // The streamed part is evaluated just when the check fails, so error() is not touched on
    // success.
    EXPECT_TRUE(result) << result.error().display();
    return std::get<T>(*result);
  }
  // The placeholder makes an unexpected success show up as a readable mismatch.
  std::string error_of(const FileOpsInput& input) {
    auto result = run(input);
    return result ? std::string("(succeeded)") : result.error().display();
  }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  void file(const std::string& relative, std::string_view content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string contents(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(FileOpsTest, ReadsTextAndBinaryWithinTheSizeLimit) {
  file("a.txt", "hello");
  // The limit is inclusive: 5 bytes pass with a maximum of 5 and are refused with 4.
  auto read = ok<ReadOutput>(ReadInput{.path = at("a.txt"), .max_size = 5});
  EXPECT_EQ(read.content, "hello");
  EXPECT_EQ(read.size, 5u);
  EXPECT_EQ(read.path, at("a.txt"));
  EXPECT_EQ(error_of(ReadInput{.path = at("a.txt"), .max_size = 4}),
            "Invalid input: File too large: 5 bytes (max: 4 bytes)");
  // A lone 0xE9 byte is "é" in Latin-1 but an unfinished sequence in UTF-8, so text mode has to
  // refuse it.
  file("latin.txt", "caf\xE9");
  EXPECT_EQ(error_of(ReadInput{.path = at("latin.txt")}), "Invalid input: File is not valid UTF-8, use binary mode");
  auto binary = ok<ReadOutput>(ReadInput{.path = at("latin.txt"), .binary = true});
  EXPECT_EQ(binary.content, "Y2Fm6Q==");
  // In binary mode the size is that of the base64 text: 4 bytes on disk become 8 characters.
  EXPECT_EQ(binary.size, 8u);
  EXPECT_EQ(error_of(ReadInput{.path = root_.string()}), "Invalid input: Path is not a file");
  EXPECT_EQ(error_of(ReadInput{.path = at("missing")}), "Not found: " + at("missing"));
}

TEST_F(FileOpsTest, WritesThroughATemporaryFileAndRename) {
  // The old content is longer than the new, so a write that failed to cut the file would leave
  // "abc3456789".
  file("long.txt", "0123456789");
  ::chmod(at("long.txt").c_str(), 0640);
  EXPECT_EQ(ok<WriteOutput>(WriteInput{.path = at("long.txt"), .content = "abc"}).bytes_written, 3u);
  EXPECT_EQ(contents("long.txt"), "abc");
  struct stat info {};
  ::stat(at("long.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // the replaced file keeps its permissions
  ok<WriteOutput>(WriteInput{.path = at("long.txt"), .content = "def", .append = true});
  EXPECT_EQ(contents("long.txt"), "abcdef");
  // Appending to a file that does not exist creates it.
  ok<WriteOutput>(WriteInput{.path = at("fresh.txt"), .content = "x", .append = true});
  EXPECT_EQ(contents("fresh.txt"), "x");
  // The count is of decoded bytes: 8 characters of base64 give the 5 bytes of "hello". The same
  // text without its "=" is refused below, so padding is required.
  EXPECT_EQ(ok<WriteOutput>(WriteInput{.path = at("five.bin"), .content = "aGVsbG8=", .binary = true}).bytes_written,
            5u);
  EXPECT_TRUE(error_of(WriteInput{.path = at("five.bin"), .content = "aGVsbG8", .binary = true})
                  .starts_with("Invalid input: Invalid base64: "));
  // Without create_dirs a missing parent is an error from opening the file, not a "Not found".
  EXPECT_TRUE(error_of(WriteInput{.path = at("no/such/dir/f.txt"), .content = "x"})
                  .starts_with("Internal error: Failed to open file for writing: "));
  EXPECT_TRUE(error_of(WriteInput{.path = at("made/dirs/f.b64"), .content = "!!", .binary = true, .create_dirs = true})
                  .starts_with("Invalid input: Invalid base64: "));
  EXPECT_TRUE(fs::is_directory(root_ / "made/dirs"));  // created before the content was refused
  // Nothing but the written files is left beside them.
  std::size_t temporaries = 0;
  // Refused writes aimed at this folder have run by now as well, so the count also covers their
  // cleanup. Each name with ".tmp-" in it adds one.
  for (const auto& entry : fs::directory_iterator(root_))
    temporaries += entry.path().filename().string().find(".tmp-") != std::string::npos;
  EXPECT_EQ(temporaries, 0u);
}

TEST_F(FileOpsTest, WriteThroughAnInsideLinkChangesTheTargetAndKeepsTheLink) {
  file("real.txt", "old");
  fs::create_symlink(root_ / "real.txt", root_ / "link.txt");
  ok<WriteOutput>(WriteInput{.path = at("link.txt"), .content = "new"});
  EXPECT_TRUE(fs::is_symlink(root_ / "link.txt"));
  EXPECT_EQ(contents("real.txt"), "new");
}

TEST_F(FileOpsTest, CopiesFilesAndTrees) {
  file("tree/a.txt", "a");
  file("tree/sub1/b.txt", "b");
  file("tree/sub2/c.txt", "c");
  fs::create_directories(root_ / "tree/empty");
  EXPECT_EQ(error_of(CopyInput{.source = at("tree"), .destination = at("copy")}),
            "Invalid input: Source is a directory, use recursive: true");
  // Counts files and not folders: a.txt, b.txt and c.txt make 3, though four folders are created
  // too.
  EXPECT_EQ(ok<CopyOutput>(CopyInput{.source = at("tree"), .destination = at("copy"), .recursive = true}).files_copied,
            3u);
  EXPECT_TRUE(fs::is_directory(root_ / "copy/empty"));
  EXPECT_EQ(contents("copy/sub2/c.txt"), "c");
  // A second copy is refused instead of being merged into the existing tree.
  EXPECT_EQ(error_of(CopyInput{.source = at("tree"), .destination = at("copy"), .recursive = true}),
            "Invalid input: Destination already exists: " + at("copy"));
  EXPECT_EQ(ok<CopyOutput>(CopyInput{.source = at("tree/a.txt"), .destination = at("a2.txt")}).files_copied, 1u);
  EXPECT_EQ(error_of(CopyInput{.source = at("nope"), .destination = at("x")}), "Not found: " + at("nope"));
  // A copy placed inside its own source could meet its own output while walking the tree.
  EXPECT_EQ(error_of(CopyInput{.source = at("tree"), .destination = at("tree/inner"), .recursive = true}),
            "Invalid input: Destination is inside the source: " + at("tree/inner"));
}

TEST_F(FileOpsTest, MovesAndDeletes) {
  file("m.txt", "m");
  ok<MoveOutput>(MoveInput{.source = at("m.txt"), .destination = at("n.txt")});
  EXPECT_FALSE(fs::exists(root_ / "m.txt"));
  file("o.txt", "o");
  // A plain rename would silently replace n.txt, so an existing destination has to be detected.
  EXPECT_EQ(error_of(MoveInput{.source = at("o.txt"), .destination = at("n.txt")}),
            "Invalid input: Destination already exists: " + at("n.txt"));
  fs::create_directories(root_ / "empty");
  EXPECT_EQ(error_of(DeleteInput{.path = at("empty")}), "Invalid input: Path is a directory, use recursive: true");
  // The folder itself counts as an item: 1 for an empty one, and 3 below for "two" with its two
  // files.
  EXPECT_EQ(ok<DeleteOutput>(DeleteInput{.path = at("empty"), .recursive = true}).items_deleted, 1u);
  file("two/a", "a");
  file("two/b", "b");
  EXPECT_EQ(ok<DeleteOutput>(DeleteInput{.path = at("two"), .recursive = true}).items_deleted, 3u);
  // A link is deleted as a single item, without `recursive`.
  fs::create_symlink(root_ / "n.txt", root_ / "n-link");
  EXPECT_EQ(ok<DeleteOutput>(DeleteInput{.path = at("n-link")}).items_deleted, 1u);
  EXPECT_TRUE(fs::exists(root_ / "n.txt"));  // the link went, not its target
}

// A rename cannot cross file systems, so the move has to fall back to copying. /dev/shm is
// normally a memory file system apart from the temporary folder; where it is missing the test is
// skipped.
TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesAndRemoves) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  const auto other = fs::path("/dev/shm") / ("file-ops-" + std::to_string(::getpid()));
  fs::create_directories(other);
  // The unnamed stream is closed at the end of the statement, so the content is on the file before
  // the move starts.
  std::ofstream(other / "far.txt") << "far";
  auto result = FileOpsTool::execute({.allowed_paths = {root_.string(), other.string()}},
                                     MoveInput{.source = (other / "far.txt").string(), .destination = at("near.txt")});
  // Removed before the assertion, which would leave the function on failure; TearDown deletes just
  // root_.
  fs::remove_all(other);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(contents("near.txt"), "far");
}

TEST_F(FileOpsTest, ListsWithDepthHiddenAndPattern) {
  file("src/main.rs", "x");
  file("src/deep/lib.rs", "y");
  file("README.md", "r");
  file(".git/config", "c");
  // Sorted because directory order is not fixed.
  auto names = [](const ListOutput& list) {
    std::vector<std::string> paths;
    for (const auto& e : list.entries) paths.push_back(e.path);
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  // Without `recursive` the depth has no effect: 5 still gives the top level alone, and .git is
  // left out as hidden.
  auto top = ok<ListOutput>(ListInput{.path = root_.string(), .max_depth = 5});
  EXPECT_EQ(names(top), (std::vector<std::string>{"README.md", "src"}));
  EXPECT_EQ(top.total_count, 2u);
  // A depth of 0 still lists the folder's direct entries.
  auto one_level = ok<ListOutput>(ListInput{.path = root_.string(), .max_depth = 0, .recursive = true});
  EXPECT_EQ(names(one_level), (std::vector<std::string>{"README.md", "src"}));
  // The pattern filters what is listed, not what is entered: "src" and "src/deep" do not match
  // "*.rs", yet the files in them are found.
  auto rust = ok<ListOutput>(ListInput{.path = root_.string(), .pattern = "*.rs", .max_depth = 9, .recursive = true});
  EXPECT_EQ(names(rust), (std::vector<std::string>{"src/deep/lib.rs", "src/main.rs"}));
  auto hidden = ok<ListOutput>(ListInput{.path = root_.string(), .max_depth = 9, .include_hidden = true, .recursive = true});
  // The seven are README.md, src, src/main.rs, src/deep, src/deep/lib.rs, .git and .git/config.
  EXPECT_EQ(names(hidden).size(), 7u);
  EXPECT_EQ(error_of(ListInput{.path = root_.string(), .pattern = "[z"}),
            "Invalid input: Invalid glob pattern: Pattern syntax error near position 0: invalid range pattern");
  EXPECT_EQ(error_of(ListInput{.path = at("README.md")}), "Invalid input: Path is not a directory");
  const auto json = to_json(top);
  // The position of the key is checked too, not just its presence.
  EXPECT_EQ(json.begin().key(), "result_type");
  EXPECT_EQ(json["result_type"], "list");
}

TEST_F(FileOpsTest, StatMkdirExistsAndRefusals) {
  // A missing path is a successful answer with `exists` false, and no modification time appears in
  // the JSON.
  const auto missing = to_json(ok<StatOutput>(StatInput{.path = at("missing")}));
  EXPECT_EQ(missing.dump(), R"({"result_type":"stat","path":")" + at("missing") +
                                R"(","exists":false,"is_file":false,"is_dir":false,"is_symlink":false,"size":0,"readonly":false})");
  file("s.txt", "1234");
  ::chmod(at("s.txt").c_str(), 0444);
  auto stat = ok<StatOutput>(StatInput{.path = at("s.txt")});
  EXPECT_TRUE(stat.exists && stat.is_file && stat.readonly);
  EXPECT_EQ(stat.size, 4u);
  EXPECT_TRUE(stat.modified);
  // With `recursive` an existing folder is fine and reported as not created; without it, the same
  // request on the next line is an error.
  EXPECT_FALSE(ok<MkdirOutput>(MkdirInput{.path = root_.string(), .recursive = true}).created);
  EXPECT_TRUE(error_of(MkdirInput{.path = root_.string()}).starts_with("Internal error: Failed to create directory: "));
  EXPECT_TRUE(ok<MkdirOutput>(MkdirInput{.path = at("x/y"), .recursive = true}).created);
  auto exists = ok<ExistsOutput>(ExistsInput{.path = at("x")});
  EXPECT_TRUE(exists.exists && exists.is_dir && !exists.is_file);
  // No .env exists here: the refusal goes by name, so the answer does not tell whether the file is
  // there.
  EXPECT_EQ(error_of(ExistsInput{.path = at(".env")}),
            "Permission denied: Path '" + at(".env") + "' matches denied pattern '**/.env'");
  EXPECT_EQ(error_of(StatInput{.path = "/etc/hostname"}),
            "Permission denied: Path '/etc/hostname' is outside allowed directories");
}

}  // namespace
}  // namespace tool_file_ops
