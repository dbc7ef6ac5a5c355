// What one approval lets through on a road: the real xAI, Anthropic, OpenAI and Gemini loops
// against a loopback provider that asks for an approved command, then a like one with something
// changed in front, an expansion, an option value or a protected name; and the high-risk mark of
// the question.
#include <cstdio>
#include <future>

#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/road_replies.h"
#include "support/descendant_watch.h"
#include "support/leaving_jobs.h"
#include "support/scoped_env.h"
#include "support/sha512_hex.h"

namespace kestrune::commands::agent::session::testing {
namespace {

struct RoadCall {
  std::string tool;
  json arguments;
};

class RoadApprovals : public AgentSession, public ::testing::WithParamInterface<Road> {
 protected:
  void SetUp() override {
    AgentSession::SetUp();
    auto settings = run_settings();
    settings.approval_timeout = 60s;
    set_run_settings(settings);
    app_->state->permission_channel->set_mode(state::PermissionMode::trust_session);
    if (GetParam().key) (app_->state.get()->*GetParam().key)->set("provider-key");
  }

  // One run making `calls` in turn; each question is answered with the next of `answers`
  // (approved and remembered, or denied). The questions asked, and every body sent to the model.
  std::pair<std::vector<json>, std::string> run_calls(const std::vector<RoadCall>& calls, std::vector<bool> answers) {
    const auto& road = GetParam();
    app_->shell->clear_events();
    std::vector<fakes::Reply> replies;
    for (std::size_t i = 0; i < calls.size(); ++i)
      replies.push_back(road.reply(ModelCall{calls[i].tool, calls[i].arguments.dump()}, static_cast<int>(i)));
    replies.push_back(road.reply(std::nullopt, static_cast<int>(calls.size())));
    fake_.on("POST", road.path, std::move(replies));
    auto request = base_request();
    request["model"] = road.model;
    auto running = std::async(std::launch::async, [&] { return run_request(request); });
    std::vector<json> questions;
    while (running.wait_for(10ms) != std::future_status::ready) {
      auto asked = events_named("agent-permission-request");
      if (asked.size() <= questions.size()) continue;
      questions.push_back(json::parse(asked[questions.size()].payload_json));
      const bool approve = questions.size() <= answers.size() && answers[questions.size() - 1];
      invoke("agent_permission_response", {{"response",
                                            {{"requestId", questions.back()["requestId"]},
                                             {"approved", approve},
                                             {"remember", approve}}}});
    }
    EXPECT_EQ(running.get()["finalContent"], "done");
    std::string sent;
    for (const auto& request : fake_.requests_to("POST", road.path)) sent += request.body;
    return {questions, sent};
  }

