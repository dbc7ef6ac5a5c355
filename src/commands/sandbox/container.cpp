#include "commands/sandbox/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "base/dates.h"
#include "base/http_reason.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "process/child_process.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::sandbox {
namespace {

namespace fs = std::filesystem;

CommandOutput output_of(const process::RunResult& result) {
  return {base::to_utf8_lossy(result.out.bytes), base::to_utf8_lossy(result.err.bytes),
          result.ending == process::Ending::Exited ? result.exit_code : -1};
}

std::string trimmed(std::string_view text) { return std::string(base::trim_whitespace(text)); }

// Digits with at most one leading "+", fitting 64 bits.
std::optional<std::uint64_t> unsigned_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::uint64_t> numbers_between(std::string_view text, char separator) {
  std::vector<std::uint64_t> out;
  for (std::size_t from = 0;;) {
    const auto at = text.find(separator, from);
    if (auto n = unsigned_number(text.substr(from, at == std::string_view::npos ? text.npos : at - from)))
      out.push_back(*n);
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

std::vector<std::string_view> split_spaces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const auto at = text.find(' ', from);
    pieces.push_back(text.substr(from, at == std::string_view::npos ? text.npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return pieces;
}

// "+0100" or "-0530" as seconds east of UTC.
std::optional<std::int64_t> utc_offset(std::string_view text) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  for (char c : text.substr(1))
    if (c < '0' || c > '9') return std::nullopt;
  const std::int64_t hours = (text[1] - '0') * 10 + (text[2] - '0');
  const std::int64_t minutes = (text[3] - '0') * 10 + (text[4] - '0');
  return (text[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

// The path's components after "." and ".." are applied without looking at the disk.
fs::path normalised(const fs::path& path) {
  std::vector<fs::path> kept;
  for (const auto& part : path.relative_path()) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    if (!part.empty()) kept.push_back(part);
  }
  fs::path out = path.is_absolute() ? fs::path("/") : fs::path();
  for (const auto& part : kept) out /= part;
  return out;
}

bool within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing "/"
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

std::optional<fs::path> real_path(const fs::path& path, int* error = nullptr) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) {
    if (error) *error = errno;
    return std::nullopt;
  }
  return fs::path(resolved);
}

}  // namespace

std::expected<CommandOutput, std::string> run_runtime_command(const std::string& program,
                                                              std::span<const std::string> args,
                                                              std::chrono::milliseconds timeout) {
  process::RunOptions options;
  options.timeout = timeout;
  options.output_cap = std::numeric_limits<std::size_t>::max();
  auto result = process::run(program, args, options);
  if (!result) return std::unexpected("Failed to run `" + program + "`: " + result.error());
  if (result->ending == process::Ending::TimedOut)
    return std::unexpected("Failed to run `" + program + "`: timed out after " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + "s");
  return output_of(*result);
}

std::vector<RuntimeInfo> probe_container_runtimes() {
  auto probe = [](std::string program) {
    RuntimeInfo info{program, "", false, false};
    const std::string version_args[] = {"--version"};
    auto version = run_runtime_command(program, version_args, 30s);
    if (!version || version->exit_code != 0) return info;
    info.version = trimmed(version->stdout_text);
    info.available = true;
    const std::string info_args[] = {"info"};
    auto daemon = run_runtime_command(program, info_args, 30s);
    info.daemon_running = daemon && daemon->exit_code == 0;
    return info;
  };
  auto docker = runtime::spawn_blocking_with_result([&] { return probe("docker"); });
  RuntimeInfo podman = probe("podman");
  return {docker.get(), std::move(podman)};
}

std::string cpu_limit_text(float value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::uint64_t uptime_from_started_at(std::string_view started_at, std::int64_t now_secs) {
  std::string text = trimmed(started_at);
  std::ranges::replace(text, 'T', ' ');
  const auto pieces = split_spaces(text);
  if (pieces.size() < 2) return 0;
  std::string_view time = pieces[1];
  time = time.substr(0, time.find('.'));
  std::string_view date = pieces[0];
  while (time.ends_with('Z')) time.remove_suffix(1);
  // Podman writes its zone after the time; docker writes UTC with "Z".
  std::int64_t offset = 0;
  if (pieces.size() > 2) {
    auto zone = utc_offset(pieces[2]);
    if (!zone) return 0;
    offset = *zone;
  }
  const auto ymd = numbers_between(date, '-');
  const auto hms = numbers_between(time, ':');
  if (ymd.size() != 3 || hms.size() != 3) return 0;
  if (ymd[1] > 12 || ymd[2] > 31 || hms[0] > 24 || hms[1] > 60 || hms[2] > 61 || ymd[0] > 1000000) return 0;
  const std::int64_t days = base::days_from_civil(static_cast<std::int64_t>(ymd[0]), static_cast<std::uint32_t>(ymd[1]),
                                                  static_cast<std::uint32_t>(ymd[2]));
  const std::int64_t started = days * 86400 + static_cast<std::int64_t>(hms[0] * 3600 + hms[1] * 60 + hms[2]) - offset;
  if (now_secs < 0 || now_secs < started) return 0;
  return static_cast<std::uint64_t>(now_secs - started);
}

bool valid_container_name(std::string_view name) {
  static const RE2 pattern("[a-zA-Z0-9][a-zA-Z0-9_.-]*");
  return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), pattern);
}

bool valid_image_name(std::string_view name) {
  // [host[:port]/]path[:tag][@digest], the reference grammar of both engines.
  static const RE2 pattern(
      R"((?:[a-zA-Z0-9](?:[a-zA-Z0-9.-]*[a-zA-Z0-9])?(?::[0-9]+)?/)?)"
      R"([a-z0-9]+(?:(?:[._]|__|-+)[a-z0-9]+)*(?:/[a-z0-9]+(?:(?:[._]|__|-+)[a-z0-9]+)*)*)"
      R"((?::[\w][\w.-]{0,127})?(?:@[A-Za-z][A-Za-z0-9]*(?:[-_+.][A-Za-z][A-Za-z0-9]*)*:[0-9a-fA-F]{32,})?)");
  return name.size() <= 255 && RE2::FullMatch(re2::StringPiece(name.data(), name.size()), pattern);
}

std::expected<void, std::string> check_container_names(const ContainerBackendConfig& config) {
  if (!valid_container_name(config.container_name))
    return std::unexpected("Invalid container name: " + config.container_name);
  if (!valid_image_name(config.image_name)) return std::unexpected("Invalid image name: " + config.image_name);
  return {};
}

// The toolchain comes from the distribution's signed rustup package, not from a script piped
// to a shell; Playwright is pinned.
const std::string_view SANDBOX_DOCKERFILE =
    "FROM ubuntu:24.04\n"
    "\n"
    "# Avoid interactive prompts during build\n"
    "ENV DEBIAN_FRONTEND=noninteractive\n"
    "\n"
    "RUN apt-get update && apt-get install -y --no-install-recommends \\\n"
    "    build-essential gcc g++ cmake make \\\n"
    "    curl wget git ca-certificates \\\n"
    "    python3 python3-pip python3-venv \\\n"
    "    nodejs npm \\\n"
    "    ripgrep fd-find tree jq \\\n"
    "    rustup \\\n"
    "    && rm -rf /var/lib/apt/lists/*\n"
    "\n"
    "# Install Rust toolchain\n"
    "RUN rustup default stable\n"
    "ENV PATH=\"/root/.cargo/bin:${PATH}\"\n"
    "\n"
    "# Browser automation (Playwright + Chromium)\n"
    "RUN npm install -g playwright@1.65.1 && \\\n"
    "    npx playwright install --with-deps chromium\n"
    "\n"
    "WORKDIR /workspace\n"
    "VOLUME [\"/workspace\"]\n"
    "\n"
    "# Keep container alive\n"
    "CMD [\"sleep\", \"infinity\"]\n";

std::expected<std::string, SandboxError> build_sandbox_image(ContainerRuntime runtime, const std::string& image) {
  if (!valid_image_name(image)) return std::unexpected(SandboxError::failed("Invalid image name: " + image));
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir ? tmpdir : "/tmp");
  if (!pattern.empty() && !pattern.ends_with('/')) pattern += '/';
  pattern += "kestrune-sandbox-buildXXXXXX";
  // mkdtemp makes a new folder with owner-only access, trying other names on a collision.
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(SandboxError::failed("Failed to create temp dir: " + base::os_error_numbered(errno)));
  const fs::path folder = pattern;
  const fs::path dockerfile = folder / "Dockerfile";
  {
    std::ofstream out(dockerfile, std::ios::binary);
    out << SANDBOX_DOCKERFILE;
    if (!out.flush())
      return std::unexpected(SandboxError::failed("Failed to write Dockerfile: " + base::os_error_numbered(errno)));
  }
  const std::string program = program_of(runtime);
  const std::string args[] = {"build", "-t", image, "-f", base::to_utf8_lossy(dockerfile.native()),
                              base::to_utf8_lossy(folder.native())};
  auto built = run_runtime_command(program, args, kBuildTimeout);
  if (!built) return std::unexpected(SandboxError::failed(built.error()));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (built->exit_code != 0)
    return std::unexpected(SandboxError::failed("Image build failed (exit " + std::to_string(built->exit_code) +
                                                "):\n" + built->stderr_text));
  return "Image '" + image + "' built successfully.\n" + built->stdout_text;
}

