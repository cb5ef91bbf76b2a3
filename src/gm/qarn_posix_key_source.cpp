#include "gm/qarn_posix_key_source.h"

#include <cerrno>
#include <cstdlib>

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace qarn {

struct posix_key_source::saved_mode {
  termios mode;
};

namespace {

// The mode to restore should the process exit while a key source is alive.
struct exit_restore {
  bool active = false;
  int fd = -1;
  termios mode{};
};
exit_restore g_exit_restore;

void restore_at_exit() {
  if (g_exit_restore.active) {
    tcsetattr(g_exit_restore.fd, TCSANOW, &g_exit_restore.mode);
    g_exit_restore.active = false;
  }
}

// Signals that end the process by default; only those the host left at their default are taken,
// so that a terminal left in raw mode by Ctrl-C or a kill is restored first.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
bool g_signal_taken[sizeof(kEndingSignals) / sizeof(kEndingSignals[0])] = {};

void restore_and_reraise(int sig) {
  // tcsetattr is async-signal-safe.
  if (g_exit_restore.active) tcsetattr(g_exit_restore.fd, TCSANOW, &g_exit_restore.mode);
  signal(sig, SIG_DFL);
  raise(sig);
}

void take_ending_signals() {
  for (size_t k = 0; k < sizeof(kEndingSignals) / sizeof(kEndingSignals[0]); k++) {
    struct sigaction old {};
    if (sigaction(kEndingSignals[k], nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = restore_and_reraise;
    sigemptyset(&act.sa_mask);
    g_signal_taken[k] = sigaction(kEndingSignals[k], &act, nullptr) == 0;
  }
}

void release_ending_signals() {
  for (size_t k = 0; k < sizeof(kEndingSignals) / sizeof(kEndingSignals[0]); k++) {
    if (!g_signal_taken[k]) continue;
    signal(kEndingSignals[k], SIG_DFL);
    g_signal_taken[k] = false;
  }
}

}  // namespace

posix_key_source::posix_key_source(int fd) : fd_(fd) {
  termios mode{};
  if (!isatty(fd_) || tcgetattr(fd_, &mode) != 0) return;
  saved_.reset(new saved_mode{mode});
  // Keys arrive one byte at a time and unechoed; Ctrl-C still interrupts and "\n" still
  // returns the carriage, which the editor's drawing relies on.
  termios raw = mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
    saved_.reset();
    return;
  }
  static bool registered = false;
  if (!registered) {
    registered = std::atexit(restore_at_exit) == 0;
  }
  if (!g_exit_restore.active) {
    g_exit_restore.active = true;
    g_exit_restore.fd = fd_;
    g_exit_restore.mode = mode;
    take_ending_signals();
  }
}

posix_key_source::~posix_key_source() {
  if (!saved_) return;
  tcsetattr(fd_, TCSANOW, &saved_->mode);
  if (g_exit_restore.active && g_exit_restore.fd == fd_) {
    g_exit_restore.active = false;
    release_ending_signals();
  }
}

bool posix_key_source::raw() const { return saved_ != nullptr; }

bool posix_key_source::key_ready() {
  if (eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int posix_key_source::read_byte() {
  if (eof_) return -1;
  unsigned char c = 0;
  ssize_t n;
  do {
    n = read(fd_, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return c;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
  eof_ = true;
  return -1;
}

key_source& console_key_source() {
  static posix_key_source console(STDIN_FILENO);
  return console;
}

}  // namespace qarn
