// Missions: requests as sent, every path with its percent-encoded id, replies with metadata.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/missions.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

// Checks the mission requests and replies from both ends: records turned into text, operations run
// against a fake server, and bodies handed straight to the decoders. An operation test registers
// its replies on the fixture's server before the call, then compares the decoded reply and looks
// back at the requests the server recorded. Each of these tests builds its own fixture, so
// recorded requests and log lines do not carry over from one to the next.
TEST(MissionRequests, WriteOnlyTheMembersThatAreSet) {
  EXPECT_EQ(records::to_text(MissionCreateRequest{"g"}), R"({"goal":"g"})");
  MissionImportRequest imported{"g"};
  // Unlike the unset optional members, `tasks` and `auto_execute` are written even when untouched,
  // as `[]` and `false`.
  EXPECT_EQ(records::to_text(imported), R"({"goal":"g","tasks":[],"auto_execute":false})");
  imported.max_steps = 3;
  imported.system_prompt = "s";
  // The worker value is filled by position: "m" becomes `model` and "fast" becomes `tier`.
  imported.workers = MissionWorkers{{"coder", {"m", "fast"}}};
  imported.tasks = {JsonObject{{"id", "t1"}, {"title", "T"}}};
  // The comparison is on exact text, so member order counts too: `workers` comes before `tasks`,
  // and `auto_execute` stays last.
  EXPECT_EQ(records::to_text(imported),
            R"({"goal":"g","workers":{"coder":{"model":"m","tier":"fast"}},"tasks":[{"id":"t1","title":"T"}],)"
            R"("system_prompt":"s","max_steps":3,"auto_execute":false})");
  EXPECT_EQ(records::to_text(MissionPlanUpdateRequest{}), "{}");
  EXPECT_EQ(records::to_text(MissionConfirmRequest{true}), R"({"confirmed":true})");
  EXPECT_EQ(records::to_text(MissionChatRequest{"hi"}), R"({"message":"hi"})");
}

TEST(MissionOperations, UseTheirPathsAndMachinery) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/missions/create", Reply::json(200, R"({"mission_id":"m1"})").header("X-TAI-Request-Id", "r"));
  f.server.on("POST", "/tai/v1/missions/import", Reply::json(200, R"({"mission_id":"m2","status":"planned"})"));
  // The path is registered in its encoded form. With the id "m/1?x" sent raw, the slash would open
  // a new segment and the question mark would start a query.
  f.server.on("GET", "/tai/v1/missions/m%2F1%3Fx", Reply::json(200, "{}"));
  f.server.on("GET", "/tai/v1/missions/list", Reply::json(200, R"({"missions":[{}]})"));
  f.server.on("PUT", "/tai/v1/missions/m1/plan", Reply::json(200, R"({"updated":true})"));
  f.server.on("POST", "/tai/v1/missions/m1/confirm-structure", Reply::json(200, R"({"confirmed":true})"));
  f.server.on("POST", "/tai/v1/missions/m1/resume", Reply::json(200, R"({"status":"executing"})"));
  f.server.on("POST", "/tai/v1/missions/m1/pause", Reply::json(200, R"({"status":"paused"})"));
  f.server.on("POST", "/tai/v1/missions/m1/cancel", Reply::json(200, R"({"status":"cancelled"})"));
  f.server.on("POST", "/tai/v1/missions/m1/chat", Reply::json(200, R"({"content":"ok","usage":{"output_tokens":2}})"));

  auto created = mission_create(f.client, MissionCreateRequest{"g", {}, "arch"});
  ASSERT_TRUE(created) << created.error().text();
  // The reply holds only `mission_id`; a missing status decodes to an empty string and is no
  // error.
  EXPECT_EQ(created->reply.status, "");
  EXPECT_FALSE(created->reply.request_id);  // never filled from the headers
  EXPECT_EQ(created->meta.request_id, "r");
  EXPECT_EQ(mission_import(f.client, MissionImportRequest{"g"})->reply.status, "planned");
  auto detail = mission_get(f.client, "m/1?x");
  ASSERT_TRUE(detail) << detail.error().text();
  EXPECT_FALSE(detail->reply.approved);
  // An empty object is a valid list entry, so the list still has one element.
  EXPECT_EQ(mission_list(f.client)->reply.missions.size(), 1u);
  MissionPlanUpdateRequest plan;
  plan.context = "c";
  EXPECT_EQ(mission_update_plan(f.client, "m1", plan)->reply.updated, true);
  EXPECT_EQ(mission_confirm_structure(f.client, "m1", MissionConfirmRequest{true})->reply.confirmed, true);
  EXPECT_EQ(mission_resume(f.client, "m1")->reply.status, "executing");
  EXPECT_EQ(mission_pause(f.client, "m1")->reply.status, "paused");
  EXPECT_EQ(mission_cancel(f.client, "m1")->reply.status, "cancelled");
  auto chat = mission_chat(f.client, "m1", MissionChatRequest{"hi"});
  ASSERT_TRUE(chat);
  // The reply's usage names only `output_tokens`; the missing `input_tokens` and `cost_ticks` both
  // read as 0.
  EXPECT_EQ(chat->reply.usage->input_tokens, 0);
  EXPECT_EQ(chat->reply.cost_ticks, 0);

  // Only `context` was set on the plan, so it is the only member that travels.
  EXPECT_EQ(f.server.requests_to("PUT", "/tai/v1/missions/m1/plan").at(0).body, R"({"context":"c"})");
  // These three calls take no request record, yet they still send an empty JSON object with its
  // content type rather than no body.
  for (std::string action : {"resume", "pause", "cancel"}) {
    auto sent = f.server.requests_to("POST", "/tai/v1/missions/m1/" + action).at(0);
    EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(sent.header("content-type"), "application/json");
  }
}

