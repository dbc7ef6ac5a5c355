// The session registry and its commands over a registered session whose bridge the test plays:
// it reads the input queue and fills the line buffer itself.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "commands/area_shell.h"
#include "commands/compute_ssh/compute_ssh_command_table.h"
#include "commands/compute_ssh/ssh_keys.h"
#include "commands/compute_ssh/ssh_session.h"
#include "support/temp_folder.h"

namespace kestrune::commands::compute_ssh {
namespace {

using nlohmann::json;

// Runs the session commands against sessions registered by hand, with no SSH connection behind
// them. A command goes through the shell to the shared manager, which finds the session by its id;
// send and resize put messages into its input queue, and output reads its line buffer. The fixture
// holds the same queue and buffer under the session's id, so a test can take messages out or put
// lines in as the bridge would. The line splitting and the queue's blocking are also tested alone,
// without a shell.
struct Sessions {
  Sessions() {
    app = testing::make_area_shell({kCommands}, [this](shell::AppHandle& handle) { handle.manage(manager); });
    app.state->app_data_dir->set(data.str());
  }
  // A session to `instance` whose queue and buffer the test holds.
  std::string add(const std::string& id, const std::string& instance) {
    queues[id] = std::make_shared<SshInputQueue>();
    buffers[id] = std::make_shared<SshOutputBuffer>();
    manager->insert(std::make_shared<SshSession>(id, instance, "name of " + id, queues[id], buffers[id]));
    return id;
  }
  shell::Reply invoke(std::string_view command, json payload = json::object()) {
    return app.invoke(command, std::move(payload));
  }

