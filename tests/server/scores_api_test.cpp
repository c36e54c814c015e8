// The scores server over real HTTP on 127.0.0.1 with a real SQLite file: a
// ticket, a round sent on it and ranked, the boards and the replay, and
// every refusal with its status and reason.
#include "server/scores_api.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/score_store.h"
#include "server/tickets.h"
#include "support/http_client.h"
#include "support/ranked_round.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"
#include "world/replay.h"
#include "world/round.h"

namespace {

namespace json = boost::json;
using support::HttpReply;
using support::HttpRequest;

// Mid-week noon suits the board test: two days on is still the same week, five days on is Monday.
// The expected `when` text also relies on the clock starting at exactly 12:00:00.
constexpr int64_t kWednesdayNoonMs = 1797422400000;  // 2026-12-16 12:00 UTC
// Shared by the served API and the signer in the refusals test, so a ticket that test issues
// itself passes the signature check.
const std::string kSecret(64, 'k');
constexpr int64_t kDeadlineMs = 500;


// A body that is not JSON, or whose top value is not an object, throws here and so fails the test
// that asked.
json::object Object(const std::string& body) { return json::parse(body).as_object(); }

// One throw-away PostgreSQL cluster for the whole program, a database a test.
support::PostgresCluster& Cluster() {
  // Built on the first call and kept until the program exits. Only the PostgreSQL branch of SetUp
  // asks for it, so a run filtered to the SQLite cases builds no cluster.
  static support::PostgresCluster cluster;
  return cluster;
}

// Every case runs on an SQLite file and on a PostgreSQL database.
class ScoresApiTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "postgresql") {
      // GTEST_SKIP returns from SetUp at once: the test body does not run and http_ stays null,
      // but TearDown still runs.
      if (!Cluster().Available()) GTEST_SKIP() << "no PostgreSQL here: " << Cluster().Reason();
      // Static, so it counts on from test to test: api_1, then api_2. No test meets another's rows
      // in the shared cluster.
      static int databases = 0;
      store_ = server::OpenStore(Cluster().CreateDatabase("api_" + std::to_string(++databases)));
    } else {
      store_ = server::OpenStore((folder_.Path() / "scores.sqlite").string());
    }
    Serve(server::kDefaultRequestsPerMinute);
  }
  void TearDown() override {
    // Null after a skipped SetUp and on the first Serve, when there is no server to stop.
    if (!http_) return;
    // Stop comes before join because the thread ends only when Run returns. A thread still
    // joinable when it is destroyed or assigned over would end the whole program through
    // std::terminate.
    http_->Stop();
    serving_.join();
  }

  // Serves the store with this rate limit, in place of the server before.
  void Serve(int requests_per_minute) {
    // The old thread uses api_ and http_, so it is joined before either is replaced. store_ stays,
    // so rounds already ranked are still there under the new limit.
    TearDown();
    // The API gets a clock to call, not a fixed time: a test moves the server's time by adding to
    // now_ms, without sleeping.
    api_ = std::make_unique<server::ScoresApi>(*store_, server::TicketSigner(kSecret), server::NameRules({"badword"}),
                                               [this] { return now_ms.load(); }, requests_per_minute);
    // Half a second to send a request: a slow client is cut off soon.
    http_ = std::make_unique<server::HttpServer>(*api_,
                                                 server::HttpOptions{"127.0.0.1", 0, "https://piyo.example", kDeadlineMs});
    // Port 0 in the options lets the system pick a free port. The helpers ask http_->Port() for it
    // without waiting for this thread, so it must be settled once the constructor returns.
    serving_ = std::thread([this] { http_->Run(2); });
  }

  HttpReply Get(const std::string& target) { return HttpRequest(http_->Port(), "GET", target); }
  HttpReply Post(const std::string& target, const std::string& body) {
    return HttpRequest(http_->Port(), "POST", target, body, {{"Content-Type", "application/json"}});
  }

  // A ticket for `player`: its text and seed.
  std::pair<std::string, uint32_t> Ticket(const std::string& player = "player-1") {
    // The player is pasted into the JSON text as it is, so it must hold no quote or backslash.
    // Submission serializes its fields and can carry any name.
    const HttpReply reply = Post("/api/tickets", "{\"player\":\"" + player + "\"}");
    EXPECT_EQ(reply.status, 201) << reply.body;
    const json::object answer = Object(reply.body);
    // The answer gives whole seconds while the clock runs in milliseconds, so the division drops
    // the remainder just as the server must.
    EXPECT_EQ(answer.at("expires").as_int64(), (now_ms.load() + server::kTicketLifetimeMs) / 1000);
    return {std::string(answer.at("ticket").as_string()), static_cast<uint32_t>(answer.at("seed").to_number<int64_t>())};
  }

  std::string Submission(const std::string& ticket, const std::string& replay_bytes, const std::string& player = "player-1",
                         const std::string& name = "ぴよ") {
    return json::serialize(json::object{{"ticket", ticket}, {"player", player}, {"name", name}, {"replay", support::Base64(replay_bytes)}});
  }

  // Plays a round on a fresh ticket and sends it once the round's time has passed.
  HttpReply SendRound(const std::string& player, const std::string& name, int jump_every) {
    // The ticket comes first because its seed decides the round that is played.
    const auto [ticket, seed] = Ticket(player);
    const world::Replay replay = support::PlayRoundOnSeed(seed, jump_every);
    // Without this step the server would refuse the round as sent too soon. A round of 95 seconds
    // moves the clock 95,000 ms, and the clock stays there for whatever the test does next.
    now_ms += int64_t{replay.claimed.seconds} * 1000;
    return Post("/api/scores", Submission(ticket, world::EncodeReplay(replay), player, name));
  }

  // Atomic because the server's thread reads it through the API's clock while the test thread
  // moves it.
  std::atomic<int64_t> now_ms{kWednesdayNoonMs};
  // Members are destroyed from the last up, and the order matters: the HTTP server goes before the
  // API it was given, the API before the store, and the store before the folder holding its SQLite
  // file.
  support::TempFolder folder_{"piyo-scores"};
  std::unique_ptr<server::ScoreStore> store_;
  std::unique_ptr<server::ScoresApi> api_;
  std::unique_ptr<server::HttpServer> http_;
  std::thread serving_;
};

