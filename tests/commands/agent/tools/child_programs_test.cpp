// The child programs of agent tools and hooks: none of them sees the program's credentials, and
// a stop kills the running child's whole process group at once.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>

#include "commands/agent/tools/code_tools.h"
#include "commands/hooks/hook_runner.h"
#include "base/utf8.h"
#include "commands/hooks/shell_command.h"
#include "base/proxy_environment.h"
#include "base/shell_quoting.h"
#include "process/call_containment.h"
#include "process/gcloud_token.h"
#include "process/secret_env.h"
#include "process/unreadable_self.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

extern char** environ;

namespace kestrune::commands::agent::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

using Tool = std::function<std::string(const json&, const ExecutorContext&)>;

// verify_build_or_test's check run, as its branch calls it.
std::string verify_check(const json& arguments, const ExecutorContext& context) {
  return hooks::format_check_report(hooks::run_edit_check(arguments.at("command").get<std::string>(),
                                                          context.sandbox_path, hooks::verify_timeout(arguments),
                                                          context.stop));
}

std::string hook_command(const json& arguments, const ExecutorContext& context) {
  auto ran = hooks::run_hook_command(arguments.at("command").get<std::string>(), std::nullopt, context.sandbox_path);
  return ran ? ran->stdout_text + ran->stderr_text : ran.error();
}

