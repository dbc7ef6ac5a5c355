#include "shell/gtk/bridge_script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrune::shell::gtk {
namespace {

// The JSON string literal between `before` and the script's fixed ending, parsed back.
std::string literal_after(const std::string& script, const std::string& before) {
  const auto start = script.find(before);
  EXPECT_NE(start, std::string::npos) << script;
  const std::string ending = "); })();";
  EXPECT_TRUE(script.ends_with(ending)) << script;
  const auto from = start + before.size();
  return nlohmann::json::parse(script.substr(from, script.size() - ending.size() - from))
      .get<std::string>();
}

const std::string kHostile[] = {
    R"({"a":1})",
    "\"); window.stolen = true; (\"",
    "</script><script>alert(1)</script>",
    "line\nbreak\r\u2028\u2029 tab\t back\\slash",
    "${template} `backtick`",
};

// A command's text, however odd, travels as data: it comes back whole and cannot end the
// string early.
TEST(BridgeScript, AnswerTextsTravelAsOneAsciiLiteral) {
  for (const auto& text : kHostile) {
    for (bool ok : {true, false}) {
      const std::string script = reply_script(42, Reply{ok, text});
      const std::string before = std::string("__settle(42, ") + (ok ? "true" : "false") + ", ";
      EXPECT_EQ(literal_after(script, before), text);
      for (unsigned char c : script) ASSERT_LT(c, 0x80) << script;
    }
  }
}

TEST(BridgeScript, EventNamesAndPayloadsTravelAsLiterals) {
  for (const auto& text : kHostile) {
    const std::string script = event_script(text, text);
    const auto open = script.find("__emit(") + 7;
    // The name's literal ends where the payload's begins.
    auto rest = nlohmann::json::parse(
        "[" + script.substr(open, script.size() - std::string("); })();").size() - open) + "]");
    EXPECT_EQ(rest, nlohmann::json::array({text, text}));
  }
  EXPECT_EQ(literal_after(channel_script(7, "[1,2]"), "__deliver(7, "), "[1,2]");
}

TEST(BridgeScript, InvalidUtf8FromACommandIsReplacedNotPassedOn) {
  const std::string script = reply_script(1, Reply::success("\"caf\xff\""));
  EXPECT_EQ(literal_after(script, "__settle(1, true, "), "\"caf\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace kestrune::shell::gtk
