// The artifact commands through the headless shell, and the desktop transfer against an
// in-process stand-in for the relay session.
#include <gtest/gtest.h>

#include <thread>

#include "base/base64.h"
#include "commands/artifacts/artifact_commands.h"
#include "commands/gallery/gallery_shell.h"
#include "runtime/task_pool.h"
#include "state/accessors.h"

namespace kestrune::commands::artifacts {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::write_file;

// The fixture puts index.jsonl and the stored copies on disk itself and then runs the commands
// through shell_, so a test decides exactly which bytes the commands find.
class ArtifactCommands : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return shell_.data().path() / "com.trellion.kestrune" / "artifacts"; }
  // A record line with its stored copy written under "files".
  std::string record(const std::string& id, const std::string& session, const std::string& content,
                     std::string storage = "") {
    // Without a storage path the copy's name joins id and session, so two records that share the
    // id "a" keep separate files, a-s1.txt and a-s2.txt. With a path given no file is written, and
    // content then only sets sizeBytes.
    if (storage.empty()) {
      storage = (folder() / "files" / (id + "-" + session + ".txt")).string();
      write_file(storage, content);
    }
    // Nine members, the number ListingReadsLeniently expects back. sizeBytes follows the content,
    // while lineCount is 2 whatever the text holds.
    return json{{"id", id},         {"sessionId", session}, {"filePath", "/p/" + id}, {"fileName", id + ".rs"},
                {"language", "rust"}, {"sizeBytes", content.size()}, {"lineCount", 2},
                {"timestamp", "2026-01-01T00:00:00Z"}, {"storagePath", storage}}
        .dump();
  }
  void write_index(const std::string& text) { write_file(folder() / "index.jsonl", text); }
  std::vector<std::string> ids(const json& listed) {
    std::vector<std::string> out;
    for (const auto& item : listed) out.push_back(item["id"]);
    return out;
  }

  testing::GalleryShell shell_;
};

