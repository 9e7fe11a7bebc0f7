// The connections of `kestrova --serve`: one thread, epoll, nonblocking
// sockets. Each connection is in one of three phases, and each phase keeps
// its connections in the order their deadlines fall, so that both the next
// deadline and the connection to give up first when the table is full are
// at the front of a list.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <list>

#include "http_request.h"
#include "http_server.h"

namespace kestrova::host {
namespace {

using Clock = std::chrono::steady_clock;

// A browser holds a handful of connections; the cap leaves room for a page
// that opens many. Some descriptors stay for the listener, epoll and the
// standard streams.
constexpr std::size_t kMaxConnections = 4000;
constexpr rlim_t kReservedFiles = 16;
// A request head must be whole this long after the connection opened or its
// previous answer went out, however slowly its bytes trickle in; an idle
// kept-alive connection ends then too, as browsers expect.
constexpr auto kHeadDeadline = std::chrono::seconds(5);
// An answer the client reads none of for this long is abandoned.
constexpr auto kSendStall = std::chrono::seconds(10);
// After a last answer, whatever the client still sends is read and dropped
// for a while: closing with unread bytes would reset the connection and
// could destroy the answer before the client has read it.
constexpr auto kLinger = std::chrono::seconds(2);
// When the system has no descriptor left for a new connection and there is
// none to give up, accepting pauses this long instead of spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// A connection is never given up for a new one before it is this old, so
// that clients reconnecting as fast as they are cut off cannot churn the
// table faster than a normal client sends its request; new connections wait
// in the listen queue meanwhile.
constexpr auto kEvictionGrace = std::chrono::milliseconds(100);

enum class Phase { reading, sending, lingering };

struct Connection;
using Table = std::list<Connection>;

struct Connection {
  int fd = -1; // -1 once closed, until the events already fetched are through
  Phase phase = Phase::reading;
  Table::iterator self;
  // reading: when the head was first awaited; sending: the last progress;
  // lingering: when the last answer went out.
  Clock::time_point since;
  std::uint32_t watching = 0; // the epoll events asked for
  std::string in;             // bytes of requests not answered yet
  bool peer_done = false;     // the client will send nothing more
  std::string out_head;       // status line and headers
  std::string_view out_body;  // bytes owned by ServedAssets or static text
  std::size_t sent = 0;       // of out_head and out_body together
  bool close_after = false;
};

std::string_view reason(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 414:
    return "URI Too Long";
  case 431:
    return "Request Header Fields Too Large";
  case 500:
    return "Internal Server Error";
  case 505:
    return "HTTP Version Not Supported";
  default:
    return "Unknown";
  }
}

// An IMF-fixdate, written without the locale.
std::string http_date(std::time_t now) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  ::gmtime_r(&now, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[t.tm_wday],
                t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string response_head(const HttpResponse& r, const std::string& date) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " ";
  head += reason(r.status);
  head += "\r\nDate: " + date + "\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (r.close) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

class Server {
public:
  Server(const ServedAssets& assets, std::uint16_t port, int listener, int epoll,
         std::size_t capacity)
      : assets_(assets), port_(port), listener_(listener), epoll_(epoll), capacity_(capacity) {}

  [[noreturn]] void run() {
    epoll_event events[256];
    for (;;) {
      const int count = ::epoll_wait(epoll_, events, std::size(events), next_timeout_ms());
      now_ = Clock::now();
      for (int i = 0; i < count; ++i) {
        if (events[i].data.ptr == nullptr) {
          accept_waiting();
        } else if (auto* c = static_cast<Connection*>(events[i].data.ptr); c->fd >= 0) {
          on_ready(*c);
        }
      }
      expire();
      if (accept_paused_ && now_ >= accept_resume_) watch_listener(true);
      closed_.clear(); // no fetched event names them any more
    }
  }

private:
  Table& table(Phase phase) {
    switch (phase) {
    case Phase::reading:
      return reading_;
    case Phase::sending:
      return sending_;
    case Phase::lingering:
      return lingering_;
    }
    return reading_;
  }

  std::size_t open_count() const { return reading_.size() + sending_.size() + lingering_.size(); }

  void watch(Connection& c, std::uint32_t events) {
    if (c.watching == events) return;
    epoll_event e{};
    e.events = events;
    e.data.ptr = &c;
    ::epoll_ctl(epoll_, c.watching ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &e);
    c.watching = events;
  }

  void watch_listener(bool on, Clock::time_point resume = {}) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = nullptr;
    ::epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listener_, &e);
    accept_paused_ = !on;
    accept_resume_ = resume;
  }

