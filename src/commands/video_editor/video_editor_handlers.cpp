// The video editor's commands: a render of a timeline and the ffmpeg check.
#include "commands/video_editor/ffmpeg_lookup.h"
#include "commands/video_editor/render_job.h"
#include "commands/video_editor/render_video_result.h"
#include "commands/video_editor/video_editor_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::video_editor {
namespace {

struct RenderVideoArgs {
  RenderVideoRequest request;
};
inline auto describe(records::For<RenderVideoArgs> r) {
  return r.record("RenderVideoArgs", r.required("request", &RenderVideoArgs::request));
}

std::expected<RenderVideoResult, std::string> render_video(const RenderVideoRequest& request, shell::AppHandle& app) {
  auto id = render_video_job(request, app);
  if (!id) return std::unexpected(id.error());
  return RenderVideoResult{std::move(*id)};
}

}  // namespace

const shell::Command render_video_command = shell::bind<[](const RenderVideoArgs& args, shell::AppHandle& app) {
  return render_video(args.request, app);
}>;
const shell::Command check_ffmpeg_command = shell::bind<[] { return check_ffmpeg(); }>;

}  // namespace kestrune::commands::video_editor