  testing::TempFolder data;
  std::shared_ptr<SshManager> manager = std::make_shared<SshManager>();
  testing::AreaShell app;
  std::map<std::string, std::shared_ptr<SshInputQueue>> queues;
  std::map<std::string, std::shared_ptr<SshOutputBuffer>> buffers;
};

TEST(SshOutputLines, ChunksSplitByTheLineRules) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  // Each chunk is split by itself, so "fil" followed by "e1\n" stays two lines. A final newline
  // adds no empty line after it, "\r" is dropped only in front of "\n", and an empty chunk adds
  // nothing.
  const Case cases[] = {
      {{"ls\r\nfile1\r\nfile2\r\n"}, {"ls", "file1", "file2"}},
      {{"fil", "e1\n"}, {"fil", "e1"}},
      {{"one\n\nlast"}, {"one", "", "last"}},
      {{"\n"}, {""}},
      {{"prompt\r"}, {"prompt\r"}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    std::deque<std::string> lines;
    for (const auto& chunk : c.chunks) append_output_lines(lines, chunk);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.chunks[0];
  }
  std::deque<std::string> lines;
  for (int i = 0; i < 150; ++i) append_output_lines(lines, "line " + std::to_string(i) + "\n");
  ASSERT_EQ(lines.size(), kBufferedLines);
  EXPECT_EQ(lines.front(), "line 50");
  EXPECT_EQ(lines.back(), "line 149");

  // One chunk of many lines keeps what the same lines one by one keep, whatever ends it and
  // however many lines it holds around the limit.
  for (const std::size_t count : {kBufferedLines - 1, kBufferedLines, kBufferedLines + 1, 3 * kBufferedLines}) {
    for (const std::string end : {"\n", "\r\n", "", "\r"}) {
      std::string chunk;
      std::deque<std::string> one_by_one = {"older"};
      for (std::size_t i = 0; i < count; ++i) {
        // Only the last line takes the ending under test; the ones before it end in "\r\n".
        const std::string line = "l" + std::to_string(i) + (i + 1 < count ? "\r\n" : end);
        chunk += line;
        append_output_lines(one_by_one, line);
      }
      std::deque<std::string> whole = {"older"};
      append_output_lines(whole, chunk);
      EXPECT_EQ(whole, one_by_one) << count << " lines ending " << end.size();
    }
  }
}

TEST(SshSessionCommands, SendResizeOutputListAndClose) {
  Sessions sessions;
  const auto id = sessions.add("s-1", "i-1");
  EXPECT_EQ(sessions.invoke("compute_ssh_send", {{"sessionId", id}, {"data", "ls\r"}}).json, "null");
  // Empty data is still queued as a message of its own and is received below.
  EXPECT_EQ(sessions.invoke("compute_ssh_send", {{"sessionId", id}, {"data", ""}}).json, "null");
  // Zero and 4294967295 are the ends of the 32-bit range, and both reach the queue unchanged.
  EXPECT_EQ(sessions.invoke("compute_ssh_resize", {{"sessionId", id}, {"cols", 0}, {"rows", 4294967295u}}).json, "null");
  auto& queue = *sessions.queues[id];
  // Messages come out in the order the commands were sent.
  EXPECT_EQ(std::get<SshData>(*queue.try_receive()).bytes, "ls\r");
  EXPECT_EQ(std::get<SshData>(*queue.try_receive()).bytes, "");
  const auto resize = std::get<SshResize>(*queue.try_receive());
  EXPECT_EQ(resize.cols, 0u);
  EXPECT_EQ(resize.rows, 4294967295u);

  append_output_lines(sessions.buffers[id]->lines, "first\r\nsecond\r\n");
  // Asking for more lines than are stored gives those there are, joined by "\n" with none at the
  // end. Asking for one gives the newest, and asking for zero gives an empty text.
  EXPECT_EQ(sessions.invoke("compute_ssh_output", {{"sessionId", id}, {"lines", 5}}).json, R"("first\nsecond")");
  EXPECT_EQ(sessions.invoke("compute_ssh_output", {{"sessionId", id}, {"lines", 1}}).json, R"("second")");
  EXPECT_EQ(sessions.invoke("compute_ssh_output", {{"sessionId", id}, {"lines", 0}}).json, R"("")");
  EXPECT_EQ(sessions.invoke("compute_ssh_list").json, R"([{"id":"s-1","name":"name of s-1","instanceId":"i-1"}])");

  for (const char* command : {"compute_ssh_send", "compute_ssh_resize", "compute_ssh_output"}) {
    // The arguments are those of all three commands together, so each command gets past its
    // argument checks and fails on the unknown id.
    const auto reply = sessions.invoke(command, {{"sessionId", "nope"}, {"data", "x"}, {"cols", 1}, {"rows", 1}, {"lines", 1}});
    EXPECT_EQ(reply.json, R"("SSH session nope not found")") << command;
  }

  // The bridge has ended: the session stays listed and readable, typing fails.
  queue.close_receiver();
  EXPECT_EQ(sessions.invoke("compute_ssh_send", {{"sessionId", id}, {"data", "x"}}).json, R"("SSH channel closed")");
  EXPECT_EQ(sessions.invoke("compute_ssh_resize", {{"sessionId", id}, {"cols", 1}, {"rows", 1}}).json,
            R"("SSH channel closed")");
  // Output reads the buffer and not the queue, so it still works after the receiver has gone.
  EXPECT_EQ(sessions.invoke("compute_ssh_output", {{"sessionId", id}, {"lines", 9}}).json, R"("first\nsecond")");
  // Closing succeeds although the queue no longer takes messages, otherwise an ended session could
  // never leave the list.
  EXPECT_EQ(sessions.invoke("compute_ssh_close", {{"sessionId", id}}).json, "null");
  EXPECT_EQ(sessions.invoke("compute_ssh_list").json, "[]");
  // Closing an id that is no longer listed is not an error.
  EXPECT_EQ(sessions.invoke("compute_ssh_close", {{"sessionId", id}}).json, "null");
}

TEST(SshSessionCommands, CloseQueuesCloseAndCleansKeysOnlyWhenAsked) {
  Sessions sessions;
  const auto dir = *compute_keys_dir(*sessions.app.state);
  // Writes all three files an instance can have, so that a cleanup which misses one is noticed.
  const auto keys_of = [&](const std::string& instance) {
    std::filesystem::create_directories(dir);
    for (const auto& suffix : {"_ed25519", "_ed25519.pub", "_host_key"}) std::ofstream(dir / (instance + suffix)) << "k";
  };
  const auto has_keys = [&](const std::string& instance) { return std::filesystem::exists(dir / (instance + "_ed25519")); };
  keys_of("i-kept");
  keys_of("i-null");
  keys_of("i-gone");
  sessions.add("kept", "i-kept");
  sessions.add("null", "i-null");
  sessions.add("gone", "i-gone");
  // Kept apart from the map, which is emptied below, so the queue can still be read after its
  // session is gone.
  auto kept_queue = sessions.queues["kept"];
  sessions.queues.clear();

  EXPECT_EQ(sessions.invoke("compute_ssh_close", {{"sessionId", "kept"}}).json, "null");
  // The close message is queued before the session lets go of the queue, so the bridge receives it
  // first and then finds the end.
  EXPECT_TRUE(std::holds_alternative<SshClose>(*kept_queue->try_receive()));
  EXPECT_TRUE(kept_queue->sender_closed_and_empty()) << "the last handle is gone: the bridge sees the end";
  // A null cleanupKeys counts as not given, so the keys stay.
  EXPECT_EQ(sessions.invoke("compute_ssh_close", {{"sessionId", "null"}, {"cleanupKeys", nullptr}}).json, "null");
  // An unknown id names no instance, so even with cleanupKeys set the reply is null and the other
  // instances keep their files.
  EXPECT_EQ(sessions.invoke("compute_ssh_close", {{"sessionId", "unknown"}, {"cleanupKeys", true}}).json, "null");
  EXPECT_TRUE(has_keys("i-kept"));
  EXPECT_TRUE(has_keys("i-null"));
  EXPECT_EQ(sessions.invoke("compute_ssh_close", {{"sessionId", "gone"}, {"cleanupKeys", true}}).json, "null");
  EXPECT_FALSE(has_keys("i-gone"));
  EXPECT_FALSE(std::filesystem::exists(dir / "i-gone_host_key")) << "its host key is forgotten too";
  EXPECT_FALSE(std::filesystem::exists(dir / "i-gone_ed25519.pub"));
}

TEST(SshSessionCommands, ArgumentsOutsideTheirRangesAreRefused) {
  Sessions sessions;
  sessions.add("s", "i");
  // Each row breaks one argument, and "key" is the name the error must mention. For example,
  // 4294967296 is one more than the largest size accepted in the test above.
  const json cases[] = {
      {{"command", "compute_ssh_resize"}, {"args", {{"sessionId", "s"}, {"cols", 4294967296ull}, {"rows", 1}}}, {"key", "cols"}},
      {{"command", "compute_ssh_resize"}, {"args", {{"sessionId", "s"}, {"cols", 1}, {"rows", -1}}}, {"key", "rows"}},
      {{"command", "compute_ssh_output"}, {"args", {{"sessionId", "s"}, {"lines", -1}}}, {"key", "lines"}},
      {{"command", "compute_ssh_output"}, {"args", {{"sessionId", "s"}, {"lines", 1.5}}}, {"key", "lines"}},
      {{"command", "compute_ssh_close"}, {"args", {{"sessionId", "s"}, {"cleanupKeys", "yes"}}}, {"key", "cleanupKeys"}},
      {{"command", "compute_ssh_send"}, {"args", {{"data", "x"}}}, {"key", "sessionId"}},
      {{"command", "compute_ssh_connect"}, {"args", {{"instanceId", "i"}, {"name", ""}, {"cols", 1}, {"rows", 1}}}, {"key", "onOutput"}},
  };
  for (const auto& c : cases) {
    const auto reply = sessions.invoke(c["command"].get<std::string>(), c["args"]);
    EXPECT_FALSE(reply.ok) << c.dump();
    EXPECT_NE(reply.json.find(c["key"].get<std::string>()), std::string::npos) << reply.json;
  }
  // The session exists and the other arguments of the refused resizes are valid, so an empty queue
  // shows that they were refused before anything was sent.
  EXPECT_FALSE(sessions.queues["s"]->try_receive()) << "nothing was queued";
}

TEST(SshInputQueue, FullQueueWaitsForRoomAndFailsOnceTheReceiverIsGone) {
  SshInputQueue queue;
  // Filling the queue up to its capacity must not block, since nothing is receiving yet.
  for (std::size_t i = 0; i < kInputQueueCapacity; ++i) ASSERT_TRUE(queue.send(SshData{"x"}));
  std::promise<bool> sent;
  // The send runs on a thread of its own because it blocks until there is room.
  std::thread waiting([&] { sent.set_value(queue.send(SshData{"last"})); });
  auto result = sent.get_future();
  // Still having no result after 50 ms is taken as waiting. Receiving one message then makes the
  // room that lets the send finish.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "the 257th waits";
  (void)queue.try_receive();
  EXPECT_TRUE(result.get());
  waiting.join();

  std::promise<bool> refused;
  // The slot just freed was taken by "last", so the queue is full again and this send cannot
  // succeed.
  std::thread blocked([&] { refused.set_value(queue.send(SshData{"more"})); });
  // The receiver may go before the other thread starts its send or while that send waits; both
  // must end in false, or the join below would hang.
  queue.close_receiver();
  EXPECT_FALSE(refused.get_future().get());
  blocked.join();
  // With the receiver gone a send fails at once, although the queue is still full.
  EXPECT_FALSE(queue.send(SshClose{}));
}

}  // namespace
}  // namespace kestrune::commands::compute_ssh
