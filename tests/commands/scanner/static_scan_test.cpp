// static_scan through the headless shell: the walk's choice and order, display paths, counts and errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/account_shell.h"
#include "commands/scanner/scan_files.h"
#include "support/temp_folder.h"

namespace kestrune::commands::scanner {
namespace {

using nlohmann::json;

class StaticScan : public ::testing::Test {
 protected:
  json scan(const std::string& path) {
    auto reply = app_.invoke("static_scan", {{"path", path}});
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }
  testing::AccountShell app_ = testing::make_account_shell();
  kestrune::testing::TempFolder folder_;
};

TEST_F(StaticScan, WalkChoosesSortsAndSkips) {
  ASSERT_EQ(std::system(("git -C '" + folder_.str() + "' init -q").c_str()), 0);
  folder_.write(".gitignore", "ignored.rs\n");
  folder_.write("ignored.rs", "// TODO: never seen\n");
  folder_.write(".cache/x.rs", "// TODO: hidden\n");
  folder_.write("a-b.rs", "// TODO: second\n");
  folder_.write("a/b.rs", "// TODO: first\n");
  folder_.write("README.md", "TODO: markdown is collected, not scanned\n");
  folder_.write("Makefile", "# TODO: collected, not scanned\n");
  folder_.write("notes.bin", "TODO\n");
  folder_.write("UP.RS", "// FIXME\n");
  folder_.write("bad.rs", "// TODO \xff\xfe\n");

  const auto files = collect_scan_files(folder_.path());
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(display_path(f, folder_.path()));
  EXPECT_EQ(names, (std::vector<std::string>{"Makefile", "README.md", "UP.RS", "a/b.rs", "a-b.rs", "bad.rs"}));

  const json answer = scan(folder_.str());
  EXPECT_EQ(answer["filesScanned"], 6);
  EXPECT_TRUE(answer["durationMs"].is_number_unsigned());
  const json& findings = answer["findings"];
  ASSERT_EQ(findings.size(), 3u) << findings.dump();
  EXPECT_EQ(findings[0], (json{{"file", "UP.RS"}, {"line", 1}, {"endLine", nullptr}, {"severity", "warning"},
                               {"category", "todo"}, {"message", "FIXME: (no description)"},
                               {"codeSnippet", "// FIXME"}}));
  EXPECT_EQ(findings[1]["file"], "a/b.rs");
  EXPECT_EQ(findings[2]["file"], "a-b.rs");
  // Key order as written.
  auto reply = app_.invoke("static_scan", {{"path", folder_.str()}});
  EXPECT_NE(reply.json.find(R"({"file":"UP.RS","line":1,"endLine":null,"severity")"), std::string::npos);
}

TEST_F(StaticScan, OneFileEmptyFolderAndErrors) {
  const auto file = folder_.write("one/main.rs", "fn a() {\n}\nlet x = y.unwrap();\n");
  const json answer = scan(file.string());
  EXPECT_EQ(answer["filesScanned"], 1);
  ASSERT_EQ(answer["findings"].size(), 2u);
  EXPECT_EQ(answer["findings"][0]["file"], "");
  EXPECT_EQ(answer["findings"][0]["line"], 3);  // line rules first, then empty bodies
  EXPECT_EQ(answer["findings"][1]["message"], "Empty function body");
  EXPECT_EQ(answer["findings"][1]["endLine"], 2);

  std::filesystem::create_directories(folder_.path() / "empty");
  const json empty = scan((folder_.path() / "empty").string());
  EXPECT_EQ(empty["filesScanned"], 0);
  EXPECT_TRUE(empty["findings"].empty());

  const auto missing = folder_.str() + "/nope";
  auto reply = app_.invoke("static_scan", {{"path", missing}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json), "Path does not exist: " + missing);
  EXPECT_FALSE(app_.invoke("static_scan", {{"path", 3}}).ok);
  EXPECT_FALSE(app_.invoke("static_scan", json::object()).ok);
}

}  // namespace
}  // namespace kestrune::commands::scanner
