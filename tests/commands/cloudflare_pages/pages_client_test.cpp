// The Pages client against a loopback Cloudflare API v4: the answer check, the four project and
// deployment calls, and the two records' reading and writing.
#include <gtest/gtest.h>

#include "commands/cloudflare_pages/cf_client.h"
#include "fakes/fake_server.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

const std::string kProjects = "/client/v4/accounts/acct/pages/projects";

CfClient client_for(const fakes::FakeServer& server) {
  return CfClient("cf-token", "acct", server.base_url() + "/client/v4");
}

TEST(CfCheckResponse, StatusTextsAndMessages) {
  struct Case {
    int status;
    std::string body;
    std::string expected;  // "ok" when the body comes back
  };
  const Case cases[] = {
      {200, R"({"success":true,"errors":[{"message":"ignored"}],"result":[]})", "ok"},
      {200, R"({"result":[]})", "ok"},
      // An answer that says it failed is a failure whatever its status.
      {200, R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}],"result":[]})",
       "Cloudflare API error (200 OK): Authentication error"},
      {201, R"({"success":false})", "Cloudflare API error (201 Created): 201 Created"},
      {404, R"({"errors":[{"code":1,"message":"Project not found"}]})",
       "Cloudflare API error (404 Not Found): Project not found"},
      {400, R"({"errors":[{"message":"A"},{"code":2},{"message":"B"}]})", "Cloudflare API error (400 Bad Request): A; B"},
      {403, R"({"errors":[{"code":2},{"message":7}]})", "Cloudflare API error (403 Forbidden): "},
      {500, R"({"success":false})", "Cloudflare API error (500 Internal Server Error): 500 Internal Server Error"},
      {599, R"({"errors":"none"})", "Cloudflare API error (599 <unknown status code>): 599 <unknown status code>"},
      {502, "<html>Bad gateway</html>", "CF response parse error: error decoding response body"},
      {200, "", "CF response parse error: error decoding response body"},
      // Every answer is an envelope object: JSON of another shape holds no result.
      {200, "[]", "CF response parse error: 200 OK: the answer was not understood (unexpected JSON)"},
      {200, "null", "CF response parse error: 200 OK: the answer was not understood (unexpected JSON)"},
      {200, R"("ok")", "CF response parse error: 200 OK: the answer was not understood (unexpected JSON)"},
      {200, "42", "CF response parse error: 200 OK: the answer was not understood (unexpected JSON)"},
  };
  for (const auto& c : cases) {
    const auto checked = check_response(net::Response{.status = c.status, .body = c.body});
    if (c.expected == "ok") {
      ASSERT_TRUE(checked) << c.body;
      EXPECT_EQ(*checked, nlohmann::json::parse(c.body));
    } else {
      ASSERT_FALSE(checked) << c.body;
      EXPECT_EQ(checked.error(), c.expected);
    }
  }
}

