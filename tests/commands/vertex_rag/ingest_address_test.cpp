// The ingestion service's address as the Corpora tab sets it: which addresses are taken, that it
// is saved and read back at start, and that a refused one changes nothing.
#include <fstream>

#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/vertex_rag/bulk_upload.h"
#include "commands/vertex_rag/ingest_address.h"
#include "commands/vertex_rag/vertex_rag_command_table.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::vertex_rag {
namespace {

using nlohmann::json;

class IngestAddressSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = bulk_upload_settings();
    // Starts with no address, whatever the process had set before, so the first test can expect
    // null.
    set_bulk_upload_settings({});
    // Must come before the application is made, so that its data folder, and with it the saved
    // address, lies in the temporary folder.
    env_.set("XDG_DATA_HOME", home_.str());
    app_ = testing::make_area_shell({kCommands});
  }
  void TearDown() override {
    runtime::wait_idle();
    set_bulk_upload_settings(saved_);
  }
  shell::Reply set(const std::string& address) {
    return app_.invoke("rag_set_ingest_address", {{"address", address}});
  }
  // Asks through the command, so the tests see what the interface would: null when no address is
  // set, otherwise the kept text.
  json current() { return json::parse(app_.invoke("rag_get_ingest_address", json::object()).json); }
  // Dereferences the data folder without a check, relying on `SetUp` having given the application
  // one.
  std::filesystem::path saved_file() { return *app_.shell->app().app_data_dir() / kIngestAddressFile; }

  testing::TempFolder home_;
  testing::ScopedEnv env_;
  testing::AreaShell app_;
  BulkUploadSettings saved_;
};

TEST(IngestAddressCheck, OnlyHttpsOrThisMachine) {
  // Each pair is the text given and the text kept. Blanks around the address and all trailing
  // slashes go, so `/base//` is kept as `/base`, while ports and inner paths stay.
  const std::vector<std::pair<std::string, std::string>> taken = {
      {"https://ingest.example.run.app/", "https://ingest.example.run.app"},
      {"  https://ingest.example.run.app/base//  ", "https://ingest.example.run.app/base"},
      {"http://127.0.0.1:9007", "http://127.0.0.1:9007"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"http://[::1]:8080", "http://[::1]:8080"},
  };
  for (const auto& [given, kept] : taken) {
    auto checked = checked_ingest_address(given);
    ASSERT_TRUE(checked) << given << ": " << checked.error();
    EXPECT_EQ(*checked, kept);
  }
  for (std::string refused : {"http://ingest.example.com", "ftp://ingest.example.com", "ingest.example.com",
                              "http://10.0.0.5:9000", "https://"}) {
    auto checked = checked_ingest_address(refused);
    ASSERT_FALSE(checked) << refused;
    EXPECT_TRUE(checked.error().starts_with("Invalid ingestion service address: ")) << checked.error();
  }
}

TEST_F(IngestAddressSetting, SavedReadBackAndClearedByAnEmptyOne) {
  EXPECT_TRUE(current().is_null());
  auto reply = set("https://ingest.example.run.app/");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(current(), "https://ingest.example.run.app");

  // A later start reads the saved address back, over the one the environment gave.
  set_bulk_upload_settings({.ingest_address = "https://from-environment.example"});
  load_saved_ingest_address(saved_file().parent_path());
  EXPECT_EQ(current(), "https://ingest.example.run.app");

  // Blanks alone count as empty. Clearing deletes the file as well, since a file left behind would
  // bring the address back at the next start.
  ASSERT_TRUE(set("  ").ok);
  EXPECT_TRUE(current().is_null());
  EXPECT_FALSE(std::filesystem::exists(saved_file()));
}

TEST_F(IngestAddressSetting, ARefusedAddressChangesNothing) {
  ASSERT_TRUE(set("https://ingest.example.run.app").ok);
  auto reply = set("http://ingest.example.com");
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json), "Invalid ingestion service address: use https (http only to this machine)");
  // The valid address set first is still current, so the check happens before the setting is
  // replaced.
  EXPECT_EQ(current(), "https://ingest.example.run.app");

  // A saved file whose address is no longer taken is ignored at start.
  std::ofstream(saved_file()) << R"({"address":"http://ingest.example.com"})";
  // Empties the settings first: otherwise the earlier https address would still be current, and
  // the null below could not show that the file was ignored.
  set_bulk_upload_settings({});
  load_saved_ingest_address(saved_file().parent_path());
  EXPECT_TRUE(current().is_null());
}

}  // namespace
}  // namespace kestrune::commands::vertex_rag
