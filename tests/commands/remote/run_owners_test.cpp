// Three runs side by side, each asking one question: a paired bridge device's run, a relay
// device's task and the desktop's own run. Each question goes only to its run's owner (and the
// desktop), an answer from anyone else is dropped, and a device's Stop ends only its own run; the
// kill switch ends every device's run and closes their questions. Through the real dispatch, the
// real bridge over WebSocket, a Node.js device through a loopback relay and a loopback provider.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "commands/agent/session/agent_session_fixture.h"
#include "app/tool_table.h"
#include "commands/agent/session/session_run.h"
#include "commands/remote/remote_listener.h"
#include "commands/remote_bridge/bridge_commands.h"
#include "commands/remote_bridge/remote_bridge.h"
#include "fakes/brivel_peer.h"
#include "net/websocket_client.h"
#include "support/temp_folder.h"
#include "tx_brivel_core/crypto.h"
#include "tx_brivel_core/session.h"

namespace kestrune::commands::agent::session::testing {
namespace {

using fakes::NodePeer;
using fakes::NodeRelay;
namespace bridge_ns = commands::remote_bridge;

// Every event the application emits, kept so a test can wait for one that matches.
class EventWatch {
 public:
  explicit EventWatch(shell::HeadlessShell& shell) : shell_(shell) {
    shell_.set_event_listener([this](std::string_view name, const std::string& payload) {
      std::lock_guard lock(mutex_);
      seen_.push_back({std::string(name), json::parse(payload, nullptr, false)});
      changed_.notify_all();
    });
  }
  ~EventWatch() { shell_.set_event_listener(nullptr); }
  // The first event named `name` whose payload matches, waiting for it.
  json wait(std::string_view name, const std::function<bool(const json&)>& matches, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    json found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& [seen_name, payload] : seen_)
        if (seen_name == name && matches(payload)) {
          found = payload;
          return true;
        }
      return false;
    });
    return found;
  }
  bool saw(std::string_view name, const std::function<bool(const json&)>& matches) {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(seen_, [&](const auto& event) { return event.first == name && matches(event.second); });
  }

 private:
  shell::HeadlessShell& shell_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, json>> seen_;
};

auto id_starting(std::string prefix) {
  return [prefix](const json& payload) {
    return payload.is_object() && payload.contains("requestId") && payload["requestId"].is_string() &&
           payload["requestId"].get<std::string>().starts_with(prefix);
  };
}

class RunOwners : public AgentSession {
 protected:
  static void SetUpTestSuite() {
    AgentSession::SetUpTestSuite();
    app::install_tool_table();
  }
  void SetUp() override {
    AgentSession::SetUp();
    // Questions stay open for as long as the test needs them.
    RunSettings settings = run_settings();
    settings.approval_timeout = 120s;
    set_run_settings(settings);
    reset_relay();
    app_->state->app_data_dir->set((home_ / "data").string());
    ::setenv("BRIVEL_RELAY_URL", relay_.url().c_str(), 1);
    app_->state->permission_channel->set_mode(state::PermissionMode::standard);
    // The bridge keeps its keystore under this test's HOME.
    auto created = bridge_ns::RemoteBridge::create();
    ASSERT_TRUE(created) << created.error();
    bridge_ = *created;
    auto started = bridge_ns::start_remote_bridge(bridge_, app_->shell->app(), 0, true);
    ASSERT_TRUE(started) << started.error();
    port_ = bridge_->bound_addr->get()->port;
  }
  void TearDown() override {
    bridge_ns::stop_remote_bridge(*bridge_);
    app_->state->permission_channel->set_device_courier(nullptr);
    (void)invoke("brivel_unpair", json::object());
    reset_relay();
    ::unsetenv("BRIVEL_RELAY_URL");
    AgentSession::TearDown();
  }
  static void reset_relay() {
    auto& state = *app_->state;
    remote::stop_brivel_listener(state);
    state.brivel_connected->set(false);
    state.brivel_session->set(nullptr);
    state.brivel_peer->set(nullptr);
    state.app_data_dir->set(std::nullopt);
  }
  json ok(std::string_view command, json args = json::object()) {
    auto reply = invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }

  // The relay device, paired, connected, and allowed to work in the project.
  std::unique_ptr<NodePeer> relay_device() {
    auto peer = std::make_unique<NodePeer>(relay_.url());
    auto info = ok("brivel_pair_generate");
    EXPECT_FALSE(peer->pair(info["qrJson"].get<std::string>()).empty());
    EXPECT_EQ(ok("brivel_pair_accept", {{"qrJson", peer->qr_json()}})["state"], "paired");
    EXPECT_TRUE(peer->connect());
    EXPECT_EQ(ok("brivel_connect")["state"], "connected");
    EXPECT_TRUE(peer->next("hello").is_object());
    EXPECT_TRUE(ok("brivel_set_remote_folder", {{"folder", project_}}).is_object());
    return peer;
  }
  static json relay_next(NodePeer& peer) {
    auto line = peer.next("message");
    return line.is_null() ? json() : line["message"];
  }
  // The question the relay device's task puts to it, skipping its other events.
  static json relay_question(NodePeer& peer) {
    for (;;) {
      auto message = relay_next(peer);
      if (message.is_null()) return json();
      if (message["type"] == "Event" && message["data"]["event_type"] == "agent-permission-request")
        return message["data"]["payload"];
    }
  }
  static json relay_result(NodePeer& peer) {
    for (;;) {
      auto message = relay_next(peer);
      if (message.is_null() || message["type"] == "Result") return message;
    }
  }
  // Every earlier frame of the device has been handled once its status query is answered.
  static void relay_sync(NodePeer& peer) {
    peer.send({{"type", "StatusQuery"}, {"data", json::object()}});
    for (;;) {
      auto message = relay_next(peer);
      if (message.is_null() || message["type"] == "StatusReport") return;
    }
  }
  static void relay_answer(NodePeer& peer, const json& id, bool approved) {
    peer.send({{"type", "PermissionResponse"}, {"data", {{"request_id", id}, {"approved", approved}}}});
  }

  // A device paired with the bridge under `id`, logged in.
  std::unique_ptr<net::WebSocketClient> bridge_device(const std::string& id) {
    auto client = net::WebSocketClient::connect("ws://127.0.0.1:" + std::to_string(port_), 5s);
    EXPECT_TRUE(client);
    if (!client) return nullptr;
    auto pairing = bridge_ns::get_pairing_data(*bridge_, std::nullopt);
    EXPECT_TRUE(pairing);
    (*client)->send_text(json{{"type", "pair.complete"},
                              {"payload", {{"pairingCode", pairing->pairing_code}, {"deviceId", id}, {"publicKey", "pk"}}}}
                             .dump(),
                         5s);
    EXPECT_EQ(bridge_next(**client)["type"], "pair.success");
    EXPECT_EQ(bridge_next(**client)["type"], "auth.success");
    return std::move(*client);
  }
  static json bridge_next(net::WebSocketClient& device) {
    auto message = device.receive(30s);
    return message ? json::parse(message->data) : json();
  }
  // Sends `frame` and waits for a status answer, so the frame has been handled; what else the
  // device got meanwhile comes back too.
  static std::vector<json> bridge_send(net::WebSocketClient& device, const json& frame) {
    device.send_text(frame.dump(), 5s);
    device.send_text(json{{"type", "status"}}.dump(), 5s);
    std::vector<json> got;
    for (;;) {
      auto message = bridge_next(device);
      if (message.is_null() || message["type"] == "status.response") return got;
      got.push_back(message);
    }
  }
  static void bridge_answer(net::WebSocketClient& device, const json& id, bool approved) {
    (void)bridge_send(device, {{"type", "agent.permission"}, {"payload", {{"requestId", id}, {"approved", approved}}}});
  }

