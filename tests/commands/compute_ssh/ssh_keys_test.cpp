// Instance key pairs made by Debian's ssh-keygen in the application data folder's key folder:
// reuse, replacement, refused ids and the folder's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "commands/area_shell.h"
#include "commands/compute_ssh/compute_ssh_command_table.h"
#include "commands/compute_ssh/ssh_keys.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::compute_ssh {
namespace {

using nlohmann::json;

// Runs the keygen command on a temporary data folder and compares its replies with the files it
// leaves in .kestrune/compute/ssh below it. ensure_instance_key and remove_instance_keys are also
// called directly: the first only looks up an existing pair and returns an error when it is
// incomplete, the second deletes a pair. The fixture declares the folder before the shell, so the
// folder outlives the shell that uses it.
struct KeysApp {
  KeysApp() {
    app = testing::make_area_shell({kCommands});
    app.state->app_data_dir->set(data.str());
  }
  std::filesystem::path dir() const { return data.path() / ".kestrune" / "compute" / "ssh"; }
  shell::Reply keygen(const std::string& id) { return app.invoke("compute_ssh_keygen", {{"instanceId", id}}); }
  testing::TempFolder data;
  testing::AreaShell app;
};

// A file that cannot be opened reads as an empty string, with no error raised.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SshKeys, AFreshPairIsReusedUntilEitherFileIsLost) {
  KeysApp keys;
  const auto first = keys.keygen("i-1");
  ASSERT_TRUE(first.ok) << first.json;
  const auto fresh = json::parse(first.json).get<std::string>();
  EXPECT_TRUE(fresh.starts_with("ssh-ed25519 ")) << fresh;
  EXPECT_TRUE(fresh.ends_with(" kestrune-i-1")) << "trimmed, with the instance's comment: " << fresh;
  const auto pub = keys.dir() / "i-1_ed25519.pub";
  EXPECT_EQ(file_text(pub), fresh + "\n");
  EXPECT_EQ(file_text(keys.dir() / "i-1_ed25519").find("ENCRYPTED"), std::string::npos) << "no passphrase";
  struct stat folder {};
  ASSERT_EQ(::stat(keys.dir().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  // The two replies differ by a newline: a new pair's key is returned trimmed, a reused one
  // exactly as the file holds it.
  const auto reused = keys.keygen("i-1");
  EXPECT_EQ(json::parse(reused.json).get<std::string>(), fresh + "\n") << "the file's text as stored";

  // Half a pair is not reused, whichever half is left. The second round starts from the pair the
  // first one made, so each replacement is compared with the key just before it.
  for (const char* lost : {"i-1_ed25519.pub", "i-1_ed25519"}) {
    const std::string before = file_text(pub);
    std::filesystem::remove(keys.dir() / lost);
    const auto replaced = json::parse(keys.keygen("i-1").json).get<std::string>();
    EXPECT_NE(replaced + "\n", before) << lost << " lost: a new pair";
    EXPECT_EQ(file_text(pub), replaced + "\n");
    EXPECT_TRUE(std::filesystem::exists(keys.dir() / "i-1_ed25519"));
  }

  remove_instance_keys(*keys.app.state, "i-1");
  // Removing keys that were never made must pass quietly.
  remove_instance_keys(*keys.app.state, "never-made");
  EXPECT_FALSE(std::filesystem::exists(pub));
  EXPECT_FALSE(std::filesystem::exists(keys.dir() / "i-1_ed25519"));
  EXPECT_TRUE(std::filesystem::is_directory(keys.dir())) << "the folder stays";
}

TEST(SshKeys, IdsThatCannotBeOneFileNameAreRefusedBeforeAnyWork) {
  KeysApp keys;
  const auto outside = keys.data.write("victim_ed25519", "keep");
  keys.data.write("victim_ed25519.pub", "keep");
  // The explicit length of 3 keeps the zero byte inside the last id, which would otherwise end at
  // "a".
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "../../victim", "a/b", std::string("a\0b", 3)}) {
    const auto reply = keys.keygen(id);
    EXPECT_FALSE(reply.ok) << id;
    // The expected text goes through dump() because JSON escapes the zero byte.
    EXPECT_EQ(reply.json, json("Invalid instance id: " + id).dump());
    EXPECT_FALSE(ensure_instance_key(*keys.app.state, id));
    remove_instance_keys(*keys.app.state, id);
  }
  EXPECT_EQ(file_text(outside), "keep");
  EXPECT_FALSE(std::filesystem::exists(keys.dir())) << "nothing was made";
}

TEST(SshKeys, FailuresAndTheirTexts) {
  KeysApp keys;
  // The lookup does not make a missing key, it reports it.
  EXPECT_EQ(ensure_instance_key(*keys.app.state, "i-2").error(), "No SSH key found for instance i-2");
  std::filesystem::create_directories(keys.dir());
  // With the private file alone, keygen would make a new pair, but the lookup reports that the
  // public half cannot be read.
  std::ofstream(keys.dir() / "i-2_ed25519") << "private";
  EXPECT_TRUE(ensure_instance_key(*keys.app.state, "i-2").error().starts_with("Failed to read public key: "));

  // ssh-keygen's own refusal comes back with its standard error as printed.
  testing::TempFolder bin;
  bin.script("ssh-keygen", "echo 'no entropy' >&2; exit 1");
  testing::ScopedEnv env;
  // PATH now holds just the script's folder, so the command runs the script. The newline in the
  // expected error is the one echo printed.
  env.set("PATH", bin.str());
  EXPECT_EQ(keys.keygen("i-3").json, json("ssh-keygen error: no entropy\n").dump());
  // A folder that does not exist leaves no program to start, which gives a different text from a
  // program that ran and failed.
  env.set("PATH", (bin.path() / "none").string());
  const auto missing = json::parse(keys.keygen("i-3").json).get<std::string>();
  EXPECT_TRUE(missing.starts_with("ssh-keygen failed: ")) << missing;

  // Without a data folder there is no place for keys, and both commands answer with the same text.
  keys.app.state->app_data_dir->set(std::nullopt);
  EXPECT_EQ(keys.keygen("i-4").json, json("No application data folder for SSH keys").dump());
  EXPECT_EQ(keys.app.invoke("compute_ssh_inject_key", {{"instanceId", "i-4"}}).json,
            json("No application data folder for SSH keys").dump());
}

}  // namespace
}  // namespace kestrune::commands::compute_ssh
