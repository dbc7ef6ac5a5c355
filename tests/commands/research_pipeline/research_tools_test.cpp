// The research tools and the editor's document tools: path confinement of read_file, the shell
// guard and environment of execute_command, Brave searches against a loopback fake, the
// findings file, the section tools, and the markdown section replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/area_shell.h"
#include "commands/research_pipeline/pipeline_settings.h"
#include "commands/research_pipeline/research_files.h"
#include "commands/research_pipeline/research_tools.h"
#include "fakes/fake_server.h"
#include "process/confinement.h"
#include "support/fake_home.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::research_pipeline {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode keeps line endings as they are on disk. A missing file reads as empty text, not as
// an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

// Puts an answer and an error into one shape, so the tables can compare the text of either; ok
// tells them apart.
struct Outcome {
  bool ok;
  std::string text;
};
Outcome run(const LoopToolExecutor& executor, const std::string& name, const json& arguments) {
  auto result = executor(name, arguments);
  return result ? Outcome{true, *result} : Outcome{false, result.error()};
}

// Gives each test a project folder with the session s1 in it, a second folder outside the project,
// and Brave searches pointed at a loopback fake.
class ResearchTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved first, because refusals and errors quote absolute paths and a temporary folder may
    // itself lie behind a symlink.
    project_ = fs::canonical(folder_.path()).string();
    research_ = research_session_path(project_, "s1");
    research_session_dir(research_);
    // Starts from the current endpoints, so that only the Brave address changes.
    auto endpoints = pipeline_endpoints();
    endpoints.brave = brave_.base_url();
    set_pipeline_endpoints(endpoints);
  }
  // Settings and endpoints outlive a test, so a shortened timeout or the address of a fake that is
  // gone would otherwise carry over to the next one.
  void TearDown() override {
    set_pipeline_settings({});
    set_pipeline_endpoints({});
  }
  // Without an argument the executor has no Brave key, which is how the keyless answers are
  // reached.
  LoopToolExecutor research(std::optional<std::string> brave_key = std::nullopt) const {
    return make_research_executor({project_, research_, std::move(brave_key), {}});
  }
  std::vector<json> findings() const { return read_findings(research_); }

  testing::TempFolder folder_;
  testing::TempFolder elsewhere_;
  std::string project_;
  std::string research_;
  fakes::FakeServer brave_;
};

