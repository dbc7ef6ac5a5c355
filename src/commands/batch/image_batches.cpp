#include "commands/batch/image_batches.h"

#include "commands/batch/batch_formats.h"
#include "commands/batch/batch_wire.h"
#include "net/api_origin.h"

namespace kestrune::commands::batch {

using nlohmann::json;

void serialize_image_batch_request(std::string_view model, std::span<const BatchPrompt> prompts,
                                   const std::optional<std::string>& system, bool image_form,
                                   std::vector<json>& out) {
  std::size_t position = 0;
  for (const auto& prompt : prompts) {
    ++position;
    json body = image_form ? image_request_body(prompt, model)
                           : json{{"messages", chat_messages(prompt, effective_system(prompt, system))},
                                  {"model", model}};
    out.push_back({{"body", std::move(body)}, {"custom_id", batch_custom_id(prompt, position)}});
  }
}

std::expected<std::string, std::string> submit_image_batch_via_proxy(std::string_view service_key,
                                                                     std::string_view base_url, std::string_view model,
                                                                     std::string_view name,
                                                                     std::span<const BatchPrompt> prompts,
                                                                     const std::optional<std::string>& system) {
  const bool image_form = batch_endpoint_path(model) == kImagesEndpoint;
  std::vector<json> entries;
  serialize_image_batch_request(model, prompts, system, image_form, entries);
  json body = {{"model", model}, {"name", name}, {"prompts", std::move(entries)}};
  if (image_form) body["endpoint"] = kImagesEndpoint;
  auto reply = send_batch_request("POST", net::api_origin(base_url) + "/openai/v1/proxy-batches",
                                  {{"Authorization", "Bearer " + std::string(service_key)}}, body);
  if (!reply) return std::unexpected("Proxy batch submit failed: " + transport_error(reply.error()));
  auto answer = parse_reply(*reply, service_key);
  if (!answer) return std::unexpected("Failed to parse: " + answer.error());
  if (!is_success(reply->status)) {
    return std::unexpected("Proxy batch submit failed (" + status_line(reply->status) + "): " +
                           error_detail(*answer, reply->status, service_key));
  }
  return "proxy:" + text_at(*answer, "batch_id").value_or("");
}

}  // namespace kestrune::commands::batch