  // Starts the bridge device's run as the page does: with the prompt's id from the bridge.
  std::future<shell::Reply> bridge_run(net::WebSocketClient& device, EventWatch& watch, const std::string& device_id) {
    device.send_text(json{{"type", "agent.prompt"}, {"payload", {{"prompt", "touch b_marker"}}}}.dump(), 5s);
    auto prompt = watch.wait("bridge-agent-prompt", [&](const json& p) { return p["deviceId"] == device_id; });
    EXPECT_TRUE(prompt.contains("promptId")) << prompt;
    json args = {{"request", base_request(prompt.value("prompt", ""))}, {"devicePrompt", prompt.value("promptId", "")}};
    return std::async(std::launch::async, [args] { return invoke("agent_run", args); });
  }
  std::future<json> desktop_run() {
    return std::async(std::launch::async, [this] { return run_request(base_request("touch d_marker")); });
  }
  // One tool call touching `file`, under the model's call id `call`.
  static fakes::Reply touching(const std::string& call, const std::string& file) {
    return fakes::Reply::stream({completed_stream(completed_response(
        "r-" + call, json::array({call_item(call, "execute_command", {{"command", "touch"}, {"args", {file}}})})))});
  }
  static fakes::Reply done() {
    return fakes::Reply::stream({completed_stream(completed_response("r-done", json::array({text_item("done")})))});
  }
  bool exists(const char* name) const { return std::filesystem::exists(std::filesystem::path(project_) / name); }
  static std::vector<std::string> open_questions() { return app_->state->permission_channel->pending_request_ids(); }

  NodeRelay relay_;
  std::shared_ptr<bridge_ns::RemoteBridge> bridge_;
  std::uint16_t port_ = 0;
};

TEST_F(RunOwners, EachQuestionGoesToItsOwnerAndADevicesStopEndsOnlyItsRun) {
  EventWatch watch(*app_->shell);
  // The model's replies in the order the runs ask: each run's one call, then the answers.
  fake_.on("POST", "/v1/responses",
           {touching("call_r", "r_marker"), touching("call_b", "b_marker"), touching("call_d", "d_marker"), done(),
            done(), done()});

  // The relay device's task asks; the question says whose it is, and goes to that device.
  auto relay = relay_device();
  relay->send({{"type", "Task"}, {"data", {{"task_id", "t1"}, {"prompt", "touch r_marker"}}}});
  const json relay_q = relay_question(*relay);
  ASSERT_TRUE(relay_q.is_object());
  const json relay_id = relay_q["requestId"];
  EXPECT_EQ(relay_q["owner"]["kind"], "relay") << relay_q;

  // Bridge device A's run asks; the bridge puts the question to A alone.
  auto device_a = bridge_device("A");
  auto device_b = bridge_device("B");
  ASSERT_TRUE(device_a && device_b);
  auto bridge_running = bridge_run(*device_a, watch, "A");
  const json asked_a = bridge_next(*device_a);
  ASSERT_EQ(asked_a["type"], "agent.permission_request") << asked_a;
  const json bridge_id = asked_a["payload"]["requestId"];
  EXPECT_TRUE(bridge_id.get<std::string>().starts_with("perm-call_b-")) << asked_a;
  EXPECT_EQ(asked_a["payload"]["owner"]["kind"], "bridge");
  EXPECT_EQ(asked_a["payload"]["owner"]["deviceId"], "A");

  // The desktop's run asks; its question is the desktop's.
  auto desktop_running = desktop_run();
  const json desktop_q = watch.wait("agent-permission-request", id_starting("perm-call_d-"));
  ASSERT_TRUE(desktop_q.is_object());
  const json desktop_id = desktop_q["requestId"];
  EXPECT_EQ(desktop_q["owner"]["kind"], "desktop");
  ASSERT_EQ(open_questions().size(), 3u);

  // Nobody answers another's question: every such answer is dropped and changes nothing. No
  // other device was put any of these questions.
  for (const auto& id : {relay_id, desktop_id}) {
    SCOPED_TRACE(id.dump());
    bridge_answer(*device_a, id, true);
  }
  for (const auto& id : {relay_id, bridge_id, desktop_id}) {
    SCOPED_TRACE(id.dump());
    EXPECT_EQ(bridge_send(*device_b, {{"type", "agent.permission"}, {"payload", {{"requestId", id}, {"approved", true}}}}),
              std::vector<json>{});
  }
  relay_answer(*relay, bridge_id, true);
  relay_answer(*relay, desktop_id, true);
  relay_sync(*relay);
  EXPECT_EQ(open_questions().size(), 3u);
  EXPECT_FALSE(exists("r_marker") || exists("b_marker") || exists("d_marker"));

  // Another device's Stop ends nobody's run; A's own Stop ends A's run alone, withdrawing its
  // question (the page hears it closed), and never the relay's task nor the desktop's run.
  const auto acked = bridge_send(*device_b, {{"type", "agent.cancel"}});
  ASSERT_EQ(acked.size(), 1u);
  EXPECT_EQ(acked[0]["type"], "agent.cancel.ack");
  EXPECT_EQ(open_questions().size(), 3u);
  EXPECT_EQ(app_->state->permission_channel->runs().running().size(), 3u);
  (void)bridge_send(*device_a, {{"type", "agent.cancel"}});
  auto bridge_reply = bridge_running.get();
  ASSERT_TRUE(bridge_reply.ok) << bridge_reply.json;
  EXPECT_EQ(json::parse(bridge_reply.json)["finalContent"], "Agent stopped by user.");
  EXPECT_TRUE(watch.wait("agent-permission-closed", [&](const json& p) { return p["requestId"] == bridge_id; }).is_object());
  EXPECT_FALSE(exists("b_marker"));
  EXPECT_EQ(open_questions(), (std::vector<std::string>{relay_id.get<std::string>(), desktop_id.get<std::string>()}));

  // Each owner's own answer is taken, once.
  relay_answer(*relay, relay_id, true);
  const json relay_done = relay_result(*relay);
  EXPECT_EQ(relay_done["data"]["success"], true) << relay_done;
  EXPECT_EQ(relay_done["data"]["response"], "done");
  EXPECT_TRUE(exists("r_marker"));
  auto reply = invoke("agent_permission_response", {{"response", {{"requestId", desktop_id}, {"approved", true}, {"remember", false}}}});
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(desktop_running.get()["finalContent"], "done");
  EXPECT_TRUE(exists("d_marker"));
  EXPECT_FALSE(exists("b_marker"));
  EXPECT_TRUE(open_questions().empty());
}

