#include "shell/bind.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/headless_shell.h"

namespace kestrune::shell {
namespace {

struct Counter {
  static constexpr std::string_view kStateKey = "counter";
  int value = 0;
};

struct PriceArgs {
  std::string symbol;
  std::optional<std::string> note;
  std::uint32_t limit = 10;
  std::uint32_t scale = 1;
};
inline auto describe(records::For<PriceArgs> r) {
  return r.record("PriceArgs", r.required("symbol", &PriceArgs::symbol), r.optional("note", &PriceArgs::note),
                  r.defaulted("limit", &PriceArgs::limit), r.defaulted("scale", &PriceArgs::scale, 3u));
}

struct Quote {
  std::string symbol;
  std::uint32_t limit = 0;
  std::uint32_t scale = 0;
  int counter = 0;
};
inline auto describe(records::For<Quote> r) {
  return r.record("Quote", r.required("symbol", &Quote::symbol), r.required("limit", &Quote::limit),
                  r.required("scale", &Quote::scale), r.required("counter", &Quote::counter));
}

const Command quote = bind<[](const PriceArgs& args, Counter& counter) -> std::expected<Quote, std::string> {
  if (args.symbol == "bad") return std::unexpected(std::string("no such symbol"));
  return Quote{args.symbol, args.limit, args.scale, ++counter.value};
}>;
const Command bump = bind<[](Counter& counter) { ++counter.value; }>;
const Command plain = bind<[] { return std::vector<int>{1, 2}; }>;
const Command checked = bind<[](AppHandle&) { return std::expected<void, std::string>(); }>;
const Command streamed = bind<[](const PriceArgs& args, const Channel<"onTick">& ticks) {
  ticks.send(args.symbol);
  ticks.send(args.limit);
}>;

struct Harness {
  std::unique_ptr<HeadlessShell> shell = *HeadlessShell::build(AppBuilder{}, ShellContext{});

  Reply call(const Command& command, nlohmann::json payload) {
    std::vector<Reply> answers;
    Call c{"probe", std::move(payload), shell->app_ptr(),
           Resolver("probe", [&answers](Reply reply) { answers.push_back(std::move(reply)); }), CallOrigin{}};
    command.run(std::move(c));
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Reply{} : answers.front();
  }
};

std::string error_of(const Reply& reply) {
  return reply.ok ? "<success " + reply.json + ">" : nlohmann::json::parse(reply.json).get<std::string>();
}

TEST(Bind, TakesTheArgumentRecordKeyByKeyThenTheStates) {
  Harness h;
  EXPECT_EQ(error_of(h.call(quote, {{"symbol", "BTC"}})),
            "state not managed for field `counter` on command `probe`. You must call `.manage()` before using this "
            "command");
  // The first faulty argument is reported before any state is looked at.
  EXPECT_EQ(error_of(h.call(quote, {{"limit", 2}})),
            "invalid args `symbol` for command `probe`: command probe missing required key symbol");
  EXPECT_EQ(error_of(h.call(quote, {{"symbol", "BTC"}, {"note", 5}}))
                .rfind("invalid args `note` for command `probe`: invalid type: integer `5`", 0),
            0u);

  auto counter = std::make_shared<Counter>();
  h.shell->app().manage(counter);
  // Absent and null keep the defaults, given ones are read.
  Reply first = h.call(quote, {{"symbol", "BTC"}, {"limit", nullptr}});
  EXPECT_EQ(first.json, R"({"symbol":"BTC","limit":10,"scale":3,"counter":1})");
  Reply second = h.call(quote, {{"symbol", "ETH"}, {"limit", 4}, {"scale", 7}, {"unknown", true}});
  EXPECT_EQ(second.json, R"({"symbol":"ETH","limit":4,"scale":7,"counter":2})");
  EXPECT_EQ(error_of(h.call(quote, {{"symbol", "bad"}})), "no such symbol");
}

TEST(Bind, AnswersEveryKindOfResult) {
  Harness h;
  auto counter = std::make_shared<Counter>();
  h.shell->app().manage(counter);
  Reply bumped = h.call(bump, nlohmann::json::object());
  EXPECT_TRUE(bumped.ok);
  EXPECT_EQ(bumped.json, "null");
  EXPECT_EQ(counter->value, 1);
  EXPECT_EQ(h.call(plain, nullptr).json, "[1,2]");  // no arguments: the payload is not read
  EXPECT_EQ(h.call(checked, nullptr).json, "null");
}

TEST(Bind, TakesAPageChannelByItsKey) {
  Harness h;
  EXPECT_EQ(h.call(streamed, {{"symbol", "BTC"}, {"onTick", "__CHANNEL__:4"}}).json, "null");
  const auto events = h.shell->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "__channel__:4");
  EXPECT_EQ(events[0].payload_json, R"("BTC")");
  EXPECT_EQ(events[1].payload_json, "10");
  // The record's keys come first; then the channel, which must be one.
  EXPECT_EQ(error_of(h.call(streamed, {{"onTick", "__CHANNEL__:4"}})).rfind("invalid args `symbol`", 0), 0u);
  EXPECT_EQ(error_of(h.call(streamed, {{"symbol", "BTC"}, {"onTick", "4"}})),
            "invalid channel value `4`, expected a string in the `__CHANNEL__:ID` format");
  EXPECT_EQ(streamed.types.channel, "onTick");
  EXPECT_EQ(streamed.types.args, &records::ops_of<PriceArgs>);
  EXPECT_TRUE(quote.types.channel.empty());
}

TEST(Bind, DeclaresTheArgumentAndAnswerTypes) {
  EXPECT_EQ(quote.types.args, &records::ops_of<PriceArgs>);
  EXPECT_EQ(quote.types.answer, &records::ops_of<Quote>);
  EXPECT_EQ(bump.types.args, nullptr);
  EXPECT_EQ(bump.types.answer, nullptr);
  EXPECT_EQ(plain.types.answer, &records::ops_of<std::vector<int>>);
  EXPECT_EQ(checked.types.answer, nullptr);
}

}  // namespace
}  // namespace kestrune::shell
