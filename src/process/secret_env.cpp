#include "process/secret_env.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/address_user_info.h"
#include "base/ansi_quoting.h"
#include "base/git_config_parameters.h"
#include "base/hidden_environment.h"
#include "base/proxy_environment.h"
#include "base/secret_text.h"
#include "process/git_counted_settings.h"

extern char** environ;

namespace kestrune::process {
namespace {

// Every variable a key slot, a provider road or a settings reader of this program takes a
// credential from.
constexpr std::array<std::string_view, 20> kSecrets = {
    "ANTHROPIC_API_KEY", "OPENAI_API_KEY",    "XAI_API_KEY",       "XAI_MANAGEMENT_KEY",
    "GEMINI_API_KEY",    "GENAI_API_KEY",     "DEEPSEEK_API_KEY",  "TAI_API_KEY",
    "GITHUB_TOKEN",      "ALPACA_API_KEY",    "ALPACA_API_SECRET", "BRAVE_SEARCH_API_KEY",
    "CLOUDFLARE_API_TOKEN", "JOPLIN_API_TOKEN", "SURREALDB_CLOUD_TOKEN", "KESTRUNE_ARENA_COMPAT_API_KEY",
    "GH_TOKEN",          "GOOGLE_API_KEY",    "GOOGLE_ACCESS_TOKEN", "KESTRUNE_GOOGLE_CLIENT_SECRET",
};

// "PWD" and "OLDPWD", the shell's folders, end in none of these; "SSH_AUTH_SOCK" (the agent's
// socket, which ssh and git need and any program of the user can find) and "XAUTHORITY" do not end
// in "_AUTH" or "AUTHORIZATION" (a header's value, as a web server hands its programs a request's
// "HTTP_AUTHORIZATION").
// "_AUTH_IDENT" is Yarn's registry login ("YARN_NPM_AUTH_IDENT=user:password").
constexpr std::array<std::string_view, 18> kSecretEndings = {
    "_KEY",  "_TOKEN",      "_SECRET", "_PASSWORD", "PASSWD", "_PWD",   "_PW",     "_PAT",          "_PASS",
    "JWT",   "CREDENTIALS", "CREDS",   "_AUTH",     "_DSN",   "COOKIE", "COOKIES", "AUTHORIZATION", "_AUTH_IDENT"};
constexpr std::array<std::string_view, 5> kSecretParts = {"SECRET_ACCESS", "API_KEY", "PASSWORD", "PASSPHRASE",
                                                          "WEBHOOK"};
// Held as a word's end: "CLIENTSECRET", "NPM_TOKEN_2", "MYAPIKEY" but not "SECRETARY",
// "TOKENIZERS_PARALLELISM" or "MAX_TOKENS" (a count); a plural of the first and last is theirs.
struct SecretWord {
  std::string_view word;
  bool plural;
};
constexpr std::array<SecretWord, 3> kSecretWords = {{{"SECRET", true}, {"TOKEN", false}, {"APIKEY", true}}};
// A password manager's unlocked session, a registry login, a CI job's identity, the password
// sshpass types, fastlane's signed-in session with Apple. ("_SESSION" is no ending of theirs:
// "DESKTOP_SESSION" names the desktop.)
constexpr std::array<std::string_view, 5> kSecretNames = {"BW_SESSION", "DOCKER_AUTH_CONFIG", "CI_JOB_JWT_V2",
                                                          "SSHPASS", "FASTLANE_SESSION"};
constexpr std::array<std::string_view, 1> kSecretPrefixes = {"OP_SESSION_"};
// What GTK and the desktop hand a program at start (a one-time activation id, no credential).
constexpr std::array<std::string_view, 1> kDesktopNames = {"XDG_ACTIVATION_TOKEN"};

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Bundler's login for a gem server: "BUNDLE_" and the host, each "." written "__" and each "-"
// "___" (BUNDLE_GEMS__EXAMPLE__COM=user:password). Its own settings of one dot (build.<gem>,
// local.<gem>, gem.<setting>) and its mirrors name no host. `text` is upper case.
bool is_bundler_host_login(std::string_view text) {
  constexpr std::string_view kBundle = "BUNDLE_";
  if (!text.starts_with(kBundle)) return false;
  std::string key(text.substr(kBundle.size()));
  for (auto at = key.find("___"); at != std::string::npos; at = key.find("___", at + 1)) key.replace(at, 3, "-");
  const auto dot = key.find("__");
  if (dot == std::string::npos) return false;
  const std::string_view group = std::string_view(key).substr(0, dot);
  if (group == "MIRROR") return false;
  const bool one_dot = key.find("__", dot + 2) == std::string::npos;
  return !(one_dot && (group == "BUILD" || group == "LOCAL" || group == "GEM"));
}

// `text` is upper case.
bool holds_word(std::string_view text, const SecretWord& secret) {
  for (auto at = text.find(secret.word); at != std::string_view::npos; at = text.find(secret.word, at + 1)) {
    auto end = at + secret.word.size();
    if (secret.plural && end < text.size() && text[end] == 'S') ++end;
    if (end == text.size() || !is_letter(text[end])) return true;
  }
  return false;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return out;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The settings of a connection string that hold its secret: ADO.NET's and ODBC's passwords,
// Azure's account and shared access keys and signatures.
constexpr std::array<std::string_view, 6> kConnectionSecrets = {
    "password", "pwd", "accountkey", "sharedaccesskey", "sharedaccesssignature", "accesskey"};

// Whether `value` sets one of those to something: a name (letters compared without case) at the
// start or after a ";", a ",", a blank, a "?", a "&" or a quote, then "=" (blanks around it
// allowed) and a value (not the closing quote alone), as connection strings are written ("Endpoint=…;AccountKey=…", "Server=db; Password = …",
// "cache:6380,password=…,ssl=True", libpq's "host=db password=…") and as libpq and JDBC read a
// password from an address's query ("postgresql://db/app?user=app&password=…"). Which settings
// a string holds is what tells its secret, not its variable's name:
// "APPLICATIONINSIGHTS_CONNECTION_STRING" holds an instrumentation key, which the telemetry a page
// sends shows anyway.
bool holds_connection_secret(std::string_view value) {
  // libpq's blanks are isspace()'s in the C locale: a YAML block's value parts its settings with
  // line feeds ("host=db\npassword=…").
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  constexpr std::string_view kParting = ";, \t\n\r\f\v?&";
  // A setting quoted whole starts after its quote, as a command prints one (`echo "password=…"`,
  // a credential helper of git's).
  constexpr std::string_view kQuotes = "\"'";
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (at > 0 && kParting.find(value[at - 1]) == std::string_view::npos &&
        kQuotes.find(value[at - 1]) == std::string_view::npos)
      continue;
    for (const std::string_view setting : kConnectionSecrets) {
      if (value.size() - at < setting.size() ||
          !std::equal(setting.begin(), setting.end(), value.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, char b) { return a == lower_ascii(b); }))
        continue;
      auto rest = value.substr(at + setting.size());
      rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
      if (!rest.starts_with('=')) continue;
      rest.remove_prefix(1);
      rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
      if (rest.empty()) continue;
      const char before = at > 0 ? value[at - 1] : ' ';
      if (kQuotes.contains(before) && rest.front() == before) continue;  // "password=" quoted empty
      if (kParting.find(rest.front()) == std::string_view::npos) return true;
      // libpq's own keyword takes any value: written "password=;Xy9" between blanks, the password
      // is ";Xy9", and in an address's query it runs to the next "&".
      if (value.substr(at, setting.size()) == "password" &&
          (kBlanks.contains(before) || ((before == '?' || before == '&') && rest.front() != '&')))
        return true;
    }
  }
  return false;
}

// A private key in PEM's armour ("-----BEGIN RSA PRIVATE KEY-----", "OPENSSH", "ENCRYPTED",
// OpenPGP's "PRIVATE KEY BLOCK"), in whatever variable it was pasted.
bool holds_private_key(std::string_view value) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  for (auto at = value.find(kBegin); at != std::string_view::npos; at = value.find(kBegin, at + 1)) {
    const auto label_end = value.find("-----", at + kBegin.size());
    if (label_end == std::string_view::npos) return false;
    if (value.substr(at + kBegin.size(), label_end - at - kBegin.size()).contains("PRIVATE KEY")) return true;
  }
  return false;
}

// The tokens git's hosts document as an address's user ("https://ghp_…@github.com/o/r.git"):
// GitHub's and GitLab's, known by their prefixes. A user's name ("git", "alice") is none.
constexpr std::array<std::string_view, 16> kTokenUserPrefixes = {
    "ghp_",   "gho_",   "ghu_",  "ghs_",   "ghr_",   "github_pat_", "glpat-",   "gloas-",
    "gldt-",  "glrt-",  "glcbt-", "glptt-", "glft-", "glimt-",      "glagent-", "glsoat-"};

bool names_token_user(std::string_view user_info) {
  const std::string_view user = user_info.substr(0, user_info.find(':'));
  return std::ranges::any_of(kTokenUserPrefixes, [&](std::string_view prefix) {
    return user.size() > prefix.size() && user.starts_with(prefix);
  });
}

std::string lower_text(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return lower_ascii(c); });
  return out;
}

std::string without_edge_blanks(std::string_view text) {
  std::string out(text);
  out.erase(0, std::min(out.find_first_not_of(" \t"), out.size()));
  out.erase(out.find_last_not_of(" \t") + 1);
  return out;
}

// What git reads a credential from in a setting's key alone: http.extraHeader (or
// http.<address>.extraHeader) is a header every request sends, whatever its name (an artifact
// store's key, a signature, a token), sendemail.smtpPass (or sendemail.<identity>.smtpPass) and
// imap.pass are passwords. Section and name compared without case, as git reads them.
struct GitSettingName {
  std::string section;
  std::string name;
  bool subsection = false;
};

std::optional<GitSettingName> git_setting_name(std::string_view key) {
  const std::string setting = lower_text(key);
  const auto first_dot = setting.find('.');
  if (first_dot == std::string::npos) return std::nullopt;
  const auto last_dot = setting.rfind('.');
  return GitSettingName{setting.substr(0, first_dot), setting.substr(last_dot + 1), last_dot != first_dot};
}

bool is_git_credential_key(std::string_view key) {
  const auto setting = git_setting_name(key);
  if (!setting) return false;
  const auto& [section, name, subsection] = *setting;
  return (section == "http" && name == "extraheader") || (section == "sendemail" && name == "smtppass") ||
         (section == "imap" && name == "pass" && !subsection);
}

// A proxy git reaches a remote through: http.proxy, http.<address>.proxy, remote.<name>.proxy;
// and https.proxy, which git never reads but users set as often, and a child reads back with
// `git config`.
bool is_git_proxy_key(std::string_view key) {
  const auto setting = git_setting_name(key);
  return setting && setting->name == "proxy" &&
         (setting->section == "http" || (setting->section == "https" && !setting->subsection) ||
          (setting->section == "remote" && setting->subsection));
}

// A credential helper of git's, credential.helper or credential.<address>.helper: a command text
// git hands a shell (whatever its form: "!…", a path, a helper's name and its words).
bool is_git_helper_key(std::string_view key) {
  const auto setting = git_setting_name(key);
  return setting && setting->section == "credential" && setting->name == "helper";
}

constexpr std::string_view kPasswordKey = "password=";

// Each "password=" in `text` as written and what follows it up to the blank, quote, escape or
// shell operator that ends its word; an empty one is none.
void add_passwords(std::string_view text, std::vector<std::string>& passwords) {
  constexpr std::string_view kWordEnd = " \t\n\r\f\v\"'\\;&|)}";
  for (auto at = text.find(kPasswordKey); at != std::string_view::npos; at = text.find(kPasswordKey, at + 1)) {
    const std::string_view rest = text.substr(at + kPasswordKey.size());
    const std::string_view password = rest.substr(0, rest.find_first_of(kWordEnd));
    if (!password.empty()) passwords.emplace_back(password);
  }
}

// Each "password=" in one word as the shell hands it to a command (its quotes taken away), and
// what follows it: the rest of the word, blanks and the shell's operators being the password's own
// characters there ("password=&S3CR3T", "password=;…"), up to a line end, where git's credential
// protocol ends the value. Where a backslash follows, the part before it too: printf and `echo -e`
// end the line at a "\n" there. An empty one is none.
void add_word_passwords(std::string_view word, std::vector<std::string>& passwords) {
  for (auto at = word.find(kPasswordKey); at != std::string_view::npos; at = word.find(kPasswordKey, at + 1)) {
    const std::string_view rest = word.substr(at + kPasswordKey.size());
    const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
    if (!line.empty()) passwords.emplace_back(line);
    const std::string_view escaped = line.substr(0, line.find('\\'));
    if (!escaped.empty() && escaped.size() < line.size()) passwords.emplace_back(escaped);
  }
}

