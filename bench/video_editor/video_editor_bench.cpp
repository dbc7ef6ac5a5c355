// The video editor's render and caption steps on files the run script makes with ffmpeg.
//   video_editor_bench render INPUTS GALLERY   the render job on the 12-clip timeline (video in GALLERY/media)
//   video_editor_bench args INPUTS OUT          captions burnt to OUT/pre_{i}.jpg; prints the argument list ffmpeg
//                                               gets for them (one a line, output OUT/direct.mp4)
//   video_editor_bench caption STILL OUT        one caption burnt into STILL, written to OUT
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/video_editor/caption_compositor.h"
#include "commands/video_editor/gallery_access.h"
#include "commands/video_editor/render_graph.h"
#include "commands/video_editor/render_job.h"
#include "shell/app_handle.h"

namespace ve = kestrune::commands::video_editor;
namespace fs = std::filesystem;

namespace {

// The timeline looks for still_0.png up to still_11.png, so the inputs folder must hold that many
// stills.
constexpr int kClips = 12;
constexpr std::string_view kCaption = "Benchmark caption: the harbour at dawn, clip";

// Events go nowhere; the render needs only somewhere to send its progress.
class QuietApp : public kestrune::shell::AppHandle {
 public:
  // The base class gets an empty context. The overrides below drop what they are handed, and
  // set_menu reports success, so a caller that checks its result carries on.
  QuietApp() : AppHandle(kestrune::shell::ShellContext{}) {}
  void emit(std::string_view, std::string) override {}
  void send_to_channel(std::uint32_t, std::string) override {}
  std::expected<void, std::string> set_menu(kestrune::shell::MenuBar, kestrune::shell::MenuEventHandler) override {
    return {};
  }
  void exit(int) override {}
  void restart() override {}
};

// Builds the one timeline that both the render and the args mode use, so the two work on the same
// clips and settings. Paths are only put together here, not checked. Files count from 0 and
// captions from 1: clip 0 reads still_0.png and its caption ends in "clip 1".
ve::RenderVideoRequest timeline(const fs::path& inputs) {
  ve::RenderVideoRequest request;
  for (int i = 0; i < kClips; ++i) {
    ve::ClipSpec clip;
    clip.file_path = (inputs / ("still_" + std::to_string(i) + ".png")).string();
    clip.duration_ms = 2000;
    clip.transition_ms = 500;
    clip.caption = std::string(kCaption) + " " + std::to_string(i + 1);
    request.clips.push_back(std::move(clip));
  }
  request.audio = ve::AudioSpec{(inputs / "audio.m4a").string()};
  request.width = 1920;
  request.height = 1080;
  request.fps = 30;
  request.crf = 23;
  request.ffmpeg_path = "ffmpeg";
  return request;
}

int render(const fs::path& inputs, const fs::path& gallery) {
  ve::GalleryAccess access;
  // The folder is captured by value, so the stored function keeps its own copy of the path after
  // this call's argument is gone.
  access.dir = [gallery](kestrune::shell::AppHandle&) -> std::expected<fs::path, std::string> { return gallery; };
  // The import does no work and answers a fixed id, which keeps the gallery's own bookkeeping out
  // of the measured job.
  access.import_file = [](const ve::GalleryImport&, kestrune::shell::AppHandle&)
      -> std::expected<std::string, std::string> { return std::string("bench"); };
  // The job below is handed only the request and the app, so the gallery functions have to be in
  // place before it starts.
  ve::set_gallery_access(std::move(access));
  auto app = std::make_shared<QuietApp>();
  auto done = ve::render_video_job(timeline(inputs), *app);
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}

int print_args(const fs::path& inputs, const fs::path& out) {
  ve::RenderVideoRequest request = timeline(inputs);
  for (std::size_t i = 0; i < request.clips.size(); ++i) {
    auto& clip = request.clips[i];
    const std::string burnt = (out / ("pre_" + std::to_string(i) + ".jpg")).string();
    // The caption is dereferenced without a check, which holds because timeline() sets one on
    // every clip.
    auto made = ve::composite_caption(clip.file_path, *clip.caption, request.width, request.height,
                                      ve::kDefaultSubtitleSize, burnt);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      return 1;
    }
    // From here the clip stands for the burnt JPEG. Dropping the caption keeps the graph from
    // being given text that the picture already shows. Both must follow the compositing, which
    // reads the original path and caption.
    clip.file_path = burnt;
    clip.caption.reset();
  }
  // This only works out the arguments: direct.mp4 is named as the output, but ffmpeg is not
  // started here.
  auto args = ve::build_render_graph(request, (out / "direct.mp4").string(), {}, ve::find_caption_font());
  if (!args) {
    std::fprintf(stderr, "%s\n", args.error().c_str());
    return 1;
  }
  for (const auto& arg : *args) std::printf("%s\n", arg.c_str());
  return 0;
}

// Uses the text, frame size and subtitle size of the timeline's first clip, so it measures one of
// the steps that print_args repeats for each clip.
int caption(const std::string& still, const std::string& out) {
  auto made = ve::composite_caption(still, std::string(kCaption) + " 1", 1920, 1080, ve::kDefaultSubtitleSize, out);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each mode takes exactly two paths. A different count or an unknown mode falls through to the
  // usage text and exit code 2, while a step that fails inside a mode gives 1.
  if (argc == 4) {
    const std::string_view mode = argv[1];
    if (mode == "render") return render(argv[2], argv[3]);
    if (mode == "args") return print_args(argv[2], argv[3]);
    if (mode == "caption") return caption(argv[2], argv[3]);
  }
  std::fprintf(stderr, "usage: video_editor_bench render|args|caption ...\n");
  return 2;
}
