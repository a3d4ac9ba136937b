#pragma once
// The service's SQLite database: the accounts that may log in and the nodes of the
// directory sent to them. Every statement is prepared with bound parameters.
//
// One AccountStore is one connection; the server opens one per request, so the
// operator can add accounts and nodes while it runs.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::service {

struct Account {
  std::string name;
  std::string passwordHash;  // crypto_pwhash_str text, never the password
  std::string package;
  std::string expiry;
  std::string traffic;
};

struct Node {
  std::string name;
  std::string ip;
  int port = 0;
  std::string proto;  // link-type digits 1-4
  std::string info;
  int allow = 0;  // 0 may be chosen, -1 may not
  std::int32_t maxUsers = 0;
  std::int32_t onlineUsers = 0;
  bool vip = false;
  std::string area;
};

// A database that cannot be opened, read or written.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AccountStore {
 public:
  // kCreate makes the file (mode 0600: it holds password hashes) and the tables
  // when absent; kReadWrite and kReadOnly need a database made by kCreate.
  enum class OpenMode { kCreate, kReadWrite, kReadOnly };

  static AccountStore Open(const std::filesystem::path& path, OpenMode mode);

  // Groups several additions so that they are stored all together or not at all:
  // rolled back unless Commit is called.
  class Transaction {
   public:
    explicit Transaction(AccountStore& store);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void Commit();

   private:
    sqlite3* db_;
    bool open_ = true;
  };

  // False when an account or node of that name is already stored; nothing changes.
  bool AddAccount(const Account& account);
  bool AddNode(const Node& node);

  std::optional<Account> FindAccount(std::string_view name) const;
  // Every node in the order it was added.
  std::vector<Node> Nodes() const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  explicit AccountStore(std::unique_ptr<sqlite3, Closer> db) : db_(std::move(db)) {}

  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace tarvo::service
