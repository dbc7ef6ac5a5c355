// The Joplin client, the commands and the installed note tools against a fake Web Clipper service
// on ports of the test's own, with a lower port that answers the probe as something else.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "commands/area_shell.h"
#include "commands/chat/chat_note_tools.h"
#include "commands/joplin/joplin_tool_table.h"
#include "commands/joplin/joplin_client.h"
#include "commands/joplin/joplin_command_table.h"
#include "commands/joplin/joplin_tools.h"
#include "fakes/fake_server.h"
#include "support/scoped_env.h"
#include "tools/executor.h"

namespace kestrune::commands::joplin {
namespace {

// The fake and a decoy just below it that answers the probe as something else, on ports of the
// test's own that the client is aimed at; the service's own range may be taken by a running Joplin
// or another program.
struct OwnRange {
  std::unique_ptr<fakes::FakeServer> decoy;
  std::unique_ptr<fakes::FakeServer> clipper;
};

OwnRange own_range() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto decoy = std::make_unique<fakes::FakeServer>();
    for (int port = decoy->port() + 1; port <= std::min(decoy->port() + 8, 65535); ++port) {
      // Bound before the decoy is moved: a port that is taken must leave the decoy for the next one.
      std::unique_ptr<fakes::FakeServer> clipper;
      try {
        clipper = std::make_unique<fakes::FakeServer>(port);
      } catch (const std::runtime_error&) {
        continue;
      }
      return {std::move(decoy), std::move(clipper)};
    }
  }
  throw std::runtime_error("no two loopback ports close together bind");
}

// A port of the service's own range that something accepts connections on.
std::optional<int> taken_port_of_the_range() {
  for (int port = kFirstPort; port <= kLastPort; ++port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    if (taken) return port;
  }
  return std::nullopt;
}

std::string page(const std::string& items, bool more) {
  return R"({"items":[)" + items + R"(],"has_more":)" + (more ? "true" : "false") + "}";
}

class JoplinService : public ::testing::Test {
 protected:
  JoplinService() : servers_(own_range()), clipper_(*servers_.clipper), decoy_(*servers_.decoy) {
    env_.set("KESTRUNE_JOPLIN_PORTS", std::to_string(decoy_.port()) + "-" + std::to_string(clipper_.port()));
    clipper_.on("GET", "/ping", fakes::Reply::text(200, "JoplinClipperServer"));
    decoy_.on("GET", "/ping", fakes::Reply::text(200, "{\"status\":\"ok\"}"));
  }
  ~JoplinService() override {
    for (const auto& request : decoy_.requests()) EXPECT_EQ(request.target.find("token"), std::string::npos);
    for (const auto& request : clipper_.requests_to("GET", "/ping")) EXPECT_EQ(request.target, "/ping");
  }

  OwnRange servers_;
  testing::ScopedEnv env_;
  fakes::FakeServer& clipper_;
  fakes::FakeServer& decoy_;
};

