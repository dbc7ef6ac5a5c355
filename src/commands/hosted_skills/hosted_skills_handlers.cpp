// The hosted-skill commands: each binds its arguments to one operation of the client.
#include "commands/hosted_skills/hosted_files.h"
#include "commands/hosted_skills/hosted_skills.h"
#include "commands/hosted_skills/hosted_skills_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::hosted_skills {
namespace {

struct HostedSkillListArgs {
  // Passed to `list_skills` as it is, so an unset source reaches the client as unset and not as an
  // empty string.
  std::optional<std::string> source;
};
inline auto describe(records::For<HostedSkillListArgs> r) {
  return r.record("HostedSkillListArgs", r.defaulted("source", &HostedSkillListArgs::source));
}

// Shared by the get, delete and list-versions commands, so a field added here changes the
// arguments of all three.
struct HostedSkillIdArgs {
  std::string skill_id;
};
// The string is the key callers send and the pointer is the field it fills. Renaming the field is
// harmless to callers; renaming "skillId" is not.
inline auto describe(records::For<HostedSkillIdArgs> r) {
  return r.record("HostedSkillIdArgs", r.required("skillId", &HostedSkillIdArgs::skill_id));
}

struct HostedSkillCreateArgs {
  std::string display_title;
  // Each element is read through the description of `SkillFileInput` in the client's header, so
  // every file needs both "path" and "content".
  std::vector<SkillFileInput> files;
};
inline auto describe(records::For<HostedSkillCreateArgs> r) {
  return r.record("HostedSkillCreateArgs", r.required("displayTitle", &HostedSkillCreateArgs::display_title),
                  r.required("files", &HostedSkillCreateArgs::files));
}

// Has no display title, unlike the arguments for creating a skill: a version is added to a skill
// that already exists.
struct HostedVersionCreateArgs {
  std::string skill_id;
  std::vector<SkillFileInput> files;
};
inline auto describe(records::For<HostedVersionCreateArgs> r) {
  return r.record("HostedVersionCreateArgs", r.required("skillId", &HostedVersionCreateArgs::skill_id),
                  r.required("files", &HostedVersionCreateArgs::files));
}

// A version is addressed within its skill, so both values are required.
struct HostedVersionArgs {
  std::string skill_id;
  std::string version;
};
inline auto describe(records::For<HostedVersionArgs> r) {
  return r.record("HostedVersionArgs", r.required("skillId", &HostedVersionArgs::skill_id),
                  r.required("version", &HostedVersionArgs::version));
}

struct HostedFileDownloadArgs {
  std::string file_id;
  std::string filename;
};
inline auto describe(records::For<HostedFileDownloadArgs> r) {
  return r.record("HostedFileDownloadArgs", r.required("fileId", &HostedFileDownloadArgs::file_id),
                  r.required("filename", &HostedFileDownloadArgs::filename));
}

}  // namespace

// The one command here that also takes the application handle, which the download needs besides
// the state. The lambdas are template arguments and so cannot capture: whatever an operation uses
// must come in through its parameters.
const shell::Command anthropic_file_download_to_gallery_command =
    shell::bind<[](const HostedFileDownloadArgs& args, state::AppState& state, shell::AppHandle& app) {
      return download_to_gallery(state, app, args.file_id, args.filename);
    }>;
const shell::Command anthropic_skill_list_command =
    shell::bind<[](const HostedSkillListArgs& args, state::AppState& state) { return list_skills(state, args.source); }>;
const shell::Command anthropic_skill_get_command =
    shell::bind<[](const HostedSkillIdArgs& args, state::AppState& state) { return get_skill(state, args.skill_id); }>;
// The title is mandatory for this command, although `upload_form` can build a form without one.
const shell::Command anthropic_skill_create_command =
    shell::bind<[](const HostedSkillCreateArgs& args, state::AppState& state) {
      return create_skill(state, args.display_title, args.files);
    }>;
const shell::Command anthropic_skill_delete_command =
    shell::bind<[](const HostedSkillIdArgs& args, state::AppState& state) { return delete_skill(state, args.skill_id); }>;
const shell::Command anthropic_skill_list_versions_command =
    shell::bind<[](const HostedSkillIdArgs& args, state::AppState& state) {
      return list_versions(state, args.skill_id);
    }>;
const shell::Command anthropic_skill_create_version_command =
    shell::bind<[](const HostedVersionCreateArgs& args, state::AppState& state) {
      return create_version(state, args.skill_id, args.files);
    }>;
const shell::Command anthropic_skill_delete_version_command =
    shell::bind<[](const HostedVersionArgs& args, state::AppState& state) {
      // Both values are strings, so swapping them would still compile; the skill's id goes first,
      // then the version.
      return delete_version(state, args.skill_id, args.version);
    }>;

}  // namespace kestrune::commands::hosted_skills
