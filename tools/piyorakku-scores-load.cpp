// piyorakku-scores-load: rounds for a scores server's benchmark, made the only
// way a round enters a board: on a ticket the server issued, as a replay of
// that ticket's round, sent no sooner after the ticket than the round lasted.
// It asks for the tickets and plays their rounds, waits out the longest
// round once, and writes the rounds as request bodies; it also sends such
// bodies one after another. It talks to 127.0.0.1 only.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "world/replay.h"
#include "world/round.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadCommandLine = 2;
constexpr int kMostRounds = 100'000;
constexpr int kFramesASecond = 9;  // as the game plays: a second of the clock, then nine frames
// How long one request may take before the run counts as failed.
constexpr auto kRequestDeadline = std::chrono::seconds(30);

const char* const kUsage =
    "usage: piyorakku-scores-load --port PORT --rounds N [--players N] --bodies FILE\n"
    "       piyorakku-scores-load --port PORT --send FILE\n"
    "\n"
    "Rounds for a benchmark of the scores server on 127.0.0.1:PORT.\n"
    "\n"
    "  --rounds N --bodies FILE  ask N tickets, play each ticket's round, wait until\n"
    "                            every round could have been played since its ticket,\n"
    "                            then write the rounds to FILE as POST /api/scores\n"
    "                            bodies, one a line\n"
    "  --players N               the rounds' players, taken in turn (default: as many\n"
    "                            as rounds)\n"
    "  --send FILE               send each body of FILE to POST /api/scores in turn and\n"
    "                            count the answers; exit 1 unless all were ranked\n";

int Usage(const std::string& problem) {
  std::cerr << "piyorakku-scores-load: " << problem << "\n" << kUsage;
  return kExitBadCommandLine;
}

bool ParseCount(const std::string& text, int most, int& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return value >= 1 && value <= most;
}

// One keep-alive connection to the server, a request at a time.
class Connection {
 public:
  explicit Connection(uint16_t port) : stream_(context_) {
    stream_.expires_after(kRequestDeadline);
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  // The answer's status and body.
  std::pair<int, std::string> Post(const std::string& target, const std::string& body) {
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    stream_.expires_after(kRequestDeadline);
    http::write(stream_, request);
    http::response<http::string_body> response;
    http::read(stream_, buffer_, response);
    return {static_cast<int>(response.result_int()), std::move(response.body())};
  }

 private:
  asio::io_context context_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

// A round on `seed` by a player who jumps every `jump_every` frames for the
// round's first `eager_seconds` seconds, then stands until the mice have
// taken her lives: rounds of many scores that are over in well under a
// minute, so the wait for them is short.
world::Replay PlayRound(uint32_t seed, int jump_every, uint32_t eager_seconds) {
  world::ResetState();
  world::RoundView nothing_shown;
  world::StartRoundFrom(nothing_shown, world::RoundStartFromSeed(seed));
  uint32_t second = 0;
  for (int frame = 0; !world::RoundOver(); ++second) {
    world::CountRoundSecond(nothing_shown);
    for (int f = 0; f < kFramesASecond && !world::RoundOver(); ++f, ++frame) {
      if (second < eager_seconds && frame % jump_every == 0) world::PressJump();
      world::PlayFrame(nothing_shown);
    }
  }
  return *world::TakeFinishedRound();
}

int MakeBodies(uint16_t port, int rounds, int players, const std::string& file) {
  Connection server(port);
  std::vector<std::string> bodies;
  bodies.reserve(static_cast<std::size_t>(rounds));
  Clock::time_point playable = Clock::now();  // when the last of the rounds may be sent
  int32_t lowest = INT32_MAX;
  int32_t highest = 0;
  uint32_t longest = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::string player = "bench-" + std::to_string(i % players);
    const auto [status, answer] = server.Post("/api/tickets", json::serialize(json::object{{"player", player}}));
    // The ticket was issued before its answer came: the round's time counts from no later than now.
    const Clock::time_point issued = Clock::now();
    if (status != 201) {
      std::cerr << "piyorakku-scores-load: ticket " << i << " refused (" << status << "): " << answer << "\n";
      return kExitFailed;
    }
    const json::object ticket = json::parse(answer).as_object();
    const auto seed = static_cast<uint32_t>(ticket.at("seed").to_number<int64_t>());
    const world::Replay replay = PlayRound(seed, 3 + i % 5, static_cast<uint32_t>(i % 13));
    playable = std::max(playable, issued + std::chrono::seconds(replay.claimed.seconds));
    lowest = std::min(lowest, replay.claimed.score);
    highest = std::max(highest, replay.claimed.score);
    longest = std::max(longest, replay.claimed.seconds);
    bodies.push_back(json::serialize(json::object{{"ticket", ticket.at("ticket")},
                                                  {"player", player},
                                                  {"name", "ぴよ" + std::to_string(i % players)},
                                                  {"replay", Base64(world::EncodeReplay(replay))}}));
  }
  const auto wait = std::max(Clock::duration::zero(), playable - Clock::now());
  std::cout << "piyorakku-scores-load: " << rounds << " rounds of " << std::min(players, rounds)
            << " players, scores " << lowest << " to " << highest << ", the longest " << longest
            << " s; waiting " << std::chrono::duration_cast<std::chrono::seconds>(wait).count()
            << " s for it to have been played\n"
            << std::flush;
  std::this_thread::sleep_for(wait);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& body : bodies) out << body << '\n';
  out.close();
  if (!out) {
    std::cerr << "piyorakku-scores-load: " << file << ": cannot be written\n";
    return kExitFailed;
  }
  return kExitDone;
}