TEST_F(JoplinService, SaveFindsTheNotebookOverPagesAndCreatesWhatIsMissing) {
  clipper_.on("GET", "/folders", {fakes::Reply::json(200, page(R"({"id":"f0","title":"ai notes"})", true)),
                                  fakes::Reply::json(200, page(R"({"id":"f1","title":"AI Notes"},{"id":"f2","title":"AI Notes"})", false))});
  clipper_.on("POST", "/notes", fakes::Reply::json(200, R"({"id":"n1","title":"Plan","parent_id":"f1","extra":1})"));
  EXPECT_EQ(save_note("tok", "Plan", "body", std::nullopt),
            "Note saved to Joplin.\nTitle: Plan\nNotebook: AI Notes\nNote ID: n1");
  const auto listed = clipper_.requests_to("GET", "/folders");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].target, "/folders?token=tok&fields=id,title&page=1");
  EXPECT_EQ(listed[1].target, "/folders?token=tok&fields=id,title&page=2");
  EXPECT_TRUE(clipper_.requests_to("POST", "/folders").empty());
  const auto created = clipper_.requests_to("POST", "/notes");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(created[0].body),
            (nlohmann::json{{"title", "Plan"}, {"body", "body"}, {"parent_id", "f1"}}));

  clipper_.on("GET", "/folders", fakes::Reply::json(200, page("", false)));
  clipper_.on("POST", "/folders", fakes::Reply::json(200, R"({"id":"w","title":"Work"})"));
  clipper_.on("POST", "/notes", fakes::Reply::json(500, "disk full"));
  EXPECT_EQ(save_note("t", "x", "y", "Work"), "Failed to create note (500): disk full");
  EXPECT_EQ(nlohmann::json::parse(clipper_.requests_to("POST", "/folders").at(0).body), nlohmann::json({{"title", "Work"}}));
  clipper_.on("POST", "/folders", fakes::Reply::json(400, "no"));
  EXPECT_EQ(save_note("t", "x", "y", ""), "Failed to find/create notebook: Failed to create notebook (400): no");
  clipper_.on("POST", "/folders", fakes::Reply::json(200, R"({"id":"w"})"));
  EXPECT_EQ(save_note("t", "x", "y", "W"), "Failed to find/create notebook: Failed to parse created notebook: error decoding response body");

  // A refused token gets an error body, which is no folder page.
  clipper_.on("GET", "/folders", fakes::Reply::json(403, R"({"error":"Invalid \"token\" parameter"})"));
  EXPECT_EQ(save_note("bad", "x", "y", std::nullopt),
            "Failed to find/create notebook: Failed to parse notebooks: error decoding response body");

  // Status and headers, then half the body and a closed connection: a page that cannot be read
  // fails as undecodable, and a refusal shows what could be read of it (nothing).
  clipper_.on("GET", "/folders", fakes::Reply::json(200, page("", false)).cut());
  EXPECT_EQ(save_note("t", "x", "y", "Work"),
            "Failed to find/create notebook: Failed to parse notebooks: error decoding response body");
  clipper_.on("GET", "/folders", fakes::Reply::json(200, page("", false)));
  clipper_.on("POST", "/folders", fakes::Reply::json(200, R"({"id":"w","title":"Work"})"));
  clipper_.on("POST", "/notes", fakes::Reply::json(500, "disk full again").cut());
  EXPECT_EQ(save_note("t", "x", "y", "Work"), "Failed to create note (500): ");
}

TEST_F(JoplinService, SearchTextWithPreviews) {
  const std::string long_body = std::string(499, 'a') + "\u00e9" + "tail";
  clipper_.on("GET", "/search",
              {fakes::Reply::json(200, nlohmann::json{{"items", {{{"id", "a"}, {"title", "One"}, {"body", "line\nnext"}},
                                                                 {{"id", "b"}, {"title", "Two"}, {"body", long_body}}}},
                                                      {"has_more", true}}
                                            .dump()),
               fakes::Reply::json(200, R"({"items":[]})"), fakes::Reply::text(500, "oops"),
               fakes::Reply::json(200, R"({"notes":[]})")});
  EXPECT_EQ(search_notes("t", "fish & chips"),
            "Joplin search results for \"fish & chips\":\n\n1. **One** (id: a)\nline\nnext\n\n2. **Two** (id: b)\n" +
                std::string(499, 'a') + "\u2026\n\n");
  EXPECT_EQ(clipper_.requests_to("GET", "/search").at(0).target,
            "/search?token=t&query=fish%20%26%20chips&fields=id,title,body,parent_id,updated_time");
  EXPECT_EQ(search_notes("t", "none"), "No Joplin notes found for query: none");
  EXPECT_EQ(search_notes("t", "x"), "Joplin search returned 500: oops");
  EXPECT_EQ(search_notes("t", "x"), "Failed to parse search response: error decoding response body");
  EXPECT_EQ(preview(std::string(500, 'b')), std::string(500, 'b'));
}