// The variables planted for the table below: the program's own key names, names it reads a
// credential from elsewhere, and names nobody here knows but shaped like a credential's or holding
// an address with a password; beside them names and values that only look alike, which the
// children keep. A variable without its own value holds "secret-7f3a-NAME" or "plain-visible-NAME".
// `back` names the programs of the user's that get a secret back: git and gh (the tokens of git's
// hosts) and gcloud (its own settings), and both the proxies.
enum Back : unsigned { kNobody = 0, kGit = 1, kGcloud = 2, kBoth = kGit | kGcloud };
struct Planted {
  const char* name;
  bool secret;
  const char* value = nullptr;
  unsigned back = kNobody;
  const char* seen = nullptr;  // what a child without the secrets sees instead, where it differs
};
constexpr Planted kPlanted[] = {
    {"XAI_API_KEY", true},
    {"ANTHROPIC_API_KEY", true},
    {"GITHUB_TOKEN", true, nullptr, kGit},
    {"GOOGLE_ACCESS_TOKEN", true},           // the Vertex road's token
    {"KESTRUNE_GOOGLE_CLIENT_SECRET", true},  // the sign-in's client secret
    {"AWS_SECRET_ACCESS_KEY", true},
    {"CF_API_TOKEN", true},
    {"BRAVE_API_KEY", true},
    {"APCA_API_SECRET_KEY", true},
    {"PLANTED_KEY", true},
    {"DB_PASSWORD", true},
    {"SESSION_SECRET", true},
    {"my_api_key_file", true},                // the shape judged without case
    {"AWS_SECRET_ACCESS_KEY_ID_OLD", true},   // holds SECRET_ACCESS
    {"PGPASSWORD", true},
    {"MYSQL_PWD", true},
    {"MY_PASSWD", true},
    {"GITHUB_PAT", true, nullptr, kGit},
    {"SLACK_WEBHOOK_URL", true},
    {"GH_TOKEN", true, nullptr, kGit},
    {"AWS_SESSION_TOKEN", true},
    {"HF_TOKEN", true},
    {"NPM_TOKEN", true},
    {"SECRET", true},
    {"SECRET_KEY_BASE", true},
    {"DB_PASS", true},
    {"REDIS_PASS", true},
    {"TOKEN", true},
    {"APIKEY", true},
    {"my_apikeys", true},
    {"BW_CLIENTSECRET", true},
    {"BW_SESSION", true},
    {"OP_SESSION_my", true},
    {"npm_config__authToken", true},
    {"npm_config__auth", true},
    {"NPM_CONFIG_//registry.example/:_authToken", true},
    {"DOCKER_AUTH_CONFIG", true},
    {"CI_JOB_JWT", true},
    {"CI_JOB_JWT_V2", true},
    {"Access_Token_2", true},
    // A signing key's passphrase, credentials files and sets, logins, a DSN with its key, cookies,
    // a bare JWT.
    {"GPG_PASSPHRASE", true},
    {"PASSPHRASE", true},
    {"GOOGLE_APPLICATION_CREDENTIALS", true, "/home/u/.config/gcloud/secret-7f3a-adc.json"},
    {"AWS_CREDENTIALS", true},
    {"DOCKER_CREDS", true},
    {"REGISTRY_AUTH", true},
    {"BASIC_AUTH", true},
    {"SENTRY_DSN", true, "https://secret-7f3a-key@o0.ingest.sentry.io/0"},
    {"DATABASE_DSN", true},
    {"COOKIE", true},
    {"SESSION_COOKIE", true},
    {"COOKIES", true},
    {"JWT", true},
    {"ID_JWT", true},
    {"DATABASE_URL", true, "postgres://app:secret-7f3a-pw@db.internal:5432/app"},
    {"REPLICA_URL", true, "postgres://app:secret-7f3a-p,w@db.internal:5432/app"},
    {"MIRRORS", true, "https://a.example/x,https://m:secret-7f3a-p;w@b.example/y"},
    {"UPSTREAM", true, "mirror https://deploy:secret-7f3a-pw@git.example/repo.git"},
    // A password as libpq reads one ("#", "?" and blanks in it), or with an "@" or a "/".
    {"PG_URL", true, "postgresql://app:secret-7f3a-pa#ss@db/app"},
    {"PG_REPLICA", true, "postgresql://app:secret-7f3a-pa ss@db/app?sslmode=require"},
    {"CACHE_URL", true, "redis://:secret-7f3a-p@w@cache.internal:6379/0"},
    {"QUEUE_URL", true, "amqp://app:secret-7f3a-p/w@mq.internal/vhost"},
    // Logins by name: sshpass's, fastlane's session, an LDAP bind's, a request's header.
    {"SSHPASS", true},
    {"FASTLANE_SESSION", true},
    {"LDAP_BIND_PW", true},
    {"HTTP_AUTHORIZATION", true, "Basic secret-7f3a-dTpw"},
    {"PROXY_AUTHORIZATION", true},
    // Connection strings holding a secret, whatever their names.
    {"AZURE_STORAGE_CONNECTION_STRING", true,
     "DefaultEndpointsProtocol=https;AccountName=acct;AccountKey=secret-7f3a-key==;EndpointSuffix=core.windows.net"},
    {"AZURE_SERVICEBUS_CONNECTION_STRING", true,
     "Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=secret-7f3a-sak"},
    {"ConnectionStrings__Default", true, "Server=db;Database=app;User Id=sa; Password = secret-7f3a-pw;"},
    {"SQL_CONN", true, "Driver={ODBC Driver 18};Server=db;UID=sa;PWD=secret-7f3a-pw"},
    {"REDIS_CONNECTION", true, "cache.internal:6380,password=secret-7f3a-pw,ssl=True"},
    {"PG_CONNINFO", true, "host=db user=app password=secret-7f3a-pw"},
    {"JDBC_URL", true, "jdbc:postgresql://db/app?user=app&password=secret-7f3a-pw"},
    // Other git hosts' tokens, read by their programs' credential helpers (glab's, tea's, …).
    {"GITLAB_TOKEN", true, nullptr, kGit},
    {"GITLAB_ACCESS_TOKEN", true, nullptr, kGit},
    {"GL_TOKEN", true, nullptr, kGit},
    {"GITEA_TOKEN", true, nullptr, kGit},
    {"FORGEJO_TOKEN", true, nullptr, kGit},
    {"CODEBERG_TOKEN", true, nullptr, kGit},
    {"BITBUCKET_APP_PASSWORD", true, nullptr, kGit},
    {"GIT_TOKEN", true, nullptr, kGit},
    // gcloud's own: the file it reads an access token from, its proxy's password.
    {"CLOUDSDK_AUTH_ACCESS_TOKEN_FILE", true, "/home/u/.config/gcloud/secret-7f3a-token", kGcloud},
    {"CLOUDSDK_PROXY_PASSWORD", true, nullptr, kGcloud},
    {"CLOUDSDK_PROXY_USERNAME", false},
    {"CLOUDSDK_CORE_PROJECT", false},
    // Proxies with a password, with a scheme or without (libcurl reads both), by every name.
    {"https_proxy", true, "http://u:secret-7f3a-pw@proxy.example:3128", kBoth},
    {"HTTPS_PROXY", true, "http://u:secret-7f3a-pw@proxy.example:3128", kBoth},
    {"http_proxy", true, "http://u:secret-7f3a-pw@proxy.example:3128", kBoth},
    {"ALL_PROXY", true, "socks5h://u:secret-7f3a-pw@proxy.example:1080", kBoth},
    {"all_proxy", true, "socks5h://u:secret-7f3a-pw@proxy.example:1080", kBoth},
    {"ftp_proxy", true, "u:secret-7f3a-pw@proxy.example:3128", kBoth},
    {"npm_config_https_proxy", true, "http://u:secret-7f3a-pw@proxy.example:3128", kBoth},
    // A password holding "," or ";", and an address with one slash, as libcurl reads them.
    {"socks_proxy", true, "socks5h://u:secret-7f3a-p;w@proxy.example:1080", kBoth},
    {"RSYNC_PROXY", true, "http:/u:secret-7f3a-pw@proxy.example:3128", kBoth},
    {"npm_config_proxy", true, "u:secret-7f3a-p,w@proxy.example:3128", kBoth},
    {"SOCKS_PROXY", true, "http://u:secret-7f3a-p%2Cw@[::1]:3128", kBoth},
    // Passwords libcurl reads no proxy from, which other programs read, and a user alone (a token
    // to a proxy), with an empty password or none.
    {"NPM_CONFIG_PROXY", true, "http://u:secret-7f3a-pa ss@proxy.example:3128", kBoth},
    {"grpc_proxy", true, "http://u:secret-7f3a-p@w@proxy.example:3128", kBoth},
    {"ws_proxy", true, "http://secret-7f3a-KEY:@proxy.example:3128", kBoth},
    {"wss_proxy", true, "http://secret-7f3a-token@proxy.example:3128", kBoth},
    {"WS_PROXY", true, "secret-7f3a-token@proxy.example:3128", kBoth},
    // A password urllib reads where the others read a host and port ("12/…" after "svc:").
    {"GRPC_PROXY", true, "http://svc:12/secret-7f3a-34@proxy.example:3128", kBoth},
    // libpq's password whatever it starts with; Yarn's and bundler's registry logins; git's header
    // from the environment (the key compared without case); private keys; a host's token as an
    // address's user.
    {"PG_OPTIONS", true, "host=db password=;secret-7f3a-Xy9"},
    {"PG_OPTIONS_2", true, "host=db password=,secret-7f3a-Xy9 port=5432"},
    {"PG_OPTIONS_3", true, "password=?secret-7f3a-Xy9"},
    {"PG_OPTIONS_4", true, "host=db password=&secret-7f3a-Xy9"},
    {"PG_ADDRESS", true, "postgresql://db/app?user=app&password=;secret-7f3a-Xy9"},
    {"PG_BLOCK", true, "host=db\npassword=secret-7f3a-Xy9"},
    {"YARN_NPM_AUTH_IDENT", true, "user:secret-7f3a-pw"},
    {"BUNDLE_GEMS__EXAMPLE__COM", true, "user:secret-7f3a-pw"},
    {"BUNDLE_GEM__FURY__IO", true},
    {"BUNDLE_RUBYGEMS__PKG___MIRROR__COM", true},
    // git's settings from the environment: a pair holding a credential leaves whole, its key with
    // its value, and the count falls to the pairs left (the first two here, which keep their
    // numbers). Every header is a credential, whatever its name, and so are the mail passwords,
    // a host's token in a key, a proxy's login without a scheme and a helper that prints a
    // password; git gets the user's whole set back.
    {"GIT_CONFIG_COUNT", false, "13", kGit, "2"},
    {"GIT_CONFIG_KEY_0", false, "user.name"},
    {"GIT_CONFIG_VALUE_0", false, "Authorization: plain-visible-name"},
    {"GIT_CONFIG_KEY_1", false, "core.pager"},
    {"GIT_CONFIG_VALUE_1", false, "less -plain-visible-pager"},
    {"GIT_CONFIG_KEY_2", true, "HTTP.https://github.com/.ExtraHeader", kGit},
    {"GIT_CONFIG_VALUE_2", true, "Authorization: Basic secret-7f3a-dTpw", kGit},
    {"GIT_CONFIG_KEY_3", true, "http.extraheader", kGit},
    {"GIT_CONFIG_VALUE_3", true, "PRIVATE-TOKEN: secret-7f3a-glpat", kGit},
    {"GIT_CONFIG_KEY_4", true, "http.extraHeader", kGit},
    {"GIT_CONFIG_VALUE_4", true, "X-Request-Source: secret-7f3a-agent", kGit},
    {"GIT_CONFIG_KEY_5", true, "http.https://artifacts.example/.extraHeader", kGit},
    {"GIT_CONFIG_VALUE_5", true, "X-JFrog-Art-Api: secret-7f3a-art", kGit},
    {"GIT_CONFIG_KEY_6", true, "http.extraHeader", kGit},
    {"GIT_CONFIG_VALUE_6", true, "X-Hub-Signature: sha1=secret-7f3a-sig", kGit},
    {"GIT_CONFIG_KEY_7", true, "sendemail.smtpPass", kGit},
    {"GIT_CONFIG_VALUE_7", true, nullptr, kGit},
    {"GIT_CONFIG_KEY_8", true, "imap.pass", kGit},
    {"GIT_CONFIG_VALUE_8", true, nullptr, kGit},
    {"GIT_CONFIG_KEY_9", true, "url.https://ghp_secret7f3aXyZ@github.com/.insteadOf", kGit},
    {"GIT_CONFIG_VALUE_9", true, "https://github.com/", kGit},
    {"GIT_CONFIG_KEY_10", true, "http.proxy", kGit},
    {"GIT_CONFIG_VALUE_10", true, "u:secret-7f3a-pw@proxy.example:3128", kGit},
    {"GIT_CONFIG_KEY_11", true, "HTTP.https://git.example/.Proxy", kGit},
    {"GIT_CONFIG_VALUE_11", true, "secret-7f3a-token@proxy.example:3128", kGit},
    {"GIT_CONFIG_KEY_12", true, "credential.helper", kGit},
    {"GIT_CONFIG_VALUE_12", true, "!f() { echo \"password=secret-7f3a-helper\"; }; f", kGit},
    {"GIT_CONFIG_PARAMETERS", true,
     "'user.name'='x' 'http.https://git.example/.extraHeader'='Authorization: Bearer secret-7f3a-params'", kGit},
    {"SIGNING_MATERIAL", true, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn secret-7f3a-key\n-----END OPENSSH PRIVATE KEY-----"},
    {"TLS_MATERIAL", true, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n-----BEGIN EC PRIVATE KEY-----\nsecret-7f3a"},
    {"ORIGIN_URL", true, "https://ghp_secret7f3aXyZ@github.com/o/r.git"},
    {"FORK_URL", true, "git clone https://github_pat_secret-7f3a-x@github.com/o/r.git"},
    {"LAB_URL", true, "https://glpat-secret-7f3a-x@gitlab.example/o/r.git"},
    {"ACTIONS_URL", true, "https://x-access-token:secret-7f3a-ghs@github.com/o/r.git"},
    // A user's name in an address, bundler's own settings, a certificate stay.
    {"CLONE_URL", false, "https://alice@git.example/o/r.git"},
    {"SSH_REMOTE", false, "git@github.com:o/r.git"},
    {"GHOST_URL", false, "https://ghost@blog.example/"},
    {"BUNDLE_BUILD__NOKOGIRI", false, "--use-system-libraries"},
    {"BUNDLE_GEM__TEST", false, "minitest"},
    {"BUNDLE_LOCAL__RACK", false, "/home/u/src/rack"},
    {"BUNDLE_MIRROR__ALL", false, "https://mirror.example"},
    {"BUNDLE_PATH", false, "vendor/bundle"},
    {"CA_PEM", false, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"},
    {"SIGNER_PUBLIC", false, "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----"},
    {"PG_EMPTY", false, "postgresql://db/app?password=&sslmode=require"},
    {"ADO_EMPTY", false, "Server=db;Password=;Database=app"},
    // A proxy without a password, and the hosts that go without one, stay.
    {"FTP_PROXY", false, "http://proxy.example:3128"},
    {"no_proxy", false, "localhost,127.0.0.1,.internal"},
    {"NO_PROXY", false, "localhost,127.0.0.1,.internal"},
    {"SERVICE_URL", false, "https://user@service.example:8443/path?q=a:b"},
    // An e-mail address, a path's "@", a connection string without a secret, the desktop's session.
    {"EMAIL", false, "ops@example.com"},
    {"SCOPE_REGISTRY", false, "https://registry.example:8443/@scope/"},
    {"APPLICATIONINSIGHTS_CONNECTION_STRING", false,
     "InstrumentationKey=plain-visible-ik;IngestionEndpoint=https://ingest.example/"},
    {"STORAGE_EMULATOR", false, "UseDevelopmentStorage=true"},
    {"DESKTOP_SESSION", false},
    {"PROXY_LIST", false, "http://proxy.example:3128,https://cache.example"},
    {"COMPAT", false},
    {"PATTERN_DIR", false},
    {"KEYWORDS", false},
    {"KESTRUNE_PLAIN_SETTING", false},
    {"TOKENIZERS_PARALLELISM", false},
    {"KEYBOARD_LAYOUT", false},
    {"SECRETARY", false},
    {"MAX_TOKENS", false},
    {"BYPASS", false},
    {"npm_config_registry", false},
    // Look like the new rules but hold no credential: the agent's socket, which ssh and git need
    // (any program of the user's can find it), the desktop's session, X's cookie file, settings.
    {"SSH_AUTH_SOCK", false, "/tmp/ssh-XXXXabcd/agent.1234"},
    {"XDG_SESSION_ID", false},
    {"XDG_SESSION_TYPE", false},
    {"XAUTHORITY", false},
    {"AUTHOR", false},
    {"COOKIE_DOMAIN", false},
    {"GPG_TTY", false},
    {"JWT_ISSUER", false},
    // What GTK and the desktop read at start.
    {"XDG_ACTIVATION_TOKEN", false},
    {"DESKTOP_STARTUP_ID", false},
    {"DBUS_SESSION_BUS_ADDRESS", false, "unix:path=/run/user/1000/bus"},
};

std::string value_of(const Planted& planted) {
  if (planted.value) return std::string(planted.value);
  return std::string(planted.secret ? "secret-7f3a-" : "plain-visible-") + planted.name;
}

std::string seen_value(const Planted& planted) { return planted.seen ? planted.seen : value_of(planted); }

// The lines of `text` that start with `start`.
std::vector<std::string> lines_starting(const std::string& text, std::string_view start) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(start)) found.push_back(line);
  return found;
}

TEST(AgentChildPrograms, SeeNoCredentials) {
  testing::ScopedEnv env;
  for (const auto& planted : kPlanted) env.set(planted.name, value_of(planted));
  testing::TempFolder folder;
  ExecutorContext context;
  context.sandbox_path = fs::canonical(folder.path()).string();
  struct Case {
    const char* name;
    Tool tool;
    json arguments;
  };
  // Each prints every planted variable it sees as NAME=value, one a line.
  const std::string line = "env";
  const std::vector<Case> cases = {
      {"execute_command", &execute_command_tool, {{"command", "env"}}},
      {"execute_code", &execute_code_tool,
       {{"language", "python"}, {"code", "import os\nfor n, v in os.environ.items():\n    print(n + '=' + v)"}}},
      {"verify check", &verify_check, {{"command", line}}},
      {"hook command", &hook_command, {{"command", line}}},
  };
  for (const auto& c : cases) {
    // Each name is looked for at a line's start: "TOKEN=" ends "XDG_ACTIVATION_TOKEN=" too.
    const std::string output = "\n" + c.tool(c.arguments, context);
    for (const auto& planted : kPlanted) {
      const std::string seen = "\n" + std::string(planted.name) + "=";
      if (planted.secret) {
        EXPECT_EQ(output.find(seen), std::string::npos) << c.name << " saw " << planted.name;
      } else {
        EXPECT_NE(output.find(seen + seen_value(planted)), std::string::npos)
            << c.name << " lost " << planted.name << ": " << output;
      }
    }
    EXPECT_EQ(output.find("secret-7f3a"), std::string::npos) << c.name << ": " << output;
  }
  // The shell's own folders are no credentials, however they end.
  for (const auto* name : {"PWD", "OLDPWD"}) EXPECT_FALSE(process::is_secret_variable(name)) << name;
}

// What `git -c` hands on (GIT_CONFIG_PARAMETERS) leaves a child's environment whole where one of
// its settings is a credential (any header, a mail password), in any of git's forms, or where git
// could not read it at all; settings without one stay, in every form git reads.
TEST(AgentChildPrograms, GitsCommandLineSettingsLeaveWithTheirHeader) {
  struct Row {
    const char* value;
    bool taken;
  };
  const Row rows[] = {
      {"'http.extraheader'='Authorization: Bearer s'", true},
      {"'user.name'='x' 'HTTP.https://git.example/.ExtraHeader'='PRIVATE-TOKEN: s'", true},
      {"'http.extraHeader=Authorization: Basic s'", true},
      {"'http.extraheader'='Authorization: Bearer s'\\!'x'", true},
      {"'http.extraheader'='Authorization: Bearer s", true},
      {"'user.name'='x' 'http.extraheader'='X-Request-Source: agent'", true},
      {"'http.https://artifacts.example/.extraHeader'='X-JFrog-Art-Api: s'", true},
      {"'http.extraheader'='Authentication: s'", true},
      {"'status.short'=\r'http.extraheader'='Signature: s'", true},
      {"' http.extraheader\t=Authorization: s'", true},  // git trims the older form's key
      {"'sendemail.smtpPass'='s'", true},
      {"'sendemail.work.smtppass'='s'", true},
      {"'IMAP.pass'='s'", true},
      {" 'user.name'='x'", true},                          // git refuses a blank before the first
      {"'user.name'='x'\v'core.pager'='less'", true},     // and a "\v" between settings
      {"'user.name'='Authorization: x' 'core.pager'='less'", false},
      {"'alias.st'='status'\\!'' 'user.name'='x'", false},
      {"'core.bare'= 'user.name'='x'", false},  // as `git -c core.bare -c user.name=x` writes it
      {"'user.name'='x'\r'core.pager'='less'\r", false},
      {"'status.short'=\t'imap.folder'='INBOX' 'user.name'='pass'", false},
      {"'http.extraheader'", false},  // a key alone holds no header
      // A proxy's login without a scheme, by any of git's proxy settings; a helper that prints a
      // password however it quotes it. A proxy without a login and a helper that prints none stay.
      {"'http.proxy'='u:s@proxy.example:3128'", true},
      {"'user.name'='x' 'http.https://git.example/.proxy'='token@proxy.example:3128'", true},
      {"'remote.origin.proxy'='u:s@proxy.example:3128'", true},
      {"'https.proxy'='u:s@proxy.example:3128'", true},  // git never reads it; a child's `git config` does
      {"'credential.helper'='!f() { echo \"password=s\"; }; f'", true},
      {"'credential.https://git.example.helper'='!f() { printf '\\''username=u\\npassword=s\\n'\\''; }; f'", true},
      {"'http.proxy'='proxy.example:3128' 'remote.origin.proxy'='http://proxy.example:3128'", false},
      {"'https.proxy'='proxy.example:3128'", false},
      {"'credential.helper'='store --file ~/.git-credentials' 'credential.helper'='!f() { echo \"password=\"; }; f'",
       false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    testing::ScopedEnv env;
    env.set("GIT_CONFIG_PARAMETERS", row.value);
    process::RunOptions scrubbed;
    process::without_secrets(scrubbed);
    const bool taken = std::ranges::any_of(scrubbed.env, [](const process::EnvChange& change) {
      return change.name == "GIT_CONFIG_PARAMETERS" && !change.value;
    });
    EXPECT_EQ(taken, row.taken);
  }
}

// A credential helper's text as git hands it to the shell: it leaves a child's environment where
// the shell has it write a password out, however its quotes join ("password="S3CR3T, "pass""word=",
// "password"="…") and whatever the password starts with (a "&", a ";", a blank), which real git
// with that helper shows, and where bash would ($'…'); one whose words the shell hands out apart
// stays. A helper program given a credential after an option that names one leaves too. The
// command tool's child sees each as the scrub decides.
TEST(AgentChildPrograms, AHelperLeavesWhereverTheShellWritesItsPasswordOut) {
  struct Row {
    const char* helper;
    bool writes;  // the shell writes a "password=" line with a value
  };
  const Row rows[] = {
      {R"(!f() { echo "password=S3CR3T"; }; f)", true},
      {R"(!f() { echo "password="S3CR3T; }; f)", true},
      {R"(!f() { echo "pass""word=S3CR3T"; }; f)", true},
      {R"(!f() { echo "password"="S3CR3T"; }; f)", true},
      {R"(!f() { echo pass'word'=S3\CR3T; }; f)", true},
      {R"(!f() { printf '%s
' "pass"'word'"=S3CR3T"; }; f)", true},
      {R"(!f() { echo "password=&S3CR3T"; }; f)", true},
      {R"(!f() { echo "password=;S3CR3T"; }; f)", true},
      {R"(!f() { echo 'password=|S3CR3T'; }; f)", true},
      {R"(!f() { echo password=\&S3CR3T; }; f)", true},
      {R"(!f() { echo "password= S3CR3T"; }; f)", true},
      {R"(!f() { printf 'password=)S3CR3T\n'; }; f)", true},
      {R"(!f() { echo "pass" "word=S3CR3T"; }; f)", false},
      {R"(!f() { echo "password="; }; f)", false},
  };
  testing::TempFolder folder;
  const auto fill = [&](const std::string& parameters) {
    const std::string command = "cd '" + folder.path().string() + "' && printf 'protocol=https\nhost=git.example\n"
                                "username=u\n\n' | GIT_CONFIG_PARAMETERS=" + base::single_quoted(parameters) +
                                " GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_TERMINAL_PROMPT=0 "
                                "git credential fill 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
      ::pclose(pipe);
    }
    return out;
  };
  ExecutorContext context;
  context.sandbox_path = fs::canonical(folder.path()).string();
  const auto taken = [&](const std::string& parameters) {
    testing::ScopedEnv env;
    env.set("GIT_CONFIG_PARAMETERS", parameters);
    process::RunOptions scrubbed;
    process::without_secrets(scrubbed);
    const bool scrub_takes = std::ranges::any_of(scrubbed.env, [](const process::EnvChange& change) {
      return change.name == "GIT_CONFIG_PARAMETERS" && !change.value;
    });
    const std::string seen = "\n" + execute_command_tool({{"command", "env"}}, context);
    EXPECT_EQ(seen.contains("\nGIT_CONFIG_PARAMETERS="), !scrub_takes) << seen;
    return scrub_takes;
  };
  // git's output holds a "password=" line with something after the "=".
  const auto writes_password = [](const std::string& out) {
    for (auto at = out.find("\npassword="); at != std::string::npos; at = out.find("\npassword=", at + 1)) {
      const auto value = at + std::string_view("\npassword=").size();
      if (value < out.size() && out[value] != '\n') return true;
    }
    return false;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.helper);
    const std::string parameters = "'credential.helper'=" + base::single_quoted(row.helper);
    EXPECT_EQ(writes_password(fill(parameters)), row.writes) << fill(parameters);
    EXPECT_EQ(taken(parameters), row.writes);
  }
  // bash's $'…' writes one out where sh is bash (dash, this system's sh, keeps the "$"); a helper
  // program is handed its value.
  for (const char* helper : {"!f() { echo $'pass\\x77ord=S3CR3T'; }; f", "!my-helper --token S3CR3T",
                             "/opt/vault-helper --api-key=S3CR3T", "tok --password S3CR3T", "!my-helper -t S3CR3T",
                             "/opt/vault-helper --credential S3CR3T", "!my-helper --bearer S3CR3T",
                             "my-helper --bearer=S3CR3T", "!my-helper -t=S3CR3T"}) {
    SCOPED_TRACE(helper);
    EXPECT_TRUE(taken("'credential.helper'=" + base::single_quoted(helper)));
  }
  for (const char* helper : {"store --file ~/.git-credentials", "cache --timeout 3600", "!gh auth git-credential"}) {
    SCOPED_TRACE(helper);
    EXPECT_FALSE(taken("'credential.helper'=" + base::single_quoted(helper)));
  }
}

// GIT_CONFIG_COUNT's pairs as an agent's git reads them: a pair holding a credential leaves whole,
// the pairs left are numbered again and counted, so git reads every other setting and fails on
// none; pairs past the count stay as they are, and where git refuses the set anyway each of its
// variables is judged alone. Real git says what it read.
TEST(AgentChildPrograms, GitsCountedSettingsLeaveAPairWhole) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Row {
    const char* name;
    Env env;
    std::string read;       // git's settings from the command line, one "key=value" a line
    std::string variables;  // the GIT_CONFIG_ variables the child has, one a line, sorted
    std::string refusal;    // what git says where it refuses the set
  };
  const Row rows[] = {
      {"a header, then a setting",
       {{"GIT_CONFIG_COUNT", "2"},
        {"GIT_CONFIG_KEY_0", "http.extraHeader"},
        {"GIT_CONFIG_VALUE_0", "Authorization: Bearer tok-a"},
        {"GIT_CONFIG_KEY_1", "core.abbrev"},
        {"GIT_CONFIG_VALUE_1", "9"}},
       "core.abbrev=9\n",
       "GIT_CONFIG_COUNT=1\nGIT_CONFIG_KEY_0=core.abbrev\nGIT_CONFIG_VALUE_0=9\n"},
      {"the header alone, whatever its name",
       {{"GIT_CONFIG_COUNT", "1"},
        {"GIT_CONFIG_KEY_0", "http.https://git.example/.extraHeader"},
        {"GIT_CONFIG_VALUE_0", "X-Hub-Signature: sha1=tok-b"}},
       "",
       ""},
      {"a token in a key, a password in a value, a mail password",
       {{"GIT_CONFIG_COUNT", "4"},
        {"GIT_CONFIG_KEY_0", "url.https://ghp_tok-c@github.com/.insteadOf"},
        {"GIT_CONFIG_VALUE_0", "https://github.com/"},
        {"GIT_CONFIG_KEY_1", "user.name"},
        {"GIT_CONFIG_VALUE_1", "Tess"},
        {"GIT_CONFIG_KEY_2", "remote.origin.url"},
        {"GIT_CONFIG_VALUE_2", "https://u:tok-d@git.example/r.git"},
        {"GIT_CONFIG_KEY_3", "sendemail.work.smtpPass"},
        {"GIT_CONFIG_VALUE_3", "tok-e"}},
       "user.name=Tess\n",
       "GIT_CONFIG_COUNT=1\nGIT_CONFIG_KEY_0=user.name\nGIT_CONFIG_VALUE_0=Tess\n"},
      {"a count as git reads it",
       {{"GIT_CONFIG_COUNT", " +2"},
        {"GIT_CONFIG_KEY_0", "imap.pass"},
        {"GIT_CONFIG_VALUE_0", "tok-f"},
        {"GIT_CONFIG_KEY_1", "core.abbrev"},
        {"GIT_CONFIG_VALUE_1", "9"}},
       "core.abbrev=9\n",
       "GIT_CONFIG_COUNT=1\nGIT_CONFIG_KEY_0=core.abbrev\nGIT_CONFIG_VALUE_0=9\n"},
      {"nothing to hide",
       {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.abbrev"}, {"GIT_CONFIG_VALUE_0", "9"}},
       "core.abbrev=9\n",
       "GIT_CONFIG_COUNT=1\nGIT_CONFIG_KEY_0=core.abbrev\nGIT_CONFIG_VALUE_0=9\n"},
      {"a pair past the count",
       {{"GIT_CONFIG_COUNT", "1"},
        {"GIT_CONFIG_KEY_0", "http.extraHeader"},
        {"GIT_CONFIG_VALUE_0", "Authorization: Bearer tok-g"},
        {"GIT_CONFIG_KEY_1", "core.abbrev"},
        {"GIT_CONFIG_VALUE_1", "9"}},
       "",
       "GIT_CONFIG_KEY_1=core.abbrev\nGIT_CONFIG_VALUE_1=9\n"},
      {"a proxy's login without a scheme, a helper that prints a password",
       {{"GIT_CONFIG_COUNT", "4"},
        {"GIT_CONFIG_KEY_0", "http.proxy"},
        {"GIT_CONFIG_VALUE_0", "u:tok-i@proxy.example:3128"},
        {"GIT_CONFIG_KEY_1", "remote.origin.proxy"},
        {"GIT_CONFIG_VALUE_1", "proxy.example:3128"},
        {"GIT_CONFIG_KEY_2", "credential.helper"},
        {"GIT_CONFIG_VALUE_2", "!f() { echo \"password=tok-j\"; }; f"},
        {"GIT_CONFIG_KEY_3", "credential.helper"},
        {"GIT_CONFIG_VALUE_3", "cache"}},
       "remote.origin.proxy=proxy.example:3128\ncredential.helper=cache\n",
       "GIT_CONFIG_COUNT=2\nGIT_CONFIG_KEY_0=remote.origin.proxy\nGIT_CONFIG_KEY_1=credential.helper\n"
       "GIT_CONFIG_VALUE_0=proxy.example:3128\nGIT_CONFIG_VALUE_1=cache\n"},
      {"the same in the -c form",
       {{"GIT_CONFIG_PARAMETERS", "'http.https://git.example/.proxy'='u:tok-k@proxy.example:3128'"}},
       "",
       ""},
      {"the -c form of a helper",
       {{"GIT_CONFIG_PARAMETERS",
         "'credential.helper'='!f() { printf '\\''username=u\\npassword=tok-l\\n'\\''; }; f'"}},
       "",
       ""},
      {"the -c form of a proxy and a helper without a login",
       {{"GIT_CONFIG_PARAMETERS", "'http.proxy'='proxy.example:3128' 'credential.helper'='cache'"}},
       "http.proxy=proxy.example:3128\ncredential.helper=cache\n",
       "GIT_CONFIG_PARAMETERS='http.proxy'='proxy.example:3128' 'credential.helper'='cache'\n"},
      {"a set git refuses",
       {{"GIT_CONFIG_COUNT", "2"},
        {"GIT_CONFIG_KEY_0", "http.extraHeader"},
        {"GIT_CONFIG_VALUE_0", "Authorization: Bearer tok-h"}},
       "",
       "GIT_CONFIG_COUNT=2\nGIT_CONFIG_KEY_0=http.extraHeader\n",
       "fatal: unable to parse command-line config"},
  };
  testing::TempFolder folder;
  ExecutorContext context;
  context.sandbox_path = fs::canonical(folder.path()).string();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScopedEnv env;
    env.unset("GIT_CONFIG_PARAMETERS").unset("GIT_CONFIG_COUNT");
    for (int n = 0; n < 4; ++n)
      env.unset("GIT_CONFIG_KEY_" + std::to_string(n)).unset("GIT_CONFIG_VALUE_" + std::to_string(n));
    for (const auto& [name, value] : row.env) env.set(name, value);
    const std::string listed =
        execute_command_tool({{"command", "git"}, {"args", {"config", "--list", "--show-origin"}}}, context);
    const std::string printed = execute_command_tool({{"command", "env"}}, context);
    constexpr std::string_view kCommandLine = "command line:\t";
    std::string read;
    for (const auto& line : lines_starting(listed, kCommandLine)) read += line.substr(kCommandLine.size()) + "\n";
    EXPECT_EQ(read, row.read) << listed;
    auto variables = lines_starting(printed, "GIT_CONFIG_");
    std::ranges::sort(variables);
    std::string seen;
    for (const auto& line : variables) seen += line + "\n";
    EXPECT_EQ(seen, row.variables);
    if (row.refusal.empty()) {
      EXPECT_FALSE(listed.contains("error:")) << listed;
    } else {
      EXPECT_TRUE(listed.contains(row.refusal)) << listed;
    }
    EXPECT_FALSE(listed.contains("tok-") || printed.contains("tok-")) << listed << printed;
  }
}

