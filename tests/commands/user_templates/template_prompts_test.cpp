// Composing a prompt with a template, and finding the template by name, then by id.
#include <gtest/gtest.h>

#include "commands/user_templates/template_prompts.h"
#include "commands/user_templates/template_shell.h"

namespace kestrune::commands::user_templates {
namespace {

TEST(ComposeTemplatePrompt, SpacingRules) {
  struct Case {
    const char* prefix;
    const char* suffix;
    const char* prompt;
    const char* composed;
  };
  // A space follows the prefix unless it already ends in a space or "\n"; a tab or "\r" does not
  // count. The suffix is joined with ". " unless the text so far ends in a space or "\n". With
  // prefix "Oil" and an empty prompt, the text is "Oil " by then, so the suffix follows without a
  // full stop.
  const Case cases[] = {
      {"Oil painting of", "warm light", "a harbour", "Oil painting of a harbour. warm light"},
      {"Oil painting of ", "warm light", "a harbour", "Oil painting of a harbour. warm light"},
      {"Oil painting of\n", "", "a harbour", "Oil painting of\na harbour"},
      {"Oil painting of\t", "", "a harbour", "Oil painting of\t a harbour"},
      {"Oil painting of\r", "", "a harbour", "Oil painting of\r a harbour"},
      {"", "warm light", "a harbour", "a harbour. warm light"},
      {"", "", "a harbour", "a harbour"},
      {"Oil", "", "a harbour", "Oil a harbour"},
      {"", "warm light", "a harbour ", "a harbour warm light"},
      {"", "warm light", "a harbour\n", "a harbour\nwarm light"},
      {"", "warm light", "", ". warm light"},
      {"Oil", "warm light", "", "Oil warm light"},
      {"", "", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compose_template_prompt(c.prefix, c.suffix, c.prompt), c.composed)
        << "[" << c.prefix << "|" << c.suffix << "|" << c.prompt << "]";
}

TEST(ApplyUserTemplate, ANameWinsOverAnIdAndTheFirstOfANameIsUsed) {
  testing::TemplateShell shell;
  // The first template's name is the second one's id, and the last two share a name. The prefixes
  // A, B and C show which template was used.
  shell.write_store(R"({"version":1,"templates":[
    {"id":"usr_a","name":"usr_b","description":"","category":"user","prefix":"A","suffix":"","author":"",
     "createdAt":"t","tags":[]},
    {"id":"usr_b","name":"Mood","description":"","category":"user","prefix":"B","suffix":"","author":"",
     "createdAt":"t","tags":[]},
    {"id":"usr_c","name":"Mood","description":"","category":"user","prefix":"C","suffix":"","author":"",
     "createdAt":"t","tags":[]}]})");
  // The same word gives A when looked up as a name and B when looked up as an id.
  EXPECT_EQ(apply_user_template_by_name(shell.app(), "usr_b", "x"), "A x");
  EXPECT_EQ(apply_user_template(shell.app(), "usr_b", "x"), "B x");
  EXPECT_EQ(apply_user_template_by_name(shell.app(), "Mood", "x"), "B x");
  // By name the first "Mood" in the store is used, so the second can be reached only through its
  // id.
  EXPECT_EQ(apply_user_template(shell.app(), "usr_c", "x"), "C x");
  EXPECT_FALSE(apply_user_template_by_name(shell.app(), "mood", "x"));
  EXPECT_FALSE(apply_user_template(shell.app(), "usr_z", "x"));

  // With no templates in the store, both lookups give no prompt instead of handing back the plain
  // text.
  shell.write_store("{}");
  EXPECT_FALSE(apply_user_template_by_name(shell.app(), "Mood", "x"));
  EXPECT_FALSE(apply_user_template(shell.app(), "usr_b", "x"));
}

}  // namespace
}  // namespace kestrune::commands::user_templates
