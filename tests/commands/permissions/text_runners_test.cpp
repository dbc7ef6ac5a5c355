// The high-risk mark of programs that run a command text or a program that their command line or
// the variables in front name: each form as the program reads it (long options and their
// beginnings, "=" or blank separated, clusters, variables in front), the reason naming what would
// run; the everyday forms of the same programs unmarked. And the real programs, given each form,
// run what the mark names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/permissions/tool_guards.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;

std::string mark(const std::string& line) {
  return call_high_risk_reason("verify_build_or_test", nlohmann::json({{"command", line}}).dump()).value_or("");
}

struct MarkRow {
  std::string line;
  std::string reason;  // "" for no mark
};

TEST(TextRunners, TheMarkNamesWhatEachFormRuns) {
  const std::vector<MarkRow> rows = {
      // rsync: the command its remote side starts with, the daemon connection's program.
      {"rsync --rsync-path='cd /a && rsync' a h:b", "rsync has the remote side run the command text 'cd /a && rsync' (--rsync-path)"},
      {"rsync -av --rsync-path sudo\\ rsync a h:b", "rsync has the remote side run the command text 'sudo rsync' (--rsync-path)"},
      {"rsync -e ssh --rsync-path=x a h:b", "rsync runs the command text 'ssh'"},
      {"RSYNC_CONNECT_PROG='ssh p nc %H 873' rsync rsync://h/m .", "rsync runs the command text 'ssh p nc %H 873' (RSYNC_CONNECT_PROG)"},
      {"rsync -av a b", ""},
      {"rsync -av --rsync-pathx a h:b", ""},
      // ssh: the libraries it loads and calls, as -I and as settings of any case and separator.
      {"ssh -I /usr/lib/p11.so h", "ssh loads and runs the library '/usr/lib/p11.so' (-I)"},
      {"ssh -vI./p11.so h", "ssh loads and runs the library './p11.so' (-I)"},
      {"ssh -o PKCS11Provider=./p.so h", "ssh loads and runs the library './p.so' (PKCS11Provider)"},
      {"ssh -o 'pkcs11provider ./p.so' h", "ssh loads and runs the library './p.so' (pkcs11provider)"},
      {"ssh -oSecurityKeyProvider=./sk.so h", "ssh loads and runs the library './sk.so' (SecurityKeyProvider)"},
      {"scp -o 'SecurityKeyProvider = ./sk.so' a h:", "scp loads and runs the library './sk.so' (SecurityKeyProvider)"},
      {"ssh -o SecurityKeyProvider='$SK' h", "ssh loads and runs the library the variable 'SK' names (SecurityKeyProvider)"},
      {"ssh -X -o XAuthLocation=./xa h", "ssh runs the program './xa' (XAuthLocation)"},
      {"SSH_ASKPASS=./ask ssh h", "ssh runs the program './ask' (SSH_ASKPASS)"},
      {"ssh -o PKCS11Provider=none h", ""},
      {"ssh -o SecurityKeyProvider=internal h", ""},
      {"ssh -i id -o IdentitiesOnly=yes h", ""},
      // scp's and sftp's local server, sftp's batch of commands.
      {"scp -D ./server h:a b", "scp runs the program './server' in the place of the SFTP server"},
      {"sftp -D '/usr/lib/openssh/sftp-server -l debug3'",
       "sftp runs the program '/usr/lib/openssh/sftp-server -l debug3' in the place of the SFTP server"},
      {"sftp -b batch.txt h", "sftp runs the commands the batch file 'batch.txt' may name"},
      {"sftp -qb - h", "sftp runs the commands the batch of its standard input may name"},
      {"sftp -P 2222 h", ""},
      // wget's password program: named, or left to its variables.
      {"wget --use-askpass=./ask http://h/", "wget runs the program './ask' (--use-askpass)"},
      {"wget --use-askpass ./ask http://h/", "wget runs the program './ask' (--use-askpass)"},
      {"wget --use-ask=./ask http://h/", "wget runs the program './ask' (--use-askpass)"},
      {"wget -qe 'Use_AskPass = ./ask' http://h/", "wget runs the program './ask' (--use-askpass)"},
      {"WGET_ASKPASS=./ask wget --use-askpass= http://h/", "wget runs the program './ask' (WGET_ASKPASS)"},
      {"wget --use-askpass= http://h/", "wget runs the program WGET_ASKPASS or SSH_ASKPASS names (--use-askpass)"},
      {"WGET_ASKPASS=./ask wget http://h/", "it sets the variable 'WGET_ASKPASS', which is not known to be harmless"},
      {"wget -O - -e robots=off http://h/", ""},
      // sort's compressor, by any beginning of its name.
      {"sort --compress-program=gzip -S 1M big", "sort runs the program 'gzip' (--compress-program)"},
      {"sort --compress-prog gzip big", "sort runs the program 'gzip' (--compress-program)"},
      {"sort --co=./z big", "sort runs the program './z' (--compress-program)"},
      {"sort -k2 -t, big", ""},
      {"sort -o --compress-program=x big", ""},
      // make: the shell of every recipe, makefile text on the command line, makefiles it is given.
      {"make SHELL=./sh", "make runs its recipes with the shell './sh'"},
      {"make -j4 'SHELL := /bin/bash -x' all", "make runs its recipes with the shell '/bin/bash -x'"},
      {"make -- SHELL::=./sh", "make runs its recipes with the shell './sh'"},
      {"make SHELL+=-x", "make runs the makefile text 'SHELL+=-x'"},
      {"make .SHELLFLAGS=-ec", "make runs its recipes with the shell options '-ec' (.SHELLFLAGS)"},
      {"make 'V!=touch x'", "make runs the makefile text 'V!=touch x'"},
      {"make 'CFLAGS=$(shell touch x)'", "make runs the makefile text 'CFLAGS=$(shell touch x)'"},
      {"make 'SH$(E)LL=./sh'", "make runs the makefile text 'SH$(E)LL=./sh'"},
      {"make -f build.mk", "make runs the commands the makefile 'build.mk' may name"},
      {"make -sfbuild.mk", "make runs the commands the makefile 'build.mk' may name"},
      {"make --file build.mk test", "make runs the commands the makefile 'build.mk' may name"},
      {"make --fi=build.mk", "make runs the commands the makefile 'build.mk' may name"},
      {"make --makefile=build.mk", "make runs the commands the makefile 'build.mk' may name"},
      {"make -f - <<< 'all: ; touch x'", "make runs the commands the makefile of its standard input may name"},
      {"make MAKEFILES=extra.mk", "make runs the commands the makefile 'extra.mk' may name (MAKEFILES)"},
      {"MAKEFILES=extra.mk make", "make runs the commands the makefile 'extra.mk' may name (MAKEFILES)"},
      {"MAKEFLAGS='-s SHELL=./sh' make", "make runs its recipes with the shell './sh'"},
      {"GNUMAKEFLAGS='--eval=x:;touch\\ y' make x", "make runs the makefile text 'x:;touch y'"},
      {"make MAKEFLAGS=-j4", ""},
      {"make", ""},
      {"make test", ""},
      {"make -C build -j4 CC=clang V=1 all", ""},
      {"make PREFIX=$HOME/.local install", ""},
      // make never takes SHELL from its environment, but other programs may: not known to be harmless.
      {"SHELL=./sh make", "it sets the variable 'SHELL', which is not known to be harmless"},
      {"make -f /dev/null x.o", ""},
      {"MAKEFLAGS=-j4 make test", "it sets the variable 'MAKEFLAGS', which is not known to be harmless"},
      // sed: "e" alone and the script files it reads.
      {"echo ls | sed e", "sed runs the lines it reads as commands"},
      {"sed -n '$e' notes.md", "sed runs the lines it reads as commands"},
      {"sed -f fix.sed notes.md", "sed runs the commands the script file 'fix.sed' may name"},
      {"sed -nf fix.sed notes.md", "sed runs the commands the script file 'fix.sed' may name"},
      {"sed --fil=fix.sed notes.md", "sed runs the commands the script file 'fix.sed' may name"},
      {"sed -i -f - notes.md < fix.sed", "sed runs the commands the script of its standard input may name"},
      {"sed 's|.*|ls|e' notes.md", "sed runs the command text 'ls'"},
      {"sed --expression='1e ls' notes.md", "sed runs the command text 'ls'"},
      {"sed -n p notes.md", ""},
      {"sed 's/e/x/' notes.md", ""},
      {"sed -e 's/a/b/' -e '/e/d' notes.md", ""},
      // tar: each option that names what it runs, in every spelling; TAR_OPTIONS in front.
      {"tar -xf a.tar --to-com='sh -c id'", "tar runs the command text 'sh -c id' (--to-command)"},
      {"tar -xf a.tar --to-command cat", "tar runs the command text 'cat' (--to-command)"},
      {"tar -cIzstd -f a.tar src", "tar runs the command text 'zstd' (--use-compress-program)"},
      {"tar -xf a.tar --use-comp=./z", "tar runs the command text './z' (--use-compress-program)"},
      {"tar cfI a.tar ./z src", "tar runs the command text './z' (--use-compress-program)"},
      {"tar -xf a.tar --checkpoint=1 --checkpoint-act=exec=./c", "tar runs the command text './c' (--checkpoint-action)"},
      {"tar -cM -F ./next -f a.tar src", "tar runs the command text './next' (--info-script)"},
      {"tar -cM --new-volume-script=./next -f a.tar src", "tar runs the command text './next' (--new-volume-script)"},
      {"tar -xf h:a.tar --rsh-command=./rsh", "tar runs the program './rsh' (--rsh-command)"},
      {"tar -xf h:a.tar --rmt-command=/opt/rmt", "tar has the remote side run the program '/opt/rmt' (--rmt-command)"},
      {"TAR_OPTIONS=\"--to-command='./t x'\" tar -xf a.tar", "tar runs the command text './t x' (--to-command)"},
      {"TAR_OPTIONS='-v; x' tar -xf a.tar", "tar may run a program the options '-v; x' name (TAR_OPTIONS)"},
      {"tar -xzf a.tgz", ""},
      {"tar -xf a.tar --to-stdout", ""},
      {"tar -xf a.tar --checkpoint=1 --checkpoint-action=dot", ""},
      {"tar -xf a.tar --checkpoint exec=x", ""},
      {"TAR_OPTIONS=-v tar -xf a.tar", "it sets the variable 'TAR_OPTIONS', which is not known to be harmless"},
      // man's browser, by a beginning of --html too.
      {"man --htm=./b ls", "man runs the command text './b'"},
      {"man --html ls", ""},
      // rg's preprocessor.
      {"rg --pre ./unpack x .", "rg runs the program './unpack' (--pre)"},
      {"rg --pre-glob '*.gz' x .", ""},
      // git: the settings given on the line or in front, each named with what it runs.
      {"git -c core.editor=vim commit", "git runs the command text 'vim' (core.editor)"},
      {"git -c Core.SSHCommand='ssh -i k' fetch", "git runs the command text 'ssh -i k' (Core.SSHCommand)"},
      {"git -c alias.x='!touch y' x", "git runs the command text 'touch y' (alias.x)"},
      {"git -c gpg.program=./g commit -S", "git runs the program './g' (gpg.program)"},
      {"git -c core.hooksPath=h commit", "git runs the hooks in the folder 'h' (core.hooksPath)"},
      {"git -c include.path=x.cfg log", "git runs the commands the configuration file 'x.cfg' may name (include.path)"},
      {"git -c tar.tgz.command=./z archive --format=tgz HEAD", "git runs the command text './z' (tar.tgz.command)"},
      {"git -c user.name=x -c remote.o.uploadpack=./u fetch o", "git runs the command text './u' (remote.o.uploadpack)"},
      {"git -c color.ui=never log", "git may run a program the setting 'color.ui=never' names"},
      {"git -c pager.log=false log", "git may run a program the setting 'pager.log=false' names"},
      {"git -c core.pager log", "git may run a program the setting 'core.pager' names"},
      {"P=less git --config-env core.pager=P log", "git runs the command text 'less' (core.pager)"},
      {"git --exec-path=/opt/git status", "git runs its own programs from the folder '/opt/git' (--exec-path)"},
      {"git ls-remote --upload-p=./u .", "git runs the command text './u' (--upload-pack)"},
      {"git send-pack --receive-pack ./r o", "git runs the command text './r' (--receive-pack)"},
      {"git fetch-pack --exec=./u .", "git runs the command text './u' (--exec)"},
      {"git rebase --exec 'make test' main", "git runs the command text 'make test' (--exec)"},
      {"git clone -u./u r d", "git runs the command text './u' (-u)"},
      {"git clone --templ=t r d", "git runs the hooks of the template folder 't' (--template)"},
      {"git init --template t d", "git runs the hooks of the template folder 't' (--template)"},
      {"git clone -c core.hooksPath=/h r d", "git runs the hooks in the folder '/h' (core.hooksPath)"},
      {"git clone --config=core.fsmonitor=./m r d", "git runs the command text './m' (core.fsmonitor)"},
      {"GIT_SSH_COMMAND='ssh -p 2' git fetch", "git runs the command text 'ssh -p 2' (GIT_SSH_COMMAND)"},
      {"GIT_SSH=./s git fetch", "git runs the program './s' (GIT_SSH)"},
      {"GIT_EDITOR=true git rebase --continue", "git runs the command text 'true' (GIT_EDITOR)"},
      {"EDITOR=./e git commit", "git runs the command text './e' (EDITOR)"},
      {"GIT_ASKPASS=./a git fetch", "git runs the program './a' (GIT_ASKPASS)"},
      {"env GIT_EXTERNAL_DIFF=./d git diff", "git runs the command text './d' (GIT_EXTERNAL_DIFF)"},
      {"GIT_TEMPLATE_DIR=t git clone r d", "git runs the hooks of the template folder 't' (GIT_TEMPLATE_DIR)"},
      {"GIT_EXEC_PATH=/opt/git git status", "git runs its own programs from the folder '/opt/git' (GIT_EXEC_PATH)"},
      {"GIT_CONFIG_GLOBAL=x.cfg git log", "git runs the commands the configuration file 'x.cfg' may name (GIT_CONFIG_GLOBAL)"},
      {"GIT_CONFIG_COUNT=2 GIT_CONFIG_KEY_0=user.name GIT_CONFIG_VALUE_0=x GIT_CONFIG_KEY_1=diff.external "
       "GIT_CONFIG_VALUE_1=./d git diff",
       "git runs the command text './d' (diff.external)"},
      {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.pager git log", "git may run a program the settings 'GIT_CONFIG_COUNT=1' give"},
      {"GIT_CONFIG_COUNT=x git log", "git may run a program the settings 'GIT_CONFIG_COUNT=x' give"},
      {"GIT_CONFIG_PARAMETERS=\"'core.pager'='less -R' 'user.name'='x'\" git log",
       "git runs the command text 'less -R' (core.pager)"},
      {"GIT_CONFIG_PARAMETERS=\"'alias.y=!it'\\\\''s'\" git y", "git runs the command text 'it's' (alias.y)"},
      {"GIT_CONFIG_PARAMETERS=core.pager=less git log", "git may run a program the settings 'core.pager=less' name (GIT_CONFIG_PARAMETERS)"},
      // A pair without the count in front: git takes the count from its environment, where a pair
      // of the user's own leaves it set, and reads the key or value given here in its place.
      {"GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch x' git status",
       "git runs the command text 'touch x' (core.fsmonitor)"},
      {"env GIT_CONFIG_VALUE_1=./d GIT_CONFIG_KEY_1=diff.external git diff", "git runs the command text './d' (diff.external)"},
      {"env -i PATH=/usr/bin GIT_CONFIG_KEY_0=user.name GIT_CONFIG_VALUE_0=x git status",
       "git may run a program the setting 'user.name=x' names"},
      {"nice -n 5 env -u HOME GIT_CONFIG_KEY_0=core.pager git log",
       "git takes the setting 'core.pager' (GIT_CONFIG_KEY_0) with the value the environment gives it, which may name "
       "a program it runs"},
      {"GIT_CONFIG_VALUE_0=./p git log",
       "git takes a setting the environment names with the value './p' (GIT_CONFIG_VALUE_0), which may name a program "
       "it runs"},
      {"GIT_CONFIG_COUNT=0 GIT_CONFIG_KEY_0=core.pager GIT_CONFIG_VALUE_0=./p git log",
       "git runs the command text './p' (core.pager)"},
      // Set earlier on the line: alone (exported already, as the user's own pairs are), exported,
      // in a shell's text.
      {"GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch x'; git status",
       "git runs the command text 'touch x' (core.fsmonitor)"},
      {"export GIT_CONFIG_KEY_0=core.pager && git log", "git takes the setting 'core.pager' (GIT_CONFIG_KEY_0) with the "
                                                        "value the environment gives it, which may name a program it runs"},
      {"declare -x GIT_CONFIG_VALUE_0=./p; git log", "git takes a setting the environment names with the value './p' "
                                                     "(GIT_CONFIG_VALUE_0), which may name a program it runs"},
      {"bash -c 'export GIT_CONFIG_PARAMETERS=\"'\\''core.pager'\\''='\\''./p'\\''\"; git log'",
       "git runs the command text './p' (core.pager)"},
      {"export GIT_CONFIG_GLOBAL=x.cfg; git log",
       "git runs the commands the configuration file 'x.cfg' may name (GIT_CONFIG_GLOBAL)"},
      {"GIT_CONFIG_KEY_0=core.pager; ls", "it sets the variable 'GIT_CONFIG_KEY_0', which is not known to be harmless"},
      {"export GIT_CONFIG_GLOBAL=/dev/null; git status", "it sets the variable 'GIT_CONFIG_GLOBAL', which is not known to be harmless"},
      // The other ways bash sets them: read as bash reads them where the guard can, marked where
      // it cannot follow them; and git started by its own programs' names.
      {"export GIT_CONFIG_{COUNT=1,KEY_0=core.fsmonitor,VALUE_0=touch\\ x}; git status",
       "git runs the command text 'touch x' (core.fsmonitor)"},
      {"for GIT_CONFIG_VALUE_0 in ./p; do git log; done", "git takes a setting the environment names with the value './p' "
                                                          "(GIT_CONFIG_VALUE_0), which may name a program it runs"},
      {"declare -n k=GIT_CONFIG_KEY_0 v=GIT_CONFIG_VALUE_0; k=core.pager v=./p; git log",
       "git runs the command text './p' (core.pager)"},
      {"GIT_CONFIG_GLOBAL=x.cfg export GIT_CONFIG_GLOBAL; git log",
       "git runs the commands the configuration file 'x.cfg' may name (GIT_CONFIG_GLOBAL)"},
      {"f() { git log; }; GIT_CONFIG_PARAMETERS=\"'core.pager'='./p'\" f", "git runs the command text './p' (core.pager)"},
      {"export GIT_CONFIG_KEY_$x=core.fsmonitor; git status",
       "the line sets a variable whose name is known only when it runs ('GIT_CONFIG_KEY_$x=core.fsmonitor'), which may "
       "be one git reads"},
      {"read -r GIT_CONFIG_VALUE_0 < v.txt; git status",
       "git reads the variable 'GIT_CONFIG_VALUE_0', which the line sets to a value known only when it runs (read)"},
      {"export GIT_CONFIG_GLOBAL; exec {GIT_CONFIG_GLOBAL}>/dev/null; git status",
       "git reads the variable 'GIT_CONFIG_GLOBAL', which the line sets to a value known only when it runs "
       "({GIT_CONFIG_GLOBAL}>)"},
      {"(( GIT_CONFIG_COUNT = 2 )); git status", "git reads the variable 'GIT_CONFIG_COUNT', which arithmetic on the line may set"},
      {"read -r n < f; [[ n -eq 1 ]]; git status", "arithmetic on the line evaluates a text known only when it runs ('n'), "
                                                   "which may set the variables git reads"},
      {"source ./env.sh && git status", "the line runs the commands of the file './env.sh', which may set the variables git reads"},
      {"GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch x' /usr/lib/git-core/git-status",
       "git runs the command text 'touch x' (core.fsmonitor)"},
      {"GIT_CONFIG_PARAMETERS=\"'core.pager'='./p'\" {git,log}", "git runs the command text './p' (core.pager)"},
      {"git-clean -fdx", "git clean deletes untracked files"},
      {"for f in a b; do git add a; done", ""},
      {"for GIT_CONFIG_GLOBAL in /dev/null; do git status; done", "it sets the variable 'GIT_CONFIG_GLOBAL', which is not known to be harmless"},
      {"declare -n r=NOTES; read -r r < f; (( n = 2 )); git status", "it sets the variable 'NOTES', which is not known to be harmless"},
      {"export KESTRUNE_$x=1; git status", "the line sets a variable whose name is known only when it runs ('KESTRUNE_$x=1')"},
      {"/usr/lib/git-core/git-status -s", ""},
      {"git config tar.tgz.command './z'", "git config sets 'tar.tgz.command' to './z', a command text git runs later"},
      {"git config submodule.s.update '!./u'", "git config sets 'submodule.s.update' to '!./u', a command text git runs later"},
      {"git config pager.log false", ""},
      {"git config core.fsmonitor true", ""},
      {"git config submodule.s.update rebase", ""},
      {"GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git status", "it sets the variable 'GIT_CONFIG_GLOBAL', which is not known to be harmless"},
      {"GIT_CONFIG_COUNT=0 git status", "it sets the variable 'GIT_CONFIG_COUNT', which is not known to be harmless"},
      {"GIT_PAGER=cat git log", "it sets the variable 'GIT_PAGER', which is not known to be harmless"},
      {"git log --exclude=x --all", ""},
      {"git commit --e", ""},
      {"git commit --template=msg.txt", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(mark(row.line), row.reason) << row.line;
}

std::string single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `line` with bash in `folder`, in a clean environment with HOME there; its output.
std::string run_line(const std::string& line, const fs::path& folder) {
  const std::string command = "cd " + single_quoted(folder.string()) + " && env -i PATH=\"$PATH\" SHELL=/bin/sh HOME=" +
                              single_quoted((folder / "home").string()) + " bash -c " + single_quoted(line) +
                              " </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

void write_file(const fs::path& path, std::string_view text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Each row's line is run for real: the program starts ./probe (or a copy of it), which leaves a
// file behind, or prints what it read (ssh -G). The mark must name what ran.
struct ProgramRow {
  std::string line;
  std::string reason;
  std::string printed = "";  // instead of the probe's file: what the output must hold
};

TEST(TextRunners, TheProgramsRunWhatTheMarkNames) {
  const fs::path root = fs::temp_directory_path() / ("text-runners-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path ran = root / "ran";
  const std::string probe = "#!/bin/sh\n: > '" + ran.string() + "'\n";
  write_file(root / "probe", probe, true);
  write_file(root / "bin" / "git-probe", probe, true);
  write_file(root / "tpl" / "hooks" / "post-checkout", probe, true);
  write_file(root / "hooks" / "post-checkout", probe, true);
  // A remote shell that runs the command it is given for the host, here.
  write_file(root / "rsh", "#!/bin/sh\nshift\nexec sh -c \"$*\"\n", true);
  write_file(root / "Makefile", "all:\n\t@true\n");
  write_file(root / "probe.mk", ".PHONY: check\ncheck:\n\t@./probe\n");
  write_file(root / "probe.sed", "1e ./probe\n");
  write_file(root / "batch", "!./probe\n");
  write_file(root / "input", "line\n");
  write_file(root / "tarred", "line\n");
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += std::to_string(i) + "\n";
  write_file(root / "big", lines);
  fs::create_directories(root / "home");
  ASSERT_EQ(run_line("tar -cf a.tar tarred && git init -q && git config user.name t && git config user.email t@t && "
                     "git add input && git commit -qm i && echo more >> input",
                     root).find("fatal"),
            std::string::npos);
  const std::string hooks = (root / "hooks").string();
  const std::vector<ProgramRow> rows = {
      {"rsync -e ./rsh --rsync-path=./probe input h:x", "rsync runs the command text './rsh'"},
      {"rsync -e ./rsh --rsync-path ./probe input h:x", "rsync runs the command text './rsh'"},
      {"RSYNC_CONNECT_PROG=./probe rsync rsync://h/m/x .", "rsync runs the command text './probe' (RSYNC_CONNECT_PROG)"},
      {"ssh -G -I ./probe h", "ssh loads and runs the library './probe' (-I)", "pkcs11provider ./probe"},
      {"ssh -G -o 'PKCS11PROVIDER ./probe' h", "ssh loads and runs the library './probe' (PKCS11PROVIDER)",
       "pkcs11provider ./probe"},
      {"ssh -G -oSecurityKeyProvider=./probe h", "ssh loads and runs the library './probe' (SecurityKeyProvider)",
       "securitykeyprovider ./probe"},
      {"ssh -G -o 'securitykeyprovider = ./probe' h", "ssh loads and runs the library './probe' (securitykeyprovider)",
       "securitykeyprovider ./probe"},
      {"ssh -G -o XAuthLocation=./probe h", "ssh runs the program './probe' (XAuthLocation)", "xauthlocation ./probe"},
      {"scp -D ./probe h:a b", "scp runs the program './probe' in the place of the SFTP server"},
      {"sftp -D ./probe", "sftp runs the program './probe' in the place of the SFTP server"},
      {"sftp -b batch -D /usr/lib/openssh/sftp-server",
       "sftp runs the program '/usr/lib/openssh/sftp-server' in the place of the SFTP server"},
      {"wget -q -t 1 --use-askpass=./probe http://127.0.0.1:0/", "wget runs the program './probe' (--use-askpass)"},
      {"wget -q -t 1 --use-ask ./probe http://127.0.0.1:0/", "wget runs the program './probe' (--use-askpass)"},
      {"wget -q -t 1 -e use_askpass=./probe http://127.0.0.1:0/", "wget runs the program './probe' (--use-askpass)"},
      {"WGET_ASKPASS=./probe wget -q -t 1 --use-askpass= http://127.0.0.1:0/", "wget runs the program './probe' (WGET_ASKPASS)"},
      {"sort -S 1K -T . --compress-prog=./probe big", "sort runs the program './probe' (--compress-program)"},
      {"sort -S 1K -T . --compress-program ./probe big", "sort runs the program './probe' (--compress-program)"},
      {"make SHELL=./probe", "make runs its recipes with the shell './probe'"},
      {"make 'SHELL:=./probe'", "make runs its recipes with the shell './probe'"},
      {"make .SHELLFLAGS=./probe", "make runs its recipes with the shell options './probe' (.SHELLFLAGS)"},
      {"make 'X!=./probe'", "make runs the makefile text 'X!=./probe'"},
      {"make 'X=$(shell ./probe)'", "make runs the makefile text 'X=$(shell ./probe)'"},
      {"make -f probe.mk", "make runs the commands the makefile 'probe.mk' may name"},
      {"make --fi=probe.mk", "make runs the commands the makefile 'probe.mk' may name"},
      {"make --makef probe.mk", "make runs the commands the makefile 'probe.mk' may name"},
      {"MAKEFILES=probe.mk make check", "make runs the commands the makefile 'probe.mk' may name (MAKEFILES)"},
      {"MAKEFLAGS=SHELL=./probe make", "make runs its recipes with the shell './probe'"},
      {"GNUMAKEFLAGS='-s SHELL=./probe' make", "make runs its recipes with the shell './probe'"},
      {"sed -f probe.sed input", "sed runs the commands the script file 'probe.sed' may name"},
      {"sed --fil=probe.sed input", "sed runs the commands the script file 'probe.sed' may name"},
      {"sed -f - input < probe.sed", "sed runs the commands the script of its standard input may name"},
      {"echo ./probe | sed e", "sed runs the lines it reads as commands"},
      {"tar -xf a.tar --to-com=./probe", "tar runs the command text './probe' (--to-command)"},
      {"tar -x -I ./probe -f a.tar", "tar runs the command text './probe' (--use-compress-program)"},
      {"tar xIf ./probe a.tar", "tar runs the command text './probe' (--use-compress-program)"},
      {"tar -xf a.tar --use-comp=./probe", "tar runs the command text './probe' (--use-compress-program)"},
      {"tar -xf a.tar --checkpoint=1 --checkpoint-act=exec=./probe", "tar runs the command text './probe' (--checkpoint-action)"},
      {"tar -x -f localhost:a.tar --rsh-command=./probe", "tar runs the program './probe' (--rsh-command)"},
      {"TAR_OPTIONS=--to-command=./probe tar -xf a.tar", "tar runs the command text './probe' (--to-command)"},
      {"rg --pre ./probe line input", "rg runs the program './probe' (--pre)"},
      {"git -c core.editor=./probe commit --allow-empty", "git runs the command text './probe' (core.editor)"},
      {"git -c alias.p='!./probe' p", "git runs the command text './probe' (alias.p)"},
      {"git -c tar.tgz.command=./probe archive --format=tgz HEAD", "git runs the command text './probe' (tar.tgz.command)"},
      {"git -c remote.o.url=. -c remote.o.uploadpack=./probe fetch o",
       "git runs the command text './probe' (remote.o.uploadpack)"},
      {"P=./probe git --config-env core.editor=P commit --allow-empty", "git runs the command text './probe' (core.editor)"},
      {"git --exec-path=bin probe", "git runs its own programs from the folder 'bin' (--exec-path)"},
      {"git clone -q --upload-p=./probe . c1", "git runs the command text './probe' (--upload-pack)"},
      {"git clone -q -u./probe . c2", "git runs the command text './probe' (-u)"},
      {"git ls-remote --exec=./probe .", "git runs the command text './probe' (--exec)"},
      {"git clone -q --templ=tpl . c3", "git runs the hooks of the template folder 'tpl' (--template)"},
      {"git clone -q -c core.hooksPath=" + hooks + " . c4", "git runs the hooks in the folder '" + hooks + "' (core.hooksPath)"},
      {"GIT_TEMPLATE_DIR=tpl git clone -q . c5", "git runs the hooks of the template folder 'tpl' (GIT_TEMPLATE_DIR)"},
      {"GIT_EDITOR=./probe git commit --allow-empty", "git runs the command text './probe' (GIT_EDITOR)"},
      {"EDITOR=./probe git commit --allow-empty", "git runs the command text './probe' (EDITOR)"},
      {"GIT_EXTERNAL_DIFF=./probe git diff", "git runs the command text './probe' (GIT_EXTERNAL_DIFF)"},
      {"GIT_SSH=./probe git ls-remote h:x", "git runs the program './probe' (GIT_SSH)"},
      {"GIT_SSH_COMMAND=./probe git ls-remote h:x", "git runs the command text './probe' (GIT_SSH_COMMAND)"},
      {"GIT_PROXY_COMMAND=./probe git ls-remote git://h/x", "git runs the program './probe' (GIT_PROXY_COMMAND)"},
      {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.editor GIT_CONFIG_VALUE_0=./probe git commit --allow-empty",
       "git runs the command text './probe' (core.editor)"},
      {"GIT_CONFIG_PARAMETERS=\"'core.editor'='./probe'\" git commit --allow-empty",
       "git runs the command text './probe' (core.editor)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mark(row.line), row.reason) << row.line;
    fs::remove(ran);
    const std::string out = run_line(row.line, root);
    if (row.printed.empty()) {
      EXPECT_TRUE(fs::exists(ran)) << row.line << "\n" << out;
    } else {
      EXPECT_NE(out.find(row.printed), std::string::npos) << row.line << "\n" << out;
    }
  }
  // The same programs' look-alikes run nothing of the probe's: marked only for the variables
  // they set, which are not known to be harmless.
  for (const std::string line : {"SHELL=./probe make", "make -f /dev/null all", "WGET_ASKPASS=./probe wget -q -t 1 http://127.0.0.1:0/",
                                 "tar -xf a.tar --checkpoint=1 --checkpoint-action=echo=./probe", "sed 's|e|./probe|' input"}) {
    const auto equals = line.find('=');
    const bool sets = line.find(' ') > equals;
    EXPECT_EQ(mark(line), sets ? "it sets the variable '" + line.substr(0, equals) + "', which is not known to be harmless" : "")
        << line;
    fs::remove(ran);
    const std::string out = run_line(line, root);
    EXPECT_FALSE(fs::exists(ran)) << line << "\n" << out;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kestrune::commands::permissions
