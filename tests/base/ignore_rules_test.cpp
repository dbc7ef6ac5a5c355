// Ignore rules against git itself: each rule set is written as a .gitignore of a fresh
// repository, every path of its case is created there, and `git check-ignore --no-index -v`
// gives the verdict our rules must give. (No path starts with ":", which git would read as
// pathspec magic.)
#include "base/ignore_rules.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrune::base {
namespace {

namespace fs = std::filesystem;

// git without the machine's or the user's configuration.
constexpr const char* kQuietGit = "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git";

struct RuleSet {
  const char* name;
  std::string rules;
  std::vector<std::string> paths;  // relative; a final "/" makes a folder
};

const char* verdict_name(IgnoreVerdict verdict) {
  switch (verdict) {
    case IgnoreVerdict::Ignore:
      return "ignore";
    case IgnoreVerdict::Keep:
      return "keep";
    case IgnoreVerdict::None:
      break;
  }
  return "none";
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_all(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

class IgnoreRulesAgainstGit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ignore-rules-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // git's verdict per path: "ignore", "keep" (a "!" rule matched) or "none".
  std::map<std::string, std::string> git_verdicts(const fs::path& repo, const std::vector<std::string>& paths) {
    std::string input;
    for (const auto& path : paths) {
      input += path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
      input += '\0';
    }
    write_all(root_ / "paths", input);
    const std::string command = "cd '" + repo.string() + "' && HOME='" + root_.string() + "' XDG_CONFIG_HOME='" +
                                root_.string() + "' " + kQuietGit + " check-ignore --no-index -v -n -z --stdin < '" +
                                (root_ / "paths").string() + "' > '" + (root_ / "verdicts").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << command;
    const std::string output = read_all(root_ / "verdicts");
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at; (at = output.find('\0', start)) != std::string::npos; start = at + 1)
      fields.push_back(output.substr(start, at - start));
    EXPECT_EQ(fields.size() % 4, 0u);
    std::map<std::string, std::string> verdicts;
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
      const std::string& pattern = fields[i + 2];
      verdicts[fields[i + 3]] = fields[i].empty() ? "none" : pattern.starts_with('!') ? "keep" : "ignore";
    }
    return verdicts;
  }

  fs::path root_;
};

// What a walk sees: a folder that is ignored hides everything below it, whatever later rules say.
IgnoreVerdict walk_verdict(const IgnoreRules& rules, const fs::path& repo, const std::string& entry) {
  const bool is_dir = entry.ends_with('/');
  const std::string path = is_dir ? entry.substr(0, entry.size() - 1) : entry;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (rules.match_text((repo / path.substr(0, slash)).string(), true) == IgnoreVerdict::Ignore)
      return IgnoreVerdict::Ignore;
  return rules.match_text((repo / path).string(), is_dir);
}

