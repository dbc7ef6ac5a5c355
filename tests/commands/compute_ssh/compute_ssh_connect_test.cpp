// compute_ssh_connect end to end: the instance looked up on a loopback compute service whose
// key-installation endpoint writes the user's authorized_keys, then Debian's sshd on a loopback
// port, with the page channel's messages recorded as "__channel__:<id>" events.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

#include "commands/area_shell.h"
#include "commands/compute/compute_client.h"
#include "commands/compute_ssh/compute_ssh_command_table.h"
#include "commands/compute_ssh/ssh_connection.h"
#include "commands/compute_ssh/ssh_session.h"
#include "fakes/fake_server.h"
#include "support/scoped_env.h"
#include "support/sshd_server.h"
#include "support/temp_folder.h"

namespace kestrune::commands::compute_ssh {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each test starts an sshd, skips when none can run, and builds an SshApp whose fake compute
// service answers the authorize, lookup and key-installation requests. A connect goes through the
// command table to that service, the installation handler passes the posted public key to sshd,
// and the login then goes to sshd's loopback port. What the remote shell prints returns as channel
// events, which a listener gathers under a mutex and wait_for watches for marker text. The sshd
// must be declared before the SshApp, which keeps a reference to it until its own destructor has
// run.
constexpr std::uint32_t kChannel = 11;
// The number must match the "__CHANNEL__:" argument that connect sends: 11 gives the event name
// "__channel__:11", and the listener drops events of other names.
const std::string kChannelEvent = "__channel__:" + std::to_string(kChannel);

// Holds one application with its fake service and session manager. It changes settings and an
// authorization cache that live outside the object, so the destructor puts the defaults back for
// the next test.
class SshApp {
 public:
  explicit SshApp(testing::SshdServer& sshd) : sshd_(sshd) {
    env_.set("KESTRUNE_TRELLION_AI_BASE_URL", service.base_url());
    // An authorization left from an earlier test would carry that test's computeUrl, so the cache
    // is emptied here as well as in the destructor.
    compute::reset_compute_auth_cache();
    // Starts from the current settings, so that only the port, the user and the pause differ from
    // them.
    auto settings = ssh_settings();
    settings.port = static_cast<std::uint16_t>(sshd.port());
    settings.user = sshd.user();
    // The key is in authorized_keys before the installation is answered.
    settings.key_install_pause = 0ms;
    set_ssh_settings(settings);
    // The computeUrl ends in "/c", which is why the routes in instance() begin with
    // "/c/compute/instance/". The two tokens come back in the lookup error cases, where they must
    // be masked.
    service.on("POST", "/compute/authorize",
               fakes::Reply::json(200, R"({"token":"ctok-7710","userToken":"utok-8820","computeUrl":")" + service.base_url() +
                                           R"(/c","expiresIn":3600})"));
    instance("i-1", R"({"externalIp":"127.0.0.1","status":"RUNNING"})");
    app_ = testing::make_area_shell({kCommands}, [this](shell::AppHandle& app) { app.manage(manager); });
    app_.state->app_data_dir->set(data.str());
    app_.state->tai_api_key->set("key");
    app_.shell->set_event_listener([this](std::string_view name, const std::string& payload) {
      if (name != kChannelEvent) return;
      std::lock_guard lock(mutex_);
      // The payload is a JSON string, so parsing it gives back the raw text. messages_ keeps the
      // message boundaries for the checks on the last message, while seen_ joins the text so that
      // a marker split over two messages is still found.
      messages_.push_back(json::parse(payload).get<std::string>());
      seen_ += messages_.back();
      changed_.notify_all();
    });
  }
  ~SshApp() {
    // A session that a test has already closed is no longer listed here, so the wait below goes
    // through opened_ instead.
    for (const auto& session : manager->all()) (void)invoke("compute_ssh_close", {{"sessionId", session->id()}});
    // A closed session's bridge may still be delivering output to the listener above, which
    // writes into this object: every bridge ends before it goes.
    for (const auto& session : opened_) EXPECT_TRUE(session->wait_ended(20s)) << session->id();
    set_ssh_settings(SshSettings{});
    compute::reset_compute_auth_cache();
  }

  // The instance's lookup answer, and a key installation that lets the key in.
  void instance(const std::string& id, const std::string& lookup) {
    service.on("GET", "/c/compute/instance/" + id, fakes::Reply::json(200, lookup));
    // The key is taken from the request itself, so the login succeeds only when the client offers
    // the key it has just posted.
    service.on("POST", "/c/compute/instance/" + id + "/ssh-key",
               fakes::Reply::json(200, "{}").then([this](const fakes::ReceivedRequest& request) {
                 const auto body = json::parse(request.body);
                 // The installation names the account "kestrune", while the login uses sshd.user()
                 // from the settings.
                 EXPECT_EQ(body["username"], "kestrune");
                 sshd_.write_authorized_keys(body["publicKey"].get<std::string>());
               }));
  }

  shell::Reply invoke(std::string_view command, json payload = json::object()) {
    return app_.invoke(command, std::move(payload));
  }
  // Sends the connect command and, on success, keeps a pointer to the new session. Closing removes
  // a session from the manager, and the destructor must still be able to wait for its bridge.
  shell::Reply connect(const std::string& instance_id, std::uint32_t cols = 80, std::uint32_t rows = 24) {
    auto reply = invoke("compute_ssh_connect", {{"instanceId", instance_id}, {"name", "term"}, {"cols", cols},
                                                {"rows", rows}, {"onOutput", "__CHANNEL__:" + std::to_string(kChannel)}});
    if (reply.ok) {
      if (auto session = manager->find(json::parse(reply.json)["id"].get<std::string>())) opened_.push_back(session);
    }
    return reply;
  }
  // Gives the reply's JSON as it stands: "null" when the text was queued, or a quoted error text
  // such as "SSH channel closed".
  std::string type(const std::string& id, const std::string& text) {
    return invoke("compute_ssh_send", {{"sessionId", id}, {"data", text}}).json;
  }
  // The channel's text so far once it holds `text` (or the time-out passed).
  std::string wait_for(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return seen_.find(text) != std::string::npos; });
    return seen_;
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // False for an id the manager no longer lists as well as for a time-out. To wait on a session
  // that has been closed, take its pointer before the close.
  bool wait_ended(const std::string& id) {
    auto session = manager->find(id);
    return session && session->wait_ended(20s);
  }

  fakes::FakeServer service;
  testing::TempFolder data;
  std::shared_ptr<SshManager> manager = std::make_shared<SshManager>();

 private:
  testing::SshdServer& sshd_;
  testing::ScopedEnv env_;
  testing::AreaShell app_;
  // This and the members below are destroyed before app_, whose listener uses them. The
  // destructor's wait for the bridges keeps a late message from reaching them after that.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::vector<std::shared_ptr<SshSession>> opened_;
  std::string seen_;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. It comes before the SshApp, so a skipped test never connects.
#define NEED_SSHD(sshd) \
  if (!(sshd).available()) GTEST_SKIP() << (sshd).why()

TEST(ComputeSshConnect, TypingResizingAndTheRemoteShellsEnd) {
  testing::SshdServer sshd;
  NEED_SSHD(sshd);
  SshApp ssh(sshd);
  // Columns come first here, but stty size prints rows first, so 200 by 50 is expected back as "50
  // 200".
  const auto opened = ssh.connect("i-1", 200, 50);
  ASSERT_TRUE(opened.ok) << opened.json;
  const auto info = json::parse(opened.json);
  const std::string id = info["id"];
  EXPECT_EQ(id.size(), 36u);
  // Comparing the raw text also fixes the order of the keys, which a parsed comparison would not
  // notice.
  EXPECT_EQ(opened.json, R"({"id":")" + id + R"(","name":"term","instanceId":"i-1"})");
  const auto installed = ssh.service.requests_to("POST", "/c/compute/instance/i-1/ssh-key");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_TRUE(json::parse(installed[0].body)["publicKey"].get<std::string>().ends_with(" kestrune-i-1"));

  // The terminal echoes the typed line, so the marker is written as a sum: the echo holds
  // "mark-$((6*7))" and only the shell's output holds "mark-42". By then the stty output printed
  // before it has arrived too.
  EXPECT_EQ(ssh.type(id, "stty size; echo mark-$((6*7))\r"), "null");
  EXPECT_NE(ssh.wait_for("mark-42").find("50 200"), std::string::npos);
  EXPECT_EQ(ssh.invoke("compute_ssh_resize", {{"sessionId", id}, {"cols", 100}, {"rows", 30}}).json, "null");
  ssh.type(id, "stty size; echo done-$((1+1))\r");
  const auto resized = ssh.wait_for("done-2");
  // The search starts at the first marker, so only a size printed after the resize counts.
  EXPECT_NE(resized.find("30 100", resized.find("mark-42")), std::string::npos) << resized;
  // This reads the session's line buffer, a second route for the same output beside the channel.
  const auto tail = json::parse(ssh.invoke("compute_ssh_output", {{"sessionId", id}, {"lines", 100}}).json).get<std::string>();
  EXPECT_NE(tail.find("30 100"), std::string::npos) << tail;

  // A second terminal to the same instance is a session of its own, on the same key.
  const auto second = ssh.connect("i-1");
  ASSERT_TRUE(second.ok) << second.json;
  EXPECT_EQ(json::parse(ssh.invoke("compute_ssh_list").json).size(), 2u);
  const std::string second_id = json::parse(second.json)["id"];
  // The pointer is taken before the close, because the manager cannot find the session afterwards.
  const auto second_session = ssh.manager->find(second_id);
  ASSERT_TRUE(second_session);
  EXPECT_EQ(ssh.invoke("compute_ssh_close", {{"sessionId", second_id}}).json, "null");
  // Its bridge may still be delivering what it read to the channel both share; the first
  // session's end below is to come after all of that.
  EXPECT_TRUE(second_session->wait_ended(20s));

  // Ending the shell from the remote side ends the bridge, and the marker must be the last message
  // the page gets.
  ssh.type(id, "exit\r");
  ASSERT_TRUE(ssh.wait_ended(id));
  EXPECT_EQ(ssh.messages().back(), kSshEndMarker);
  // The ended session can still be read, and the end notice must not be among its buffered lines.
  const auto after = json::parse(ssh.invoke("compute_ssh_output", {{"sessionId", id}, {"lines", 100}}).json).get<std::string>();
  EXPECT_EQ(after.find("[SSH session ended]"), std::string::npos);
  EXPECT_EQ(ssh.type(id, "ls\r"), R"("SSH channel closed")");
  EXPECT_EQ(json::parse(ssh.invoke("compute_ssh_list").json).size(), 1u) << "listed until closed";
}

// A stream of three-byte characters reaches the page in blocks that need not end on a
// character: every character arrives whole, none replaced, in order.
TEST(ComputeSshConnect, AFastStreamArrivesWholeWithItsCharactersUncut) {
  testing::SshdServer sshd;
  NEED_SSHD(sshd);
  SshApp ssh(sshd);
  const auto opened = ssh.connect("i-1");
  ASSERT_TRUE(opened.ok) << opened.json;
  const std::string id = json::parse(opened.json)["id"];
  // The command itself holds no such character, so its echo counts none. The 300,000 bytes go
  // in one write, which the terminal and the connection cut where they like.
  ssh.type(id,
           "e=$(printf '\\342\\202\\254'); s=\"$e$e$e$e$e$e$e$e$e$e\"; for i in 1 2 3 4; do "
           "s=\"$s$s$s$s$s$s$s$s$s$s\"; done; printf %s \"$s\"; echo; echo end-$((3+4))\r");
  // The marker follows the whole run, so once it is seen every character before it has been
  // delivered.
  const auto seen = ssh.wait_for("end-7");
  ASSERT_NE(seen.find("end-7"), std::string::npos);
  const std::string euro = "\xE2\x82\xAC";
  std::size_t count = 0;
  for (auto at = seen.find(euro); at != std::string::npos; at = seen.find(euro, at + euro.size())) ++count;
  // s starts with 10 characters and each of four rounds makes it ten times longer: 10 * 10^4 =
  // 100,000 characters, or 300,000 bytes at three bytes each.
  EXPECT_EQ(count, 100000u);
  // These bytes are U+FFFD, the character a decoder puts in place of a broken sequence.
  EXPECT_EQ(seen.find("\xEF\xBF\xBD"), std::string::npos) << "a character was cut";
  std::string run;
  for (int i = 0; i < 100000; ++i) run += euro;
  // The count alone would also pass with other text between the characters, so the run is compared
  // as a whole.
  EXPECT_EQ(seen.compare(seen.find(euro), run.size(), run), 0) << "the characters arrive in one unbroken run";
}

TEST(ComputeSshConnect, AServerThatDiesEndsTheSessionAsEofWould) {
  testing::SshdServer sshd;
  NEED_SSHD(sshd);
  SshApp ssh(sshd);
  const auto opened = ssh.connect("i-1");
  ASSERT_TRUE(opened.ok) << opened.json;
  const std::string id = json::parse(opened.json)["id"];
  ssh.type(id, "echo up-$((2+2))\r");
  // Waiting for the output shows that the session is up and its bridge is running before the
  // server is stopped.
  ssh.wait_for("up-4");
  sshd.stop();
  ASSERT_TRUE(ssh.wait_ended(id));
  EXPECT_EQ(ssh.messages().back(), kSshEndMarker);
  EXPECT_EQ(ssh.type(id, "x"), R"("SSH channel closed")");
}

