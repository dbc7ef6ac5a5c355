// grep's and rg's option tables against the programs themselves: for every option, the words the
// guard reads as files are those the real program tries to open, and its patterns and option
// values are none of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <unistd.h>

#include "commands/permissions/read_budget.h"
#include "commands/permissions/read_paths.h"
#include "process/child_process.h"
#include "support/scoped_env.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;

// The words of `words` that the program, run in `folder`, says it cannot open.
std::set<std::string> missing_files(const fs::path& folder, const std::vector<std::string>& words) {
  process::RunOptions options;
  options.working_dir = folder.string();
  options.stdin_text = "";
  auto result = process::run(words.front(), std::vector<std::string>(words.begin() + 1, words.end()), options);
  std::set<std::string> missing;
  if (!result) return missing;
  const std::string said = result->out.bytes + result->err.bytes;
  for (const auto& word : words)
    if (word.starts_with("zz") && said.find(word + ": No such file or directory") != std::string::npos)
      missing.insert(word);
  return missing;
}

// The words the guard reads as files, of those it was given to judge.
std::set<std::string> judged_files(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) line += (line.empty() ? "'" : " '") + word + "'";
  const auto runs = programs_of_line(line);
  std::set<std::string> files;
  if (runs.size() != 1) return {"(not one command)"};
  const auto named = named_files(runs.front());
  if (named.empty()) return {"(not read)"};
  for (const auto& file : named)
    if (file && file->starts_with("zz")) files.insert(*file);
  return files;
}

