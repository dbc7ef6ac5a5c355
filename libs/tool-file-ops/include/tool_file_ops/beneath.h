#pragma once
// The file operations of a sandbox run, opened beneath the host folder of the sandbox's mount.
// The sandbox can swap a link inside the mount between the policy's check and the open, so every
// open here resolves the checked path relative to a descriptor of the host folder with openat2(2)
// and RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS: no step, link or ".." may lead out of it, whatever
// the sandbox changes meanwhile. A path that would leave it is refused like one outside the roots.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>

#include "base/unique_fd.h"
#include "tool_error/tool_error.h"
#include "tool_file_ops/file_ops.h"

namespace tool_file_ops {

// A descriptor of `folder` (O_PATH), the base of the opens below; `folder` is a real path.
tool_error::ToolResult<kestrune::base::UniqueFd> open_beneath_root(const std::filesystem::path& folder);

// openat2(root, relative, flags, mode) with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS (and `resolve`);
// the error is errno (EXDEV for a path leading out).
std::expected<kestrune::base::UniqueFd, int> open_beneath(int root, const std::filesystem::path& relative, int flags,
                                                          mode_t mode = 0, unsigned long long resolve = 0);

// For tests: runs after the policy's check, before the first open beneath the folder, so a test
// can change the folder in that gap as a sandbox could. Empty by default.
void set_beneath_gap_hook(std::function<void()> hook);

// The operations of file_ops.h on a path the policy resolved, `root` the host folder (real path).
tool_error::ToolResult<FileOpsOutput> run_read_beneath(const std::filesystem::path& root,
                                                       const std::filesystem::path& path, const ReadInput& input);
tool_error::ToolResult<FileOpsOutput> run_write_beneath(const std::filesystem::path& root,
                                                        const std::filesystem::path& path, const WriteInput& input);
tool_error::ToolResult<FileOpsOutput> run_list_beneath(const std::filesystem::path& root,
                                                       const std::filesystem::path& path, const ListInput& input);
tool_error::ToolResult<FileOpsOutput> run_mkdir_beneath(const std::filesystem::path& root,
                                                        const std::filesystem::path& path, const MkdirInput& input);

}  // namespace tool_file_ops
