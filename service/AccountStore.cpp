/*
 * Wraps one SQLite connection for the service. Open picks the open flags from the mode, then
 * either creates the schema in one transaction (kCreate) or insists on schema version 1. Each
 * query method prepares a Statement, binds parameters and steps it. Fail turns every SQLite
 * failure into a StoreError, except a clash on a unique name, which Step reports so the Add
 * methods return false. A Transaction groups several Add calls on the same connection and holds
 * its raw handle, so the store must outlive it.
 */
#include "service/AccountStore.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarvo::service {

namespace {

constexpr int kSchemaVersion = 1;  // PRAGMA user_version of kSchema

constexpr const char* kSchema = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS accounts (
  name          TEXT PRIMARY KEY NOT NULL,
  password_hash TEXT NOT NULL,
  package       TEXT NOT NULL,
  expiry        TEXT NOT NULL,
  traffic       TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS nodes (
  id           INTEGER PRIMARY KEY,
  name         TEXT NOT NULL UNIQUE COLLATE NOCASE,  -- the client folds ASCII case in node names
  ip           TEXT NOT NULL,
  port         INTEGER NOT NULL CHECK (port BETWEEN 1 AND 65535),
  proto        TEXT NOT NULL,
  info         TEXT NOT NULL,
  allow        INTEGER NOT NULL CHECK (allow IN (0, -1)),
  max_users    INTEGER NOT NULL CHECK (max_users >= 0),
  online_users INTEGER NOT NULL CHECK (online_users >= 0),
  vip          INTEGER NOT NULL CHECK (vip IN (0, 1)),
  area         TEXT NOT NULL
);
PRAGMA user_version = 1;
COMMIT;
)sql";

// sqlite3_open_v2 leaves the handle null only when it could not allocate one, which is why a null
// handle gets the fixed text.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      Fail(db, "cannot prepare a statement");
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  Statement& Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the viewed text need not outlive the
    // call; passing the size keeps embedded zero bytes.
    Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }

  // True while a row is ready; false when done. A clash with a stored name is
  // reported through `duplicate` when the caller asks for it; other errors throw.
  bool Step(bool* duplicate = nullptr) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // These extended codes only arrive because Open enables extended result codes; a CHECK or NOT
    // NULL failure, such as port 0, still throws.
    if (duplicate && (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)) {
      *duplicate = true;
      return false;
    }
    Fail(db_, "database step failed");
  }

  std::string Text(int col) const {
    // column_bytes is read after column_text, so it counts the UTF-8 bytes just returned; a NULL
    // column becomes an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(db_, "cannot bind a value");
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

int SchemaVersion(sqlite3* db) {
  Statement st(db, "PRAGMA user_version");
  // A fresh file or a foreign database reports 0, which Open treats as not yet initialised.
  return st.Step() ? static_cast<int>(st.Int(0)) : 0;
}

}  // namespace

AccountStore AccountStore::Open(const std::filesystem::path& path, OpenMode mode) {
  // No mode adds SQLITE_OPEN_CREATE, so kReadWrite and kReadOnly fail on a missing file instead of
  // making an empty one; FULLMUTEX serialises use of the connection across threads.
  int flags = SQLITE_OPEN_FULLMUTEX;
  switch (mode) {
    // O_CREAT without O_EXCL reuses an existing file, and 0600 applies only to a file made here;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    case OpenMode::kCreate: {
      // SQLite would create the file with the umask's mode; make it private first.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) throw StoreError("cannot create " + path.string());
      ::close(fd);
      flags |= SQLITE_OPEN_READWRITE;
      break;
    }
    case OpenMode::kReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::kReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is owned before rc is checked because sqlite3_open_v2 can return one even on
  // failure, and Fail needs it for the message.
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK) Fail(db.get(), "cannot open " + path.string());
  // The operator's commands may write while the server reads.
  sqlite3_busy_timeout(db.get(), 5000);
  // Step needs this to tell a UNIQUE or PRIMARY KEY clash from other failures; with the busy
  // timeout above, a lock held past five seconds throws StoreError.
  sqlite3_extended_result_codes(db.get(), 1);

  const int version = SchemaVersion(db.get());
  // kCreate on a database it already made sees version 1 and goes straight to the return, so init
  // can be rerun; any other mode meeting version 0 throws below.
  if (mode == OpenMode::kCreate && version == 0) {
    if (sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      // The message is copied before ROLLBACK replaces it; sqlite3_exec stops at the first failing
      // statement, leaving the BEGIN open for ROLLBACK to end.
      const std::string error = sqlite3_errmsg(db.get());
      sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw StoreError("cannot create the tables: " + error);
    }
  } else if (version != kSchemaVersion) {
    throw StoreError(path.string() + " is not a tarvo-service database (run \"tarvo-service init\" first)");
  }
  return AccountStore(std::move(db));
}

