#pragma once
// What the plain and the streamed OpenAI requests share.

#include <nlohmann/json.hpp>
#include <string>

#include "tool_image_gen/types.h"

namespace image_gen::openai::detail {

// "openai_" and the model id with "-" and "." turned into "_".
std::string provider_word(const std::string& model);
// The base address (the input's, kept as given, else the setting) and "/v1/images/generations".
std::string images_url(const ImageGenInput& input);
// "output_compression" only for the "jpeg" and "webp" formats.
void add_compression(nlohmann::json& body, const ImageGenInput& input, const std::string& format);

}  // namespace image_gen::openai::detail