TEST(CfClientCalls, ProjectsDeploymentsAndRefusals) {
  fakes::FakeServer cf;
  cf.on("GET", kProjects, fakes::Reply::json(200, R"({"success":true,"result":[
      {"name":"blog","subdomain":"blog-1x","domains":["a.org",3,null,"b.org"],"production_branch":"",
       "created_on":"2026-01-01T00:00:00Z","extra":{"x":1}},
      {"subdomain":"nameless"}, 5, {"name":7},
      {"name":"shop"}]})"));
  cf.on("POST", kProjects, fakes::Reply::json(200, R"({"success":true,"result":{"subdomain":"new-1",
      "production_branch":"ignored","created_on":"2026-03-03T00:00:00Z"}})"));
  cf.on("DELETE", kProjects + "/shop", fakes::Reply::json(200, R"({"result":null})"));
  cf.on("DELETE", kProjects + "/gone", fakes::Reply::json(404, R"({"errors":[{"message":"Project not found"}]})"));
  cf.on("GET", kProjects + "/blog/deployments", fakes::Reply::json(200, R"({"result":[
      {"id":"d1","url":"https://d1.blog.pages.dev","environment":"production",
       "deployment_trigger":{"type":"ad_hoc","metadata":{"branch":"main"}},"created_on":"2026-01-02T00:00:00Z",
       "modified_on":null,"latest_stage":{"name":"deploy","status":"success","log":[1,[2]]}},
      {"id":"d2"}, {"id":"d3","url":"https://d3","environment":3}, {"id":"d4","url":"https://d4","environment":null},
      "text", ["d5","https://d5","",null,null,null,null], ["d6","https://d6"]]})"));
  cf.on("GET", kProjects + "/none/deployments", fakes::Reply::json(200, R"({"result":{"id":"x"}})"));
  const auto client = client_for(cf);

  auto projects = list_projects(client);
  ASSERT_TRUE(projects) << projects.error();
  EXPECT_EQ(records::to_text(*projects),
            R"([{"name":"blog","subdomain":"blog-1x","domains":["a.org","b.org"],"productionBranch":"",)"
            R"("createdOn":"2026-01-01T00:00:00Z"},{"name":"shop","subdomain":"","domains":[],)"
            R"("productionBranch":"main","createdOn":null}])");

  auto created = create_project(client, "new site", "dev");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(records::to_text(*created), R"({"name":"new site","subdomain":"new-1","domains":[],)"
                                        R"("productionBranch":"dev","createdOn":"2026-03-03T00:00:00Z"})");
  const auto posted = cf.requests_to("POST", kProjects);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(posted[0].body), (nlohmann::json{{"name", "new site"}, {"production_branch", "dev"}}));

  EXPECT_TRUE(delete_project(client, "shop"));
  EXPECT_EQ(delete_project(client, "gone").error(), "CF delete project 404 Not Found: Project not found");

  auto deployments = list_deployments(client, "blog");
  ASSERT_TRUE(deployments) << deployments.error();
  EXPECT_EQ(records::to_text(*deployments),
            R"([{"id":"d1","url":"https://d1.blog.pages.dev","environment":"production",)"
            R"("deploymentTrigger":{"metadata":{"branch":"main"},"type":"ad_hoc"},"createdOn":"2026-01-02T00:00:00Z",)"
            R"("modifiedOn":null,"latestStage":{"log":[1,[2]],"name":"deploy","status":"success"}},)"
            R"({"id":"d5","url":"https://d5","environment":"","deploymentTrigger":null,"createdOn":null,)"
            R"("modifiedOn":null,"latestStage":null}])");  // d6's array stops before its times: left out
  auto none = list_deployments(client, "none");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // One deployment that is not the record: the answer was not understood, never the decoder's words.
  cf.on("GET", kProjects + "/blog/deployments/d3",
        fakes::Reply::json(200, R"({"result":{"id":"d3","environment":3}})"));
  EXPECT_EQ(get_deployment(client, "blog", "d3").error(),
            "CF parse deployment: the answer was not understood (unexpected JSON)");

  // Status and headers, then half the body and a closed connection: the parse, which comes before
  // the status, fails (also for a 200 that says it failed, known only once read); a delete that
  // succeeded reads no body.
  cf.on("GET", kProjects + "/cut/deployments",
        {fakes::Reply::json(200, R"({"result":[{"id":"d1"}]})").cut(),
         fakes::Reply::json(404, R"({"errors":[{"message":"gone"}]})").cut(),
         fakes::Reply::json(200, R"({"success":false,"errors":[{"message":"token cf-token is not valid"}]})").cut()});
  for (int cut = 0; cut < 3; ++cut)
    EXPECT_EQ(list_deployments(client, "cut").error(), "CF response parse error: error decoding response body");
  cf.on("DELETE", kProjects + "/cut", fakes::Reply::json(200, R"({"result":{"id":"cut"}})").cut());
  EXPECT_TRUE(delete_project(client, "cut"));

  for (const auto& request : cf.requests()) EXPECT_EQ(request.header("Authorization"), "Bearer cf-token");
  EXPECT_EQ(CfClient("t", "a/b", "https://api").url(project_path("x y")), "https://api/accounts/a%2Fb/pages/projects/x%20y");

  const CfClient nowhere("t", "a", "http://127.0.0.1:1/client/v4");
  EXPECT_TRUE(list_projects(nowhere).error().starts_with("CF list projects: "));
  EXPECT_TRUE(create_project(nowhere, "p", "main").error().starts_with("CF create project: "));
  EXPECT_TRUE(delete_project(nowhere, "p").error().starts_with("CF delete project: "));
  EXPECT_TRUE(list_deployments(nowhere, "p").error().starts_with("CF list deployments: "));
}