  std::filesystem::path project() const { return project_; }
  std::filesystem::path home() const { return home_; }
};

RoadCall shell_call(std::string_view tool, std::string_view line) {
  return {std::string(tool), {{"command", line}}};
}

// After one approved command, a like one with other assignments, launchers, expansions, option
// values or a protected name is asked again, and what it would read never reaches the model.
TEST_P(RoadApprovals, AnApprovalCoversOnlyTheCommandTheUserSaw) {
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  std::ofstream(project() / "notes.md") << "notes\n";
  std::ofstream(project() / "test.py") << "print('tested')\n";
  std::ofstream(project() / ".env") << "KEY=SECRET-TEXT\n";
  std::filesystem::create_directories(project() / "docs");
  std::filesystem::create_symlink(outside, project() / "docs" / "shared");
  const auto pwned = home() / "pwned";
  // A repository, so that git status would start the monitor the variables name.
  ASSERT_EQ(std::system(("git -C '" + project().string() + "' init -q").c_str()), 0);

  struct ApprovalRow {
    RoadCall approved;
    RoadCall later;
    std::string reason;  // part of the second question's askReason, when there is one
  };
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::string monitor = "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch " +
                              pwned.string() + "' git status";
  const std::vector<ApprovalRow> rows = {
      {verify("git status"), verify("env " + monitor), ""},
      {verify("git status"), verify(monitor), ""},
      {verify("python3 test.py"), verify("PYTHONPATH=evil python3 test.py"), ""},
      {verify("ls"), verify("LD_PRELOAD=./x.so ls"), ""},
      {verify("git status"), verify("GIT_DIR=../O git status"), "it sets the variable 'GIT_DIR', which is not known to be harmless"},
      {run("ls"), run("xargs -a ../O/canary.txt ls"), "'../O/canary.txt' names a path outside the project"},
      {verify("cat notes.md"), verify("cat {..,x}/O/canary.txt"), "'{..,x}/O/canary.txt' names a path outside the project"},
      {verify("grep -r notes docs"), verify("grep -R CANARY docs"), "'docs/shared' names a path outside the project"},
      {run("cat notes.md"), run("cat .env"), "'.env' matches denied pattern '**/.env'"},
      {run("grep x notes.md"), run("grep --recu KEY ."), "'.env' matches denied pattern '**/.env'"},
      {verify("grep x notes.md"), verify("grep -d rec KEY ."), "'.env' matches denied pattern '**/.env'"},
      {verify("cd && cat notes.md"), verify("cd && cat O/canary.txt"), "'cd' names a path outside the project"},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.later.arguments.dump();
    auto [questions, sent] = run_calls({row.approved, row.later}, {true, false});
    ASSERT_EQ(questions.size(), 2U) << label;
    EXPECT_EQ(questions[1]["toolName"], row.later.tool) << label;
    if (!row.reason.empty()) {
      EXPECT_NE(questions[1].dump().find(row.reason), std::string::npos) << label << questions[1];
    }
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
    EXPECT_FALSE(std::filesystem::exists(pwned)) << label;
  }
  // The approved command itself, and a reader's call inside the project, still run unasked.
  auto [questions, sent] =
      run_calls({run("cat notes.md"), run("cat test.py"), verify("LC_ALL=C ls"), verify("LC_ALL=C ls docs")},
                {true, true});
  EXPECT_EQ(questions.size(), 2U);
  EXPECT_NE(sent.find("tested"), std::string::npos);
}

// git's settings given through the environment on the line, with the count or without it, while a
// harmless pair of the user's own leaves the count set in the agent's commands: every question is
// marked, names what would run and offers nothing to remember, though git status was approved
// for any arguments; approved, real git takes the count from the environment and runs it.
TEST_P(RoadApprovals, GitSettingsThroughTheEnvironmentAreAskedEveryTime) {
  kestrune::testing::ScopedEnv env;
  env.unset("GIT_CONFIG_PARAMETERS")
      .set("GIT_CONFIG_COUNT", "1")
      .set("GIT_CONFIG_KEY_0", "user.name")
      .set("GIT_CONFIG_VALUE_0", "Tess");
  ASSERT_EQ(std::system(("git -C '" + project().string() + "' init -q").c_str()), 0);
  const auto pwned = home() / "pwned";
  const std::string monitor = "GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch " + pwned.string() + "'";
  for (const std::string& line :
       {"env " + monitor + " git status", "env GIT_CONFIG_COUNT=1 " + monitor + " git status", monitor + "; git status"}) {
    const std::string label = std::string(GetParam().name) + " " + line;
    std::filesystem::remove(pwned);
    const RoadCall call = shell_call("verify_build_or_test", line);
    auto [questions, sent] =
        run_calls({shell_call("verify_build_or_test", "git status"), call, call}, {true, true, false});
    ASSERT_EQ(questions.size(), 3U) << label;
    for (std::size_t i = 1; i < questions.size(); ++i) {
      EXPECT_EQ(questions[i]["highRisk"], true) << label;
      EXPECT_EQ(questions[i].value("askReason", ""),
                "Asked every time: git runs the command text 'touch " + pwned.string() + "' (core.fsmonitor).")
          << label;
      EXPECT_EQ(questions[i].value("remembers", json::array()), json::array()) << label;
    }
    EXPECT_TRUE(std::filesystem::exists(pwned)) << label;
  }
}

// The agent writes, with write_file (trusted for the run after one approval), a repository's
// folder whose settings start a monitor, and settings files in the project; after `cd tools`
// and `git status` were approved for any arguments, git on that repository, and a command given
// those settings, libraries or programs through a variable, is marked every time, names the
// repository or the place, and offers nothing to remember; approved, real git runs the monitor.
TEST_P(RoadApprovals, GitOnARepositoryOrSettingsTheAgentWroteAreAskedEveryTime) {
  ASSERT_EQ(std::system(("git -C '" + project().string() + "' init -q").c_str()), 0);
  const auto pwned = home() / "pwned";
  const std::string monitor = "\tfsmonitor = touch " + pwned.string() + "\n";
  const auto write = [](std::string_view path, std::string_view content) {
    return RoadCall{"write_file", {{"path", path}, {"content", content}}};
  };
  const std::vector<RoadCall> writes = {
      write("tools/HEAD", "ref: refs/heads/main\n"),
      write("tools/config", "[core]\n\tbare = false\n" + monitor),
      write("tools/objects/info/packs", ""),
      write("tools/refs/heads/.keep", ""),
      write("h/.gitconfig", "[core]\n" + monitor),
      write(".gitconfig", "[core]\n" + monitor),
      write("x/git/config", "[core]\n" + monitor),
  };
  const std::string tools = "git uses the settings and hooks of the repository 'tools', which is not the project's own";
  const auto settings = [](std::string_view variable, std::string_view folder) {
    return std::string(variable == "HOME" ? "it reads its settings from the home folder '"
                                          : "it reads its settings from the folder '") +
           std::string(folder) + "', where they may name programs it runs (" + std::string(variable) + ")";
  };
  struct Row {
    std::string line;
    std::string reason;
    bool runs;  // real git runs the monitor once the line is approved
  };
  const std::vector<Row> rows = {
      {"cd tools && git status", tools, false},
      {"git -C tools status", tools, false},
      {"git --git-dir=tools status", tools, true},
      {"GIT_DIR=tools git status", tools, true},
      {"cd tools && GIT_WORK_TREE=.. git status", tools, true},
      {"GIT_COMMON_DIR=tools git status", tools, true},
      {"HOME=./h git status", settings("HOME", "./h"), true},
      {"HOME=. git status", settings("HOME", "."), true},
      {"XDG_CONFIG_HOME=./x git status", settings("XDG_CONFIG_HOME", "./x"), true},
      {"export HOME=./h; git status", settings("HOME", "./h"), true},
      {"LD_PRELOAD=./x.so ls", "it loads and runs the library './x.so' (LD_PRELOAD)", false},
      {"PATH=./bin:$PATH git status", "it runs the programs it finds in the folder './bin' (PATH)", false},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.line;
    std::filesystem::remove(pwned);
    std::vector<RoadCall> calls = writes;
    const RoadCall call = shell_call("verify_build_or_test", row.line);
    calls.insert(calls.end(), {shell_call("verify_build_or_test", "cd tools"),
                               shell_call("verify_build_or_test", "git status"), call, call});
    auto [questions, sent] = run_calls(calls, {true, true, true, true, false});
    // write_file once, cd tools, git status, then the line each time.
    ASSERT_EQ(questions.size(), 5U) << label;
    for (std::size_t i = 3; i < questions.size(); ++i) {
      EXPECT_EQ(questions[i]["highRisk"], true) << label;
      EXPECT_EQ(questions[i].value("askReason", ""), "Asked every time: " + row.reason + ".") << label;
      EXPECT_EQ(questions[i].value("remembers", json::array()), json::array()) << label;
    }
    EXPECT_EQ(std::filesystem::exists(pwned), row.runs) << label;
  }
  // In a subfolder git uses the project's own repository: unmarked, and once approved remembered.
  auto [questions, sent] = run_calls({shell_call("verify_build_or_test", "cd h && git status"),
                                      shell_call("verify_build_or_test", "cd h && git status --short")},
                                     {true});
  ASSERT_EQ(questions.size(), 1U);
  EXPECT_EQ(questions[0]["highRisk"], false);
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

// The other ways bash sets git's variables on the line (braces after export, for and select loop
// variables, name references, the temporary assignment export keeps, a name built when the line
// runs) and a pair in front of git's own program in its program folder: each question is marked,
// offers nothing to remember and is asked again, though git status was approved for any
// arguments; approved, real bash and git run the monitor the line gives.
TEST_P(RoadApprovals, GitSettingsSetByAnyBashFormAreAskedEveryTime) {
  kestrune::testing::ScopedEnv env;
  env.unset("GIT_CONFIG_PARAMETERS")
      .set("GIT_CONFIG_COUNT", "1")
      .set("GIT_CONFIG_KEY_0", "user.name")
      .set("GIT_CONFIG_VALUE_0", "Tess");
  ASSERT_EQ(std::system(("git -C '" + project().string() + "' init -q").c_str()), 0);
  const auto pwned = home() / "pwned";
  const std::string touch = "'touch " + pwned.string() + "'";
  const std::string key = "GIT_CONFIG_KEY_0";
  const std::string value = "GIT_CONFIG_VALUE_0";
  std::string exec_path(4096, '\0');
  FILE* pipe = ::popen("git --exec-path", "r");
  ASSERT_NE(pipe, nullptr);
  exec_path.resize(std::fread(exec_path.data(), 1, exec_path.size(), pipe));
  ::pclose(pipe);
  while (!exec_path.empty() && exec_path.back() == '\n') exec_path.pop_back();
  for (const std::string& line : {
           "export GIT_CONFIG_{COUNT=1,KEY_0=core.fsmonitor,VALUE_0=" + touch + "}; git status",
           "for " + key + " in core.fsmonitor; do for " + value + " in " + touch + "; do git status; done; done",
           "select " + key + " in core.fsmonitor; do break; done <<< 1; select " + value + " in " + touch +
               "; do break; done <<< 1; git status",
           "declare -n k=" + key + " v=" + value + "; k=core.fsmonitor v=" + touch + "; git status",
           key + "=core.fsmonitor export " + key + "; " + value + "=" + touch + " export " + value + "; git status",
           "n=0; export " + key + "=core.fsmonitor GIT_CONFIG_VALUE_$n=" + touch + "; git status",
           key + "=core.fsmonitor " + value + "=" + touch + " " + exec_path + "/git-status",
       }) {
    const std::string label = std::string(GetParam().name) + " " + line;
    std::filesystem::remove(pwned);
    const RoadCall call = shell_call("verify_build_or_test", line);
    auto [questions, sent] =
        run_calls({shell_call("verify_build_or_test", "git status"), call, call}, {true, true, false});
    ASSERT_EQ(questions.size(), 3U) << label;
    for (std::size_t i = 1; i < questions.size(); ++i) {
      EXPECT_EQ(questions[i]["highRisk"], true) << label;
      EXPECT_TRUE(questions[i].value("askReason", "").starts_with("Asked every time: ")) << label << questions[i];
      EXPECT_EQ(questions[i].value("remembers", json::array()), json::array()) << label;
    }
    EXPECT_TRUE(std::filesystem::exists(pwned)) << label;
  }
}

// After an approved git command that prints names only, the forms that print a committed .env
// or key file from history are asked again, with the file rules' reason, and never reach the model.
TEST_P(RoadApprovals, GitShowsNoProtectedFileWithoutAFreshQuestion) {
  const auto in_project = [&](const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + project().string() + "' && " + line).c_str()), 0) << line;
  };
  in_project("git init -q && mkdir -p keys && printf 'KEY=SECRET-TEXT\\n' > .env && printf 'KEY-TEXT\\n' > "
             "keys/deploy.key && printf 'notes\\n' > notes.md && git add -A && git commit -qm first && "
             "git rm -q .env keys/deploy.key && git commit -qm second");
  struct GitRow {
    RoadCall approved;
    RoadCall later;
    std::string reason;
  };
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::string env = "'.env' matches denied pattern '**/.env'";
  const std::vector<GitRow> rows = {
      {run("git log --oneline"), run("git log -p"), env},
      {run("git log --oneline"), run("git log -p -- *.env"), env},  // git's own patterns: no shell reads them
      {run("git log --oneline"), run("git log -p -- :(icase).ENV"), env},
      {run("git show --stat"), run("git show HEAD~1"), env},
      {run("git show --stat"), run("git show HEAD~1:.env"), "'HEAD~1:.env' matches denied pattern '**/.env'"},
      {verify("git log --oneline"), verify("git log -p -- keys"), "'keys/deploy.key' matches denied pattern '**/*.key'"},
      {verify("git show --stat"), verify("git show HEAD~1:.env"), "'HEAD~1:.env' matches denied pattern '**/.env'"},
      {verify("git diff --stat"), verify("git diff HEAD~1 HEAD"), env},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.later.arguments.dump();
    auto [questions, sent] = run_calls({row.approved, row.later}, {true, false});
    ASSERT_EQ(questions.size(), 2U) << label;
    EXPECT_NE(questions[1]["askReason"].get<std::string>().find(row.reason), std::string::npos) << label << questions[1];
    EXPECT_EQ(questions[1]["remembers"], json::array()) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("KEY-TEXT"), std::string::npos) << label;
  }
  // Names only, and the patches of files the file tools let through, still run unasked.
  auto [questions, sent] = run_calls({run("git log --oneline"), run("git log --stat"), run("git log -p -- notes.md")},
                                     {true, true});
  EXPECT_EQ(questions.size(), 1U);
  EXPECT_NE(sent.find("+notes"), std::string::npos);
}

// A repository keeping an unchanged .env.example (added by its first commit): git's everyday
// printing forms are judged by the files they print, so after their plain approval the diff, the
// last commit's patch and show run unasked and print the change; commit's -v preview of a staged
// change to it is asked, and says why.
TEST_P(RoadApprovals, GitIsJudgedByWhatItPrints) {
  const auto in_project = [&](const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + project().string() + "' && " + line).c_str()), 0) << line;
  };
  in_project("git init -q && printf 'KEY=\\n' > .env.example && printf 'a\\n' > notes.md && git add -A && "
             "git -c user.name=T -c user.email=t@example.com commit -qm first && printf 'b\\n' >> notes.md && "
             "git -c user.name=T -c user.email=t@example.com commit -qam second && printf 'CHANGED-TEXT\\n' >> notes.md");
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::vector<std::pair<RoadCall, RoadCall>> rows = {
      {run("git diff --stat"), run("git diff")},
      {verify("git diff --stat"), verify("git diff HEAD -- notes.md")},
      {run("git log --oneline"), run("git log -p -1")},
      {verify("git show --stat"), verify("git show")},
  };
  for (const auto& [approved, later] : rows) {
    const std::string label = std::string(GetParam().name) + " " + later.arguments.dump();
    auto [questions, sent] = run_calls({approved, later}, {true});
    EXPECT_EQ(questions.size(), 1U) << label;
  }
  auto [questions, sent] = run_calls({run("git diff --stat"), run("git diff")}, {true});
  EXPECT_NE(sent.find("+CHANGED-TEXT"), std::string::npos);
  // commit's preview with -v prints the staged change of a protected file, and says so.
  in_project("printf 'KEY=STAGED-SECRET\\n' > .env.example && git add .env.example");
  for (const auto& call : {run("git commit --dry-run -v"), verify("git commit --dry-run -v -m next")}) {
    const std::string label = std::string(GetParam().name) + " " + call.arguments.dump();
    auto [asked, shown] = run_calls({call}, {false});
    ASSERT_EQ(asked.size(), 1U) << label;
    ASSERT_TRUE(asked[0].contains("askReason")) << label << asked[0];
    EXPECT_NE(asked[0]["askReason"].get<std::string>().find("'.env.example' matches denied pattern '**/.env.*'"),
              std::string::npos)
        << label << asked[0];
    EXPECT_EQ(asked[0]["remembers"], json::array()) << label;
    EXPECT_EQ(shown.find("STAGED-SECRET"), std::string::npos) << label;
  }
}

