// No tool result shows a login git holds: on every road, whatever tool read it and however, the
// text the provider gets, the page's events, the activity log and every file the run wrote mask it,
// with the address left readable; another address's login in the user's own file stays as it is.
#include <filesystem>
#include <fstream>

#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/road_replies.h"
#include "providers/provider_settings.h"

namespace kestrune::commands::agent::session::testing {
namespace {

const std::vector<std::string> kSecrets = {"ghp_RemoteTok3n", "HeaderTok3n", "HelperPass9"};

class ToolResultLogins : public AgentSession, public ::testing::WithParamInterface<Road> {
 protected:
  // One model call on the road, run unasked; the last text the provider got.
  std::string run_call(const std::string& tool, const json& arguments) {
    const auto& road = GetParam();
    fake_.on("POST", road.path, {road.reply(ModelCall{tool, arguments.dump()}, 1), road.reply(std::nullopt, 2)});
    auto request = base_request();
    request["model"] = road.model;
    EXPECT_EQ(run_request(request)["finalContent"], "done");
    auto sent = fake_.requests_to("POST", road.path);
    return sent.empty() ? std::string() : sent.back().body;
  }

  // Every file below HOME that holds one of the secrets, but those git keeps it in.
  std::vector<std::string> files_holding_a_secret() const {
    std::vector<std::string> found;
    const auto kept = std::filesystem::path(project_) / ".git" / "config";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
      if (!entry.is_regular_file() || entry.path() == kept) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      for (const auto& secret : kSecrets)
        if (text.contains(secret)) found.push_back(entry.path().string() + " holds " + secret);
    }
    return found;
  }
};

TEST_P(ToolResultLogins, EveryPathToAGitLoginShowsItMasked) {
  const auto& road = GetParam();
  if (road.key) (app_->state.get()->*road.key)->set("provider-key");
  // DeepSeek's address is the provider layer's own setting, put back after the test.
  const auto saved = providers::provider_settings();
  struct Restore {
    providers::ProviderSettings settings;
    ~Restore() { providers::set_provider_settings(settings); }
  } restore{saved};
  auto settings = saved;
  settings.deepseek_base_url = fake_.base_url();
  providers::set_provider_settings(settings);
  git({"init", "-q"});
  git({"remote", "add", "origin", "https://alice:ghp_RemoteTok3n@github.com/o/r.git"});
  git({"config", "http.extraHeader", "Authorization: Bearer HeaderTok3n"});
  git({"config", "credential.helper", "!f() { echo username=u; echo password=HelperPass9; }; f"});
  std::ofstream(std::filesystem::path(project_) / "a.txt") << "mirror https://other:OtherPass@elsewhere.example/x\n";

  const std::string config = project_ + "/.git/config";
  const auto command = [](std::string line) { return json{{"command", std::move(line)}}; };
  struct Row {
    std::string tool;
    json arguments;
  };
  const std::vector<Row> calls = {
      {"search_code", {{"path", ".git"}, {"pattern", "url|extraheader|helper"}}},
      {"search_code", {{"path", ".git/config"}, {"pattern", "url|extraheader|helper"}}},
      {"verify_build_or_test", command("cat .git/conf*")},
      {"verify_build_or_test", command("cat .git/*")},
      {"verify_build_or_test", command("grep -r url .git")},
      {"verify_build_or_test", command("grep -rn github .")},
      {"verify_build_or_test", command("rg -uuu -e example -e Bearer -e password .")},
      {"verify_build_or_test", command("tail -n +1 .git/HEAD .git/config")},
      {"verify_build_or_test", command("find .git -name config -exec cat {} +")},
      {"verify_build_or_test", command("cd .git && cat config")},
      {"verify_build_or_test", command("git config --get http.extraHeader")},
      {"execute_code", {{"language", "python"}, {"code", "print(open('" + config + "').read())"}}},
  };
  for (const auto& row : calls) {
    const std::string label = row.tool + " " + row.arguments.dump();
    const std::string answered = run_call(row.tool, row.arguments);
    // The request's start holds the call's result; the tools' definitions follow it.
    const std::string shown = answered.substr(0, 1500);
    for (const auto& secret : kSecrets) EXPECT_FALSE(answered.contains(secret)) << label << ": " << shown;
    EXPECT_TRUE(answered.contains("***")) << label << ": " << shown;
  }
  // The address stays readable, and so does the user's own file with another address's login.
  EXPECT_TRUE(run_call("read_file", {{"path", ".git/config"}}).contains("https://***@github.com/o/r.git"));
  EXPECT_TRUE(run_call("read_file", {{"path", "a.txt"}}).contains("https://other:OtherPass@elsewhere.example/x"));

  // What the page was told, the activity log and every file the runs wrote (the journal among
  // them) hold none of it either.
  for (const auto& event : app_->shell->events())
    for (const auto& secret : kSecrets) EXPECT_FALSE(event.payload_json.contains(secret)) << event.name;
  handle_->background_writes().wait();
  const std::string activity = rows("SELECT * FROM activity").dump();
  for (const auto& secret : kSecrets) EXPECT_FALSE(activity.contains(secret)) << activity;
  EXPECT_EQ(files_holding_a_secret(), std::vector<std::string>{});
}

// The four roads, and DeepSeek's, which speaks Anthropic's messages at its own address.
std::vector<Road> every_road() {
  std::vector<Road> roads(std::begin(kRoads), std::end(kRoads));
  roads.push_back({"deepseek", road_model(model_catalogue::Provider::deepseek), "/v1/messages",
                   &state::AppState::deepseek_api_key, &anthropic_reply, true});
  return roads;
}

INSTANTIATE_TEST_SUITE_P(Roads, ToolResultLogins, ::testing::ValuesIn(every_road()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