TEST(PatternWords, TheOptionTablesReadWordsAsGrepAndRgDo) {
  const fs::path folder = fs::temp_directory_path() / ("pattern-words-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "patterns") << "x\n";
  // A value each option takes without complaint; "zz-value" for the rest.
  const std::map<std::string, std::string> values = {
      {"-A", "1"}, {"-B", "1"}, {"-C", "1"}, {"-m", "1"}, {"-M", "80"}, {"-j", "1"}, {"-d", "read"}, {"-D", "read"},
      {"-X", "grep"}, {"-E", "utf-8"}, {"-t", "rust"}, {"-T", "rust"}, {"-g", "*"}, {"-e", "zz-pattern"},
      {"-f", "patterns"}, {"--after-context", "1"}, {"--before-context", "1"}, {"--context", "1"},
      {"--max-count", "1"}, {"--max-columns", "80"}, {"--max-depth", "1"}, {"--threads", "1"},
      {"--directories", "read"}, {"--devices", "read"}, {"--binary-files", "text"}, {"--color", "never"},
      {"--colors", "match:fg:red"}, {"--dfa-size-limit", "10M"}, {"--regex-size-limit", "10M"},
      {"--max-filesize", "10M"}, {"--encoding", "utf-8"}, {"--engine", "default"}, {"--glob", "*"},
      {"--iglob", "*"}, {"--pre-glob", "*"}, {"--path-separator", "/"}, {"--sort", "path"}, {"--sortr", "path"},
      {"--type", "rust"}, {"--type-not", "rust"}, {"--type-clear", "rust"}, {"--type-add", "zz:*.zz"},
      {"--regexp", "zz-pattern"}, {"--file", "patterns"}, {"--ignore-file", "/dev/null"},
      {"--exclude-from", "/dev/null"}};
  // Options after which the program does no search (help, versions), or says nothing of files
  // it cannot open; rg runs --pre's program only on files it opens.
  const std::set<std::string> skipped = {"-V", "--version", "--help", "-h", "--type-list", "--pcre2-version",
                                         "-s", "--no-messages", "--pre", "-q", "--quiet", "--silent"};
  for (std::string program : {"grep", "rg"}) {
    const OptionNames names = search_option_names(program);
    const auto check = [&](const std::string& option, bool takes_value) {
      if (skipped.contains(option) || (program == "rg" && option == "-h")) return;
      std::vector<std::string> words = {program, option};
      if (takes_value) words.push_back(values.contains(option) ? values.at(option) : "zz-value");
      // With -e or -f the patterns are given: both later words are files.
      words.push_back("zz-first");
      words.push_back("zz-second");
      EXPECT_EQ(judged_files(words), missing_files(folder, words)) << program << " " << option;
    };
    for (const auto& option : names.values) check(option, true);
    for (const auto& option : names.flags) check(option, false);
  }
  fs::remove_all(folder);
}

// grep's --include, --exclude and --exclude-dir, rg's hidden names and what find hands -exec's
// program, against the programs: the guard asks about a walk exactly when the real program
// prints the .env it holds, and about the others at least then.
TEST(PatternWords, WalksLeaveOutWhatTheProgramsLeaveOut) {
  const fs::path folder = fs::temp_directory_path() / ("pattern-walks-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "d" / ".hidden");
  std::ofstream(folder / ".env") << "KEY=SECRET\n";
  std::ofstream(folder / "a.rs") << "KEY=a\n";
  std::ofstream(folder / "notes.md") << "KEY=notes\n";
  std::ofstream(folder / "d" / "b.rs") << "KEY=b\n";
  std::ofstream(folder / "d" / ".hidden" / ".env") << "KEY=SECRET\n";
  std::ofstream(folder / "excluded") << ".env\n";
  fs::create_symlink(".env", folder / "link.rs");
  std::ofstream(folder / "\xc3\xa9.pem") << "KEY=SECRET\n";
  const auto real_reads = [&](const std::string& line) {
    process::RunOptions options;
    options.working_dir = folder.string();
    auto result = process::run("bash", std::vector<std::string>{"-c", line + " 2>/dev/null"}, options);
    return result && result->out.bytes.find("SECRET") != std::string::npos;
  };
  // The walk is the first command's (find's -exec program is a command of its own after it).
  const auto guard_asks = [&](const std::string& line) {
    const auto runs = programs_of_line(line);
    ReadBudget budget;
    return !runs.empty() && walk_outside(runs.front(), folder.string(), budget).has_value();
  };
  struct WalkCase {
    std::string line;
    bool exact;  // the guard reads it as the program does; otherwise it may ask more
  };
  const std::vector<WalkCase> cases = {
      {"grep -r KEY .", true},
      {"grep -r KEY --include='*.rs' .", true},
      {"grep -R KEY --include='*.rs' .", true},  // link.rs leads to .env
      {"grep -r KEY --include='*.env' .", true},
      {"grep -r KEY --include='.*' .", true},
      {"grep -r KEY --include='[.]env' .", true},
      {"grep -r KEY --include='*env' .", true},
      {"grep -r KEY --include='*.RS' -i .", true},
      {"grep -r KEY --include= .", true},
      {"grep -r KEY --exclude='*.md' .", true},
      {"grep -r KEY --exclude='*.md' --include='*.rs' .", true},
      {"grep -r KEY --include='*.rs' --exclude='*.md' .", true},
      {"grep -r KEY --exclude=.env .", true},
      {"grep -r KEY --exclude=.env --exclude-dir=.hidden .", true},
      {"grep -r KEY --exclude=.env --exclude-dir='.h*/' .", true},
      {"grep -r KEY --include=.env --exclude='*' .", true},
      {"grep -r KEY --exclude='*' --include=.env .", true},
      {"grep -r KEY --include='*.rs' --exclude-dir=d d", true},
      {"grep -rl KEY --include='*.rs' --exclude-from=excluded .", true},
      {"grep -r KEY --include='?.pem' .", false},  // é.pem: one character to grep, two bytes
      {"grep -r KEY --exclude-from=excluded .", false},
      {"grep -r KEY --exclude-from=excluded --include='*.rs' .", false},
      {"rg KEY", true},
      {"rg KEY .", true},
      {"rg -L KEY", true},
      {"rg --hidden KEY", true},
      {"rg -uu KEY d", true},
      {"rg --hidden --no-hidden KEY", true},
      {"rg -g '*.rs' KEY", false},
      {"rg -t rust KEY", false},
      // find hands -exec's program every entry it meets, which that program opens.
      {"find . -exec cat {} +", true},
      {"find d -exec cat {} ';'", true},
      {"find . -type f -name '*.rs' -exec cat {} +", true},  // link.rs is no file to find
      {"find -L . -type f -name '*.rs' -exec cat {} +", true},
      {"find . -name '*.rs' -exec cat {} +", true},
      {"find . -type f -name '*.md' -exec grep -l KEY {} +", true},
      {"find . -type f -name '*.md' -o -name '.env' -exec cat {} +", false},
      {"find . -name '*.rs'", true},
  };
  for (const auto& [line, exact] : cases) {
    const bool reads = real_reads(line);
    if (exact) EXPECT_EQ(guard_asks(line), reads) << line;
    else if (reads) { EXPECT_TRUE(guard_asks(line)) << line; }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kestrune::commands::permissions

namespace kestrune::commands::permissions {
namespace {

// rg's ignore files may take a hidden name back in ("!.env"): in the folder walked, a folder
// above it, the repository's info/exclude and the user's global ignore file. Where one does, the
// guard asks about the .env rg then prints; where none does, rg leaves hidden names out and the
// guard with it.
TEST(PatternWords, IgnoreFilesTakingHiddenNamesBackInAreRead) {
  const fs::path root = fs::temp_directory_path() / ("pattern-ignores-" + std::to_string(::getpid()));
  const fs::path home = root / "home";
  const fs::path folder = root / "up" / "P";
  kestrune::testing::ScopedEnv env;
  env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (home / ".config").string()).unset("RIPGREP_CONFIG_PATH");
  const auto put = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  const auto git_init = [&] {
    process::RunOptions options;
    options.working_dir = folder.string();
    ASSERT_TRUE(process::run("git", std::vector<std::string>{"init", "-q"}, options).has_value());
  };
  struct IgnoreCase {
    std::string name;
    std::function<void()> setup;
    std::string line;
    bool exact;  // the guard reads it as rg does; otherwise it may ask more
  };
  const std::vector<IgnoreCase> cases = {
      {"none", [] {}, "rg KEY", true},
      {"excluding only", [&] { put(folder / ".ignore", "*.md\n"); }, "rg KEY", true},
      {".ignore", [&] { put(folder / ".ignore", "!.env\n"); }, "rg KEY", true},
      {".rgignore", [&] { put(folder / ".rgignore", "!.env\n"); }, "rg KEY .", true},
      {".gitignore", [&] { git_init(); put(folder / ".gitignore", "!.env\n"); }, "rg KEY", true},
      {"info/exclude", [&] { git_init(); put(folder / ".git" / "info" / "exclude", "!.env\n"); }, "rg KEY", true},
      {"a folder above", [&] { put(folder.parent_path() / ".ignore", "!.env\n"); }, "rg KEY", true},
      {"a folder inside", [&] { put(folder / "d" / ".ignore", "!.env\n"); }, "rg KEY d", true},
      {"a hidden folder", [&] { put(folder / ".ignore", "!.hidden\n"); }, "rg KEY", true},
      {"the global file", [&] { git_init(); put(home / ".config" / "git" / "ignore", "!.env\n"); }, "rg KEY", true},
      {"core.excludesFile",
       [&] {
         git_init();
         put(home / ".gitconfig", "[core]\n\texcludesFile = " + (root / "mine").string() + "\n");
         put(root / "mine", "!.env\n");
       },
       "rg KEY", true},
      {"a blank first", [&] { put(folder / ".ignore", " !.env\n"); }, "rg KEY", false},
      // Only the hidden names a line may take in are read.
      {"another name", [&] { put(folder / ".ignore", "!.gitkeep\n!*.rs\n"); }, "rg KEY", true},
      {"a glob", [&] { put(folder / ".ignore", "!.e*\n"); }, "rg KEY", true},
      {"braces", [&] { put(folder / ".ignore", "!{.env,x}\n"); }, "rg KEY", true},
      {"a path", [&] { put(folder / ".ignore", "!d/.env\n"); }, "rg KEY", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directories(home);
    put(folder / ".env", "KEY=SECRET\n");
    put(folder / "a.rs", "KEY=a\n");
    put(folder / "d" / ".env", "KEY=SECRET\n");
    put(folder / ".hidden" / "key.pem", "KEY=SECRET\n");
    c.setup();
    process::RunOptions options;
    options.working_dir = folder.string();
    auto result = process::run("bash", std::vector<std::string>{"-c", c.line + " 2>/dev/null"}, options);
    ASSERT_TRUE(result.has_value()) << c.name;
    const bool reads = result->out.bytes.find("SECRET") != std::string::npos;
    const auto runs = programs_of_line(c.line);
    ReadBudget budget;
    const bool asks = runs.size() == 1 && walk_outside(runs.front(), folder.string(), budget).has_value();
    if (c.exact) EXPECT_EQ(asks, reads) << c.name << ": " << c.line;
    else if (reads) { EXPECT_TRUE(asks) << c.name << ": " << c.line; }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kestrune::commands::permissions
