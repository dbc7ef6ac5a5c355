// The gallery page's commands through the headless shell: deletes, loading, export, import and
// copies, with the paths the page hands over checked before use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/base64.h"
#include "commands/gallery/gallery_shell.h"

namespace kestrune::commands::gallery {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::write_file;

// Each test gets its own shell and thus its own gallery. The helpers go through the commands'
// answers for ids and file names, so a test does not have to know how either is made up.
class GalleryCommands : public ::testing::Test {
 protected:
  std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    for (const auto& item : shell_.ok("list_gallery")) ids.push_back(item["id"]);
    return ids;
  }
  std::filesystem::path file_of(const json& item) { return shell_.media() / item["filename"].get<std::string>(); }

  testing::GalleryShell shell_;
};

// An unknown id is refused, while a known id whose file is missing is deleted without complaint;
// the other item must keep both its record and its file.
TEST_F(GalleryCommands, SingleDelete) {
  const auto a = shell_.save("a");
  const auto b = shell_.save("b");
  EXPECT_EQ(shell_.refused("delete_gallery_item", {{"id", "zzz"}}), "Gallery item not found: zzz");
  std::filesystem::remove(file_of(a));  // gone by hand: still deletable
  EXPECT_TRUE(shell_.ok("delete_gallery_item", {{"id", a["id"]}}).is_null());
  EXPECT_EQ(listed_ids(), std::vector<std::string>{b["id"]});
  EXPECT_TRUE(std::filesystem::exists(file_of(b)));
}

// The returned number counts records removed, not ids received. A record goes only if its file
// could be removed, so that no file is left behind without one.
TEST_F(GalleryCommands, BatchDeleteCountsRecordsAndKeepsThoseWhoseFileStays) {
  const auto a = shell_.save("a");
  const auto b = shell_.save("b");
  const auto c = shell_.save("c");
  EXPECT_EQ(shell_.ok("delete_gallery_items", {{"ids", json::array()}}), 0);
  EXPECT_EQ(listed_ids().size(), 3u);
  // Three ids give 1: the repeated id counts once and the unknown one is passed over without
  // failing the batch.
  EXPECT_EQ(shell_.ok("delete_gallery_items", {{"ids", {a["id"], a["id"], "unknown"}}}), 1);
  EXPECT_FALSE(std::filesystem::exists(file_of(a)));

  // A file that cannot be removed (a non-empty folder in its place) keeps its record.
  std::filesystem::remove(file_of(b));
  // write_file creates the missing parent folders, which turns the media file's own path into a
  // folder with something in it.
  write_file(file_of(b) / "inside", "x");
  // The failure on b does not stop the batch: c, which comes after it, is still deleted and
  // counted.
  EXPECT_EQ(shell_.ok("delete_gallery_items", {{"ids", {b["id"], c["id"]}}}), 1);
  EXPECT_EQ(listed_ids(), std::vector<std::string>{b["id"]});
}

// The media is stored as decoded bytes: loading encodes them as base64 again, while an export
// writes them raw.
TEST_F(GalleryCommands, LoadAndExport) {
  const auto item = shell_.save("p", base::base64_encode("movie bytes"), "mp4", "video");
  EXPECT_EQ(shell_.ok("load_gallery_media", {{"id", item["id"]}}), base::base64_encode("movie bytes"));
  const auto target = shell_.data().path() / "out.mp4";
  EXPECT_TRUE(shell_.ok("export_gallery_item", {{"id", item["id"]}, {"destinationPath", target.string()}}).is_null());
  EXPECT_EQ(read_file(target), "movie bytes");

  // HOME is pointed at the temporary folder before "~/" is used, so the export cannot land in the
  // real home folder of whoever runs the tests.
  shell_.env().set("HOME", shell_.data().str());
  EXPECT_TRUE(shell_.ok("export_gallery_item", {{"id", item["id"]}, {"destinationPath", "~/home.mp4"}}).is_null());
  EXPECT_EQ(read_file(shell_.data().path() / "home.mp4"), "movie bytes");
  EXPECT_TRUE(shell_.refused("export_gallery_item", {{"id", item["id"]}, {"destinationPath", "/no/such/dir/x"}})
                  .starts_with("Failed to export: "));

  // With the file gone but the record kept, loading reports a read failure, which is a different
  // answer from the one for an unknown id.
  std::filesystem::remove(file_of(item));
  EXPECT_TRUE(shell_.refused("load_gallery_media", {{"id", item["id"]}}).starts_with("Failed to read gallery file: "));
  EXPECT_EQ(shell_.refused("load_gallery_media", {{"id", "x"}}), "Gallery item not found: x");
}

TEST_F(GalleryCommands, AFilenameThatLeavesTheMediaFolderIsNeverFollowed) {
  write_file(shell_.data().path() / "secret", "keep me");
  auto line = json{{"id", "evil"}, {"mediaType", "image"}, {"format", "png"}, {"prompt", "p"}, {"provider", "x"},
                   {"model", "m"}, {"fileSize", 1}, {"timestamp", "2026-01-01T00:00:00Z"},
                   {"filename", "../../secret"}, {"processingTimeMs", 0}};
  // The record is written straight into the index, one JSON object to a line, because its file
  // name has to be chosen by the test. write_file also creates the gallery folder, as nothing has
  // been saved yet.
  write_file(shell_.index(), line.dump() + "\n");
  // Loading opens the file confined to the media folder and refuses with that check's text.
  EXPECT_FALSE(shell_.refused("load_gallery_media", {{"id", "evil"}}).empty());
  for (const char* command : {"delete_gallery_item", "get_gallery_item_path"})
    EXPECT_TRUE(shell_.refused(command, {{"id", "evil"}}).starts_with("Invalid gallery file name: ")) << command;
  // The batch form does not refuse as the single delete does: it skips the record and counts 0.
  EXPECT_EQ(shell_.ok("delete_gallery_items", {{"ids", {"evil"}}}), 0);
  EXPECT_EQ(read_file(shell_.data().path() / "secret"), "keep me");
}

