/*
 * Tests AccountStore against real database files in a temporary directory. They check which open
 * modes create or refuse a file and that accounts and nodes survive reopening read-only. They also
 * check that duplicate names are refused without changing the stored row, and that a Transaction
 * left uncommitted rolls back. Failures show up as StoreError exceptions from Open and as false
 * from the Add calls.
 */
#include "service/AccountStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/FileIo.h"
#include "tests/support/TempDir.h"

namespace tarvo::service {
namespace {

using Mode = AccountStore::OpenMode;

// Nodes differ only in name; the other fields are fixed so tests can check they round-trip, e.g.
// onlineUsers 5, vip true and area 香港.
Node MakeNode(std::string name) {
  return Node{std::move(name), "127.0.0.1", 1723, "12", "说明", 0, 100, 5, true, "香港"};
}

TEST(AccountStore, OnlyCreateMakesADatabase) {
  test::TempDir dir;
  const auto missing = dir / "missing.db";
  // Neither reading mode creates a missing file; only kCreate does.
  EXPECT_THROW(AccountStore::Open(missing, Mode::kReadWrite), StoreError);
  EXPECT_THROW(AccountStore::Open(missing, Mode::kReadOnly), StoreError);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A file that is not ours (empty or another program's data) is not taken for one.
  const auto empty = dir / "empty.db";
  ASSERT_TRUE(WriteFileAtomic(empty, ""));
  EXPECT_THROW(AccountStore::Open(empty, Mode::kReadOnly), StoreError);
  const auto junk = dir / "junk.db";
  ASSERT_TRUE(WriteFileAtomic(junk, std::string(4096, 'x')));
  // Even kCreate refuses a non-empty file that is not a store, rather than writing over it.
  EXPECT_THROW(AccountStore::Open(junk, Mode::kCreate), StoreError);

  const auto db = dir / "service.db";
  AccountStore::Open(db, Mode::kCreate);
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds password hashes
  AccountStore::Open(db, Mode::kCreate);  // again: keeps what is there
  EXPECT_NO_THROW(AccountStore::Open(db, Mode::kReadOnly));
}

TEST(AccountStore, KeepsAccountsAndNodesAndRefusesDuplicateNames) {
  test::TempDir dir;
  {
    // Scoped so this writable store is gone before the read-only open below.
    AccountStore store = AccountStore::Open(dir / "s.db", Mode::kCreate);
    EXPECT_TRUE(store.AddAccount({"玩家", "$hash$", "月卡", "2030-01-01 00:00:00", "10GB"}));
    EXPECT_FALSE(store.AddAccount({"玩家", "$other$", "x", "x", "x"}));
    for (const char* name : {"z", "a", "m"}) EXPECT_TRUE(store.AddNode(MakeNode(name)));
    EXPECT_FALSE(store.AddNode(MakeNode("a")));
    EXPECT_FALSE(store.AddNode(MakeNode("A")));  // one key to the client, which ignores ASCII case
  }
  const AccountStore store = AccountStore::Open(dir / "s.db", Mode::kReadOnly);
  const auto account = store.FindAccount("玩家");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->passwordHash, "$hash$");  // the duplicate changed nothing
  EXPECT_EQ(account->package, "月卡");
  EXPECT_EQ(account->expiry, "2030-01-01 00:00:00");
  // Lookups are exact: a prefix or a trailing space finds nothing.
  EXPECT_FALSE(store.FindAccount("玩"));
  EXPECT_FALSE(store.FindAccount("玩家 "));

  const auto nodes = store.Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].name, "z");  // the order they were added in, not by name
  EXPECT_EQ(nodes[1].name, "a");
  EXPECT_EQ(nodes[2].name, "m");
  EXPECT_EQ(nodes[1].area, "香港");
  EXPECT_EQ(nodes[1].onlineUsers, 5);
  EXPECT_TRUE(nodes[1].vip);
}

TEST(AccountStore, TransactionNotCommittedLeavesNothing) {
  test::TempDir dir;
  AccountStore store = AccountStore::Open(dir / "s.db", Mode::kCreate);
  {
    // Destroyed without Commit, the transaction takes the added node back out.
    AccountStore::Transaction tx(store);
    ASSERT_TRUE(store.AddNode(MakeNode("n1")));
  }
  EXPECT_TRUE(store.Nodes().empty());
  {
    AccountStore::Transaction tx(store);
    ASSERT_TRUE(store.AddNode(MakeNode("n1")));
    tx.Commit();
  }
  EXPECT_EQ(store.Nodes().size(), 1u);
}

}  // namespace
}  // namespace tarvo::service
