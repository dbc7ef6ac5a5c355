// The gallery store: saved files and their PNG description chunk, the index's lenient reading,
// its guarded rewrites, and saves from several threads at once.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "base/base64.h"
#include "commands/gallery/gallery_shell.h"
#include "commands/gallery/gallery_store.h"
#include "commands/gallery/png_description.h"

namespace kestrune::commands::gallery {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::write_file;

std::string pixel_bytes() { return *base::base64_decode(testing::kPixelPng); }

std::string line_of(std::string id, std::string timestamp, std::string prompt = "p") {
  return json{{"id", id},          {"mediaType", "image"}, {"format", "png"},
              {"prompt", prompt},  {"provider", "x"},      {"model", "m"},
              {"fileSize", 1},     {"timestamp", timestamp}, {"filename", id + ".png"},
              {"processingTimeMs", 0}}
      .dump();
}

TEST(GalleryStore, PngGainsItsPromptAsATextChunkAfterTheFirstChunk) {
  testing::GalleryShell shell;
  const auto item = shell.save("a cat on a mat");
  const auto file = shell.media() / item["filename"].get<std::string>();
  const auto bytes = read_file(file);
  const auto original = pixel_bytes();
  ASSERT_EQ(bytes.size(), original.size() + 24 + 14);
  EXPECT_EQ(item["fileSize"], bytes.size());
  EXPECT_EQ(item["filename"], item["id"].get<std::string>() + ".png");
  // IHDR ends at 33; the new chunk sits there and the rest follows unchanged.
  EXPECT_EQ(bytes.substr(0, 33), original.substr(0, 33));
  EXPECT_EQ(bytes.substr(37, 4), "tEXt");
  EXPECT_EQ(bytes.substr(41, 26), std::string("Description\0a cat on a mat", 26));
  EXPECT_EQ(bytes.substr(33 + 38), original.substr(33));
  const std::string check = "pngcheck -q " + file.string() + " > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
  EXPECT_EQ(png_crc32("IEND"), 0xAE426082u);
}

TEST(GalleryStore, OtherFormatsAndOddPngsAreWrittenUnchanged) {
  testing::GalleryShell shell;
  const auto original = pixel_bytes();
  const std::string short_png = original.substr(0, 32);
  std::string past_end = original;
  past_end[11] = '\x7f';  // the first chunk's length now points past the end
  struct Case {
    std::string bytes;
    std::string format;
  } cases[] = {{original, "PNG"}, {original, "jpeg"}, {short_png, "png"}, {past_end, "png"}};
  for (const auto& c : cases) {
    const auto item = shell.save("prompt", base::base64_encode(c.bytes), c.format);
    EXPECT_EQ(read_file(shell.media() / item["filename"].get<std::string>()), c.bytes) << c.format;
    EXPECT_EQ(item["fileSize"], c.bytes.size());
  }
}

TEST(GalleryStore, BadBase64AndFormatsAreRefusedWithoutLeavingAnything) {
  testing::GalleryShell shell;
  const std::string unpadded(testing::kPixelPng.substr(0, testing::kPixelPng.size() - 2));
  const std::string data_url = "data:image/png;base64," + std::string(testing::kPixelPng);
  for (const auto& text : {unpadded, data_url}) {
    auto args = json{{"base64Data", text}, {"format", "png"}, {"mediaType", "image"}, {"prompt", "p"},
                     {"provider", "x"},    {"model", "m"},     {"processingTimeMs", 0}};
    EXPECT_TRUE(shell.refused("save_to_gallery", args).starts_with("Base64 decode error: "));
  }
  for (const char* format : {"../x", "a/b", "png.", "..", ""}) {
    auto args = json{{"base64Data", testing::kPixelPng}, {"format", format}, {"mediaType", "image"},
                     {"prompt", "p"}, {"provider", "x"}, {"model", "m"}, {"processingTimeMs", 0}};
    EXPECT_TRUE(shell.refused("save_to_gallery", args).starts_with("Invalid format: ")) << format;
  }
  EXPECT_EQ(shell.ok("list_gallery"), json::array());
  EXPECT_TRUE(std::filesystem::is_empty(shell.media()));
  auto negative = json{{"base64Data", testing::kPixelPng}, {"format", "png"}, {"mediaType", "image"},
                       {"prompt", "p"}, {"provider", "x"}, {"model", "m"}, {"processingTimeMs", -1}};
  shell.refused("save_to_gallery", negative);
}

TEST(GalleryStore, TheIndexIsReadLenientlyAndListedNewestFirst) {
  testing::GalleryShell shell;
  EXPECT_EQ(shell.ok("list_gallery"), json::array());  // made on first read
  EXPECT_TRUE(std::filesystem::is_directory(shell.media()));
  auto no_revised = line_of("b", "2026-01-02T00:00:00Z");
  auto missing_time = json::parse(line_of("c", "2026-01-03T00:00:00Z"));
  missing_time.erase("processingTimeMs");
  write_file(shell.index(), line_of("a", "2026-01-01T00:00:00Z") + "\r\n\n   \n" + no_revised + "\nnot json\n" +
                                missing_time.dump() + "\n" + line_of("d", "2026-01-02T00:00:00Z") + "\n" +
                                line_of("e", "2026-01-01T00:00:00Z"));
  const auto listed = shell.ok("list_gallery");
  std::vector<std::string> ids;
  for (const auto& item : listed) ids.push_back(item["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "a", "e"}));
  EXPECT_TRUE(listed[0]["revisedPrompt"].is_null());
  EXPECT_EQ(listed[0].size(), 11u);
}

TEST(GalleryStore, LookupsAndRegisteredFiles) {
  testing::GalleryShell shell;
  EXPECT_EQ(item_path(shell.app(), "nope").error(), "Gallery item not found: nope");
  const auto item = shell.save("p");
  const auto path = shell.ok("get_gallery_item_path", {{"id", item["id"]}}).get<std::string>();
  EXPECT_EQ(path, (std::filesystem::canonical(shell.gallery()) / "media" / item["filename"].get<std::string>()).string());
  std::filesystem::remove(path);
  EXPECT_EQ(shell.ok("get_gallery_item_path", {{"id", item["id"]}}), path);

  write_file(shell.media() / "clip-1.mp4", "video");
  auto registered = register_file(shell.app(), "clip-1.mp4",
                                  MediaDetails{.media_type = "video", .format = "mp4", .prompt = "waves",
                                               .revised_prompt = "ignored", .provider = "editor", .model = "ffmpeg",
                                               .processing_time_ms = 5},
                                  5);
  ASSERT_TRUE(registered);
  EXPECT_NE(registered->id + ".mp4", registered->filename);
  EXPECT_FALSE(registered->revised_prompt);
  EXPECT_EQ(*item_path(shell.app(), registered->id), (std::filesystem::canonical(shell.media()) / "clip-1.mp4").string());
  for (const char* name : {"../x.mp4", "a/b.mp4", "..", ""})
    EXPECT_FALSE(register_file(shell.app(), name, MediaDetails{}, 0)) << name;
}

// A data folder whose name is not UTF-8: the files are kept, but their paths are never given as text.
TEST(GalleryStore, PathsThatAreNotUtf8AreRefused) {
  testing::GalleryShell shell;
  const auto data = shell.data().path() / "caf\xE9";
  std::filesystem::create_directories(data);
  shell.env().set("XDG_DATA_HOME", data.string());
  const auto item = shell.save("p");
  EXPECT_EQ(item_path(shell.app(), item["id"].get<std::string>()).error(), "Invalid path encoding");

  const auto source = shell.data().path() / "in" / "shot.png";
  write_file(source, "bytes");
  EXPECT_EQ(shell.refused("import_gallery_file", {{"sourcePath", source.string()}}), "Invalid path encoding");
  // The copy stays, and so does its record.
  json imported;
  for (const auto& listed : shell.ok("list_gallery"))
    if (listed["provider"] == "local") imported = listed;
  ASSERT_TRUE(imported.is_object());
  EXPECT_EQ(read_file(data / "com.trellion.kestrune" / "gallery" / "media" / imported["filename"].get<std::string>()),
            "bytes");
}

TEST(GalleryStore, RewritesKeepUndecodableLinesAndNeverTouchAnUnreadableIndex) {
  testing::GalleryShell shell;
  const auto a = shell.save("a");
  const auto b = shell.save("b");
  auto text = read_file(shell.index());
  write_file(shell.index(), text + "{\"broken\":\n");
  EXPECT_TRUE(shell.ok("delete_gallery_item", {{"id", a["id"]}}).is_null());
  EXPECT_EQ(read_file(shell.index()), text.substr(text.find('\n') + 1) + "{\"broken\":\n");

  // A kept record is written again as it decodes: a key it does not know is gone.
  text = read_file(shell.index());
  const auto b_line = text.substr(0, text.find('\n'));
  ASSERT_EQ(b_line.back(), '}');
  write_file(shell.index(), b_line.substr(0, b_line.size() - 1) + ",\"extra\":1}\n" +
                                text.substr(text.find('\n') + 1));
  EXPECT_TRUE(shell.ok("delete_gallery_items", {{"ids", {"none"}}}) == 0);
  EXPECT_EQ(read_file(shell.index()), text);

  // An index that cannot be read fails the delete and stays as it is.
  std::filesystem::remove(shell.index());
  std::filesystem::create_directory(shell.index());
  EXPECT_FALSE(shell.invoke("delete_gallery_items", {{"ids", {b["id"]}}}).ok);
  EXPECT_TRUE(std::filesystem::is_directory(shell.index()));
}

TEST(GalleryStore, SavesFromManyThreadsEachLandOnTheirOwnLine) {
  testing::GalleryShell shell;
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto saved = save_base64(shell.app(), testing::kPixelPng,
                                 MediaDetails{.media_type = "image", .format = "png",
                                              .prompt = std::string(200, static_cast<char>('a' + t))});
        EXPECT_TRUE(saved);
      }
    });
  }
  // A delete of nothing, racing the saves, must not lose any of them.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(rewrite_index(shell.app(), [](const GalleryItem&) { return true; }));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(load_index(shell.app()).size(), static_cast<std::size_t>(kThreads * kEach));
}

// Saves past a file-size limit that stops the write midway; true when the save failed and left
// no file in the media folder.
bool save_cut_short_leaves_nothing() {
  testing::GalleryShell shell;
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const auto reply = shell.invoke("save_to_gallery", {{"base64Data", base::base64_encode(std::string(65536, 'x'))},
                                                      {"format", "bin"},
                                                      {"mediaType", "image"},
                                                      {"prompt", "big"},
                                                      {"provider", "x"},
                                                      {"model", "m"},
                                                      {"processingTimeMs", 0}});
  return !reply.ok && std::filesystem::is_empty(shell.media());
}

// A save cut short leaves no file under the name an entry would carry. Run in a child, where the
// limit cannot touch other tests.
TEST(GalleryStoreDeathTest, ASaveCutShortLeavesNoFileUnderItsName) {
  EXPECT_EXIT(std::_Exit(save_cut_short_leaves_nothing() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrune::commands::gallery
