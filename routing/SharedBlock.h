#pragma once
// The program-acceleration block "tmp.hkt": a named shared-memory block through
// which the client tells an outside process-level traffic redirector which
// programs to steer into the tunnel, and the client's process id and tunnel
// address. The redirector reads it from another process without a lock.
//
// Layout (51472 bytes, integers little-endian):
//   0   u32  ClientProcessId
//   4   u8   StatusByte (5..7 reserved)
//   8   u32  TunnelAddress, IPv4 in network byte order
//   12  i32  NameCount
//   16  201 slots of 256 bytes, each a lower-case name ended by a zero byte
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/AppState.h"

namespace tarvo {

inline constexpr const char* kSharedBlockName = "/tmp.hkt";
// Told once when that mode is chosen but the block could not be opened.
inline constexpr std::string_view kSharedBlockUnavailableText = "无法打开程序加速共享内存，程序加速不可用。";

class SharedMemoryBlock {
  struct Token {};

 public:
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kSlotSize = 256;
  static constexpr std::size_t kSlotCount = 201;
  static constexpr std::size_t kSize = kHeaderSize + kSlotSize * kSlotCount;
  // The process lists publish at most this many names.
  static constexpr std::int32_t kListLimit = 200;

  // Opens the block `name`, or creates it zero-filled with mode 0600. An existing
  // block keeps its contents. nullptr when it can be neither opened nor created,
  // and when an existing one belongs to another user or is too small: a block
  // someone else controls must not steer this client.
  static std::shared_ptr<SharedMemoryBlock> OpenOrCreate(const std::string& name);

  SharedMemoryBlock(Token, std::byte* base) : base_(base) {}
  SharedMemoryBlock(const SharedMemoryBlock&) = delete;
  SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;
  ~SharedMemoryBlock();

  std::uint32_t ClientProcessId() const;
  void SetClientProcessId(std::uint32_t pid);
  std::uint8_t StatusByte() const;
  void SetStatusByte(std::uint8_t value);
  // As inet_addr gives it: network byte order.
  std::uint32_t TunnelAddress() const;
  void SetTunnelAddress(std::uint32_t address);
  std::int32_t NameCount() const;
  // A release store: a reader that sees the count also sees the names below it.
  void SetNameCount(std::int32_t count);
  // The text of slot `index` up to its zero byte (at most the whole slot).
  std::string_view Slot(std::size_t index) const;

  // Publishes one process name: ASCII letters lower-cased, refused when the list
  // is past its limit, when the name is already there (exact bytes), or when it
  // does not fit a slot with its zero byte (a shortened name would match another
  // program). The name is stored in full before the count is raised.
  bool AddProxyProcess(std::string_view name);

 private:
  std::byte* base_;  // kSize bytes, mapped read-write
};

// Opens or creates the block into state.SharedBlock (nullptr when impossible).
bool OpenSharedBlock(TAppState& state, const std::string& name = kSharedBlockName);
// What the main window does with the block when it is created: open it, then
// empty the name list and clear the status byte. The header's process id and
// tunnel address are kept: they belong to the last connection.
void InitSharedBlock(TAppState& state, const std::string& name = kSharedBlockName);
// AddProxyProcess on state.SharedBlock; nothing happens without a block.
bool AddProxyProcess(TAppState& state, std::string_view name);

// Whether the user must now be told kSharedBlockUnavailableText: true once, the
// first time it is asked while program acceleration is chosen and there is no
// block. The main window keeps one of these.
class SharedBlockNotice {
 public:
  bool Due(const TAppState& state);

 private:
  bool told_ = false;
};

}  // namespace tarvo
