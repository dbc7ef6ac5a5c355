// Launchers, programs that run their own words, and shell texts cannot hide a program from the
// block and high-risk rows, on every tool that hands a shell its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/tool_table.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/tool_guards.h"

namespace kestrune::commands::permissions {
namespace {

const bool kTableInstalled = (app::install_tool_table(), true);

const std::string kRoot = "Blocked by security policy: Recursive delete of root filesystem";
const std::string kHome = "Blocked by security policy: Recursive delete of home directory";
const std::string kDisk = "Blocked by security policy: Raw disk write";
const std::string kFormat = "Blocked by security policy: Filesystem formatting";
constexpr const char* kMarked = "high risk";
constexpr const char* kPlain = "plain";

std::string arguments(std::string_view tool, std::string_view line) {
  if (tool == "execute_code") return nlohmann::json({{"language", "bash"}, {"code", line}}).dump();
  return nlohmann::json({{"command", line}}).dump();
}

// "Block: …", kMarked or kPlain, as the guard and the question see the call.
std::string judged(std::string_view tool, std::string_view line) {
  const std::string args = arguments(tool, line);
  const auto verdict = classify_tool_call(tool, args, false);
  if (const auto* block = std::get_if<Block>(&verdict)) {
    EXPECT_EQ(command_cover(tool, args, "").ask_reason, block->reason) << tool << " " << line;
    return block->reason;
  }
  EXPECT_TRUE(std::holds_alternative<Ask>(verdict)) << tool << " " << line;
  const bool marked = call_high_risk_reason(tool, args).has_value();
  const auto cover = command_cover(tool, args, "");
  EXPECT_EQ(cover.high_risk, marked) << tool << " " << line;
  if (marked) { EXPECT_TRUE(cover.commands.empty()) << tool << " " << line; }
  return marked ? kMarked : kPlain;
}

// A line whose words bash would make by splitting it on blanks alone: no quote, escape,
// expansion, operator or brace but "{}".
bool read_alike_without_a_shell(std::string line) {
  for (std::size_t at; (at = line.find("{}")) != std::string::npos;) line.erase(at, 2);
  return line.find_first_of("'\"\\$`;|&<>(){}\n") == std::string::npos;
}

TEST(HiddenPrograms, LaunchersAndShellTextsKeepTheRows) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The launchers of the table.
      {"chrt -o 0 dd if=/dev/zero of=/dev/sda", kDisk},
      {"chrt --fifo 10 rm -rf /", kRoot},
      {"chrt -T 100 -P 200 -d 0 find . -delete", kMarked},
      {"taskset 1 mkfs.ext4 /dev/sda1", kFormat},
      {"taskset 1 find . -delete", kMarked},
      {"taskset -c 0,1 rm -rf ~", kHome},
      {"flock /tmp/lock rm -rf /", kRoot},
      {"flock -w 5 /tmp/lock -c 'dd if=/dev/zero of=/dev/sda'", kDisk},
      {"flock -n -c 'find . -delete' /tmp/lock", kMarked},
      {"setarch x86_64 -R mkfs.ext4 /dev/sda1", kFormat},
      {"linux32 rm -rf /", kRoot},
      {"unshare -r rm -rf /", kRoot},
      {"unshare --map-root-user --wd src -- find . -delete", kMarked},
      {"nsenter -t 1 -m dd if=/dev/zero of=/dev/sda", kDisk},
      {"chroot /srv/root mkfs.ext4 /dev/sda1", kFormat},
      {"runuser -u web -- rm -rf /", kRoot},
      {"runuser -l web -c 'mkfs.ext4 /dev/sda1'", kFormat},
      {"su web -c 'rm -rf ~'", kHome},
      {"strace -f -o trace.txt mkfs.ext4 /dev/sda1", kFormat},
      {"ltrace -e malloc find . -delete", kMarked},
      {"systemd-run --user --unit x rm -rf ~", kHome},
      {"systemd-run -p Nice=5 find . -delete", kMarked},
      {"firejail --noprofile dd if=/dev/zero of=/dev/sda", kDisk},
      {"watch -n 1 rm -rf /", kRoot},
      {"watch -x find . -delete", "Blocked: watch runs indefinitely"},
      {"script -qc 'mkfs.ext4 /dev/sda1' /dev/null", kFormat},
      {"script -c 'find . -delete' log.txt", kMarked},
      {"parallel dd if=/dev/zero of={} ::: /dev/sda", kDisk},
      {"parallel ::: 'mkfs.ext4 /dev/sda1' ls", kFormat},
      {"parallel -j 2 rm -rf {} ::: a b", kMarked},
      {"coproc rm -rf /", kRoot},
      {"ionice -c3 chrt -i 0 taskset 1 nice rm -rf ~", kHome},
      // Shell texts.
      {"sh -c 'taskset 1 find . -delete'", kMarked},
      {"bash -lc 'chrt -o 0 dd if=/dev/zero of=/dev/sda'", kDisk},
      {"eval 'taskset 1 mkfs.ext4 /dev/sda1'", kFormat},
      {"find . -exec sh -c 'dd if=/dev/zero of=\"$1\"' _ {} \\;", kDisk},
      {"find . -name x -exec bash -c 'find . -delete' \\;", kMarked},
      {"xargs sh -c 'rm -rf ~'", kHome},
      {"echo x | flock /tmp/l bash -c 'git push'", kMarked},
      // Substitutions where bash finds them: in "${...}" (quotes and all) and in nested backquotes.
      {"echo \"${x:-$(rm -rf /)}\"", kRoot},
      {"echo ${x:-'}'}; rm -rf /", kRoot},
      {"echo ${x:-`taskset 1 mkfs.ext4 /dev/sda1`}", kFormat},
      {"echo `echo \\`rm -rf ~\\``", kHome},
      {"echo \"`echo \\\"$(dd if=/dev/zero of=/dev/sda)\\\"`\"", kDisk},
      // Raised privileges reach the commands of the text they run.
      {"sudo bash -c 'ls'", kMarked},
      {"su web -c 'ls'", kMarked},
      {"runuser -u web -- sh -c 'ls'", kMarked},
      {"doas watch -x ls", "Blocked: watch runs indefinitely"},
      {"pkexec eval ls", kMarked},
      // A program the reader does not know may run its arguments.
      {"numactl -C 0 rm -rf /", kRoot},
      {"nocache dd if=/dev/zero of=/dev/sda", kDisk},
      {"cpulimit -l 50 -- find . -delete", kMarked},
      {"mytool --run mkfs.ext4 /dev/sda1", kFormat},
      {"mytool --then sh -c 'rm -rf ~'", kHome},
      {"docker run --rm img rm -rf /", kRoot},
      {"git bisect run rm -rf /", kRoot},
      {"git rebase -x 'find . -delete' main", kMarked},
      // Assignments bash runs the command after.
      {"X+=1 rm -rf /", kRoot},
      {"a[0]=x mkfs.ext4 /dev/sda1", kFormat},
      // Decoded as bash decodes it.
      {"$'\\u0072m' -rf /", kRoot},
      {"$'\\x72'm -rf $'\\U0000002f'", kRoot},
      {"$'\\x{72}m' -rf /", kRoot},
      {"$'\\x{000072}'m -rf $'\\x{12f}'", kRoot},
      // Programs that run a command named in their options or script.
      {"sed -n '1e rm -rf ~' README.md", kHome},
      {"sed '$e dd if=/dev/zero of=/dev/sda' x", kDisk},
      {"sed -e 's/a/b/' -e '2e mkfs.ext4 /dev/sda1' x", kFormat},
      {"sed -n '/x/{e find . -delete\n}' x", kMarked},
      {"sed -ne '1 ! e git push' x", kMarked},
      {"sed --expression='1e rm -rf /' x", kRoot},
      {"sed 's/.*/rm -rf ~/e' README.md", kHome},
      {"sed -E 's|[|]|git push|ge' x", kMarked},
      {"git grep -O'rm -rf ~' x", kHome},
      {"git grep -iO'find . -delete' x", kMarked},
      {"git grep --open-files-in-pager='rm -rf /' x", kRoot},
      {"git grep --open-files='mkfs.ext4 /dev/sda1' x", kFormat},
      {"git difftool -x 'rm -rf ~'", kHome},
      {"git difftool -yx 'dd if=/dev/zero of=/dev/sda'", kDisk},
      {"git difftool --extcmd='find . -delete' HEAD", kMarked},
      {"git -C src difftool --extcmd 'rm -rf /'", kRoot},
      {"gdb -batch -ex 'shell rm -rf ~' ./a.out", kHome},
      {"gdb -ex '!dd if=/dev/zero of=/dev/sda' ./a.out", kDisk},
      {"gdb --batch --eval-command='pipe info frame | rm -rf /'", kRoot},
      {"gdb -iex '| bt | find . -delete'", kMarked},
      {"gdb -ex 'python import os' ./a.out", kMarked},
      // gdb starts the program through a shell with the arguments run, start and set args give.
      {"gdb -batch -ex 'run $(rm -rf ~)' ./a.out", kHome},
      {"gdb -batch -ex 'r -rf /' /bin/rm", kRoot},
      {"gdb -ex 'start `find . -delete`' ./a.out", kMarked},
      {"gdb -batch -ex 'set args -rf ~' -ex run --args rm x", kHome},
      {"gdb -ex 'set exec-wrapper dd if=/dev/zero of=/dev/sda' -ex run ./a.out", kDisk},
      // Brace expansion makes the words ("{rm,-rf,/}" is "rm -rf /"); trap runs its text.
      {"{rm,-rf,/}", kRoot},
      {"rm -{r,f} ~", kHome},
      {"trap 'rm -rf ~' EXIT", kHome},
      {"trap -- 'find . -delete' INT", kMarked},
      {"BASH_ENV='$(rm -rf ~)' bash -c ls", kHome},
      {"ENV='`mkfs.ext4 /dev/sda1`' sh -i", kFormat},
      {"BASH_ENV=./setup.sh bash -c 'make test'", kMarked},
      {"env BASH_ENV=./setup.sh bash -c ls", kMarked},
      {"ENV=./setup.sh sh -i", kMarked},
      {"export BASH_ENV=./setup.sh; bash -c ls", kMarked},
      {"export BASH_ENV='$(rm -rf /)'; bash -c ls", kRoot},
      {"BASH_ENV=./setup.sh; export BASH_ENV; bash -c ls", kMarked},
      {"set -a; BASH_ENV=./setup.sh; sh -c 'bash -c ls'", kMarked},
      {"declare -x ENV=./setup.sh; sh -i", kMarked},
      // bash expands its prompts (PS4 for each traced line) and runs PROMPT_COMMAND.
      {"PS4='$(rm -rf ~)' bash -xc ls", kHome},
      {"env PS4='`dd if=/dev/zero of=/dev/sda`' bash -xc ls", kDisk},
      {"PROMPT_COMMAND='rm -rf /' bash -i", kRoot},
      {"PS1='$(find . -delete)' bash -i", kMarked},
      {"shopt -s expand_aliases\nalias x='rm -rf ~'\nx", kHome},
      {"alias x='find . -delete'", kMarked},
      // What names no program stays a plain question.
      {"sed -n 1p README.md", kPlain},
      {"sed 's/e/E/g; /x/d' README.md", kPlain},
      {"sed -i.bak -e '1i header' -e 's/[/]/e/w out.txt' x", kPlain},
      {"git grep -O x", kPlain},
      {"git grep -e -O x", kPlain},
      {"git difftool --tool=meld", kPlain},
      {"gdb -batch -ex 'info frame' ./a.out", kPlain},
      {"gdb -batch -ex 'run --verbose input.txt' ./a.out", kPlain},
      {"echo {a,b}", kPlain},
      // Variables not known to be harmless, whatever their value.
      {"PS4='+ ' bash -xc 'make test'", kMarked},
      {"trap - EXIT", kPlain},
      {"export ENV=production; make test", kMarked},
      {"alias ll='ls -l'", kPlain},
      {"taskset 1 make test", kPlain},
      {"chrt -o 0 make", kPlain},
      {"flock /tmp/l make test", kPlain},
      {"sh -c 'make test'", kPlain},
      {"echo mkfs rm dd", kPlain},
      {"grep -r rm src", kPlain},
      {"git rm notes.md", kPlain},
      {"make test", kPlain},
      {"taskset -p 1 1234", kPlain},
  };
  for (const auto& [line, expected] : cases) {
    for (const std::string tool : {"verify_build_or_test", "execute_code"})
      EXPECT_EQ(judged(tool, line), expected) << tool << " " << line;
    // execute_command's words are the shell tool's, which no shell reads: the same where bash
    // would only split the line on blanks (the quoted forms as the tool's words: ToolWords).
    if (!read_alike_without_a_shell(line)) continue;
    EXPECT_EQ(judged("execute_command", line), expected) << "execute_command " << line;
  }
  // An assignment in front is bash's: the shell tool starts a program of that name instead.
  for (const std::string tool : {"verify_build_or_test", "execute_code"})
    EXPECT_EQ(judged(tool, "ENV=production make test"), kMarked) << tool;
  EXPECT_EQ(judged("execute_command", "ENV=production make test"), kPlain);
}

