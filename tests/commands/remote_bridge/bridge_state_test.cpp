#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/base64.h"
#include "commands/remote_bridge/bridge_records.h"
#include "commands/remote_bridge/remote_bridge.h"
#include "support/temp_folder.h"

namespace kestrune::commands::remote_bridge {
namespace {

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(BridgeMessage, ReadsTheEnvelopeStrictly) {
  struct Case {
    const char* text;
    bool ok;
    std::string type = "";
    std::string payload = "null";
  } cases[] = {
      {R"({"type":"ping"})", true, "ping"},
      {R"({"payload":{"b":1},"type":"auth","extra":2})", true, "auth", R"({"b":1})"},
      {R"(["status"])", true, "status"},
      {R"(["auth",{"token":"t"}])", true, "auth", R"({"token":"t"})"},
      {" {\"type\":\"ping\"} \n", true, "ping"},
      {R"({"type":"a","type":"b"})", false},
      {R"({"type":"a","payload":1,"payload":2})", false},
      {R"({"type":"ping"} x)", false},
      {R"({"payload":1})", false},
      {R"({"type":5})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = records::from_text<BridgeMessage>(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error());
    if (!c.ok) continue;
    EXPECT_EQ(got->type, c.type);
    EXPECT_EQ(got->payload.dump(), c.payload);
  }
  EXPECT_EQ(bridge_message_text({"pong", nullptr}), R"({"type":"pong","payload":null})");
  EXPECT_EQ(bridge_message_text({"x", {{"b", 1}, {"a", 2}}}), R"({"type":"x","payload":{"a":2,"b":1}})");
}

TEST(BridgeRecords, ClientAndDeviceForms) {
  EXPECT_EQ(records::to_text(ConnectedClient{"d", "Phone", "10.0.0.2:5000", 12}),
            R"({"deviceId":"d","deviceName":"Phone","connectedAt":12,"addr":"10.0.0.2:5000"})");
  auto device = records::from_text<PairedDevice>(R"(["d","Phone","pk",5])");
  ASSERT_TRUE(device) << device.error();
  EXPECT_FALSE(device->last_seen);
  EXPECT_EQ(records::to_text(*device),
            R"({"device_id":"d","device_name":"Phone","public_key":"pk","paired_at":5,"last_seen":null})");
}

class BridgeKeystore : public ::testing::Test {
 protected:
  testing::TempFolder home;
  std::filesystem::path file() const { return home.path() / ".krn-bridge" / "keystore.json"; }
};

TEST_F(BridgeKeystore, FirstLoadCreatesAPrivateFileThatLaterLoadsKeep) {
  auto created = load_bridge_keystore(home.str());
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->path, file());
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(file().parent_path()), 0700u);
  const std::string text = read_all(file());
  const std::string seed = base::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(created->signing_key.seed.data()), 32));
  EXPECT_EQ(seed.size(), 43u);
  EXPECT_EQ(text, "{\n  \"signing_key\": \"" + seed + "\",\n  \"devices\": []\n}");

  auto again = load_bridge_keystore(home.str());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->signing_key.public_key, created->signing_key.public_key);
  EXPECT_EQ(read_all(file()), text);
}

TEST_F(BridgeKeystore, AddingADeviceReplacesItsEarlierEntryAndWritesNullLastSeen) {
  auto keystore = load_bridge_keystore(home.str());
  ASSERT_TRUE(keystore);
  ASSERT_TRUE(add_paired_device(*keystore, {"a", "Old", "pk1", 1, 1}));
  ASSERT_TRUE(add_paired_device(*keystore, {"b", "Tablet", "pk2", 2, std::nullopt}));
  ASSERT_TRUE(add_paired_device(*keystore, {"a", "New", "pk3", 3, 3}));
  auto loaded = load_bridge_keystore(home.str());
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->devices.size(), 2u);
  EXPECT_EQ(loaded->devices[0].device_id, "b");
  EXPECT_EQ(loaded->devices[1].device_name, "New");
  EXPECT_NE(read_all(file()).find("\"last_seen\": null"), std::string::npos);
  EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(BridgeKeystore, FilesThatDoNotLoadAreReportedAndLeftAlone) {
  const std::string seed32 = base::base64url_encode(std::string(32, 'k'));
  struct Case {
    const char* name;
    std::string text;
    std::string error_prefix;
  } cases[] = {
      {"no devices", R"({"signing_key":")" + seed32 + R"("})", "parse keystore: "},
      {"repeated key", R"({"signing_key":"a","signing_key":"b","devices":[]})", "parse keystore: "},
      {"padded seed", R"({"signing_key":")" + seed32 + R"(=","devices":[]})", "decode signing key: "},
      {"standard alphabet", R"({"signing_key":"+)" + seed32.substr(1) + R"(","devices":[]})", "decode signing key: "},
      {"31 bytes", R"({"signing_key":")" + base::base64url_encode(std::string(31, 'k')) + R"(","devices":[]})",
       "signing key must be 32 bytes"},
      {"33 bytes", R"({"signing_key":")" + base::base64url_encode(std::string(33, 'k')) + R"(","devices":[]})",
       "signing key must be 32 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.write(".krn-bridge/keystore.json", c.text);
    auto got = load_bridge_keystore(home.str());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with(c.error_prefix)) << got.error();
    EXPECT_EQ(read_all(file()), c.text);
  }
  const std::string last_seen_absent =
      R"({"devices":[{"device_id":"d","device_name":"n","public_key":"p","paired_at":1}],"x":1,"signing_key":")" +
      seed32 + "\"}";
  home.write(".krn-bridge/keystore.json", last_seen_absent);
  auto loaded = load_bridge_keystore(home.str());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_FALSE(loaded->devices.at(0).last_seen);
  EXPECT_EQ(read_all(file()), last_seen_absent);
}

TEST_F(BridgeKeystore, NoHomeAndAnExistingFolder) {
  EXPECT_EQ(load_bridge_keystore(std::nullopt).error(), "cannot determine home directory");
  std::filesystem::create_directories(file().parent_path());
  auto created = load_bridge_keystore(home.str());
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge
