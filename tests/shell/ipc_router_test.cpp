/*
 * JSON text from a page goes through the shell's router to a handler and comes back as a reply
 * under the message's id. Most tests build a headless shell with a small handler, feed the router
 * raw messages with the address of the page, and compare the collected replies. They cover
 * malformed text, messages held and released, and refusals by origin or by an authority. The
 * replies are read straight after the calls, so the handler has to answer before handle_message or
 * release_messages returns.
 */
#include "shell/ipc_router.h"

#include <gtest/gtest.h>

#include <mutex>

#include "db/support/log_capture.h"
#include "shell/headless_shell.h"

namespace kestrune::shell {
namespace {

struct Delivered {
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, Reply>> replies;
};

// The one handler answers echo and returns false for other names, which passes the call on. With
// no further handler to take it, such a call ends as "Command nope not found".
std::unique_ptr<HeadlessShell> echo_shell() {
  AppBuilder builder;
  builder.handler([](Call& call) {
    if (call.command != "echo") return false;
    // std::get throws when the payload is not held as JSON, so this handler suits JSON calls only.
    // A message without a payload arrives as an empty object, which is why id 2 is answered with
    // {}.
    call.answer(Reply::success(std::get<nlohmann::json>(call.payload).dump()));
    return true;
  });
  return std::move(*HeadlessShell::build(std::move(builder), ShellContext{}));
}

TEST(IpcRouter, MessagesFromThePageAreAnsweredByIdOrDropped) {
  auto shell = echo_shell();
  Delivered delivered;
  auto deliver = [&](std::uint64_t id, const Reply& reply) {
    std::lock_guard lock(delivered.mutex);
    delivered.replies.emplace_back(id, reply);
  };
  const CallOrigin page{"main", "kestrune://localhost/index.html"};
  // Fifteen texts go in and ten replies come out. A fault is answered when the text still yields
  // an unsigned id; the five texts without one get no reply.
  const char* messages[] = {
      R"({"id":1,"cmd":"echo","payload":{"a":1}})",
      R"({"id":2,"cmd":"echo"})",
      R"({"id":3,"payload":{}})",
      R"({"id":4,"cmd":7})",
      R"({"id":5,"cmd":"nope"})",
      R"({"cmd":"echo"})",          // no id: nobody to answer
      R"({"id":-1,"cmd":"echo"})",  // not an id
      R"([1,2,3])",
      "{\"id\":6,\"cmd\":\"echo\",\"payload\":\"\xff\"}",  // invalid UTF-8: not JSON
      "",
      "{\"id\":",
      R"({"id":7,"cmd":"echo","payload":{"a":"ok","b":"\udfff"}})",  // a lone surrogate, as JSON.stringify writes it
      R"({"id":8,"cmd":"ech\udfff","payload":{}})",
      R"({"id":9,"cmd":"echo","payload":{"a":[1,2}})",
      R"({"id":10,"cmd":"echo","payload":{}} trailing)",
  };
  for (const char* message : messages) shell->router().handle_message(message, page, deliver);

  std::map<std::uint64_t, std::string> by_id;
  for (const auto& [id, reply] : delivered.replies) {
    // emplace gives false for a key already present, so a second reply to the same id fails here
    // instead of being lost in the map.
    EXPECT_TRUE(by_id.emplace(id, (reply.ok ? "ok " : "err ") + reply.json).second);
  }
  // Columns count bytes from 1. In id 6, 32 bytes run up to the payload's opening quote, so the
  // bad byte is at 33; in id 9 the brace that should have been a bracket is at 41. A fault inside
  // the payload can be reported under its argument, as for ids 7 and 9, but invalid UTF-8 there
  // makes the whole message invalid.
  EXPECT_EQ(by_id, (std::map<std::uint64_t, std::string>{
                       {1, R"(ok {"a":1})"},
                       {2, "ok {}"},
                       {3, R"(err "invalid message: missing command name")"},
                       {4, R"(err "invalid message: missing command name")"},
                       {5, R"(err "Command nope not found")"},
                       {6, R"(err "invalid message: invalid unicode code point at line 1 column 33")"},
                       {7, R"(err "invalid args `b` for command `echo`: lone leading surrogate in hex escape at line 1 column 52")"},
                       {8, R"(err "invalid message: lone leading surrogate in hex escape at line 1 column 24")"},
                       {9, R"(err "invalid args `a` for command `echo`: expected `,` or `]` at line 1 column 41")"},
                       {10, R"(err "invalid message: trailing characters at line 1 column 37")"},
                   }));
}

// A foreign page chooses the command name: the log shows a short escaped excerpt of it, and a
// flood of such messages writes few lines.
TEST(IpcRouter, HeldMessagesWaitAndAreHandledInTheirOrderOnRelease) {
  auto shell = echo_shell();
  Delivered delivered;
  auto deliver = [&](std::uint64_t id, const Reply& reply) {
    std::lock_guard lock(delivered.mutex);
    delivered.replies.emplace_back(id, reply);
  };
  const CallOrigin page{"main", "kestrune://localhost/index.html"};
  shell->router().hold_messages();
  {
    // The router keeps its own copy: the page's text is gone once the message is handed over.
    std::string first = R"({"id":1,"cmd":"echo","payload":{"n":1}})";
    shell->router().handle_message(first, page, deliver);
    first.assign(first.size(), 'x');
  }
  shell->router().handle_message(R"({"id":2,"cmd":"echo","payload":{"n":2}})", page, deliver);
  EXPECT_TRUE(delivered.replies.empty());

  shell->router().release_messages();
  // This message comes after the release, so the two held ones must already be answered by then
  // for the order 1, 2, 3 to hold.
  shell->router().handle_message(R"({"id":3,"cmd":"echo","payload":{"n":3}})", page, deliver);
  std::vector<std::uint64_t> order;
  for (const auto& [id, reply] : delivered.replies) {
    EXPECT_TRUE(reply.ok) << reply.json;
    order.push_back(id);
  }
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3}));
}

