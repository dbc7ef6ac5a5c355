#include "shell/command_args.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "shell/headless_shell.h"

namespace kestrune::shell {
namespace {


struct Managed {
  int value = 7;
};

// A call to "probe" whose answers are collected.
struct Probe {
  std::vector<Reply> answers;
  Call call;

  explicit Probe(Payload payload, std::shared_ptr<AppHandle> app = nullptr) {
    call.command = "probe";
    call.payload = std::move(payload);
    call.app = std::move(app);
    call.resolver = Resolver("probe", [this](Reply reply) { answers.push_back(reply); });
  }
  std::string failure() const {
    return answers.size() == 1 && !answers[0].ok
               ? nlohmann::json::parse(answers[0].json).get<std::string>()
               : "<no single failure>";
  }
};

TEST(CommandArgs, RequiredArgumentFaultsAreWrappedWithKeyAndCommand) {
  struct Case {
    Payload payload;
    std::string expected;
  };
  const std::string prefix = "invalid args `symbol` for command `probe`: ";
  const Case cases[] = {
      {nlohmann::json::object(), prefix + "command probe missing required key symbol"},
      {nlohmann::json::array({"BTC"}), prefix + "command probe missing required key symbol"},
      {nlohmann::json("BTC"), prefix + "command probe missing required key symbol"},
      {nlohmann::json{{"sym", "BTC"}}, prefix + "command probe missing required key symbol"},
      {RawBody{1, 2, 3},
       prefix + "command probe expected a value for key symbol but the IPC call used a bytes "
                "payload"},
      {nlohmann::json{{"symbol", nullptr}}, prefix + "invalid type: null, expected a string"},
      {nlohmann::json{{"symbol", 5}}, prefix + "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    Probe probe(c.payload);
    Args args(probe.call);
    EXPECT_FALSE(args.take<std::string>("symbol"));
    EXPECT_FALSE(args);
    EXPECT_EQ(probe.failure(), c.expected);
  }
}

TEST(CommandArgs, OptionalArgumentsAreAbsentUnlessPresentAndWellFormed) {
  for (const auto& payload : {nlohmann::json::object(), nlohmann::json{{"limit", nullptr}},
                              nlohmann::json::array(), nlohmann::json("x")}) {
    Probe probe(payload);
    Args args(probe.call);
    auto limit = args.take_optional<int>("limit");
    ASSERT_TRUE(limit) << payload;
    EXPECT_FALSE(*limit) << payload;
    EXPECT_TRUE(args);
  }
  Probe present(nlohmann::json{{"limit", 3}});
  Args args(present.call);
  EXPECT_EQ(args.take_optional<int>("limit"), std::optional<std::optional<int>>(3));

  Probe wrong(nlohmann::json{{"limit", "three"}});
  Args wrong_args(wrong.call);
  EXPECT_FALSE(wrong_args.take_optional<int>("limit"));
  EXPECT_EQ(wrong.failure().rfind("invalid args `limit` for command `probe`: invalid type:", 0), 0u)
      << wrong.failure();

  Probe raw(RawBody{});
  Args raw_args(raw.call);
  EXPECT_FALSE(raw_args.take_optional<int>("limit"));
  EXPECT_FALSE(raw_args);
}

TEST(CommandArgs, OnlyTheFirstFaultIsReportedAndLaterKeysAreNotRead) {
  Probe probe(nlohmann::json{{"b", 1}, {"sandbox_path", "/x"}});
  Args args(probe.call);
  EXPECT_FALSE(args.take<std::string>("sandboxPath"));  // snake case does not match
  EXPECT_FALSE(args.take<std::string>("b"));
  EXPECT_FALSE(args.state<Managed>("state"));
  ASSERT_EQ(probe.answers.size(), 1u);
  EXPECT_EQ(probe.failure(),
            "invalid args `sandboxPath` for command `probe`: command probe missing required key "
            "sandboxPath");
}

TEST(CommandArgs, ManagedStateIsTakenByTypeOrReported) {
  auto shell = *HeadlessShell::build(AppBuilder{}, ShellContext{});
  Probe missing(nlohmann::json::object(), shell->app_ptr());
  Args args(missing.call);
  EXPECT_FALSE(args.state<Managed>("state"));
  EXPECT_EQ(missing.failure(),
            "state not managed for field `state` on command `probe`. You must call `.manage()` "
            "before using this command");

  shell->app().manage(std::make_shared<Managed>());
  Probe found(nlohmann::json::object(), shell->app_ptr());
  Args found_args(found.call);
  auto managed = found_args.state<Managed>("state");
  ASSERT_TRUE(managed);
  EXPECT_EQ(managed->value, 7);
  EXPECT_TRUE(found.answers.empty());
}

TEST(CommandArgs, ChannelsMustNameAPageChannel) {
  auto shell = *HeadlessShell::build(AppBuilder{}, ShellContext{});
  for (std::string bad : {"__CHANNEL__:", "__CHANNEL__:x1", "CHANNEL:4", "__CHANNEL__:4 "}) {
    Probe probe(nlohmann::json{{"onEvent", bad}}, shell->app_ptr());
    Args args(probe.call);
    EXPECT_FALSE(args.channel("onEvent"));
    EXPECT_EQ(probe.failure(), "invalid channel value `" + bad +
                                   "`, expected a string in the `__CHANNEL__:ID` format");
  }
  Probe good(nlohmann::json{{"onEvent", "__CHANNEL__:42"}}, shell->app_ptr());
  Args args(good.call);
  auto channel = args.channel("onEvent");
  ASSERT_TRUE(channel);
  channel->send(std::string("hi"));
  auto event = shell->wait_for_event("__channel__:42", std::chrono::seconds(10));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->payload_json, "\"hi\"");
}

TEST(CommandArgs, AnswersEncodeResultsAndFailures) {
  Probe text(nlohmann::json::object());
  answer(text.call, std::expected<std::string, std::string>("say \"hi\"\n"));
  EXPECT_EQ(text.answers.at(0).json, "\"say \\\"hi\\\"\\n\"");

  Probe nothing(nlohmann::json::object());
  answer(nothing.call, std::expected<void, std::string>());
  EXPECT_EQ(nothing.answers.at(0).json, "null");

  Probe unencodable(nlohmann::json::object());
  answer(unencodable.call,
         std::expected<std::filesystem::path, std::string>(std::filesystem::path("/tmp/\xff")));
  EXPECT_EQ(unencodable.failure(), "JSON error: path contains invalid UTF-8 characters");

  Probe failed(nlohmann::json::object());
  answer(failed.call, std::expected<int, std::string>(std::unexpected("line1\nline \"2\"")));
  EXPECT_FALSE(failed.answers.at(0).ok);
  EXPECT_EQ(failed.failure(), "line1\nline \"2\"");
}

}  // namespace
}  // namespace kestrune::shell
