#include "commands/sandbox/firecracker.h"

#include <sys/stat.h>

#include "commands/sandbox/container.h"

namespace kestrune::commands::sandbox {

RuntimeInfo probe_firecracker() {
  struct stat info {};
  const bool device = ::stat("/dev/kvm", &info) == 0;
  const std::string args[] = {"--version"};
  auto ran = run_runtime_command("firecracker", args, 30s);
  const bool works = ran && ran->exit_code == 0;
  return {"firecracker", works ? "detected" : "", works && device, false};
}

}  // namespace kestrune::commands::sandbox