int SendBodies(uint16_t port, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "piyorakku-scores-load: " << file << ": cannot be read\n";
    return kExitFailed;
  }
  Connection server(port);
  std::map<int, int> answers;  // by status
  std::string first_refusal;
  const Clock::time_point start = Clock::now();
  int sent = 0;
  for (std::string body; std::getline(in, body);) {
    if (body.empty()) continue;
    const auto [status, answer] = server.Post("/api/scores", body);
    ++answers[status];
    ++sent;
    if (status != 201 && first_refusal.empty()) first_refusal = std::to_string(status) + " " + answer;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout << "piyorakku-scores-load: sent " << sent << " rounds in " << seconds << " s:";
  for (const auto& [status, count] : answers) std::cout << " " << count << " × " << status;
  std::cout << "\n";
  if (!first_refusal.empty()) {
    std::cerr << "piyorakku-scores-load: the first refusal: " << first_refusal << "\n";
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int rounds = 0;
  int players = 0;
  std::string bodies;
  std::string send;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitDone;
    }
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--port") {
      if (!ParseCount(value, 65535, port)) return Usage("--port takes a port from 1 to 65535");
    } else if (arg == "--rounds") {
      if (!ParseCount(value, kMostRounds, rounds)) return Usage("--rounds takes a number from 1 to 100000");
    } else if (arg == "--players") {
      if (!ParseCount(value, kMostRounds, players)) return Usage("--players takes a number from 1 to 100000");
    } else if (arg == "--bodies") {
      bodies = value;
    } else if (arg == "--send") {
      send = value;
    } else {
      return Usage("unknown option '" + arg + "'");
    }
  }
  if (port == 0) return Usage("--port is needed");
  if (bodies.empty() == send.empty()) return Usage("either --rounds N --bodies FILE or --send FILE");
  if (!bodies.empty() && rounds == 0) return Usage("--bodies needs --rounds");
  try {
    if (!send.empty()) return SendBodies(static_cast<uint16_t>(port), send);
    return MakeBodies(static_cast<uint16_t>(port), rounds, players == 0 ? rounds : players, bodies);
  } catch (const std::exception& e) {
    std::cerr << "piyorakku-scores-load: " << e.what() << "\n";
    return kExitFailed;
  }
}
