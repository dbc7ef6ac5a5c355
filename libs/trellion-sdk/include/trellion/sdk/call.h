#pragma once
// The typed shapes of the request machinery: a request record goes out as compact JSON, a
// success body comes back as the reply record. Each operation of the service is one of these
// with its own path and records.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "trellion/sdk/request.h"

namespace trellion::sdk {

namespace records = kestrune::records;

// A reply with the metadata of the response that carried it.
template <class Reply>
struct Replied {
  Reply reply{};
  ResponseMeta meta{};
};

namespace detail {

template <class Reply>
BodyDecoder decode_into(std::optional<Reply>& out) {
  return [&out](std::string_view text) -> std::optional<std::string> {
    auto decoded = kestrune::records::from_text<Reply>(text);
    if (!decoded) return std::move(decoded.error());
    out = std::move(*decoded);
    return std::nullopt;
  };
}

template <class Reply>
std::expected<Replied<Reply>, Error> combine(std::expected<ResponseMeta, Error> meta, std::optional<Reply>& reply) {
  if (!meta) return std::unexpected(std::move(meta.error()));
  return Replied<Reply>{std::move(*reply), std::move(*meta)};
}

}  // namespace detail

// The request record as compact JSON, encoded once.
template <class Body>
std::expected<std::string, Error> encode_body(const Body& body) {
  return checked_body(kestrune::records::to_text(body));
}

template <class Reply, class Body>
std::expected<Replied<Reply>, Error> post_with_retry(const TrellionClient& client, std::string_view path,
                                                     const Body& body, std::stop_token stop = {}) {
  auto encoded = encode_body(body);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  std::optional<Reply> reply;
  auto meta = post_text_with_retry(client, path, *encoded, detail::decode_into(reply), std::move(stop));
  return detail::combine(std::move(meta), reply);
}

template <class Reply>
std::expected<Replied<Reply>, Error> get_with_retry(const TrellionClient& client, std::string_view path) {
  std::optional<Reply> reply;
  return detail::combine(get_text_with_retry(client, path, detail::decode_into(reply)), reply);
}

// One POST with the body "{}".
template <class Reply>
std::expected<Replied<Reply>, Error> post_json(const TrellionClient& client, std::string_view path) {
  std::optional<Reply> reply;
  return detail::combine(send_once(client, "POST", path, SingleBody{"{}", {}}, detail::decode_into(reply)), reply);
}

// One PUT with the record as JSON body.
template <class Reply, class Body>
std::expected<Replied<Reply>, Error> put_json(const TrellionClient& client, std::string_view path, const Body& body) {
  auto encoded = encode_body(body);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  std::optional<Reply> reply;
  SingleBody single{std::move(*encoded), {}};
  return detail::combine(send_once(client, "PUT", path, std::move(single), detail::decode_into(reply)), reply);
}

// One DELETE without a body.
template <class Reply>
std::expected<Replied<Reply>, Error> delete_json(const TrellionClient& client, std::string_view path) {
  std::optional<Reply> reply;
  return detail::combine(send_once(client, "DELETE", path, SingleBody{}, detail::decode_into(reply)), reply);
}

// One POST of a multipart form holding the one file part.
template <class Reply>
std::expected<Replied<Reply>, Error> post_multipart(const TrellionClient& client, std::string_view path,
                                                    FilePart file) {
  std::optional<Reply> reply;
  SingleBody single{"", std::move(file)};
  return detail::combine(send_once(client, "POST", path, std::move(single), detail::decode_into(reply)), reply);
}

// The reply with the metadata folded in: its request id when empty and its cost when 0 are
// taken from the response; its model stays as decoded.
template <class Reply>
std::expected<Reply, Error> with_meta_folded(std::expected<Replied<Reply>, Error> replied) {
  if (!replied) return std::unexpected(std::move(replied.error()));
  Reply reply = std::move(replied->reply);
  if (reply.request_id.empty()) reply.request_id = std::move(replied->meta.request_id);
  if (reply.cost_ticks == 0) reply.cost_ticks = replied->meta.cost_ticks;
  return reply;
}

// The reply alone; the metadata served only to put a request id into an error.
template <class Reply>
std::expected<Reply, Error> without_meta(std::expected<Replied<Reply>, Error> replied) {
  if (!replied) return std::unexpected(std::move(replied.error()));
  return std::move(replied->reply);
}

}  // namespace trellion::sdk