// The token travels in the address; an answer that echoes it (the address it was asked) shows it
// as "***".
TEST_F(JoplinService, RefusalsHideTheEchoedToken) {
  clipper_.on("GET", "/search", fakes::Reply::text(500, "failed GET /search?token=jt-5150&query=x"));
  EXPECT_EQ(search_notes("jt-5150", "x"), "Joplin search returned 500: failed GET /search?token=***&query=x");
  clipper_.on("GET", "/folders", fakes::Reply::json(200, R"({"items":[],"has_more":false})"));
  clipper_.on("POST", "/folders", fakes::Reply::json(400, R"({"error":"token jt-5150 is read-only"})"));
  EXPECT_EQ(save_note("jt-5150", "x", "y", "Work"),
            R"(Failed to find/create notebook: Failed to create notebook (400): {"error":"token *** is read-only"})");
}

TEST_F(JoplinService, CommandsThroughTheStoredToken) {
  auto app = testing::make_area_shell({kCommands});
  EXPECT_EQ(app.invoke("joplin_ping").json,
            nlohmann::json("No Joplin API token set. Add your token in Settings \u2192 API Keys \u2192 Joplin.").dump());
  EXPECT_TRUE(clipper_.requests().empty());
  app.state->joplin_api_token->set("");  // an empty token is still a token
  EXPECT_EQ(app.invoke("joplin_ping").json, "true");

  clipper_.on("GET", "/folders", {fakes::Reply::json(200, page(R"({"id":"a","title":"A","parent_id":""})", true)),
                                  fakes::Reply::json(200, page(R"({"id":"b","title":"B"},{"id":"c","title":"C","parent_id":null})", false))});
  EXPECT_EQ(app.invoke("joplin_list_notebooks").json,
            R"([{"id":"a","title":"A","parent_id":""},{"id":"b","title":"B","parent_id":null},)"
            R"({"id":"c","title":"C","parent_id":null}])");
  EXPECT_EQ(clipper_.requests_to("GET", "/folders").at(1).target, "/folders?token=&fields=id,title,parent_id&page=2");

  clipper_.on("GET", "/search", {fakes::Reply::json(200, R"({"items":[]})"), fakes::Reply::text(500, "oops"),
                                 fakes::Reply::text(200, "<html>")});
  EXPECT_EQ(app.invoke("joplin_search", {{"query", ""}}).json, R"({"notes":[],"total":0})");
  EXPECT_EQ(app.invoke("joplin_search", {{"query", "q"}}).json, R"("Joplin search returned 500: oops")");
  EXPECT_EQ(app.invoke("joplin_search", {{"query", "q"}}).json,
            R"("Failed to parse Joplin search response: error decoding response body")");

  clipper_.on("GET", "/folders", fakes::Reply::json(200, page("", false)));
  clipper_.on("POST", "/folders", fakes::Reply::json(200, R"({"id":"ai","title":"AI Notes"})"));
  clipper_.on("POST", "/notes", fakes::Reply::json(200, R"({"id":"n","title":"T","body":"B","parent_id":"ai"})"));
  EXPECT_EQ(app.invoke("joplin_save_note", {{"title", "T"}, {"body", "B"}, {"notebook", nullptr}}).json,
            R"({"id":"n","title":"T","notebook":"AI Notes"})");
  const auto before = clipper_.requests().size();
  EXPECT_FALSE(app.invoke("joplin_save_note", {{"body", "B"}}).ok);
  EXPECT_EQ(clipper_.requests().size(), before);
  clipper_.on("GET", "/folders", fakes::Reply::json(403, R"({"error":"Invalid token"})"));
  EXPECT_EQ(app.invoke("joplin_save_note", {{"title", "T"}, {"body", "B"}}).json,
            R"("Failed to parse notebooks: error decoding response body")");
  EXPECT_EQ(app.invoke("joplin_list_notebooks").json, R"("Failed to parse notebooks: error decoding response body")");
}

