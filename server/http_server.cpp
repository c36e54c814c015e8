/*
 * Serves the scores API over HTTP with one asio context that the threads in Run share. The accept
 * loop runs on a strand of its own and starts a Session for each connection on another strand, so
 * one connection's handlers never overlap. A Session goes from Read through OnRead and Respond to
 * Answer, and back to Read while the connection is kept alive. The pending handler owns the
 * Session, which goes away when no further one is started. Listening begins in the constructor,
 * but nothing is answered until Run.
 */
#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <thread>
#include <vector>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kMaxHeadBytes = 8 * 1024;
constexpr int kPreflightMaxAgeS = 600;
// The most connections taken from the listen queue in one turn, so that a
// flood of new ones cannot keep a thread from the connections it has.
constexpr int kMostAcceptsATurn = 1024;
constexpr int kAcceptRetryMs = 100;

// One connection: requests read and answered in turn until either side
// closes or a deadline passes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, ScoresApi& api, const HttpOptions& options)
      : stream_(std::move(socket)), api_(api), options_(options) {}

  // Kept apart from the constructor because shared_from_this needs a shared_ptr that already owns
  // the session.
  void Start() {
    boost::system::error_code ignored;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ignored);
    address_ = peer.address().to_string();
    // The caller is on the acceptor's strand; dispatch moves the first read to this socket's own.
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

 private:
  // A parser takes one message only, so each request gets a new one with its limits set again.
  // buffer_ stays: it may already hold the start of the next request. The deadline covers the
  // whole read, including the wait for a first byte, so an idle kept-alive connection ends after
  // deadline_ms too.
  void Read() {
    parser_.emplace();
    parser_->header_limit(kMaxHeadBytes);
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(std::chrono::milliseconds(options_.deadline_ms));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  // A peer that left or ran out of time gets no answer. Every other failure is answered and then
  // closed, because the unread rest of a bad request would otherwise be parsed as the next one.
  void OnRead(beast::error_code error, std::size_t) {
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
        error == asio::error::connection_reset) {
      return Close();
    }
    if (error == http::error::body_limit) return Answer(Plain(413, "{\"error\":\"the body is larger than 96 KiB\"}"), false);
    if (error == http::error::header_limit) return Answer(Plain(431, "{\"error\":\"the request's head is larger than 8 KiB\"}"), false);
    if (error) return Answer(Plain(400, "{\"error\":\"not an HTTP request this server reads\"}"), false);
    http::request<http::string_body> request = parser_->release();
    const bool keep_alive = request.keep_alive();
    Answer(Respond(request), keep_alive);
  }

  http::response<http::string_body> Plain(int status, std::string body) {
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    response.set(http::field::content_type, "application/json");
    response.body() = std::move(body);
    return response;
  }

  http::response<http::string_body> Respond(const http::request<http::string_body>& request) {
    // An unset allow_origin grants nothing and "*" grants every origin; anything else must equal
    // the Origin header exactly, scheme and port included.
    const bool cors = !options_.allow_origin.empty() &&
                      (options_.allow_origin == "*" || request[http::field::origin] == options_.allow_origin);
    http::response<http::string_body> response;
    // A browser's preflight is answered here for any path and never reaches the API. Without the
    // CORS headers the 204 still goes out, and the browser then refuses the real request.
    if (request.method() == http::verb::options) {
      response = Plain(204, "");
      if (cors) {
        response.set(http::field::access_control_allow_methods, "GET, POST");
        response.set(http::field::access_control_allow_headers, "Content-Type");
        response.set(http::field::access_control_max_age, std::to_string(kPreflightMaxAgeS));
      }
    } else {
      // Runs on whichever thread serves this strand, so the API can be called for several
      // connections at once. The thread is held until Handle returns.
      const ApiAnswer answer = api_.Handle({std::string(request.method_string()), std::string(request.target()),
                                            request.body(), address_});
      response = Plain(answer.status, answer.body);
      response.set(http::field::content_type, answer.content_type);
      if (answer.retry_after_s > 0) response.set(http::field::retry_after, std::to_string(answer.retry_after_s));
    }
    response.set(http::field::cache_control, "no-store");
    if (cors) {
      response.set(http::field::access_control_allow_origin, options_.allow_origin);
      response.set(http::field::vary, "Origin");
    }
    return response;
  }

  // prepare_payload derives Content-Length from the body, so the body must be final by then.
  // async_write only refers to the message, which is why answer_ holds it until the handler runs;
  // self keeps the session alive as long. The deadline starts afresh, so time spent in the API
  // does not count against the client.
  void Answer(http::response<http::string_body> response, bool keep_alive) {
    response.keep_alive(keep_alive);
    response.prepare_payload();
    answer_ = std::make_shared<http::response<http::string_body>>(std::move(response));
    stream_.expires_after(std::chrono::milliseconds(options_.deadline_ms));
    http::async_write(stream_, *answer_,
                      [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
                        if (error || !keep_alive) return self->Close();
                        self->Read();
                      });
  }

  // Ends the sending side first, so the client sees an orderly end after the last answer. Errors
  // are ignored since the peer may have closed already.
  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<http::response<http::string_body>> answer_;
  ScoresApi& api_;
  const HttpOptions& options_;
  std::string address_;
};

}  // namespace