// Every call of the client shows Cloudflare's messages with the API token hidden wherever the
// answer echoes it, never a raw body; a list whose answer says it failed is that failure, not an
// empty list.
TEST(CfClientCalls, RefusalsHideTheTokenAndFailedAnswersFail) {
  const std::string echoed = R"({"success":false,"errors":[{"code":10000,"message":"token cf-token is not valid"}],)"
                             R"("messages":[],"result":null,"echo":"cf-token"})";
  const std::string failed = R"({"success":false,"errors":[{"code":8000000,"message":"An unknown error occured"}],)"
                             R"("result":[]})";
  struct Case {
    const char* name;
    fakes::Reply reply;
    std::string list, create, remove, deployments;
  };
  const Case cases[] = {
      {"refused, the token echoed", fakes::Reply::json(401, echoed),
       "Cloudflare API error (401 Unauthorized): token *** is not valid",
       "Cloudflare API error (401 Unauthorized): token *** is not valid",
       "CF delete project 401 Unauthorized: token *** is not valid",
       "Cloudflare API error (401 Unauthorized): token *** is not valid"},
      {"a 200 that says it failed", fakes::Reply::json(200, failed),
       "Cloudflare API error (200 OK): An unknown error occured",
       "Cloudflare API error (200 OK): An unknown error occured", "",
       "Cloudflare API error (200 OK): An unknown error occured"},
      {"refused in plain text", fakes::Reply::text(403, "denied for cf-token"),
       "CF response parse error: error decoding response body", "CF response parse error: error decoding response body",
       "CF delete project 403 Forbidden: denied for ***", "CF response parse error: error decoding response body"},
      {"refused saying nothing", fakes::Reply::json(500, R"({"echo":"cf-token"})"),
       "Cloudflare API error (500 Internal Server Error): 500 Internal Server Error",
       "Cloudflare API error (500 Internal Server Error): 500 Internal Server Error",
       "CF delete project 500 Internal Server Error: ",
       "Cloudflare API error (500 Internal Server Error): 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeServer cf;
    cf.on("GET", kProjects, c.reply);
    cf.on("POST", kProjects, c.reply);
    cf.on("DELETE", kProjects + "/p", c.reply);
    cf.on("GET", kProjects + "/p/deployments", c.reply);
    const auto client = client_for(cf);
    const auto listed = list_projects(client);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), c.list);
    const auto created = create_project(client, "p", "main");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), c.create);
    const auto removed = delete_project(client, "p");
    EXPECT_EQ(removed ? std::string() : removed.error(), c.remove);  // a 2xx delete reads no body
    const auto deployments = list_deployments(client, "p");
    ASSERT_FALSE(deployments);
    EXPECT_EQ(deployments.error(), c.deployments);
  }
  // The secrets of the answer check are whatever the caller names.
  EXPECT_EQ(check_response(net::Response{.status = 400, .body = R"({"errors":[{"message":"a-b c"}]})"}, {"a-b", "c"})
                .error(),
            "Cloudflare API error (400 Bad Request): *** ***");
}

TEST(CfRecords, DeploymentReadingErrorsAndArrayForm) {
  EXPECT_EQ(read_deployment(nullptr).error().find("struct CfDeployment") != std::string::npos, true);
  EXPECT_NE(read_deployment({{"url", "u"}}).error().find("missing field `id`"), std::string::npos);
  EXPECT_NE(read_deployment({{"id", "i"}, {"url", "u"}, {"environment", nullptr}}).error().find("a string"),
            std::string::npos);
  // The array form, whole.
  auto array = read_deployment(nlohmann::json::parse(R"(["i","u","preview",{"a":1},null,"m",null])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->environment, "preview");
  EXPECT_EQ(array->modified_on, "m");
  // The times are optional, not defaulted: the array holds them (null when absent), and only
  // `latestStage` after them may be left out.
  auto short_array = read_deployment(nlohmann::json::array({"i", "u", "preview", nullptr, nullptr, nullptr}));
  ASSERT_TRUE(short_array) << short_array.error();
  EXPECT_FALSE(short_array->created_on);
  EXPECT_TRUE(short_array->latest_stage.is_null());
  for (const auto& shorter : {nlohmann::json::array({"i", "u", "preview"}), nlohmann::json::array({"i", "u", "e", 1, "c"})}) {
    auto refused = read_deployment(shorter);
    ASSERT_FALSE(refused) << shorter;
    EXPECT_NE(refused.error().find("invalid length " + std::to_string(shorter.size() < 4 ? 4 : 5) +
                                   ", expected struct CfDeployment with 7 elements"),
              std::string::npos)
        << refused.error();
  }
  EXPECT_FALSE(read_deployment(nlohmann::json::array({"i"})));
  EXPECT_FALSE(parse_pages_project(nlohmann::json::array({"name"})));
}

}  // namespace
}  // namespace kestrune::commands::cloudflare_pages
