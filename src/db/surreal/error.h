#pragma once
// What can go wrong with a request to SurrealDB.

#include <cstdint>
#include <string>

namespace kestrune::db::surreal {

struct Error {
  enum class Kind {
    Connection,  // the store or server could not be reached, or the link broke
    TimedOut,    // no answer within the call's time-out
    Server,      // the engine answered with an error; `message` is its text
    Protocol,    // an answer that cannot be read
    Closed,      // the client was closed
  };
  Kind kind = Kind::Connection;
  std::int64_t code = 0;  // the engine's error code for Server errors
  std::string message;
};

}  // namespace kestrune::db::surreal
