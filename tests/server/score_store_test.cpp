// The scores server's storage: every case runs on an SQLite file and on a
// PostgreSQL database of a server this program starts, so both rank alike;
// then what only one of them has: the file that cannot be opened, the
// server that cannot be reached or restarts.
#include "server/score_store.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_message.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"

namespace server {

// How a failure shows the store's values.
void PrintTo(const Ranks& ranks, std::ostream* out) {
  *out << "{all " << ranks.all << ", week " << ranks.week << ", day " << ranks.day << "}";
}
void PrintTo(const BoardEntry& line, std::ostream* out) {
  *out << "{rank " << line.rank << ", " << line.name << ", score " << line.score << ", combo " << line.combo
       << ", chain " << line.chain << ", id " << line.id << ", at " << line.when_ms << ", player " << line.player
       << "}";
}

}  // namespace server

namespace {

using server::Board;
using server::BoardEntry;
using server::BoardStart;
using server::NewScore;
using server::Ranks;
using server::StoreUnavailable;
using server::TicketUsed;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int64_t kDay = 86'400'000;
constexpr int64_t kHour = 3'600'000;
// Monday 2024-03-04 00:00:00.000 UTC, and "now": that week's Wednesday noon.
constexpr int64_t kMonday = 1'709'510'400'000;
constexpr int64_t kNow = kMonday + 2 * kDay + 12 * kHour;
constexpr Board kBoards[] = {Board::All, Board::Week, Board::Day};

const char* NameOf(Board board) {
  switch (board) {
    case Board::All: return "All";
    case Board::Week: return "Week";
    case Board::Day: return "Day";
  }
  return "?";
}

// A board as "rank player score" lines: what a failure shows at a glance.
std::vector<std::string> Lines(const std::vector<BoardEntry>& entries) {
  std::vector<std::string> lines;
  for (const BoardEntry& entry : entries) {
    lines.push_back(std::to_string(entry.rank) + " " + entry.player + " " + std::to_string(entry.score));
  }
  return lines;
}

// Replay bytes no text would survive: every byte value, zeros among them.
std::string BinaryReplay() {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i % 256));
  bytes.append(3, '\0');
  return bytes;
}

// The PostgreSQL server of this program, started by the first case that
// needs it and stopped when the program ends.
struct SharedServer {
  std::unique_ptr<support::PostgresCluster> cluster;
  std::string failure;  // why it could not start, though its programs are there
  int databases = 0;
};

SharedServer& Postgres() {
  static SharedServer shared = [] {
    SharedServer server;
    try {
      server.cluster = std::make_unique<support::PostgresCluster>();
    } catch (const std::exception& error) {
      server.failure = error.what();
    }
    return server;
  }();
  return shared;
}

// The running cluster for a case, or a failure or skip in the case. A macro
// so that GTEST_SKIP and ASSERT return from the case itself.
#define REQUIRE_POSTGRES()                                                                 \
  do {                                                                                     \
    ASSERT_TRUE(Postgres().failure.empty()) << Postgres().failure;                         \
    if (!Postgres().cluster->Available()) GTEST_SKIP() << Postgres().cluster->Reason();    \
    if (!Postgres().cluster->Running()) Postgres().cluster->Start();                       \
  } while (false)

// An empty database of its own for a case.
std::string NewDatabase() {
  return Postgres().cluster->CreateDatabase("scores_" + std::to_string(++Postgres().databases));
}

enum class Kind { Sqlite, Postgres };

void PrintTo(Kind kind, std::ostream* out) { *out << (kind == Kind::Sqlite ? "SQLite" : "PostgreSQL"); }

class ScoreStoreTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Postgres) {
      REQUIRE_POSTGRES();
      location_ = NewDatabase();
    } else {
      location_ = (folder_ / "scores.db").string();
    }
    store_ = server::OpenStore(location_);
  }

  std::unique_ptr<server::ScoreStore> Open() const { return server::OpenStore(location_); }

  NewScore Round(const std::string& player, int32_t score, int64_t when_ms, const std::string& name = "") {
    NewScore round;
    round.ticket = "ticket-" + std::to_string(++tickets_);
    round.player = player;
    round.name = name.empty() ? player : name;
    round.score = score;
    round.best_combo = score / 100;
    round.chains = score / 50;
    round.when_ms = when_ms;
    round.replay = "replay of " + round.ticket;
    return round;
  }

  int64_t Add(const std::string& player, int32_t score, int64_t when_ms, const std::string& name = "") {
    return store_->Add(Round(player, score, when_ms, name));
  }

  support::TempFolder folder_{"piyo-scores"};
  std::string location_;
  std::unique_ptr<server::ScoreStore> store_;
  int tickets_ = 0;
};

