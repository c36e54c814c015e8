// piyorakku-scores: the scores server. It ranks rounds of the game on three
// boards after playing each round's replay again (docs/scores-api.md), and
// keeps them in an SQLite file or a PostgreSQL database.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "server/http_server.h"
#include "server/player_names.h"
#include "server/score_store.h"
#include "server/scores_api.h"
#include "server/tickets.h"

namespace {

constexpr int kExitServed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadCommandLine = 2;

// The defaults named here are written out by hand, so a change in Options must be made here too.
const char* const kUsage =
    "usage: piyorakku-scores [--listen HOST:PORT] [--db FILE-OR-URL] [--secret-file FILE]\n"
    "                        [--allow-origin ORIGIN] [--refused-words FILE] [--rate-limit N]\n"
    "       piyorakku-scores [--db FILE-OR-URL] --hide-player ID | --hide-score ID\n"
    "\n"
    "Ranks rounds of ぴよらっく☆ after playing each round's replay again.\n"
    "\n"
    "  --listen HOST:PORT    where to answer (default 127.0.0.1:8642)\n"
    "  --db FILE-OR-URL      an SQLite file (default scores.sqlite), or a PostgreSQL\n"
    "                        database: postgresql://user@host/db\n"
    "  --secret-file FILE    the key tickets are signed with (default scores.secret),\n"
    "                        made when missing, readable by its owner only\n"
    "  --allow-origin ORIGIN the page's origin (https://example.org), for browsers\n"
    "  --refused-words FILE  words no player name may hold, one a line\n"
    "  --rate-limit N        tickets, and rounds sent, a minute per address and per\n"
    "                        player (default 30; 0: no limit, for benchmarks)\n"
    "  --hide-player ID      hide a player's rounds from the boards, then exit\n"
    "  --hide-score ID       hide one round, then exit\n"
    "  --help                print this help and exit\n";

struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 8642;
  std::string db = "scores.sqlite";
  std::string secret_file = "scores.secret";
  std::string allow_origin;
  std::string refused_words;
  int rate_limit = server::kDefaultRequestsPerMinute;
  std::string hide_player;
  std::string hide_score;
};

int Usage(const std::string& problem) {
  std::cerr << "piyorakku-scores: " << problem << "\n" << kUsage;
  return kExitBadCommandLine;
}

// Splits at the last colon, so an IPv6 host keeps its own: "[::1]:8642" gives host "::1" and port
// 8642, the brackets being dropped for make_address. An empty host, as in ":8642", is refused.
// `options` changes only once the whole text has passed.
bool ParseListen(const std::string& text, Options& options) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string port = text.substr(colon + 1);
  // Five digits at most keep stol within range; "70000" passes here and is refused by the check
  // against 65535.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::stol(port);
  if (n > 65535) return false;
  options.host = text.substr(0, colon);
  if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
    options.host = options.host.substr(1, options.host.size() - 2);
  }
  options.port = static_cast<uint16_t>(n);
  return true;
}

server::HttpServer* g_server = nullptr;

extern "C" void StopOnSignal(int) {
  if (g_server) g_server->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves `i` on to the value it returns, so the loop does not read the value as an option. Null
    // when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitServed;
    }
    // Every option tested below takes a value, so it is fetched once here; one without a value has
    // to be handled above this line, as --help is.
    const char* v = value();
    if (v == nullptr) return Usage(arg + " needs a value");
    if (arg == "--listen") {
      if (!ParseListen(v, options)) return Usage("--listen takes HOST:PORT, not '" + std::string(v) + "'");
    } else if (arg == "--db") {
      options.db = v;
    } else if (arg == "--secret-file") {
      options.secret_file = v;
    } else if (arg == "--allow-origin") {
      options.allow_origin = v;
    } else if (arg == "--refused-words") {
      options.refused_words = v;
    } else if (arg == "--rate-limit") {
      const std::string n = v;
      // A minus sign is no digit, so negative numbers are refused too. Six digits, at most 999999,
      // always fit stoi.
      if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos) {
        return Usage("--rate-limit takes a whole number of requests a minute, 0 for no limit");
      }
      options.rate_limit = std::stoi(n);
    } else if (arg == "--hide-player") {
      options.hide_player = v;
    } else if (arg == "--hide-score") {
      options.hide_score = v;
    } else {
      return Usage("unknown option '" + arg + "'");
    }
  }

  try {
    // Opened before the modes part, as hiding and serving both need it.
    const std::unique_ptr<server::ScoreStore> store = server::OpenStore(options.db);
    // The hide options work on the store alone: no secret is loaded or made and no port is opened,
    // so this mode does not need the serving address to be free.
    if (!options.hide_player.empty() || !options.hide_score.empty()) {
      bool hidden = false;
      if (!options.hide_player.empty()) hidden = store->HidePlayer(options.hide_player);
      if (!options.hide_score.empty()) {
        // Eighteen digits at most, 999999999999999999, stay below the int64_t limit of about 9.2 *
        // 10^18, so stoll cannot overflow.
        if (options.hide_score.find_first_not_of("0123456789") != std::string::npos || options.hide_score.size() > 18) {
          return Usage("--hide-score takes a round's id, a whole number");
        }
        // HideScore stands before the || so that it runs even when the player was already hidden;
        // the other way round it would be skipped.
        hidden = store->HideScore(std::stoll(options.hide_score)) || hidden;
      }
      std::cout << (hidden ? "hidden\n" : "nothing to hide\n");
      // Finding nothing to hide counts as a failure, so a script can tell a mistyped id from the
      // exit status.
      return hidden ? kExitServed : kExitFailed;
    }
    // An unreadable word file throws here, so the server ends with an error before it listens
    // rather than run without the words.
    server::NameRules names =
        options.refused_words.empty() ? server::NameRules() : server::NameRules::FromFile(options.refused_words);
    server::ScoresApi api(*store, server::TicketSigner(server::LoadOrMakeSecret(options.secret_file)), std::move(names),
                          server::WallClockMs, options.rate_limit);
    // Declared after the API, to which it keeps a reference, so it is destroyed first.
    server::HttpServer http(api, {options.host, options.port, options.allow_origin});
    g_server = &http;
    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Prints http.Port() rather than the option, so port 0 shows the port really in use.
    std::cerr << "piyorakku-scores: listening on " << options.host << ":" << http.Port() << ", scores in "
              << options.db << "\n";
    // hardware_concurrency may return 0 when the count is unknown; the minimum of two keeps one
    // slow API call from holding up every connection.
    http.Run(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    g_server = nullptr;
  } catch (const std::exception& e) {
    // Failures to open the store, read a file or listen arrive here as exceptions whose text names
    // the cause.
    std::cerr << "piyorakku-scores: " << e.what() << "\n";
    return kExitFailed;
  }
  return kExitServed;
}