TEST_F(ArtifactCommands, ListingReadsLeniently) {
  EXPECT_EQ(shell_.ok("list_artifacts"), json::array());
  EXPECT_EQ(shell_.refused("get_artifact_content", {{"id", "a"}}), "Artifact not found");
  // Two lines that parse as JSON but are no valid record: one has eight members because language
  // is gone, the other a lineCount of 5000000000, above the 4294967295 that 32 unsigned bits hold.
  // Both must be skipped without losing their neighbours.
  auto eight = json::parse(record("x", "s1", "x"));
  eight.erase("language");
  auto too_many_lines = json::parse(record("y", "s1", "y"));
  too_many_lines["lineCount"] = 5000000000LL;
  // The index also carries a CRLF ending, a line that is not JSON, an empty line and a last line
  // without a newline. The three good records still come back in file order.
  write_index(record("a", "s1", "one") + "\r\nnot json\n" + eight.dump() + "\n" + too_many_lines.dump() + "\n\n" +
              record("b", "", "two") + "\n" + record("c", "s1", "three"));
  EXPECT_EQ(ids(shell_.ok("list_artifacts")), (std::vector<std::string>{"a", "b", "c"}));
  // A null sessionId lists everything, as if it were absent, whereas an empty one is a real filter
  // that matches b, whose session is empty.
  EXPECT_EQ(ids(shell_.ok("list_artifacts", {{"sessionId", nullptr}})), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(shell_.ok("list_artifacts", {{"sessionId", "s1"}})), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(ids(shell_.ok("list_artifacts", {{"sessionId", ""}})), (std::vector<std::string>{"b"}));
  EXPECT_EQ(shell_.ok("list_artifacts")[0].size(), 9u);
}

TEST_F(ArtifactCommands, ContentExportPageAndDelete) {
  // Two records share the id a. Reading, exporting and printing take the first of them, but
  // deleting removes both along with their copies.
  write_index(record("a", "s1", "first <a> && b") + "\n" + record("a", "s2", "second") + "\n" +
              record("b", "s1", "keep"));
  EXPECT_EQ(shell_.ok("get_artifact_content", {{"id", "a"}}), "first <a> && b");
  const auto target = shell_.data().path() / "out.rs";
  EXPECT_EQ(shell_.ok("export_artifact_to_file", {{"id", "a"}, {"destPath", target.string()}}), target.string());
  EXPECT_EQ(read_file(target), "first <a> && b");
  EXPECT_TRUE(shell_.refused("export_artifact_to_file", {{"id", "a"}, {"destPath", "/no/such/dir/f"}})
                  .starts_with("Failed to export: "));

  const std::string page = shell_.ok("generate_artifact_print_html", {{"id", "a"}});
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>a.rs</title>\n"));
  // The 14 bytes are those of the raw text, not of its longer escaped form.
  EXPECT_NE(page.find("<div class=\"meta\">rust &middot; 2 lines &middot; 14 bytes</div>\n"), std::string::npos);
  EXPECT_TRUE(page.ends_with("<pre><code>first &lt;a&gt; &amp;&amp; b</code></pre>\n</body>\n</html>"));

  const auto copies = std::vector{folder() / "files" / "a-s1.txt", folder() / "files" / "a-s2.txt"};
  EXPECT_TRUE(shell_.ok("delete_artifact", {{"id", "a"}}).is_null());
  for (const auto& copy : copies) EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(ids(shell_.ok("list_artifacts")), std::vector<std::string>{"b"});
  EXPECT_TRUE(shell_.ok("delete_artifact", {{"id", "none"}}).is_null());
  EXPECT_EQ(ids(shell_.ok("list_artifacts")), std::vector<std::string>{"b"});
}

TEST_F(ArtifactCommands, OnlyStoredCopiesInsideTheArtifactFolderAreReadOrRemoved) {
  const auto outside = shell_.data().path() / "secret.txt";
  write_file(outside, "secret");
  // record() writes no copy when it is given a path, so the folder has to be made here before the
  // link can be created in it.
  std::filesystem::create_directories(folder() / "files");
  std::filesystem::create_symlink(outside, folder() / "files" / "link.txt");
  write_index(record("out", "s", "", outside.string()) + "\n" +
              record("link", "s", "", (folder() / "files" / "link.txt").string()) + "\n" +
              record("dots", "s", "", (folder() / "files" / ".." / ".." / "secret.txt").string()));
  for (const char* id : {"out", "link", "dots"}) {
    EXPECT_TRUE(shell_.refused("get_artifact_content", {{"id", id}}).starts_with("Failed to read artifact: ")) << id;
    // The delete still succeeds and drops the record from the index, as the empty list at the end
    // shows; the file outside stays as it was.
    EXPECT_TRUE(shell_.ok("delete_artifact", {{"id", id}}).is_null());
  }
  EXPECT_EQ(read_file(outside), "secret");
  EXPECT_EQ(shell_.ok("list_artifacts"), json::array());
}

class DesktopTransfer : public ArtifactCommands {
 protected:
  void SetUp() override {
    write_index(record("a", "s", "fn main() {}"));
    // The sender captures this, so TearDown has to take it out before the fixture is destroyed. A
    // request is recorded even when it is then refused.
    set_relay_sender([this](tx_brivel_core::BrivelSession&, const ToolProxyRequest& request) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex_);
      sent_.push_back(request);
      if (refuse_) return std::unexpected(std::string("session is closed"));
      return {};
    });
  }
  void TearDown() override { set_relay_sender(nullptr); }

  void connect(bool active = true) {
    // The session type belongs to the pairing code; the stand-in sender never looks inside it.
    static int token = 0;
    // An aliasing shared_ptr with an empty owner: get() is not null, so a session seems present,
    // yet nothing is deleted when the last copy goes.
    shell_.state().brivel_session->set(
        std::shared_ptr<tx_brivel_core::BrivelSession>(std::shared_ptr<void>(), reinterpret_cast<tx_brivel_core::BrivelSession*>(&token)));
    shell_.state().brivel_connected->set(active);
  }
  // Answers the first pending transfer, as the relay listener would.
  void answer(TransferReply reply) {
    auto& transfers = *shell_.state().pending_transfers;
    // Loops until a transfer is registered, so it needs a stream() call that gets that far. The
    // lock is dropped between turns to let that call insert its entry.
    for (;;) {
      {
        std::lock_guard lock(transfers.mutex);
        if (!transfers.entries.empty()) {
          // Taking the entry out and fulfilling it happen under one lock, so no other holder of
          // the mutex can find an entry that is already answered.
          auto node = transfers.entries.extract(transfers.entries.begin());
          node.mapped().set_value(transfer_reply_json(reply));
          return;
        }
      }
      std::this_thread::yield();
    }
  }
  std::expected<std::string, std::string> stream(std::chrono::milliseconds timeout = kTransferTimeout) {
    return stream_artifact_to_desktop(shell_.app(), shell_.state(), "a", "/home/u/main.rs", timeout);
  }

  std::mutex mutex_;
  std::vector<ToolProxyRequest> sent_;
  bool refuse_ = false;
};

