#pragma once
// The scores server's HTTP side, on Boost.Beast: it accepts connections on
// one address, reads each request with a deadline and a size bound, hands
// it to the API and writes the answer with a deadline. A slow client holds
// only its own connection, never a thread: every read and write is
// asynchronous. Thread rules: construct, then Run on as many threads as
// wanted; Stop from any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "server/scores_api.h"

namespace server {

struct HttpOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8642;            // 0: any free port (Port() says which)
  std::string allow_origin;        // the page's origin for CORS; empty: none
  int64_t deadline_ms = 10'000;    // to send a request, and to read an answer
};

class HttpServer {
 public:
  // Listens at once. Throws std::runtime_error naming the address when it
  // cannot.
  HttpServer(ScoresApi& api, HttpOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t Port() const;
  // Serves until Stop, on `threads` threads (this one among them).
  void Run(int threads);
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace server