std::string StoreName(const testing::TestParamInfo<Kind>& store) {
  return store.param == Kind::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Stores, ScoreStoreTest, testing::Values(Kind::Sqlite, Kind::Postgres), StoreName);

TEST(BoardStart, WeeksStartOnMondayAndDaysAtMidnightUtc) {
  struct Case {
    const char* when;
    int64_t now_ms;
    int64_t week;
    int64_t day;
  };
  const Case cases[] = {
      {"Monday 00:00:00.000", kMonday, kMonday, kMonday},
      {"the Sunday before, 23:59:59.999", kMonday - 1, kMonday - 7 * kDay, kMonday - kDay},
      {"Wednesday noon", kNow, kMonday, kMonday + 2 * kDay},
      {"Sunday 23:59:59.999", kMonday + 7 * kDay - 1, kMonday, kMonday + 6 * kDay},
      {"the next Monday 00:00:00.000", kMonday + 7 * kDay, kMonday + 7 * kDay, kMonday + 7 * kDay},
      {"the epoch, a Thursday", 0, -3 * kDay, 0},
      {"the millisecond before the epoch", -1, -3 * kDay, -kDay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(BoardStart(Board::All, c.now_ms), 0);
    EXPECT_EQ(BoardStart(Board::Week, c.now_ms), c.week);
    EXPECT_EQ(BoardStart(Board::Day, c.now_ms), c.day);
  }
}

TEST_P(ScoreStoreTest, EachPlayerRanksOnceByTheirBestRoundAndEqualScoresShareARank) {
  const int64_t today = kMonday + 2 * kDay;
  const int64_t ann_first = Add("ann", 500, today + 1, "Ann");
  const int64_t ann_best = Add("ann", 800, today + 2, "Annie");
  const int64_t ann_again = Add("ann", 800, today + 3, "Ann");  // as good, later: not her line
  const int64_t bob = Add("bob", 800, today + 4);
  const int64_t cat = Add("cat", 300, today + 5);
  const int64_t dan_best = Add("dan", 700, today + 6);
  const int64_t dan_worse = Add("dan", 100, today + 7);
  const int64_t eve = Add("eve", 300, today + 8);

  // The rounds are today's: every board is the same.
  for (const Board board : kBoards) {
    SCOPED_TRACE(NameOf(board));
    const auto top = store_->Top(board, kNow, 10);
    EXPECT_THAT(Lines(top), ElementsAre("1 ann 800", "1 bob 800", "3 dan 700", "4 cat 300", "4 eve 300"));
    // The line is the best round's, with the name given with it.
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0], (BoardEntry{1, "Annie", 800, 8, 16, ann_best, today + 2, "ann"}));
    EXPECT_EQ(top[4], (BoardEntry{4, "eve", 300, 3, 6, eve, today + 8, "eve"}));
  }

  // A round ranks against the other players' best, whether or not it is
  // its player's own best.
  const std::pair<int64_t, int64_t> ranks[] = {{ann_first, 3}, {ann_best, 1}, {ann_again, 1}, {bob, 1},
                                               {cat, 4},       {dan_best, 3}, {dan_worse, 5}, {eve, 4}};
  for (const auto& [id, rank] : ranks) {
    SCOPED_TRACE("round " + std::to_string(id));
    EXPECT_EQ(store_->RankOf(id, kNow), (Ranks{rank, rank, rank}));
  }
  EXPECT_EQ(store_->RankOf(dan_worse + 100, kNow), (Ranks{0, 0, 0})) << "no such round";
}