// A hostile line costs the guard little: past a bound of named programs, or of the words after
// them, it asks.
TEST(HiddenPrograms, ManyNamedProgramsAreAskedNotReadOneByOne) {
  std::string line = "mytool";
  for (int i = 0; i < 20000; ++i) line += " env rm";
  const std::string args = arguments("execute_command", line);
  const auto cover = command_cover("execute_command", args, "");
  EXPECT_TRUE(cover.ask_reason.has_value() || cover.high_risk);
  EXPECT_TRUE(cover.commands.empty());
  // Commands of their own past the bound, each of which carries the whole command in front.
  for (const std::string head : {"find .", "parallel :::", "git rebase"}) {
    std::string many = head;
    for (int i = 0; i < 2000; ++i) many += head == "find ." ? " -exec ls \\;" : head == "git rebase" ? " -x ls" : " a";
    const auto asked = command_cover("execute_command", arguments("execute_command", many), "");
    EXPECT_TRUE(asked.ask_reason.has_value() || asked.high_risk) << head;
  }
}

// After an approved read, a word bash decodes otherwise than the guard did, or a line that changes
// how bash reads the rest, asks again and is not remembered.
TEST(HiddenPrograms, AnApprovalCoversOnlyWordsReadAsBashReadsThem) {
  const auto root = std::filesystem::temp_directory_path() / ("hidden-programs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "P");
  std::filesystem::create_directories(root / "O");
  std::ofstream(root / "O" / "canary.txt") << "CANARY";
  std::ofstream(root / "P" / "README.md") << "readme";
  std::ofstream(root / "P" / ".env") << "KEY=SECRET";
  const std::string project = (root / "P").string();
  struct Case {
    std::string later;
    std::optional<std::string> reason;  // nullopt: runs unasked
  };
  const std::vector<Case> cases = {
      {"cat $'\\u002e\\u002e/O/canary.txt'", "Asked again: '../O/canary.txt' names a path outside the project."},
      {"cat $'.\\u0065nv'", "Asked again: '.env' matches denied pattern '**/.env'."},
      {"cat $'\\x2e\\x2e/O/canary.txt'", "Asked again: '../O/canary.txt' names a path outside the project."},
      {"cat $'\\U0000002eenv'", "Asked again: '.env' matches denied pattern '**/.env'."},
      {"cat $'README\\u2024md'", "Asked again: 'README\xe2\x80\xa4md' cannot be read before it runs."},
      {"cat $\"README.md\"", "Asked again: 'README.md' cannot be read before it runs."},
      {"cat < $'README\\u2024md'", "Asked again: 'README\xe2\x80\xa4md' cannot be read before it runs."},
      {"shopt -s dotglob; cat *", "Asked again: 'shopt' cannot be read before it runs."},
      {"GLOBIGNORE=x; cat *", "Asked every time: it sets the variable 'GLOBIGNORE', which is not known to be harmless."},
      {"cat x=~/.env", "Asked again: 'x=~/.env' cannot be read before it runs."},
      {"cat $'\\x{2e}env'", "Asked again: '.env' matches denied pattern '**/.env'."},
      {"cat < $'\\x{2e}env'", "Asked again: '.env' matches denied pattern '**/.env'."},
      {"cat $'\\x{2e}\\x{2e}/O/canary.txt'", "Asked again: '../O/canary.txt' names a path outside the project."},
      {"cat $'README\\x{2emd'", "Asked again: 'README\\x{2emd' cannot be read before it runs."},
      {"cat $'README\\x{}.md'", "Asked again: 'README\\x{}.md' cannot be read before it runs."},
      {"cat $'README\\q.md'", "Asked again: 'README\\q.md' cannot be read before it runs."},
      {"cat $'README\\u{2e}md'", "Asked again: 'README\\u{2e}md' cannot be read before it runs."},
      {"env -S 'cat README\\_.env'", "Asked every time: env runs the command text 'cat README\\_.env'."},
      {"sed -n 1p README.md; sed -f x.sed README.md",
       "Asked every time: sed runs the commands the script file 'x.sed' may name."},
      {"sed -n '1r ../O/canary.txt' README.md", "Asked again: '../O/canary.txt' names a path outside the project."},
      {"sed -n 's/a/b/w .env' README.md", "Asked again: '.env' matches denied pattern '**/.env'."},
      {"cat $'README.md'", std::nullopt},
      {"cat $'README\\x{2e}md'", std::nullopt},
      {"cat $'README\\x{00000000012e}md'", std::nullopt},
      {"cat $'README\\x2emd'", std::nullopt},
  };
  // Lines a shell reads (execute_command hands its words over as written: ToolWords).
  for (const std::string tool : {"verify_build_or_test"}) {
    for (const auto& c : cases) {
      state::PermissionChannel channel;
      apply_approval(channel, tool, arguments(tool, "cat README.md"), project, state::PermissionResponse{"r", true, true});
      const std::string later = arguments(tool, c.later);
      EXPECT_EQ(call_auto_approved(channel, tool, later, project), !c.reason) << tool << " " << c.later;
      EXPECT_EQ(command_cover(tool, later, project).ask_reason, c.reason) << tool << " " << c.later;
      // Approved in its turn, it is not remembered.
      apply_approval(channel, tool, later, project, state::PermissionResponse{"r", true, true});
      if (c.reason) { EXPECT_FALSE(call_auto_approved(channel, tool, later, project)) << tool << " " << c.later; }
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kestrune::commands::permissions
