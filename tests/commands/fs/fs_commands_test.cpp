// Listing, reading and changing files.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/base64.h"
#include "commands/fs/fs_commands.h"
#include "commands/fs/fs_fixture.h"

namespace kestrune::commands::fs {
namespace {

// Keeps the order of the entries, so callers can check sorting. An error object in place of a list
// makes this throw, which fails the test.
std::vector<std::string> names_of(const json& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry["name"]);
  return names;
}

// `c` leads because it is a folder, then `.env` and `.env.local`, as a dot sorts before letters,
// then `A` before `b`. Names beginning with a dot are dropped except for the two `.env` ones, and
// `node_modules` goes although it is not hidden.
TEST_F(FsFixture, ListDirSortsFoldersFirstByLowerCaseNameAndDropsHiddenAndSkippedNames) {
  for (const char* name : {"b", "A", ".env", ".hidden", ".DS_Store", ".env.local"}) file(name);
  for (const char* name : {"c", "node_modules", ".github"}) folder(name);
  const json entries = call("fs_list_dir", {{"path", tree_.str()}});
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"c", ".env", ".env.local", "A", "b"}));
  EXPECT_EQ(entries[0]["path"], path("c"));
  EXPECT_EQ(entries[0]["isDir"], true);
  // Entry 3 is `A`, created without explicit content, so the 2 is the length of the fixture's
  // default content.
  EXPECT_EQ(entries[3]["size"], 2);
  EXPECT_GT(entries[3]["modified"].get<std::uint64_t>(), 1600000000u);
  // A trailing "/" gives one "/" before each name.
  EXPECT_EQ(call("fs_list_dir", {{"path", tree_.str() + "/"}})[0]["path"], path("c"));
}

// A link counts as a non-folder even when it points to one, so it sorts among the files. The order
// is `real`, the odd name, `dangling`, `to-folder`, which is what the indexes below rely on.
TEST_F(FsFixture, ListDirJudgesLinksByThemselvesAndKeepsOddNames) {
  folder("real");
  file("real/inner");
  link(path("real"), "to-folder");
  link(path("nowhere"), "dangling");
  // The byte 0xFF is never valid in UTF-8. The listing shows the replacement character (EF BF BD)
  // in its place, since JSON text must be valid UTF-8.
  file(std::string("bad-\xff-name"));
  const json entries = call("fs_list_dir", {{"path", tree_.str()}});
  ASSERT_EQ(entries.size(), 4u) << entries;
  for (const auto& entry : entries) {
    if (entry["name"] == "to-folder" || entry["name"] == "dangling") {
      EXPECT_EQ(entry["isDir"], false);
      // The size of a link is the length of the target path stored in it, so a dangling link has
      // one too.
      EXPECT_EQ(entry["size"], stdfs::read_symlink(entry["path"].get<std::string>()).string().size());
    }
  }
  EXPECT_EQ(entries[3]["name"], "to-folder");
  EXPECT_EQ(entries[1]["name"], "bad-\xEF\xBF\xBD-name");
  // A link to a folder given as the path lists the folder under the link's path.
  const json through = call("fs_list_dir", {{"path", path("to-folder")}});
  EXPECT_EQ(through[0]["path"], path("to-folder") + "/inner");
  EXPECT_EQ(call("fs_list_dir", {{"path", path("real/inner")}}), json({{"error", "Not a directory: " + path("real/inner")}}));
}

TEST_F(FsFixture, ListAllFilesWalksByTheIgnoreRulesAndCuts) {
  // Without a repository the `.gitignore` below would have no effect, as the next test shows.
  run("git init -q");
  file(".gitignore", "*.log\nbuild/\n");
  file(".ignore", "secret.txt\n");
  // Only three of these survive. `.gitignore` removes `x.log` and `build/`, `.ignore` removes
  // `secret.txt`, and the rest fall to hidden or skipped names. `sub/target` is a plain file, so
  // skipped names apply to files too, and `sub/.env` is dropped although `fs_list_dir` shows such
  // a name.
  for (const char* name : {"a.txt", "B.txt", "x.log", "build/out.txt", "src/main.c", "secret.txt", ".hidden/h.txt",
                           "node_modules/m.js", "sub/target", "sub/dist/d.txt", "sub/.env"})
    file(name);
  link(path("a.txt"), "link.txt");
  const json all = call("fs_list_all_files", {{"root", tree_.str()}});
  // Upper case sorts before lower case here, unlike in `fs_list_dir`. The link to `a.txt` is left
  // out.
  EXPECT_EQ(all, json({"B.txt", "a.txt", "src/main.c"}));
  EXPECT_EQ(call("fs_list_all_files", {{"root", tree_.str() + "/"}}), all);
  // Zero means no results, not no limit.
  EXPECT_EQ(call("fs_list_all_files", {{"root", tree_.str()}, {"maxResults", 0}}), json::array());
  EXPECT_EQ(call("fs_list_all_files", {{"root", tree_.str()}, {"maxResults", 2}}).size(), 2u);

  // What git itself ignores agrees, file by file.
  std::string candidates;
  // `secret.txt` is left out because git does not read `.ignore`. The names become a quoted
  // `printf` format, so one holding a quote or a percent sign would not arrive intact.
  for (const char* name : {"a.txt", "B.txt", "x.log", "build/out.txt", "src/main.c"}) candidates += std::string(name) + "\n";
  std::istringstream ignored(run("printf '" + candidates + "' | git check-ignore --stdin"));
  std::set<std::string> git_ignored;
  for (std::string line; std::getline(ignored, line);) git_ignored.insert(line);
  EXPECT_EQ(git_ignored, (std::set<std::string>{"x.log", "build/out.txt"}));
  // Skipped names are judged below the root only, so asking for such a folder directly still lists
  // it.
  EXPECT_EQ(call("fs_list_all_files", {{"root", path("node_modules")}}), json({"m.js"})) << "a skipped name as the root";
  EXPECT_EQ(call("fs_list_all_files", {{"root", path("a.txt")}}), json({{"error", "Not a directory: " + path("a.txt")}}));
}

