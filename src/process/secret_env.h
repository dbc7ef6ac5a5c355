#pragma once
// The environment variables that hold credentials. Every child that runs text a model, a hook or an
// agent wrote gets them removed, so that `printenv` cannot hand a key back: the names this program
// reads a key, token or secret from, and any other name shaped like a credential's.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_process.h"

namespace kestrune::process {

// The variables this program itself reads a credential from.
std::span<const std::string_view> secret_variables();

// A listed name, or one that (ASCII letters compared without case) ends in "_KEY", "_TOKEN",
// "_SECRET", "_PASSWORD", "PASSWD", "_PWD", "_PW", "_PAT", "_PASS", "JWT", "CREDENTIALS", "CREDS",
// "_AUTH", "_DSN", "COOKIE", "COOKIES" or "AUTHORIZATION"; holds "SECRET_ACCESS", "API_KEY",
// "PASSWORD", "PASSPHRASE" or "WEBHOOK"; holds "SECRET", "TOKEN" or "APIKEY" where no letter
// follows (a plural "SECRETS" or "APIKEYS" too); is a password manager's session ("BW_SESSION",
// "OP_SESSION_…"), one of npm's login settings ("npm_config_…" holding "auth"),
// "DOCKER_AUTH_CONFIG", "CI_JOB_JWT_V2", "SSHPASS" or "FASTLANE_SESSION". "XDG_ACTIVATION_TOKEN",
// which GTK reads at start, is none. The README's "Keys" paragraph lists the same rules.
bool is_secret_variable(std::string_view name);

// Takes every variable that is_secret_variable takes, or whose value holds an address with a
// password (base::holds_url_password) or a connection string's secret (a "Password=", "Pwd=",
// "AccountKey=", "SharedAccessKey=", "SharedAccessSignature=" or "AccessKey=" setting with a value,
// names compared without case, at the start or after a ";", a ",", a blank, a quote, or an
// address query's "?" or "&"), or a proxy's whose
// address names a login, a user alone too (base::holds_proxy_login, also without a scheme), out
// of this process's environment, so that no program it starts inherits them (the window's web and
// network processes, the database host), while this process still reads them through
// base::utf8_env and base::proxy_for_scheme. git's credential settings from the environment
// leave too (an http.extraHeader, sendemail.smtpPass, imap.pass, a proxy naming a login as
// base::holds_proxy_login finds one in http.proxy, http.<address>.proxy or remote.<name>.proxy,
// and a credential.helper or credential.<address>.helper whose text writes a "password=" with
// a value): a pair of GIT_CONFIG_COUNT's
// holding one, or a credential in its key or value, leaves whole and the pairs left stay, numbered
// again and counted, so that git still reads them (every pair is kept as the user set it);
// GIT_CONFIG_PARAMETERS leaves whole where it holds one, or where git would refuse it. Call first
// in `main`, before any thread starts.
void hide_own_keys_from_children();

// Gives a program that works for the user with the user's own keys (the task queue's coding
// agent) back every variable hide_own_keys_from_children took out, as it inherited them before;
// returns `options` for chaining.
RunOptions& with_own_keys(RunOptions& options);

// Gives git and gh back the tokens of git's hosts that hide_own_keys_from_children took out (names
// starting "GITHUB_", "GH_", "GITLAB_", "GL_", "GITEA_", "FORGEJO_", "CODEBERG_", "BITBUCKET_" or
// "GIT_", ASCII letters compared without case), which they and the credential helpers they run
// (`gh auth git-credential`, `glab auth git-credential`, a user's own) read from the environment,
// the user's GIT_CONFIG_COUNT pairs as the user numbered them, and the proxies it took; returns
// `options` for chaining.
RunOptions& with_git_credentials(RunOptions& options);

// Gives gcloud back its own settings that hide_own_keys_from_children took out ("CLOUDSDK_…": a
// proxy's password, the file an access token is read from) and the proxies it took; returns
// `options` for chaining.
RunOptions& with_gcloud_settings(RunOptions& options);

// `text`, a child's error text, as it may be shown or logged: every proxy's address that
// hide_own_keys_from_children took out (with_own_keys, with_git_credentials and
// with_gcloud_settings give them back, and a child may repeat one it cannot read) shown as
// base::masked_proxy_address shows it, the login of every other address hidden
// (base::hide_address_user_info), and the value of every credential setting it took out of git's
// settings (a header's value after its name, a password whole, a helper's text and the
// passwords it writes; GIT_CONFIG_VALUE_<n>, GIT_CONFIG_PARAMETERS), which git's trace of a request
// repeats, as "***", and a proxy's of them as a proxy variable's.
std::string without_logins(std::string_view text);

// This process's environment less every variable hide_own_keys_from_children would take out: what
// a child that starts from a whole environment of its own (an MCP server) is given.
std::map<std::string, std::string> environment_without_secrets();

// Appends the removal of every listed variable and of every variable of this process's environment
// that hide_own_keys_from_children would take out, and the pairs of GIT_CONFIG_COUNT's left
// numbered again, ahead of nothing the caller adds later; returns `options` for chaining.
RunOptions& without_secrets(RunOptions& options);

// What of one of git's settings is a credential, as without_logins hides it from a child's text:
// the secrets a credential helper's text writes out or hands its program (its whole text where
// its words cannot be read exactly), the value of an http.extraHeader after the header's name, a
// sendemail.smtpPass's or imap.pass's value. Nothing for any other setting; a proxy's address is
// read as every other address is, by its caller.
std::vector<std::string> git_setting_credentials(std::string_view key, std::string_view value);

}  // namespace kestrune::process
