#pragma once
// ffmpeg's whole argument list for one timeline: inputs, one filter graph (or one filter chain),
// stream mapping, H.264/AAC encoding and the output. Runs nothing; looks only for a font file.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/video_editor/render_request.h"

namespace kestrune::commands::video_editor {

// By the text after the last "." (the whole path without one), lower-cased: mp4, mov, mkv, avi,
// m4v, webm. The file is not opened.
bool is_video_file(std::string_view path);

// The first font of the caption font list that exists; empty when none does.
std::string find_caption_font();

// A value made safe for a filter option inside a filter graph: escaped for the option parser,
// then again for the graph parser, so no character of it can end the option or the filter.
std::string escape_filter_value(std::string_view value);

// Captions reach drawtext only as files: clip index -> the caption's text file.
using CaptionFiles = std::map<std::size_t, std::string>;

// The argument list without the program name, or "Invalid output path encoding". A clip with a
// caption must have its text file in `caption_files`; one without is drawn with no caption.
std::expected<std::vector<std::string>, std::string> build_render_graph(const RenderVideoRequest& request,
                                                                        const std::string& output_path,
                                                                        const CaptionFiles& caption_files,
                                                                        const std::string& font_path);

// Seconds with exactly three decimals, rounded to the nearest.
std::string seconds_text(double seconds);

}  // namespace kestrune::commands::video_editor
