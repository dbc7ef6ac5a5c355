// The settings file: lenient reading, its exact written form and its permissions.
#include "db/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "db/support/engine_listener.h"

namespace kestrune::db {
namespace {

using testing::TempFolder;

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next load. Earlier content is replaced.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

// Loading reports no error: each of these files gives the complete defaults, and no part of it is
// kept. {"mode":"external","external_url":7} has a valid mode but still reads as embedded, because
// its address is a number.
TEST(DbConfigFile, InvalidFilesGiveTheDefaults) {
  const char* invalid[] = {
      R"({"external_url":"ws://x"})",                                   // no mode
      R"({"mode":"External","external_url":"ws://x"})",                 // capital letters
      R"({"mode":"remote"})",
      R"({"mode":"external","mode":"embedded"})",                       // a key twice
      R"({"mode":"external"} trailing)",
      R"({"mode":"external","external_auth":{"type":"oauth"}})",
      R"({"mode":"external","external_auth":{"type":"jwt"}})",          // jwt without its token
      R"({"mode":"external","external_auth":{"type":"credentials","username":"u","password":5}})",
      R"({"mode":"external","external_url":7})",
      "[]",
      "\xff\xfe",
  };
  TempFolder folder;
  for (const char* text : invalid) {
    write(folder.path() / "db_config.json", text);
    const DbConfig config = load_db_config(folder.path());
    EXPECT_EQ(config.mode, DbMode::embedded) << text;
    EXPECT_FALSE(config.external_url) << text;
    // The variant is compared as a whole, so both the kind of sign-in and its fields have to
    // match.
    EXPECT_EQ(config.external_auth, ExternalAuth(AuthNone{})) << text;
  }
  // A missing file takes the same road as an unreadable one.
  std::filesystem::remove(folder.path() / "db_config.json");
  EXPECT_EQ(load_db_config(folder.path()).mode, DbMode::embedded);
}

TEST(DbConfigFile, ValidFilesInAnyOrderWithUnknownKeys) {
  struct Case {
    const char* text;
    DbMode mode;
    std::optional<std::string> url;
    std::optional<std::string> ns;
    ExternalAuth auth;
  };
  // Unknown keys are skipped at the top level and inside the sign-in object, "type" need not come
  // first there, and a null address reads the same as an absent one.
  const Case cases[] = {
      {R"( {"mode":"embedded"} )", DbMode::embedded, {}, {}, AuthNone{}},
      {R"({"external_auth":{"type":"jwt","token":"t","extra":1},"mode":"external","external_url":"ws://h:8000","x":1})",
       DbMode::external, "ws://h:8000", {}, AuthJwt{"t"}},
      {R"({"mode":"external","external_url":null,"external_namespace":"team",
           "external_auth":{"password":"p","type":"credentials","username":"u"}})",
       DbMode::external, {}, "team", AuthCredentials{"u", "p"}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    write(folder.path() / "db_config.json", c.text);
    const DbConfig config = load_db_config(folder.path());
    EXPECT_EQ(config.mode, c.mode) << c.text;
    EXPECT_EQ(config.external_url, c.url) << c.text;
    EXPECT_EQ(config.external_namespace, c.ns) << c.text;
    EXPECT_EQ(config.external_auth, c.auth) << c.text;
  }
}

TEST(DbConfigFile, AnUnknownSignInKindListsTheKindsJwtCredentialsNone) {
  // A kind differing only in case is unknown too.
  for (const char* tag : {"JWT", "oauth"}) {
    // Read directly, because load_db_config would turn the same input into the defaults and the
    // message would be lost.
    const auto auth = records::from_json<ExternalAuth>({{"type", tag}});
    ASSERT_FALSE(auth) << tag;
    EXPECT_EQ(auth.error(), std::string("unknown variant `") + tag + "`, expected one of `jwt`, `credentials`, `none`");
  }
}

TEST(DbConfigFile, SavedPrettyOwnerOnlyAndReadBack) {
  TempFolder folder;
  // Neither "a" nor "b" exists yet, so saving has to create the whole chain of folders.
  const auto nested = folder.path() / "a" / "b";
  DbConfig config;
  config.mode = DbMode::external;
  config.external_url = "wss://db.example:443/";
  config.external_auth = AuthCredentials{"root", "se'cret"};
  ASSERT_TRUE(save_db_config(nested, config));
  std::ifstream file(nested / "db_config.json");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // Compared byte for byte: two spaces of indent, a fixed order of members, null for the namespace
  // that was not set, and no newline at the end.
  EXPECT_EQ(text,
            "{\n"
            "  \"mode\": \"external\",\n"
            "  \"external_url\": \"wss://db.example:443/\",\n"
            "  \"external_namespace\": null,\n"
            "  \"external_auth\": {\n"
            "    \"type\": \"credentials\",\n"
            "    \"username\": \"root\",\n"
            "    \"password\": \"se'cret\"\n"
            "  }\n"
            "}");
  struct stat info {};
  ASSERT_EQ(::stat((nested / "db_config.json").c_str(), &info), 0);
  // The mask removes the file type bits from st_mode and leaves the permissions. 0600 lets only
  // the owner read and write, which matters because the password stands in the file as plain text.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const DbConfig back = load_db_config(nested);
  EXPECT_EQ(back.external_url, config.external_url);
  EXPECT_EQ(back.external_auth, config.external_auth);

  // A file that was readable by others before is owner-only after a save.
  ::chmod((nested / "db_config.json").c_str(), 0644);
  // Opening an existing file for writing leaves its permission bits alone, so a save that relied
  // on the mode given at creation would leave 0644 here.
  ASSERT_TRUE(save_db_config(nested, DbConfig{}));
  ASSERT_EQ(::stat((nested / "db_config.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DbConfigFile, SaveErrorsNameTheirStep) {
  TempFolder folder;
  // A regular file stands where a folder is needed, so creating "file/sub" fails for every user.
  // Withdrawn permissions would not stop root.
  write(folder.path() / "file", "x");
  auto blocked = save_db_config(folder.path() / "file" / "sub", DbConfig{});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("mkdir: ")) << blocked.error();
  // Here the folder exists, so the mkdir step passes, and a directory with the settings file's
  // name makes the write step fail.
  std::filesystem::create_directory(folder.path() / "db_config.json");
  auto unwritable = save_db_config(folder.path(), DbConfig{});
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("write: ")) << unwritable.error();
}

}  // namespace
}  // namespace kestrune::db