TEST_P(ScoresApiTest, ARoundOnATicketIsRankedShownAndWatchable) {
  const auto [ticket, seed] = Ticket();
  const world::Replay replay = support::PlayRoundOnSeed(seed, 4);
  ASSERT_GT(replay.claimed.score, 0);
  // Kept to the end of the test, where the download must match these bytes exactly and not merely
  // decode to the same round.
  const std::string bytes = world::EncodeReplay(replay);
  now_ms += int64_t{replay.claimed.seconds} * 1000;

  // The name is sent decomposed: a plain e followed by the combining accent U+0301. The board must
  // show the single character U+00E9, bytes c3 a9.
  const HttpReply sent = Post("/api/scores", Submission(ticket, bytes, "player-1", "Cafe\xcc\x81"));
  ASSERT_EQ(sent.status, 201) << sent.body;
  const json::object answer = Object(sent.body);
  EXPECT_EQ(answer.at("score").as_int64(), replay.claimed.score);
  // Each test starts on an empty store, so a lone round is first on all three boards.
  EXPECT_EQ(answer.at("rank").as_object(), (json::object{{"all", 1}, {"week", 1}, {"day", 1}}));
  const int64_t id = answer.at("id").as_int64();

  const HttpReply board = Get("/api/boards/all?top=5");
  ASSERT_EQ(board.status, 200) << board.body;
  const json::array entries = Object(board.body).at("entries").as_array();
  ASSERT_EQ(entries.size(), 1u);
  const json::object& entry = entries[0].as_object();
  EXPECT_EQ(entry.at("rank").as_int64(), 1);
  EXPECT_EQ(entry.at("name").as_string(), "Caf\xc3\xa9") << "the name as NFC";
  EXPECT_EQ(entry.at("score").as_int64(), replay.claimed.score);
  EXPECT_EQ(entry.at("combo").as_int64(), replay.claimed.best_combo);
  EXPECT_EQ(entry.at("chain").as_int64(), replay.claimed.chains);
  EXPECT_EQ(entry.at("id").as_int64(), id);
  char when[32];
  // Nothing but the round's own length has moved the clock since noon, so a 95-second round reads
  // 12:01:35. The format holds for rounds shorter than an hour.
  std::snprintf(when, sizeof when, "2026-12-16T12:%02u:%02uZ", replay.claimed.seconds / 60, replay.claimed.seconds % 60);
  EXPECT_EQ(entry.at("when").as_string(), when);
  // With one player, the lines around them are the whole board. The bodies are compared as text,
  // so neither may name its board or its query.
  EXPECT_EQ(Get("/api/boards/day/around/player-1?n=2").body, board.body);

  const HttpReply watched = Get("/api/replays/" + std::to_string(id));
  EXPECT_EQ(watched.status, 200);
  EXPECT_EQ(watched.headers.at("content-type"), "application/octet-stream");
  EXPECT_EQ(watched.body, bytes);
}

