// The embedding client: the server road against a loopback fake, the program road against
// stand-in scripts.
#include "db/embeddings.h"
#include "db/embedding_server_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fakes/embedding_server.h"
#include "support/temp_folder.h"

namespace kestrune::db {
namespace {

using namespace std::chrono_literals;
using fakes::FakeServer;
using fakes::Reply;

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison in the caller.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest makes a new fixture object for each test, and with it a new folder, so traces of a
// program run in one test cannot be seen by another.
class EmbeddingClient : public ::testing::Test {
 protected:
  // A program that records its arguments and input and answers two vectors.
  EmbeddingConfig program_config(const std::string& answer = R"({"embeddings":[{"embedding":[1,2.5,"x"]},{}]})") {
    EmbeddingConfig config;
    // Without an address embed_texts can only use the program. Tests of the server road set
    // server_url again and keep this program as the one that must, or must not, run.
    config.server_url.reset();
    config.model = "models/m";
    // The script writes its arguments to "args", copies its standard input to "input" and then
    // prints the answer. The answer sits between single quotes in the shell text, so it must not
    // contain one; the '%s' format keeps printf from interpreting percent signs or backslashes in
    // it.
    config.cli_path = folder_.script("vecturn", "echo \"$@\" > " + folder_.str() + "/args\ncat > " + folder_.str() +
                                                    "/input\nprintf '%s' '" + answer + "'")
                          .string();
    return config;
  }
  // The script creates "input" whenever it runs, even if nothing is sent to it. The file stays, so
  // this remains true for the rest of the test, and it says nothing about the other scripts, which
  // do not write it.
  bool program_ran() const { return std::filesystem::exists(folder_.path() / "input"); }