// While the set-up step runs, only well-formed calls of the commands that need nothing it makes
// go ahead; the rest keep waiting, in their order, whatever goes past them.
TEST(IpcRouter, CallsNeedingNoSetUpGoAheadOfTheHeldOnes) {
  AppBuilder builder;
  builder.handler([](Call& call) {
    if (call.command != "echo" && call.command != "catalogue") return false;
    call.answer(Reply::success(std::get<nlohmann::json>(call.payload).dump()));
    return true;
  });
  auto shell = std::move(*HeadlessShell::build(std::move(builder), ShellContext{}));
  std::vector<std::pair<std::uint64_t, std::string>> replies;
  auto deliver = [&](std::uint64_t id, const Reply& reply) {
    replies.emplace_back(id, (reply.ok ? "ok " : "err ") + reply.json);
  };
  const CallOrigin page{"main", "kestrune://localhost/index.html"};
  const CallOrigin foreign{"main", "https://elsewhere.example/"};
  // The filter gets the command's name and returns true for a call that may pass the hold. It
  // compares the whole name, so "catalogu" waits like echo does.
  shell->router().hold_messages([](std::string_view command) { return command == "catalogue"; });
  const struct {
    const char* text;
    const CallOrigin& origin;
  } messages[] = {
      {R"({"id":1,"cmd":"echo","payload":{"n":1}})", page},
      {R"({"id":2,"cmd":"catalogue","payload":{"n":2}})", page},
      {R"({"id":3,"cmd":"catalogue","payload":{"a":[1,2}})", page},  // a fault: waits
      {R"({"id":4,"cmd":"catalogue"})", foreign},                   // refused at once
      {R"({"cmd":"catalogue"})", page},                              // nobody to answer: waits, then dropped
      {R"({"id":6,"cmd":"catalogu"})", page},
      {R"({"id":7,"cmd":"echo","payload":{"n":7}})", page},
      {R"({"id":8,"cmd":"catalogue"})", page},
  };
  for (const auto& message : messages) shell->router().handle_message(message.text, message.origin, deliver);
  // Ids 2 and 8 overtake 1, 3, 6 and 7, which stay held. Id 4 is refused for its origin even
  // though the filter would let its command through.
  EXPECT_EQ(replies, (std::vector<std::pair<std::uint64_t, std::string>>{
                         {2, R"(ok {"n":2})"},
                         {4, R"(err "Command catalogue not allowed by ACL")"},
                         {8, "ok {}"},
                     }));

  // The list is emptied so that the next comparison holds only what the release and the later call
  // bring.
  replies.clear();
  shell->router().release_messages();
  shell->router().handle_message(R"({"id":9,"cmd":"echo"})", page, deliver);
  // The held calls come out in arrival order, with id 9 behind them. Id 3 gets its fault only now,
  // at byte 46, where the array is closed by a brace.
  EXPECT_EQ(replies, (std::vector<std::pair<std::uint64_t, std::string>>{
                         {1, R"(ok {"n":1})"},
                         {3, R"(err "invalid args `a` for command `catalogue`: expected `,` or `]` at line 1 column 46")"},
                         {6, R"(err "Command catalogu not found")"},
                         {7, R"(ok {"n":7})"},
                         {9, "ok {}"},
                     }));

  // A later hold without a filter keeps every call.
  replies.clear();
  shell->router().hold_messages();
  shell->router().handle_message(R"({"id":10,"cmd":"catalogue"})", page, deliver);
  EXPECT_TRUE(replies.empty());
  shell->router().release_messages();
  EXPECT_EQ(replies, (std::vector<std::pair<std::uint64_t, std::string>>{{10, "ok {}"}}));
}

