/*
 * Makes and checks signed round tickets, and keeps the secret behind them. Issue joins version,
 * seed, time and id with dots and appends Sign's hex MAC of that text as a fifth field; Check
 * splits the text again, tests each field's form and recomputes the MAC over the first four. No
 * ticket is stored here, so a ticket's age and reuse are left to the caller. LoadOrMakeSecret
 * returns a secret long enough for TicketSigner's constructor.
 */
#include "server/tickets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace server {

namespace {

// The layout's version: "1.<seed>.<issued ms>.<id>.<signature>".
constexpr const char* kTicketVersion = "1";
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kIdBytes = 16;
// The 32 bytes of a SHA-256 MAC in hex, as Sign returns them.
constexpr std::size_t kSignatureHexDigits = 64;

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::vector<unsigned char> RandomBytes(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes to be had");
  return bytes;
}

// Keeps empty parts: "a..b" gives three and an empty text gives one, so the count is the
// separators plus one.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

template <typename Number>
bool ReadDecimal(const std::string& text, Number& value) {
  // from_chars reports overflow, and comparing the end refuses leftovers such as "12x".
  if (text.empty() || text.size() > 20) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// An empty text passes, so Check tests the length first.
bool IsLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TicketSigner::TicketSigner(std::string secret) : secret_(std::move(secret)) {
  if (secret_.size() < kSecretBytes) throw std::runtime_error("the ticket secret is shorter than 32 bytes");
}

std::string TicketSigner::Sign(const std::string& fields) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(fields.data()), fields.size(), mac, &length);
  return Hex(mac, length);
}

std::string TicketSigner::Issue(int64_t now_ms, Ticket* issued) const {
  // One draw serves both: the first 16 bytes become the id, the last 4 the seed.
  const std::vector<unsigned char> random = RandomBytes(kIdBytes + sizeof(uint32_t));
  Ticket ticket;
  ticket.id = Hex(random.data(), kIdBytes);
  std::memcpy(&ticket.seed, random.data() + kIdBytes, sizeof ticket.seed);
  ticket.issued_ms = now_ms;
  const std::string fields = std::string(kTicketVersion) + "." + std::to_string(ticket.seed) + "." +
                             std::to_string(ticket.issued_ms) + "." + ticket.id;
  if (issued) *issued = ticket;
  return fields + "." + Sign(fields);
}

Ticket TicketSigner::Check(const std::string& text) const {
  const std::vector<std::string> parts = Split(text, '.');
  Ticket ticket;
  // The count comes first because the later tests index the parts, and the signature's length must
  // hold before 64 digits of it are compared.
  if (parts.size() != 5 || parts[0] != kTicketVersion || !ReadDecimal(parts[1], ticket.seed) ||
      !ReadDecimal(parts[2], ticket.issued_ms) || parts[3].size() != 2 * kIdBytes || !IsLowerHex(parts[3]) ||
      parts[4].size() != kSignatureHexDigits || !IsLowerHex(parts[4])) {
    throw BadTicket("the ticket is malformed");
  }
  ticket.id = parts[3];
  // Signs the fields as received, not the parsed numbers, so a seed rewritten from "7" to "07" no
  // longer matches.
  const std::string expected = Sign(parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3]);
  // Compared in constant time, so the signature cannot be guessed a digit at a time.
  if (CRYPTO_memcmp(expected.data(), parts[4].data(), kSignatureHexDigits) != 0) {
    throw BadTicket("the ticket is not one this server signed");
  }
  return ticket;
}

std::string LoadOrMakeSecret(const std::string& file) {
  auto fail = [&](const std::string& why) { return std::runtime_error("Cannot use the secret file \"" + file + "\": " + why); };
  std::ifstream in(file, std::ios::binary);
  // Only a missing file leads to a new secret; replacing one that merely cannot be opened would
  // void the tickets signed with it.
  if (!in && errno != ENOENT) throw fail(std::strerror(errno));
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    // The newline written below is stripped here, so later loads return the same 64 characters as
    // the first.
    std::string secret = text.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    if (secret.size() < kSecretBytes) throw fail("it holds less than 32 bytes");
    return secret;
  }
  // Made readable by its owner only, and never over a file made meanwhile.
  const std::vector<unsigned char> random = RandomBytes(kSecretBytes);
  // The hex text itself is the key; it is never decoded back to bytes.
  const std::string secret = Hex(random.data(), random.size());
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw fail(std::strerror(errno));
  const std::string line = secret + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  // Saved because close and unlink may overwrite errno.
  const int saved_errno = errno;
  ::close(fd);
  // A partial file left behind would be read as the secret, or refused as too short, at the next
  // load.
  if (!written) {
    ::unlink(file.c_str());
    throw fail(std::strerror(saved_errno));
  }
  return secret;
}

}  // namespace server
