/*
 * Tests the shared memory block that the client fills and another process reads. They check its
 * size and 0600 mode when created, and the byte layout of its 16-byte header and 256-byte name
 * slots. They also check how names are folded, deduplicated and bounded, and what happens when the
 * block cannot be opened. Each test opens the block under its own ScopedShmName through
 * OpenSharedBlock and writes through the TAppState's SharedBlock or the free AddProxyProcess. It
 * then reads the block back through the same accessors, through RawView's separate mapping, or
 * from a forked process.
 */
#include "routing/SharedBlock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "routing/Netproc.h"
#include "tests/support/ScopedShmName.h"

namespace tarvo {
namespace {

// A second, independent mapping of the block, the way the redirector sees it.
class RawView {
 public:
  // Opens the existing object read-write without creating it. If it is missing or the mapping
  // fails, bytes_ stays null, and every test asserts against that before use.
  explicit RawView(const std::string& name) {
    const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) return;
    // Maps the full kSize bytes. The descriptor is closed straight after, because a shared mapping
    // stays valid until munmap.
    void* p = ::mmap(nullptr, SharedMemoryBlock::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p != MAP_FAILED) bytes_ = static_cast<unsigned char*>(p);
  }
  ~RawView() {
    if (bytes_) ::munmap(bytes_, SharedMemoryBlock::kSize);
  }
  unsigned char* bytes() const { return bytes_; }
  // Slots start after the 16-byte header and are 256 bytes each, so slot(1) begins at byte 272.
  unsigned char* slot(std::size_t i) const { return bytes_ + 16 + 256 * i; }

 private:
  unsigned char* bytes_ = nullptr;
};

TEST(SharedBlock, CreatedPrivateAndReopenedWithItsContents) {
  test::ScopedShmName name;
  TAppState state;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));

  const int fd = ::shm_open(name.str().c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ::close(fd);
  // 51472 is the 16-byte header plus 201 slots of 256 bytes: 16 + 201 × 256.
  EXPECT_EQ(st.st_size, 51472);
  // Only the permission bits are compared: read and write for the owner, nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  state.SharedBlock->SetClientProcessId(1234);
  state.SharedBlock->SetTunnelAddress(InetAddr("10.8.0.6"));
  state.SharedBlock->SetStatusByte(9);
  state.SharedBlock->AddProxyProcess("a.exe");

  // A later start finds the block as it was; its own start empties the list and
  // the status byte but keeps the last connection's header.
  TAppState later;
  InitSharedBlock(later, name.str());
  ASSERT_TRUE(later.SharedBlock);
  EXPECT_EQ(later.SharedBlock->ClientProcessId(), 1234u);
  EXPECT_EQ(later.SharedBlock->TunnelAddress(), InetAddr("10.8.0.6"));
  EXPECT_EQ(later.SharedBlock->NameCount(), 0);
  EXPECT_EQ(later.SharedBlock->StatusByte(), 0);
  // The reset lowers the count only; slot bytes are not cleared, so the earlier name can still be
  // read at slot 0.
  EXPECT_EQ(later.SharedBlock->Slot(0), "a.exe");
}

TEST(SharedBlock, ByteLayout) {
  test::ScopedShmName name;
  TAppState state;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  state.SharedBlock->SetClientProcessId(0x11223344);
  state.SharedBlock->SetStatusByte(5);
  state.SharedBlock->SetTunnelAddress(InetAddr("10.20.30.40"));
  AddProxyProcess(state, "Game.EXE");
  AddProxyProcess(state, "b");

  RawView raw(name.str());
  ASSERT_NE(raw.bytes(), nullptr);
  // Client id as little-endian 32 bits at bytes 0–3, the status byte at 4 followed by three zero
  // bytes, the tunnel address in dotted order at 8–11, and the name count 2 as little-endian 32
  // bits at 12–15.
  const unsigned char header[16] = {0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0, 10, 20, 30, 40, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(raw.bytes(), header, 16), 0);
  // Names are stored lowercased and NUL-terminated, so Game.EXE lands as game.exe.
  EXPECT_EQ(std::memcmp(raw.slot(0), "game.exe\0", 9), 0);
  EXPECT_EQ(std::memcmp(raw.slot(1), "b\0", 2), 0);
}

TEST(SharedBlock, NamesFoldAsciiCaseAndAreNotRepeated) {
  test::ScopedShmName name;
  TAppState state;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  SharedMemoryBlock& block = *state.SharedBlock;
  EXPECT_TRUE(block.AddProxyProcess("Game.exe"));
  EXPECT_FALSE(block.AddProxyProcess("GAME.EXE"));
  EXPECT_FALSE(block.AddProxyProcess("game.exe"));
  EXPECT_TRUE(block.AddProxyProcess("game.exe "));  // taken as it stands: no trimming
  EXPECT_TRUE(block.AddProxyProcess("Ä.exe"));      // only ASCII letters fold
  EXPECT_TRUE(block.AddProxyProcess("ä.exe"));
  EXPECT_TRUE(block.AddProxyProcess(""));  // an empty line is a name, once
  EXPECT_FALSE(block.AddProxyProcess(""));
  // Five names stand, in the order added: game.exe, game.exe with a trailing space, Ä.exe, ä.exe
  // and the empty name.
  ASSERT_EQ(block.NameCount(), 5);
  EXPECT_EQ(block.Slot(0), "game.exe");
  EXPECT_EQ(block.Slot(2), "Ä.exe");
  EXPECT_EQ(block.Slot(4), "");
}