TEST_P(ScoreStoreTest, RoundsCountOnTheBoardsOfTheirTime) {
  const int64_t today = kMonday + 2 * kDay;
  const int64_t ann_last_week = Add("ann", 900, kMonday - 1);  // Sunday 23:59:59.999
  const int64_t ann_today = Add("ann", 400, today + kHour);
  const int64_t bob_monday = Add("bob", 600, kMonday);  // Monday 00:00:00.000
  const int64_t cat_midnight = Add("cat", 500, today);
  const int64_t dan_yesterday = Add("dan", 700, today - 1);

  EXPECT_THAT(Lines(store_->Top(Board::All, kNow, 10)),
              ElementsAre("1 ann 900", "2 dan 700", "3 bob 600", "4 cat 500"));
  // Ann's line on the week's board is this week's best, not last week's.
  EXPECT_THAT(Lines(store_->Top(Board::Week, kNow, 10)),
              ElementsAre("1 dan 700", "2 bob 600", "3 cat 500", "4 ann 400"));
  EXPECT_THAT(Lines(store_->Top(Board::Day, kNow, 10)), ElementsAre("1 cat 500", "2 ann 400"));
  EXPECT_EQ(store_->Top(Board::Week, kNow, 10)[3].id, ann_today);
  EXPECT_THAT(store_->Around(Board::Day, kNow, "bob", 2), IsEmpty()) << "bob played no round today";

  const std::pair<int64_t, Ranks> ranks[] = {
      {ann_last_week, {1, 0, 0}}, {ann_today, {4, 4, 2}},     {bob_monday, {3, 2, 0}},
      {cat_midnight, {4, 3, 1}},  {dan_yesterday, {2, 1, 0}},
  };
  for (const auto& [id, expected] : ranks) {
    SCOPED_TRACE("round " + std::to_string(id));
    EXPECT_EQ(store_->RankOf(id, kNow), expected);
  }

  // A week on, only the all-time board holds them.
  const int64_t next_monday = kMonday + 7 * kDay;
  EXPECT_THAT(store_->Top(Board::Week, next_monday, 10), IsEmpty());
  EXPECT_THAT(store_->Top(Board::Day, next_monday, 10), IsEmpty());
  EXPECT_EQ(store_->Top(Board::All, next_monday, 10).size(), 4u);
  EXPECT_EQ(store_->RankOf(dan_yesterday, next_monday), (Ranks{2, 0, 0}));
}

TEST_P(ScoreStoreTest, ATicketRanksOneRoundOnly) {
  const NewScore first = Round("ann", 500, kNow);
  const int64_t id = store_->Add(first);

  NewScore again = Round("bob", 900, kNow + 1);
  again.ticket = first.ticket;
  const std::string message = support::MessageOf<TicketUsed>([&] { store_->Add(again); });
  EXPECT_THAT(message, HasSubstr(first.ticket));
  EXPECT_THAT(message, HasSubstr("ranked a round already"));

  const auto top = store_->Top(Board::All, kNow + 1, 10);
  ASSERT_THAT(Lines(top), ElementsAre("1 ann 500"));
  EXPECT_EQ(top[0].id, id);
  // The refusal left the store working.
  const int64_t next = Add("cat", 300, kNow + 2);
  EXPECT_GT(next, id);
  EXPECT_EQ(store_->Replay(next), "replay of ticket-3");
  EXPECT_THAT(Lines(store_->Top(Board::All, kNow + 2, 10)), ElementsAre("1 ann 500", "2 cat 300"));
}

TEST_P(ScoreStoreTest, TopGoesByScoreThenTimeThenIdAndShowsAtMostN) {
  const int64_t today = kMonday + 2 * kDay;
  Add("p1", 500, today + 10);  // the first id, yet the latest of the 500s
  Add("p2", 500, today + 5);
  Add("p3", 500, today + 5);  // as early as p2, ranked after it
  Add("p4", 900, today + 20);
  Add("p5", 100, today + 1);

  const std::vector<std::string> board = {"1 p4 900", "2 p2 500", "2 p3 500", "2 p1 500", "5 p5 100"};
  const std::pair<int, std::size_t> limits[] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}, {5, 5}, {50, 5}};
  for (const auto& [n, shown] : limits) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::vector<std::string> expected(board.begin(), board.begin() + static_cast<std::ptrdiff_t>(shown));
    EXPECT_EQ(Lines(store_->Top(Board::Day, kNow, n)), expected);
  }
}