TEST(IpcRouter, RefusalsOfForeignPagesAreLoggedBoundedAndSparingly) {
  auto shell = echo_shell();
  const CallOrigin foreign{"main", "https://elsewhere.example/"};
  // Building the text with dump escapes the line breaks in the name, so the message stays valid
  // JSON and is refused for its origin, not for its form.
  auto message = [](const std::string& name) {
    return nlohmann::json{{"id", 1}, {"cmd", name}, {"payload", nlohmann::json::object()}}.dump();
  };
  // The text before the run of x is 26 bytes long, and with 1048576 more the name has the 1048602
  // bytes given in the log line.
  const std::string forged = "echo\n[shell] forged line\r\n" + std::string(1 << 20, 'x');
  db::testing::LogCapture log;
  std::vector<Reply> replies;
  auto keep = [&](std::uint64_t, const Reply& reply) { replies.push_back(reply); };
  shell->router().handle_message(message(forged), foreign, keep);
  for (int i = 0; i < 5000; ++i) shell->router().handle_message(message("echo\n"), foreign, keep);

  // Each of the 1 + 5000 messages gets its reply; only the log lines are limited, to 25 at most.
  ASSERT_EQ(replies.size(), 5001u);
  // The reply carries the full name back to the page, while the log line shows just its beginning.
  EXPECT_EQ(nlohmann::json::parse(replies.front().json), "Command " + forged + " not allowed by ACL");
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().text,
            "[shell] refused echo\\n[shell] forged line\\r\\nxxxxxxxxxxx\xE2\x80\xA6(1048602 bytes) from a foreign origin");
  EXPECT_LE(lines.size(), 25u);
  // A raw line break would let part of a command name stand in the log as a line of its own.
  for (const auto& line : lines) EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << line.text;
}

TEST(IpcRouter, AuthorityRefusalsComeBeforeRouting) {
  // Text returned from refuse becomes the error reply, and nullopt lets the call go on to the
  // handlers.
  struct DenyPlugins : CommandAuthority {
    std::optional<std::string> refuse(std::string_view command, std::string_view,
                                      std::string_view) const override {
      if (command.starts_with("plugin:")) {
        return "Command " + std::string(command) + " not allowed by ACL";
      }
      return std::nullopt;
    }
  };
  ShellContext context;
  context.authority = std::make_shared<DenyPlugins>();
  AppBuilder builder;
  // This handler takes no call, so whatever is routed ends as "not found". The ACL text for the
  // plugin command therefore shows that the authority was asked first.
  builder.handler([](Call&) { return false; });
  auto shell = *HeadlessShell::build(std::move(builder), std::move(context));
  EXPECT_EQ(shell->invoke("plugin:fs|read").json, "\"Command plugin:fs|read not allowed by ACL\"");
  EXPECT_EQ(shell->invoke("list_profiles").json, "\"Command list_profiles not found\"");
}

TEST(IpcRouter, AppOriginIsExact) {
  // In the accepted addresses, localhost is followed by nothing, a slash or a #. A further letter
  // or a dot would make it another host, and the scheme is compared with its case.
  for (auto [url, allowed] : std::initializer_list<std::pair<const char*, bool>>{
           {"kestrune://localhost", true},
           {"kestrune://localhost/", true},
           {"kestrune://localhost/settings?x=1", true},
           {"kestrune://localhost#top", true},
           {"kestrune://localhost.attacker.net/", false},
           {"kestrune://localhostx/", false},
           {"https://localhost/", false},
           {"KESTRUNE://localhost/", false},
       }) {
    EXPECT_EQ(is_app_origin(url), allowed) << url;
  }
}

}  // namespace
}  // namespace kestrune::shell