TEST(SharedBlock, NameThatDoesNotFitItsSlotIsRefused) {
  struct Case {
    std::size_t length;
    bool fits;
  } cases[] = {{255, true}, {256, false}, {300, false}};
  for (const auto& c : cases) {
    test::ScopedShmName name;
    TAppState state;
    ASSERT_TRUE(OpenSharedBlock(state, name.str()));
    RawView raw(name.str());
    ASSERT_NE(raw.bytes(), nullptr);
    std::memset(raw.slot(1), 'Z', 256);  // what a longer write would run into

    EXPECT_EQ(state.SharedBlock->AddProxyProcess(std::string(c.length, 'x')), c.fits) << c.length;
    EXPECT_EQ(state.SharedBlock->NameCount(), c.fits ? 1 : 0) << c.length;
    // Slot 1 still starting with Z shows that no byte of the name or its terminator crossed into
    // the next slot, whether the name was taken or refused.
    EXPECT_EQ(raw.slot(1)[0], 'Z') << c.length;
    if (c.fits) {
      // Byte 255 of slot 0 is the terminator of the 255-character name.
      EXPECT_EQ(raw.slot(0)[255], 0) << c.length;
    }
  }
}

TEST(SharedBlock, CountLimits) {
  test::ScopedShmName name;
  TAppState state;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  SharedMemoryBlock& block = *state.SharedBlock;
  // One call past the lists' limit of 200 still fills the last slot; no call
  // ever writes beyond the block.
  for (int i = 0; i < 205; ++i) block.AddProxyProcess("p" + std::to_string(i) + ".exe");
  // Calls 0 through 200 are taken and the last four refused, so the count stops at 201, matching
  // the 201 slots in the block's size.
  EXPECT_EQ(block.NameCount(), 201);
  EXPECT_EQ(block.Slot(200), "p200.exe");

  // A count no client wrote (another writer, a damaged block) is never used as
  // an index.
  for (std::int32_t bad : {-1, -2147483647 - 1, 202, 2147483647}) {
    block.SetNameCount(bad);
    EXPECT_FALSE(block.AddProxyProcess("new.exe")) << bad;
    EXPECT_EQ(block.NameCount(), bad);
  }
}

TEST(SharedBlock, BlockItDoesNotControlIsNotOpened) {
  struct Case {
    const char* what;
    off_t size;
    bool otherOwner;
  } cases[] = {{"too small", 100, false}, {"another user's", 51472, true}};
  for (const auto& c : cases) {
    test::ScopedShmName name;
    // Made ahead of the client with O_EXCL, so the client meets an existing block with the chosen
    // size and owner.
    const int fd = ::shm_open(name.str().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    // The block is given to a uid other than the caller's, so it exists but belongs to another
    // user.
    if (c.otherOwner && ::fchown(fd, ::geteuid() + 4242, static_cast<gid_t>(-1)) != 0) {
      ::close(fd);
      continue;  // only root can give a file away; the size case still runs
    }
    ::close(fd);

    TAppState state;
    // The notice depends on this mode, as the next test shows; without it Due would stay false.
    state.JsMode = "程序加速";
    EXPECT_FALSE(OpenSharedBlock(state, name.str())) << c.what;
    EXPECT_EQ(state.SharedBlock, nullptr) << c.what;
    // Every access is then skipped, and the user is told once.
    EXPECT_FALSE(AddProxyProcess(state, "game.exe"));
    SharedBlockNotice notice;
    EXPECT_TRUE(notice.Due(state));
    EXPECT_FALSE(notice.Due(state));
  }
}

TEST(SharedBlock, NoticeOnlyForProgramAccelerationWithoutBlock) {
  test::ScopedShmName name;
  TAppState state;
  SharedBlockNotice notice;
  state.JsMode = "全部加速";
  // No block has been opened, but in this mode no notice is due.
  EXPECT_FALSE(notice.Due(state));
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  state.JsMode = "程序加速";
  EXPECT_FALSE(notice.Due(state));
  state.SharedBlock.reset();
  // The earlier false answers did not use up the single notice.
  EXPECT_TRUE(notice.Due(state));
  EXPECT_EQ(kSharedBlockUnavailableText, "无法打开程序加速共享内存，程序加速不可用。");
}

TEST(SharedBlock, AnotherProcessReadsWhatWasWritten) {
  test::ScopedShmName name;
  TAppState state;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  state.SharedBlock->SetClientProcessId(static_cast<std::uint32_t>(::getpid()));
  state.SharedBlock->SetTunnelAddress(InetAddr("10.8.0.6"));
  AddProxyProcess(state, "Game.exe");
  AddProxyProcess(state, "voice.exe");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports only through its exit code; _exit skips exit handlers, so the test
  // framework's shutdown does not run in the child.
  if (child == 0) {
    TAppState other;
    // The child opens by name with its own state; unlike InitSharedBlock in the first test, this
    // open leaves the count and names as the parent wrote them.
    const bool ok = OpenSharedBlock(other, name.str()) &&
                    other.SharedBlock->ClientProcessId() == static_cast<std::uint32_t>(::getppid()) &&
                    other.SharedBlock->TunnelAddress() == InetAddr("10.8.0.6") &&
                    other.SharedBlock->NameCount() == 2 && other.SharedBlock->Slot(0) == "game.exe" &&
                    other.SharedBlock->Slot(1) == "voice.exe";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  // waitpid returning the child's pid means it was reaped, and status then holds its exit code.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saw a different block";
}

}  // namespace
}  // namespace tarvo
