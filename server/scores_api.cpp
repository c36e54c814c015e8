/*
 * Turns a request into an answer: Handle splits the target, picks a handler by path and method,
 * and makes a 503 of an unavailable store. A ticket is issued first and carries the seed its round
 * must start from. The round sent back is checked against that ticket, played again from its
 * replay, and ranked by the figures the replay produced rather than those it claimed. The handlers
 * share the store, the signer and separate rate limits for tickets and rounds.
 */
#include "server/scores_api.h"

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "world/replay.h"
#include "world/replay_player.h"
#include "world/round.h"

namespace server {

namespace json = boost::json;

namespace {

constexpr int kDefaultTop = 10;
// ReadBoard's error messages spell out these limits, so change both together. QueryNumber takes at
// most four digits, so a limit above 9999 could not be asked for in full.
constexpr int kMostTop = 100;
constexpr int kDefaultAround = 5;
constexpr int kMostAround = 50;
// The clocks of the page and the server round a round's length differently.
constexpr int64_t kRoundLengthSlackMs = 1000;

ApiAnswer Json(int status, const json::value& value) { return {status, json::serialize(value)}; }
ApiAnswer Refuse(int status, const std::string& why) { return Json(status, json::object{{"error", why}}); }
// The wait is given twice: in the message for a person, and in retry_after_s as a number for
// whatever sends the answer on.
ApiAnswer TooMany(int64_t retry_after_s) {
  ApiAnswer answer = Refuse(429, "too many requests; try again in " + std::to_string(retry_after_s) + " s");
  answer.retry_after_s = retry_after_s;
  return answer;
}

// A strict base64 decoder: the standard alphabet, padding as it must be.
std::optional<std::string> FromBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty text passes and decodes to an empty string, which differs from the empty optional that
  // means malformed.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded. An '=' in any other place reaches value(), which gives -1
    // and refuses the text.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    // One '=' counted in the third place means the fourth is not padding, as in "TQ=x".
    if (pad == 1 && text[i + 2] == '=') return std::nullopt;
    uint32_t group = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      const int v = value(text[i + static_cast<std::size_t>(k)]);
      if (v < 0) return std::nullopt;
      // The first character lands in the top six of 24 bits. "TWE=" gives 19, 22 and 4, so group
      // is 0x4D6100; with pad 1 the bytes 0x4D and 0x61 go out, "Ma".
      group |= static_cast<uint32_t>(v) << (18 - 6 * k);
    }
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

// Drops the milliseconds: 1500 gives "1970-01-01T00:00:01Z". gmtime_r fills the caller's own tm,
// so threads answering at once share no buffer.
std::string IsoTime(int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A string field of a JSON object, or empty when missing or not a string.
std::optional<std::string> StringField(const json::object& object, std::string_view key) {
  const json::value* v = object.if_contains(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

// With an error_code, malformed text is reported rather than thrown. Valid JSON that is not an
// object, such as an array, is refused the same way.
std::optional<json::object> ParseObject(const std::string& body) {
  boost::system::error_code error;
  json::value value = json::parse(body, error);
  if (error || !value.is_object()) return std::nullopt;
  return std::move(value.as_object());
}

std::optional<Board> BoardNamed(std::string_view name) {
  if (name == "all") return Board::All;
  if (name == "week") return Board::Week;
  if (name == "day") return Board::Day;
  return std::nullopt;
}

// The value of `key` in a query "a=1&b=2", as a whole number from `low` to
// `high`; `fallback` when absent, empty when malformed or out of range.
std::optional<int> QueryNumber(std::string_view query, std::string_view key, int fallback, int low, int high) {
  // Without a further '&', end is the query's size and from becomes one more, which ends the loop.
  for (std::size_t from = 0; from <= query.size();) {
    const std::size_t end = std::min(query.find('&', from), query.size());
    const std::string_view pair = query.substr(from, end - from);
    // Comparing the '=' too keeps "topic=5" from matching "top". The first match decides; later
    // ones are not read.
    if (pair.substr(0, key.size() + 1) == std::string(key) + "=") {
      const std::string_view digits = pair.substr(key.size() + 1);
      // Four digits at most keep stoi within int. Signs and spaces are refused, and "top=" is
      // malformed rather than absent.
      if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
      }
      const int n = std::stoi(std::string(digits));
      if (n < low || n > high) return std::nullopt;
      return n;
    }
    from = end + 1;
  }
  return fallback;
}

// The player ids in the entries are left out, so a board's readers see names only.
json::value EntriesJson(const std::vector<BoardEntry>& entries) {
  json::array list;
  for (const BoardEntry& e : entries) {
    list.push_back(json::object{{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"combo", e.combo},
                                {"chain", e.chain}, {"id", e.id}, {"when", IsoTime(e.when_ms)}});
  }
  return json::object{{"entries", std::move(list)}};
}

// Skips the first character, the leading slash. A trailing slash adds an empty part:
// "/api/tickets/" gives "api", "tickets" and "", three parts, and so matches no route in Handle.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t from = 1; from <= path.size();) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    parts.emplace_back(path.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

}  // namespace

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The store is held by reference and must outlive this object. Each limit keeps its own counts, so
// asking for tickets does not use up a player's rounds.
ScoresApi::ScoresApi(ScoreStore& store, TicketSigner signer, NameRules names, std::function<int64_t()> now_ms,
                     int requests_per_minute)
    : store_(store),
      signer_(std::move(signer)),
      names_(std::move(names)),
      now_ms_(std::move(now_ms)),
      tickets_by_address_(requests_per_minute),
      tickets_by_player_(requests_per_minute),
      scores_by_address_(requests_per_minute),
      scores_by_player_(requests_per_minute) {}

ApiAnswer ScoresApi::Handle(const ApiRequest& request) {
  const std::size_t question = request.target.find('?');
  const std::string path = request.target.substr(0, question);
  const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);
  const std::vector<std::string> parts = SplitPath(path);
  // From here parts[0] and parts[1] exist; each route below checks the count before a handler
  // reads further parts.
  if (parts.size() < 2 || parts[0] != "api") return Refuse(404, "no such path: " + path);
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  // A known path with the wrong method answers 405; a path of another shape falls through to the
  // 404 at the end.
  try {
    if (parts[1] == "tickets" && parts.size() == 2) {
      return post ? IssueTicket(request) : Refuse(405, "tickets are asked for with POST");
    }
    if (parts[1] == "scores" && parts.size() == 2) {
      return post ? SubmitScore(request) : Refuse(405, "rounds are sent with POST");
    }
    if (parts[1] == "boards" && (parts.size() == 3 || (parts.size() == 5 && parts[3] == "around"))) {
      return get ? ReadBoard(path, query) : Refuse(405, "boards are read with GET");
    }
    if (parts[1] == "replays" && parts.size() == 3) {
      return get ? ReadReplay(parts[2]) : Refuse(405, "replays are read with GET");
    }
  } catch (const StoreUnavailable& e) {
    return Refuse(503, std::string("the scores database is unavailable: ") + e.what());
  }
  return Refuse(404, "no such path: " + path);
}

ApiAnswer ScoresApi::IssueTicket(const ApiRequest& request) {
  const std::optional<json::object> body = ParseObject(request.body);
  if (!body) return Refuse(400, "the body is not a JSON object");
  const std::optional<std::string> player = StringField(*body, "player");
  if (!player || !IsPlayerId(*player)) return Refuse(400, "\"player\" must be 1 to 64 of A-Z a-z 0-9 _ -");
  const int64_t now = now_ms_();
  // Take returns 0, which is false here, when the request may go on. The address comes first, so a
  // request it refuses is not counted against the player; one the player's limit refuses has
  // already counted for the address.
  if (const int64_t wait = tickets_by_address_.Take(request.address, now)) return TooMany(wait);
  if (const int64_t wait = tickets_by_player_.Take(*player, now)) return TooMany(wait);
  // Issue fills the ticket as well as returning its text, so the answer can give the seed and the
  // expiry, here in Unix seconds.
  Ticket ticket;
  const std::string text = signer_.Issue(now, &ticket);
  return Json(201, json::object{{"ticket", text},
                                {"seed", ticket.seed},
                                {"expires", (ticket.issued_ms + kTicketLifetimeMs) / 1000}});
}

// Runs the cheap checks before the replay is played, and stores nothing until all have passed. A
// refusal before Add leaves the ticket unused, so it can be sent again until it expires.
ApiAnswer ScoresApi::SubmitScore(const ApiRequest& request) {
  const std::optional<json::object> body = ParseObject(request.body);
  if (!body) return Refuse(400, "the body is not a JSON object");
  const std::optional<std::string> ticket_text = StringField(*body, "ticket");
  const std::optional<std::string> player = StringField(*body, "player");
  const std::optional<std::string> name = StringField(*body, "name");
  const std::optional<std::string> replay_text = StringField(*body, "replay");
  if (!ticket_text || !player || !name || !replay_text) {
    return Refuse(400, "a round is sent as {\"ticket\", \"player\", \"name\", \"replay\"}, each a string");
  }
  if (!IsPlayerId(*player)) return Refuse(400, "\"player\" must be 1 to 64 of A-Z a-z 0-9 _ -");
  // One reading of the clock serves the whole call. The round is stored and ranked at the same
  // moment, so it counts for today's board even when verifying runs past midnight.
  const int64_t now = now_ms_();
  if (const int64_t wait = scores_by_address_.Take(request.address, now)) return TooMany(wait);
  if (const int64_t wait = scores_by_player_.Take(*player, now)) return TooMany(wait);
  std::string why;
  const std::optional<std::string> shown_name = names_.Check(*name, why);
  if (!shown_name) return Refuse(400, why);

  Ticket ticket;
  try {
    ticket = signer_.Check(*ticket_text);
  } catch (const BadTicket& e) {
    return Refuse(400, e.what());
  }
  // The lifetime's end is exclusive: at exactly issued_ms + kTicketLifetimeMs the ticket is
  // expired.
  if (now >= ticket.issued_ms + kTicketLifetimeMs) return Refuse(410, "the ticket expired");

  const std::optional<std::string> bytes = FromBase64(*replay_text);
  if (!bytes) return Refuse(400, "\"replay\" is not base64");
  world::Replay replay;
  try {
    replay = world::DecodeReplay(*bytes);
  } catch (const world::ReplayError& e) {
    return Refuse(400, std::string("the replay cannot be read: ") + e.what());
  }
  if (replay.rules_version != world::kRulesVersion) return Refuse(422, world::OtherRulesMessage(replay.rules_version));
  // Ties the round to its ticket; without this, a round played from any other seed could be ranked
  // with it.
  if (!world::StartsFromSeed(replay.start, ticket.seed)) return Refuse(422, "the round did not start from the ticket's seed");
  // The ticket must be at least as old as the claimed length less the slack. A claim of 90 s needs
  // 89000 ms: a round arriving after 88500 ms is refused.
  const int64_t lasted_ms = int64_t{replay.claimed.seconds} * 1000 - kRoundLengthSlackMs;
  if (now - ticket.issued_ms < lasted_ms) {
    return Refuse(422, "the round came " + std::to_string((now - ticket.issued_ms) / 1000) +
                           " s after its ticket, sooner than its " + std::to_string(replay.claimed.seconds) +
                           " s could be played");
  }
  world::ReplayVerdict verdict;
  {
    // Held for the verification alone, so other requests can be parsed, checked and stored
    // meanwhile.
    std::lock_guard<std::mutex> lock(verifying_);
    verdict = world::VerifyReplay(replay);
  }
  if (!verdict.problems.empty()) {
    std::string problems;
    for (const std::string& problem : verdict.problems) problems += (problems.empty() ? "" : "; ") + problem;
    return Refuse(422, "the replay does not verify: " + problems);
  }

  // The values follow the order of NewScore's fields, so a field moved there must move here. The
  // replay is kept as decoded bytes, which ReadReplay later sends unchanged.
  NewScore score{ticket.id, *player, *shown_name, verdict.found.score, verdict.found.best_combo,
                 verdict.found.chains, now, *bytes};
  int64_t id = 0;
  try {
    // The store decides whether the ticket is used, within its transaction, so of two rounds sent
    // at once with one ticket only one is ranked and the other gets 409.
    id = store_.Add(score);
  } catch (const TicketUsed&) {
    return Refuse(409, "the ticket ranked a round already");
  }
  const Ranks ranks = store_.RankOf(id, now);
  return Json(201, json::object{{"score", score.score},
                                {"rank", json::object{{"all", ranks.all}, {"week", ranks.week}, {"day", ranks.day}}},
                                {"id", id}});
}

// Relies on Handle having let through only three or five parts, so parts[2], and parts[4] for a
// player's lines, exist.
ApiAnswer ScoresApi::ReadBoard(const std::string& path, const std::string& query) {
  const std::vector<std::string> parts = SplitPath(path);
  const std::optional<Board> board = BoardNamed(parts[2]);
  if (!board) return Refuse(404, "no board \"" + parts[2] + "\": the boards are all, week and day");
  const int64_t now = now_ms_();
  if (parts.size() == 3) {
    const std::optional<int> top = QueryNumber(query, "top", kDefaultTop, 1, kMostTop);
    if (!top) return Refuse(400, "top must be a whole number from 1 to 100");
    return Json(200, EntriesJson(store_.Top(*board, now, *top)));
  }
  if (!IsPlayerId(parts[4])) return Refuse(400, "a player id is 1 to 64 of A-Z a-z 0-9 _ -");
  const std::optional<int> n = QueryNumber(query, "n", kDefaultAround, 0, kMostAround);
  if (!n) return Refuse(400, "n must be a whole number from 0 to 50");
  // With n at 0 this is the player's own line alone. A player without a line gets 200 and an empty
  // list, not 404.
  return Json(200, EntriesJson(store_.Around(*board, now, parts[4], *n)));
}

ApiAnswer ScoresApi::ReadReplay(const std::string& id_text) {
  // Eighteen digits fit in int64_t, so stoll cannot overflow. Text that is no number gets the same
  // 404 status as a round that does not exist.
  if (id_text.empty() || id_text.size() > 18 || id_text.find_first_not_of("0123456789") != std::string::npos) {
    return Refuse(404, "no round \"" + id_text + "\"");
  }
  const std::optional<std::string> replay = store_.Replay(std::stoll(id_text));
  if (!replay) return Refuse(404, "no round " + id_text);
  return {200, *replay, "application/octet-stream"};
}

}  // namespace server
