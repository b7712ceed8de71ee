#include "telnet_pipe.h"

#include <poll.h>

#include <cerrno>
#include <string>

namespace corvane::cli {

InputToConnection::InputToConnection(Telnet& telnet, bool crlf, int fd)
    : telnet_(telnet), crlf_(crlf), fd_(fd) {
  automation::EventPump::ThisThread().Add(this);
}

InputToConnection::~InputToConnection() { automation::EventPump::ThisThread().Remove(this); }

void InputToConnection::RaiseFailure() const {
  if (failure_) throw *failure_;
}

void InputToConnection::Refresh() noexcept { automation::EventPump::ThisThread().Changed(this); }

int InputToConnection::PollFd() const { return ended_ ? -1 : fd_; }

short InputToConnection::PollEvents() const {
  if (ended_ || telnet_.SendQueued() >= kMostQueued) return 0;
  return POLLIN;
}

void InputToConnection::End() noexcept {
  ended_ = true;
  // What was sent still reaches the peer, then the end of the stream.
  telnet_.EndSending();
}

void InputToConnection::OnReady(short) {
  if (ended_) return;
  if (!telnet_.ConnectionOpen()) {
    ended_ = true;  // the peer has gone: nothing more is read or sent
    return;
  }
  std::string bytes(kReadSize, '\0');
  const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    End();  // the end of the input, or an input that cannot be read (a closed descriptor)
    return;
  }
  bytes.resize(static_cast<std::size_t>(n));
  if (crlf_) {
    std::string lines;
    lines.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
      if (c == '\n' && !after_cr_) lines += '\r';
      lines += c;
      after_cr_ = c == '\r';
    }
    bytes = std::move(lines);
  }
  try {
    telnet_.Send(bytes);
  } catch (const Error& e) {
    failure_ = e;
    ended_ = true;
  }
}

}  // namespace corvane::cli