TEST_P(ScoreStoreTest, AroundShowsThePlayersLineBetweenItsNeighbours) {
  const int64_t today = kMonday + 2 * kDay;
  Add("a", 900, today + 1);
  Add("e", 450, today + 2);  // e's first; her best comes later
  Add("b", 800, today + 3);
  Add("c", 800, today + 4);
  Add("c", 200, today + 5);
  Add("d", 800, today + 6);
  Add("e", 500, today + 7);
  Add("f", 400, today + 8);
  Add("g", 400, today + 9);

  struct Case {
    const char* player;
    int n;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a", 2, {"1 a 900", "2 b 800", "2 c 800"}},
      // The first line shown shares its rank with a line above it.
      {"d", 1, {"2 c 800", "2 d 800", "5 e 500"}},
      {"e", 2, {"2 c 800", "2 d 800", "5 e 500", "6 f 400", "6 g 400"}},
      {"g", 2, {"5 e 500", "6 f 400", "6 g 400"}},
      {"g", 0, {"6 g 400"}},
      {"f", -3, {"6 f 400"}},
      {"c", 10, {"1 a 900", "2 b 800", "2 c 800", "2 d 800", "5 e 500", "6 f 400", "6 g 400"}},
      {"zed", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.player) + ", n = " + std::to_string(c.n));
    EXPECT_EQ(Lines(store_->Around(Board::All, kNow, c.player, c.n)), c.lines);
  }
  // The lines are the board's own, ids and all.
  const auto top = store_->Top(Board::All, kNow, 7);
  const auto around = store_->Around(Board::All, kNow, "d", 1);
  EXPECT_EQ(around, std::vector<BoardEntry>(top.begin() + 2, top.begin() + 5));
}

TEST_P(ScoreStoreTest, ReplaysComeBackByteForByte) {
  NewScore round = Round("ann", 500, kNow);
  round.replay = BinaryReplay();
  const int64_t id = store_->Add(round);
  NewScore empty = Round("bob", 400, kNow);
  empty.replay.clear();
  const int64_t empty_id = store_->Add(empty);

  EXPECT_EQ(store_->Replay(id), BinaryReplay());
  EXPECT_EQ(store_->Replay(empty_id), "");
  EXPECT_EQ(store_->Replay(empty_id + 1), std::nullopt);
  EXPECT_EQ(store_->Replay(-1), std::nullopt);
}

TEST_P(ScoreStoreTest, HiddenRoundsAndPlayersLeaveTheBoardsAndTheirReplays) {
  const int64_t today = kMonday + 2 * kDay;
  const int64_t a_last_week = Add("a", 900, kMonday - 1);
  const int64_t a_yesterday = Add("a", 850, today - 1);
  const int64_t a_today = Add("a", 820, today + kHour);
  const int64_t a_today_later = Add("a", 820, today + 2 * kHour);
  Add("b", 800, today);
  const int64_t c = Add("c", 700, today + 3 * kHour);

  // Each hidden round hands its lines to its player's next best round of
  // the same board; a's line stays first on every board.
  struct Step {
    int64_t hide;
    int64_t all, week, day;  // the round of a's line on each board after it
  };
  const Step steps[] = {
      {0, a_last_week, a_yesterday, a_today},
      {a_yesterday, a_last_week, a_today, a_today},
      {a_last_week, a_today, a_today, a_today},
      {a_today, a_today_later, a_today_later, a_today_later},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("hiding round " + std::to_string(step.hide));
    if (step.hide != 0) {
      EXPECT_TRUE(store_->HideScore(step.hide));
      EXPECT_FALSE(store_->HideScore(step.hide)) << "hidden already";
      EXPECT_EQ(store_->Replay(step.hide), std::nullopt);
    }
    const std::pair<Board, int64_t> lines[] = {
        {Board::All, step.all}, {Board::Week, step.week}, {Board::Day, step.day}};
    for (const auto& [board, round] : lines) {
      const auto top = store_->Top(board, kNow, 10);
      ASSERT_EQ(top.size(), 3u) << NameOf(board);
      EXPECT_EQ(top[0].id, round) << NameOf(board);
      EXPECT_EQ(top[0].player, "a") << NameOf(board);
    }
  }
  EXPECT_FALSE(store_->HideScore(c + 1)) << "no such round";
  EXPECT_EQ(store_->Replay(a_today_later), "replay of ticket-4");
  EXPECT_EQ(store_->RankOf(c, kNow), (Ranks{3, 3, 3}));

  EXPECT_TRUE(store_->HidePlayer("a"));
  EXPECT_FALSE(store_->HidePlayer("a")) << "hidden already";
  EXPECT_FALSE(store_->HidePlayer("nobody")) << "no rounds";
  for (const Board board : kBoards) {
    EXPECT_THAT(Lines(store_->Top(board, kNow, 10)), ElementsAre("1 b 800", "2 c 700")) << NameOf(board);
    EXPECT_THAT(store_->Around(board, kNow, "a", 5), IsEmpty()) << NameOf(board);
    EXPECT_THAT(Lines(store_->Around(board, kNow, "c", 5)), ElementsAre("1 b 800", "2 c 700")) << NameOf(board);
  }
  EXPECT_EQ(store_->RankOf(c, kNow), (Ranks{2, 2, 2}));
  EXPECT_EQ(store_->Replay(a_today_later), std::nullopt);

  // A hidden player's later rounds stay hidden too.
  const int64_t a_later = Add("a", 999, kNow);
  EXPECT_THAT(Lines(store_->Top(Board::All, kNow, 10)), ElementsAre("1 b 800", "2 c 700"));
  EXPECT_EQ(store_->Replay(a_later), std::nullopt);
  EXPECT_FALSE(store_->HideScore(a_later)) << "it did not show";
  EXPECT_EQ(store_->RankOf(c, kNow), (Ranks{2, 2, 2}));
}