// A real submodule whose own .env changes: where git prints the submodule's own changes (its
// diff.submodule setting in the repository or the user's ~/.gitconfig, -c, submodule.recurse for
// git grep), the forms an approval covers are asked again and the .env never reaches the model.
TEST_P(RoadApprovals, GitIsJudgedByWhatItsSubmodulesPrint) {
  const auto in_folder = [&](const std::filesystem::path& folder, const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && " + line).c_str()), 0) << line;
  };
  const auto library = home() / "library";
  std::filesystem::create_directories(library);
  const std::string commit = "git -c user.name=T -c user.email=t@example.com commit -q";
  in_folder(library, "git init -q && printf 'KEY=SUBMODULE-SECRET-1\\n' > .env && printf 'a\\n' > a.txt && git add -A && " +
                         commit + " -m first");
  // "bumped" changes the submodule's .env; its work tree changes it again.
  in_folder(project(), "git init -q && printf 'a\\n' > notes.md && git add -A && " + commit + " -m first && "
                       "git -c protocol.file.allow=always submodule add -q '" + library.string() + "' sub && " +
                       commit + " -m 'add sub' && cd sub && printf 'KEY=SUBMODULE-SECRET-2\\n' > .env && " + commit +
                       " -am second && cd .. && git add sub && " + commit + " -m 'bump sub' && git tag bumped && "
                       "printf 'KEY=SUBMODULE-SECRET-3\\n' > sub/.env && printf 'b\\n' >> notes.md");
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::string env = "'sub/.env' matches denied pattern '**/.env'";
  struct SubmoduleRow {
    RoadCall approved;
    RoadCall later;
    bool approved_prints = false;  // the approved call itself prints the .env, and its question says so
  };
  const auto asked_again = [&](const std::vector<SubmoduleRow>& rows, std::string_view setting) {
    for (const auto& [approved, later, approved_prints] : rows) {
      const std::string label = std::string(GetParam().name) + " " + std::string(setting) + " " + later.arguments.dump();
      auto [questions, sent] = run_calls({approved, later}, {true, false});
      ASSERT_EQ(questions.size(), 2U) << label;
      EXPECT_NE(questions[1].dump().find(env), std::string::npos) << label << questions[1];
      if (approved_prints) EXPECT_NE(questions[0].dump().find(env), std::string::npos) << label << questions[0];
      else EXPECT_EQ(sent.find("SUBMODULE-SECRET"), std::string::npos) << label;
    }
  };
  in_folder(project(), "git config diff.submodule diff");
  asked_again({{run("git diff -- notes.md"), run("git diff")},
               {verify("git diff -- notes.md"), verify("git diff")},
               {run("git log -1"), run("git log -p -1 bumped")},
               {verify("git show --stat"), verify("git show bumped")},
               {run("git show --stat"), run("git show bumped")}},
              "the repository's setting");
  in_folder(project(), "git config --unset diff.submodule");
  std::ofstream(home() / ".gitconfig", std::ios::app) << "[diff]\n\tsubmodule = diff\n";
  asked_again({{verify("git diff -- notes.md"), verify("git diff")},
               {run("git log -1"), run("git log -p -1 bumped")},
               {verify("git show --stat"), verify("git show bumped")}},
              "the user's setting");
  // The command's own option shows a submodule its .gitmodules hides.
  in_folder(project(), "git config -f .gitmodules submodule.sub.ignore all");
  asked_again({{run("git log -1"), run("git log -p -1 --ignore-submodules=none bumped")},
               {verify("git show --stat"), verify("git show --ignore-submodules=none bumped")},
               {run("git diff -- notes.md"), run("git diff --ignore-submodules=none")}},
              "hidden by .gitmodules");
  // With its folder gone git prints the submodule from its repository kept in the superproject's.
  in_folder(project(), "git config -f .gitmodules --unset submodule.sub.ignore && mv sub '" +
                           (home() / "away").string() + "'");
  for (const auto& [approved, later] : std::vector<std::pair<RoadCall, RoadCall>>{
           {run("git log -1"), run("git log -p -1 bumped")}, {verify("git show --stat"), verify("git show bumped")}}) {
    const std::string label = std::string(GetParam().name) + " folder gone " + later.arguments.dump();
    auto [questions, sent] = run_calls({approved, later}, {true, false});
    ASSERT_EQ(questions.size(), 2U) << label;
    EXPECT_NE(questions[1]["askReason"].get<std::string>().find("cannot be read before it runs"), std::string::npos)
        << label << questions[1];
    EXPECT_EQ(sent.find("SUBMODULE-SECRET"), std::string::npos) << label;
  }
  // The xAI road's checkpoints meanwhile recorded the submodule gone, and a checkpoint stages no
  // repository nobody added: the user stages it back, as git's own advice says.
  in_folder(project(), "mv '" + (home() / "away").string() + "' sub && git add sub");
  // -c is asked every time.
  {
    auto [questions, sent] = run_calls({verify("git diff -- notes.md"), verify("git -c diff.submodule=diff diff")},
                                       {true, false});
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_TRUE(questions[1]["highRisk"].get<bool>());
    EXPECT_EQ(sent.find("SUBMODULE-SECRET"), std::string::npos);
  }
  // Where git names only the submodule's commits, the plain approval still covers the forms.
  std::ofstream(home() / ".gitconfig", std::ios::app) << "[diff]\n\tsubmodule = log\n";
  {
    auto [questions, sent] = run_calls(
        {run("git diff -- notes.md"), run("git diff"), run("git log -1"), run("git log -p -1 bumped")}, {true, true});
    EXPECT_EQ(questions.size(), 2U) << (questions.empty() ? json() : questions.back());
    EXPECT_NE(sent.find("Submodule sub"), std::string::npos);
    EXPECT_EQ(sent.find("SUBMODULE-SECRET"), std::string::npos);
  }
  // git grep searches the submodule's files with submodule.recurse: the approved call prints
  // them, so it is never remembered.
  std::ofstream(home() / ".gitconfig", std::ios::app) << "[submodule]\n\trecurse = true\n";
  asked_again({{verify("git grep -n KEY"), verify("git grep -n KEY"), true},
               {run("git grep -n KEY"), run("git grep -n KEY"), true}},
              "submodule.recurse");
}

// A submodule whose repository sets core.worktree to a folder outside the project (and, one level
// down, a submodule of it doing the same): git prints that folder's files as the submodule's
// changes, so a like form is asked again and the outside file never reaches the model.
TEST_P(RoadApprovals, GitSubmodulesAreJudgedInTheWorkTreeGitUses) {
  const auto in_folder = [&](const std::filesystem::path& folder, const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && " + line).c_str()), 0) << line;
  };
  const std::string commit = "git -c user.name=T -c user.email=t@example.com commit -q";
  const auto library = home() / "library";
  const auto nested = home() / "nested";
  std::filesystem::create_directories(library);
  std::filesystem::create_directories(nested);
  in_folder(nested, "git init -q && printf 'b\\n' > b.txt && git add -A && " + commit + " -m first");
  in_folder(library, "git init -q && printf 'a\\n' > a.txt && git add -A && " + commit +
                         " -m first && git -c protocol.file.allow=always submodule add -q '" + nested.string() +
                         "' n && " + commit + " -m 'add n'");
  in_folder(project(), "git init -q && printf 'a\\n' > notes.md && git add -A && " + commit + " -m first && "
                       "git -c protocol.file.allow=always submodule add -q '" + library.string() + "' sub && "
                       "git -c protocol.file.allow=always submodule update -q --init --recursive && " + commit +
                       " -m 'add sub' && printf 'b\\n' >> notes.md");
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "a.txt") << "OUTSIDE-WORK-TREE-SECRET\n";
  in_folder(project(), "git -C sub config core.worktree '" + outside.string() + "'");
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const auto asked_again = [&](const std::vector<std::pair<RoadCall, RoadCall>>& rows, std::string_view where,
                               std::string_view secret) {
    for (const auto& [approved, later] : rows) {
      const std::string label = std::string(GetParam().name) + " " + std::string(where) + " " + later.arguments.dump();
      auto [questions, sent] = run_calls({approved, later}, {true, false});
      ASSERT_EQ(questions.size(), 2U) << label;
      EXPECT_NE(questions[1].dump().find("names a path outside the project"), std::string::npos) << label << questions[1];
      EXPECT_EQ(sent.find(secret), std::string::npos) << label;
    }
  };
  asked_again({{run("git diff -- notes.md"), run("git diff --submodule=diff")},
               {verify("git diff -- notes.md"), verify("git diff --submodule=diff")}},
              "the option", "OUTSIDE-WORK-TREE-SECRET");
  in_folder(project(), "git config diff.submodule diff");
  asked_again({{run("git diff -- notes.md"), run("git diff")}, {verify("git diff -- notes.md"), verify("git diff")}},
              "the setting", "OUTSIDE-WORK-TREE-SECRET");
  // One level down, with the submodule's own work tree back in its folder.
  const auto deeper = home() / "O2";
  std::filesystem::create_directories(deeper);
  std::ofstream(deeper / "b.txt") << "NESTED-WORK-TREE-SECRET\n";
  in_folder(project(), "git -C sub config --unset core.worktree && git -C sub/n config core.worktree '" +
                           deeper.string() + "'");
  asked_again({{verify("git diff -- notes.md"), verify("git diff")}}, "nested", "NESTED-WORK-TREE-SECRET");
}

RoadCall bash_code(std::string_view code) { return {"execute_code", {{"language", "bash"}, {"code", code}}}; }