// Links inside media/ (a file swapped for one, or the folder itself) are never read through.
TEST_F(GalleryCommands, LinksInTheMediaFolderAreNeverFollowed) {
  const auto secret = shell_.data().path() / "secret.png";
  write_file(secret, "keep me private");
  const auto linked = shell_.save("linked");
  std::filesystem::remove(file_of(linked));
  // The record and its file name stay valid; what the name leads to is now a link, so checking the
  // name alone would not catch this.
  std::filesystem::create_symlink(secret, file_of(linked));
  const auto target = shell_.data().path() / "exported.png";
  EXPECT_TRUE(shell_.refused("load_gallery_media", {{"id", linked["id"]}}).starts_with("Failed to read gallery file: "));
  EXPECT_TRUE(shell_.refused("export_gallery_item", {{"id", linked["id"]}, {"destinationPath", target.string()}})
                  .starts_with("Failed to export: "));
  // A refused export must not leave even an empty file at the destination, so the source has to be
  // checked before the target is created.
  EXPECT_FALSE(std::filesystem::exists(target));

  // The media folder replaced by a link out of the gallery, holding a file of the same name.
  const auto plain = shell_.save("plain");
  const auto elsewhere = shell_.data().path() / "elsewhere";
  std::filesystem::rename(shell_.media(), elsewhere);
  // The item's path still reaches a real file through the link, so the refusals below come from
  // the linked folder and not from a missing file.
  std::filesystem::create_directory_symlink(elsewhere, shell_.media());
  EXPECT_TRUE(shell_.refused("load_gallery_media", {{"id", plain["id"]}}).starts_with("Failed to read gallery file: "));
  EXPECT_TRUE(shell_.refused("export_gallery_item", {{"id", plain["id"]}, {"destinationPath", target.string()}})
                  .starts_with("Failed to export: "));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A copy onto the item's own file would truncate it.
TEST_F(GalleryCommands, ExportOntoItsOwnFileKeepsIt) {
  const auto item = shell_.save("p", base::base64_encode("movie bytes"), "mp4", "video");
  EXPECT_TRUE(shell_.refused("export_gallery_item", {{"id", item["id"]}, {"destinationPath", file_of(item).string()}})
                  .starts_with("Failed to export: "));
  EXPECT_EQ(read_file(file_of(item)), "movie bytes");
}

// The text after the last dot, in lower case, becomes the format and decides the media type; the
// text before it becomes the prompt. No dot at all gives "jpg", an unknown ending is kept as it
// is, and a trailing dot gives an empty format. These last three count as images.
TEST_F(GalleryCommands, ImportTakesFormatTypeAndPromptFromTheName) {
  struct Case {
    std::string name, format, media_type, prompt;
  } cases[] = {{"Holiday.JPEG", "jpeg", "image", "Holiday"},
               {"clip.webm", "webm", "video", "clip"},
               {"song.FLAC", "flac", "audio", "song"},
               {"README", "jpg", "image", "README"},
               {"scan.xyz", "xyz", "image", "scan"},
               {"ends.", "", "image", "ends"}};
  for (const auto& c : cases) {
    const auto source = shell_.data().path() / "in" / c.name;
    write_file(source, "bytes of " + c.name);
    const auto answer = shell_.ok("import_gallery_file", {{"sourcePath", source.string()}});
    ASSERT_EQ(answer.size(), 2u);
    const std::string path = answer["filePath"];
    EXPECT_EQ(read_file(path), "bytes of " + c.name);
    json item;
    // Earlier cases leave their items in the gallery, so the record is found by id and not by
    // position. If it is not listed, item stays null and the check below stops the test.
    for (const auto& listed : shell_.ok("list_gallery"))
      if (listed["id"] == answer["galleryId"]) item = listed;
    ASSERT_TRUE(item.is_object()) << c.name;
    EXPECT_EQ(item["format"], c.format) << c.name;
    EXPECT_EQ(item["mediaType"], c.media_type) << c.name;
    EXPECT_EQ(item["prompt"], c.prompt) << c.name;
    EXPECT_EQ(item["provider"], "local");
    EXPECT_EQ(item["model"], "import");
    EXPECT_EQ(item["processingTimeMs"], 0);
    // The contents are "bytes of " (9 bytes) and the name: "Holiday.JPEG" gives 12 + 9 = 21.
    EXPECT_EQ(item["fileSize"], c.name.size() + 9);
    // The start of the stored file's name is not the gallery id, so code must use the returned
    // path and not build one from the id.
    EXPECT_NE(std::filesystem::path(path).filename().string().substr(0, 36), answer["galleryId"]);
  }
}

TEST_F(GalleryCommands, SourcesMustBeRegularFiles) {
  const auto fifo = shell_.data().path() / "pipe";
  // Opening a pipe for reading normally waits until a writer appears. No writer comes here, so a
  // command that simply opened the source would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = shell_.data().path() / "folder";
  std::filesystem::create_directory(folder);
  for (const auto& source : {fifo, folder, shell_.data().path() / "missing.png"}) {
    EXPECT_TRUE(shell_.refused("import_gallery_file", {{"sourcePath", source.string()}}).starts_with("Failed to copy file: "));
    EXPECT_TRUE(shell_.refused("copy_file_to", {{"srcPath", source.string()}, {"dstPath", (folder / "x").string()}})
                    .starts_with("Failed to copy file: "));
  }
  // A refused import must not leave a record behind.
  EXPECT_EQ(shell_.ok("list_gallery"), json::array());

  // A link to a file is followed.
  write_file(shell_.data().path() / "real.txt", "real");
  // Sources named by the caller may be links, unlike the files inside the media folder, where a
  // link is refused.
  std::filesystem::create_symlink(shell_.data().path() / "real.txt", shell_.data().path() / "link.txt");
  EXPECT_TRUE(shell_.ok("copy_file_to", {{"srcPath", (shell_.data().path() / "link.txt").string()},
                                         {"dstPath", (folder / "copy.txt").string()}})
                  .is_null());
  EXPECT_EQ(read_file(folder / "copy.txt"), "real");
}

// The id and path given here belong to nothing, yet the answer is about the platform, so that
// check comes before any lookup.
TEST_F(GalleryCommands, SharingIsRefusedOnTheDesktop) {
  EXPECT_EQ(shell_.refused("share_gallery_file", {{"id", "any"}}), "Share is only available on mobile");
  EXPECT_EQ(shell_.refused("share_file_path", {{"path", "/x"}, {"mime", "image/png"}}),
            "Share is only available on mobile");
}

}  // namespace
}  // namespace kestrune::commands::gallery