  // Moves `c` to the end of its new phase's list: its deadline is the latest.
  void enter(Connection& c, Phase phase) {
    Table& to = table(phase);
    to.splice(to.end(), table(c.phase), c.self);
    c.phase = phase;
    c.since = now_;
  }

  void close(Connection& c) {
    ::close(c.fd);
    c.fd = -1;
    closed_.splice(closed_.end(), table(c.phase), c.self);
  }

  // The connection to give up for a new one: one lingering after its last
  // answer, else the oldest still without a whole request, else the answer
  // stalled longest.
  Connection* oldest() {
    for (Table* t : {&lingering_, &reading_, &sending_}) {
      if (!t->empty()) return &t->front();
    }
    return nullptr;
  }

  void accept_waiting() {
    // A bounded batch, so that a flood of new connections does not starve
    // the ones already open.
    for (int i = 0; i < 256; ++i) {
      if (open_count() >= capacity_) {
        const Connection* next = oldest();
        if (next->phase != Phase::lingering && now_ < next->since + kEvictionGrace) {
          watch_listener(false, next->since + kEvictionGrace);
          return;
        }
      }
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED) continue;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
          if (Connection* next = oldest()) {
            close(*next);
            continue;
          }
          watch_listener(false, now_ + kAcceptPause);
        }
        return;
      }
      if (open_count() >= capacity_) close(*oldest());
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto it = reading_.emplace(reading_.end());
      it->self = it;
      it->fd = fd;
      it->since = now_;
      watch(*it, EPOLLIN | EPOLLRDHUP);
      // A browser's request usually arrives with its connection: answered
      // now, it cannot be given up for the connections accepted after it.
      on_ready(*it);
    }
  }

  void on_ready(Connection& c) {
    switch (c.phase) {
    case Phase::reading:
      receive(c);
      serve_requests(c);
      return;
    case Phase::sending:
      if (send_out(c)) serve_requests(c);
      return;
    case Phase::lingering:
      if (!drain(c)) close(c);
      return;
    }
  }

  // Reads what has arrived, up to a little more than the largest head.
  void receive(Connection& c) {
    while (c.in.size() <= kMaxRequestHead) {
      const ssize_t n = ::recv(c.fd, buffer_, sizeof buffer_, 0);
      if (n > 0) {
        c.in.append(buffer_, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) c.peer_done = true;
        return;
      }
    }
  }

  // Whether the connection is still open after reading what arrived; a few
  // buffers at a time, so that a client sending without end holds up no one.
  bool drain(Connection& c) {
    for (int i = 0; i < 4; ++i) {
      const ssize_t n = ::recv(c.fd, buffer_, sizeof buffer_, 0);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }

  // Answers every whole request that has arrived, one after the other, while
  // the client takes the answers as fast as they come.
  void serve_requests(Connection& c) {
    while (c.fd >= 0 && c.phase == Phase::reading) {
      const RequestHead head = read_request_head(c.in);
      if (head.refusal) {
        respond(c, refusal(assets_.policy(), head.refusal), false);
      } else if (head.length == 0) {
        if (c.peer_done) {
          close(c);
        } else {
          watch(c, EPOLLIN | EPOLLRDHUP);
        }
        return;
      } else {
        const HttpRequest request{head.method, head.target,          head.authority,
                                  head.host,   head.accept_encoding, head.has_body};
        HttpResponse r = answer(assets_, port_, request);
        r.close = r.close || head.close;
        respond(c, r, head.method == "HEAD");
        c.in.erase(0, head.length);
      }
      send_out(c);
    }
  }

  const std::string& date() {
    const std::time_t second = std::time(nullptr);
    if (second != date_second_) {
      date_second_ = second;
      date_ = http_date(second);
    }
    return date_;
  }

  void respond(Connection& c, const HttpResponse& r, bool head_only) {
    c.out_head = response_head(r, date());
    c.out_body = head_only ? std::string_view() : r.body;
    c.sent = 0;
    c.close_after = r.close;
    enter(c, Phase::sending);
  }

  // Sends what the socket takes; true when the answer is out and the
  // connection waits for the next request.
  bool send_out(Connection& c) {
    const std::size_t total = c.out_head.size() + c.out_body.size();
    while (c.sent < total) {
      iovec parts[2];
      int count = 0;
      if (c.sent < c.out_head.size()) {
        parts[count++] = {c.out_head.data() + c.sent, c.out_head.size() - c.sent};
        parts[count++] = {const_cast<char*>(c.out_body.data()), c.out_body.size()};
      } else {
        const std::size_t at = c.sent - c.out_head.size();
        parts[count++] = {const_cast<char*>(c.out_body.data() + at), c.out_body.size() - at};
      }
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<std::size_t>(count);
      const ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
      if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        enter(c, Phase::sending); // progress: its stall deadline starts again
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        watch(c, EPOLLOUT);
        return false;
      } else {
        close(c);
        return false;
      }
    }
    c.out_head.clear();
    c.out_body = {};
    if (c.close_after || c.peer_done) {
      ::shutdown(c.fd, SHUT_WR);
      enter(c, Phase::lingering);
      watch(c, EPOLLIN | EPOLLRDHUP);
      return false;
    }
    enter(c, Phase::reading);
    return true;
  }

  void expire() {
    while (!reading_.empty() && reading_.front().since + kHeadDeadline <= now_) {
      Connection& c = reading_.front();
      // A head begun and not finished is told why, if the socket takes it.
      if (!c.in.empty()) {
        const HttpResponse r = refusal(assets_.policy(), 408);
        const std::string text = response_head(r, date()) + std::string(r.body);
        ::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      close(c);
    }
    while (!sending_.empty() && sending_.front().since + kSendStall <= now_)
      close(sending_.front());
    while (!lingering_.empty() && lingering_.front().since + kLinger <= now_)
      close(lingering_.front());
  }

  int next_timeout_ms() const {
    Clock::time_point next = Clock::time_point::max();
    if (!reading_.empty()) next = std::min(next, reading_.front().since + kHeadDeadline);
    if (!sending_.empty()) next = std::min(next, sending_.front().since + kSendStall);
    if (!lingering_.empty()) next = std::min(next, lingering_.front().since + kLinger);
    if (accept_paused_) next = std::min(next, accept_resume_);
    if (next == Clock::time_point::max()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
  }

  const ServedAssets& assets_;
  const std::uint16_t port_;
  const int listener_, epoll_;
  const std::size_t capacity_;
  Table reading_, sending_, lingering_;
  Table closed_; // closed during this round of events
  Clock::time_point now_ = Clock::now();
  bool accept_paused_ = false;
  Clock::time_point accept_resume_;
  std::time_t date_second_ = 0;
  std::string date_;
  char buffer_[16 * 1024];
};

// Raises the soft limit on open files to the hard one and returns how many
// connections fit under it.
std::size_t connection_capacity() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1000;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  return static_cast<std::size_t>(
      std::clamp<rlim_t>(files.rlim_cur, 2 * kReservedFiles, kMaxConnections + kReservedFiles) -
      kReservedFiles);
}

} // namespace

std::string serve(const AssetTable& table, const std::string& policy, std::uint16_t port,
                  void (*ready)(std::uint16_t port)) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::string("Couldn't open a socket: ") + std::strerror(errno);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    const std::string error = std::strerror(errno);
    ::close(listener);
    return "Couldn't listen on 127.0.0.1:" + std::to_string(port) + ": " + error;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t bound = ntohs(address.sin_port);
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.ptr = nullptr;
  if (epoll < 0 || ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &e) != 0) {
    ::close(listener);
    return "Couldn't start serving on 127.0.0.1:" + std::to_string(bound) + ".";
  }
  const ServedAssets assets(table, policy);
  Server server(assets, bound, listener, epoll, connection_capacity());
  ready(bound);
  server.run();
}

} // namespace kestrova::host
