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

// A listed name, or one that ends in "_KEY", "_TOKEN", "_SECRET", "_PASSWORD", "PASSWD", "_PWD" or
// "_PAT" or holds "SECRET_ACCESS", "API_KEY", "PASSWORD" or "WEBHOOK" (ASCII letters compared
// without case).
bool is_secret_variable(std::string_view name);

// Whether `value` holds an address with a password in it ("postgres://user:pass@host/db").
bool holds_url_password(std::string_view value);

// Takes the listed variables but GitHub's tokens out of this process's environment, so that no
// program it starts inherits them (the window's web processes, the database host), while this
// process still reads them through base::utf8_env. Call first in `main`, before any thread starts.
void hide_own_keys_from_children();

// Gives a program that works for the user with the user's own keys (the task queue's coding
// agent) back the variables hide_own_keys_from_children took out, as it inherited them before;
// returns `options` for chaining.
RunOptions& with_own_keys(RunOptions& options);

// Appends the removal of every listed variable and of every variable of this process's environment
// that is_secret_variable takes or whose value holds_url_password, ahead of nothing the caller
// adds later; returns `options` for chaining.
RunOptions& without_secrets(RunOptions& options);

}  // namespace kestrune::process