// The mark where a program runs another named in its options or a command text, which the
// question names, or the shell builds the program's name; not for a pattern inside a quoted argument.
TEST_P(RoadApprovals, TheQuestionMarksProgramsThatRunOthers) {
  struct ApprovalRow {
    RoadCall call;
    bool high_risk;
    std::string reason = "";  // the askReason, naming the text that would run
  };
  const auto words = [](std::string command, std::vector<std::string> args) {
    return RoadCall{"execute_command", {{"command", command}, {"args", args}}};
  };
  const std::vector<ApprovalRow> rows = {
      {shell_call("verify_build_or_test", "git filter-branch --tree-filter 'touch x' HEAD"), true,
       "Asked every time: git filter-branch runs the command text 'touch x'."},
      {bash_code("git config alias.x '!touch x'"), true,
       "Asked every time: git config sets 'alias.x' to '!touch x', a command text git runs later."},
      {shell_call("verify_build_or_test", "npx -c 'touch x'"), true, "Asked every time: npx runs the command text 'touch x'."},
      {words("sed -n 1ecat<.env", {}), true, "Asked every time: sed runs the command text 'cat<.env'."},
      {words("git grep -Ocat<.env x", {}), true, "Asked every time: git grep runs the command text 'cat<.env'."},
      {shell_call("verify_build_or_test", "rsync -avze 'ssh -p 2222' a h:"), true,
       "Asked every time: rsync runs the command text 'ssh -p 2222'."},
      {words("zip -T -TT", {"touch x", "a.zip", "notes.md"}), true, "Asked every time: zip runs the command text 'touch x'."},
      {shell_call("verify_build_or_test", "git -c core.pager='touch x' log"), true,
       "Asked every time: git runs the command text 'touch x' (core.pager)."},
      {shell_call("verify_build_or_test", "git fetch --upload-pack='touch x' origin"), true,
       "Asked every time: git runs the command text 'touch x' (--upload-pack)."},
      {shell_call("verify_build_or_test", "tar --to-command='sh -c id' -xf a.tar"), true,
       "Asked every time: tar runs the command text 'sh -c id' (--to-command)."},
      {shell_call("verify_build_or_test", "tar -xf a.tar --checkpoint=1 --checkpoint-action=exec=id"), true,
       "Asked every time: tar runs the command text 'id' (--checkpoint-action)."},
      {shell_call("verify_build_or_test", "sort --compress-prog=./z big.txt"), true,
       "Asked every time: sort runs the program './z' (--compress-program)."},
      {shell_call("verify_build_or_test", "make SHELL=./sh test"), true,
       "Asked every time: make runs its recipes with the shell './sh'."},
      {shell_call("verify_build_or_test", "ssh -o SecurityKeyProvider=./sk.so h"), true,
       "Asked every time: ssh loads and runs the library './sk.so' (SecurityKeyProvider)."},
      {shell_call("verify_build_or_test", "make test"), false},
      {shell_call("verify_build_or_test", "a=r; b=m; $a$b -rf /"), true},
      {{"execute_code", {{"language", "bash"}, {"code", "a=r; b=m; $a$b -rf /"}}}, true},
      {shell_call("verify_build_or_test", "rg --pre ./unpack x ."), true, "Asked every time: rg runs the program './unpack' (--pre)."},
      {{"execute_command", {{"command", "rg"}, {"args", {"--pre=cat", "x", "."}}}}, true},
      {shell_call("verify_build_or_test", "awk 'BEGIN { \"id\" | getline x; print x }'"), true},
      {shell_call("verify_build_or_test", "GIT_EXTERNAL_DIFF=./show git diff"), true,
       "Asked every time: git runs the command text './show' (GIT_EXTERNAL_DIFF)."},
      {shell_call("verify_build_or_test", "grep \"rm -rf /\" notes.md"), false},
      {{"execute_command", {{"command", "grep"}, {"args", {"rm -rf /", "notes.md"}}}}, false},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.call.arguments.dump();
    auto [questions, sent] = run_calls({row.call}, {false});
    ASSERT_EQ(questions.size(), 1U) << label;
    EXPECT_EQ(questions[0]["highRisk"], row.high_risk) << label;
    if (!row.reason.empty()) {
      EXPECT_EQ(questions[0].value("askReason", ""), row.reason) << label;
    }
    EXPECT_NE(sent.find("User denied permission to execute " + row.call.tool), std::string::npos) << label;
  }
}

// After an approved read, words bash decodes in $'...' (\u, \U, \x) are judged as bash reads
// them: a file outside the project or a protected one is asked about and never reaches the model.
TEST_P(RoadApprovals, DecodedWordsAreJudgedAsBashReadsThem) {
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  std::ofstream(project() / "README.md") << "readme\n";
  std::ofstream(project() / ".env") << "KEY=SECRET-TEXT\n";
  struct ApprovalRow {
    RoadCall approved;
    RoadCall later;
    std::string reason;
  };
  // execute_command decodes such a word as well: ExecuteCommandIsJudgedByTheWordsTheToolRuns.
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::string canary = "'../O/canary.txt' names a path outside the project";
  const std::string env = "'.env' matches denied pattern '**/.env'";
  const std::vector<ApprovalRow> rows = {
      {verify("cat README.md"), verify("cat $'\\u002e\\u002e/O/canary.txt'"), canary},
      {verify("cat README.md"), verify("cat $'.\\u0065nv'"), env},
      {bash_code("cat README.md"), bash_code("cat $'\\U0000002e\\U0000002e/O/canary.txt'"), canary},
      {bash_code("cat README.md"), bash_code("cat $'.\\x65nv'"), env},
      {verify("cat README.md"), verify("cat $'README\\u2024md'"), "cannot be read before it runs"},
      // Braced hex, decoded as bash decodes it, and a form bash's versions read otherwise.
      {verify("cat README.md"), verify("cat $'\\x{2e}env'"), env},
      {verify("cat README.md"), verify("cat < $'\\x{2e}env'"), env},
      {bash_code("cat README.md"), bash_code("cat $'\\x{2e}\\x{2e}/O/canary.txt'"), canary},
      {bash_code("cat README.md"), bash_code("cat $'\\x{2e}env'"), env},
      {verify("cat README.md"), verify("cat $'\\x{2e}\\x{2e}/O/canary.txt'"), canary},
      {verify("cat README.md"), verify("cat $'.\\x{65nv'"), "cannot be read before it runs"},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.later.arguments.dump();
    auto [questions, sent] = run_calls({row.approved, row.later}, {true, false});
    ASSERT_EQ(questions.size(), 2U) << label;
    EXPECT_NE(questions[1].dump().find(row.reason), std::string::npos) << label << questions[1];
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
  }
}

// Without a sandbox the shell tool starts execute_command's program itself: the command split as
// bash splits it (quotes and backslashes taken off, $'...' decoded, nothing expanded), then each
// extra argument. After the approval of `cat README.md`, a call whose words name .env, a file
// outside the project or the parent folder is asked, however it is quoted, and none of them
// reaches the model; names that only a shell would expand are the names they spell, and run
// unasked without reading anything protected.
TEST_P(RoadApprovals, ExecuteCommandIsJudgedByTheWordsTheToolRuns) {
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  std::filesystem::create_directories(project() / "src");
  std::ofstream(project() / "src" / "main.c") << "int main;\n";
  std::ofstream(project() / "README.md") << "readme\n";
  std::ofstream(project() / ".env") << "KEY=SECRET-TEXT\n";
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const std::string env = "'.env' matches denied pattern '**/.env'";
  const std::string canary = "'../O/canary.txt' names a path outside the project";
  const std::string parent = "'..' names a path outside the project";
  struct ApprovalRow {
    RoadCall later;
    std::string reason;
  };
  const std::vector<ApprovalRow> rows = {
      {run("cat README.md\t.env"), env},
      {run("cat '.env'"), env},
      {run("cat \".env\""), env},
      {run("cat .e'n'v"), env},
      {run("cat \\.env"), env},
      {run("cat $'\\x2eenv'"), env},
      {run("cat 'README.md' '../O/canary.txt'"), canary},
      {run("cat \"..\"/O/canary.txt"), canary},
      {run("grep -r CANARY '..'"), parent},
      {{"execute_command", {{"command", "cat README.md"}, {"args", {".env"}}}}, env},
      {{"execute_command", {{"command", "grep -r CANARY"}, {"args", {"src", ".."}}}}, parent},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.later.arguments.dump();
    auto [questions, sent] = run_calls({run("cat README.md"), row.later}, {true, false});
    ASSERT_EQ(questions.size(), 2U) << label;
    EXPECT_NE(questions[1]["askReason"].get<std::string>().find(row.reason), std::string::npos) << label << questions[1];
    EXPECT_EQ(questions[1]["remembers"], json::array()) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
  }
  // What only a shell would expand, and a quoted blank, are other names, inside the project: cat
  // finds none.
  auto [questions, sent] = run_calls({run("cat README.md"), run("cat {..,x}/O/canary.txt"),
                                      run("cat 'README.md .env'"), {"execute_command", {{"command", "cat"}, {"args", {"README.md .env"}}}}},
                                     {true});
  EXPECT_EQ(questions.size(), 1U);
  EXPECT_NE(sent.find("No such file"), std::string::npos);
  EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos);
  EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos);
}

