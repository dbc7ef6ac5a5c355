#pragma once
// Who a connection is for the per-address caps: the peer's own address, or the client that a
// proxy of ours (a tunnel on this machine) names in a header of the opening request.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::net {

// The key a peer is counted by: an IPv4 address as text (one inside IPv6 the same), an IPv6
// address by its /64 network, since one host is given a whole /64. Nothing for what is no address.
std::optional<std::string> address_key(std::string_view ip);

// The key of the client named in `header` of the opening request `head` (its bytes up to the
// blank line), or nothing when the request does not parse or the header is missing, repeated or
// no address.
std::optional<std::string> forwarded_client(std::string_view head, std::string_view header);

}  // namespace kestrune::net