TEST_F(RunOwners, TheKillSwitchEndsEveryDevicesRunAndClosesItsQuestions) {
  EventWatch watch(*app_->shell);
  fake_.on("POST", "/v1/responses",
           {touching("call_r", "r_marker"), touching("call_b", "b_marker"), touching("call_d", "d_marker"), done()});
  auto relay = relay_device();
  relay->send({{"type", "Task"}, {"data", {{"task_id", "t1"}, {"prompt", "touch r_marker"}}}});
  const json relay_id = relay_question(*relay)["requestId"];
  auto device_a = bridge_device("A");
  auto device_b = bridge_device("B");
  ASSERT_TRUE(device_a && device_b);
  auto bridge_running = bridge_run(*device_a, watch, "A");
  const json bridge_id = bridge_next(*device_a)["payload"]["requestId"];
  auto desktop_running = desktop_run();
  const json desktop_id = watch.wait("agent-permission-request", id_starting("perm-call_d-"))["requestId"];
  ASSERT_EQ(open_questions().size(), 3u);

  // B's kill ends A's run and the relay's task; their questions close, the desktop's stays.
  (void)bridge_send(*device_b, {{"type", "kill"}});
  auto bridge_reply = bridge_running.get();
  ASSERT_TRUE(bridge_reply.ok) << bridge_reply.json;
  EXPECT_EQ(json::parse(bridge_reply.json)["finalContent"], "Agent stopped by user.");
  EXPECT_EQ(relay_result(*relay)["data"]["response"], "Agent stopped by user.");
  for (const auto& id : {relay_id, bridge_id}) {
    SCOPED_TRACE(id.dump());
    EXPECT_TRUE(watch.wait("agent-permission-closed", [&](const json& p) { return p["requestId"] == id; }).is_object());
  }
  EXPECT_EQ(open_questions(), std::vector<std::string>{desktop_id.get<std::string>()});
  EXPECT_FALSE(watch.saw("agent-permission-closed", [&](const json& p) { return p["requestId"] == desktop_id; }));

  // The desktop's Stop ends its own run as cancel_generation always did.
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  EXPECT_EQ(desktop_running.get()["finalContent"], "Agent stopped by user.");
  EXPECT_FALSE(exists("r_marker") || exists("b_marker") || exists("d_marker"));
  EXPECT_TRUE(open_questions().empty());
}