ContainerBackend::ContainerBackend(SandboxConfig config, ContainerBackendConfig container)
    : config_(std::move(config)), container_name_(std::move(container.container_name)),
      image_name_(std::move(container.image_name)), runtime_(container.backend) {}

bool ContainerBackend::names_valid() const {
  return valid_container_name(container_name_) && valid_image_name(image_name_);
}

std::expected<CommandOutput, std::string> ContainerBackend::run(std::vector<std::string> args,
                                                                std::chrono::milliseconds timeout) const {
  return run_runtime_command(program_of(runtime_), args, timeout);
}

bool ContainerBackend::is_running() {
  if (!names_valid()) return false;
  auto out = run({"inspect", "--format", "{{.State.Running}}", container_name_});
  return out && out->exit_code == 0 && trimmed(out->stdout_text) == "true";
}

std::vector<std::string> ContainerBackend::run_arguments() const {
  std::vector<std::string> args = {"run",      "-d",
                                   "--name",   container_name_,
                                   "--cpus",   cpu_limit_text(config_.cpu_limit),
                                   "--memory", config_.memory_limit,
                                   "--network", config_.network_mode,
                                   "-v",       config_.host_dir + ":/workspace"};
  if (config_.toolkit_mount) {
    args.push_back("-v");
    args.push_back(*config_.toolkit_mount + ":/toolkit:ro");
  }
  for (const char* arg : {"-w", "/workspace", "--cap-drop=ALL", "--cap-add=CHOWN", "--cap-add=DAC_OVERRIDE",
                          "--cap-add=FOWNER", "--cap-add=SETGID", "--cap-add=SETUID", "--security-opt=no-new-privileges"})
    args.emplace_back(arg);
  args.push_back(image_name_);
  args.emplace_back("sleep");
  args.emplace_back("infinity");
  return args;
}

