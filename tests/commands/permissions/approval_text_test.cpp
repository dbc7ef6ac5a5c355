// The question texts of the approval dialog, row by row.
#include <gtest/gtest.h>

#include "app/tool_table.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/approval_text.h"

namespace kestrune::commands::permissions {
namespace {

struct DescribeCase {
  std::string tool;
  std::string arguments;
  std::string description;
  std::string preview;
};

TEST(DescribeToolForApproval, FillsEachRow) {
  app::install_tool_table();
  const std::string long_search(100, 's');
  const std::vector<DescribeCase> cases = {
      {"write_file", "", "Write to file: unknown", "unknown (0 bytes)"},
      {"write_file", R"({"path":"a.txt","content":"héllo"})", "Write to file: a.txt", "a.txt (6 bytes)"},
      {"edit_file", R"({"dry_run":true,"file_path":"a.c","search":")" + long_search + R"("})",
       "Preview edit (exact match): a.c", "Replace: " + std::string(80, 's') + "..."},
      {"search_and_replace_in_file", R"({"search":5,"search_content":"x","match_mode":"fuzzy"})",
       "Edit file (fuzzy match): unknown", "Replace: x..."},
      {"replace_lines", R"({"start_line":10,"end_line":4,"file_path":"f","new_content":"a\r\nb\n"})",
       "Replace lines 10-4 in f", "1 lines → 2 lines"},
      {"replace_lines", R"({"start_line":-1,"end_line":"3"})", "Replace lines 0-0 in unknown", "1 lines → 0 lines"},
      {"execute_command", R"({"command":"ls","args":["-l",3,"/tmp"]})", "Execute shell command", "ls -l /tmp"},
      // The command as written, each extra argument as the one word it is.
      {"execute_command", R"({"command":"ls -la 'x y'","args":["my dir","it's","","a\nb","*.py"]})",
       "Execute shell command", "ls -la 'x y' 'my dir' 'it'\\''s' '' $'a\\nb' '*.py'"},
      // A command holding a character that would go unseen shows all of it as $'...', its bytes
      // escaped; lines and tabs alone show as they are.
      {"execute_command", R"({"command":"grep a\u00a0b f && cat notes.md \u202edm.t","args":["x\u2028y"]})",
       "Execute shell command", "$'grep a\\xc2\\xa0b f && cat notes.md \\xe2\\x80\\xaedm.t' $'x\\xe2\\x80\\xa8y'"},
      {"execute_command", R"({"command":"make &&\n\tls"})", "Execute shell command", "make &&\n\tls"},
      {"execute_code", R"j({"language":"python","code":"print('é')"})j", "Execute python code (11 chars)",
       "print('é')"},
      {"move_to_trash", R"({"paths":["a","b"]})", "Move to trash: a, b", "Files moved to system trash (recoverable)"},
      {"move_to_trash", "{}", "Move to trash: unknown", "Files moved to system trash (recoverable)"},
      {"take_screenshot", "{}", "Capture screenshot: desktop", "desktop"},
      {"browser_type", R"({"selector":"#q","text":")" + std::string(29, 'a') + "é" + R"("})", "Type into: #q",
       "Text: \"" + std::string(29, 'a') + "\""},
      {"browser_screenshot", R"({"full_page":true})", "Take full-page screenshot", "Captures current page"},
      {"graph_update", R"({"files":["a","b"]})", "Update code graph files (ns: default)", "Re-index: a, b"},
      {"task_update", R"({"id":"0123456789","status":"done"})", "Update task: 01234567", "Status → done"},
      {"create_skill", R"({"skill_json":"{\"name\":\"s\",\"description\":\"d\",\"tags\":[\"a\",\"b\"]}"})",
       "Create skill: s", "d\nTags: a, b"},
      {"create_agent_profile", R"({"profile_json":"nope"})", "Create agent profile: unknown", "\nModel: default"},
      {"generate_extension", "{}", "Create extension: unknown",
       "ID: unknown — saves JSON manifest to ~/.kestrune/extensions/unknown/manifest.json"},
      {"upload_to_collection", R"({"files":["a.pdf","b.pdf"],"collection_id":"c1"})",
       "Upload to collection: a.pdf, b.pdf", "File: a.pdf, b.pdf → collection c1 (sends file contents to xAI cloud)"},
      {"trading_place_order", R"({"side":"buy","symbol":"X","qty":5})", "Place buy order: X (5 shares)",
       "buy 5 shares of X"},
      {"trading_place_order", R"({"side":"buy","symbol":"X","qty":2.5})", "Place buy order: X (2.5 shares)",
       "buy 2.5 shares of X"},
      {"trading_place_order", R"({"side":"sell","symbol":"X","notional":250})", "Place sell order: X ($250.00)",
       "sell $250.00 of X"},
      {"trading_place_order", "{}", "Place ? order: ? ()", "?  of ?"},
      {"trading_cancel_order", R"({"order_id":"0123456789abcdefXYZ"})", "Cancel order: 0123456789abcdef",
       "Order ID: 0123456789abcdefXYZ"},
      {"ext_tool", "raw", "Extension tool: ext_tool", "raw"},
      {"mystery", "not json", "Execute tool: mystery", "not json"},
  };
  for (const auto& c : cases) {
    const auto text = describe_tool_for_approval(c.tool, c.arguments);
    EXPECT_EQ(text.description, c.description) << c.tool << " " << c.arguments;
    EXPECT_EQ(text.preview, c.preview) << c.tool << " " << c.arguments;
  }
}

TEST(ApprovalRecords, LeaveTheDiffKeyOutWhenThereIsNone) {
  AgentPermissionRequest request{"perm-1-0", "write_file", "d", "p", true, std::nullopt};
  EXPECT_EQ(records::to_text(request),
            R"({"requestId":"perm-1-0","toolName":"write_file","description":"d","preview":"p","highRisk":true})");
  request.diff = "--- a/x";
  EXPECT_EQ(nlohmann::json::parse(records::to_text(request))["diff"], "--- a/x");
  EXPECT_EQ(records::to_text(PseudoBatchRequest{"batch-1-2", {"a", "b"}, {"x"}}),
            R"({"batchId":"batch-1-2","commands":["a","b"],"descriptions":["x"]})");
}

// The three forms "agent-permission-request" takes, each against the bytes it had: the approvals'
// question, a paired device's (with its owner), and the computer-use loop's own object.
TEST(ApprovalRecords, EveryFormOfTheQuestionKeepsTheBytesItHad) {
  using nlohmann::ordered_json;
  AgentPermissionRequest device{"proxy-perm-1", "execute_command", "execute_command", "", true};
  device.owner = state::device_owner(state::OwnerKind::relay, {"ab12", "pairing-ab12"}, "proxy-p1");
  providers::google::computer_use::PermissionRequestPayload click;
  click.description = "Action requires confirmation";
  click.preview = R"({"x":1})";
  click.request_id = "6f1c";
  click.tool_name = "computer_use: click_at";
  const std::pair<PermissionQuestion, std::string> cases[] = {
      {AgentPermissionRequest{"perm-1-0", "write_file", "d", "p", false, "--- a/x"},
       R"({"requestId":"perm-1-0","toolName":"write_file","description":"d","preview":"p","highRisk":false,"diff":"--- a/x"})"},
      {device, ordered_json{{"requestId", "proxy-perm-1"}, {"toolName", "execute_command"},
                            {"description", "execute_command"}, {"preview", ""}, {"highRisk", true},
                            {"owner", {{"kind", "relay"}, {"deviceId", "ab12"}, {"runId", "proxy-p1"}}}}
                   .dump()},
      {click, R"({"description":"Action requires confirmation","diff":null,"high_risk":true,"preview":"{\"x\":1}",)"
              R"("request_id":"6f1c","tool_name":"computer_use: click_at"})"},
  };
  for (const auto& [question, before] : cases) EXPECT_EQ(shell::payload_text(question), before);
}

}  // namespace
}  // namespace kestrune::commands::permissions
