// tarvo-service: the reference account service's operator command and server.
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "service/ServiceCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A terminal gives no password line: `demo` then makes one instead of waiting.
  std::istringstream none;
  std::istream& in = ::isatty(STDIN_FILENO) ? static_cast<std::istream&>(none) : std::cin;
  return tarvo::service::RunServiceCommand(args, in, std::cout, std::cerr);
}