std::expected<void, SandboxError> ContainerBackend::start() {
  if (auto names = check_container_names({runtime_, container_name_, image_name_}); !names)
    return std::unexpected(SandboxError::failed(names.error()));
  if (is_running()) return {};
  (void)run({"rm", "-f", container_name_});
  auto created = run(run_arguments());
  if (!created) return std::unexpected(SandboxError::failed(created.error()));
  if (created->exit_code != 0)
    return std::unexpected(SandboxError::failed("Failed to start sandbox: " + created->stderr_text));
  return {};
}

std::expected<void, SandboxError> ContainerBackend::stop() {
  if (!names_valid()) return {};
  (void)run({"stop", "-t", "5", container_name_});
  (void)run({"rm", "-f", container_name_});
  return {};
}

BackendStatus ContainerBackend::status() {
  BackendStatus status{"container/" + program_of(runtime_), 0, false, false};
  if (!names_valid()) return status;
  auto out = run({"inspect", "--format", "{{.State.Running}}|{{.State.StartedAt}}", container_name_});
  const std::string text = out ? trimmed(out->stdout_text) : "";
  status.running = out && out->exit_code == 0 && text.starts_with("true");
  if (status.running) {
    const auto bar = text.find('|');
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (bar != std::string::npos) status.uptime_secs = uptime_from_started_at(std::string_view(text).substr(bar + 1), now);
  }
  auto image = run({"image", "inspect", image_name_});
  status.image_exists = !image || image->exit_code == 0;
  return status;
}

