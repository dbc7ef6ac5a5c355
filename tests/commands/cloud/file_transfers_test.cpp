#include "commands/cloud/file_transfers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "commands/cloud/cloud_fixture.h"
#include "support/temp_folder.h"

namespace kestrune::commands::cloud {
namespace {

using nlohmann::json;

class FileTransfers : public testing::CloudFixture {
 protected:
  void SetUp() override {
    cloud_rows("file_sync", "DEFINE TABLE IF NOT EXISTS transfer; DELETE transfer;");
    app_ = testing::make_account_shell();
    ASSERT_TRUE(app_.invoke("cloud_connect", {{"config", config(token_)}}).ok);
  }
  std::string push(const std::string& path, const std::string& content, json session = nullptr) {
    json args = {{"path", path}, {"content", content}};
    if (!session.is_null()) args["sessionId"] = session;
    auto reply = app_.invoke("cloud_push_file", args);
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }
  json list() {
    auto reply = app_.invoke("cloud_list_transfers");
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::AccountShell app_;
  testing::TempFolder folder_;
};

TEST_F(FileTransfers, PushListFetchAndDelete) {
  const std::string id = push("notes/a.txt", "h\xC3\xA9llo", "session-1");
  ASSERT_TRUE(id.starts_with("transfer:")) << id;
  push("b.txt", "");

  json rows = list();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["id"], id);
  EXPECT_EQ(rows[1]["size"], 6) << "bytes, not characters";
  EXPECT_EQ(rows[1]["session_id"], "session-1");
  EXPECT_EQ(rows[1]["device"], "desktop");
  for (const json& row : rows) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "device", "id", "path", "session_id", "size"}))
        << row.dump();
  }
  EXPECT_TRUE(rows[0]["session_id"].is_null());

  const auto target = folder_.path() / "deep" / "er" / "copy.txt";
  auto fetched = app_.invoke("cloud_fetch_transfer", {{"transferId", "\"\"" + id + "\""}, {"localPath", target.string()}});
  ASSERT_TRUE(fetched.ok) << fetched.json;
  EXPECT_EQ(json::parse(fetched.json), "Saved 6 bytes to " + target.string());
  EXPECT_EQ(read(target), "h\xC3\xA9llo");
  EXPECT_EQ(list().size(), 1u) << "a pulled transfer leaves the list";

  // It can still be fetched again, by an id with backticks, onto the existing file.
  std::string ticked = id;
  ticked.insert(ticked.find(':') + 1, "`");
  ticked += "`";
  ASSERT_TRUE(app_.invoke("cloud_fetch_transfer", {{"transferId", ticked}, {"localPath", target.string()}}).ok);

  ASSERT_EQ(app_.invoke("cloud_delete_transfer", {{"transferId", id}}).json, "null");
  auto gone = app_.invoke("cloud_fetch_transfer", {{"transferId", id}, {"localPath", target.string()}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(json::parse(gone.json), "Transfer not found: " + id);
}

TEST_F(FileTransfers, IdsOutsideTheTransferTableReachNothing) {
  cloud_rows("file_sync", "CREATE secret:one SET content = 'private';");
  auto outside = app_.invoke("cloud_fetch_transfer",
                             {{"transferId", "secret:one"}, {"localPath", (folder_.path() / "x").string()}});
  EXPECT_FALSE(outside.ok);
  EXPECT_EQ(json::parse(outside.json), "Transfer not found: secret:one");
  ASSERT_TRUE(app_.invoke("cloud_delete_transfer", {{"transferId", "secret:one"}}).ok);
  EXPECT_EQ(cloud_rows("file_sync", "SELECT * FROM secret;").size(), 1u);
}

TEST_F(FileTransfers, ListShowsTheNewestTwoHundred) {
  EXPECT_EQ(list(), json::array());
  for (int i = 0; i < 205; ++i) push("f" + std::to_string(i), "x");
  const json rows = list();
  ASSERT_EQ(rows.size(), 200u);
  EXPECT_GE(rows.front()["created_at"].get<std::string>(), rows.back()["created_at"].get<std::string>());
}

TEST_F(FileTransfers, OversizedContentIsRefusedBeforeUpload) {
  const std::string big(kMaxTransferBytes + 1, 'x');
  auto refused = app_.invoke("cloud_push_file", {{"path", "big.bin"}, {"content", big}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(refused.json), "File too large for cloud transfer: 16777217 bytes (limit 16777216 bytes)");
  EXPECT_EQ(list(), json::array());
}

TEST_F(FileTransfers, NotConnectedTexts) {
  ASSERT_TRUE(app_.invoke("cloud_disconnect").ok);
  const std::string text = "Not connected to SurrealDB Cloud. Go to Settings > Cloud Sync to connect.";
  EXPECT_EQ(json::parse(app_.invoke("cloud_list_transfers").json), text);
  EXPECT_EQ(json::parse(app_.invoke("cloud_push_file", {{"path", "a"}, {"content", "b"}}).json), text);
  EXPECT_EQ(json::parse(app_.invoke("cloud_delete_transfer", {{"transferId", "transfer:x"}}).json), text);
  EXPECT_EQ(json::parse(app_.invoke("cloud_fetch_transfer", {{"transferId", "transfer:x"}, {"localPath", "/tmp/x"}}).json),
            text);
  auto agent = cloud_push_file_run(*app_.state, "a", "b", std::nullopt);
  ASSERT_FALSE(agent);
  EXPECT_EQ(agent.error(), "Not connected to SurrealDB Cloud. Configure the cloud connection in Settings > Cloud Sync.");
}

}  // namespace
}  // namespace kestrune::commands::cloud