// There is no `git init` here, so `a.log` stays despite `.gitignore`, while `.ignore` still
// removes `b.tmp`.
TEST_F(FsFixture, ListAllFilesOutsideARepositoryHonoursOnlyIgnoreFiles) {
  file(".gitignore", "*.log\n");
  file(".ignore", "*.tmp\n");
  for (const std::string name : {"a.log", "b.tmp", "c-\xfe"}) file(name);
  EXPECT_EQ(call("fs_list_all_files", {{"root", tree_.str()}}), json({"a.log", "c-\xEF\xBF\xBD"}));
}

TEST_F(FsFixture, ListAllFilesStopsAtTheDefaultLimit) {
  // One file more than the default limit. Going past it cuts the list without an error.
  for (int i = 0; i < 10001; ++i) std::ofstream(tree_.path() / ("f" + std::to_string(i)));
  EXPECT_EQ(call("fs_list_all_files", {{"root", tree_.str()}}).size(), 10000u);
}

TEST_F(FsFixture, ReadFileReportsTextBinaryAndLimits) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // The explicit length keeps the zero bytes, at which a plain literal would end. The same holds
  // for the other strings built with a length.
  png += std::string("\0\0\0\rIHDR", 8);
  // A zero byte this far in does not make the file binary, so the check covers only the beginning
  // of the content.
  std::string late_nul(9000, 'a');
  late_nul += '\0';
  std::string utf16("h\0i\0", 4);
  // Line counts take each newline as an end and add one for an unfinished last line: "word" gives
  // 1, "word\n\n" gives 2, "a\r\nb" gives 2, an empty file 0. Binary images come back as base64,
  // other binary files with empty content, and SVG as plain text. Extensions are lower-cased, and
  // a name with only a leading dot has none.
  struct Case {
    std::string name, bytes;
    json expected;  // the members checked
  } cases[] = {
      {"empty.md", "", {{"content", ""}, {"size", 0}, {"isBinary", false}, {"lineCount", 0}, {"mimeHint", "text/markdown"}}},
      {"one.txt", "word", {{"lineCount", 1}}},
      {"two.txt", "word\n\n", {{"lineCount", 2}}},
      {"crlf.txt", "a\r\nb", {{"lineCount", 2}}},
      {"utf16.txt", utf16, {{"isBinary", true}, {"mimeHint", "application/octet-stream"}, {"content", ""}}},
      {"Photo.JPG", std::string("\xff\xd8\0\0", 4), {{"isBinary", true}, {"extension", "jpg"}, {"mimeHint", "image/jpeg"},
                                     {"content", base::base64_encode(std::string("\xff\xd8\0\0", 4))}}},
      {"image.png", png, {{"isBinary", true}, {"lineCount", 0}, {"content", base::base64_encode(png)}}},
      {"icon.svg", "<svg/>", {{"isBinary", false}, {"mimeHint", "image/svg+xml"}, {"content", "<svg/>"}}},
      {"bad.txt", "a\xffz", {{"content", "a\xEF\xBF\xBDz"}, {"isBinary", false}}},
      {"late.bin", late_nul, {{"isBinary", false}, {"lineCount", 1}}},
      {".bashrc", "x", {{"extension", ""}}},
      {"archive.tar.gz", std::string("\x1f\x8b\0", 3), {{"extension", "gz"}, {"content", ""}}},
  };
  for (const auto& c : cases) {
    file(c.name, c.bytes);
    const json got = call("fs_read_file", {{"path", path(c.name)}});
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(got[key], value) << c.name << " " << key;
  }

  // The limit is inclusive: exactly `kMaxReadBytes` is read, one byte more is refused. The message
  // rounds the size, so it shows 10.0 MB although the file is over.
  file("limit", std::string(kMaxReadBytes, 'a'));
  EXPECT_EQ(call("fs_read_file", {{"path", path("limit")}})["size"], kMaxReadBytes);
  file("over", std::string(kMaxReadBytes + 1, 'a'));
  EXPECT_EQ(call("fs_read_file", {{"path", path("over")}})["error"],
            "File too large (10.0 MB). Maximum supported size is 10 MB.");
  folder("dir");
  link(path("gone"), "dangling");
  EXPECT_EQ(call("fs_read_file", {{"path", path("dir")}})["error"], "Not a file: " + path("dir"));
  // Reading follows links, so a dangling one is not found even though a listing shows it.
  EXPECT_EQ(call("fs_read_file", {{"path", path("dangling")}})["error"], "Not found: " + path("dangling"));
  // The path is reported whole, zero byte included, and not cut down to "a". The length 14 is 11
  // for the message and 3 for the path.
  EXPECT_EQ(call("fs_read_file", {{"path", std::string("a\0b", 3)}})["error"], std::string("Not found: a\0b", 14));
}