TEST_F(DesktopTransfer, RefusalsBeforeSending) {
  // No session is set yet, so this answer also shows that the artifact is looked up before the
  // connection is checked.
  EXPECT_EQ(stream_artifact_to_desktop(shell_.app(), shell_.state(), "zz", "/d", kTransferTimeout).error(),
            "Artifact not found");
  EXPECT_EQ(stream().error(), "Not connected to desktop");
  connect(false);
  EXPECT_EQ(stream().error(), "Desktop connection is not active");
  connect();
  refuse_ = true;
  EXPECT_EQ(stream().error(), "Failed to send to desktop: session is closed");
  EXPECT_TRUE(shell_.state().pending_transfers->entries.empty());
}

TEST_F(DesktopTransfer, TheDesktopsAnswerComesBack) {
  connect();
  std::thread desktop([&] { answer({"Saved 12 bytes to /home/u/main.rs", true}); });
  auto result = stream();
  desktop.join();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "Saved 12 bytes to /home/u/main.rs");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(sent_[0].request_id.starts_with("tp-artifact-"));
  EXPECT_EQ(sent_[0].request_id.size(), 12u + 36u);
  EXPECT_EQ(sent_[0].tool_name, "__artifact_save");
  EXPECT_EQ(sent_[0].sandbox_path, "");
  EXPECT_EQ(json::parse(sent_[0].arguments),
            (json{{"dest_path", "/home/u/main.rs"}, {"content_base64", base::base64_encode("fn main() {}")}}));

  std::thread refusing([&] { answer({"Error saving artifact: denied", false}); });
  EXPECT_EQ(stream().error(), "Error saving artifact: denied");
  refusing.join();
  EXPECT_NE(sent_[0].request_id, sent_[1].request_id);
}

TEST_F(DesktopTransfer, ClosedAndTimedOutTransfers) {
  connect();
  std::thread closing([&] {
    for (;;) {
      std::string id;
      {
        std::lock_guard lock(shell_.state().pending_transfers->mutex);
        if (!shell_.state().pending_transfers->entries.empty())
          id = shell_.state().pending_transfers->entries.begin()->first;
      }
      // The id is copied under the lock and the entry removed after the lock is released. Removing
      // it unanswered ends the wait with the disconnect error, not the time-out.
      if (!id.empty()) return state::remove_pending_transfer(shell_.state().pending_transfers, id);
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(stream().error(), "Desktop disconnected during transfer");
  closing.join();
  // The text is fixed: it says 60 seconds although this call waits 1 ms.
  EXPECT_EQ(stream(std::chrono::milliseconds(1)).error(), "Transfer timed out after 60 seconds");
  EXPECT_TRUE(shell_.state().pending_transfers->entries.empty());
}

}  // namespace
}  // namespace kestrune::commands::artifacts
