#pragma once
// The environment variables that hold credentials. Every child that runs text a model, a hook or an
// agent wrote gets them removed, so that `printenv` cannot hand a key back: the names this program
// reads a key, token or secret from, and any other name shaped like a credential's.

#include <span>
#include <string_view>

#include "process/child_process.h"

namespace kestrune::process {

// The variables this program itself reads a credential from.
std::span<const std::string_view> secret_variables();

// A listed name, or one that (ASCII letters compared without case) ends in "_KEY", "_TOKEN",
// "_SECRET", "_PASSWORD", "PASSWD", "_PWD", "_PAT", "_PASS" or "_JWT"; holds "SECRET_ACCESS",
// "API_KEY", "PASSWORD" or "WEBHOOK"; holds "SECRET", "TOKEN" or "APIKEY" where no letter follows
// (a plural "SECRETS" or "APIKEYS" too); is a password manager's session ("BW_SESSION",
// "OP_SESSION_…"), one of npm's login settings ("npm_config_…" holding "auth"),
// "DOCKER_AUTH_CONFIG" or "CI_JOB_JWT_V2". "XDG_ACTIVATION_TOKEN", which GTK reads at start, is none.
bool is_secret_variable(std::string_view name);

// Whether `value` holds an address with a password in it ("postgres://user:pass@host/db").
bool holds_url_password(std::string_view value);

// Takes every variable that is_secret_variable takes, or whose value holds_url_password (but a
// proxy's, which this program's HTTP library reads there), out of this process's environment, so
// that no program it starts inherits them (the window's web processes, the database host), while
// this process still reads them through base::utf8_env. Call first in `main`, before any thread
// starts.
void hide_own_keys_from_children();

// Gives a program that works for the user with the user's own keys (the task queue's coding
// agent) back every variable hide_own_keys_from_children took out, as it inherited them before;
// returns `options` for chaining.
RunOptions& with_own_keys(RunOptions& options);

// Gives git and gh, which read GitHub's tokens from the environment (gh itself and git's
// credential helper `gh auth git-credential`), back those that hide_own_keys_from_children took
// out; returns `options` for chaining.
RunOptions& with_github_tokens(RunOptions& options);

// Appends the removal of every listed variable and of every variable of this process's environment
// that is_secret_variable takes or whose value holds_url_password, ahead of nothing the caller
// adds later; returns `options` for chaining.
RunOptions& without_secrets(RunOptions& options);

}  // namespace kestrune::process
