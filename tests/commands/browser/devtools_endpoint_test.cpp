// The browser's DevTools HTTP endpoint, stood in for by a loopback server: opening a page target.
#include <gtest/gtest.h>

#include "browser/chrome_launch.h"
#include "fakes/fake_server.h"

namespace kestrune::browser {
namespace {

using fakes::Reply;

TEST(DevToolsEndpoint, ANewTargetIsReadFromItsAnswer) {
  fakes::FakeServer devtools;
  devtools.on("PUT", "/json/new",
              {Reply::json(200, R"({"id":"T1","webSocketDebuggerUrl":"ws://127.0.0.1:1/devtools/page/T1"})"),
               // Status and headers, then half the body and a closed connection: the answer is
               // unreadable, which its parse step reports.
               Reply::json(200, R"({"id":"T2","webSocketDebuggerUrl":"ws://127.0.0.1:1/devtools/page/T2"})").cut(),
               Reply::json(200, R"({"id":"T3"})")});
  const DevToolsEndpoint endpoint{devtools.base_url()};
  auto opened = cdp_new_target(endpoint);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->id, "T1");
  EXPECT_EQ(opened->web_socket_url, "ws://127.0.0.1:1/devtools/page/T1");
  auto cut = cdp_new_target(endpoint);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("CDP /json/new parse: ")) << cut.error();
  EXPECT_EQ(cdp_new_target(endpoint).error(), "no webSocketDebuggerUrl in /json/new response");
}

}  // namespace
}  // namespace kestrune::browser
