// Nothing acknowledged is lost: a round the server answered 201 for is
// still ranked after the server is killed with SIGKILL and started again, on
// SQLite and on PostgreSQL; a PostgreSQL that goes away gives 503 with its
// reason, and the server serves again by itself once the database is back.
// The servers run in child processes, as separate programs do, on a clock
// the test moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "server/http_server.h"
#include "server/score_store.h"
#include "server/scores_api.h"
#include "server/tickets.h"
#include "support/http_client.h"
#include "support/ranked_round.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"
#include "world/replay.h"
#include "world/round.h"

namespace {

constexpr int64_t kNoonMs = 1797422400000;  // 2026-12-16 12:00 UTC


// A server in a child process on `db`, with its clock in shared memory.
class ServerProcess {
 public:
  ServerProcess(const std::string& db, std::atomic<int64_t>* clock) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::string said;
      try {
        auto store = server::OpenStore(db);
        server::ScoresApi api(*store, server::TicketSigner(std::string(64, 's')), server::NameRules(),
                              [clock] { return clock->load(); });
        server::HttpServer http(api, {"127.0.0.1", 0, ""});
        said = std::to_string(http.Port()) + "\n";
        (void)!::write(fds[1], said.data(), said.size());
        http.Run(2);
      } catch (const std::exception& e) {
        said = std::string("error: ") + e.what() + "\n";
        (void)!::write(fds[1], said.data(), said.size());
      }
      ::_exit(1);
    }
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    if (line.empty() || line.rfind("error: ", 0) == 0) {
      Kill();
      throw std::runtime_error("the server did not start: " + line);
    }
    port_ = static_cast<uint16_t>(std::stoi(line));
  }
  ~ServerProcess() { Kill(); }

  uint16_t Port() const { return port_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

class DurabilityTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    clock_ = new (shared) std::atomic<int64_t>(kNoonMs);
    if (std::string(GetParam()) == "postgresql") {
      cluster_ = std::make_unique<support::PostgresCluster>();
      if (!cluster_->Available()) GTEST_SKIP() << "no PostgreSQL here: " << cluster_->Reason();
      db_ = cluster_->CreateDatabase("durability");
    } else {
      db_ = (folder_.Path() / "scores.sqlite").string();
    }
  }
  void TearDown() override { ::munmap(clock_, sizeof(std::atomic<int64_t>)); }

  // A round on a ticket of `server`, sent once its time has passed; the reply.
  support::HttpReply SendRound(const ServerProcess& server, std::string* replay_bytes) {
    const support::HttpReply ticket = support::HttpRequest(server.Port(), "POST", "/api/tickets", "{\"player\":\"p1\"}");
    EXPECT_EQ(ticket.status, 201) << ticket.body;
    const std::size_t seed_at = ticket.body.find("\"seed\":") + 7;
    const uint32_t seed = static_cast<uint32_t>(std::stoul(ticket.body.substr(seed_at)));
    const std::size_t text_at = ticket.body.find("\"ticket\":\"") + 10;
    const std::string text = ticket.body.substr(text_at, ticket.body.find('"', text_at) - text_at);

    const world::Replay replay = support::PlayRoundOnSeed(seed, 4);
    *replay_bytes = world::EncodeReplay(replay);
    clock_->fetch_add(int64_t{replay.claimed.seconds} * 1000);
    return support::HttpRequest(server.Port(), "POST", "/api/scores",
                                "{\"ticket\":\"" + text + "\",\"player\":\"p1\",\"name\":\"ぴよ\",\"replay\":\"" +
                                    support::Base64(*replay_bytes) + "\"}");
  }

  support::TempFolder folder_{"piyo-durable"};
  std::unique_ptr<support::PostgresCluster> cluster_;
  std::string db_;
  std::atomic<int64_t>* clock_ = nullptr;
};

TEST_P(DurabilityTest, AnAcknowledgedRoundOutlivesAKilledServer) {
  std::string replay;
  std::string id;
  {
    ServerProcess first(db_, clock_);
    const support::HttpReply sent = SendRound(first, &replay);
    ASSERT_EQ(sent.status, 201) << sent.body;
    const std::size_t id_at = sent.body.find("\"id\":") + 5;
    id = sent.body.substr(id_at, sent.body.find_first_not_of("0123456789", id_at) - id_at);
    first.Kill();  // SIGKILL, right after the answer
  }
  ServerProcess second(db_, clock_);
  const support::HttpReply board = support::HttpRequest(second.Port(), "GET", "/api/boards/all");
  EXPECT_EQ(board.status, 200);
  EXPECT_NE(board.body.find("\"id\":" + id), std::string::npos) << board.body;
  EXPECT_EQ(support::HttpRequest(second.Port(), "GET", "/api/replays/" + id).body, replay);
}

// Only a database server can go away and come back; an SQLite file cannot.
class DatabaseAwayTest : public DurabilityTest {};

TEST_P(DatabaseAwayTest, ADatabaseThatGoesAwayIs503AndComesBack) {
  ServerProcess server(db_, clock_);
  std::string replay;
  ASSERT_EQ(SendRound(server, &replay).status, 201);

  cluster_->Stop();
  const support::HttpReply gone = support::HttpRequest(server.Port(), "GET", "/api/boards/all");
  EXPECT_EQ(gone.status, 503);
  EXPECT_NE(gone.body.find("the scores database is unavailable: "), std::string::npos) << gone.body;

  cluster_->Start();
  const support::HttpReply back = support::HttpRequest(server.Port(), "GET", "/api/boards/all");
  EXPECT_EQ(back.status, 200) << back.body;
  EXPECT_NE(back.body.find("\"score\":"), std::string::npos) << "the round ranked before is still there: " << back.body;
}

INSTANTIATE_TEST_SUITE_P(Stores, DurabilityTest, ::testing::Values("sqlite", "postgresql"));
INSTANTIATE_TEST_SUITE_P(Stores, DatabaseAwayTest, ::testing::Values("postgresql"));

}  // namespace
