#pragma once
// Tickets: the server's word that a round may start from a seed it chose.
// A ticket names its seed, when it was issued and a random id, signed with
// HMAC-SHA256 under the server's secret, so that no one else can make one
// and no field can be changed. Any thread.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace server {

// How long a ticket may wait for its round.
constexpr int64_t kTicketLifetimeMs = 15 * 60 * 1000;

struct Ticket {
  std::string id;         // random, 32 hex digits: what a used ticket is known by
  uint32_t seed = 0;
  int64_t issued_ms = 0;  // Unix milliseconds
};

// A ticket this server did not sign, or that is no ticket at all.
class BadTicket : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TicketSigner {
 public:
  // Signs with `secret`, at least 32 bytes.
  explicit TicketSigner(std::string secret);

  // A new ticket issued at `now_ms`: a random seed and id. Returns its text.
  std::string Issue(int64_t now_ms, Ticket* issued = nullptr) const;
  // The ticket `text` stands for. Throws BadTicket when it is malformed or
  // its signature is not this server's.
  Ticket Check(const std::string& text) const;

 private:
  std::string Sign(const std::string& fields) const;  // hex HMAC-SHA256
  std::string secret_;
};

// The secret in `file`: made (32 random bytes, hex, readable by its owner
// only) when the file is missing. Throws std::runtime_error naming the file
// when it cannot be read or made, or holds less than 32 bytes.
std::string LoadOrMakeSecret(const std::string& file);

}  // namespace server