TEST_F(IgnoreRulesAgainstGit, VerdictsAgreeWithCheckIgnore) {
  const RuleSet sets[] = {
      {"posix classes",
       "[[:upper:]]*.u\n[[:digit:]]x\n[[:alnum:]_]*.log\n[![:space:]]q\n[[:punct:]]p\n[[:xdigit:]]h\n"
       "[[:lower:]]L\n[[:blank:]]b\n[[:cntrl:]]c\n[[:graph:]]g\n[[:print:]]r\n",
       {"Abc.u", "abc.u", "1.u", "7x", "ax", "a_b.log", "_.log", ".log", "-.log", "aq", " q", "\tq", "!p", "ap",
        "Fh", "gh", "aL", "AL", " b", "\tb", "xb", "\x01" "c", "ac", "~g", " g", " r", "\x7fr"}},
      {"malformed classes",
       "[[:alpha:]\n[[:foo:]]z\np[[:alpha]w\nq[[:]y\n[[:digit:]-]d\n",
       {"a", "[", "az", "[z", "p:w", "paw", "p]w", "p[w", "q[y", "q:y", "5d", "-d", "xd"}},
      {"backslash inside a set", "[\\]]e\n[a\\-c]m\n[\\!]n\n[x\\\\]o\n[\\a-c]k\n",
       {"]e", "\\e", "-m", "bm", "am", "!n", "\\n", "\\o", "xo", "bk", "dk"}},
      {"ranges", "[z-a]x\n[z-ab]v\n[a-]t\n[-a]s\n[]]r\n[!]]q\n",
       {"bx", "zx", "bv", "zv", "-t", "at", "-s", "bs", "]r", "ar", "aq", "]q"}},
      {"trailing blanks",
       "tab\t\nspace  \nesc\\ \nesc2\\  \nbs\\\\ \nmid dle \n",
       {"tab\t", "tab", "space", "space  ", "esc ", "esc", "esc2 ", "esc2  ", "bs\\", "bs\\ ", "mid dle",
        "mid dle "}},
      {"lines", "\xEF\xBB\xBF" "bom\ncrlf\r\n#comment\n\\#hash\n\\!bang\n!kept\nkept*\n",
       {"bom", "crlf", "crlf\r", "#comment", "#hash", "!bang", "kept", "kept1"}},
      {"folders and stars",
       "build/\n**/logs\na/**/b\nx/**\n/rooted\n*.tmp\n!keep.tmp\nfoo\\/\n",
       {"build/", "build2", "src/build/", "src/build/f", "logs/", "deep/er/logs", "a/b", "a/q/r/b", "x/y/",
        "x/y/z", "rooted", "sub/rooted", "t.tmp", "keep.tmp", "sub/keep.tmp", "foo/", "foo"}},
      {"runs of stars", "a/***/b\n****/c\nd/***\ne***/f\ng/***\\/h\n*/****x\n",
       {"a/b", "a/x/b", "a/x/y/b", "a/xb", "c", "p/q/c", "d/e", "d/g/f", "ee/f", "e/f", "e/x/f", "g/h", "g/x/h",
        "g/x/y/h", "k/x", "k/ab/x", "k/abx", "m/n/ox"}},
      // Stars right after the literal text a pattern starts with count as the pattern's start.
      {"stars after the literal start", "d**/f\n",
       {"d/e/f", "dx/e/f", "d/f", "dx/f", "df", "d/e/g", "xd/e/f", "e/d/f"}},
      {"stars after the literal start, at the end", "p/q**\n", {"p/q/", "p/qx/y", "p/q/r/s", "p/x", "p/rq/s"}},
      {"stars after a wildcard", "m?**/n\n", {"ma/n", "mab/n", "ma/b/n", "m/n"}},
      {"stars after an escape", "s\\x**/t\n", {"sx/t", "sxy/t", "sx/u/t"}},
      {"stars inside a later segment", "*/e**/f\n", {"a/e/x/f", "a/ex/f", "a/e/f", "a/b/e/f"}},
      // An escaped first character is literal text and ends the literal start like any backslash:
      // the stars after it follow a "#" or "!" and count as one star.
      {"escaped first characters", "\\#**/h\n\\!**/k\n\\#p\n\\!y\n/\\#m**/n\n*.keep\n!\\#*.keep\n!\\!*.keep\n",
       {"#h", "#/h", "#x/h", "#x/y/h", "a/#/h", "h", "!k", "!/k", "!z/k", "!z/y/k", "#p", "p", "d/#p", "!y", "y",
        "#m/n", "#mz/n", "#m/z/n", "#.keep", "!.keep", "a.keep"}},
      // Stars that are not a whole segment are one star, unless they follow the literal start.
      {"stars beside a name", "a**/b\nc/**d\ne/f**\n",
       {"a/b", "ax/b", "a/x/b", "ax/y/b", "ab", "xa/b", "c/d", "c/xd", "c/x/d", "c/x/yd", "e/f", "e/fz", "e/fy/z",
        "e/fy/w/v", "e/g"}},
      {"stars before a name", "**b\n", {"b", "xb", "x/b", "x/yb", "bx"}},
      {"names git would quote", "caf\xC3\xA9*\n*\\?*\n new\n",
       {"caf\xC3\xA9.txt", "cafe.txt", "what?", "what", " new", "new"}},
  };
  int index = 0;
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    const fs::path repo = root_ / ("repo" + std::to_string(index++));
    fs::create_directories(repo);
    ASSERT_EQ(std::system((std::string(kQuietGit) + " init -q '" + repo.string() + "'").c_str()), 0);
    write_all(repo / ".gitignore", set.rules);
    for (const auto& entry : set.paths) {
      const fs::path path = repo / entry;
      if (entry.ends_with('/')) {
        fs::create_directories(path);
      } else {
        fs::create_directories(path.parent_path());
        write_all(path, "x");
      }
    }
    const auto expected = git_verdicts(repo, set.paths);
    const IgnoreRules rules = IgnoreRules::parse(set.rules, repo);
    for (const auto& entry : set.paths) {
      const std::string path = entry.ends_with('/') ? entry.substr(0, entry.size() - 1) : entry;
      const auto found = expected.find(path);
      ASSERT_NE(found, expected.end()) << "git gave no verdict for \"" << path << "\"";
      EXPECT_EQ(verdict_name(walk_verdict(rules, repo, entry)), found->second) << "\"" << entry << "\"";
    }
  }
}

}  // namespace
}  // namespace kestrune::base
