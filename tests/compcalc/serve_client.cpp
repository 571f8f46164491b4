/*
 * Builds request text, sends it over a loopback socket and parses what comes back into status,
 * headers and body. Bytes read from the socket gather in one buffer per connection, and receiving
 * takes exactly one answer off its front, so the start of a following answer stays for the next
 * call. The one-shot helpers open a connection, send, receive once and close.
 */
#include "serve_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace compcalc::testing {

namespace {

bool sameText(std::string_view a, std::string_view b) {
  // The sizes are compared first, since std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string HttpAnswer::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameText(key, name)) return value;
  }
  return "";
}

std::string HttpAnswer::error() const {
  // Throws when the body is not JSON or has no "error" text, so call it only on a refusal.
  return nlohmann::json::parse(body).at("error").get<std::string>();
}

HttpConnection::HttpConnection(int port) {
  // Close-on-exec keeps child processes from inheriting the socket, which would hold the
  // connection open after this side closes it.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  // Set after connecting, so the limit covers reads and writes, not the connect itself.
  const timeval wait{60, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) close(fd_);
}

bool HttpConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a write to a
    // closed connection return an error, where SIGPIPE would end the test program.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool HttpConnection::fill() {
  char chunk[65536];
  const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
  // End of stream, an error and a timeout all count as no more data.
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::optional<HttpAnswer> HttpConnection::receive() {
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  HttpAnswer answer;
  const std::string head = buffer_.substr(0, end);
  // The head goes with its blank line (4 bytes), leaving the buffer at the body's first byte.
  buffer_.erase(0, end + 4);
  std::size_t at = head.find("\r\n");
  const std::string statusLine = head.substr(0, at);
  // "HTTP/1.1 200" is 12 characters, with the code at 9 to 11.
  if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12) return std::nullopt;
  answer.status = std::stoi(statusLine.substr(9, 3));
  while (at != std::string::npos) {
    const std::size_t next = head.find("\r\n", at + 2);
    // Here at is the line break before this header. In "HTTP/1.1 200 OK\r\nA: b" it is 15, so the
    // line starts at 17 and, with no further break, runs to the end.
    const std::string line = head.substr(at + 2, next == std::string::npos ? next : next - at - 2);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      answer.headers.emplace_back(line.substr(0, colon),
                                  value == std::string::npos ? "" : line.substr(value));
    }
    at = next;
  }
  // The server sends every answer with its length.
  const std::string length = answer.header("Content-Length");
  const std::size_t size = length.empty() ? 0 : std::stoul(length);
  while (buffer_.size() < size) {
    if (!fill()) return std::nullopt;
  }
  answer.body = buffer_.substr(0, size);
  buffer_.erase(0, size);
  return answer;
}

bool HttpConnection::closed(int milliseconds) {
  // A closed peer also makes the socket readable: recv then gives 0. Answer bytes that arrive
  // first are discarded, so receive any answer still wanted before calling this.
  pollfd readable{fd_, POLLIN, 0};
  for (;;) {
    if (poll(&readable, 1, milliseconds) <= 0) return false;
    char chunk[4096];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got <= 0) return true;
  }
}

std::string requestText(int port, const std::string& method, const std::string& path, const std::string& body,
                        const std::vector<std::string>& headers) {
  std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  bool typed = false, sized = false;
  for (const std::string& header : headers) {
    text += header + "\r\n";
    const std::string name = header.substr(0, header.find(':'));
    typed = typed || sameText(name, "Content-Type");
    // Transfer-Encoding counts as a length, so a chunked request gets no Content-Length added.
    sized = sized || sameText(name, "Content-Length") || sameText(name, "Transfer-Encoding");
  }
  // An empty POST still states its length, as 0.
  if (!body.empty() || method == "POST" || method == "PUT") {
    if (!typed) text += "Content-Type: application/json\r\n";
    if (!sized) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return text + "\r\n" + body;
}

std::optional<HttpAnswer> request(int port, const std::string& method, const std::string& path,
                                  const std::string& body, const std::vector<std::string>& headers) {
  HttpConnection connection(port);
  // A server answers a body it refuses before the body has all gone and closes: the send then
  // fails, and the answer is read all the same, as a browser reads it (what arrived before the
  // reset stays readable).
  connection.send(requestText(port, method, path, body, headers));
  return connection.receive();
}

std::optional<HttpAnswer> post(int port, const std::string& path, const std::string& body) {
  return request(port, "POST", path, body);
}

}  // namespace compcalc::testing
