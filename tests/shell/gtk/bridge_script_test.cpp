#include "shell/gtk/bridge_script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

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

// The scripts are written as the JSON library writes each literal, byte for byte, whatever the
// text: every ASCII byte, characters of two, three and four bytes, bytes that are not UTF-8 and
// texts long enough to be written in runs.
TEST(BridgeScript, LiteralsAreWrittenAsTheJsonLibraryWritesThem) {
  auto library = [](const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  std::vector<std::string> texts = {
      "",
      every_ascii,
      "plain words",
      "caf\xC3\xA9 \xC2\x80 \xDF\xBF",                                // two bytes
      "\xE0\xA0\x80 \xE2\x80\xA8\xE2\x80\xA9 \xEF\xBF\xBF \xEF\xBB\xBF",  // three, with U+2028/2029
      "\xF0\x9F\x98\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",          // beyond the first plane
      "caf\xff",
      "\xC0\xAF overlong",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 too high",
      "cut \xE2\x82",
      "\xE2\x82 cut then whole \xE2\x82\xAC",
  };
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += (i % 97 == 0) ? "\"\\\n\xC3\xA9\xF0\x9F\x98\x80" : "xyz ";
  texts.push_back(long_text);
  // Each byte that is not written as itself, at each place of a run of plain text.
  for (const std::string special : {"\"", "\\", "\x01", "\x1f", "\x7f", "\xC3\xA9", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xff"})
    for (std::size_t at = 0; at < 17; ++at) texts.push_back(std::string(at, 'a') + special + std::string(17 - at, ' '));
  const std::string prefix = reply_script(0, Reply{true, ""}).substr(0, reply_script(0, Reply{true, ""}).find("__settle"));
  for (const auto& text : texts) {
    SCOPED_TRACE(library(text));
    EXPECT_EQ(event_script(text, text), prefix + "__emit(" + library(text) + ", " + library(text) + "); })();");
    EXPECT_EQ(reply_script(3, Reply{false, text}), prefix + "__settle(3, false, " + library(text) + "); })();");
    EXPECT_EQ(channel_script(9, text), prefix + "__deliver(9, " + library(text) + "); })();");
  }
}

// The texts the page shows at start travel as data too, slots of the script among them, and come
// back whole; the key still stands where it belongs.
TEST(BridgeScript, NoticesTravelAsOneLiteral) {
  const auto notices_of = [](const std::string& script) {
    const std::string before = "const notices = Object.freeze(parse(";
    const auto start = script.find(before);
    EXPECT_NE(start, std::string::npos) << script;
    const auto from = start + before.size();
    const auto literal = script.substr(from, script.find("));", from) - from);
    return nlohmann::json::parse(nlohmann::json::parse(literal).get<std::string>());
  };
  std::vector<std::string> notices(std::begin(kHostile), std::end(kHostile));
  notices.push_back("@FRAME_KEY@ @NOTICES@");
  notices.push_back("a path that is not UTF-8: /opt/caf\xff");
  const std::string script = bridge_script("abc123", notices);
  for (unsigned char c : script) ASSERT_LT(c, 0x80);
  EXPECT_NE(script.find("const key = \"abc123\";"), std::string::npos);
  notices.back() = "a path that is not UTF-8: /opt/caf\xEF\xBF\xBD";
  EXPECT_EQ(notices_of(script), nlohmann::json(notices));
  EXPECT_EQ(notices_of(bridge_script("k")), nlohmann::json::array());
}

TEST(BridgeScript, InvalidUtf8FromACommandIsReplacedNotPassedOn) {
  const std::string script = reply_script(1, Reply::success("\"caf\xff\""));
  EXPECT_EQ(literal_after(script, "__settle(1, true, "), "\"caf\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace kestrune::shell::gtk