// The words of a command text as the shell hands them to its commands, its quoting taken away and
// the pieces of a word joined: `echo "password="S3CR3T` hands echo "password=S3CR3T", and so do
// `echo "pass""word=S3CR3T"` and `echo "password"="S3CR3T"`. Single and double quotes (a
// backslash in double quotes escaping only $, `, ", \ and a line end), a backslash outside them,
// and bash's $'...' (base::decode_ansi_quoted) and $"..." are read as bash reads them; a word ends
// at an unquoted blank or operator, and an unquoted "#" that begins one begins a comment. Nothing
// is expanded: "$TOKEN" and "$(…)" stay as written. `unsure` is set where a $'...' holds what is
// not known exactly.
std::vector<std::string> shell_words(std::string_view text, bool& unsure) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  const auto end_word = [&] {
    if (in_word) words.push_back(std::move(word));
    word.clear();
    in_word = false;
  };
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || std::string_view(";&|()<>").contains(c)) {
      end_word();
      ++at;
    } else if (c == '#' && !in_word) {
      at = std::min(text.find('\n', at), text.size());
    } else if (c == '\\') {
      if (at + 1 < text.size() && text[at + 1] != '\n') word += text[at + 1];
      if (at + 1 == text.size()) word += c;
      at += 2;
      in_word = true;
    } else if (c == '\'') {
      const auto close = std::min(text.find('\'', at + 1), text.size());
      word += text.substr(at + 1, close - at - 1);
      at = close + 1;
      in_word = true;
    } else if (c == '"' || (c == '$' && at + 1 < text.size() && text[at + 1] == '"')) {
      at += c == '$' ? 2 : 1;
      while (at < text.size() && text[at] != '"') {
        if (text[at] == '\\' && at + 1 < text.size() && std::string_view("$`\"\\\n").contains(text[at + 1])) {
          if (text[at + 1] != '\n') word += text[at + 1];
          at += 2;
        } else {
          word += text[at++];
        }
      }
      ++at;
      in_word = true;
    } else if (c == '$' && at + 1 < text.size() && text[at + 1] == '\'') {
      // Its body runs to the first quote no backslash escapes.
      std::size_t close = at + 2;
      while (close < text.size() && text[close] != '\'') close += text[close] == '\\' ? 2 : 1;
      close = std::min(close, text.size());
      word += base::decode_ansi_quoted(text.substr(at + 2, close - at - 2), unsure);
      at = close + 1;
      in_word = true;
    } else {
      word += c;
      ++at;
      in_word = true;
    }
  }
  end_word();
  return words;
}

// The options credential helpers take a credential by whose names no variable's shape tells: a
// token's short form, a credential, a bearer token, spelt as programs spell their options.
constexpr std::array<std::string_view, 3> kHelperSecretOptions = {"t", "credential", "bearer"};

// An option word of a program's that names a credential ("--token", "--api-key=…",
// "--password", "-t", "--credential", "--bearer"): its name, dashes as "_", read as a variable's
// is (is_secret_variable), or one of kHelperSecretOptions.
bool names_secret_option(std::string_view word) {
  if (!word.starts_with('-')) return false;
  word.remove_prefix(std::min(word.find_first_not_of('-'), word.size()));
  const std::string option(word.substr(0, word.find('=')));
  if (std::ranges::find(kHelperSecretOptions, option) != kHelperSecretOptions.end()) return true;
  std::string name = "_" + option;
  std::ranges::replace(name, '-', '_');
  return name.size() > 1 && is_secret_variable(name);
}

