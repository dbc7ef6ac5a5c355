#pragma once
// The Trellion chat step's own tool set: 7 fixed tools, plus "generate_image" when the run's
// request has an image model and "generate_video" when it has a video model (present counts,
// whatever the text). The chat step passes its request's two model fields.

#include <optional>
#include <string>
#include <vector>

#include "trellion/sdk/chat.h"

namespace kestrune::commands::agent::catalogue {

std::vector<trellion::sdk::ServiceChatTool> tai_chat_tools(const std::optional<std::string>& image_model,
                                                            const std::optional<std::string>& video_model);

}  // namespace kestrune::commands::agent::catalogue