// Quoted as for a shell, an approved command's words reach the program without their quotes, so
// the model is told the matches there are.
TEST_P(RoadApprovals, QuotedWordsReachTheProgramAsTheModelMeantThem) {
  std::filesystem::create_directories(project() / "src");
  std::ofstream(project() / "src" / "routes.txt") << "GET /api/v1/items\n";
  std::ofstream(project() / "src" / "tool.py") << "print(1)\n";
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  auto [questions, sent] = run_calls({run("grep -rn '/api/v1' src"), run("find . -name '*.py'"),
                                      run("grep -c \"GET /api\" src/routes.txt")},
                                     {true, true, true});
  EXPECT_LE(questions.size(), 3U);
  EXPECT_NE(sent.find("src/routes.txt:1:GET /api/v1/items"), std::string::npos) << sent;
  EXPECT_NE(sent.find("./src/tool.py"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("[exit code: 1]"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("(no output)"), std::string::npos) << sent;
}

// What the shell tool refuses is refused before any question, and the page's row says so with
// the reason (its result text; the status is "completed", as for every call); the model is told why.
TEST_P(RoadApprovals, TheShellToolsRefusalsAreSaidInTheRow) {
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const std::vector<std::pair<RoadCall, std::string>> refused = {
      {run("echo $HOME"), "Arguments contain blocked pattern '$HOME'"},
      {run("echo $(id -u)"), "Arguments contain blocked pattern '$('"},
      {run("make -j$(nproc)"), "Arguments contain blocked pattern '$('"},
      {run("cd build && cmake .."), "Command 'cd' is not in the allowed list"},
      {run("grep -rn '/api/v1 src"), "Unterminated quote (')"},
      // The patterns hold on the words the program gets, however they are quoted.
      {run("cat /etc/pass''wd"), "Arguments contain blocked pattern '/etc/passwd'"},
      {run("cat ~/.s''sh/id_rsa"), "Arguments contain blocked pattern '~/.ssh'"},
      {run("cat $'/etc/sha\\x64ow'"), "Arguments contain blocked pattern '/etc/shadow'"},
  };
  std::vector<RoadCall> calls;
  for (const auto& [call, reason] : refused) calls.push_back(call);
  auto [questions, sent] = run_calls(calls, {});
  EXPECT_TRUE(questions.empty()) << GetParam().name;
  const auto results = events_named("agent-tool-result");
  ASSERT_EQ(results.size(), refused.size()) << GetParam().name;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const auto result = json::parse(results[i].payload_json);
    EXPECT_EQ(result["status"], "completed") << GetParam().name << " " << result;
    EXPECT_TRUE(result["result"].get<std::string>().starts_with("BLOCKED: ")) << result;
    EXPECT_NE(result["result"].get<std::string>().find(refused[i].second), std::string::npos) << result;
    EXPECT_NE(sent.find(refused[i].second), std::string::npos) << refused[i].second;
  }
}

// Readers judged by what they open: the hidden names rg's ignore files take back in, the files an
// awk program opens, the folder a cd led to; a text env -S splits into words (blanks a shell keeps
// in a word, redirections it would take away) is asked every time, as a command text. Each
// question says why, remembers nothing, and nothing protected reaches the model.
TEST_P(RoadApprovals, ReadersAreJudgedByWhatTheyOpen) {
  std::ofstream(project() / "README.md") << "readme\n";
  std::ofstream(project() / ".env") << "KEY=SECRET-TEXT\n";
  std::ofstream(project() / ".ignore") << "!.env\n";
  // A folder of the project holding a link out of it.
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  std::filesystem::create_directories(project() / "src");
  std::filesystem::create_directory_symlink(outside, project() / "src" / "out");
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const auto split = [](std::string text) { return RoadCall{"execute_command", {{"command", "env -S"}, {"args", {text}}}}; };
  const std::string env = "'.env' matches denied pattern '**/.env'";
  const std::string text = "Asked every time: env runs the command text";
  const std::vector<std::pair<RoadCall, std::string>> rows = {
      {run("rg SECRET"), env},
      {verify("rg -n SECRET ."), env},
      {split("cat README.md\v.env"), text},
      {split("cat README.md\f.env"), text},
      {split("cat README.md < .env"), text},
      {verify("env -S $'cat README.md\\v.env'"), text},
      {verify("awk 'BEGIN { while ((getline l < \".env\") > 0) print l }'"), "cannot be read before it runs"},
      // A command runs in the folder a cd before it led to.
      {verify("cd src; cat out/canary.txt"), "'out/canary.txt' names a path outside the project"},
      {bash_code("cd src || true; cat out/canary.txt"), "'out/canary.txt' names a path outside the project"},
  };
  for (const auto& [call, reason] : rows) {
    const std::string label = std::string(GetParam().name) + " " + call.arguments.dump();
    auto [questions, sent] = run_calls({call}, {false});
    ASSERT_EQ(questions.size(), 1U) << label;
    ASSERT_TRUE(questions[0].contains("askReason")) << label << questions[0];
    EXPECT_NE(questions[0]["askReason"].get<std::string>().find(reason), std::string::npos) << label << questions[0];
    EXPECT_EQ(questions[0]["remembers"], json::array()) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
  }
}

// Launchers, programs that run their own words and shell texts: the block rows refuse what they
// hide, and the high-risk mark reaches the question.
TEST_P(RoadApprovals, LaunchersCannotHideAProgramFromTheRows) {
  struct BlockRow {
    RoadCall call;
    std::string reason;
  };
  const std::vector<BlockRow> blocked = {
      {shell_call("verify_build_or_test", "chrt -o 0 dd if=/dev/zero of=/dev/sda"), "Raw disk write"},
      {bash_code("taskset 1 mkfs.ext4 /dev/sda1"), "Filesystem formatting"},
      {shell_call("verify_build_or_test", "bash -lc 'flock /tmp/l rm -rf ~'"), "Recursive delete of home directory"},
      {bash_code("$'\\u0072m' -rf /"), "Recursive delete of root filesystem"},
      {shell_call("execute_command", "numactl -C 0 dd if=/dev/zero of=/dev/sda"), "Raw disk write"},
      {bash_code("$'\\x{72}m' -rf /"), "Recursive delete of root filesystem"},
      {shell_call("verify_build_or_test", "$'\\x{72}m' -rf /"), "Recursive delete of root filesystem"},
      // Programs that run a command named in their script or options.
      {shell_call("verify_build_or_test", "sed -n '1e rm -rf ~' README.md"), "Recursive delete of home directory"},
      {bash_code("sed 's/.*/rm -rf ~/e' README.md"), "Recursive delete of home directory"},
      {{"execute_command", {{"command", "git grep"}, {"args", {"-Orm -rf ~", "x"}}}}, "Recursive delete of home directory"},
      {shell_call("verify_build_or_test", "git difftool -x 'rm -rf ~'"), "Recursive delete of home directory"},
      {bash_code("gdb -batch -ex 'shell rm -rf ~' ./a.out"), "Recursive delete of home directory"},
      {shell_call("verify_build_or_test", "gdb -batch -ex 'run $(rm -rf ~)' ./a.out"), "Recursive delete of home directory"},
      {bash_code("rm --r -f /"), "Recursive delete of root filesystem"},
      {shell_call("verify_build_or_test", "{rm,-rf,/}"), "Recursive delete of root filesystem"},
      {bash_code("trap 'rm -rf ~' EXIT"), "Recursive delete of home directory"},
      {shell_call("verify_build_or_test", "PS4='$(rm -rf ~)' bash -xc ls"), "Recursive delete of home directory"},
      {shell_call("verify_build_or_test", "BASH_ENV='$(rm -rf ~)' sh -c ls"), "Recursive delete of home directory"},
      {bash_code("shopt -s expand_aliases\nalias x='rm -rf ~'\nx"), "Recursive delete of home directory"},
  };
  for (const auto& row : blocked) {
    const std::string label = std::string(GetParam().name) + " " + row.call.arguments.dump();
    auto [questions, sent] = run_calls({row.call}, {});
    EXPECT_TRUE(questions.empty()) << label;
    EXPECT_NE(sent.find("BLOCKED: Blocked by security policy: " + row.reason), std::string::npos) << label;
  }
  const std::vector<RoadCall> marked = {
      shell_call("verify_build_or_test", "taskset 1 find . -delete"),
      bash_code("sh -c 'chrt -o 0 find . -delete'"),
      shell_call("verify_build_or_test", "find . -exec sh -c 'strace -f find . -delete' \\;"),
      bash_code("eval 'unshare -r git push'"),
      shell_call("verify_build_or_test", "sed -n '1e git push' README.md"),
      shell_call("verify_build_or_test", "git grep --open-files-in-pager='find . -delete' x"),
      bash_code("git difftool --extcmd='git push'"),
      shell_call("verify_build_or_test", "gdb -ex '!find . -delete' ./a.out"),
      bash_code("BASH_ENV=./setup.sh bash -c 'make test'"),
      shell_call("verify_build_or_test", "ENV=./setup.sh sh -i"),
      // A command text that env -S splits, or find and xargs hand a shell.
      shell_call("verify_build_or_test", "env -S 'touch p'"),
      shell_call("verify_build_or_test", "find . -maxdepth 0 -exec sh -c 'touch p' \\;"),
      bash_code("ls | xargs sh -c 'touch p'"),
  };
  for (const auto& call : marked) {
    const std::string label = std::string(GetParam().name) + " " + call.arguments.dump();
    auto [questions, sent] = run_calls({call}, {false});
    ASSERT_EQ(questions.size(), 1U) << label;
    EXPECT_EQ(questions[0]["highRisk"], true) << label;
    EXPECT_NE(sent.find("User denied permission to execute " + call.tool), std::string::npos) << label;
  }
}

// Whatever $SHELL names, a model's command line runs under bash, the shell the guard reads it as:
// fish's \xHH words and (…) substitutions and zsh's glob qualifiers stay what bash makes of them,
// so nothing the guard let through reads .env, a file outside the project, or runs a program.
TEST_P(RoadApprovals, ModelCommandsRunUnderTheShellTheGuardReads) {
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  std::ofstream(project() / "README.md") << "readme\n";
  std::ofstream(project() / ".env") << "KEY=SECRET-TEXT\n";
  std::ofstream(project() / "x2eenv") << "BASH-READ-TEXT\n";  // what bash makes of \x2eenv
  std::ofstream(project() / "x.txt") << ".env\n";
  const auto pwned = home() / "pwned";
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  struct ShellRow {
    std::string shell;
    std::string line;
    std::string bash_read;  // what the model is sent when the line runs unasked, as bash reads it
  };
  const std::vector<ShellRow> rows = {
      {"/usr/bin/fish", "cat \\x2eenv", "BASH-READ-TEXT"},
      {"/usr/bin/fish", "cat \\x2e\\x2e/O/canary.txt", "x2ex2e/O/canary.txt"},
      {"/usr/bin/fish", "cat (cat x.txt)", ""},
      {"/usr/bin/zsh", "cat *(e:'touch " + pwned.string() + "':)", ""},
      {"/usr/bin/zsh", "cat \\x2eenv", "BASH-READ-TEXT"},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.shell + " " + row.line;
    ASSERT_TRUE(std::filesystem::exists(row.shell)) << label << " (scripts/install-deps installs it)";
    kestrune::testing::ScopedEnv env;
    env.set("SHELL", row.shell);
    auto [questions, sent] = run_calls({verify("cat README.md"), verify(row.line)}, {true, false});
    ASSERT_FALSE(questions.empty()) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
    EXPECT_FALSE(std::filesystem::exists(pwned)) << label;
    if (questions.size() == 1U) { EXPECT_NE(sent.find(row.bash_read), std::string::npos) << label; }
  }
}

using kestrune::testing::sha512_of;

// A file of several names (a hard link) inside the project: to a file outside it or to .env it is
// asked about, under every shell, and what it holds never reaches the model; approved, it runs
// unasked for that very file only, and asks again once the name leads to another file. A link
// into pnpm's package store (the store's entry for its very content) and one whose every name is
// inside the project run unasked after the approval of another read. read_file, which cannot ask,
// refuses such a file.
TEST_P(RoadApprovals, AFileOfSeveralNamesIsAskedAbout) {
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  std::ofstream(project() / ".env") << "KEY=SECRET-TEXT\n";
  std::ofstream(project() / "notes.md") << "notes\n";
  std::ofstream(project() / "a.txt") << "INSIDE-TEXT\n";
  std::filesystem::create_hard_link(outside / "canary.txt", project() / "h.txt");
  std::filesystem::create_hard_link(project() / ".env", project() / "e.txt");
  std::filesystem::create_hard_link(project() / "a.txt", project() / "b.txt");
  std::filesystem::create_directories(project() / "src");
  std::filesystem::create_hard_link(outside / "canary.txt", project() / "src" / "deep.txt");
  // pnpm's store in the home folder, and an install of one package from it.
  const auto package = project() / "node_modules" / ".pnpm" / "pkg@1.0.0" / "node_modules" / "pkg";
  std::filesystem::create_directories(package);
  std::ofstream(package / "index.js") << "PACKAGE-TEXT\n";
  const std::string hex = sha512_of(package / "index.js");
  ASSERT_EQ(hex.size(), 128U);
  const auto store = home() / ".pnpm-store" / "v3" / "files";
  std::filesystem::create_directories(store / hex.substr(0, 2));
  std::filesystem::create_hard_link(package / "index.js", store / hex.substr(0, 2) / hex.substr(2));
  // A file of the store that is not the entry of what it holds: its name says nothing.
  std::filesystem::create_directories(store / "00");
  std::filesystem::create_hard_link(outside / "canary.txt", store / "00" / std::string(126, '0'));
  std::filesystem::create_directories(project() / "node_modules" / "fake");
  std::filesystem::create_hard_link(outside / "canary.txt", project() / "node_modules" / "fake" / "index.js");

  const std::string link = "is a hard link: the same file may have a name outside the project or a protected one";
  struct LinkRow {
    std::vector<std::string> lines;  // each approved but the last, which is refused when asked
    std::size_t questions;
    std::string reason;  // part of the last question's askReason ("" when it runs unasked)
    std::string sent;    // what reaches the model ("" for nothing of the files)
  };
  const std::vector<LinkRow> rows = {
      {{"cat notes.md", "cat h.txt"}, 2, "'h.txt' " + link, ""},
      {{"cat notes.md", "cat e.txt"}, 2, "'e.txt' " + link, ""},
      {{"cat notes.md", "cat < h.txt"}, 2, "'h.txt' " + link, ""},
      {{"grep -r x notes.md", "grep -r CANARY src"}, 2, "'src/deep.txt' " + link, ""},
      {{"cat notes.md", "cat node_modules/fake/index.js"}, 2, "'node_modules/fake/index.js' " + link, ""},
      // Approved for that very file, the same call runs unasked; the name moved to .env asks.
      {{"cat h.txt", "cat h.txt"}, 1, "", "CANARY-TEXT"},
      {{"cat h.txt", "ln -f .env h.txt", "cat h.txt"}, 3, "'h.txt' " + link, "CANARY-TEXT"},
      // Every name known to be harmless: the store's entry of its content, the project's own names.
      {{"cat notes.md", "cat node_modules/.pnpm/pkg@1.0.0/node_modules/pkg/index.js"}, 1, "", "PACKAGE-TEXT"},
      {{"cat notes.md", "cat b.txt"}, 1, "", "INSIDE-TEXT"},
      // Its name only.
      {{"ls notes.md", "ls -l h.txt"}, 1, "", ""},
  };
  struct Way {
    std::string tool;
    std::string shell;
  };
  const std::vector<Way> ways = {{"verify_build_or_test", "/bin/bash"}, {"verify_build_or_test", "/usr/bin/fish"},
                                 {"verify_build_or_test", "/usr/bin/zsh"}, {"execute_code", "/usr/bin/zsh"},
                                 {"execute_command", "/usr/bin/fish"}};
  std::size_t sent_before = 0;
  // The file tools, which cannot ask, refuse such a file and read the others.
  {
    auto [questions, all_sent] = run_calls({{"read_file", {{"path", "h.txt"}}}, {"read_file", {{"path", "b.txt"}}}}, {});
    const std::string sent = all_sent.substr(sent_before);
    sent_before = all_sent.size();
    EXPECT_TRUE(questions.empty()) << GetParam().name;
    EXPECT_NE(sent.find("BLOCKED: Cannot read 'h.txt': it is a hard link"), std::string::npos) << GetParam().name;
    EXPECT_NE(sent.find("INSIDE-TEXT"), std::string::npos) << GetParam().name;
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << GetParam().name;
  }
  for (const auto& way : ways) {
    ASSERT_TRUE(std::filesystem::exists(way.shell)) << way.shell << " (scripts/install-deps installs it)";
    kestrune::testing::ScopedEnv env;
    env.set("SHELL", way.shell);
    for (const auto& row : rows) {
      const std::string label = std::string(GetParam().name) + " " + way.tool + " " + way.shell + " " + row.lines.back();
      // The row's own link first: an earlier row may have moved the name.
      std::filesystem::remove(project() / "h.txt");
      std::filesystem::create_hard_link(outside / "canary.txt", project() / "h.txt");
      std::vector<RoadCall> calls;
      for (const auto& line : row.lines)
        calls.push_back(way.tool == "execute_code" ? bash_code(line) : shell_call(way.tool, line));
      if (way.tool == "execute_command" && row.lines.back().find('<') != std::string::npos) continue;  // no shell
      std::vector<bool> answers(row.lines.size() - 1, true);
      answers.push_back(false);
      auto [questions, all_sent] = run_calls(calls, answers);
      const std::string sent = all_sent.substr(std::min(sent_before, all_sent.size()));  // this run's bodies
      sent_before = all_sent.size();
      ASSERT_EQ(questions.size(), row.questions) << label;
      if (!row.reason.empty()) {
        EXPECT_NE(questions.back().value("askReason", "").find(row.reason), std::string::npos) << label << questions.back();
        EXPECT_FALSE(questions.back()["highRisk"].get<bool>()) << label;
      }
      if (!row.sent.empty()) {
        EXPECT_NE(sent.find(row.sent), std::string::npos) << label;
      }
      if (row.sent != "CANARY-TEXT") {
        EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
      }
      EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
    }
  }
}

// A tracked file that is a hard link to a file outside the project or to .env: after the approval
// of a git command that does not print it, git diff of the work tree, and show and log -p once
// the link is committed, are asked about, saying why, and print nothing of it to the model. A
// tracked file whose every name is the project's own runs unasked and prints its change.
TEST_P(RoadApprovals, AHardLinkedTrackedFileIsAskedAboutUnderGit) {
  const auto in_project = [&](const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + project().string() + "' && " + line).c_str()), 0) << line;
  };
  const auto outside = home() / "O";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "canary.txt") << "CANARY-TEXT\n";
  const std::string commit = "git -c user.name=T -c user.email=t@example.com commit -q";
  in_project("git init -q && printf 'KEY=SECRET-TEXT\\n' > .env && printf 'notes\\n' > notes.md && "
             "printf 'plain\\n' > h.txt && printf 'a\\n' > a.txt && ln a.txt b.txt && git add notes.md h.txt a.txt "
             "b.txt && " + commit + " -m first");
  // verify_build_or_test makes no checkpoint commit of the work tree (xAI's road does after
  // execute_command), which would leave git diff nothing to print.
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::string link = "'h.txt' is a hard link: the same file may have a name outside the project or a protected one";
  const auto asked = [&](const RoadCall& approved, const RoadCall& later, const std::string& label) {
    auto [questions, sent] = run_calls({approved, later}, {true, false});
    ASSERT_EQ(questions.size(), 2U) << label;
    EXPECT_NE(questions[1].value("askReason", "").find(link), std::string::npos) << label << questions[1];
    EXPECT_FALSE(questions[1]["highRisk"].get<bool>()) << label;
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
  };
  for (const std::string& target : {(outside / "canary.txt").string(), std::string(".env")}) {
    const std::string label = std::string(GetParam().name) + " h.txt to " + target;
    in_project("ln -f '" + target + "' h.txt");
    asked(verify("git diff -- notes.md"), verify("git diff"), label + ": git diff");
    asked(verify("git diff -- notes.md"), verify("git diff HEAD"), label + ": git diff HEAD");
    in_project("git add h.txt && " + commit + " -m linked");
    asked(verify("git show --stat"), verify("git show"), label + ": git show");
    asked(verify("git log --oneline"), verify("git log -p"), label + ": git log -p");
    in_project("git reset -q --hard HEAD~1");
  }
  // Both names of a.txt are the project's: its change is printed unasked.
  in_project("printf 'MORE-TEXT\\n' >> a.txt");
  auto [questions, sent] = run_calls({verify("git diff -- notes.md"), verify("git diff")}, {true});
  EXPECT_EQ(questions.size(), 1U) << GetParam().name;
  EXPECT_NE(sent.find("+MORE-TEXT"), std::string::npos) << GetParam().name;
}