TEST_P(ScoresApiTest, BoardsRankEachPlayersBestAndTheWeekAndDayEnd) {
  ASSERT_EQ(SendRound("alice", "Alice", 0).status, 201);  // lost at once: 0 points
  ASSERT_EQ(SendRound("bob", "Bob", 4).status, 201);
  const HttpReply better = SendRound("alice", "Alice", 3);
  ASSERT_EQ(better.status, 201) << better.body;
  const json::array all = Object(Get("/api/boards/all").body).at("entries").as_array();
  // Alice sent two rounds and Bob one. Three lines here would mean that her 0-point round was
  // listed beside her better one.
  ASSERT_EQ(all.size(), 2u) << "one line a player";
  EXPECT_EQ(all[0].as_object().at("rank").as_int64(), 1);
  EXPECT_EQ(all[1].as_object().at("rank").as_int64(), 2);
  // Which player does better depends on the seeds drawn, so only the order of the scores is
  // checked and not whose line is first.
  EXPECT_GE(all[0].as_object().at("score").as_int64(), all[1].as_object().at("score").as_int64());

  // Two days later: today's board is empty, the week's holds both.
  now_ms += 2 * 24 * 3600 * 1000;
  // Wednesday noon plus two days is Friday, a new day in the same week.
  EXPECT_EQ(Object(Get("/api/boards/day").body).at("entries").as_array().size(), 0u);
  EXPECT_EQ(Object(Get("/api/boards/week").body).at("entries").as_array().size(), 2u);
  // Monday: a new week.
  now_ms += 3 * 24 * 3600 * 1000;
  // The week's board is empty while the full one keeps both lines: the shorter boards select by
  // time, and no round is deleted when they turn over.
  EXPECT_EQ(Object(Get("/api/boards/week").body).at("entries").as_array().size(), 0u);
  EXPECT_EQ(Object(Get("/api/boards/all").body).at("entries").as_array().size(), 2u);
}

