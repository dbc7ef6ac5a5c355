/*
 * Stores workflows and agent profiles as JSON files in two folders below a sandbox's .kestrune
 * folder. An id becomes a path only after a plain-name check and a check that the path stays in
 * the sandbox. Listings walk a folder and skip what they cannot use, while loading or saving a
 * single workflow or profile reports an error whose prefix names the failed stage. Nothing is
 * cached between calls: each one works from what is on disk.
 */
#include "commands/workflow/workflow_files.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/clock.h"
#include "commands/workflow/sandbox_paths.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::workflow {

namespace fs = std::filesystem;

namespace {

// Mode 0644: the owner may write, everyone may read.
constexpr auto kFileMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
constexpr std::string_view kWorkflowSuffix = ".workflow.json";

// The file `name` of `folder`, once `id` is known to be a plain name and the path stays inside.
std::expected<fs::path, std::string> file_in(const fs::path& sandbox, const fs::path& folder, std::string_view id,
                                             std::string_view suffix) {
  // The name is checked before it is joined to the folder, because a separator inside an id would
  // make the path point to another folder.
  if (auto plain = check_plain_name(id); !plain) return std::unexpected(plain.error());
  return inside_sandbox(sandbox, folder / (std::string(id) + std::string(suffix)));
}

// The decoded files of a folder with the extension "json", in folder order; nothing when the
// folder does not exist.
template <class Record, class Keep>
std::expected<void, std::string> each_json_file(const fs::path& sandbox, const fs::path& folder, Keep keep) {
  auto confined = inside_sandbox(sandbox, folder);
  if (!confined) return std::unexpected(confined.error());
  std::error_code ec;
  // A folder that is missing or cannot be examined gives an empty success, so a sandbox where
  // nothing was saved yet lists as empty instead of failing.
  const auto folder_status = fs::status(*confined, ec);
  if (ec || !fs::exists(folder_status)) return {};
  fs::directory_iterator it(*confined, ec);
  if (ec) return std::unexpected("readdir: " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failed step ends the walk, and the entries kept up to then still count as the result.
    if (ec) break;
    // extension() gives only the last part, so "a.workflow.json" and "a.json" both pass and one
    // walk serves both folders.
    if (it->path().extension() != ".json") continue;
    // An entry linked out of the sandbox is passed over like any file that cannot be read.
    auto path = inside_sandbox(sandbox, it->path());
    if (!path) continue;
    auto text = read_utf8_file(*path);
    if (!text) continue;
    auto decoded = records::from_text<Record>(*text);
    if (decoded) keep(std::move(*decoded));
  }
  return {};
}

// Deleting a file that does not exist succeeds, so a repeated delete is harmless. symlink_status
// looks at a link itself, so a dangling link still counts as present.
std::expected<void, std::string> remove_file(const fs::path& path) {
  std::error_code ec;
  const auto found = fs::symlink_status(path, ec);
  if (ec || !fs::exists(found)) return {};
  // remove returns false without an error when the file vanished after the check above; that
  // counts as deleted too.
  if (!fs::remove(path, ec) && ec) return std::unexpected("delete: " + ec.message());
  return {};
}

// The parent folders are created first, because the first save in a sandbox finds none.
std::expected<void, std::string> write_record_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("mkdir: " + ec.message());
  if (auto written = shell::plugins::write_file_atomically(path, text, kFileMode); !written)
    return std::unexpected("write: " + written.error());
  return {};
}

// The values are given by position, so their order must follow the fields of ListedAgentProfile.
ListedAgentProfile listed(WorkflowAgentProfile p) {
  return {std::move(p.id),         std::move(p.name), std::move(p.provider), std::move(p.model),
          std::move(p.system_prompt), p.temperature,  p.max_tokens,         p.max_turns,
          std::move(p.tools)};
}

}  // namespace

fs::path workflows_dir(const fs::path& sandbox) { return sandbox / ".kestrune" / "workflows"; }
fs::path profiles_dir(const fs::path& sandbox) { return sandbox / ".kestrune" / "profiles"; }

std::expected<std::vector<WorkflowSummary>, std::string> list_workflows(const fs::path& sandbox) {
  std::vector<WorkflowSummary> out;
  auto walked = each_json_file<WorkflowDefinition>(sandbox, workflows_dir(sandbox), [&](WorkflowDefinition wf) {
    out.push_back({std::move(wf.id), std::move(wf.name), wf.nodes.size(), wf.edges.size(), wf.modified});
  });
  if (!walked) return std::unexpected(walked.error());
  // The stable sort leaves workflows with equal stamps in folder order: stamps 5, 9, 5 come out as
  // 9, then the two 5s as they were found.
  std::ranges::stable_sort(out, std::ranges::greater{}, &WorkflowSummary::modified);
  return out;
}

// The text is not decoded, so a file with broken JSON is still returned here, although
// list_workflows leaves it out.
std::expected<std::string, std::string> load_workflow_text(const fs::path& sandbox, std::string_view workflow_id) {
  auto path = file_in(sandbox, workflows_dir(sandbox), workflow_id, kWorkflowSuffix);
  if (!path) return std::unexpected(path.error());
  auto text = read_utf8_file(*path);
  if (!text) return std::unexpected("read: " + text.error());
  return text;
}