std::expected<CommandOutput, std::string> ContainerBackend::exec(std::string_view command,
                                                                 const std::optional<std::string>& workdir,
                                                                 std::chrono::seconds timeout,
                                                                 const std::map<std::string, std::string>& env) {
  if (!names_valid()) return std::unexpected("Failed to exec in sandbox: Invalid container name: " + container_name_);
  std::vector<std::string> args = {"exec", "-w", workdir.value_or("/workspace")};
  for (const auto& [key, value] : env) {
    args.emplace_back("-e");
    args.push_back(key + "=" + value);
  }
  args.push_back(container_name_);
  args.emplace_back("bash");
  args.emplace_back("-c");
  args.emplace_back(command);
  process::RunOptions options;
  options.timeout = timeout;
  options.output_cap = std::numeric_limits<std::size_t>::max();
  // On a time-out the engine's child is killed and reaped; the command inside runs on.
  auto result = process::run(program_of(runtime_), args, options);
  if (!result) return std::unexpected("Failed to exec in sandbox: " + result.error());
  if (result->ending == process::Ending::TimedOut)
    return std::unexpected(SandboxError::timeout(static_cast<std::uint64_t>(timeout.count())).display());
  return output_of(*result);
}

std::expected<std::string, SandboxError> ContainerBackend::resolve_path(std::string_view path) {
  std::string_view relative = path;
  if (relative.starts_with("/workspace/"))
    relative.remove_prefix(11);
  else if (relative.starts_with("/workspace"))
    relative.remove_prefix(10);
  const fs::path joined = fs::path(config_.host_dir) / fs::path(relative);
  int error = 0;
  const auto host = real_path(config_.host_dir, &error);
  if (!host)
    return std::unexpected(SandboxError::failed("Host directory not accessible: " + base::os_error_numbered(error)));
  const fs::path normal = normalised(joined);
  auto violation = [&] {
    return std::unexpected(SandboxError::path_violation("'" + std::string(path) + "' escapes sandbox directory '" +
                                                        config_.host_dir + "'"));
  };
  if (!within(normal, *host)) return violation();
  // Where it really leads: the deepest part that exists, resolved, with the rest appended. A
  // link that cannot be resolved (dangling) could lead anywhere once created, so it is refused.
  fs::path existing = normal;
  std::vector<fs::path> rest;
  struct stat info {};
  while (::lstat(existing.c_str(), &info) != 0 && existing.has_relative_path()) {
    rest.push_back(existing.filename());
    existing = existing.parent_path();
  }
  auto real = real_path(existing);
  if (!real) return violation();
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) *real /= *it;
  if (!within(*real, *host)) return violation();
  return normal.string();
}

std::expected<std::string, std::string> ContainerBackend::map_tool_paths(std::string_view tool_name,
                                                                         std::string_view arguments) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(arguments);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(SandboxError::failed("Invalid JSON: " + base::answer_not_understood(arguments)).display());
  }
  auto rewrite = [&](nlohmann::json& member) -> std::expected<void, std::string> {
    if (!member.is_string()) return {};
    auto host = resolve_path(member.get<std::string>());
    if (!host) return std::unexpected(host.error().display());
    member = base::to_utf8_lossy(*host);
    return {};
  };
  if (value.is_object()) {
    static const std::map<std::string_view, std::vector<std::string>> kMembers = {
        {"read_file", {"path"}},
        {"write_file", {"path"}},
        {"edit_file", {"file_path"}},
        {"search_and_replace_in_file", {"file_path"}},
        {"list_directory", {"path", "directory"}},
        {"search_code", {"path", "directory"}},
    };
    if (tool_name == "move_to_trash") {
      if (auto paths = value.find("paths"); paths != value.end() && paths->is_array())
        for (auto& element : *paths)
          if (auto done = rewrite(element); !done) return std::unexpected(done.error());
    } else if (auto found = kMembers.find(tool_name); found != kMembers.end()) {
      for (const auto& key : found->second)
        if (auto member = value.find(key); member != value.end())
          if (auto done = rewrite(*member); !done) return std::unexpected(done.error());
    }
  }
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    // Writing JSON fails only on a text that is not UTF-8.
    return std::unexpected(
        SandboxError::failed("Failed to serialize args: text contains invalid UTF-8 characters").display());
  }
}

std::expected<std::string, SandboxError> ContainerBackend::build_image() {
  return build_sandbox_image(runtime_, image_name_);
}

std::vector<RuntimeInfo> ContainerBackend::detect_runtimes() { return probe_container_runtimes(); }

}  // namespace kestrune::commands::sandbox
