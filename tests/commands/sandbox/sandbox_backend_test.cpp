// The sandbox commands over fake engines: what each step runs, what it answers, and the state
// it leaves; exec and path mapping on a container backend.

#include <gtest/gtest.h>

#include <ctime>

#include "commands/agent/session/sandbox_backend.h"
#include "commands/area_shell.h"
#include "commands/sandbox/container.h"
#include "commands/sandbox/fake_engines.h"
#include "commands/sandbox/sandbox_command_table.h"
#include "commands/sandbox/sandbox_commands.h"

namespace kestrune::commands::sandbox {
namespace {

using nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

json config_for(const std::string& host, const std::string& name = "box", const char* engine = "docker") {
  return {{"enabled", true},        {"hostDir", host},           {"cpuLimit", 4.0},
          {"memoryLimit", "8g"},    {"networkMode", "bridge"},
          {"backendConfig", {{"type", "container"}, {"backend", engine}, {"containerName", name}, {"imageName", "img:1"}}}};
}

class SandboxCommands : public ::testing::Test {
 protected:
  SandboxCommands() : app_(testing::make_area_shell({kCommands})) {}

  json call(std::string_view command, json args = json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    json value = json::parse(reply.json);
    return reply.ok ? value : json{{"error", value}};
  }

  testing::FakeEngines engines_;
  testing::TempFolder project_;
  testing::AreaShell app_;
};

TEST_F(SandboxCommands, StartRunsTheContainerOnceAndStatusReadsIt) {
  EXPECT_EQ(call("sandbox_get_config"), json());
  EXPECT_EQ(call("sandbox_status_cmd"), json::parse(R"({"running":false,"backend":null,"containerName":"kestrune_sandbox",)"
                                                    R"("uptimeSecs":0,"imageExists":false})"));
  EXPECT_EQ(call("sandbox_start", {{"config", config_for(project_.str())}}), json());
  const Calls started = engines_.calls();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"docker", "inspect", "--format", "{{.State.Running}}", "box"}));
  EXPECT_EQ(started[1], (std::vector<std::string>{"docker", "rm", "-f", "box"}));
  EXPECT_EQ(started[2], (std::vector<std::string>{"docker", "run", "-d", "--name", "box", "--cpus", "4", "--memory", "8g",
                                                  "--network", "bridge", "-v", project_.str() + ":/workspace", "-w",
                                                  "/workspace", "--cap-drop=ALL", "--cap-add=CHOWN",
                                                  "--cap-add=DAC_OVERRIDE", "--cap-add=FOWNER", "--cap-add=SETGID",
                                                  "--cap-add=SETUID", "--security-opt=no-new-privileges", "img:1",
                                                  "sleep", "infinity"}));
  EXPECT_EQ(call("sandbox_get_config")["hostDir"], project_.str());
  EXPECT_EQ(agent::session::active_sandbox(*app_.state), nullptr) << "the lookup is installed by the set-up step";
  agent::session::set_sandbox_lookup(&active_backend);
  ASSERT_NE(agent::session::active_sandbox(*app_.state), nullptr);
  EXPECT_EQ(agent::session::active_sandbox(*app_.state)->workspace_dir(), project_.str());
  agent::session::set_sandbox_lookup({});

  // Running now: a second start runs one inspect only.
  const std::time_t now = std::time(nullptr);
  char started_at[32];
  std::strftime(started_at, sizeof started_at, "%Y-%m-%dT%H:%M:%S.5Z", std::gmtime(&now));
  engines_.answer("inspect", "true|" + std::string(started_at) + "\n");
  engines_.clear_calls();
  EXPECT_EQ(call("sandbox_start", {{"config", config_for(project_.str())}}), json());
  EXPECT_EQ(engines_.calls().size(), 1u);
  const json status = call("sandbox_status_cmd");
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["backend"], "docker");
  EXPECT_LE(status["uptimeSecs"].get<std::uint64_t>(), 5u);
  EXPECT_EQ(status["imageExists"], true);

  // New settings name another container: the status reports it with the old container's state.
  EXPECT_EQ(call("sandbox_set_config", {{"config", config_for(project_.str(), "other")}}), json());
  EXPECT_EQ(call("sandbox_status_cmd")["containerName"], "other");

  engines_.clear_calls();
  EXPECT_EQ(call("sandbox_stop"), json());
  EXPECT_EQ(engines_.calls(), (Calls{{"docker", "stop", "-t", "5", "box"}, {"docker", "rm", "-f", "box"}}));
  EXPECT_EQ(call("sandbox_get_config")["enabled"], false);
  EXPECT_EQ(call("sandbox_status_cmd")["running"], false);
}