// The file name comes from the id inside the JSON, so decoding has to come before the path is
// built. Saving under an id already in use replaces that file; saving under a changed id writes a
// second file and leaves the first in place.
std::expected<std::string, std::string> save_workflow(const fs::path& sandbox, std::string_view workflow_json,
                                                      std::uint64_t now) {
  auto workflow = records::from_text<WorkflowDefinition>(workflow_json);
  if (!workflow) return std::unexpected("Invalid JSON: " + workflow.error());
  auto path = file_in(sandbox, workflows_dir(sandbox), workflow->id, kWorkflowSuffix);
  if (!path) return std::unexpected(path.error());
  workflow->modified = now;
  // A created value of 0 means not stamped yet. Saved at 1000 with created 0, both stamps become
  // 1000; saved again at 2000 with created 1000, only modified moves.
  if (workflow->created == 0) workflow->created = now;
  auto text = records::try_to_pretty_text(*workflow);
  if (!text) return std::unexpected("serialize: " + text.error());
  if (auto written = write_record_file(*path, *text); !written) return std::unexpected(written.error());
  return std::move(workflow->id);
}

std::expected<void, std::string> delete_workflow(const fs::path& sandbox, std::string_view workflow_id) {
  auto path = file_in(sandbox, workflows_dir(sandbox), workflow_id, kWorkflowSuffix);
  if (!path) return std::unexpected(path.error());
  return remove_file(*path);
}

std::expected<std::vector<ListedAgentProfile>, std::string> list_profiles(const fs::path& sandbox) {
  std::vector<ListedAgentProfile> out;
  auto walked = each_json_file<WorkflowAgentProfile>(
      sandbox, profiles_dir(sandbox), [&](WorkflowAgentProfile p) { out.push_back(listed(std::move(p))); });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

std::expected<void, std::string> save_profile(const fs::path& sandbox, std::string_view profile_json) {
  auto profile = records::from_text<WorkflowAgentProfile>(profile_json);
  if (!profile) return std::unexpected("Invalid JSON: " + profile.error());
  auto path = file_in(sandbox, profiles_dir(sandbox), profile->id, ".json");
  if (!path) return std::unexpected(path.error());
  auto text = records::try_to_pretty_text(*profile);
  if (!text) return std::unexpected("serialize: " + text.error());
  return write_record_file(*path, *text);
}

std::expected<void, std::string> delete_profile(const fs::path& sandbox, std::string_view profile_id) {
  auto path = file_in(sandbox, profiles_dir(sandbox), profile_id, ".json");
  if (!path) return std::unexpected(path.error());
  return remove_file(*path);
}

// Collects the profiles before a run starts, one entry for each distinct id. Steps whose settings
// have another shape are skipped here and left to run_agent_step, which deals with them when the
// node runs.
std::expected<ProfileMap, std::string> load_agent_profiles(const fs::path& sandbox, const WorkflowDefinition& workflow) {
  ProfileMap profiles;
  for (const auto& node : workflow.nodes) {
    if (node.type != "agentStep" || !node.config.is_object()) continue;
    auto data = node.config.find("data");
    if (data == node.config.end() || !data->is_object()) continue;
    auto named = data->find("profileId");
    if (named == data->end() || !named->is_string()) continue;
    const auto& id = named->get_ref<const std::string&>();
    // Several steps may share a profile, and the contains check makes it read only once. An id
    // skipped here is absent from the map, and run_agent_step then reports its model as
    // "not_found".
    if (id.empty() || profiles.contains(id) || !is_plain_name(id)) continue;
    // A profile folder reached through a link out of the sandbox counts as no file.
    auto path = inside_sandbox(sandbox, profiles_dir(sandbox) / (id + ".json"));
    if (!path) continue;
    std::error_code ec;
    // A missing file is tolerated, but from here on a file that exists and cannot be read or
    // decoded stops the load with the profile's id in the message.
    if (!fs::exists(*path, ec) || ec) continue;
    auto text = read_utf8_file(*path);
    if (!text) return std::unexpected("read profile " + id + ": " + text.error());
    auto profile = records::from_text<WorkflowAgentProfile>(*text);
    if (!profile) return std::unexpected("parse profile " + id + ": " + profile.error());
    profiles.emplace(id, std::move(*profile));
  }
  return profiles;
}

// Uses the same path checks as load_workflow_text, but decodes the text, so broken JSON is an
// error before any node runs.
std::expected<WorkflowDefinition, std::string> load_workflow_for_run(const fs::path& sandbox,
                                                                     std::string_view workflow_id) {
  auto path = file_in(sandbox, workflows_dir(sandbox), workflow_id, kWorkflowSuffix);
  if (!path) return std::unexpected(path.error());
  auto text = read_utf8_file(*path);
  if (!text) return std::unexpected("load: " + text.error());
  auto workflow = records::from_text<WorkflowDefinition>(*text);
  if (!workflow) return std::unexpected("parse: " + workflow.error());
  return std::move(*workflow);
}

}  // namespace kestrune::commands::workflow