  testing::TempFolder folder_;
};

TEST_F(EmbeddingClient, NoTextsContactNothing) {
  FakeServer server;
  // Both the server and the program stand ready to answer, so an empty result without a request or
  // a run shows that embed_texts returned before choosing either.
  fakes::serve_embeddings(server, fakes::embedding_answer({{1}}));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  auto vectors = embed_texts(config, {});
  ASSERT_TRUE(vectors);
  EXPECT_TRUE(vectors->empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(program_ran());
}

TEST_F(EmbeddingClient, ProgramGetsTheRequestAndItsAnswerIsRead) {
  EmbeddingConfig config = program_config();
  config.use_gpu = true;
  auto vectors = embed_texts(config, {"alpha", "beta"});
  ASSERT_TRUE(vectors) << vectors.error();
  // A vector belongs to a text by position, so an answer member without "embedding" has to become
  // an empty vector; leaving it out would shift the ones after it.
  ASSERT_EQ(vectors->size(), 2u);
  EXPECT_EQ((*vectors)[0], (std::vector<float>{1.0F, 2.5F}));  // the text member is skipped
  EXPECT_TRUE((*vectors)[1].empty());                           // {} keeps its place
  // echo joins the arguments with single spaces and adds the newline. The final -g comes from
  // use_gpu and is absent when that is not set, as the test of the path shows.
  EXPECT_EQ(read_file(folder_.path() / "args"), "--input-json -q -m models/m -g\n");
  // The texts travel over standard input, not as arguments. Both sides are compared as parsed
  // JSON, so spacing does not matter.
  EXPECT_EQ(nlohmann::json::parse(read_file(folder_.path() / "input")), nlohmann::json({{"text", {"alpha", "beta"}}}));
}

TEST_F(EmbeddingClient, ProgramFailuresAreErrors) {
  EmbeddingConfig config = program_config();
  config.cli_path = folder_.script("failing", "printf 'model not found\\n' >&2\nexit 1").string();
  auto failed = embed_via_cli(config, {"x"});
  ASSERT_FALSE(failed);
  // What the program wrote to its error output is passed on unchanged, including the newline at
  // its end.
  EXPECT_EQ(failed.error(), "vecturn CLI failed: model not found\n");

  // Three more ways to fail: valid JSON without the expected key, output that is not JSON, and a
  // program that cannot be started because it does not exist.
  config = program_config(R"({"data":[]})");
  EXPECT_EQ(embed_via_cli(config, {"x"}).error(), "Missing 'embeddings' in response");

  config = program_config("not json");
  EXPECT_FALSE(embed_via_cli(config, {"x"}));

  config.cli_path = (folder_.path() / "absent").string();
  EXPECT_FALSE(embed_via_cli(config, {"x"}));
}

TEST_F(EmbeddingClient, AHangingProgramIsStoppedAtItsTimeOut) {
  EmbeddingConfig config = program_config();
  // exec replaces the shell with sleep, so stopping the started process stops sleep itself.
  // Otherwise sleep could live on as a child and hold the output open.
  config.cli_path = folder_.script("hanging", "exec sleep 60").string();
  config.cli_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto failed = embed_texts(config, {"x"});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("vecturn CLI failed: ")) << failed.error();
  // Thirty seconds is far above the 300 ms limit, which leaves room for a slow machine, and well
  // below the script's 60, so passing means the program was stopped and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(EmbeddingClient, TheProgramIsFoundOnThePath) {
  // Called for its side effect of placing the script "vecturn" in the folder; the returned
  // settings are not used.
  program_config();
  // PATH is put back before the ASSERT below, since a failed ASSERT leaves the function and later
  // tests would inherit the change. The folder is added in front of the old value instead of
  // replacing it, because the script itself needs to find cat.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder_.str() + ":" + old_path).c_str(), 1);
  EmbeddingConfig config;  // the defaults: "vecturn" on the path
  config.server_url.reset();
  auto vectors = embed_texts(config, {"x"});
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(vectors) << vectors.error();
  // The arguments show the default model name and no -g.
  EXPECT_EQ(read_file(folder_.path() / "args"), "--input-json -q -m models/all-mpnet-base-v2-optimum\n");
}

// The defaults look for the development build under the home folder, existence only.
TEST(EmbeddingServerDefaults, DevelopmentBuildUnderHomeOrPlainNames) {
  struct Case {
    bool program, model;
  };
  // All four combinations, because the program and the model fall back separately: with only the
  // program present, its full path is used together with the plain model name.
  for (const auto c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    testing::TempFolder home;
    const std::string tree = home.str() + "/work/rust_programs/rust_tokenizer";
    const std::string program = tree + "/target/release/vecturn";
    const std::string model = tree + "/models/all-mpnet-base-v2-optimum";
    // An empty file and an empty folder are enough, as nothing is started or loaded here.
    if (c.program) home.write("work/rust_programs/rust_tokenizer/target/release/vecturn", "");
    if (c.model) std::filesystem::create_directories(model);
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.str().c_str(), 1);
    // Both calls have to be made while HOME points at the temporary folder. The checks wait until
    // it has been restored.
    const auto defaults = embedding_server_defaults();
    const auto in_use = embedding_server_config();
    ::setenv("HOME", old_home.c_str(), 1);
    EXPECT_EQ(defaults.cli_path, c.program ? program : "vecturn") << c.program << c.model;
    EXPECT_EQ(defaults.model, c.model ? model : "models/all-mpnet-base-v2-optimum") << c.program << c.model;
    EXPECT_EQ(defaults.server_url, "http://127.0.0.1:8585");
    EXPECT_FALSE(defaults.use_gpu);
    EXPECT_EQ(in_use.cli_path, defaults.cli_path);
    EXPECT_EQ(in_use.model, defaults.model);
  }
}

TEST_F(EmbeddingClient, HealthyServerAnswers) {
  FakeServer server;
  fakes::serve_embeddings(server, fakes::embedding_answer({{0.5F, -1}, {2}}));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  EXPECT_TRUE(check_embedding_server(config));
  auto vectors = embed_texts(config, {"a", "b"});
  ASSERT_TRUE(vectors) << vectors.error();
  EXPECT_EQ(*vectors, (std::vector<std::vector<float>>{{0.5F, -1.0F}, {2.0F}}));
  const auto posted = server.requests_to("POST", "/embed");
  // One request for two texts: they are sent together, not one by one.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(posted[0].body), nlohmann::json({{"text", {"a", "b"}}}));
  EXPECT_FALSE(program_ran());
}

// A page where JSON was expected, from the server or the program, says the server's status and
// that the answer was not understood, never the parser's text.
TEST_F(EmbeddingClient, APageWhereJsonWasExpectedIsNotUnderstood) {
  const std::string page = "<!doctype html><html><body>Proxy error</body></html>";
  FakeServer server;
  // The probe has to succeed, or embed_texts would turn to the program and never read the page.
  server.on("GET", "/health", Reply::json(200, "{}"));
  server.on("POST", "/embed", Reply::text(200, page, "text/html"));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  EXPECT_EQ(embed_texts(config, {"a"}).error(), "200 OK: the answer was not understood (an HTML page)");
  // A program has no status to report, so its message begins with the cause. Output that does not
  // look like HTML is called "not JSON" instead.
  EXPECT_EQ(embed_via_cli(program_config(page), {"a"}).error(), "the answer was not understood (an HTML page)");
  EXPECT_EQ(embed_via_cli(program_config("not json"), {"a"}).error(), "the answer was not understood (not JSON)");
}

TEST_F(EmbeddingClient, UnhealthyServerLeavesItToTheProgram) {
  FakeServer server;
  server.on("GET", "/health", Reply::text(503, "starting"));
  // An answer is ready here too, so wrongly using the server would show up as {9} instead of the
  // script's {1, 2.5}.
  server.on("POST", "/embed", fakes::embedding_answer({{9}}));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  EXPECT_FALSE(check_embedding_server(config));
  auto vectors = embed_texts(config, {"a"});
  ASSERT_TRUE(vectors) << vectors.error();
  EXPECT_EQ((*vectors)[0], (std::vector<float>{1.0F, 2.5F}));
  EXPECT_TRUE(server.requests_to("POST", "/embed").empty());
  EXPECT_TRUE(program_ran());
}

// The probe looks at the status only: a health body cut short still says the server is up.
TEST_F(EmbeddingClient, AHealthyStatusIsEnoughWhateverItsBody) {
  FakeServer server;
  server.on("GET", "/health", Reply::json(200, R"({"status":"ok","model":"a long name"})").cut());
  server.on("POST", "/embed", fakes::embedding_answer({{9}}));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  EXPECT_TRUE(check_embedding_server(config));
  auto vectors = embed_texts(config, {"a"});
  ASSERT_TRUE(vectors) << vectors.error();
  // The 9 can only have come from the server; the program would have answered {1, 2.5}.
  EXPECT_EQ((*vectors)[0], (std::vector<float>{9.0F}));
  EXPECT_FALSE(program_ran());
}

TEST_F(EmbeddingClient, SilentServerLeavesItToTheProgramAfterTwoSeconds) {
  FakeServer server;
  // Far past the probe's two seconds, and past the bound below; it ends when the fake stops.
  server.on("GET", "/health", Reply::json(200, "{}").after(120s));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  const auto started = std::chrono::steady_clock::now();
  auto vectors = embed_texts(config, {"a"});
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(vectors) << vectors.error();
  EXPECT_TRUE(program_ran());
  // Slightly under two seconds, so timer rounding cannot fail the test, yet long enough to show
  // that the probe did wait.
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 60s);  // the probe gave up; it did not wait for the answer
}