TEST_F(SandboxCommands, StartRefusalsLeaveTheStateAsItWas) {
  auto with_kit = config_for(project_.str());
  with_kit["toolkitMount"] = "/opt/kit";
  engines_.answer("run_fail", "Error: image not found");
  const json refused = call("sandbox_start", {{"config", with_kit}});
  EXPECT_EQ(refused, json({{"error", "Failed to start sandbox: Error: image not found\n"}}));
  const auto run = engines_.calls().back();
  EXPECT_EQ(run.size(), 27u) << "26 arguments after the program";
  EXPECT_EQ(run[13], "-v");
  EXPECT_EQ(run[14], "/opt/kit:/toolkit:ro");
  EXPECT_EQ(call("sandbox_get_config"), json());

  engines_.clear_calls();
  for (auto [name, image, error] : {std::tuple{"-rm", "img:1", "Invalid container name: -rm"},
                                    std::tuple{"box", "--privileged", "Invalid image name: --privileged"}}) {
    auto config = config_for(project_.str(), name);
    config["backendConfig"]["imageName"] = image;
    EXPECT_EQ(call("sandbox_start", {{"config", config}}), json({{"error", error}}));
  }
  EXPECT_TRUE(engines_.calls().empty()) << "no child started for a bad name";

  auto vm = config_for(project_.str());
  vm["backendConfig"] = {{"type", "firecracker"}, {"vmId", "v"}, {"guestCid", 3}, {"vsockPath", "s"},
                         {"kernelPath", "k"}, {"rootfsPath", "r"}, {"workspaceDiskPath", "w"}};
  EXPECT_EQ(call("sandbox_start", {{"config", vm}}), json({{"error", "Sandbox backend is not available on this platform"}}));
  const json broken = call("sandbox_set_config", {{"config", {{"enabled", true}}}});
  EXPECT_NE(broken["error"].get<std::string>().find("missing field `hostDir`"), std::string::npos) << broken;
  EXPECT_EQ(call("sandbox_get_config"), json());
  EXPECT_EQ(call("sandbox_stop"), json()) << "nothing active: nothing to stop";
}

TEST_F(SandboxCommands, ReplacingTheContainerStopsTheOldOne) {
  ASSERT_EQ(call("sandbox_start", {{"config", config_for(project_.str(), "first")}}), json());
  engines_.clear_calls();
  ASSERT_EQ(call("sandbox_start", {{"config", config_for(project_.str(), "second", "podman")}}), json());
  const Calls calls = engines_.calls();
  EXPECT_EQ(calls.at(calls.size() - 2), (std::vector<std::string>{"docker", "stop", "-t", "5", "first"}));
  EXPECT_EQ(calls.back(), (std::vector<std::string>{"docker", "rm", "-f", "first"}));
}

TEST_F(SandboxCommands, RuntimesDaemonsAndImageBuilds) {
  const json found = call("sandbox_detect_runtimes");
  EXPECT_EQ(found, json::parse(R"([{"name":"docker","version":"docker version 9.9.9","available":true,"daemonRunning":true},
    {"name":"podman","version":"podman version 9.9.9","available":true,"daemonRunning":true},
    {"name":"firecracker","version":"detected","available":)" + std::string(::access("/dev/kvm", F_OK) == 0 ? "true" : "false") +
                               R"(,"daemonRunning":false}])"));
  for (const char* missing : {"docker_missing", "podman_missing", "firecracker_missing"}) engines_.answer(missing, "");
  for (const auto& entry : call("sandbox_detect_runtimes")) {
    EXPECT_EQ(entry["version"], "") << entry;
    EXPECT_EQ(entry["available"], false) << entry;
  }
  for (const char* missing : {"docker_missing", "podman_missing", "firecracker_missing"})
    std::filesystem::remove(engines_.path(missing));

  EXPECT_EQ(call("sandbox_start_daemon", {{"runtime", "docker"}}), "Docker daemon started.");
  EXPECT_EQ(engines_.calls().back(), (std::vector<std::string>{"systemctl", "start", "docker"}));
  engines_.answer("systemctl_fail", "");
  EXPECT_EQ(call("sandbox_start_daemon", {{"runtime", "docker"}}),
            json({{"error", "Failed to start docker: Access denied\n. Try: sudo systemctl start docker"}}));
  EXPECT_EQ(call("sandbox_start_daemon", {{"runtime", "Docker"}}), json({{"error", "Unknown runtime: Docker"}}));
  EXPECT_EQ(call("sandbox_start_daemon", {{"runtime", "podman"}}), "Podman machine started.");
  EXPECT_EQ(engines_.calls().back(), (std::vector<std::string>{"podman", "machine", "start"}));

  // No settings stored: docker builds the default tag in a private folder under TMPDIR, then removes it.
  testing::TempFolder tmp;
  testing::ScopedEnv env;
  env.set("TMPDIR", tmp.str());
  engines_.clear_calls();
  const json built = call("sandbox_build_image");
  EXPECT_EQ(built, "Image 'kestrune-sandbox:latest' built successfully.\nbuilt ok\n");
  const auto build = engines_.calls().back();
  ASSERT_EQ(build.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(build.begin(), build.begin() + 4),
            (std::vector<std::string>{"docker", "build", "-t", "kestrune-sandbox:latest"}));
  EXPECT_TRUE(build[6].starts_with(tmp.str() + "/kestrune-sandbox-build")) << build[6];
  EXPECT_EQ(build[5], build[6] + "/Dockerfile");
  EXPECT_FALSE(std::filesystem::exists(build[6]));
  engines_.answer("build_fail", "");
  EXPECT_EQ(call("sandbox_build_image"), json({{"error", "Image build failed (exit 1):\nstep 3 failed\n"}}));
  engines_.answer("docker_missing", "");
  const json missing = call("sandbox_build_image");
  EXPECT_TRUE(missing["error"].get<std::string>().starts_with("Image build failed (exit 127)")) << missing;
}

