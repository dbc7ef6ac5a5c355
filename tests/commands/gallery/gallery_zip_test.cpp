// The gallery's ZIP export: entry names from prompts, unique names, skipped files, the empty
// selection, and archives checked by unzip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>

#include "commands/gallery/gallery_shell.h"
#include "commands/gallery/gallery_zip.h"

namespace kestrune::commands::gallery {
namespace {

using nlohmann::json;

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 4096> buffer;
  while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  return out;
}

std::vector<std::string> entry_names(const std::string& archive) {
  std::vector<std::string> names;
  auto listing = run("zipinfo -1 '" + archive + "' 2>/dev/null");
  for (std::size_t start = 0; start < listing.size();) {
    auto end = listing.find('\n', start);
    auto name = listing.substr(start, end - start);
    if (name != "Empty zipfile.") names.push_back(name);
    start = end + 1;
  }
  return names;
}

TEST(SanitizeStem, Table) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string stem;
  } cases[] = {{"a cat", 60, "a_cat"},
               {"  !!a -- b?? ", 60, "a_--_b"},
               {"?!.", 60, ""},
               {"", 60, ""},
               {"Café déjà-vu 東京 ٣", 60, "Café_déjà-vu_東京_٣"},
               {"em—dash", 60, "em_dash"},
               {"abcdef ghij", 7, "abcdef_"},
               {"ééééé", 3, "ééé"}};
  for (const auto& c : cases) EXPECT_EQ(sanitize_stem(c.text, c.max), c.stem) << c.text;
}

TEST(GalleryZip, NamesRepeatWithNumbersAndNeverCollide) {
  testing::GalleryShell shell;
  std::vector<std::string> ids;
  for (const char* prompt : {"a cat", "a cat", "a cat", "?!", "", "a cat 1", "x"}) ids.push_back(shell.save(prompt)["id"]);
  const auto path = shell.ok("zip_gallery_export", {{"ids", json::array()}}).get<std::string>();
  EXPECT_TRUE(path.starts_with(shell.temp().string() + "/gallery_export_"));
  EXPECT_TRUE(path.ends_with(".zip"));
  EXPECT_EQ(entry_names(path), (std::vector<std::string>{"a_cat.png", "a_cat_1.png", "a_cat_2.png", ".png", "_1.png",
                                                          "a_cat_1_1.png", "x.png"}));
  EXPECT_NE(run("unzip -t '" + path + "'").find("No errors detected"), std::string::npos);
  const auto verbose = run("zipinfo -v '" + path + "'");
  EXPECT_NE(verbose.find("compression method:                             deflated"), std::string::npos);
  EXPECT_NE(verbose.find("1980 Jan 1 00:00:00"), std::string::npos);
  EXPECT_NE(verbose.find("-rw-r--r--"), std::string::npos);

  // A chosen subset in index order, each once; a file gone by hand is skipped.
  std::filesystem::remove(shell.media() / (ids[1] + ".png"));
  const auto subset = shell.ok("zip_gallery_export", {{"ids", {ids[6], ids[0], ids[0], ids[1], "unknown"}}});
  EXPECT_EQ(entry_names(subset), (std::vector<std::string>{"a_cat.png", "x.png"}));
}

// The archive sits in a folder only the user can enter, is the user's alone, and holds no file
// that a link in media/ points at.
TEST(GalleryZip, PrivateArchiveWithoutLinkedFiles) {
  testing::GalleryShell shell;
  const auto kept = shell.save("kept");
  const auto linked = shell.save("linked");
  const auto secret = shell.data().path() / "secret.txt";
  testing::write_file(secret, "keep me private");
  std::filesystem::remove(shell.media() / linked["filename"].get<std::string>());
  std::filesystem::create_symlink(secret, shell.media() / linked["filename"].get<std::string>());

  const std::filesystem::path path = shell.ok("zip_gallery_export", {{"ids", json::array()}}).get<std::string>();
  EXPECT_EQ(entry_names(path), std::vector<std::string>{"kept.png"});
  EXPECT_EQ(path.parent_path().parent_path(), shell.temp());
  struct stat folder {}, archive {};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
  ASSERT_EQ(::stat(path.c_str(), &archive), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(archive.st_mode & 07777, 0600u);
  EXPECT_EQ(run("unzip -p '" + path.string() + "' kept.png"), testing::read_file(shell.media() / kept["filename"].get<std::string>()));
}

TEST(GalleryZip, EmptySelectionsAndArchivesWithoutEntries) {
  testing::GalleryShell shell;
  EXPECT_EQ(shell.refused("zip_gallery_export", {{"ids", json::array()}}), "No items to export");
  const auto item = shell.save("gone");
  EXPECT_EQ(shell.refused("zip_gallery_export", {{"ids", {"unknown"}}}), "No items to export");
  std::filesystem::remove(shell.media() / item["filename"].get<std::string>());
  const auto path = shell.ok("zip_gallery_export", {{"ids", {item["id"]}}}).get<std::string>();
  EXPECT_EQ(std::filesystem::file_size(path), 22u);
  EXPECT_EQ(entry_names(path), std::vector<std::string>{});

  shell.env().set("TMPDIR", (shell.data().path() / "no-such-folder").string());
  shell.save("again");
  EXPECT_TRUE(shell.refused("zip_gallery_export", {{"ids", json::array()}}).starts_with("Failed to create zip: "));
}

}  // namespace
}  // namespace kestrune::commands::gallery
