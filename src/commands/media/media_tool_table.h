#pragma once
// The media agent tools: images, videos and speech generated, images and videos edited, and
// the gallery listed. The area's slices of the tool table.

#include "commands/media/agent_media_edit_tools.h"
#include "commands/media/agent_media_handlers.h"
#include "commands/media/gallery_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::media {

agent::catalogue::ToolDefinition generate_image_definition(), generate_video_definition(), edit_image_definition(),
    edit_video_definition(), generate_tts_audio_definition(), list_gallery_items_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"generate_image", "media", "Generate Image", tool_slice::allowed, nullptr, &generate_image_definition,
     {tool_slice::OfferedList::agent, 6}, 11, nullptr,
     tool_slice::bind_routed<&tool_slice::run::generate_image_handler>},
    {"generate_video", "media", "Generate Video", tool_slice::allowed, nullptr, &generate_video_definition,
     {tool_slice::OfferedList::agent, 7}, 12, nullptr,
     tool_slice::bind_routed<&tool_slice::run::generate_video_handler>},
    {"edit_image", "media", "Edit Image", tool_slice::allowed, nullptr, &edit_image_definition,
     {tool_slice::OfferedList::agent, 8}, 13, tool_slice::bind<&tool_slice::run::edit_image_tool>},
    {"edit_video", "media", "Edit Video", tool_slice::allowed, nullptr, &edit_video_definition,
     {tool_slice::OfferedList::agent, 9}, 14, tool_slice::bind<&tool_slice::run::edit_video_tool>},
    {"generate_tts_audio", "media", "Generate TTS Audio", tool_slice::allowed, nullptr, &generate_tts_audio_definition,
     {tool_slice::OfferedList::agent, 10}, 15, nullptr,
     tool_slice::bind_routed<&tool_slice::run::generate_tts_audio_handler>},
};

// The gallery's tool, the one through which agents (and chats, by the agent's dispatch) find
// gallery ids.
inline constexpr agent::tools::ToolEntry kGalleryAgentTools[] = {
    {"list_gallery_items", "media", "List Gallery", tool_slice::allowed, nullptr, &list_gallery_items_definition,
     {tool_slice::OfferedList::agent, 11}, 16, nullptr,
     tool_slice::bind_routed<&tool_slice::run::list_gallery_items_handler>},
};

}  // namespace kestrune::commands::media