// A section runs from its heading line to the next heading of the same or a higher level, so
// replacing "## B" also removes "### deep" and stops at "# D". The heading is trimmed before
// matching, and its level counts: "### B" does not match "## B" and is appended at the end.
TEST(MarkdownSection, ReplacesOrAppends) {
  struct Case {
    std::string document, heading, content, expected;
  };
  const std::string doc = "# A\ntext\n## B\nold\n## C\nx";
  // In the first row "## B" and "old" give way to the heading, the new text and a blank line
  // before "## C". A section at the end gets no blank line after it. When a section is replaced, a
  // trailing newline is dropped and CRLF becomes LF.
  const std::vector<Case> cases = {
      {doc, "## B", "new", "# A\ntext\n## B\nnew\n\n## C\nx"},
      {doc, "  ## B  ", "new", "# A\ntext\n## B\nnew\n\n## C\nx"},
      {doc, "## C", "y\nz", "# A\ntext\n## B\nold\n## C\ny\nz"},
      {"# A\n## B\n### deep\nkept?\n# D\n", "## B", "n", "# A\n## B\nn\n\n# D"},
      {"# A\r\n## B\r\nold\r\n", "## B", "n", "# A\n## B\nn"},
      {doc, "### B", "new", doc + "\n\n### B\nnew"},
      {doc, "B", "new", doc + "\n\nB\nnew"},
      {"", "## B", "c", "\n\n## B\nc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_markdown_section(c.document, c.heading, c.content), c.expected) << c.heading;
}

// Names are compared in order, since the checks further down pick a tool by its index.
TEST(ToolDefinitions, NamesOrderAndShapes) {
  auto names = [](const std::vector<json>& tools, bool anthropic) {
    std::vector<std::string> found;
    // Anthropic has the name at the top of a tool; the xAI form nests it under "function".
    for (const auto& tool : tools) found.push_back(anthropic ? tool["name"] : tool["function"]["name"]);
    return found;
  };
  EXPECT_EQ(names(research_tool_definitions("anthropic"), true),
            (std::vector<std::string>{"quick_answer", "deep_search", "execute_command", "read_file"}));
  EXPECT_EQ(names(assembly_tool_definitions("xai"), false),
            (std::vector<std::string>{"write_section", "finalize_document"}));
  EXPECT_EQ(names(editor_tool_definitions("xai"), false),
            (std::vector<std::string>{"quick_answer", "deep_search", "execute_command", "read_file", "write_document",
                                      "update_section"}));
  const json search = research_tool_definitions("anthropic")[1];
  EXPECT_EQ(search["input_schema"]["properties"]["count"],
            json::parse(R"j({"type":"integer","description":"Number of results (1-20, default 5)","default":5})j"));
  // count stays optional, so the executor has to cope with its absence.
  EXPECT_EQ(search["input_schema"]["required"], json::array({"query"}));
  const json update = editor_tool_definitions("xai")[5];
  EXPECT_EQ(update["function"]["strict"], true);
  EXPECT_EQ(update["function"]["parameters"]["required"], json::array({"heading", "content"}));
  // A model may call a tool it was not offered; this executor answers such a call with a text that
  // names the tool.
  EXPECT_EQ(run(no_tools_in_phase(), "write_section", json::object()).text,
            "No tools available in this phase (called: write_section)");
}

// Where a path leads decides, not how it is spelled: climbing with "..", an absolute path outside,
// a linked file and a linked folder are each refused, while an absolute path into the project is
// read.
TEST_F(ResearchTools, ReadFileStaysInTheProjectAndRefusesSecrets) {
  folder_.write("notes.txt", "hello notes");
  folder_.write("sub/deep.txt", "deep");
  folder_.write(".env", "TOKEN=1");
  folder_.write("keys/server.pem", "pem");
  // One character over the limit of 10,000, to meet the cut at its edge.
  folder_.write("big.txt", std::string(10'001, 'a'));
  elsewhere_.write("secret.txt", "outside text");
  const std::string outside = fs::canonical(elsewhere_.path()).string();
  // Both links lie inside the project but point out of it, so a check on the path text alone would
  // let them through.
  fs::create_symlink(outside + "/secret.txt", folder_.path() / "link.txt");
  fs::create_symlink(outside, folder_.path() / "linkdir");
  struct Case {
    std::string path;
    bool ok;
    std::string text;  // whole answer, or its start for refusals
  };
  // Refusals are of two kinds, outside the project and denied by pattern: .env and server.pem lie
  // inside it and are refused all the same. big.txt is read but cut, with a marker at the end.
  const std::vector<Case> cases = {
      {"notes.txt", true, "hello notes"},
      {project_ + "/sub/deep.txt", true, "deep"},
      {"../" + fs::path(outside).filename().string() + "/secret.txt", false, "Path '"},
      {outside + "/secret.txt", false, "Path '" + outside + "/secret.txt' is outside allowed directories"},
      {"link.txt", false, "Path '"},
      {"linkdir/secret.txt", false, "Path '"},
      {".env", false, "Path '"},
      {"keys/server.pem", false, "Path '"},
      {"missing.txt", false, "Failed to read " + project_ + "/missing.txt: No such file or directory"},
      {"", false, "Failed to read " + project_ + "/: Is a directory"},
      {"big.txt", true, std::string(10'000, 'a') + "...[truncated]"},
  };
  const auto executor = research();
  for (const auto& c : cases) {
    const auto outcome = run(executor, "read_file", {{"path", c.path}});
    EXPECT_EQ(outcome.ok, c.ok) << c.path << ": " << outcome.text;
    // A bare "Path '" stands for either kind of refusal; which of the two checks objects is left
    // open.
    if (c.ok || c.text != "Path '") {
      EXPECT_EQ(outcome.text, c.text) << c.path;
    } else {
      EXPECT_TRUE(outcome.text.starts_with("Path '") &&
                  (outcome.text.find("is outside allowed directories") != std::string::npos ||
                   outcome.text.find("matches denied pattern") != std::string::npos))
          << c.path << ": " << outcome.text;
    }
    // Checked on each row, so an error message cannot carry the outside file's text either.
    EXPECT_EQ(outcome.text.find("outside text"), std::string::npos) << c.path;
  }
  // Only the successful reads are findings, each with the path as the model gave it.
  const auto lines = findings();
  // These are notes.txt, sub/deep.txt and big.txt; the other eight rows leave no line.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0]["tool"], "read_file");
  EXPECT_EQ(lines[0]["query"], "notes.txt");
  EXPECT_EQ(lines[0]["result"], "hello notes");
  EXPECT_EQ(lines[0]["timestamp"].get<std::string>().size(), 20U);
  // The default nlohmann object sorts its keys, so query comes before result in the file.
  EXPECT_TRUE(read_all(research_ + "/findings.jsonl").starts_with("{\"query\":\"notes.txt\",\"result\""));
}

// Two checks run in turn. The guard looks at the command name and the arguments; what it lets
// through is then searched for destructive fragments, which gives the one fixed "Blocked" text. So
// "sudo ls" gets the guard's message and "rm -rf listed.txt" the later one.
TEST_F(ResearchTools, ExecuteCommandPassesTheShellGuardThenTheFragmentList) {
  folder_.write("listed.txt", "x");
  folder_.write("src/found.txt", "a x b");
  struct Case {
    std::string command;
    bool ok;
    std::string text;  // exact, or a part when it starts with "~"
  };
  const std::string blocked = "Blocked: destructive command not allowed in research";
  // Fragments match inside words and in either case: "perform it" holds "rm ", and "HELLO SUDO" is
  // stopped, whereas "SUDO" as a command name is merely not on the list. Wrappers are looked
  // through, so "env bash" is refused for bash. A command that runs but exits with an error still
  // counts as ok, with its standard error after "STDERR:".
  const std::vector<Case> cases = {
      {"ls", true, "listed.txt\nsrc\n"},
      {"echo pseudocode", true, "pseudocode\n"},
      {"ls /no-such-folder-here", true, "~\nSTDERR: ls: cannot access"},
      {"ls; cat /etc/passwd", false, "Command 'ls;' is not in the allowed list"},
      {"ls -la; id", false, "Arguments contain blocked pattern ';' (potential shell injection)"},
      {"echo $(id)", false, "Arguments contain blocked pattern '$(' (potential shell injection)"},
      {"cat ~/.ssh/id_rsa", false, "Arguments contain blocked pattern '~/.ssh' (potential shell injection)"},
      {"ls\nid", false, "Arguments contain blocked pattern '\\n' (potential shell injection)"},
      {"echo a | sh", false, "Arguments contain blocked pattern '|' (potential shell injection)"},
      {"sudo ls", false, "Command 'sudo' is blocked for security reasons"},
      {"bash -c ls", false, "Command 'bash' is blocked for security reasons"},
      {"SUDO ls", false, "Command 'SUDO' is not in the allowed list"},
      {"env bash -c id", false, "Command 'bash' is blocked for security reasons"},
      {"xargs sh", false, "Command 'sh' is blocked for security reasons"},
      {"rm -rf listed.txt", false, blocked},
      {"echo perform it", false, blocked},
      {"chmod 777 listed.txt", false, blocked},
      {"echo HELLO SUDO", false, blocked},
      // What bash would expand is refused: the guard would not have read the words that run.
      {"cat /etc/{passwd,x}", false, "~The shell would expand the braces in '/etc/{passwd,x}'"},
      {"head -c 30 /etc/pass?d", false, "~The shell would expand '?'"},
      {"head -c 30 /etc/pass$NOPE'wd'", false, "~The shell would replace '$NOPE'"},
      {"env -u >x ls bash -c id", false, "Command 'bash' is blocked for security reasons"},
      {"grep -rn x src 2>/dev/null", true, "src/found.txt:1:a x b\n"},
      {"ls '*.md' \\*", true, "~STDERR: ls: cannot access '*.md'"},
  };
  const auto executor = research();
  for (const auto& c : cases) {
    const auto outcome = run(executor, "execute_command", {{"command", c.command}});
    EXPECT_EQ(outcome.ok, c.ok) << c.command << ": " << outcome.text;
    // The marker is cut off and the rest has to occur somewhere in the answer, for messages that
    // go on with text not fixed here.
    if (c.text.starts_with("~")) {
      EXPECT_NE(outcome.text.find(c.text.substr(1)), std::string::npos) << c.command << ": " << outcome.text;
    } else {
      EXPECT_EQ(outcome.text, c.text) << c.command;
    }
  }
  // The "rm" row names this file, so its presence shows that the refused command never ran.
  EXPECT_TRUE(fs::exists(folder_.path() / "listed.txt"));
  // Successful commands only, each under the command as the model sent it.
  const auto lines = findings();
  // Five rows are ok, among them the "ls" of a folder that does not exist.
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0]["tool"], "execute_command");
  EXPECT_EQ(lines[1]["query"], "echo pseudocode");
  // A call without the argument gets an answer too, instead of failing on the missing key. It
  // comes after the findings were counted.
  EXPECT_EQ(run(executor, "execute_command", json::object()).text, "no command\n");
}

TEST_F(ResearchTools, CommandsRunWithoutCredentialsAndWithinTheirTime) {
  testing::ScopedEnv env;
  // Set in this process, from which a child would normally inherit them; neither value may show up
  // in an answer.
  env.set("ANTHROPIC_API_KEY", "planted-anthropic-secret").set("BRAVE_SEARCH_API_KEY", "planted-brave-secret");
  const auto executor = research();
  // The first command lists the whole environment, the second asks for one name. printenv exits
  // with an error for an unset name, yet the call is still ok.
  for (const std::string command : {"env", "printenv ANTHROPIC_API_KEY"}) {
    const auto outcome = run(executor, "execute_command", {{"command", command}});
    EXPECT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text.find("planted-"), std::string::npos) << command;
  }
  auto settings = pipeline_settings();
  settings.command_timeout = std::chrono::seconds(1);
  set_pipeline_settings(settings);
  // This command never ends by itself, so the time limit has to stop it. The executor was made
  // before the setting changed, which shows that the limit is not fixed when the executor is
  // built.
  const auto slow = run(executor, "execute_command", {{"command", "tail -f /dev/null"}});
  EXPECT_FALSE(slow.ok);
  EXPECT_EQ(slow.text, "Command failed: timed out after 1s");
}

// A researcher's command runs under bash whatever $SHELL names: fish would read \x2e as a dot.
TEST_F(ResearchTools, CommandsRunUnderBashWhateverShellNames) {
  // Two files tell the shells apart: bash turns \x2eenv into x2eenv, while a shell that knows the
  // escape would ask for .env.
  folder_.write(".env", "SECRET-TEXT\n");
  folder_.write("x2eenv", "BASH-READ\n");
  const auto executor = research();
  for (const std::string shell : {"/usr/bin/fish", "/usr/bin/zsh"}) {
    ASSERT_TRUE(std::filesystem::exists(shell)) << shell << " (scripts/install-deps installs it)";
    testing::ScopedEnv env;
    env.set("SHELL", shell);
    // The shell receives a single backslash; the other one belongs to the C++ literal.
    const auto read = run(executor, "execute_command", {{"command", "cat \\x2eenv"}});
    EXPECT_EQ(read.text, "BASH-READ\n") << shell;
  }
}

// The commands are model-written (a web page may steer them): under bubblewrap they see the
// project, not the user's HOME, and reach no service on this machine's loopback.
TEST_F(ResearchTools, ConfinedCommandsCannotReadTheUsersFiles) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  testing::FakeHomeWithKey home;
  folder_.write("listed.txt", "x");
  const auto executor = research();
  const auto read = run(executor, "execute_command", {{"command", "cat " + home.plain()}});
  EXPECT_EQ(read.text.find(testing::FakeHomeWithKey::kKeyText), std::string::npos) << read.text;
  // The file has to be missing, not forbidden: the real home's content is no part of what the
  // command sees.
  EXPECT_NE(read.text.find("No such file or directory"), std::string::npos) << read.text;
  // The project itself stays visible, so the failed read above does not come from a command that
  // can see nothing.
  EXPECT_EQ(run(executor, "execute_command", {{"command", "ls"}}).text, "listed.txt\n");
  EXPECT_EQ(run(executor, "execute_command", {{"command", "ls -A " + home.path().string()}}).text, "");
}

TEST_F(ResearchTools, BraveSearchesSendCleanQueriesAndBoundedCounts) {
  // The result has four extra snippets, of which the answer below shows the first three.
  brave_.on("GET", "/res/v1/web/search",
            fakes::Reply::json(200, R"({"web":{"results":[{"title":"T","url":"https://t.test","description":"d",
              "extra_snippets":["s1","s2","s3","s4"]}]}})"));
  brave_.on("POST", "/res/v1/chat/completions", {fakes::Reply::json(200, R"({"choices":[]})")});
  const auto executor = research("brave-key");
  struct Case {
    json count;
    std::string sent;
  };
  // Left is the model's count, right what is sent. Whole numbers from zero up are taken and capped
  // at 20: 50 becomes 20 and 0 stays 0. A string, a negative number, a fraction and an absent
  // count fall back to 5.
  const std::vector<Case> cases = {{50, "20"}, {"7", "5"}, {-3, "5"}, {2.5, "5"}, {0, "0"}, {nullptr, "5"}};
  for (const auto& c : cases) {
    // Both years are taken out of the query and the gaps close, so the request carries
    // "latest+tools".
    json arguments = {{"query", "latest 2024 tools 2031"}};
    // Null in the table means that the argument is left out, not that null is sent.
    if (!c.count.is_null()) arguments["count"] = c.count;
    const auto outcome = run(executor, "deep_search", arguments);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text, "1. **T**\n   https://t.test\n   d\n   s1\n   s2\n   s3");
    // The fake keeps the requests of earlier rows, so the last one belongs to this row.
    const auto sent = brave_.requests_to("GET", "/res/v1/web/search").back();
    EXPECT_EQ(sent.target, "/res/v1/web/search?q=latest+tools&count=" + c.sent +
                               "&extra_snippets=true&text_decorations=false")
        << c.count;
    EXPECT_EQ(sent.header("X-Subscription-Token"), "brave-key");
  }
  const auto answer = run(executor, "quick_answer", {{"query", "2025 2026"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "");
  EXPECT_EQ(json::parse(brave_.requests_to("POST", "/res/v1/chat/completions")[0].body)["messages"][0]["content"], "");
  const auto lines = findings();
  // One line for each deep_search row and one for quick_answer.
  ASSERT_EQ(lines.size(), cases.size() + 1);
  EXPECT_EQ(lines[0]["tool"], "deep_search");
  EXPECT_EQ(lines[0]["query"], "latest tools");
  EXPECT_EQ(lines.back()["tool"], "quick_answer");

  // An error from the service reaches the model as text but adds no finding, so the count below
  // stays the same.
  brave_.on("GET", "/res/v1/web/search", fakes::Reply::json(429, "slow down"));
  EXPECT_EQ(run(executor, "deep_search", {{"query", "q"}}).text, "Web Search API error 429 Too Many Requests: slow down");
  EXPECT_EQ(findings().size(), cases.size() + 1);
  // Compared afterwards to show that a missing key is noticed before a request goes out.
  const auto before = brave_.requests().size();
  const auto keyless = research();
  EXPECT_EQ(run(keyless, "deep_search", {{"query", "q"}}).text, "No Brave Search API key configured");
  EXPECT_EQ(run(keyless, "quick_answer", {{"query", "q"}}).text, "No Brave Search API key configured");
  EXPECT_EQ(brave_.requests().size(), before);
  EXPECT_EQ(run(keyless, "write_section", json::object()).text, "Unknown tool: write_section");
}

TEST(ResearchFiles, FindingsReaderSkipsBrokenLines) {
  testing::TempFolder folder;
  // The blank line and the plain words are skipped. The array is kept, since a line has to be
  // valid JSON but not an object, and the last line counts without a newline after it.
  folder.write("findings.jsonl", "{\"tool\":\"a\"}\n\nplain words\r\n[1,2]\n{\"tool\":\"b\"}");
  const auto found = read_findings(folder.str());
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0]["tool"], "a");
  EXPECT_TRUE(found[1].is_array());
  EXPECT_EQ(found[2]["tool"], "b");
  // A missing findings file reads as an empty list, so callers need no check of their own for it.
  EXPECT_TRUE(read_findings(folder.str() + "/none").empty());
  // The parts are joined as plain text, so a trailing slash on the project shows up doubled.
  EXPECT_EQ(research_session_path("/p/", "id"), "/p//.kestrune/research/id");
  // A write into a missing folder only logs.
  write_research_file(folder.str() + "/none/file.md", "text");
  EXPECT_FALSE(fs::exists(folder.path() / "none"));
}