// What a credential helper's text holds that is a credential: the passwords it writes out in
// git's credential protocol, a "password=" line however the text prints it (`echo
// "password=…"`, `printf 'username=u\npassword=…'`, its quotes joined as the shell joins them:
// `echo "password="…`, `echo "pass""word=…"`, and whatever the quoted value starts with: `echo
// "password=&…"`), and the values it hands a program after an option that names a credential
// (`my-helper --token …`, `--api-key=…`, `-t …`), as the word after it or after its "=".
std::vector<std::string> helper_secrets(std::string_view text) {
  std::vector<std::string> secrets;
  add_passwords(text, secrets);
  bool unsure = false;
  const auto words = shell_words(text, unsure);
  // Words the shell may make otherwise than read here: the helper counts as one that writes a
  // password, and its text is hidden whole.
  if (unsure) secrets.emplace_back(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    add_word_passwords(words[i], secrets);
    if (!names_secret_option(words[i])) continue;
    if (const auto equals = words[i].find('='); equals != std::string::npos) {
      if (equals + 1 < words[i].size()) secrets.push_back(words[i].substr(equals + 1));
    } else if (i + 1 < words.size() && !words[i + 1].starts_with('-')) {
      secrets.push_back(words[i + 1]);
    }
  }
  std::ranges::sort(secrets, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// A setting of git's that is a credential: by its key (is_git_credential_key), a proxy's address
// naming a login, a user alone too, as libcurl reads it (git hands libcurl the address, and reads
// a login from "user:password@host:port" without a scheme as well), or a credential helper whose
// text writes a password out or hands its program one (helper_secrets).
bool is_git_credential_setting(std::string_view key, std::string_view value) {
  return is_git_credential_key(key) || (is_git_proxy_key(key) && base::holds_proxy_login(value)) ||
         (is_git_helper_key(key) && !helper_secrets(value).empty());
}

// A variable as the user set it: where the start took it out or changed it, the value it had.
std::optional<std::string> users_variable(const std::string& name) {
  if (auto hidden = base::hidden_environment_value(name)) return hidden;
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// git's settings from the environment: GIT_CONFIG_VALUE_<n> is the value of the setting that
// GIT_CONFIG_KEY_<n> names.
bool is_git_credential_value(std::string_view name, std::string_view value) {
  constexpr std::string_view kValue = "GIT_CONFIG_VALUE_";
  if (!name.starts_with(kValue)) return false;
  const auto key = users_variable("GIT_CONFIG_KEY_" + std::string(name.substr(kValue.size())));
  return key && is_git_credential_setting(*key, value);
}

// The settings `git -c` hands on, all in one variable, which leaves whole where one of them is a
// credential. Text git cannot read leaves too: git refuses it whole, so no child's git loses a
// setting it would have read.
bool is_git_parameters_login(std::string_view name, std::string_view value) {
  if (name != "GIT_CONFIG_PARAMETERS") return false;
  const auto settings = base::git_config_parameters(value);
  return !settings || std::ranges::any_of(*settings, [](const base::GitSetting& setting) {
    return setting.second && is_git_credential_setting(setting.first, *setting.second);
  });
}

// The credential settings hide_own_keys_from_children took out of git's settings
// (GIT_CONFIG_VALUE_<n>, GIT_CONFIG_PARAMETERS), as the user set them.
std::vector<GitCountedSetting> hidden_git_credentials() {
  std::vector<GitCountedSetting> credentials;
  for (const auto& [name, value] : base::hidden_environment()) {
    if (is_git_credential_value(name, value))
      credentials.push_back(
          {users_variable("GIT_CONFIG_KEY_" + name.substr(std::string_view("GIT_CONFIG_VALUE_").size())).value_or(""),
           value});
    if (name != "GIT_CONFIG_PARAMETERS") continue;
    for (const auto& [key, setting] : base::git_config_parameters(value).value_or(std::vector<base::GitSetting>{}))
      if (setting && is_git_credential_setting(key, *setting)) credentials.push_back({key, *setting});
  }
  return credentials;
}

// `text` without what of a credential setting git may repeat in it (a trace of its requests, a
// setting it could not use, the command it ran): a proxy's login as a proxy variable's is hidden,
// a helper's text and the passwords it writes, a header's value after its name, a password whole.
std::string without_git_credential(std::string text, const GitCountedSetting& setting) {
  const auto& [key, value] = setting;
  if (is_git_proxy_key(key)) return base::hide_logins(text, value);
  if (is_git_helper_key(key)) {
    // git names a "!" helper by the text after the "!", as it hands it to the shell.
    std::string_view helper = value;
    if (helper.starts_with('!')) helper.remove_prefix(1);
    text = base::hide_secret(std::move(text), without_edge_blanks(helper));
    for (const auto& secret : helper_secrets(value)) text = base::hide_secret(std::move(text), secret);
    return text;
  }
  std::string_view credential = value;
  const auto colon = credential.find(':');
  if (lower_text(key).ends_with(".extraheader") && colon != std::string_view::npos) credential.remove_prefix(colon + 1);
  return base::hide_secret(std::move(text), without_edge_blanks(credential));
}

// What leaves a variable alone, whatever git makes of it: a name shaped like a credential's, an
// address with a password or a host's token as its user, a connection string's secret, a private
// key, or a proxy's address with a login (which libcurl also takes without a scheme).
bool takes_out_alone(std::string_view name, std::string_view value) {
  return is_secret_variable(name) || base::holds_url_password(value) ||
         base::any_address_user_info(value, &names_token_user) || holds_connection_secret(value) ||
         holds_private_key(value) || (base::is_proxy_variable(name) && base::holds_proxy_login(value));
}

// What leaves this program's environment at start, and the environment of every child that runs
// text it did not write: what leaves alone, and git's credential settings (either way the
// environment gives git settings).
bool takes_out(std::string_view name, std::string_view value) {
  return takes_out_alone(name, value) || is_git_credential_value(name, value) || is_git_parameters_login(name, value);
}

// How GIT_CONFIG_COUNT's pairs leave an environment. A pair holding a credential (in its key, its
// value, or as a credential setting) leaves whole, its key with its value, and the pairs left are
// numbered again, so that git still reads them and no child's git fails on a pair half gone. Where
// git refuses the set anyway (`pairs` 0), each of its variables is judged alone.
struct CountedScrub {
  std::size_t pairs = 0;           // the pairs judged as pairs
  std::vector<EnvChange> changes;  // none where no pair holds a credential
};

CountedScrub counted_scrub(const EnvironmentLookup& lookup) {
  const auto settings = git_counted_settings(lookup);
  if (!settings) return {};
  std::vector<GitCountedSetting> kept;
  for (std::size_t n = 0; n < settings->size(); ++n) {
    const auto& [key, value] = (*settings)[n];
    const bool credential = is_git_credential_setting(key, value) ||
                            takes_out_alone("GIT_CONFIG_KEY_" + std::to_string(n), key) ||
                            takes_out_alone("GIT_CONFIG_VALUE_" + std::to_string(n), value);
    if (!credential) kept.push_back((*settings)[n]);
  }
  CountedScrub scrub{settings->size(), {}};
  if (kept.size() < settings->size()) scrub.changes = git_counted_settings_replaced(settings->size(), kept);
  return scrub;
}

// Whether the variable is one the scrub of the pairs decides, not the rules of one variable.
bool judged_as_pair(const CountedScrub& scrub, std::string_view name) {
  return scrub.pairs > 0 && names_counted_setting(name, scrub.pairs);
}

// The programs of git's hosts name their tokens after the host (gh's GH_TOKEN, glab's
// GITLAB_TOKEN, …), and so do the credential helpers users write for them; askpass helpers
// written for git read GIT_… names.
constexpr std::array<std::string_view, 9> kGitHostPrefixes = {
    "GITHUB_", "GH_", "GITLAB_", "GL_", "GITEA_", "FORGEJO_", "CODEBERG_", "BITBUCKET_", "GIT_"};

bool is_git_host_variable(std::string_view name) {
  const std::string upper = upper_ascii(name);
  return std::ranges::any_of(kGitHostPrefixes, [&](std::string_view start) { return upper.starts_with(start); });
}

// Gives back every hidden variable `wanted` takes, and every hidden proxy: the program reaches the
// network through the proxy, and so must the child it starts for the network.
RunOptions& with_hidden(RunOptions& options, bool (*wanted)(std::string_view name)) {
  for (auto& [name, value] : base::hidden_environment())
    if (wanted(name) || base::is_proxy_variable(name)) options.env.push_back({std::move(name), std::move(value)});
  return options;
}

}  // namespace

std::span<const std::string_view> secret_variables() { return kSecrets; }

bool is_secret_variable(std::string_view name) {
  if (std::ranges::find(kSecrets, name) != kSecrets.end()) return true;
  const std::string upper = upper_ascii(name);
  const std::string_view text(upper);
  if (std::ranges::find(kDesktopNames, text) != kDesktopNames.end()) return false;
  // npm takes its registry logins from settings named after them (`_auth`, `_authToken`,
  // `//host/:_auth`).
  if (text.starts_with("NPM_CONFIG_") && text.contains("AUTH")) return true;
  if (is_bundler_host_login(text)) return true;
  return std::ranges::find(kSecretNames, text) != kSecretNames.end() ||
         std::ranges::any_of(kSecretPrefixes, [&](std::string_view start) { return text.starts_with(start); }) ||
         std::ranges::any_of(kSecretEndings, [&](std::string_view end) { return text.ends_with(end); }) ||
         std::ranges::any_of(kSecretParts, [&](std::string_view part) { return text.contains(part); }) ||
         std::ranges::any_of(kSecretWords, [&](const SecretWord& word) { return holds_word(text, word); });
}

void hide_own_keys_from_children() {
  const CountedScrub scrub = counted_scrub(&environment_value);
  std::vector<std::string> names;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string_view name = text.substr(0, equals);
    if (judged_as_pair(scrub, name)) continue;
    // A proxy's password too: this program's own HTTP library and the window's network process
    // are given the proxy from memory (base/proxy_environment.h).
    if (takes_out(name, text.substr(equals + 1))) names.emplace_back(name);
  }
  // Every pair is kept as the user set it, so that a program given the hidden variables back gets
  // the user's whole set back; what is left of the set stays in the environment, numbered again.
  if (!scrub.changes.empty()) {
    names.emplace_back("GIT_CONFIG_COUNT");
    for (std::size_t n = 0; n < scrub.pairs; ++n) {
      names.push_back("GIT_CONFIG_KEY_" + std::to_string(n));
      names.push_back("GIT_CONFIG_VALUE_" + std::to_string(n));
    }
  }
  const std::vector<std::string_view> views(names.begin(), names.end());
  base::hide_environment_variables(views);
  for (const auto& change : scrub.changes)
    if (change.value) ::setenv(change.name.c_str(), change.value->c_str(), 1);
}

RunOptions& with_own_keys(RunOptions& options) {
  for (auto& [name, value] : base::hidden_environment()) options.env.push_back({std::move(name), std::move(value)});
  return options;
}

RunOptions& with_git_credentials(RunOptions& options) { return with_hidden(options, &is_git_host_variable); }

// CLOUDSDK_AUTH_ACCESS_TOKEN_FILE names a file, not a secret, but the file holds a live token: its
// name stays out of the other children's environment, which tells them where to read one.
RunOptions& with_gcloud_settings(RunOptions& options) {
  return with_hidden(options, [](std::string_view name) { return upper_ascii(name).starts_with("CLOUDSDK_"); });
}

std::string without_logins(std::string_view text) {
  std::string shown = base::hide_address_user_info(text);
  for (const auto& [name, value] : base::hidden_environment())
    if (base::is_proxy_variable(name)) shown = base::hide_logins(shown, value);
  for (const auto& setting : hidden_git_credentials()) shown = without_git_credential(std::move(shown), setting);
  return shown;
}

std::map<std::string, std::string> environment_without_secrets() {
  const CountedScrub scrub = counted_scrub(&environment_value);
  std::map<std::string, std::string> kept;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = text.substr(equals + 1);
    if (judged_as_pair(scrub, name) || !takes_out(name, value)) kept.emplace(name, value);
  }
  for (const auto& change : scrub.changes) {
    if (change.value)
      kept.insert_or_assign(change.name, *change.value);
    else
      kept.erase(change.name);
  }
  return kept;
}

