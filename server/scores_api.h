#pragma once
// The scores server's API (docs/scores-api.md) as requests in and answers
// out, apart from how they travel: the HTTP server hands every request here.
// Any thread; one verification at a time, since a round is played on the
// world's one state.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "server/player_names.h"
#include "server/rate_limits.h"
#include "server/score_store.h"
#include "server/tickets.h"

namespace server {

struct ApiRequest {
  std::string method;   // "GET", "POST", ...
  std::string target;   // the path with its query
  std::string body;
  std::string address;  // the client's address, for its rate limits
};

struct ApiAnswer {
  int status = 200;
  std::string body;  // JSON, or a replay's bytes
  std::string content_type = "application/json";
  int64_t retry_after_s = 0;  // with 429
};

// The largest request body the API takes (a replay is at most 64 KiB, a
// third more in base64).
constexpr std::size_t kMaxBodyBytes = 96 * 1024;

// Tickets, and rounds sent, a minute per address and per player, unless
// the operator says otherwise.
constexpr int kDefaultRequestsPerMinute = 30;

class ScoresApi {
 public:
  // Ranks into `store`, signs with `signer`, checks names by `names`; the
  // time comes from `now_ms` (Unix milliseconds), which tests replace. Each
  // address and each player may ask `requests_per_minute` tickets and send
  // as many rounds a minute (0: no limit, for a benchmark's one address).
  ScoresApi(ScoreStore& store, TicketSigner signer, NameRules names, std::function<int64_t()> now_ms,
            int requests_per_minute = kDefaultRequestsPerMinute);

  ApiAnswer Handle(const ApiRequest& request);

 private:
  ApiAnswer IssueTicket(const ApiRequest& request);
  ApiAnswer SubmitScore(const ApiRequest& request);
  ApiAnswer ReadBoard(const std::string& path, const std::string& query);
  ApiAnswer ReadReplay(const std::string& id);

  ScoreStore& store_;
  TicketSigner signer_;
  NameRules names_;
  std::function<int64_t()> now_ms_;
  RateLimit tickets_by_address_;
  RateLimit tickets_by_player_;
  RateLimit scores_by_address_;
  RateLimit scores_by_player_;
  std::mutex verifying_;  // the world's one state plays one round at a time
};

// Unix milliseconds now.
int64_t WallClockMs();

}  // namespace server