TEST_F(JoplinService, InstalledIntoTheAgentAndChatTools) {
  install_joplin_tools();
  clipper_.on("GET", "/search", fakes::Reply::json(200, R"({"items":[]})"));
  clipper_.on("GET", "/folders", fakes::Reply::json(200, R"({"error":"Invalid token"})"));
  auto app = testing::make_area_shell({kCommands});
  app.state->joplin_api_token->set("tok");
  agent::tools::ToolExecutor executor;
  ASSERT_TRUE(executor.add_tools(kAgentTools));
  const agent::tools::ExecutorContext context{.app = app.shell->app_ptr()};
  EXPECT_EQ(executor.execute("joplin_search", {{"query", "x"}}, context), "No Joplin notes found for query: x");
  const auto search = chat::run_note_tool("joplin_search", {{"query", "y"}}, *app.state, app.shell->app());
  EXPECT_EQ(search, "No Joplin notes found for query: y");
  const auto save = chat::run_note_tool("joplin_save_note", {{"body", "b"}}, *app.state, app.shell->app());
  EXPECT_EQ(save, "Failed to find/create notebook: Failed to parse notebooks: error decoding response body");
  EXPECT_EQ(clipper_.requests_to("GET", "/search").at(0).target.substr(0, 17), "/search?token=tok");
  agent::executor_tools::set_joplin_service({});
  chat::set_joplin_notes({});
}

// A range where nothing answers as the service names the range it tried.
TEST_F(JoplinService, NotFoundNamesTheRangeTried) {
  env_.set("KESTRUNE_JOPLIN_PORTS", std::to_string(decoy_.port()));
  const std::string range = std::to_string(decoy_.port()) + "\u2013" + std::to_string(decoy_.port());
  EXPECT_EQ(connect("t").error(), "Joplin not found on ports " + range +
                                      ". Make sure Joplin is running and the Web Clipper service is enabled (Tools "
                                      "\u2192 Options \u2192 Web Clipper Service).");
  EXPECT_EQ(decoy_.requests_to("GET", "/ping").size(), 1u);
  EXPECT_TRUE(clipper_.requests().empty());
}

TEST(JoplinPorts, TheOverrideOrTheServicesOwnRange) {
  testing::ScopedEnv env;
  const struct {
    std::optional<std::string> value;
    int first, last;
  } cases[] = {
      {std::nullopt, 41184, 41194}, {"", 41184, 41194},      {"5000-5003", 5000, 5003}, {"6000", 6000, 6000},
      {"7-7", 7, 7},                {"9-8", 41184, 41194},   {"x", 41184, 41194},       {"5000-", 41184, 41194},
      {"-5000", 41184, 41194},      {"0-3", 41184, 41194},   {"1-65536", 41184, 41194}, {" 5000", 41184, 41194},
  };
  for (const auto& c : cases) {
    if (c.value) {
      env.set("KESTRUNE_JOPLIN_PORTS", *c.value);
    } else {
      env.unset("KESTRUNE_JOPLIN_PORTS");
    }
    const PortRange ports = clipper_ports();
    EXPECT_EQ(ports.first, c.first) << c.value.value_or("(unset)");
    EXPECT_EQ(ports.last, c.last) << c.value.value_or("(unset)");
  }
}

// The service's own range, with nothing of ours on it: only where nothing else is.
TEST(JoplinAbsent, EveryPortProbedThenNotFound) {
  testing::ScopedEnv env;
  env.unset("KESTRUNE_JOPLIN_PORTS");
  if (const auto taken = taken_port_of_the_range())
    GTEST_SKIP() << "port " << *taken << " of Joplin's range (41184-41194) is in use by another program";
  EXPECT_EQ(connect("t").error(),
            "Joplin not found on ports 41184\u201341194. Make sure Joplin is running and the Web Clipper service is "
            "enabled (Tools \u2192 Options \u2192 Web Clipper Service).");
  EXPECT_EQ(save_note("t", "a", "b", std::nullopt).substr(0, 24), "Error: Joplin not found ");
}

}  // namespace
}  // namespace kestrune::commands::joplin