TEST_F(FsFixture, ChangesRefuseToReplaceAndReportSystemErrors) {
  // A missing file also reads as "", so an empty result alone does not prove that the file exists.
  const auto read = [&](const std::string& relative) {
    std::ifstream in(path(relative));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Writing creates the missing parent folders, and success is a null reply.
  EXPECT_EQ(call("fs_write_file", {{"path", path("deep/er/new.txt")}, {"content", "hello"}}), json());
  EXPECT_EQ(read("deep/er/new.txt"), "hello");
  EXPECT_EQ(call("fs_write_file", {{"path", path("deep/er/new.txt")}, {"content", ""}}), json());
  EXPECT_EQ(read("deep/er/new.txt"), "");
  file("kept", "keep me");
  // `kept` is a file, so the folder `kept/sub` cannot be made. In the next call the parent is
  // `kept` itself, which already exists, so the failure comes only when the file is opened.
  EXPECT_EQ(call("fs_write_file", {{"path", path("kept/sub/child")}, {"content", "x"}})["error"],
            "Cannot create parent directory: Not a directory (os error 20)");
  EXPECT_EQ(call("fs_write_file", {{"path", path("kept/child")}, {"content", "x"}})["error"],
            "Cannot write file: Not a directory (os error 20)");

  // Both commands refuse an existing name whether it is a file or a folder, and `kept` must still
  // hold its text afterwards.
  for (const char* command : {"fs_create_file", "fs_create_dir"}) {
    EXPECT_EQ(call(command, {{"path", path("kept")}})["error"], "Already exists: " + path("kept")) << command;
    EXPECT_EQ(call(command, {{"path", path("deep")}})["error"], "Already exists: " + path("deep")) << command;
  }
  EXPECT_EQ(read("kept"), "keep me");
  // Creating a file does not create its parents, unlike `fs_write_file` and `fs_create_dir`.
  EXPECT_EQ(call("fs_create_file", {{"path", path("no/such/file")}})["error"],
            "Cannot create file: No such file or directory (os error 2)");
  EXPECT_EQ(call("fs_create_file", {{"path", path("made")}}), json());
  EXPECT_EQ(call("fs_create_dir", {{"path", path("made-dir/a/b")}}), json());
  EXPECT_TRUE(stdfs::is_directory(path("made-dir/a/b")));

  // A plain system rename would replace the target, so the command has to refuse first. The source
  // must then still be in place.
  EXPECT_EQ(call("fs_rename", {{"oldPath", path("made")}, {"newPath", path("kept")}})["error"],
            "Already exists: " + path("kept"));
  EXPECT_TRUE(stdfs::exists(path("made")));
  EXPECT_EQ(call("fs_rename", {{"oldPath", path("missing")}, {"newPath", path("x")}})["error"],
            "Not found: " + path("missing"));
  EXPECT_EQ(call("fs_rename", {{"oldPath", path("made")}, {"newPath", path("renamed")}}), json());
  EXPECT_TRUE(stdfs::exists(path("renamed")));

  // A link to a folder goes by itself; a folder goes with everything in it, links not followed.
  file("target/inside", "stay");
  // One link sits inside the folder to be deleted and one stands alone. Both lead to `target`, so
  // its file would be lost if either deletion followed the link.
  link(path("target"), "made-dir/a/to-target");
  link(path("target"), "lonely-link");
  EXPECT_EQ(call("fs_delete", {{"path", path("lonely-link")}}), json());
  EXPECT_EQ(call("fs_delete", {{"path", path("made-dir")}}), json());
  EXPECT_FALSE(stdfs::exists(path("made-dir")));
  EXPECT_EQ(read("target/inside"), "stay");
  EXPECT_EQ(call("fs_delete", {{"path", path("renamed")}}), json());
  // Deleting the same path twice is an error the second time, not a silent success.
  EXPECT_EQ(call("fs_delete", {{"path", path("renamed")}})["error"], "Not found: " + path("renamed"));
}

}  // namespace
}  // namespace kestrune::commands::fs
