#include "net/forwarded_client.h"

#include <array>
#include <cstdio>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> address_key(std::string_view ip) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(std::string(ip), ec);
  if (ec) return std::nullopt;
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  if (address.is_v4()) return address.to_string();
  const auto bytes = address.to_v6().to_bytes();
  std::array<unsigned char, 16> network{};
  std::copy(bytes.begin(), bytes.begin() + 8, network.begin());
  return asio::ip::make_address_v6(network).to_string() + "/64";
}

std::optional<std::string> forwarded_client(std::string_view head, std::string_view header) {
  http::request_parser<http::empty_body> parser;
  parser.eager(false);
  boost::system::error_code ec;
  parser.put(asio::buffer(head.data(), head.size()), ec);
  if (ec || !parser.is_header_done()) return std::nullopt;
  const auto& fields = parser.get();
  const boost::beast::string_view name(header.data(), header.size());
  if (fields.count(name) != 1) return std::nullopt;
  const auto value = fields[name];
  return address_key(trimmed(std::string_view(value.data(), value.size())));
}

}  // namespace kestrune::net