// A device is its pairing. A later pairing that names A's id is put none of A's questions, and
// its answer and Stop reach nothing of A's run; once the desktop removes A, A's run ends as at a
// Stop and its question closes, and a pairing made afterwards under A's id answers nothing of it.
TEST_F(RunOwners, ARemovedDevicesRunEndsAndNoLaterPairingUnderItsIdOwnsIt) {
  EventWatch watch(*app_->shell);
  fake_.on("POST", "/v1/responses", {touching("call_b", "b_marker"), done()});
  auto device_a = bridge_device("phoneA");
  ASSERT_TRUE(device_a);
  auto bridge_running = bridge_run(*device_a, watch, "phoneA");
  const json asked_a = bridge_next(*device_a);
  ASSERT_EQ(asked_a["type"], "agent.permission_request") << asked_a;
  const json bridge_id = asked_a["payload"]["requestId"];
  const json answer = {{"type", "agent.permission"}, {"payload", {{"requestId", bridge_id}, {"approved", true}}}};

  // Paired again under the same id while A is still paired: nothing of A's is this one's.
  auto same_id = bridge_device("phoneA");
  ASSERT_TRUE(same_id);
  EXPECT_EQ(bridge_send(*same_id, answer), std::vector<json>{});
  const auto acked = bridge_send(*same_id, {{"type", "agent.cancel"}});
  ASSERT_EQ(acked.size(), 1u);
  EXPECT_EQ(acked[0]["type"], "agent.cancel.ack");
  EXPECT_EQ(open_questions(), std::vector<std::string>{bridge_id.get<std::string>()});
  EXPECT_EQ(app_->state->permission_channel->runs().running().size(), 1u);

  // The desktop removes phoneA: its question is withdrawn by the time the removal returns, and
  // the run ends as at a Stop.
  ASSERT_EQ(bridge_ns::remove_paired_device(*bridge_, "phoneA", &app_->shell->app()), true);
  EXPECT_TRUE(open_questions().empty());
  auto bridge_reply = bridge_running.get();
  ASSERT_TRUE(bridge_reply.ok) << bridge_reply.json;
  EXPECT_EQ(json::parse(bridge_reply.json)["finalContent"], "Agent stopped by user.");
  EXPECT_TRUE(watch.wait("agent-permission-closed", [&](const json& p) { return p["requestId"] == bridge_id; }).is_object());

  // A device paired afterwards under the same id answers the old question to no effect.
  auto new_a = bridge_device("phoneA");
  ASSERT_TRUE(new_a);
  EXPECT_EQ(bridge_send(*new_a, answer), std::vector<json>{});
  EXPECT_FALSE(exists("b_marker"));
  EXPECT_TRUE(app_->state->permission_channel->runs().running().empty());
}

// What one run's owner approved and asked to remember lets no call of another run through: the
// relay device's task is asked about the very command bridge device A approved for its own run.
TEST_F(RunOwners, AnApprovalIsRememberedForItsOwnRunOnly) {
  app_->state->permission_channel->set_mode(state::PermissionMode::trust_session);
  EventWatch watch(*app_->shell);
  fake_.on("POST", "/v1/responses",
           {touching("call_w", "warm_up"), touching("call_b", "shared"), done(), touching("call_s", "shared"), done()});
  // The relay's task is under way (its first question open) when A's run starts.
  auto relay = relay_device();
  relay->send({{"type", "Task"}, {"data", {{"task_id", "t1"}, {"prompt", "touch"}}}});
  const json warm_up = relay_question(*relay);
  ASSERT_TRUE(warm_up.is_object());
  auto device_a = bridge_device("A");
  ASSERT_TRUE(device_a);
  auto bridge_running = bridge_run(*device_a, watch, "A");
  const json asked_a = bridge_next(*device_a);
  ASSERT_EQ(asked_a["type"], "agent.permission_request") << asked_a;
  (void)bridge_send(*device_a, {{"type", "agent.permission"},
                                {"payload", {{"requestId", asked_a["payload"]["requestId"]}, {"approved", true}, {"remember", true}}}});
  auto bridge_reply = bridge_running.get();
  ASSERT_TRUE(bridge_reply.ok) << bridge_reply.json;
  EXPECT_EQ(json::parse(bridge_reply.json)["finalContent"], "done");
  ASSERT_TRUE(exists("shared"));

  // The relay's next call is the same command: its own owner is asked about it.
  relay_answer(*relay, warm_up["requestId"], true);
  const json again = relay_question(*relay);
  ASSERT_TRUE(again.is_object());
  EXPECT_TRUE(again["requestId"].get<std::string>().starts_with("perm-call_s-")) << again;
  relay_answer(*relay, again["requestId"], false);
  EXPECT_EQ(relay_result(*relay)["data"]["response"], "done");
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
