/*
 * Checks the argument parsing of the dialog commands, and that a dialog needs a window. The first
 * two tests call the parse functions directly with JSON built in place, so they need neither a
 * shell nor a display. Each parser returns either a filled request or an error text, and the tests
 * read both sides. The last test sends a well-formed call through a headless shell to reach the
 * refusal that parsing alone cannot give.
 */
#include <gtest/gtest.h>

#include "plugin_shell.h"
#include "shell/plugins/dialog_plugin.h"

namespace kestrune::shell::plugins {
namespace {

using json = nlohmann::json;

TEST(DialogRequests, MessageBoxes) {
  // The plain message command has a single button, so reject_label stays unset and accept_label
  // falls back to "OK".
  auto message = parse_message_dialog("message", {{"message", "Saved"}, {"kind", "warning"}});
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, MessageDialogRequest::Kind::Warning);
  EXPECT_EQ(message->buttons, MessageDialogRequest::Buttons::Ok);
  EXPECT_EQ(message->accept_label, "OK");
  EXPECT_FALSE(message->reject_label);

  // The label overrides are independent: noLabel replaces "No" here while the accept side keeps
  // its default "Yes".
  auto ask = parse_message_dialog("ask", {{"message", "Delete?"}, {"title", "Kestrune"}, {"noLabel", "Keep"}});
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->buttons, MessageDialogRequest::Buttons::YesNo);
  EXPECT_EQ(ask->accept_label, "Yes");
  EXPECT_EQ(ask->reject_label, "Keep");
  EXPECT_EQ(ask->title, "Kestrune");

  // confirm reads okLabel where ask reads noLabel, and its untouched reject side defaults to
  // "Cancel".
  auto confirm = parse_message_dialog("confirm", {{"message", "Go?"}, {"okLabel", "Go"}});
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->accept_label, "Go");
  EXPECT_EQ(confirm->reject_label, "Cancel");

  EXPECT_EQ(parse_message_dialog("message", json::object()).error(),
            "invalid args for command message: missing required key message");
  // An unknown kind is an error; it does not fall back to a default kind.
  EXPECT_EQ(parse_message_dialog("message", {{"message", "x"}, {"kind", "fatal"}}).error(),
            "invalid args for command message: kind must be \"info\", \"warning\" or \"error\"");
}

TEST(DialogRequests, FileChoosers) {
  auto open = parse_file_dialog(
      "open", {{"multiple", true},
               {"filters", {{{"name", "Images"}, {"extensions", {"png", ".jpg"}}}}},
               {"defaultPath", "/tmp"}});
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->save);
  EXPECT_TRUE(open->multiple);
  ASSERT_EQ(open->filters.size(), 1u);
  // A leading dot is dropped, so ".jpg" and "jpg" mean the same filter.
  EXPECT_EQ(open->filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_EQ(open->default_path, "/tmp");

  auto save = parse_file_dialog("save", {{"multiple", true}, {"title", "Export"}});
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->save);
  EXPECT_FALSE(save->multiple) << "a save dialog picks one file";

  // Three shapes that must fail: filters that are no array, a filter without extensions, and an
  // extension that is a number.
  for (const json& filters : {json("png"), json::array({{{"name", "x"}}}),
                              json::array({{{"name", "x"}, {"extensions", {1}}}})}) {
    EXPECT_FALSE(parse_file_dialog("open", {{"filters", filters}})) << filters;
  }
  // Flags must be real booleans; a string such as "yes" is not converted.
  EXPECT_FALSE(parse_file_dialog("open", {{"directory", "yes"}}));
}

TEST(DialogPlugin, NeedsTheWindow) {
  auto app = testing::plugin_shell({make_dialog_plugin()});
  EXPECT_EQ(testing::error_of(app->invoke("plugin:dialog|message", json{{"message", "hi"}})),
            "dialogs need the application window, and there is no display");
}

}  // namespace
}  // namespace kestrune::shell::plugins