TEST(ComputeSshConnect, HostKeysAreTrustedFirstAndHeldToAfterwards) {
  testing::SshdServer sshd;
  NEED_SSHD(sshd);
  SshApp ssh(sshd);
  const auto first = ssh.connect("i-1");
  ASSERT_TRUE(first.ok) << first.json;
  // Closed without cleanupKeys, so the stored host key stays for the next connect to compare with.
  EXPECT_EQ(ssh.invoke("compute_ssh_close", {{"sessionId", json::parse(first.json)["id"]}}).json, "null");
  const auto stored = ssh.data.path() / ".kestrune" / "compute" / "ssh" / "i-1_host_key";
  struct stat mode {};
  ASSERT_EQ(::stat(stored.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
  ASSERT_TRUE(ssh.connect("i-1").ok) << "the same key again";

  sshd.restart_with_host_key("other_host_key");
  const auto swapped = ssh.connect("i-1");
  EXPECT_FALSE(swapped.ok);
  EXPECT_EQ(json::parse(swapped.json).get<std::string>(), "SSH connect failed: Unknown server key") << swapped.json;

  // Cleaning up the instance's keys forgets its host key: the next connect trusts the new one.
  for (const auto& session : ssh.manager->all()) {
    (void)ssh.invoke("compute_ssh_close", {{"sessionId", session->id()}, {"cleanupKeys", true}});
  }
  EXPECT_FALSE(std::filesystem::exists(stored));
  // The cleanup took the key pair as well, so this connect also makes and installs a new one.
  EXPECT_TRUE(ssh.connect("i-1").ok);
}

TEST(ComputeSshConnect, ARefusedTerminalStillGivesASession) {
  testing::SshdServer sshd("PermitTTY no\n");
  NEED_SSHD(sshd);
  SshApp ssh(sshd);
  const auto opened = ssh.connect("i-1");
  ASSERT_TRUE(opened.ok) << opened.json;
  // Ends in a line feed, not the carriage return used elsewhere: without a terminal nothing turns
  // "\r" into the "\n" the shell reads.
  ssh.type(json::parse(opened.json)["id"], "echo no-tty-$((3*5))\n");
  EXPECT_NE(ssh.wait_for("no-tty-15").find("no-tty-15"), std::string::npos) << "the shell runs without a terminal";
}

TEST(ComputeSshConnect, ARefusedKeyAndTheLookupsTexts) {
  testing::SshdServer sshd;
  NEED_SSHD(sshd);
  SshApp ssh(sshd);
  // Replaces the handler that writes authorized_keys, so sshd never learns the key. The failed
  // installation does not stop the connect, and the error comes from the login that follows.
  ssh.service.on("POST", "/c/compute/instance/i-1/ssh-key", fakes::Reply::json(500, R"({"error":"boom"})"));
  EXPECT_EQ(ssh.connect("i-1").json, R"("SSH authentication rejected by server")");

  struct Case {
    fakes::Reply lookup;
    std::string error;
  };
  const std::string no_ip = "Instance has no external IP \u2014 is it running?";
  // A missing, null, non-string or empty externalIp all count as no address and give the same
  // text.
  const Case cases[] = {
      {fakes::Reply::text(404, "not found"), "Instance lookup failed 404: not found"},
      {fakes::Reply::text(503, ""), "Instance lookup failed 503: "},
      // The service's words, never its raw body: the request's tokens it echoes are hidden.
      {fakes::Reply::json(403, R"({"error":"ctok-7710 for utok-8820 is not this instance's","id":"ctok-7710"})"),
       "Instance lookup failed 403: *** for *** is not this instance's"},
      {fakes::Reply::text(401, "bad token ctok-7710"), "Instance lookup failed 401: bad token ***"},
      // A page where JSON was expected: its status and that it was not understood, whole.
      {fakes::Reply::text(200, "<html>"), "Parse: 200 OK: the answer was not understood (an HTML page)"},
      {fakes::Reply::text(200, "{\"externalIp\":"), "Parse: 200 OK: the answer was not understood (not JSON)"},
      {fakes::Reply::json(200, R"({"status":"STOPPED"})"), no_ip},
      {fakes::Reply::json(200, R"({"externalIp":null})"), no_ip},
      {fakes::Reply::json(200, R"({"externalIp":10})"), no_ip},
      {fakes::Reply::json(200, R"({"externalIp":""})"), no_ip},
  };
  for (const auto& c : cases) {
    ssh.service.on("GET", "/c/compute/instance/i-2", c.lookup);
    const auto error = json::parse(ssh.connect("i-2").json).get<std::string>();
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    // The other texts are checked by their beginning only. These must match to the end, so that no
    // part of the answer's body can follow unnoticed.
    if (c.error.starts_with("Parse: ")) {
      EXPECT_EQ(error, c.error);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(ssh.data.path() / ".kestrune" / "compute" / "ssh" / "i-2_ed25519"))
      << "no key is made for an instance that cannot be reached";
  // A failed lookup ends the connect before the key work, so neither a key file nor an
  // installation request may exist after all the cases.
  EXPECT_TRUE(ssh.service.requests_to("POST", "/c/compute/instance/i-2/ssh-key").empty());
  EXPECT_EQ(ssh.invoke("compute_ssh_list").json, "[]");

  // Names under .invalid are reserved and never resolve, so the connect fails at the name and not
  // at a port.
  ssh.instance("i-3", R"({"externalIp":"no-such-host.invalid"})");
  const auto unresolved = json::parse(ssh.connect("i-3").json).get<std::string>();
  EXPECT_TRUE(unresolved.starts_with("SSH connect failed: ")) << unresolved;
  EXPECT_GT(unresolved.size(), std::string("SSH connect failed: ").size()) << "the library's text follows";
}

}  // namespace
}  // namespace kestrune::commands::compute_ssh