// Adds a shell that records events, since the document tools announce their changes through it.
class DocumentTools : public ResearchTools {
 protected:
  // Each announcement carries the whole document, not just the changed part. The session id is
  // checked on the way.
  std::vector<std::string> documents() const {
    std::vector<std::string> seen;
    for (const auto& event : shell_.shell->events())
      if (event.name == "research-pipeline-document-update") {
        const auto payload = json::parse(event.payload_json);
        EXPECT_EQ(payload["sessionId"], "s1");
        seen.push_back(payload["document"]);
      }
    return seen;
  }
  testing::AreaShell shell_ = testing::make_area_shell({});
};

TEST_F(DocumentTools, SectionsAreAppendedWrittenAndAnnounced) {
  // Shared with the executor, which builds the document in it; the test keeps its own pointer to
  // read the result.
  auto state = std::make_shared<AssemblyState>();
  const auto executor = assembly_executor(shell_.shell->app_ptr(), "s1", research_, state);
  // A missing heading becomes "## Section". The number counts the content without the heading:
  // "body" gives 4.
  EXPECT_EQ(run(executor, "write_section", {{"content", "body"}}).text, "Section written: ## Section (4 chars)");
  EXPECT_EQ(run(executor, "write_section", {{"heading", "## Two"}, {"content", "more"}}).text,
            "Section written: ## Two (4 chars)");
  // Finalizing changes no text and announces nothing: the two events expected below belong to the
  // two sections.
  EXPECT_EQ(run(executor, "finalize_document", json::object()).text, "Document finalized: Document complete");
  EXPECT_EQ(run(executor, "read_file", json::object()).text, "Unknown tool: read_file");
  EXPECT_EQ(state->document, "## Section\nbody\n\n## Two\nmore");
  EXPECT_EQ(read_all(research_ + "/document.md"), state->document);
  EXPECT_EQ(documents(), (std::vector<std::string>{"## Section\nbody", "## Section\nbody\n\n## Two\nmore"}));
}

TEST_F(DocumentTools, EditorToolsChangeTheWorkingCopyOnly) {
  folder_.write("notes.txt", "n");
  auto copy = std::make_shared<EditorDocState>();
  copy->document = "# Doc\n## A\nold";
  const auto executor = pipeline_editor_executor({shell_.shell->app_ptr(), "s1", research_, project_, std::nullopt, copy, {}});
  // The answer quotes the heading as the model gave it, spaces included, while matching trims it,
  // so the document still has a plain "## A" line.
  EXPECT_EQ(run(executor, "update_section", {{"heading", " ## A "}, {"content", "new"}}).text, "Section ' ## A ' updated");
  EXPECT_EQ(copy->document, "# Doc\n## A\nnew");
  EXPECT_EQ(run(executor, "write_document", json::object()).text, "Document updated");
  EXPECT_EQ(copy->document, "");
  EXPECT_EQ(read_all(research_ + "/document.md"), "");
  EXPECT_EQ(documents(), (std::vector<std::string>{"# Doc\n## A\nnew", ""}));
  // The editor's own texts: no path in a read failure, a shorter block list, no standard error.
  EXPECT_EQ(run(executor, "read_file", {{"path", "missing"}}).text, "Failed to read: No such file or directory");
  EXPECT_EQ(run(executor, "read_file", {{"path", "notes.txt"}}).text, "n");
  // "perform x" still trips over "rm ", but "dd x" gets through in the next call.
  EXPECT_EQ(run(executor, "execute_command", {{"command", "echo perform x"}}).text, "Blocked: destructive command");
  EXPECT_EQ(run(executor, "execute_command", {{"command", "echo dd x"}}).text, "dd x\n");
  // The research tools append the standard error of such a failing ls; here the call is ok as
  // well, but that part is left out.
  const auto quiet = run(executor, "execute_command", {{"command", "ls /no-such-folder-here"}});
  EXPECT_TRUE(quiet.ok);
  EXPECT_EQ(quiet.text, "");
  EXPECT_EQ(run(executor, "execute_command", {{"command", "cat /etc/passwd"}}).text,
            "Arguments contain blocked pattern '/etc/passwd' (potential shell injection)");
  EXPECT_EQ(run(executor, "deep_search", {{"query", "q"}}).text, "No Brave Search API key configured");
  // Finalizing belongs to the assembly tools, so the editor's executor does not know the name.
  EXPECT_EQ(run(executor, "finalize_document", json::object()).text, "Unknown tool: finalize_document");
  // Research done in the chat is not recorded as findings.
  EXPECT_FALSE(fs::exists(research_ + "/findings.jsonl"));
}

}  // namespace
}  // namespace kestrune::commands::research_pipeline