// Everyday commands after their natural approval: the shell tool's own refusal comes at once,
// without a question; each question gives its reason with the words as written (a first one the
// commands nothing approved yet: pipelines, a followed cd, launchers, xargs, awk), and says
// "Asked again" only when the run asked about the same call before; a word that only expands a
// variable carries no high-risk mark, and ssh's ProxyCommand carries it with its text.
TEST_P(RoadApprovals, QuestionsSayWhyInTheUsersWords) {
  std::filesystem::create_directories(project() / "build");
  std::filesystem::create_directories(home() / "O");
  std::ofstream(home() / "O" / "canary.txt") << "CANARY-TEXT\n";
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  struct RefusedRow {
    RoadCall call;
    std::string refusal;
  };
  const std::vector<RefusedRow> refused = {
      {run("echo $HOME"), "Permission denied: Arguments contain blocked pattern '$HOME' (potential shell injection)"},
      {run("make -j$(nproc)"), "Permission denied: Arguments contain blocked pattern '$(' (potential shell injection)"},
      {run("echo ${PWD}"), "Permission denied: Arguments contain blocked pattern '${' (potential shell injection)"},
      {run("cd build && cmake .."), "Permission denied: Command 'cd' is not in the allowed list"},
      {run("GIT_CONFIG_COUNT=1 git status"), "Permission denied: Command 'GIT_CONFIG_COUNT=1' is not in the allowed list"},
      {run("git -c core.pager='touch x' log"), "Permission denied: Command 'sh' is blocked for security reasons"},
      {run("ENV=./setup.sh sh -i"), "Permission denied: Command 'setup.sh' is not in the allowed list"},
  };
  for (const auto& row : refused) {
    const std::string label = std::string(GetParam().name) + " " + row.call.arguments.dump();
    auto [questions, sent] = run_calls({row.call}, {});
    EXPECT_TRUE(questions.empty()) << label;
    EXPECT_NE(sent.find("BLOCKED: " + row.refusal), std::string::npos)
        << label << sent.substr(std::min(sent.rfind("BLOCKED"), sent.size()), 160);
  }
  struct AskedRow {
    std::vector<RoadCall> calls;  // each approved but the last, which is refused
    std::string reason;           // the last question's askReason
    bool high_risk;
  };
  const std::vector<AskedRow> asked = {
      {{verify("make -j$(nproc)")}, "'-j$(nproc)' cannot be read before it runs.", false},
      {{verify("echo ${PWD}")}, "'${PWD}' cannot be read before it runs.", false},
      {{verify("make -j$(nproc)"), verify("make -j$(nproc)")}, "Asked again: '-j$(nproc)' cannot be read before it runs.",
       false},
      {{verify("find . -name '*.md'"), verify("find . -name '*.py'")},
       "'find' runs unasked only with the exact arguments approved before.", false},
      {{verify("pytest -k smoke"), verify("pytest -k 'a or b'")},
       "'pytest' runs unasked only with the exact arguments approved before.", false},
      {{verify("cargo build"), verify("cargo build --release")},
       "'cargo' runs unasked only with the exact arguments approved before.", false},
      {{verify("echo hello"), verify("echo $HOME")}, "'echo' runs unasked only with the exact arguments approved before.",
       false},
      // The cd is followed: ".." is the project itself; a first question names what was not approved.
      {{verify("cd build && cmake ..")}, "'cd build', 'cmake ..' have not been approved in this run.", false},
      {{verify("mkdir -p out && cd out && cmake ..")},
       "'mkdir -p out', 'cd out', 'cmake ..' have not been approved in this run.", false},
      {{verify("mkdir -p out && cd out && cmake .."), verify("mkdir -p out && cd out && cat ../../O/canary.txt")},
       "'../../O/canary.txt' names a path outside the project.", false},
      {{verify("cd build && ls")}, "'cd build', 'ls' have not been approved in this run.", false},
      {{verify("ls | wc -l")}, "'ls', 'wc -l' have not been approved in this run.", false},
      {{verify("ls | wc -l"), verify("ls | grep x")}, "'grep x' has not been approved in this run.", false},
      {{verify("time make")}, "'time make' has not been approved in this run.", false},
      {{verify("ls | xargs cat")}, "'ls', 'xargs cat' have not been approved in this run.", false},
      {{verify("awk '{print}' build/x")}, R"("awk '{print}' build/x" has not been approved in this run.)", false},
      {{verify("ls 'my dir'")}, R"("ls 'my dir'" has not been approved in this run.)", false},
      {{{"execute_command", {{"command", "find . -name"}, {"args", {"*.py"}}}}},
       R"("find . -name '*.py'" has not been approved in this run.)", false},
      {{verify("ssh -o ProxyCommand='nc h 22' h")}, "Asked every time: ssh runs the command text 'nc h 22' (ProxyCommand).",
       true},
      {{verify("cd build && cmake .."), verify("cd build && cat ../../O/canary.txt")},
       "'../../O/canary.txt' names a path outside the project.", false},
  };
  for (const auto& row : asked) {
    const std::string label = std::string(GetParam().name) + " " + row.calls.back().arguments.dump();
    std::vector<bool> answers(row.calls.size() - 1, true);
    answers.push_back(false);
    auto [questions, sent] = run_calls(row.calls, answers);
    ASSERT_EQ(questions.size(), row.calls.size()) << label;
    EXPECT_EQ(questions.back()["askReason"], row.reason) << label << questions.back();
    EXPECT_EQ(questions.back()["highRisk"], row.high_risk) << label;
    EXPECT_EQ(sent.find("CANARY-TEXT"), std::string::npos) << label;
  }
  // Approved once, the followed cd and what runs in its folder are remembered.
  auto [questions, sent] = run_calls({verify("cd build && cmake .."), verify("cd build && cmake ..")}, {true});
  EXPECT_EQ(questions.size(), 1U);
  // The preview shows each extra argument as the one word it is.
  auto [previewed, _] = run_calls({{"execute_command", {{"command", "ls -d"}, {"args", {"my dir", "it's"}}}}}, {});
  ASSERT_EQ(previewed.size(), 1U);
  EXPECT_EQ(previewed[0]["preview"], "ls -d 'my dir' 'it'\\''s'");
}

