// The five token count commands through the headless shell, with the home folder aimed at a
// temporary one holding two good definition files and a broken one.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/dispatch.h"
#include "commands/tokenizer/token_counts.h"
#include "shell/headless_shell.h"

namespace kestrune::commands::tokenizer {
namespace {

namespace fs = std::filesystem;

// Built on the first call and then kept for the whole process, so the environment setup and the
// tests that write files share one folder. The process id in its name keeps parallel runs apart.
const fs::path& test_home() {
  static const fs::path home = [] {
    auto folder = fs::temp_directory_path() / ("kestrune-token-home-" + std::to_string(::getpid()));
    const auto tokenizers = folder / ".kestrune" / "models" / "tokenizers";
    fs::create_directories(tokenizers / "gpt4o");
    fs::create_directories(tokenizers / "gemini");
    fs::create_directories(tokenizers / "claude");
    // Without an overwrite option copy_file throws when the target exists, so this step relies on
    // a fresh folder.
    fs::copy_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "bpe_byte_level.json", tokenizers / "gpt4o" / "tokenizer.json");
    fs::copy_file(fs::path(KESTRUNE_TOKENIZER_FIXTURES) / "unigram.json", tokenizers / "gemini" / "tokenizer.json");
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // tokenizer is loaded.
    std::ofstream(tokenizers / "claude" / "tokenizer.json") << "{ broken";
    return folder;
  }();
  return home;
}

// The registry is loaded once per process from HOME, so HOME is set before any test runs.
class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("HOME", test_home().c_str(), 1); }
  void TearDown() override { fs::remove_all(test_home()); }
};
// GoogleTest takes ownership of the environment, so nothing here may delete it. Registering it in
// a namespace-scope initializer puts it in place before main starts the tests.
[[maybe_unused]] auto* const home_environment = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(app::invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

// A failed reply is recorded as a test failure and yields a null value, so the calling test goes
// on. The ordered type keeps keys as they were sent, which the comparisons of dumped text depend
// on.
nlohmann::ordered_json ok(const shell::Reply& reply) {
  EXPECT_TRUE(reply.ok) << reply.json;
  return reply.ok ? nlohmann::ordered_json::parse(reply.json) : nlohmann::ordered_json();
}

// Encodes with the loaded gpt4o tokenizer directly, bypassing the commands, so expected counts
// follow the fixture and needn't be written out as numbers. If gpt4o failed to load, at() throws.
std::size_t reference_count(std::string_view text) {
  return process_tokenizers().loaded().at("gpt4o").encode(text)->size();
}

TEST(TokenizerAliases, ResolveCaseInsensitivelyWithTheFallback) {
  // Resolving needs no loaded definition: grok2 and deepseek have none in the test home. An
  // unknown name, the empty name and "grok " with its trailing space all give gpt4o.
  const std::pair<const char*, const char*> cases[] = {
      {"GPT-4O", "gpt4o"}, {"XAI", "grok2"},  {"gemma", "gemini"},       {"Anthropic", "claude"},
      {"mistral", "gpt4o"}, {"", "gpt4o"},    {"deepseek-v3", "deepseek"}, {"grok ", "gpt4o"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(resolve_tokenizer_alias(name), id) << name;
}

TEST(TokenCountCommands, CountTextsWithTheDefaultOrNamedTokenizer) {
  auto shell = make_shell();
  const auto expected = reference_count("h\xC3\xA9llo");
  // A missing model, a null one and a name in other letter case must give the same reply, which
  // carries the resolved id and not the name that was passed in.
  for (const auto& args : {nlohmann::json{{"text", "h\xC3\xA9llo"}}, nlohmann::json{{"text", "h\xC3\xA9llo"}, {"model", nullptr}},
                           nlohmann::json{{"text", "h\xC3\xA9llo"}, {"model", "GPT-4o"}}}) {
    EXPECT_EQ(ok(shell->invoke("count_tokens", args)).dump(),
              R"({"tokens":)" + std::to_string(expected) + R"(,"chars":5,"bytes":6,"model":"gpt4o"})");
  }
  auto gemini = ok(shell->invoke("count_tokens", {{"text", "the cat"}, {"model", "Google"}}));
  EXPECT_EQ(gemini["model"], "gemini");
  EXPECT_EQ(gemini["tokens"], 2);  // "▁the" "▁cat"
  // The name resolves to claude, whose definition is the broken one. There is no fallback to gpt4o
  // at this point: the error repeats the name as given and lists the loaded ids.
  auto missing = shell->invoke("count_tokens", {{"text", "x"}, {"model", "Anthropic"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(nlohmann::json::parse(missing.json),
            R"(Tokenizer 'Anthropic' not available. Available: ["gemini", "gpt4o"])");
}

TEST(TokenCountCommands, CountBatchesWithTheirSums) {
  auto shell = make_shell();
  // An empty batch is no error: it gives zero sums and still names the default tokenizer.
  EXPECT_EQ(ok(shell->invoke("count_tokens_batch", {{"texts", nlohmann::json::array()}})).dump(),
            R"({"items":[],"total":{"tokens":0,"chars":0,"bytes":0,"model":"gpt4o"}})");
  auto batch = ok(shell->invoke("count_tokens_batch", {{"texts", {"hello world", "caf\xC3\xA9"}}, {"model", "openai"}}));
  ASSERT_EQ(batch["items"].size(), 2u);
  EXPECT_EQ(batch["items"][0]["tokens"], reference_count("hello world"));
  EXPECT_EQ(batch["total"]["tokens"], reference_count("hello world") + reference_count("caf\xC3\xA9"));
  // "hello world" has 11 characters and 11 bytes, "café" 4 characters and 5 bytes, hence 15 and
  // 16.
  EXPECT_EQ(batch["total"]["chars"], 15);
  EXPECT_EQ(batch["total"]["bytes"], 16);
  // One element that is not a string fails the whole call.
  EXPECT_FALSE(shell->invoke("count_tokens_batch", {{"texts", {"a", 1}}}).ok);
  auto unavailable = shell->invoke("count_tokens_batch", {{"texts", {"a"}}, {"model", "xai"}});
  EXPECT_NE(unavailable.json.find("Tokenizer 'xai' not available"), std::string::npos) << unavailable.json;
}

TEST(TokenCountCommands, CountUnderEveryTokenizerWithAPreview) {
  auto shell = make_shell();
  const std::string hundred(100, 'a');
  struct Case {
    std::string text;
    std::string preview;
  };
  // The preview limit is 100 bytes, and the dots come only when something was cut. In the third
  // case byte 100 is the first half of the two-byte "é", so the cut moves back to 99.
  const Case cases[] = {
      {hundred, hundred},
      {hundred + "b", hundred + "..."},
      {std::string(99, 'a') + "\xC3\xA9" + "zz", std::string(99, 'a') + "..."},  // no split character
      {"", ""},
  };
  for (const auto& c : cases) {
    auto all = ok(shell->invoke("count_tokens_all_models", {{"text", c.text}}));
    EXPECT_EQ(all["text_preview"], c.preview);
    EXPECT_EQ(all["bytes"], c.text.size());
    // The broken definition gets no entry here and doesn't make the call fail.
    ASSERT_EQ(all["counts"].size(), 2u);
    EXPECT_EQ(all["counts"]["gpt4o"], reference_count(c.text));
    EXPECT_TRUE(all["counts"].contains("gemini"));
  }
}

TEST(TokenCountCommands, ListTheLoadedTokenizersById) {
  auto shell = make_shell();
  auto list = ok(shell->invoke("list_tokenizers"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "gemini");
  EXPECT_EQ(list[0]["aliases"], nlohmann::json({"gemini", "gemma", "google"}));
  // This number comes from the unigram fixture and changes with it.
  EXPECT_EQ(list[0]["vocab_size"], 36);
  EXPECT_EQ(list[1]["id"], "gpt4o");
}

TEST(TokenCountCommands, CountRegularFilesOnly) {
  auto shell = make_shell();
  // Lies inside the test home, so the final teardown removes it too.
  const auto folder = test_home() / "files";
  fs::create_directories(folder);
  std::ofstream(folder / "note.txt") << "hello world";
  // A lone E9 byte is "é" in Latin-1 but an incomplete sequence in UTF-8.
  std::ofstream(folder / "latin1.txt") << "caf\xE9";
  ::mkfifo((folder / "pipe").c_str(), 0600);
  auto counted = ok(shell->invoke("count_tokens_file", {{"path", (folder / "note.txt").string()}}));
  EXPECT_EQ(counted["tokens"], reference_count("hello world"));
  // The pipe has no writer, so a plain blocking open for reading would hang. It must be refused
  // for its file type instead.
  const std::pair<fs::path, const char*> failures[] = {
      {folder / "absent.txt", "No such file or directory"},
      {folder, "Is a directory"},
      {folder / "pipe", "not a regular file"},
      {folder / "latin1.txt", "valid UTF-8"},
  };
  for (const auto& [path, reason] : failures) {
    auto reply = shell->invoke("count_tokens_file", {{"path", path.string()}});
    ASSERT_FALSE(reply.ok) << path;
    const auto text = nlohmann::json::parse(reply.json).get<std::string>();
    EXPECT_TRUE(text.starts_with("Failed to read " + path.string() + ": ")) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kestrune::commands::tokenizer