TEST(ContainerBackendOps, ExecRunsInsideAndTimesOut) {
  testing::FakeEngines engines;
  testing::TempFolder project;
  ContainerBackend backend(SandboxConfig{.host_dir = project.str()}, {ContainerRuntime::podman, "box", "img:1"});
  auto ran = backend.exec("echo out-$A; echo err >&2; exit 3", std::nullopt, std::chrono::seconds(30), {{"A", "1"}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->stdout_text, "out-1\n");
  EXPECT_EQ(ran->stderr_text, "err\n");
  EXPECT_EQ(ran->exit_code, 3);
  EXPECT_EQ(engines.calls().back(), (std::vector<std::string>{"podman", "exec", "-w", "/workspace", "-e", "A=1", "box",
                                                               "bash", "-c", "echo out-$A; echo err >&2; exit 3"}));
  auto slow = backend.exec("while :; do :; done", "/workspace/src", std::chrono::seconds(1), {});
  EXPECT_EQ(slow, std::unexpected(std::string("Sandbox command timed out after 1s")));
}

TEST(ContainerBackendOps, PathsStayInTheHostFolder) {
  testing::TempFolder project;
  const std::string host = project.str();
  std::filesystem::create_directories(project.path() / "src");
  std::filesystem::create_symlink("/etc", project.path() / "out");
  std::filesystem::create_symlink(project.path() / "nowhere-yet", project.path() / "dangling");
  ContainerBackend backend(SandboxConfig{.host_dir = host}, {ContainerRuntime::docker, "box", "img:1"});
  const std::pair<const char*, std::string> accepted[] = {
      {"/workspace", host}, {"/workspace/src/../a.txt", host + "/a.txt"}, {"src/main.c", host + "/src/main.c"},
      {"/workspace/src/new/deeper.txt", host + "/src/new/deeper.txt"}};
  for (const auto& [path, expected] : accepted) EXPECT_EQ(backend.resolve_path(path).value_or("refused"), expected) << path;
  for (const char* path : {"/workspace/../etc/passwd", "/etc/passwd", "/workspace/out/passwd", "/workspace/dangling"}) {
    auto refused = backend.resolve_path(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().display(),
              "Path containment violation: '" + std::string(path) + "' escapes sandbox directory '" + host + "'");
  }
  ContainerBackend missing(SandboxConfig{.host_dir = host + "/none"}, {ContainerRuntime::docker, "box", "img:1"});
  EXPECT_TRUE(missing.resolve_path("/workspace/a").error().display().starts_with("Host directory not accessible: "));

  EXPECT_EQ(backend.map_tool_paths("read_file", R"({"path":"/workspace/a.txt","limit":10})"),
            R"({"limit":10,"path":")" + host + R"(/a.txt"})");
  EXPECT_EQ(backend.map_tool_paths("move_to_trash", R"({"paths":[1,"/workspace/x","/workspace/y"]})"),
            R"({"paths":[1,")" + host + R"(/x",")" + host + R"(/y"]})");
  EXPECT_EQ(backend.map_tool_paths("web_search", R"({ "z": 1, "a": "/etc" })"), R"({"a":"/etc","z":1})");
  EXPECT_TRUE(backend.map_tool_paths("list_directory", R"({"directory":"/etc"})").error().starts_with("Path containment"));
  EXPECT_EQ(backend.map_tool_paths("read_file", "{oops").error(),
            "Invalid JSON: the answer was not understood (not JSON)");
}

}  // namespace
}  // namespace kestrune::commands::sandbox