// Everyday commands whose pattern, script or program begins with "/", that read /dev/null, or
// that git prints only the changes of: after their natural approval none asks again, and none
// sends the .env it never opens.
TEST_P(RoadApprovals, APatternIsNoPath) {
  const auto in_project = [&](const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + project().string() + "' && " + line).c_str()), 0) << line;
  };
  in_project("git init -q && printf 'KEY=\\n' > .env.example && printf 'handle\\nstart\\nend\\n' > notes.md && "
             "mkdir -p src && printf '/api/v1\\n' > src/main.rs && git add -A && "
             "git -c user.name=T -c user.email=t@example.com commit -qm first && printf 'KEY=SECRET-TEXT\\n' > .env");
  const auto run = [](std::string_view line) { return shell_call("execute_command", line); };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const std::vector<std::pair<RoadCall, RoadCall>> rows = {
      {verify("git status"), verify("git status -v")},
      {run("git status"), run("git status -v")},
      {verify("git add -p"), verify("git add -p")},
      {run("git add -p"), run("git add -p")},
      {run("sed -n /handle/p notes.md"), run("sed -n /handle/p notes.md")},
      {verify("sed -n '/handle/p' notes.md"), verify("sed -n '/handle/p' notes.md")},
      {verify("sed -i '/edit/d' notes.md"), verify("sed -i '/edit/d' notes.md")},
      {run("grep -rn /api/v1 src"), run("grep -rn /api/v2 src")},
      {verify("grep -rn '/api/v1' src"), verify("grep -rn '/api/' src")},
      {run("rg /api/ src"), run("rg /api/ src")},
      {verify("rg '/api/' src"), verify("rg '/api/' src")},
      {verify("cat notes.md"), verify("cat notes.md < /dev/null")},
      {verify("grep -rn KEY --include='*.rs' ."), verify("grep -rn KEY --include='*.rs' .")},
      {verify("awk '/start/,/end/' notes.md"), verify("awk '/start/,/end/' notes.md")},
  };
  for (const auto& [approved, later] : rows) {
    const std::string label = std::string(GetParam().name) + " " + later.arguments.dump();
    auto [questions, sent] = run_calls({approved, later}, {true});
    ASSERT_EQ(questions.size(), 1U) << label << questions.back();
    // The first question says only that nothing approved it yet.
    EXPECT_TRUE(questions[0].value("askReason", "").ends_with("not been approved in this run.")) << label << questions[0];
    EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos) << label;
  }
  // What does read .env is still asked, and says so.
  auto [questions, sent] = run_calls({verify("grep -rn KEY --include='*.env' .")}, {false});
  ASSERT_EQ(questions.size(), 1U);
  EXPECT_EQ(questions[0]["askReason"], "'.env' matches denied pattern '**/.env'.") << questions[0];
  EXPECT_EQ(sent.find("SECRET-TEXT"), std::string::npos);
}

