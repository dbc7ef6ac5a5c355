#pragma once
// The environment that a terminal's shell starts with: only the listed variables of this
// process, so that keys and tokens in our own environment never reach it.

#include <array>
#include <string_view>

#include "process/child_process.h"

namespace kestrune::commands::terminal_env {

inline constexpr std::array<std::string_view, 46> ENV_ALLOWLIST = {
    "HOME",          "USER",           "LOGNAME",         "SHELL",           "PATH",
    "TERM",          "LANG",           "LC_ALL",          "LC_CTYPE",        "LC_TERMINAL",
    "TMPDIR",        "XPC_FLAGS",      "XPC_SERVICE_NAME", "DISPLAY",        "WAYLAND_DISPLAY",
    "SSH_AUTH_SOCK", "SSH_AGENT_PID",  "EDITOR",          "VISUAL",          "PAGER",
    "LESS",          "ZDOTDIR",        "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME",
    "XDG_RUNTIME_DIR", "__CF_USER_TEXT_ENCODING", "COLORTERM", "COLORFGBG", "ITERM_SESSION_ID",
    "TERM_PROGRAM",  "TERM_PROGRAM_VERSION", "USERPROFILE", "USERNAME",      "COMSPEC",
    "SYSTEMROOT",    "SYSTEMDRIVE",    "WINDIR",          "TEMP",            "TMP",
    "APPDATA",       "LOCALAPPDATA",   "PROGRAMFILES",    "PROGRAMFILES(X86)", "HOMEDRIVE",
    "HOMEPATH",
};

// Empties the child's environment and copies in, in list order, each listed variable that is
// set here with a UTF-8 value (an empty value included). Changes the caller adds afterwards
// override these.
void apply_env_allowlist(process::RunOptions& command);

}  // namespace kestrune::commands::terminal_env