TEST_P(ScoreStoreTest, AcknowledgedRoundsOutliveTheStore) {
  NewScore first = Round("ann", 500, kNow - 1);
  first.replay = BinaryReplay();
  const int64_t first_id = store_->Add(first);
  const int64_t second_id = Add("bob", 700, kNow);
  const auto before = store_->Top(Board::All, kNow, 10);
  store_.reset();

  store_ = Open();
  EXPECT_EQ(store_->Top(Board::All, kNow, 10), before);
  EXPECT_EQ(store_->Replay(first_id), BinaryReplay());
  EXPECT_THROW(store_->Add(first), TicketUsed);
  EXPECT_GT(Add("cat", 100, kNow), second_id) << "ids are never given twice";
}

TEST_P(ScoreStoreTest, ARoundIsKeptOnceAddReturnsThoughTheProcessIsKilled) {
  // SQLite must not see this process's connection in the child.
  store_.reset();
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const NewScore round = Round("ann", 777, kNow);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    std::string said;
    try {
      said = std::to_string(server::OpenStore(location_)->Add(round)) + "\n";
    } catch (const std::exception& error) {
      said = std::string("error: ") + error.what() + "\n";
    }
    if (::write(channel[1], said.data(), said.size()) < 0) ::_exit(1);
    for (;;) ::pause();  // until killed
  }
  ::close(channel[1]);
  std::string said;
  pollfd reading{channel[0], POLLIN, 0};
  char c = 0;
  while (said.find('\n') == std::string::npos && ::poll(&reading, 1, 20000) > 0 && ::read(channel[0], &c, 1) == 1) {
    said += c;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(channel[0]);
  ASSERT_FALSE(said.empty()) << "the child said nothing";
  ASSERT_EQ(said.find("error"), std::string::npos) << said;
  const int64_t id = std::stoll(said);

  store_ = Open();
  EXPECT_EQ(store_->Replay(id), round.replay);
  const auto top = store_->Top(Board::All, kNow, 10);
  ASSERT_THAT(Lines(top), ElementsAre("1 ann 777"));
  EXPECT_EQ(top[0].id, id);
}

TEST_P(ScoreStoreTest, StoresOnOneDatabaseSeeEachOthersRounds) {
  const auto other = Open();  // as another server process would
  const int64_t ann = Add("ann", 500, kNow);
  EXPECT_THAT(Lines(other->Top(Board::Day, kNow, 10)), ElementsAre("1 ann 500"));
  NewScore bob = Round("bob", 600, kNow);
  other->Add(bob);
  EXPECT_EQ(store_->RankOf(ann, kNow), (Ranks{2, 2, 2}));
  EXPECT_THROW(store_->Add(bob), TicketUsed);
  EXPECT_TRUE(other->HidePlayer("bob"));
  EXPECT_EQ(store_->RankOf(ann, kNow), (Ranks{1, 1, 1}));
}