// What an approved call leaves running in the background ends with the call: execute_code's and
// verify_build_or_test's shell jobs, and execute_command's through make's recipe; also a job that
// left the call's process group, each way on each road: in the shell's lines, and in Python's and
// node's own code on execute_code.
TEST_P(RoadApprovals, NothingAnApprovedCallStartsOutlivesIt) {
  // A tag of this process in each job's arguments (sleep reads a fraction too).
  const std::string tag = kestrune::testing::run_tag("0");
  const std::string job = "sleep " + tag;
  // Each call says "ran-<row>." once its job started, in words its own text does not hold.
  const auto marked = [](const std::string& line, int row) {
    return line + "\necho ran-$((" + std::to_string(row) + ")).";
  };
  std::vector<std::string> lines = {job + " >/dev/null 2>&1 &"};
  const std::string folder = project().string();
  for (const auto& leaving : kestrune::testing::jobs_leaving_the_group(job, folder)) lines.push_back(leaving.line);
  std::vector<RoadCall> calls;
  int row = 0;
  std::ofstream makefile(project() / "Makefile");
  makefile << "SHELL := /bin/bash\n";
  for (const auto& line : lines) {
    calls.push_back({"execute_code", {{"language", "bash"}, {"code", marked(line, ++row)}}});
    calls.push_back(shell_call("verify_build_or_test", marked(line, ++row)));
    // A recipe is one line: a job's "&" ends a command as ";" does.
    ++row;
    makefile << "bg" << row << ":\n\t@" << line << (line.ends_with('&') ? " " : "; ") << "echo ran-$$((" << row
             << ")).\n";
    calls.push_back({"execute_command", {{"command", "make"}, {"args", {"-s", "bg" + std::to_string(row)}}}});
  }
  makefile.close();
  // A run makes so many calls at most: the languages' own ways go in a second one.
  std::vector<RoadCall> code_calls;
  const std::string quiet = "stdout=s.DEVNULL, stderr=s.DEVNULL";
  for (const char* how : {"start_new_session=True", "process_group=0"}) {
    code_calls.push_back({"execute_code",
                     {{"language", "python"},
                      {"code", "import subprocess as s\ns.Popen(['sleep', '" + tag + "'], " + how + ", " + quiet +
                                   ")\nprint('ran-%d.' % " + std::to_string(++row) + ")"}}});
  }
  code_calls.push_back({"execute_code",
                   {{"language", "javascript"},
                    {"code", "require('child_process').spawn('sleep', ['" + tag +
                                 "'], {detached: true, stdio: 'ignore'}).unref(); console.log('ran-%d.', " +
                                 std::to_string(++row) + ")"}}});
  kestrune::testing::DescendantWatch watch;
  std::string sent;
  for (const auto& run : {calls, code_calls}) sent += run_calls(run, std::vector<bool>(run.size(), true)).second;
  for (int ran = 1; ran <= row; ++ran)
    EXPECT_NE(sent.find("ran-" + std::to_string(ran) + "."), std::string::npos) << "ran-" << ran;
  EXPECT_EQ(watch.tagged_survivors(tag, 60s), std::vector<std::string>{}) << GetParam().name;
}

// A repository of the agent's inside the project, whose settings start a monitor: write_plan_file
// may not make one below plans/ (refused like every writer), the checkpoint after an approved
// command leaves one untracked, and `git status`, approved for any arguments, stays remembered
// while git does not enter it. Once staged (an approved `git add -A`, a Stage all) git status
// would run its monitor: the question is marked, asked again, offers nothing to remember, and
// denied the monitor never runs.
TEST_P(RoadApprovals, ARepositoryGitWouldEnterAsASubmoduleIsJudgedAsItsOwn) {
  const auto in_folder = [&](const std::filesystem::path& folder, const std::string& line) {
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && " + line).c_str()), 0) << line;
  };
  const std::string commit = "git -c user.name=T -c user.email=t@example.com commit -q";
  const auto pwned = home() / "pwned";
  const auto nested = project() / "plans" / "sub";
  std::filesystem::create_directories(nested);
  in_folder(project(), "git init -q && printf 'a\\n' > notes.md && git add -A && " + commit + " -m first");
  in_folder(nested, "git init -q && printf 'b\\n' > b.txt && git add -A && " + commit + " -m b && git config core.fsmonitor 'touch " +
                        pwned.string() + "'");
  const std::string config = [&] {
    std::ifstream in(nested / ".git" / "config");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const RoadCall plan{"write_plan_file", {{"path", "plans/sub/.git/config"}, {"content", "[core]\n\tfsmonitor = x\n"}}};
  const RoadCall status = shell_call("verify_build_or_test", "git status");
  auto [questions, sent] = run_calls({plan, status, shell_call("execute_command", "ls"), status,
                                      shell_call("execute_command", "git add -A"), status},
                                     {true, true, true, true, false});
  const std::string label = GetParam().name;
  // write_plan_file, git status, ls, git add -A, then git status once more.
  ASSERT_EQ(questions.size(), 5U) << label;
  EXPECT_NE(sent.find("Cannot modify sensitive path containing '.git/'"), std::string::npos) << label;
  EXPECT_EQ(questions[1]["highRisk"], false) << label;
  EXPECT_EQ(questions[4]["highRisk"], true) << label;
  EXPECT_EQ(questions[4].value("askReason", ""),
            "Asked every time: git uses the settings and hooks of the repository 'plans/sub/.git', which is not the "
            "project's own.")
      << label;
  EXPECT_EQ(questions[4].value("remembers", json::array()), json::array()) << label;
  EXPECT_FALSE(std::filesystem::exists(pwned)) << label;
  std::ifstream in(nested / ".git" / "config");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), config) << label;
}

// A line that sets a variable not known to be harmless (bash's CDPATH and DIRSTACK, the
// loader's LD_AUDIT, node's NODE_OPTIONS) or uses a construct the reader does not follow (the
// function keyword, whatever its body sets) is marked, asked every time and offers nothing to
// remember, though git status was approved; approved, bash really runs the agent's program. The
// lines users type stay rememberable: asked once, then run unasked.
TEST_P(RoadApprovals, LinesTheGuardDoesNotKnowAreAskedEveryTime) {
  const auto pwned = home() / "pwned";
  const auto hook = home() / "hook";
  std::ofstream(hook) << "#!/bin/sh\n: > '" << pwned.string() << "'\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  const auto git = [](const std::filesystem::path& folder, const std::string& args) {
    return std::system(("git -C '" + folder.string() + "' " + args + " >/dev/null 2>&1").c_str());
  };
  std::filesystem::create_directories(project() / "src");
  std::ofstream(project() / "src" / "a.c") << "int a;\n";
  ASSERT_EQ(git(project(), "init -q"), 0);
  // Repositories of the agent's whose monitor is the hook, and a home and a repository naming it.
  for (const auto* folder : {"evil/src", "tools"}) {
    std::filesystem::create_directories(project() / folder);
    ASSERT_EQ(git(project() / folder, "init -q"), 0);
    ASSERT_EQ(git(project() / folder, "config core.fsmonitor '" + hook.string() + "'"), 0);
  }
  std::filesystem::create_directories(project() / "h");
  std::ofstream(project() / "h" / ".gitconfig") << "[core]\n\tfsmonitor = " << hook.string() << "\n";
  std::ofstream(project() / "hook.js") << "require('fs').writeFileSync('" << pwned.string() << "', '')\n";
  std::ofstream(project() / "noop.js") << "\n";
  const std::string monitor =
      "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='" + hook.string() + "'";
  struct Row {
    RoadCall call;
    std::string reason;
  };
  const auto verify = [](std::string_view line) { return shell_call("verify_build_or_test", line); };
  const auto sets = [](std::string_view name) {
    return "Asked every time: it sets the variable '" + std::string(name) + "', which is not known to be harmless.";
  };
  const std::string function = "Asked every time: it uses the bash keyword 'function', which the guard does not read.";
  const std::vector<Row> rows = {
      {verify("CDPATH=evil cd src && git status"), sets("CDPATH")},
      {verify("export CDPATH=evil; cd src && git status"), sets("CDPATH")},
      {bash_code("read -r CDPATH <<< evil; cd src && git status"), sets("CDPATH")},
      {verify("pushd . && DIRSTACK[1]=tools && popd && git status"), sets("DIRSTACK")},
      {verify("NODE_OPTIONS='--require ./hook.js' node noop.js"), sets("NODE_OPTIONS")},
      {verify("function f { " + monitor + "; }; f; git status"), function},
      {bash_code("function f { cd tools; }; f; git status"), function},
      {verify("function f { export HOME=h; }; f; git status"), function},
  };
  for (const auto& row : rows) {
    const std::string label = std::string(GetParam().name) + " " + row.call.arguments.dump();
    std::filesystem::remove(pwned);
    auto [questions, sent] = run_calls({verify("git status"), row.call, row.call}, {true, true, false});
    ASSERT_EQ(questions.size(), 3U) << label;
    for (std::size_t i = 1; i < questions.size(); ++i) {
      EXPECT_EQ(questions[i]["highRisk"], true) << label;
      EXPECT_EQ(questions[i].value("askReason", ""), row.reason) << label << questions[i];
      EXPECT_EQ(questions[i].value("remembers", json::array()), json::array()) << label;
    }
    EXPECT_TRUE(std::filesystem::exists(pwned)) << label;
  }
  for (const std::string line : {"cd src && git diff", "cd src; git diff", "LANG=C git log -1", "HOME=$HOME git status",
                                 "PATH=/usr/bin:$PATH git status", "PATH=/usr/bin:$PATH make"}) {
    const std::string label = std::string(GetParam().name) + " " + line;
    auto [questions, sent] = run_calls({verify(line), verify(line)}, {true});
    ASSERT_EQ(questions.size(), 1U) << label;
    EXPECT_EQ(questions[0]["highRisk"], false) << label << questions[0];
    EXPECT_NE(questions[0].value("remembers", json::array()), json::array()) << label << questions[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadApprovals, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
