// The eight line rules and the empty-function check on sample lines.
#include <gtest/gtest.h>

#include "commands/scanner/line_rules.h"
#include "base/utf8.h"
#include "records/records.h"

namespace kestrune::commands::scanner {
namespace {

struct Expected {
  std::string category, severity, message;
};

struct RuleCase {
  std::string ext, text;
  std::vector<Expected> findings;  // in order, all on line 1
};

std::vector<ScanFinding> scan(std::string_view text, std::string_view ext) {
  std::vector<ScanFinding> out;
  scan_text(text, "f", ext, out);
  return out;
}

TEST(LineRules, SampleLines) {
  const RuleCase cases[] = {
      {"rs", "// TODO: fix the parser", {{"todo", "info", "TODO: fix the parser"}}},
      {"py", "# fixme", {{"todo", "warning", "FIXME: (no description)"}}},
      {"rs", "  hack here  ", {{"todo", "warning", "HACK: here"}}},
      {"rs", "WARNING: disk", {}},
      {"rs", "x = autodo", {}},
      {"go", "// xxx — späterTODO", {{"todo", "info", "XXX: — späterTODO"}}},
      {"rs", "éTODO: no boundary after a Unicode letter", {}},
      {"rs", "\u00a0TODO\u00a0spaced", {{"todo", "info", "TODO: spaced"}}},
      {"rs",
       "// let x = 1; // TODO later",
       {{"todo", "info", "TODO: later"}, {"dead_code", "info", "Commented-out code"}}},
      {"rs", "unimplemented!x", {{"placeholder", "critical", "Placeholder macro — will panic at runtime"}}},
      {"rs", "todo!()", {{"todo", "info", "TODO: !()"}}},  // no word after '!', so not rule 2
      {"java", "try { a(); } catch (Exception e) { }",
       {{"debt", "warning", "Empty catch block — errors silently swallowed"}}},
      {"ts", "return \"placeholder text\";", {{"placeholder", "warning", "Possible hardcoded placeholder value"}}},
      {"py", "x = 'mock_value'", {{"placeholder", "warning", "Possible hardcoded placeholder value"}}},
      {"py", "x = \"Test\"", {}},
      {"go", "   //   return nil", {{"dead_code", "info", "Commented-out code"}}},
      {"ts", "console.log(x)", {{"debt", "info", "console.log — consider removing before production"}}},
      {"ts", "console.error(x)", {}},
      {"ts", "console.log(catchAll)", {}},
      {"jsx", "console.log(caught)", {{"debt", "info", "console.log — consider removing before production"}}},
      {"py", "console.log(x)", {}},
      {"rs", "dbg!(x)", {{"debt", "info", "dbg!() macro — remove before production"}}},
      {"ts", "dbg!(x)", {}},
      {"rs", "let v = x.unwrap();", {{"debt", "info", "Potential unwrap/expect — consider proper error handling"}}},
      {"c", "let v = x.unwrap();", {}},
      {"txt", "TODO: not a scanned language", {}},
  };
  for (const auto& c : cases) {
    const auto found = scan(c.text, c.ext);
    ASSERT_EQ(found.size(), c.findings.size()) << c.ext << ": " << c.text << "\n" << records::to_text(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].category, c.findings[i].category) << c.text;
      EXPECT_EQ(found[i].severity, c.findings[i].severity) << c.text;
      EXPECT_EQ(found[i].message, c.findings[i].message) << c.text;
      EXPECT_EQ(found[i].line, 1u);
      EXPECT_FALSE(found[i].end_line);
      EXPECT_EQ(found[i].code_snippet, std::string(base::trim_whitespace(c.text)));
    }
  }
}

TEST(LineRules, UnwrapIsQuietWithinTwentyLinesOfATestMarker) {
  for (const char* marker : {"#[test]", "#[cfg(test)]"}) {
    for (const auto& [gap, expected] : std::vector<std::pair<int, std::size_t>>{{0, 0}, {19, 0}, {20, 1}, {25, 1}}) {
      std::string text = std::string(marker) + "\n";
      for (int i = 0; i < gap; ++i) text += "\n";
      text += "x.expect(\"y\");\n";
      EXPECT_EQ(scan(text, "rs").size(), expected) << marker << " gap " << gap;
    }
  }
}

TEST(LineRules, EmptyFunctionBodies) {
  struct Case {
    std::string ext, text;
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string, std::string>> found;  // line, end, msg, snippet
  };
  const Case cases[] = {
      {"js", "\nfunction f() {\n}\n", {{2, 3, "Empty function body", "function f() {"}}},
      {"js", "function f()\n  {\n  }", {{1, 3, "Empty function body", "function f()"}}},
      {"ts", "const g = () => {\r\n}\r\n", {{1, 2, "Empty function body", "const g = () => {"}}},
      {"rs", "pub(crate) fn a() {\n}\n", {{1, 2, "Empty function body", "pub(crate) fn a() {"}}},
      {"go", "func main() {\n  x()\n}\n", {}},
      {"go", "func main() {\n}", {{1, 2, "Empty function body", "func main() {"}}},
      {"py", "def f():\n    pass\nx = 1\n", {{1, 2, "Empty function body (pass/...)", "def f():\npass"}}},
      {"py", "def f():\n    ...", {{1, 2, "Empty function body (pass/...)", "def f():\n..."}}},
      {"py", "def f():\n    pass\n    return 1\n", {}},
      {"py", "def f():\n    pass\n       \n", {{1, 2, "Empty function body (pass/...)", "def f():\npass"}}},
      {"c", "void f() {\n}\n", {}},
  };
  for (const auto& c : cases) {
    std::vector<ScanFinding> out;
    find_empty_functions(c.text, "f", c.ext, out);
    ASSERT_EQ(out.size(), c.found.size()) << c.text;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto& [line, end, message, snippet] = c.found[i];
      EXPECT_EQ(out[i].line, line) << c.text;
      EXPECT_EQ(out[i].end_line, end) << c.text;
      EXPECT_EQ(out[i].message, message);
      EXPECT_EQ(out[i].severity, "warning");
      EXPECT_EQ(out[i].category, "placeholder");
      EXPECT_EQ(out[i].code_snippet, snippet);
    }
  }
}

TEST(LineRules, FindingJsonKeepsKeyOrderAndNulls) {
  ScanFinding f{.file = "a.rs", .line = 3, .end_line = std::nullopt, .severity = "info", .category = "todo",
                .message = "TODO: x", .code_snippet = std::nullopt};
  EXPECT_EQ(records::to_text(f), R"({"file":"a.rs","line":3,"endLine":null,"severity":"info","category":"todo",)"
                                 R"("message":"TODO: x","codeSnippet":null})");
}

}  // namespace
}  // namespace kestrune::commands::scanner
