#pragma once
// What a site file holds that a public deployment must not carry, whatever the file is called.

#include <string_view>

namespace kestrune::commands::cloudflare_pages {

// True when `content`, read whole, holds a private key or a credential:
// - a PEM private-key block anywhere ("-----BEGIN RSA PRIVATE KEY-----", "... OPENSSH PRIVATE KEY",
//   "... ENCRYPTED PRIVATE KEY", PGP's "PRIVATE KEY BLOCK"), or a key file's "private_key" field;
// - the whole file one DER private key: PKCS#8 (plain or encrypted), PKCS#1 RSA, SEC1 EC or DSA,
//   told apart from certificates and public keys by its ASN.1 structure;
// - a JSON Web Key with its private part (an object with a "kty" member and a "d" text; in a file
//   that is not JSON on its own, such as a script, the two members anywhere);
// - an OAuth refresh token ("refresh_token" or "refreshToken" with a text value);
// - a kubeconfig's user credential ("token", "password", "client-key-data", an auth provider's
//   "id-token", "access-token" or "refresh-token" with a value, in a file with "kind: Config" or
//   both "clusters:" and "users:");
// - a PHP configuration's database password (`define('DB_PASSWORD', ...)`, as wp-config.php has).
bool holds_secret(std::string_view content);

}  // namespace kestrune::commands::cloudflare_pages