TEST_P(ScoreStoreTest, CallsFromManyThreadsAllLand) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::vector<NewScore> rounds;
  for (int i = 0; i < kThreads * kRounds; ++i) {
    rounds.push_back(Round(std::string("p").append(std::to_string(i)), 100 + i, kNow));
  }
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        try {
          ids[static_cast<std::size_t>(t)].push_back(store_->Add(rounds[static_cast<std::size_t>(t * kRounds + i)]));
          store_->Top(Board::Week, kNow, 5);
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  std::set<int64_t> distinct;
  for (const auto& some : ids) distinct.insert(some.begin(), some.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
  const auto top = store_->Top(Board::All, kNow, 100);
  ASSERT_EQ(top.size(), static_cast<std::size_t>(kThreads * kRounds));
  EXPECT_EQ(top.front().player, "p39");
  EXPECT_EQ(top.back().rank, kThreads * kRounds);
}

TEST(SqliteStore, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  const support::TempFolder folder("piyo-scores");
  const std::string garbage = (folder / "garbage.db").string();
  const std::string garbage_bytes(4096, 'x');
  std::ofstream(garbage, std::ios::binary) << garbage_bytes;

  struct Case {
    std::string file;
    std::string why;
  };
  const Case cases[] = {
      {(folder / "no-such-folder" / "scores.db").string(), "unable to open database file (No such file or directory)"},
      {folder.Path().string(), "unable to open database file (Is a directory)"},
      {garbage, "file is not a database"},
      {"", "no file named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string message = support::MessageOf<StoreUnavailable>([&] { server::OpenStore(c.file); });
    EXPECT_THAT(message, HasSubstr(c.file.empty() ? "scores file: " : "scores file " + c.file + ": "));
    EXPECT_THAT(message, HasSubstr(c.why));
  }
  std::ifstream kept(garbage, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage_bytes) << "a file it refused is untouched";
}

TEST(SqliteStore, TheFileIsInWriteAheadLogMode) {
  const support::TempFolder folder("piyo-scores");
  const auto file = folder / "scores.db";
  server::OpenStore(file.string())->Add(NewScore{"t", "ann", "Ann", 1, 0, 0, kNow, "r"});
  // The file header's bytes 18 and 19 are its write and read versions: 2 in WAL mode.
  std::ifstream header(file, std::ios::binary);
  char bytes[20] = {};
  ASSERT_TRUE(header.read(bytes, sizeof bytes));
  EXPECT_EQ(bytes[18], 2);
  EXPECT_EQ(bytes[19], 2);
}

TEST(PostgresStore, AServerThatCannotBeReachedIsNamedWithTheReason) {
  const std::string port = std::to_string(support::PostgresCluster::UnusedPort());
  struct Case {
    std::string url;
    std::vector<std::string> says;
  };
  std::vector<Case> cases = {
      {"postgresql://postgres@127.0.0.1:" + port + "/scores",
       {"scores database scores on 127.0.0.1:" + port + ": cannot connect: ", "Connection refused"}},
      {"postgres://postgres:secret@127.0.0.1:" + port + "/scores", {"scores database scores on 127.0.0.1", "refused"}},
      {"postgresql://127.0.0.1:notaport/scores", {"scores database", "notaport"}},
  };
  if (Postgres().failure.empty() && Postgres().cluster->Available()) {
    cases.push_back({Postgres().cluster->Url("no_such_database"), {"no_such_database", "does not exist"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string message = support::MessageOf<StoreUnavailable>([&] { server::OpenStore(c.url); });
    for (const std::string& words : c.says) EXPECT_THAT(message, HasSubstr(words));
    EXPECT_THAT(message, testing::Not(HasSubstr("secret")));
  }
}

TEST(PostgresStore, ARestartedServerIsUnavailableWhileDownAndServesAgainAfter) {
  REQUIRE_POSTGRES();
  support::PostgresCluster& cluster = *Postgres().cluster;
  auto store = server::OpenStore(NewDatabase());
  const int64_t id = store->Add(NewScore{"t1", "ann", "Ann", 500, 5, 10, kNow, "r1"});

  // A restart between two calls cut the connection; the next call connects again.
  cluster.Stop();
  cluster.Start();
  EXPECT_THAT(Lines(store->Top(Board::All, kNow, 10)), ElementsAre("1 ann 500"));

  cluster.Stop();
  const NewScore refused{"t2", "bob", "Bob", 900, 9, 18, kNow, "r2"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    EXPECT_THAT(support::MessageOf<StoreUnavailable>([&] { store->Add(refused); }),
                HasSubstr("127.0.0.1:" + std::to_string(cluster.Port()) + ": cannot rank the round: cannot connect: "));
    EXPECT_THAT(support::MessageOf<StoreUnavailable>([&] { store->Replay(id); }), HasSubstr("Connection refused"));
  }

  cluster.Start();
  EXPECT_EQ(store->Replay(id), "r1");
  EXPECT_THAT(Lines(store->Top(Board::All, kNow, 10)), ElementsAre("1 ann 500")) << "the refused round is not there";
  store->Add(refused);
  EXPECT_THAT(Lines(store->Top(Board::All, kNow, 10)), ElementsAre("1 bob 900", "2 ann 500"));
}

}  // namespace
