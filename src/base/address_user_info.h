#pragma once
// The user information of an address ("scheme://user:password@host/…"), read as leniently as the
// most lenient of the programs that read such addresses: libcurl, Python's urllib, the URL
// standard's parser (browsers, Node.js) and libpq each end it differently, and a password any of
// them finds is a password. One reading serves the start-up scrub of the environment
// (process/secret_env.h) and the mask of error texts, so what is taken out of the one is what is
// hidden in the other.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::base {

// The user information of the address whose authority begins at `authority` (just after its
// "scheme://", or at the start of a proxy's bare "user:password@host:3128"); nothing when the
// address names none. It runs from there to the last "@" before the first "/": libcurl, urllib
// and the URL standard end the authority at the first "/", "?" or "#" and take the user
// information up to its last "@" (urllib with blanks in it), while libpq reads on past "?", "#"
// and blanks to an "@" before any "/" ("postgresql://app:pa#ss@db/app" is user "app", password
// "pa#ss" to libpq). Where no "@" stands before the first "/" but what does cannot be a host and
// port (a ":" that no port of digits follows, as in "http://u:p/w@host"), the "/" stands in a
// password that these readers take for a host, a port and a path, and that libcurl repeats in
// its error text: the user information then runs to the last "@" before the first "/" after the
// next "@". It never spans another "://" (a list of addresses). A path's "@"
// ("https://host/@scope", "https://host:8080/a/u@b") belongs to no user information.
std::optional<std::string_view> address_user_info(std::string_view authority);

// Where the authority of the first "scheme://" in `text` begins; nothing where none stands in it.
std::optional<std::size_t> first_authority(std::string_view text);

// Whether `test` holds for the user information of any "scheme://" in `value`, as
// address_user_info reads it.
bool any_address_user_info(std::string_view value, bool (*test)(std::string_view user_info));

// Whether the user information names a user or a password (as "u", "u:", ":p" do; ":" names
// neither).
bool names_login(std::string_view user_info);

// Whether any "scheme://" in `value` is followed by user information with a password in it, as
// address_user_info reads it ("postgres://user:pass@host/db", "https://u:pa ss@host",
// "mirror https://deploy:pw@git.example/repo.git"). A user alone ("https://git@host/x") is no
// password; a value without a "scheme://" (an e-mail address "a@b.c") holds none.
bool holds_url_password(std::string_view value);

// `text` with the user information of every address in it (every "scheme://", as
// address_user_info reads it) replaced by "***": what a library's or a child's error text says of
// an address (libcurl's "Unsupported proxy syntax in 'http://u:p@w@host'") shows no login. An
// address that stands after a quote (', " or `), as libcurl, git and Python quote one, runs to its
// closing quote, blanks and all; any other ends at a blank, where prose goes on. An e-mail address
// outside an address ("write to ops@example.com") stays as it is.
std::string hide_address_user_info(std::string_view text);

}  // namespace kestrune::base
