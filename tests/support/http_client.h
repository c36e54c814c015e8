/*
 * Blocking calls connect, send and read in turn on the caller's thread, and the parsed answer is
 * copied into an HttpReply. Network failures throw; an error status such as 404 is an ordinary
 * reply.
 */
#pragma once
// A plain HTTP/1.1 client for the server's tests: one request on a fresh
// connection to 127.0.0.1, its whole answer back. Real sockets, no TLS.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace support {

struct HttpReply {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // by lower-case name
};

inline HttpReply HttpRequest(uint16_t port, const std::string& method, const std::string& target,
                             const std::string& body = "", const std::map<std::string, std::string>& headers = {}) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  asio::io_context context;
  beast::tcp_stream stream(context);
  stream.expires_after(std::chrono::seconds(30));
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, "127.0.0.1");
  // Set replaces, so a caller's "Host" overrides the one above.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  // Derives Content-Length from the body, so it must follow the body's assignment.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A body over 16 MiB makes the read throw.
  parser.body_limit(16 * 1024 * 1024);
  http::read(stream, buffer, parser);
  HttpReply reply;
  reply.status = static_cast<int>(parser.get().result_int());
  reply.body = parser.get().body();
  for (const auto& field : parser.get()) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice, such as Set-Cookie, keeps only its last value.
    reply.headers[name] = std::string(field.value());
  }
  // The reply is already complete, so a failed shutdown must not throw.
  beast::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  return reply;
}

}  // namespace support
