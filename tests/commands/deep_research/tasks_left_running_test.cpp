// Deep research tasks the app's last run left running, met at the next start with no key for their
// provider (a key typed in Settings lives in memory only): each waits, the page reads why, and a
// key set for its provider has it followed again to its end, against loopback fakes of OpenAI's
// background Responses and Gemini's interactions.
#include "deep_research_fixture.h"

#include "commands/deep_research/deep_research_commands.h"
#include "commands/deep_research/deep_research_tasks.h"
#include "model_catalogue/catalogue.h"
#include "support/retired_model_checks.h"

namespace kestrune::testing {
namespace {

using fakes::Reply;
using nlohmann::json;
namespace mc = model_catalogue;

// One provider's task left in progress, the address it is polled at and how its key is sent.
struct Road {
  std::string provider;
  std::string id;
  std::string poll;
  std::string key_header;
  std::string key_prefix;
  std::string waiting;
};

const Road kOpenAi{"openai", "resp_left", "/v1/responses/resp_left", "Authorization", "Bearer ",
                   "Waiting for an OpenAI API key: the app closed while this task ran, and OpenAI goes on with it. "
                   "Set the key in Settings and the task is followed again."};
const Road kGemini{"gemini", "int-left", "/v1beta/interactions/int-left", "x-goog-api-key", "",
                   "Waiting for a Gemini API key: the app closed while this task ran, and Gemini goes on with it. "
                   "Set the key in Settings and the task is followed again."};

Reply openai_done() {
  json output = json::array({{{"type", "web_search_call"}, {"id", "ws1"}},
                             {{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", "Found."}}}}}});
  return Reply::json(200, json{{"id", "resp_left"}, {"status", "completed"}, {"output", output}}.dump());
}

Reply gemini_done() {
  json steps = json::array({{{"type", "model_output"}, {"content", {{{"type", "text"}, {"text", "Found."}}}}}});
  return Reply::json(200, json{{"id", "int-left"}, {"status", "completed"}, {"steps", steps}}.dump());
}

class TasksLeftRunning : public DeepResearchFixture {
 protected:
  void SetUp() override {
    DeepResearchFixture::SetUp();
    fake_.check_requests(refusing_retired_models());
    fake_.on("GET", kOpenAi.poll, openai_done());
    // A task followed again is polled: its first read finds it finished, with its report.
    fake_.on("GET", kGemini.poll, gemini_done());
  }
  void leave(const std::string& id, const std::string& provider, const std::string& status) {
    const auto model = provider == "gemini" ? mc::pick(mc::Provider::gemini, mc::Role::deep_research)
                                            : mc::pick(mc::Provider::openai, mc::Role::deep_research);
    ASSERT_TRUE(commands::deep_research::insert_deep_research_task(*store_, id, "Solar panels", "", std::string(model),
                                                                   provider, 1'700'000'000));
    ASSERT_TRUE(commands::deep_research::set_task_status(*store_, id, status));
  }
  // The task as the page reads it: alone, and in the list.
  json read(const std::string& id) {
    const json alone = ok("deep_research_status", {{"taskId", id}});
    for (const json& listed : ok("deep_research_list", json::object())) {
      if (listed["id"] == id) {
        EXPECT_EQ(listed, alone);
      }
    }
    EXPECT_EQ(ok("deep_research_get_report", {{"taskId", id}}), alone);
    return alone;
  }
  std::vector<fakes::ReceivedRequest> polls(const Road& road) const {
    std::vector<fakes::ReceivedRequest> found;
    for (const auto& request : fake_.requests())
      if (request.target.starts_with(road.poll)) found.push_back(request);
    return found;
  }
  void set_key(const std::string& provider, const std::string& key) {
    ok("set_api_key", {{"provider", provider}, {"key", key}});
    runtime::wait_idle();
  }
};

// Started with no key for either provider, both tasks wait, untouched: no request goes out, the
// row keeps its status, and the page reads why in place of an error. Setting one provider's key
// (an empty key is none) follows that provider's task alone, with that key, to its end; a key set
// again follows nothing twice.
TEST_F(TasksLeftRunning, ATaskWithoutItsKeyWaitsAndIsFollowedOnceItsProvidersKeyIsSet) {
  app_.state->openai_api_key->set(std::nullopt);
  app_.state->gemini_api_key->set(std::nullopt);
  leave(kOpenAi.id, "openai", "in_progress");
  leave(kGemini.id, "gemini", "queued");
  leave("resp_ended", "openai", "completed");
  commands::deep_research::follow_tasks_left_running(*app_.state, app_.shell->app());
  runtime::wait_idle();

  EXPECT_TRUE(fake_.requests().empty());
  for (const Road& road : {kOpenAi, kGemini}) {
    SCOPED_TRACE(road.provider);
    EXPECT_FALSE(registered(road.id));
    const auto row = task(road.id);
    EXPECT_EQ(row.status, road.provider == "openai" ? "in_progress" : "queued");
    EXPECT_EQ(row.error, std::nullopt);
    const json shown = read(road.id);
    EXPECT_EQ(shown["status"], row.status);
    EXPECT_EQ(shown["error"], road.waiting);
    bool told = false;
    for (const json& update : events("deep-research:update"))
      told = told || (update["id"] == road.id && update["error"] == road.waiting && update["status"] == row.status);
    EXPECT_TRUE(told);
  }
  EXPECT_TRUE(read("resp_ended")["error"].is_null());

  set_key("openai", "");
  set_key("xai", "xai-key");
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(read(kOpenAi.id)["error"], kOpenAi.waiting);

  set_key("openai", "sk-later");
  ASSERT_EQ(polls(kOpenAi).size(), 1U);
  EXPECT_EQ(polls(kOpenAi)[0].header("Authorization"), "Bearer sk-later");
  EXPECT_EQ(task(kOpenAi.id).status, "completed");
  EXPECT_EQ(task(kOpenAi.id).report_text, "Found.");
  EXPECT_TRUE(read(kOpenAi.id)["error"].is_null());
  EXPECT_FALSE(registered(kOpenAi.id));
  EXPECT_TRUE(polls(kGemini).empty());
  EXPECT_EQ(read(kGemini.id)["error"], kGemini.waiting);
  const auto entries = log_entries();
  EXPECT_NE(std::ranges::find(entries, "Following the task again at OpenAI..."), entries.end());

  set_key("gemini", "gem-later");
  ASSERT_FALSE(polls(kGemini).empty());
  for (const auto& request : polls(kGemini)) EXPECT_EQ(request.header("x-goog-api-key"), "gem-later");
  EXPECT_EQ(task(kGemini.id).status, "completed");
  EXPECT_EQ(task(kGemini.id).report_text, "Found.");
  EXPECT_TRUE(read(kGemini.id)["error"].is_null());

  const auto before = fake_.requests().size();
  set_key("openai", "sk-again");
  set_key("gemini", "gem-again");
  EXPECT_EQ(fake_.requests().size(), before);
  EXPECT_TRUE(fake_.requests_to("GET", "/v1/responses/resp_ended").empty());
  EXPECT_TRUE(fake_.refusals().empty());
}

// A task a run follows already is neither shown as waiting nor followed a second time when its
// provider's key is set; a task cancelled while it waited stays cancelled.
TEST_F(TasksLeftRunning, AKeySetFollowsNoTaskARunHoldsOrTheUserCancelled) {
  app_.state->openai_api_key->set(std::nullopt);
  leave(kOpenAi.id, "openai", "in_progress");
  leave("resp_cancelled", "openai", "in_progress");
  commands::deep_research::follow_tasks_left_running(*app_.state, app_.shell->app());
  runtime::wait_idle();
  ok("deep_research_cancel", {{"taskId", "resp_cancelled"}});
  EXPECT_EQ(task("resp_cancelled").status, "cancelled");
  EXPECT_TRUE(read("resp_cancelled")["error"].is_null());

  (void)commands::deep_research::register_task(app_.state->deep_research_jobs, kOpenAi.id);
  EXPECT_TRUE(read(kOpenAi.id)["error"].is_null());
  set_key("openai", "sk-later");
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(task(kOpenAi.id).status, "in_progress");
  commands::deep_research::unregister_task(app_.state->deep_research_jobs, kOpenAi.id);
}

}  // namespace
}  // namespace kestrune::testing
