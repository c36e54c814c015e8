#pragma once
// A throw-away PostgreSQL server for tests: its own cluster in a temporary
// folder, listening on a free port of 127.0.0.1 only (and on a socket in
// that folder), with trust authentication for the user "postgres". The
// server is a child of the test process that stops when the process ends,
// however it ends; the destructor stops it and removes the folder.
//
// Server programs are found under /usr/lib/postgresql/<version>/bin, as
// Debian's postgresql package installs them. A test process running as root
// runs them as the user "postgres", since the server refuses root. Without
// them, Available() is false and Reason() says why, for the test to skip.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace support {

class PostgresCluster {
 public:
  // Makes the cluster and starts its server. Throws std::runtime_error, with
  // the server's log, when the programs are there but the server cannot be
  // made or started: that is a failure, not a reason to skip.
  PostgresCluster() {
    if (!FindPrograms()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "piyo-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(pattern + ": cannot be made");
    folder_ = pattern;
    log_ = (folder_ / "server.log").string();
    if (user_ && ::chown(folder_.c_str(), user_->uid, user_->gid) != 0) {
      Remove();
      throw std::runtime_error(folder_.string() + ": cannot be given to the user postgres");
    }
    // --no-sync and fsync=off below: a throw-away cluster need not survive
    // a power cut, and the tests run much faster without syncing.
    const int made = RunProgram({(bin_ / "initdb").string(), "-D", Data(), "-A", "trust", "-U", "postgres", "-E",
                                 "UTF8", "--locale=C", "--no-sync"});
    if (made != 0) {
      const std::string log = Log();
      Remove();
      throw std::runtime_error("initdb failed (status " + std::to_string(made) + "): " + log);
    }
    port_ = UnusedPort();
    try {
      Start();
    } catch (...) {
      Remove();
      throw;
    }
  }

  ~PostgresCluster() {
    if (server_ > 0) Stop();
    Remove();
  }

  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Whether the server programs are there; when not, Reason() says why.
  bool Available() const { return !bin_.empty(); }
  const std::string& Reason() const { return reason_; }

  bool Running() const { return server_ > 0; }
  int Port() const { return port_; }

  // The URL of a database of the cluster; "postgres" is always there.
  std::string Url(const std::string& database = "postgres") const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

  // Makes an empty database `name` (lower-case letters, digits and '_')
  // and returns its URL.
  std::string CreateDatabase(const std::string& name) {
    for (const char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
        throw std::invalid_argument("not a plain database name: " + name);
      }
    }
    // Copying the template's files is quicker than writing them to the WAL.
    const std::string sql = "CREATE DATABASE " + name + (major_ >= 15 ? " STRATEGY FILE_COPY" : "");
    const int made = RunProgram({(bin_ / "psql").string(), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                                 "-p", std::to_string(port_), "-U", "postgres", "-d", "postgres", "-c", sql});
    if (made != 0) throw std::runtime_error("database " + name + " cannot be made: " + Log());
    return Url(name);
  }

  // Starts the server on its port; waits until it accepts connections.
  void Start() {
    if (server_ > 0) return;
    const Command command({(bin_ / "postgres").string(), "-D", Data(), "-k", folder_.string(), "-p",
                           std::to_string(port_), "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c",
                           "full_page_writes=off"});
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("the server cannot be started: no fork");
    if (child == 0) {
      BecomeServerUser();
      // The server goes when the test process goes, even killed. Set after
      // the change of user, which would clear it.
      ::prctl(PR_SET_PDEATHSIG, SIGINT);
      if (::getppid() != parent) ::_exit(1);
      ExecLogged(command);
    }
    server_ = child;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Ready()) {
      int status = 0;
      if (::waitpid(server_, &status, WNOHANG) == server_) {
        server_ = 0;
        throw std::runtime_error("the server stopped while starting: " + Log());
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Stop();
        throw std::runtime_error("the server did not start in 30 s: " + Log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Stops the server (a fast shutdown: connections are cut), and waits for it.
  void Stop() {
    if (server_ <= 0) return;
    ::kill(server_, SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(server_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(server_, SIGKILL);
        ::waitpid(server_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server_ = 0;
  }

  // A port of 127.0.0.1 nothing listens on now. Another process could take
  // it before the server does; the start would then fail and say so.
  static int UnusedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      if (probe >= 0) ::close(probe);
      throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(probe);
    return ntohs(address.sin_port);
  }

  // What the programs wrote, for a failure's message.
  std::string Log() const {
    std::ifstream file(log_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  bool FindPrograms() {
    const std::filesystem::path versions = "/usr/lib/postgresql";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(versions, error)) {
      const std::filesystem::path bin = entry.path() / "bin";
      const std::string version = entry.path().filename().string();
      if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos) continue;
      if (!std::filesystem::exists(bin / "initdb") || !std::filesystem::exists(bin / "postgres")) continue;
      if (std::stoi(version) > major_) {
        major_ = std::stoi(version);
        bin_ = bin;
      }
    }
    if (bin_.empty()) {
      reason_ = "no PostgreSQL server programs (initdb, postgres) under /usr/lib/postgresql/<version>/bin";
      return false;
    }
    if (::geteuid() == 0) {
      const passwd* entry = ::getpwnam("postgres");
      if (entry != nullptr) user_ = User{entry->pw_uid, entry->pw_gid};
      if (!user_) {
        bin_.clear();
        reason_ = "running as root, and there is no user postgres to run the PostgreSQL server as";
        return false;
      }
    }
    return true;
  }

  std::string Data() const { return (folder_ / "data").string(); }

  // The server writes its state into postmaster.pid; its eighth line says
  // "ready" once connections are accepted (what pg_ctl -w waits for).
  bool Ready() const {
    std::ifstream file(folder_ / "data" / "postmaster.pid");
    std::string line;
    for (int i = 0; i < 8 && std::getline(file, line); ++i) {
    }
    return line.rfind("ready", 0) == 0;
  }

  // Runs a program of the cluster as the server's user; returns its exit
  // status (-1 when it did not exit).
  int RunProgram(const std::vector<std::string>& arguments) const {
    const Command command(arguments);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      BecomeServerUser();
      ExecLogged(command);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // A program's arguments as execv takes them, made before the fork: the
  // child of a process that may have other threads only makes system calls.
  struct Command {
    explicit Command(std::vector<std::string> arguments) : strings(std::move(arguments)) {
      for (std::string& argument : strings) argv.push_back(argument.data());
      argv.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> argv;
  };

  // In a child: the server's user, working in the cluster's folder.
  void BecomeServerUser() const {
    if (user_ && (::setgroups(0, nullptr) != 0 || ::setgid(user_->gid) != 0 || ::setuid(user_->uid) != 0)) {
      ::_exit(126);
    }
    if (::chdir(folder_.c_str()) != 0) ::_exit(126);
  }

  // In a child: runs the command with its output appended to the log.
  [[noreturn]] void ExecLogged(const Command& command) const {
    const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (log < 0 || nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(126);
    ::execv(command.argv[0], command.argv.data());
    ::_exit(127);
  }

  void Remove() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }

  std::filesystem::path bin_;     // the server programs; empty when there are none
  int major_ = 0;                 // their version
  std::string reason_;            // why they cannot be used
  struct User {
    uid_t uid;
    gid_t gid;
  };
  std::optional<User> user_;      // whom they run as; none: as this process
  std::filesystem::path folder_;  // the cluster's data, socket and log
  std::string log_;               // what the programs wrote
  int port_ = 0;
  pid_t server_ = 0;  // the running server, 0 when stopped
};

}  // namespace support
