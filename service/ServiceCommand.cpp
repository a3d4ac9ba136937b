/*
 * Dispatches the operator's command line. RunServiceCommand finds the command word in the Commands
 * table, and ParseOptions turns the remaining words into a map from option name to value, checked
 * against that command's required and optional names. One handler per command then checks the
 * values and works on the account database. A bad word or value throws UsageError, which the
 * dispatcher turns into exit code 2 with the usage text; any other std::exception becomes exit
 * code 1 with its message. Serve blocks SIGTERM and SIGINT, runs the HTTP server, and has a helper
 * thread wait for those signals to stop it.
 */
#include "service/ServiceCommand.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#include "service/AccountStore.h"
#include "service/DemoData.h"
#include "service/FieldRules.h"
#include "service/PasswordHash.h"
#include "service/ServiceServer.h"

namespace tarvo::service {

namespace {

// Printed for help and after every usage error. The parser accepts only the names in Commands(),
// so this text must be kept in step with that table by hand.
constexpr std::string_view kUsage =
    "usage:\n"
    "  tarvo-service init     --db PATH\n"
    "  tarvo-service add-user --db PATH --name NAME --package TEXT --expiry TEXT --traffic TEXT\n"
    "                         (the password is the first line of standard input)\n"
    "  tarvo-service add-node --db PATH --name NAME --ip A.B.C.D --port 1-65535 --proto DIGITS(1-4)\n"
    "                         --info TEXT --allow 0|-1 --max-users N --online-users N --vip yes|no --area TEXT\n"
    "  tarvo-service demo     --db PATH\n"
    "                         (password from standard input's first line, else a random one is printed)\n"
    "  tarvo-service serve    --db PATH [--listen 127.0.0.1:PORT]   (PORT 0 picks a free port)\n";

// Used by serve when --listen is absent. It still goes through ParseListen, so it must keep the
// A.B.C.D:PORT form.
constexpr std::string_view kDefaultListen = "127.0.0.1:8080";

// One row of the command table: the command word, then the option names (without their leading
// dashes) that it must take and may take.
struct CommandShape {
  std::string_view name;
  std::vector<std::string_view> required;
  std::vector<std::string_view> optional;
};

// Built once, on the first call. RunServiceCommand dispatches on the name string and treats serve
// as the fallback branch, so a new row also needs its own branch there.
const std::vector<CommandShape>& Commands() {
  static const std::vector<CommandShape> commands = {
      {"init", {"db"}, {}},
      {"add-user", {"db", "name", "package", "expiry", "traffic"}, {}},
      {"add-node",
       {"db", "name", "ip", "port", "proto", "info", "allow", "max-users", "online-users", "vip", "area"},
       {}},
      {"demo", {"db"}, {}},
      {"serve", {"db"}, {"listen"}},
  };
  return commands;
}

// A bad command line: reported with the usage text, exit code 2.
struct UsageError {
  std::string message;
};

using Options = std::map<std::string, std::string, std::less<>>;

// Reads the words strictly as name/value pairs. Word i must be --NAME for a name in the command's
// shape, and word i+1 is its value, taken as is even when it starts with dashes. For example,
// add-user given [--db, x.db, --name] fails at the third word because it has no value. Options may
// come in any order.
Options ParseOptions(const CommandShape& command, std::span<const std::string> words) {
  const auto known = [&](std::string_view o) {
    return std::find(command.required.begin(), command.required.end(), o) != command.required.end() ||
           std::find(command.optional.begin(), command.optional.end(), o) != command.optional.end();
  };
  Options options;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    const std::string_view word = words[i];
    if (!word.starts_with("--") || !known(word.substr(2)))
      throw UsageError{"unknown option \"" + std::string(word) + "\" for " + std::string(command.name)};
    if (i + 1 >= words.size()) throw UsageError{"option " + std::string(word) + " needs a value"};
    // emplace keeps the first value and returns false on a repeated name, which is how a duplicate
    // option is detected.
    if (!options.emplace(std::string(word.substr(2)), words[i + 1]).second)
      throw UsageError{"option " + std::string(word) + " given twice"};
  }
  for (const auto r : command.required)
    if (!options.contains(r)) throw UsageError{"missing option --" + std::string(r)};
  return options;
}

// The check functions return a description of the problem, or nothing; this turns a description
// into a usage error.
void Require(std::optional<std::string> problem) {
  if (problem) throw UsageError{std::move(*problem)};
}

// Unwraps a parser's optional result. When it is empty, the error names the option and the
// accepted form, e.g. "--port must be a number from 1 to 65535".
template <typename T>
T Parsed(std::optional<T> value, std::string_view option, std::string_view expected) {
  if (!value) throw UsageError{"--" + std::string(option) + " must be " + std::string(expected)};
  return *value;
}

// Reads up to the first newline; an empty or exhausted stream gives an empty string. A trailing
// carriage return is dropped, so a password piped with CRLF line endings hashes the same as one
// typed without it.
std::string FirstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Throws StoreError rather than UsageError, since a hashing failure is not a fault in the command
// line.
std::string HashOrThrow(std::string_view password) {
  auto hash = HashPassword(password);
  if (!hash) throw StoreError("cannot hash the password (out of memory?)");
  return *hash;
}

// kCreate makes the database when it is absent. The returned store is discarded at once, because
// creating the database is the only purpose here.
int Init(const Options& o, std::ostream& out) {
  AccountStore::Open(o.at("db"), AccountStore::OpenMode::kCreate);
  out << "database ready: " << o.at("db") << '\n';
  return 0;
}

// Every text field and the password are checked before the database is opened, so a bad value
// never touches the file. The hash is computed only after the open succeeds.
int AddUser(const Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
  Account a{o.at("name"), {}, o.at("package"), o.at("expiry"), o.at("traffic")};
  Require(CheckFieldText("account name", a.name));
  if (a.name.empty()) throw UsageError{"account name may not be empty"};
  Require(CheckSummaryText("package", a.package));
  Require(CheckSummaryText("expiry", a.expiry));
  Require(CheckSummaryText("traffic", a.traffic));
  const std::string password = FirstLine(in);
  // The client refuses to send an empty password, so such an account could never log in.
  if (password.empty()) throw UsageError{"no password: give it as the first line of standard input"};

  AccountStore store = AccountStore::Open(o.at("db"), AccountStore::OpenMode::kReadWrite);
  a.passwordHash = HashOrThrow(password);
  // False means the name is already taken. That is a failure of the work (exit 1), not a usage
  // error.
  if (!store.AddAccount(a)) {
    err << "tarvo-service: account \"" << a.name << "\" already exists\n";
    return 1;
  }
  out << "account added: " << a.name << '\n';
  return 0;
}

// Options are parsed in a fixed order, and the first bad one ends the command with a usage error
// before the database is opened.
int AddNode(const Options& o, std::ostream& out, std::ostream& err) {
  Node n;
  n.name = o.at("name");
  Require(CheckNodeName(n.name));
  n.ip = o.at("ip");
  if (!IsDottedIPv4(n.ip)) throw UsageError{"--ip must be a dotted IPv4 address (A.B.C.D)"};
  n.port = Parsed(ParsePort(o.at("port")), "port", "a number from 1 to 65535");
  n.proto = o.at("proto");
  if (!IsLinkTypeDigits(n.proto)) throw UsageError{"--proto must be one or more of the digits 1, 2, 3, 4"};
  n.info = o.at("info");
  Require(CheckFieldText("info", n.info));
  n.allow = Parsed(ParseAllowFlag(o.at("allow")), "allow", "0 or -1");
  n.maxUsers = Parsed(ParseUserCount(o.at("max-users")), "max-users", "a whole number from 0 to 2147483647");
  n.onlineUsers = Parsed(ParseUserCount(o.at("online-users")), "online-users", "a whole number from 0 to 2147483647");
  n.vip = Parsed(ParseVip(o.at("vip")), "vip", "yes or no");
  n.area = o.at("area");
  Require(CheckFieldText("area", n.area));

  AccountStore store = AccountStore::Open(o.at("db"), AccountStore::OpenMode::kReadWrite);
  if (!store.AddNode(n)) {
    err << "tarvo-service: node \"" << n.name << "\" already exists\n";
    return 1;
  }
  out << "node added: " << n.name << '\n';
  return 0;
}

// An empty first line, including one from an empty stream, means a random password is generated
// and printed at the end.
int Demo(const Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
  std::string password = FirstLine(in);
  const bool generated = password.empty();
  if (generated) password = RandomPassword();

  AccountStore store = AccountStore::Open(o.at("db"), AccountStore::OpenMode::kCreate);
  Account account = DemoAccount(std::time(nullptr));
  account.passwordHash = HashOrThrow(password);
  // The account and all demo nodes are added inside one transaction, which is committed only after
  // every add has succeeded. A duplicate returns before Commit is reached.
  AccountStore::Transaction tx(store);
  if (!store.AddAccount(account)) {
    err << "tarvo-service: the demo account already exists in " << o.at("db") << '\n';
    return 1;
  }
  for (const Node& n : DemoNodes()) {
    if (!store.AddNode(n)) {
      err << "tarvo-service: node \"" << n.name << "\" already exists in " << o.at("db") << '\n';
      return 1;
    }
  }
  tx.Commit();
  out << "demo account: " << account.name << '\n';
  // Printed this once only: the database keeps nothing but its hash.
  out << "password: " << (generated ? password : "(as given on standard input)") << '\n';
  out << "nodes: " << DemoNodes().size() << '\n';
  return 0;
}

// The host and port for serve; port 0 asks for any free port.
struct ListenAddress {
  std::string host;
  int port = 0;
};

ListenAddress ParseListen(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  const std::string_view host = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const auto number = port == "0" ? std::optional<int>(0) : ParsePort(port);
  if (!IsDottedIPv4(host) || !number)
    throw UsageError{"--listen must be A.B.C.D:PORT with PORT from 0 (any free port) to 65535"};
  return {std::string(host), *number};
}

// The order of steps matters. The address is parsed and the database opened read-only first, then
// the signals are blocked before the server creates any threads, then Bind runs before Run so the
// actual port can be printed.
int Serve(const Options& o, std::ostream& out, std::ostream& err) {
  const auto it = o.find("listen");
  const ListenAddress listen = ParseListen(it == o.end() ? kDefaultListen : std::string_view(it->second));
  // Fail now, with the reason, rather than on the first login.
  AccountStore::Open(o.at("db"), AccountStore::OpenMode::kReadOnly);

  // Block the stop signals before httplib starts its threads, so that they all
  // inherit the mask and only the waiter below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  ServiceServer server(o.at("db"));
  const auto port = server.Bind(listen.host, listen.port);
  if (!port) {
    err << "tarvo-service: cannot listen on " << listen.host << ':' << listen.port << '\n';
    return 1;
  }
  // std::endl flushes the line, so a script reading the output learns the port (picked by the
  // system when 0 was asked) while serve keeps running.
  out << "listening on " << listen.host << ':' << *port << std::endl;

  std::atomic<bool> finished = false;
  // Waits for a stop signal in 100 ms slices, so it also notices finished when Run returns for
  // another reason. sigtimedwait returns -1 on timeout or interruption, and the loop simply
  // retries.
  std::thread waiter([&] {
    const timespec tick{0, 100'000'000};
    while (!finished) {
      if (sigtimedwait(&stopSignals, nullptr, &tick) < 0) continue;
      // Stop acts only on a running server; Run may not have got there yet.
      while (!finished && !server.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!finished) server.Stop();
      return;
    }
  });
  // Run blocks until Stop or a socket failure. finished is set afterwards so the waiter leaves its
  // loop, and the join must come before server is destroyed because the waiter refers to it.
  const bool ok = server.Run();
  finished = true;
  waiter.join();
  if (!ok) {
    err << "tarvo-service: the listening socket failed\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Help words are answered before the try block and go to out with exit code 0. UsageError from any
// step gives exit code 2 plus the usage text on err; any other std::exception gives exit code 1.
int RunServiceCommand(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  try {
    if (args.empty()) throw UsageError{"no command given"};
    const auto& commands = Commands();
    const auto command = std::find_if(commands.begin(), commands.end(), [&](const CommandShape& c) { return c.name == args[0]; });
    if (command == commands.end()) throw UsageError{"unknown command \"" + args[0] + "\""};
    const Options options = ParseOptions(*command, args.subspan(1));
    if (command->name == "init") return Init(options, out);
    if (command->name == "add-user") return AddUser(options, in, out, err);
    if (command->name == "add-node") return AddNode(options, out, err);
    if (command->name == "demo") return Demo(options, in, out, err);
    // Serve is reached by elimination: the command was found in the table and matched none of the
    // four names above.
    return Serve(options, out, err);
  } catch (const UsageError& e) {
    err << "tarvo-service: " << e.message << '\n' << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "tarvo-service: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tarvo::service
