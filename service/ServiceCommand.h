#pragma once
// The operator's command line of tarvo-service: init, add-user, add-node, demo and
// serve. Exit codes: 0 done, 1 the work failed (database, duplicate name, port in
// use), 2 a bad command line or value (usage printed to `err`).
#include <iosfwd>
#include <span>
#include <string>

namespace tarvo::service {

// `args` are the words after the program name. Passwords come from the first line
// of `in`; `demo` makes a random one when `in` gives none (pass an empty stream
// when standard input is a terminal). `serve` blocks SIGTERM and SIGINT in the
// calling thread and returns 0 once one of them arrives: call it from the main
// thread before any other thread is started.
int RunServiceCommand(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tarvo::service
