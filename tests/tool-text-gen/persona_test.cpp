#include "media_core/persona_presets.h"

#include <gtest/gtest.h>

namespace media_core {
namespace {

TEST(PersonaPresets, SixteenInOrderFoundByExactName) {
  ASSERT_EQ(persona_presets().size(), 16u);
  EXPECT_EQ(persona_presets().front().name, "joke-code");
  EXPECT_EQ(persona_presets().back().name, "roast");
  EXPECT_NE(persona_preset("eli5"), nullptr);
  EXPECT_EQ(persona_preset("ELI5"), nullptr);
  EXPECT_EQ(persona_preset("eli5 "), nullptr);
  EXPECT_TRUE(persona_preset("tutor")->variables[0].options.empty());
  EXPECT_EQ(category_name(persona_preset("roast")->category), "Entertainment");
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
    EXPECT_EQ(render_prompt_template(text, values, poet->variables), expected) << text;
  EXPECT_TRUE(render_prompt_template(poet->system_prompt, {}, poet->variables).find("in free-verse form") !=
              std::string::npos);
}

}  // namespace
}  // namespace media_core
