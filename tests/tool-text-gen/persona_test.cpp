#include "media_core/prompt_templates.h"

#include <gtest/gtest.h>

namespace media_core {
namespace {

TEST(PersonaPresets, SixteenInOrderFoundByExactName) {
  ASSERT_EQ(text_templates().size(), 16u);
  EXPECT_EQ(text_templates().front().name, "joke-code");
  EXPECT_EQ(text_templates().back().name, "roast");
  EXPECT_NE(persona_preset("eli5"), nullptr);
  EXPECT_EQ(persona_preset("ELI5"), nullptr);
  EXPECT_EQ(persona_preset("eli5 "), nullptr);
  EXPECT_TRUE(persona_preset("tutor")->parameters[0].options.empty());
  EXPECT_EQ(persona_preset("roast")->category, "Entertainment");
  EXPECT_EQ(persona_preset("poet")->prefix, "Write a poem about:");
}

TEST(PersonaPresets, Rendering) {
  const auto* poet = persona_preset("poet");
  const std::vector<std::tuple<std::string, std::map<std::string, std::string>, std::string>> cases = {
      {"no braces — kept", {}, "no braces — kept"},
      {"{form}", {}, "free-verse"},
      {"{form}", {{"form", "haiku"}}, "haiku"},
      {"{colour} and {}", {}, "colour and "},
      {"{{form}}", {{"form", "haiku"}}, "{form}"},
      {"open { only", {}, "open { only"},
      {"{form}", {{"form", "{form}"}}, "{form}"},  // replacements are not scanned again
  };
  for (const auto& [text, values, expected] : cases)
    EXPECT_EQ(render_prompt_template(text, values, poet->parameters), expected) << text;
  EXPECT_TRUE(render_prompt_template(poet->system_prompt, {}, poet->parameters).find("in free-verse form") !=
              std::string::npos);
}

}  // namespace
}  // namespace media_core