TEST_P(ScoresApiTest, RefusalsSayWhyWithTheirStatus) {
  // Named apart, not bound: the cases' lambdas capture them.
  const std::pair<std::string, uint32_t> issued = Ticket();
  const std::string ticket = issued.first;
  const world::Replay replay = support::PlayRoundOnSeed(issued.second, 4);
  const std::string good = world::EncodeReplay(replay);
  world::Replay tampered = replay;
  // Only the claim changes. The recorded play still yields the true score, so the server can catch
  // this only by playing the round again.
  tampered.claimed.score += 1000;
  std::string other_rules = good;
  // Byte 10 is where the server reads the rules version, as the expected reason shows. A change to
  // the replay's layout would make this line damage something else.
  other_rules[10] = 9;
  // A valid round, but played on a second ticket's seed and then sent with the first ticket.
  const world::Replay other_round = support::PlayRoundOnSeed(Ticket().second, 4);
  const server::TicketSigner forger(std::string(64, 'f'));
  const std::string forged = forger.Issue(now_ms.load());
  const server::TicketSigner signer(kSecret);
  // Signed with the server's own secret and one millisecond past its lifetime, so age is the only
  // ground for refusing it.
  const std::string expired = signer.Issue(now_ms.load() - server::kTicketLifetimeMs - 1);

  struct Case {
    const char* what;
    // Held as a function so that the request goes out when the loop reaches its row, not while the
    // table is being built.
    std::function<HttpReply()> send;
    int status;
    std::string reason;
  };
  // No row moves the clock, which is what makes the good round "too soon" here. No refusal may use
  // up the ticket either, since it must still rank a round after the loop. The long name is 13
  // kana, one over the limit, which counts characters and not bytes. The refused word matches
  // inside a longer one and whatever its case.
  const std::vector<Case> cases = {
      {"not JSON", [&] { return Post("/api/scores", "{oops"); }, 400, "the body is not a JSON object"},
      {"a field missing", [&] { return Post("/api/scores", "{\"ticket\":\"x\"}"); }, 400, "each a string"},
      {"a bad player", [&] { return Post("/api/scores", Submission(ticket, good, "pl ayer")); }, 400, "must be 1 to 64 of A-Z a-z 0-9 _ -"},
      {"an empty name", [&] { return Post("/api/scores", Submission(ticket, good, "p", "")); }, 400, "1 to 12 characters"},
      {"a long name", [&] { return Post("/api/scores", Submission(ticket, good, "p", "ぴよぴよぴよぴよぴよぴよぴ")); }, 400, "1 to 12 characters"},
      {"a control character", [&] { return Post("/api/scores", Submission(ticket, good, "p", "a\x1b[2Jb")); }, 400, "control character"},
      {"a refused word", [&] { return Post("/api/scores", Submission(ticket, good, "p", "xBadWordx")); }, 400, "refuses"},
      {"a forged ticket", [&] { return Post("/api/scores", Submission(forged, good)); }, 400, "not one this server signed"},
      {"a garbled ticket", [&] { return Post("/api/scores", Submission("1.2.3", good)); }, 400, "the ticket is malformed"},
      {"an expired ticket", [&] { return Post("/api/scores", Submission(expired, good)); }, 410, "the ticket expired"},
      {"not base64", [&] { return Post("/api/scores", json::serialize(json::object{{"ticket", ticket}, {"player", "p"}, {"name", "n"}, {"replay", "@@@@"}})); }, 400, "not base64"},
      {"no replay", [&] { return Post("/api/scores", Submission(ticket, "hello")); }, 400, "the replay cannot be read: not a replay file"},
      {"other rules", [&] { return Post("/api/scores", Submission(ticket, other_rules)); }, 422, "recorded under rules version 9"},
      {"another seed", [&] { return Post("/api/scores", Submission(ticket, world::EncodeReplay(other_round))); }, 422, "did not start from the ticket's seed"},
      {"too soon", [&] { return Post("/api/scores", Submission(ticket, good)); }, 422, "sooner than its"},
      {"too large", [&] { return Post("/api/scores", std::string(server::kMaxBodyBytes + 1, ' ')); }, 413, "larger than 96 KiB"},
      {"no such path", [&] { return Get("/api/nothing"); }, 404, "no such path: /api/nothing"},
      {"no such board", [&] { return Get("/api/boards/year"); }, 404, "the boards are all, week and day"},
      {"no such round", [&] { return Get("/api/replays/999"); }, 404, "no round 999"},
      {"a bad top", [&] { return Get("/api/boards/all?top=0"); }, 400, "top must be"},
      {"a bad n", [&] { return Get("/api/boards/all/around/p?n=51"); }, 400, "n must be"},
      {"another method", [&] { return Get("/api/tickets"); }, 405, "with POST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply reply = c.send();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_NE(reply.body.find(c.reason), std::string::npos) << reply.body;
    // Holds for refusals of every kind, the oversized body and the unknown path included, so a
    // client can always read the reason from one place.
    EXPECT_TRUE(json::parse(reply.body).as_object().contains("error")) << reply.body;
  }

  // Once the round's time has passed: a tampered claim, then the true round once.
  now_ms += int64_t{replay.claimed.seconds} * 1000;
  // The false claim goes first on purpose: if a failed check spent the ticket, the true round
  // after it would get 409 instead of 201.
  const HttpReply lie = Post("/api/scores", Submission(ticket, world::EncodeReplay(tampered)));
  EXPECT_EQ(lie.status, 422);
  EXPECT_NE(lie.body.find("the replay does not verify: score: claimed"), std::string::npos) << lie.body;
  EXPECT_EQ(Post("/api/scores", Submission(ticket, good)).status, 201);
  const HttpReply again = Post("/api/scores", Submission(ticket, good));
  EXPECT_EQ(again.status, 409);
  EXPECT_NE(again.body.find("the ticket ranked a round already"), std::string::npos) << again.body;
}

TEST_P(ScoresApiTest, TooManyTicketsWaitTheirMinute) {
  int refused = 0;
  HttpReply last;
  for (int i = 0; i < 35; ++i) {
    last = Post("/api/tickets", "{\"player\":\"eager\"}");
    refused += last.status == 429;
  }
  // The clock stands still, so all 35 requests fall in one minute: 30 pass and 5 do not. A new
  // default limit needs new numbers here.
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(last.headers["retry-after"], "60");
  now_ms += 60'000;
  EXPECT_EQ(Post("/api/tickets", "{\"player\":\"eager\"}").status, 201);
}

TEST_P(ScoresApiTest, TheOperatorSetsTheRateLimitOrLiftsIt) {
  constexpr int kFew = 2;
  // Refused for its ticket before the replay matters, so this body can be sent again and again
  // without playing a round.
  const std::string unsigned_round = Submission("not-a-ticket", "", "eager");
  Serve(kFew);
  for (int i = 0; i < kFew; ++i) {
    EXPECT_EQ(Post("/api/tickets", "{\"player\":\"eager\"}").status, 201);
    EXPECT_EQ(Post("/api/scores", unsigned_round).status, 400) << "counted, then refused for its ticket";
  }
  // Two tickets and two rounds went through on a limit of 2, so the two kinds are counted apart.
  // The limit is also checked before the ticket: the same bad round now gets 429 and not 400.
  EXPECT_EQ(Post("/api/tickets", "{\"player\":\"eager\"}").status, 429);
  EXPECT_EQ(Post("/api/scores", unsigned_round).status, 429);

  Serve(0);
  // A limit of 0 means none. The loop runs twice the default plus one, with the clock still, so a
  // server that fell back to its default would fail partway.
  for (int i = 0; i <= 2 * server::kDefaultRequestsPerMinute; ++i) {
    ASSERT_EQ(Post("/api/tickets", "{\"player\":\"eager\"}").status, 201) << "ticket " << i;
    ASSERT_EQ(Post("/api/scores", unsigned_round).status, 400) << "round " << i;
  }
}

TEST_P(ScoresApiTest, ThePagesOriginMayAsk) {
  const HttpReply preflight = HttpRequest(http_->Port(), "OPTIONS", "/api/scores", "",
                                          {{"Origin", "https://piyo.example"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers.at("access-control-allow-origin"), "https://piyo.example");
  EXPECT_EQ(preflight.headers.at("access-control-allow-methods"), "GET, POST");
  // Another origin still gets its answer. It is the missing header that makes a browser keep the
  // answer from that page.
  const HttpReply stranger = HttpRequest(http_->Port(), "GET", "/api/boards/all", "", {{"Origin", "https://elsewhere.example"}});
  EXPECT_EQ(stranger.status, 200);
  EXPECT_EQ(stranger.headers.count("access-control-allow-origin"), 0u);
}

TEST_P(ScoresApiTest, ASlowClientIsCutOffWhileOthersAreServed) {
  // A bare socket, because this test has to send a request that stays unfinished.
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket slow(context);
  slow.connect({boost::asio::ip::make_address("127.0.0.1"), http_->Port()});
  const std::string half = "GET /api/boards/all HTTP/1.1\r\nHost: 127.0.0.1\r\n";  // the head never ends
  boost::asio::write(slow, boost::asio::buffer(half));
  EXPECT_EQ(Get("/api/boards/all").status, 200) << "the slow client holds no one up";
  const auto started = std::chrono::steady_clock::now();
  char byte;
  boost::system::error_code error;
  // Waits until the server closes the connection. End of file with no byte read means it hung up
  // without an answer.
  slow.read_some(boost::asio::buffer(&byte, 1), error);
  EXPECT_EQ(error, boost::asio::error::eof) << error.message();
  // The server's deadline began before `started` was taken, as the other request was served in
  // between. Hence only half of it, 250 of 500 ms, is asked for.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kDeadlineMs / 2));
}

// Runs each case twice. SetUp compares the text with "postgresql" and takes any other value as
// SQLite.
INSTANTIATE_TEST_SUITE_P(Stores, ScoresApiTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