RunOptions& without_secrets(RunOptions& options) {
  for (auto name : kSecrets) options.env.push_back({std::string(name), std::nullopt});
  const CountedScrub scrub = counted_scrub(&environment_value);
  // Names nobody here knows (a cloud's, a broker's, the user's own) are judged by their shape.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    if (name.empty() || std::ranges::find(kSecrets, name) != kSecrets.end() || judged_as_pair(scrub, name)) continue;
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    if (takes_out(name, value)) options.env.push_back({std::string(name), std::nullopt});
  }
  for (const auto& change : scrub.changes) options.env.push_back(change);
  return options;
}

// A credential helper's secrets and a credential setting's value, as without_git_credential
// hides them; a proxy's login is the caller's to read, as it reads every address.
std::vector<std::string> git_setting_credentials(std::string_view key, std::string_view value) {
  if (is_git_helper_key(key)) return helper_secrets(value);
  if (!is_git_credential_key(key)) return {};
  std::string_view credential = value;
  const auto colon = credential.find(':');
  if (lower_text(key).ends_with(".extraheader") && colon != std::string_view::npos) credential.remove_prefix(colon + 1);
  const std::string shown = without_edge_blanks(credential);
  if (shown.empty()) return {};
  return {shown};
}

}  // namespace kestrune::process