// The choice between server and program is made by the probe alone. Once it has succeeded, a
// failed embed request is returned as an error and the program is not tried as a second way, which
// each round confirms with program_ran().
TEST_F(EmbeddingClient, ServerFailuresAfterAHealthyProbeAreErrors) {
  struct Case {
    const char* name;
    Reply embed;
    // Empty where the wording is not fixed. Such a case must still fail, but not with the text
    // used for a refused request.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"status", Reply::text(500, "overloaded"), "Embedding server error 500 Internal Server Error: overloaded"},
      {"no vectors", Reply::json(200, R"({"data":[]})"), "Missing 'embeddings' in response"},
      {"not an object", Reply::json(200, "[]"), "Missing 'embeddings' in response"},
      // Status and headers, then half the body and a closed connection: a refusal is told by its
      // status with an empty body; an answer fails at its read.
      {"refusal cut short", Reply::text(500, "overloaded for now").cut(),
       "Embedding server error 500 Internal Server Error: "},
      {"answer cut short", Reply::json(200, R"({"embeddings":[[1,2,3]]})").cut(), ""},
  };
  for (const auto& c : cases) {
    FakeServer server;
    fakes::serve_embeddings(server, c.embed);
    EmbeddingConfig config = program_config();
    config.server_url = server.base_url();
    auto failed = embed_texts(config, {"a"});
    ASSERT_FALSE(failed) << c.name;
    if (c.error.empty()) EXPECT_FALSE(failed.error().starts_with("Embedding server error")) << failed.error();
    else EXPECT_EQ(failed.error(), c.error) << c.name;
    EXPECT_FALSE(program_ran()) << c.name;
  }
  // An empty list under "embeddings" is a success without vectors, unlike a missing key, so a
  // caller can get fewer vectors than it sent texts.
  FakeServer server;
  fakes::serve_embeddings(server, Reply::json(200, R"({"embeddings":[]})"));
  EmbeddingConfig config = program_config();
  config.server_url = server.base_url();
  auto none = embed_texts(config, {"a"});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
}

TEST(FunctionEmbeddingText, NameFileTagsAndCode) {
  // The header line is always there. Tags add a bracketed list and code adds a new line, each only
  // when given, so no empty brackets or trailing newline are left behind.
  EXPECT_EQ(function_embedding_text("parse", "src/lib.rs", "fn parse() {}", {"util", "io"}),
            "function parse in src/lib.rs [util, io]\nfn parse() {}");
  EXPECT_EQ(function_embedding_text("f", "a.c", std::nullopt, {}), "function f in a.c");
  EXPECT_EQ(function_embedding_text("f", "a.c", std::nullopt, {"t"}), "function f in a.c [t]");
  // The code is cut to 1000 bytes, never inside a character.
  const std::string code = std::string(999, 'x') + "é";
  const std::string text = function_embedding_text("f", "a.c", code, {});
  EXPECT_EQ(text, "function f in a.c\n" + std::string(999, 'x'));
  // With one-byte characters the cut falls exactly at 1000. The header is not counted toward that
  // limit.
  EXPECT_EQ(function_embedding_text("f", "a.c", std::string(1200, 'y'), {}).size(),
            std::string("function f in a.c\n").size() + 1000);
}

}  // namespace
}  // namespace kestrune::db
