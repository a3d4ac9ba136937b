// tarvo-service: the reference account service's operator command and server.
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "service/ServiceCommand.h"

namespace {

// Turns the terminal's echo off while the operator types a password.
class EchoOff {
 public:
  EchoOff() : ok_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!ok_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() {
    if (ok_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }

 private:
  termios saved_{};
  bool ok_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!::isatty(STDIN_FILENO)) return tarvo::service::RunServiceCommand(args, std::cin, std::cout, std::cerr);

  // At a terminal only add-user asks for its password; `demo` makes one itself
  // instead of waiting for a line nobody is going to type.
  std::istringstream typed;
  if (!args.empty() && args[0] == "add-user") {
    std::cerr << "密码: " << std::flush;
    std::string password;
    {
      const EchoOff quiet;
      std::getline(std::cin, password);
    }
    std::cerr << '\n';
    typed.str(password + "\n");
  }
  return tarvo::service::RunServiceCommand(args, typed, std::cout, std::cerr);
}
