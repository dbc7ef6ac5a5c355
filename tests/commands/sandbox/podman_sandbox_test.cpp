// The container sandbox on a real rootful podman with runc: an image imported from busybox and
// bash, its own storage and engine settings in a temporary folder. Skipped where podman cannot
// run a container.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/area_shell.h"
#include "commands/sandbox/container.h"
#include "commands/sandbox/sandbox_command_table.h"
#include "commands/sandbox/sandbox_commands.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::sandbox {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

int shell(const std::string& command) { return std::system(command.c_str()); }

class RealPodman : public ::testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v podman >/dev/null && command -v runc >/dev/null && test -x /bin/busybox") != 0)
      GTEST_SKIP() << "podman, runc or busybox-static is not installed";
    const std::string root = engine_.str();
    std::ofstream(engine_.path() / "containers.conf")
        << "[engine]\nruntime = \"runc\"\ncgroup_manager = \"cgroupfs\"\nevents_logger = \"file\"\n"
           "[containers]\nnetns = \"none\"\ndefault_ulimits = [\"nofile=1024:1024\", \"nproc=1024:1024\"]\n";
    std::ofstream(engine_.path() / "storage.conf")
        << "[storage]\ndriver = \"vfs\"\ngraphroot = \"" << root << "/graph\"\nrunroot = \"" << root << "/run\"\n";
    env_.set("CONTAINERS_CONF", root + "/containers.conf").set("CONTAINERS_STORAGE_CONF", root + "/storage.conf");
    // busybox for the tools, bash with its libraries for the sandbox's shell.
    const std::string rootfs = root + "/rootfs";
    const std::string made = "set -e; r='" + rootfs + "'; mkdir -p \"$r/bin\" \"$r/workspace\" \"$r/tmp\";"
        "cp /bin/busybox \"$r/bin/\"; for t in sh sleep ln cat pwd; do ln -sf busybox \"$r/bin/$t\"; done;"
        "cp /bin/bash \"$r/bin/bash\"; for l in $(ldd /bin/bash | grep -o '/[^ ]*'); do"
        " mkdir -p \"$r$(dirname $l)\"; cp -L \"$l\" \"$r$l\"; done;"
        "tar -C \"$r\" -c . | podman import - " + image_ + " >/dev/null 2>&1";
    if (shell(made) != 0) GTEST_SKIP() << "podman cannot import an image here";
    imported_ = true;
  }
  void TearDown() override {
    if (!imported_) return;
    shell("podman rm -f " + name_ + " >/dev/null 2>&1; podman rmi -f " + image_ + " >/dev/null 2>&1");
  }

  json config() const {
    return {{"enabled", true},       {"hostDir", project_.str()}, {"cpuLimit", 1.0},
            {"memoryLimit", "256m"}, {"networkMode", "none"},
            {"backendConfig", {{"type", "container"}, {"backend", "podman"}, {"containerName", name_}, {"imageName", image_}}}};
  }

  testing::TempFolder engine_, project_;
  testing::ScopedEnv env_;
  const std::string name_ = "kestrune-test-" + std::to_string(::getpid());
  const std::string image_ = "kestrune-test-" + std::to_string(::getpid()) + ":1";
  bool imported_ = false;
};

TEST_F(RealPodman, StartsExecutesConfinesAndStops) {
  auto app = testing::make_area_shell({kCommands});
  auto started = app.invoke("sandbox_start", {{"config", config()}});
  if (!started.ok && started.json.find("Failed to start sandbox") != std::string::npos)
    GTEST_SKIP() << "podman cannot start a container here: " << started.json;
  ASSERT_TRUE(started.ok) << started.json;

  const json status = json::parse(app.invoke("sandbox_status_cmd").json);
  EXPECT_EQ(status["running"], true) << status;
  EXPECT_EQ(status["backend"], "podman");
  EXPECT_LE(status["uptimeSecs"].get<std::uint64_t>(), 60u);
  EXPECT_EQ(status["imageExists"], true);

  auto backend = std::dynamic_pointer_cast<ContainerBackend>(app.state->sandbox_runtime->get()->backend);
  ASSERT_TRUE(backend);
  auto ran = backend->exec("echo \"$A\"; pwd; echo inside > made.txt; exit 4", "/workspace", std::chrono::seconds(30),
                           {{"A", "from env"}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->stdout_text, "from env\n/workspace\n");
  EXPECT_EQ(ran->exit_code, 4);
  std::ifstream made(project_.path() / "made.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "inside\n") << "the project is the mounted folder";
  EXPECT_EQ(backend->exec("sleep 20", std::nullopt, std::chrono::seconds(1), {}),
            std::unexpected(std::string("Sandbox command timed out after 1s")));

  // A link planted from inside the container never leads a host path out of the project.
  ASSERT_TRUE(backend->exec("ln -s /etc /workspace/escape", std::nullopt, std::chrono::seconds(30), {}));
  ASSERT_TRUE(fs::is_symlink(project_.path() / "escape"));
  EXPECT_EQ(backend->resolve_path("/workspace/escape/passwd").error().kind, SandboxError::Kind::PathViolation);
  EXPECT_TRUE(backend->map_tool_paths("write_file", R"({"path":"/workspace/escape/x"})").error().starts_with("Path containment"));
  EXPECT_EQ(backend->resolve_path("/workspace/made.txt").value_or(""), (project_.path() / "made.txt").string());

  ASSERT_TRUE(app.invoke("sandbox_stop").ok);
  EXPECT_FALSE(backend->is_running());
  EXPECT_EQ(json::parse(app.invoke("sandbox_status_cmd").json)["running"], false);
}

}  // namespace
}  // namespace kestrune::commands::sandbox