TEST(MissionOperations, FilterTheListByAnEncodedStatus) {
  ServiceFixture f;
  // Registered without a query: the fake matches both calls below although their targets carry
  // `?status=`, and this one reply answers both.
  f.server.on("GET", "/tai/v1/missions/list", Reply::json(200, "{}"));
  ASSERT_TRUE(mission_list(f.client, "running"));
  ASSERT_TRUE(mission_list(f.client, "a&b c"));
  auto sent = f.server.requests();
  EXPECT_EQ(sent.at(0).target, "/tai/v1/missions/list?status=running");
  // A raw `&` would end the status value and start another parameter, so it becomes %26; the space
  // becomes %20, not a plus sign.
  EXPECT_EQ(sent.at(1).target, "/tai/v1/missions/list?status=a%26b%20c");
}

TEST(MissionOperations, SingleRequestsReportUndecodableRepliesAsHttpErrors) {
  ServiceFixture f;
  // A number where text is expected, and below it an empty body: both arrive with status 200 and
  // fail only in decoding.
  f.server.on("POST", "/tai/v1/missions/m1/pause", Reply::json(200, R"({"status":1})"));
  f.server.on("PUT", "/tai/v1/missions/m1/plan", Reply::json(200, ""));
  EXPECT_EQ(mission_pause(f.client, "m1").error().kind, Error::Kind::Http);
  EXPECT_EQ(mission_update_plan(f.client, "m1", {}).error().kind, Error::Kind::Http);
  // Single requests write no log line for an undecodable reply, unlike the retrying calls.
  EXPECT_TRUE(f.lines.empty());
}

TEST(MissionReplies, DecodeByTheirRules) {
  // Each row pairs a body with whether it must decode. `mission_id` is required, `status` may be
  // absent but not null, and a worker needs a `model` while its `tier` may be left out.
  const std::vector<std::pair<std::string, bool>> created = {
      {R"({"mission_id":"m"})", true},
      {R"({"status":"s"})", false},
      {R"({"mission_id":"m","status":null})", false},
      {R"({"mission_id":"m","workers":{"w":{"tier":"t"}}})", false},
      {R"({"mission_id":"m","workers":{"w":{"model":"x"}}})", true},
  };
  for (const auto& [body, ok] : created) EXPECT_EQ(records::from_text<MissionCreateResponse>(body).has_value(), ok) << body;
  // A detail requires no member, as `{}` shows, but null does not count as absent for `tasks`,
  // `approved` or `step`. A repeated key is refused, and so is a fractional tick count.
  const std::vector<std::pair<std::string, bool>> details = {
      {"{}", true},
      {R"({"tasks":null})", false},
      {R"({"approved":null})", false},
      {R"({"tasks":[{"step":null}]})", false},
      {R"({"tasks":[{"priority":9,"id":"t"}]})", true},
      {R"({"tasks":[{"id":"a","id":"b"}]})", false},
      {R"({"cost_ticks":1.5})", false},
  };
  for (const auto& [body, ok] : details) EXPECT_EQ(records::from_text<MissionDetail>(body).has_value(), ok) << body;
  EXPECT_FALSE(records::from_text<MissionChatResponse>(R"({"usage":{"input_tokens":null}})"));
  // `deleted` does accept null, so the rule on null differs from member to member.
  EXPECT_TRUE(records::from_text<MissionStatusResponse>(R"({"deleted":null})"));
}

}  // namespace
}  // namespace trellion::sdk