// The scrub cleans a child's own environment; the program's keys stay in its own memory and in
// /proc/<program>/environ, which a child of the same user could read. As the program makes itself
// unreadable at start, execute_code reading either file is refused. The program is played by a
// process forked here, as an ordinary user (root reads every process): without the step the same
// code reads both files, which shows the test sees what a real child would.
TEST(AgentChildPrograms, CannotReadTheProgramsOwnProcess) {
  constexpr uid_t kNobody = 65534;
  testing::TempFolder folder;
  if (::geteuid() == 0) { ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0); }
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "made unreadable" : "as any process");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      ::close(pipe_ends[0]);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                               ::setresuid(kNobody, kNobody, kNobody) != 0))
        ::_exit(3);
      // A change of user leaves a process undumpable; a program started by its user is not.
      if (::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) ::_exit(4);
      if (unreadable && !process::make_unreadable_to_children()) ::_exit(5);
      // Held in a pid namespace of its own, the call sees no process of the program's at all:
      // the step is for the roads where it sees them (a cgroup, or neither).
      process::set_call_containment_for_tests(process::CallContainment::none);
      ExecutorContext context;
      context.sandbox_path = fs::canonical(folder.path()).string();
      const std::string code = "for name in ('environ', 'mem'):\n"
                               "    try:\n"
                               "        open('/proc/" + std::to_string(::getpid()) + "/' + name, 'rb').close()\n"
                               "        print(name + ': read')\n"
                               "    except OSError as error:\n"
                               "        print(name + ': refused ' + type(error).__name__)\n";
      const std::string output = execute_code_tool({{"language", "python"}, {"code", code}}, context);
      const bool written = ::write(pipe_ends[1], output.data(), output.size()) == static_cast<ssize_t>(output.size());
      ::_exit(written ? 0 : 6);
    }
    ::close(pipe_ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << output;
    if (unreadable) {
      EXPECT_NE(output.find("environ: refused PermissionError"), std::string::npos) << output;
      EXPECT_NE(output.find("mem: refused PermissionError"), std::string::npos) << output;
    } else {
      EXPECT_NE(output.find("environ: read"), std::string::npos) << output;
      EXPECT_NE(output.find("mem: read"), std::string::npos) << output;
    }
  }
}

