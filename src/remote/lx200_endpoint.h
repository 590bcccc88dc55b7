// The planetarium endpoint: the listener, the clients it serves (a few at once, their
// commands taken in the order they arrive), and the stream of each. What the commands do
// is the business of the Lx200Mount behind it; the endpoint only carries bytes and
// answers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/tcp_listener.h"
#include "remote/lx200_protocol.h"

namespace altaz::remote {

// Clients served at once; one more is closed without a word (any byte would be taken
// for an answer).
inline constexpr int kMaxLx200Clients = 4;

class Lx200Endpoint {
 public:
  Lx200Endpoint(platform::TcpListener& listener, platform::Clock& clock, Lx200Mount& mount)
      : listener_(listener), clock_(clock), mount_(mount) {}
  ~Lx200Endpoint() { Close(); }
  Lx200Endpoint(const Lx200Endpoint&) = delete;
  Lx200Endpoint& operator=(const Lx200Endpoint&) = delete;

  // Starts listening; false with the reason in `error`.
  bool Open(std::string& error);
  // Drops every client and stops listening.
  void Close();

  // Takes what has happened on the listener, in order, answering each command as it
  // comes, until the monotonic `deadline_ns`; returns sooner once `enough` (if given)
  // says the run has something to do. A deadline already past makes it one look.
  void Service(std::int64_t deadline_ns, const std::function<bool()>& enough = {});

  std::string address() const { return listener_.Address(); }
  int client_count() const { return static_cast<int>(clients_.size()); }
  // The client that connected or spoke last, as "address:port".
  const std::string& peer() const { return peer_; }
  // The last command that was not a query (any client's), and the queries since.
  const std::string& last_command() const { return last_command_; }
  long polls() const { return polls_; }
  // The connection whose commands are being taken, while the mount is asked; -1 otherwise.
  int speaking_id() const { return speaking_id_; }
  // Counts every change the screen shows (a client, a command).
  long changes() const { return changes_; }
  // The last client dropped for leaving its answers unread, as "address:port"; empty
  // while none has been.
  const std::string& dropped() const { return dropped_; }
  // The client whose command is being taken, while the mount hears it.
  const std::string& speaking() const { return speaking_; }
  // Told of each client that connects or goes, as one line.
  void set_log(std::function<void(const std::string&)> log) { log_ = std::move(log); }

 private:
  struct Client {
    int id;
    std::string peer;
    Lx200Stream stream;
  };
  Client* Find(int id);
  void Forget(int id, const char* why);
  void Take(const platform::TcpEvent& event);

  platform::TcpListener& listener_;
  platform::Clock& clock_;
  Lx200Mount& mount_;
  std::vector<Client> clients_;
  std::string peer_;
  std::string last_command_;
  long polls_ = 0;
  int speaking_id_ = -1;
  std::string dropped_;
  std::string speaking_;
  std::function<void(const std::string&)> log_;
  long changes_ = 0;
};

}  // namespace altaz::remote