AccountStore::Transaction::Transaction(AccountStore& store) : db_(store.db_.get()) {
  // IMMEDIATE takes the write lock at once, so a competing writer waits here under the busy
  // timeout rather than failing between additions.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, "cannot begin");
}

AccountStore::Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void AccountStore::Transaction::Commit() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, "cannot commit");
  // Cleared only after a successful COMMIT, so a failed commit or a throw from an Add leaves the
  // destructor to roll back.
  open_ = false;
}

bool AccountStore::AddAccount(const Account& a) {
  Statement st(db_.get(),
               "INSERT INTO accounts (name, password_hash, package, expiry, traffic) VALUES (?1, ?2, ?3, ?4, ?5)");
  st.Bind(1, a.name).Bind(2, a.passwordHash).Bind(3, a.package).Bind(4, a.expiry).Bind(5, a.traffic);
  bool duplicate = false;
  st.Step(&duplicate);
  return !duplicate;
}

// allow outside 0 and -1, a port outside 1..65535 or a negative count fails a CHECK and throws; a
// name differing from a stored one only in ASCII case counts as a duplicate through NOCASE.
bool AccountStore::AddNode(const Node& n) {
  Statement st(db_.get(),
               "INSERT INTO nodes (name, ip, port, proto, info, allow, max_users, online_users, vip, area) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  st.Bind(1, n.name).Bind(2, n.ip).Bind(3, std::int64_t{n.port}).Bind(4, n.proto).Bind(5, n.info);
  st.Bind(6, std::int64_t{n.allow}).Bind(7, std::int64_t{n.maxUsers}).Bind(8, std::int64_t{n.onlineUsers});
  st.Bind(9, std::int64_t{n.vip ? 1 : 0}).Bind(10, n.area);
  bool duplicate = false;
  st.Step(&duplicate);
  return !duplicate;
}

std::optional<Account> AccountStore::FindAccount(std::string_view name) const {
  // Binary comparison makes "Demo" and "demo" different accounts; the primary key allows at most
  // one row.
  Statement st(db_.get(), "SELECT name, password_hash, package, expiry, traffic FROM accounts WHERE name = ?1");
  st.Bind(1, name);
  if (!st.Step()) return std::nullopt;
  return Account{st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4)};
}

std::vector<Node> AccountStore::Nodes() const {
  Statement st(db_.get(),
               "SELECT name, ip, port, proto, info, allow, max_users, online_users, vip, area FROM nodes ORDER BY id");
  std::vector<Node> nodes;
  while (st.Step()) {
    Node n;
    n.name = st.Text(0);
    n.ip = st.Text(1);
    n.port = static_cast<int>(st.Int(2));
    n.proto = st.Text(3);
    n.info = st.Text(4);
    n.allow = static_cast<int>(st.Int(5));
    n.maxUsers = static_cast<std::int32_t>(st.Int(6));
    n.onlineUsers = static_cast<std::int32_t>(st.Int(7));
    n.vip = st.Int(8) != 0;
    n.area = st.Text(9);
    nodes.push_back(std::move(n));
  }
  return nodes;
}

}  // namespace tarvo::service