struct HttpServer::State {
  State(ScoresApi& api_in, HttpOptions options_in)
      : api(api_in), options(std::move(options_in)), acceptor(asio::make_strand(context)) {}

  void Accept() {
    // The new socket gets its own strand, while this handler runs on the acceptor's, the same one
    // that Stop closes it on.
    acceptor.async_accept(asio::make_strand(context), [this](beast::error_code error, tcp::socket socket) {
      if (!error) {
        std::make_shared<Session>(std::move(socket), api, options)->Start();
        // The next accept's handler waits its turn behind every busy
        // connection's, so one connection a turn would keep those queued
        // behind it waiting seconds for their first answer: take all that
        // are waiting now.
        for (int taken = 1; taken < kMostAcceptsATurn; ++taken) {
          tcp::socket next(asio::make_strand(context));
          beast::error_code none_waiting;
          // The acceptor is non-blocking, so an empty queue returns an error at once instead of
          // holding the thread. Any other failure also ends the turn, and the next async_accept
          // meets it again if it lasts.
          acceptor.accept(next, none_waiting);
          if (none_waiting) break;
          std::make_shared<Session>(std::move(next), api, options)->Start();
        }
      } else if (error != asio::error::operation_aborted) {
        // Out of descriptors or memory: accepting again at once would spin a
        // core on the same failure; the connections in service free some.
        retry.expires_after(std::chrono::milliseconds(kAcceptRetryMs));
        retry.async_wait([this](beast::error_code) {
          // Stop may have closed the acceptor during the wait; then the loop ends here.
          if (acceptor.is_open()) Accept();
        });
        return;
      }
      if (acceptor.is_open()) Accept();
    });
  }

  ScoresApi& api;
  HttpOptions options;
  // Declared before acceptor and retry, which are built on it and must be destroyed before it.
  asio::io_context context;
  tcp::acceptor acceptor;  // on a strand of its own: Stop closes it while an accept may be running
  asio::steady_timer retry{acceptor.get_executor()};  // after a failed accept
};

HttpServer::HttpServer(ScoresApi& api, HttpOptions options) : state_(std::make_unique<State>(api, std::move(options))) {
  const std::string where = state_->options.host + ":" + std::to_string(state_->options.port);
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(state_->options.host), state_->options.port);
    tcp::acceptor& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol());
    // Lets a restarted server bind again while connections of the previous run still linger in
    // TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // Accept's own accepts take only the connections that are waiting.
    acceptor.non_blocking(true);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("Cannot listen on " + where + ": " + e.code().message());
  }
  state_->Accept();
}

HttpServer::~HttpServer() { Stop(); }

// Asks the socket rather than the options, so port 0 gives the port the system picked. It throws
// once Stop has closed the acceptor.
uint16_t HttpServer::Port() const { return state_->acceptor.local_endpoint().port(); }

// The calling thread counts as one: with 4, three are started and this one is the fourth. With 1
// or less, only the caller serves.
void HttpServer::Run(int threads) {
  std::vector<std::thread> others;
  for (int i = 1; i < threads; ++i) others.emplace_back([this] { state_->context.run(); });
  state_->context.run();
  for (std::thread& t : others) t.join();
}

// Posted to the acceptor's strand so that the close cannot run beside an accept. Stopping the
// context makes every run() return without waiting for open connections, whose pending handlers
// are dropped.
void HttpServer::Stop() {
  asio::post(state_->acceptor.get_executor(), [this] {
    beast::error_code ignored;
    state_->acceptor.close(ignored);
    state_->context.stop();
  });
}

}  // namespace server