// Programs the app starts without the scrub (the window's web and network processes, the database
// host) inherit its environment as it is when they start, and a child of the same user can read
// theirs: every variable shaped like a credential, and every proxy holding a password, leaves the
// app's environment at start, and the app still reads them itself. The coding agent, which works
// as the user, gets them all back; git and gh get the tokens of git's hosts, gcloud its own
// settings, and both the proxies. gcloud is run as the Vertex roads run it.
TEST(AgentChildPrograms, TheProgramsOwnKeysLeaveItsEnvironmentAtStart) {
  testing::TempFolder folder;
  const std::string gcloud = folder.script("gcloud", "env").string();
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The environment changes here only, in a process of its own.
    ::close(pipe_ends[0]);
    for (const auto& planted : kPlanted) ::setenv(planted.name, value_of(planted).c_str(), 1);
    process::hide_own_keys_from_children();
    std::string report;
    for (const auto* name : {"XAI_API_KEY", "GH_TOKEN", "DATABASE_URL"}) {
      if (std::getenv(name)) report += std::string(name) + " still in the environment\n";
      report += std::string("read ") + name + ": " + base::utf8_env(name).value_or("nothing") + "\n";
    }
    // The program's own HTTP library finds the proxy where libcurl would, from memory.
    for (const auto* scheme : {"https", "http"}) {
      const auto proxy = base::proxy_for_scheme(scheme);
      report += std::string("proxy ") + scheme + ": " + (proxy ? proxy->name + "=" + proxy->value : "none") + "\n";
    }
    for (const auto& planted : kPlanted)
      if (planted.secret && std::getenv(planted.name)) report += std::string(planted.name) + " still in the environment\n";
    const auto run_env = [&](const char* heading, process::RunOptions options) {
      auto ran = process::run("env", {}, options);
      report += std::string("--- ") + heading + "\n" + (ran ? ran->out.bytes : "failed: " + ran.error());
    };
    // A program started as the web processes are: with the environment inherited whole.
    run_env("inherited", {});
    process::RunOptions agent;
    run_env("agent", process::with_own_keys(agent));
    process::RunOptions git;
    run_env("git", process::with_git_credentials(git));
    // Its output stands for the token, trimmed.
    auto token = process::gcloud_access_token(gcloud);
    report += "--- gcloud\n" + (token ? *token + "\n" : "failed: " + token.error().why());
    report += "--- end\n";
    const bool written = ::write(pipe_ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << output;
  EXPECT_EQ(output.find("still in the environment"), std::string::npos) << output;
  EXPECT_NE(output.find("read XAI_API_KEY: secret-7f3a-XAI_API_KEY\n"), std::string::npos) << output;
  EXPECT_NE(output.find("read GH_TOKEN: secret-7f3a-GH_TOKEN\n"), std::string::npos) << output;
  EXPECT_NE(output.find("read DATABASE_URL: postgres://app:secret-7f3a-pw@"), std::string::npos) << output;
  EXPECT_NE(output.find("proxy https: https_proxy=http://u:secret-7f3a-pw@proxy.example:3128\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("proxy http: http_proxy=http://u:secret-7f3a-pw@proxy.example:3128\n"), std::string::npos)
      << output;
  const auto section = [&](const std::string& heading) {
    const auto begin = output.find("--- " + heading + "\n");
    if (begin == std::string::npos) return std::string();
    const auto end = output.find("\n--- ", begin + 1);
    return "\n" + output.substr(begin, end == std::string::npos ? std::string::npos : end - begin) + "\n";
  };
  const std::string inherited = section("inherited");
  const std::string agent = section("agent");
  const std::string git = section("git");
  const std::string gcloud_run = section("gcloud");
  EXPECT_EQ(inherited.find("secret-7f3a"), std::string::npos) << inherited;
  for (const auto& planted : kPlanted) {
    const std::string line = "\n" + std::string(planted.name) + "=" + value_of(planted) + "\n";
    const std::string seen = "\n" + std::string(planted.name) + "=" + seen_value(planted) + "\n";
    // A program given the variable back sees it as the user set it; any other sees what the start
    // left of it, or nothing.
    const auto check = [&](const std::string& shown, bool back, const char* who) {
      if (back) {
        EXPECT_NE(shown.find(line), std::string::npos) << who << " lost " << planted.name << ": " << shown;
      } else if (planted.secret) {
        EXPECT_EQ(shown.find(line), std::string::npos) << who << " got " << planted.name;
      } else {
        EXPECT_NE(shown.find(seen), std::string::npos) << who << " lost " << planted.name << ": " << shown;
      }
    };
    check(inherited, false, "the inherited environment");
    check(agent, true, "the agent");
    check(git, planted.back & kGit, "git");
    check(gcloud_run, planted.back & kGcloud, "gcloud");
  }
}

TEST(AgentChildPrograms, StopKillsTheRunningChildsProcessGroupAtOnce) {
  struct Case {
    const char* name;
    Tool tool;
    std::function<json(const std::string& fifo)> arguments;
  };
  // Each child (or its own child) holds the fifo open for reading until it dies; every time-out is
  // far beyond the guard below, so only the stop can end the call in time.
  const std::vector<Case> cases = {
      {"execute_command", &execute_command_tool,
       [](const std::string& fifo) {
         return json{{"command", "tail"}, {"args", {"-f", fifo}}, {"timeout_secs", 120}};
       }},
      {"execute_code", &execute_code_tool,
       [](const std::string& fifo) {
         return json{{"language", "python"},
                     {"code", "import subprocess, time\nsubprocess.Popen(['tail', '-f', " + json(fifo).dump() +
                                  "])\ntime.sleep(100)"}};
       }},
      {"verify check", &verify_check,
       [](const std::string& fifo) {
         return json{{"command", "tail -f '" + fifo + "' & wait"}, {"timeout_sec", 120}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const std::string fifo = (fs::canonical(folder.path()) / "held").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::stop_source stop;
    ExecutorContext context;
    context.sandbox_path = fs::canonical(folder.path()).string();
    context.stop = stop.get_token();
    auto call = std::async(std::launch::async, [&] {
      std::string output = c.tool(c.arguments(fifo), context);
      // A call that ended without ever opening the fifo must not leave the test waiting below.
      ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
      return output;
    });
    // Returns once the child has opened the fifo, so the stop below meets a running child.
    const int held = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    stop.request_stop();
    // A failure guard only: without the stop the call would run for minutes.
    ASSERT_EQ(call.wait_for(60s), std::future_status::ready);
    const std::string output = call.get();
    EXPECT_EQ(output.find("not in the allowed list"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    // Stopped, not timed out: the check says the user stopped it.
    if (std::string_view(c.name) == "verify check") {
      EXPECT_EQ(output, "FAIL\n── stderr ──\nCANCELLED: Agent stopped by user\n");
    }
    if (std::string_view(c.name) == "execute_command") {
      EXPECT_EQ(output, "[stderr]\nCANCELLED: Agent stopped by user\n[exit code: signal]");
    }
    // The last reader is gone once the whole group is dead: the write end then reports an error.
    pollfd end{held, 0, 0};  // no events asked: poll waits for the error alone
    ASSERT_EQ(::poll(&end, 1, 60'000), 1);
    EXPECT_TRUE(end.revents & POLLERR) << end.revents;
    ::close(held);
  }
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
