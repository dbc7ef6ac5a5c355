#include "commands/remote_bridge/bridge_tunnel.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "process/piped_child.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::remote_bridge {
namespace {

using namespace std::chrono_literals;

TEST(TunnelUrl, TakesTheQuickTunnelAddressOutOfALine) {
  struct Case {
    const char* line;
    std::optional<std::string> url;
  } cases[] = {
      {"INF |  https://calm-river-12.trycloudflare.com  |", "https://calm-river-12.trycloudflare.com"},
      {"at \"https://a-b.trycloudflare.com\",", "https://a-b.trycloudflare.com"},
      {"|https://c.trycloudflare.com|", "https://c.trycloudflare.com"},
      {"url=\"https://a-b.trycloudflare.com\"", std::nullopt},
      {"see http://a.trycloudflare.com", std::nullopt},
      {"https://example.com only", std::nullopt},
      // The domain must end the address's host, not stand in its path or user part.
      {"INF |  https://evil.example/.trycloudflare.com  |", std::nullopt},
      {"https://evil.example/x.trycloudflare.com", std::nullopt},
      {"https://evil.example.trycloudflare.com.evil.example", std::nullopt},
      {"https://evil.example:443/.trycloudflare.com", std::nullopt},
      {"https://x.trycloudflare.com@evil.example", std::nullopt},
      {"https://evil.example@x.trycloudflare.com", std::nullopt},
      {"https://.trycloudflare.com", std::nullopt},
      {"https://a..trycloudflare.com", std::nullopt},
      {"https://x.trycloudflare.com:", std::nullopt},
      {"https://x.trycloudflare.com:44a3", std::nullopt},
      {"https://x.trycloudflare.com:443", "https://x.trycloudflare.com:443"},
      {"https://calm-river-12.trycloudflare.com/", "https://calm-river-12.trycloudflare.com/"},
      {"https://evil.example https://late-one.trycloudflare.com", "https://late-one.trycloudflare.com"},
      {"https://evil.example/.trycloudflare.com https://b.trycloudflare.com", "https://b.trycloudflare.com"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_tunnel_url(c.line), c.url);
  }
}

class Tunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.str());
    bridge = *RemoteBridge::create();
    bridge->bound_addr->set(BoundAddress{"0.0.0.0", 9849});
    // Time for a loaded machine to start the stand-in; the test of a silent one sets a short limit.
    bridge->tunnel_url_limit = 20s;
  }
  // A `cloudflared` first on PATH: answers --version, otherwise runs `body` (its pid in `pid_file`).
  void fake(const std::string& body) {
    bin.script("cloudflared", "[ \"$1\" = --version ] && exit 0\necho $$ > " + pid_file() + "\n" + body);
    env.set("PATH", bin.str() + ":" + std::getenv("PATH"));
  }
  std::string pid_file() const { return (bin.path() / "pid").string(); }
  bool child_alive() const {
    std::ifstream in(pid_file());
    int pid = 0;
    in >> pid;
    return pid > 0 && ::kill(pid, 0) == 0;
  }

  testing::TempFolder home, bin;
  testing::ScopedEnv env;
  std::shared_ptr<RemoteBridge> bridge;
};

TEST_F(Tunnel, StartsReportsAndStops) {
  fake("echo \"$@\" >&2\necho 'INF | https://quiet-lake.trycloudflare.com |' >&2\nexec sleep 60");
  EXPECT_TRUE(bridge_check_tunnel());
  auto url = bridge_start_tunnel(*bridge);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, "https://quiet-lake.trycloudflare.com");
  EXPECT_EQ(bridge_get_tunnel_url(*bridge), *url);
  EXPECT_EQ(bridge_start_tunnel(*bridge).error(), "tunnel is already running");
  EXPECT_TRUE(child_alive());
  // The exit watcher is pool work: wait_idle waits for it while the tunnel lives.
  EXPECT_FALSE(runtime::wait_idle_for(0ms));
  bridge_stop_tunnel(*bridge);
  EXPECT_FALSE(child_alive());
  EXPECT_EQ(bridge_get_tunnel_url(*bridge), std::nullopt);
  bridge_stop_tunnel(*bridge);
  runtime::wait_idle();
}

TEST_F(Tunnel, FailuresLeaveNoChild) {
  fake("echo starting >&2\nexit 3");
  EXPECT_EQ(bridge_start_tunnel(*bridge).error(), "cloudflared exited without producing a URL");
  EXPECT_FALSE(bridge->tunnel_process->get());
  fake("echo waiting >&2\nexec sleep 60");
  bridge->tunnel_url_limit = 500ms;
  EXPECT_EQ(bridge_start_tunnel(*bridge).error(), "timeout waiting for cloudflared tunnel URL (30s)");
  EXPECT_FALSE(bridge->tunnel_process->get());
  EXPECT_FALSE(child_alive());
  bridge->bound_addr->set(std::nullopt);
  EXPECT_EQ(bridge_start_tunnel(*bridge).error(), "bridge is not running \u2014 start it first");
}

TEST_F(Tunnel, AChildThatExitsClearsTheUrl) {
  fake("echo 'https://brief.trycloudflare.com' >&2\nsleep 0.3");
  auto url = bridge_start_tunnel(*bridge);
  ASSERT_TRUE(url) << url.error();
  // The watcher notices the exit; wait on its work, not on a clock.
  for (int i = 0; i < 1200 && bridge->tunnel_url->get(); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(bridge_get_tunnel_url(*bridge), std::nullopt);
  EXPECT_FALSE(bridge->tunnel_process->get());
}

TEST(TunnelSearch, NothingFoundWithoutAnyCandidate) {
  testing::TempFolder empty;
  testing::ScopedEnv env;
  env.set("PATH", empty.str()).set("HOME", empty.str());
  EXPECT_FALSE(find_cloudflared());
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge
