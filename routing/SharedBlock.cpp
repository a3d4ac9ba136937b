/*
 * Reads and writes the shared block's header and name slots at fixed offsets from base_: process
 * id at 0, status byte at 4, tunnel address at 8 and name count at 12, with fixed-size slots from
 * kHeaderSize on. The process id and count are kept little-endian on any host, while the tunnel
 * address is stored byte for byte as given. Adding a name fills its slot before a release store
 * raises the count, so a reader that acquires the count finds the slots filled. The free functions
 * act through state.SharedBlock and do nothing when it is null.
 */
#include "routing/SharedBlock.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "core/TextCodec.h"
#include "routing/AccelerationModes.h"

namespace tarvo {

namespace {

constexpr std::size_t kPidOffset = 0;
constexpr std::size_t kStatusOffset = 4;
constexpr std::size_t kAddressOffset = 8;
constexpr std::size_t kCountOffset = 12;

// Reverses the bytes on a big-endian host and returns the value unchanged otherwise, so the same
// call converts in both directions.
template <typename T>
T LittleEndian(T v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    T out{};
    auto* from = reinterpret_cast<const unsigned char*>(&v);
    auto* to = reinterpret_cast<unsigned char*>(&out);
    for (std::size_t i = 0; i < sizeof(T); ++i) to[i] = from[sizeof(T) - 1 - i];
    return out;
  }
}

template <typename T>
T Load(const std::byte* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

template <typename T>
void Store(std::byte* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

}  // namespace

std::uint32_t SharedMemoryBlock::ClientProcessId() const {
  return LittleEndian(Load<std::uint32_t>(base_ + kPidOffset));
}
void SharedMemoryBlock::SetClientProcessId(std::uint32_t pid) { Store(base_ + kPidOffset, LittleEndian(pid)); }

std::uint8_t SharedMemoryBlock::StatusByte() const { return Load<std::uint8_t>(base_ + kStatusOffset); }
void SharedMemoryBlock::SetStatusByte(std::uint8_t value) { Store(base_ + kStatusOffset, value); }

// No byte-order conversion: the value is already in network order from InetAddr, and its bytes are
// kept exactly as passed.
std::uint32_t SharedMemoryBlock::TunnelAddress() const { return Load<std::uint32_t>(base_ + kAddressOffset); }
void SharedMemoryBlock::SetTunnelAddress(std::uint32_t address) { Store(base_ + kAddressOffset, address); }

// The count is the one field the reader uses to decide what else to read, so it
// goes through an atomic view of the mapped int (offset 12 is 4-aligned in a
// page-aligned mapping).
std::int32_t SharedMemoryBlock::NameCount() const {
  auto* count = reinterpret_cast<std::int32_t*>(base_ + kCountOffset);
  return LittleEndian(std::atomic_ref<std::int32_t>(*count).load(std::memory_order_acquire));
}
void SharedMemoryBlock::SetNameCount(std::int32_t value) {
  auto* count = reinterpret_cast<std::int32_t*>(base_ + kCountOffset);
  std::atomic_ref<std::int32_t>(*count).store(LittleEndian(value), std::memory_order_release);
}

std::string_view SharedMemoryBlock::Slot(std::size_t index) const {
  // An index past the slots gives an empty view instead of reading outside the block.
  if (index >= kSlotCount) return {};
  const char* text = reinterpret_cast<const char*>(base_ + kHeaderSize + index * kSlotSize);
  // strnlen bounds the read, so a slot that holds no zero byte still yields at most kSlotSize
  // characters.
  return {text, strnlen(text, kSlotSize)};
}

bool SharedMemoryBlock::AddProxyProcess(std::string_view name) {
  // A zero byte inside would end the stored text early and break the rule that
  // listed names differ.
  if (name.size() >= kSlotSize || name.find('\0') != std::string_view::npos) return false;
  // Names are stored and compared in AsciiLower's form, so the duplicate check runs on that form
  // rather than on the text as passed.
  const std::string lower = AsciiLower(name);
  const std::int32_t n = NameCount();
  // A negative count can only come from another writer; never index with it.
  if (n < 0 || n > kListLimit) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    if (Slot(static_cast<std::size_t>(i)) == lower) return false;
  }
  // The new name goes into slot n, the first unused one, and the count is raised only after the
  // bytes and the terminator are in place.
  std::byte* slot = base_ + kHeaderSize + static_cast<std::size_t>(n) * kSlotSize;
  std::memcpy(slot, lower.data(), lower.size());
  // This always fits, because names of kSlotSize or more characters were refused above.
  slot[lower.size()] = std::byte{0};
  SetNameCount(n + 1);
  return true;
}

bool OpenSharedBlock(TAppState& state, const std::string& name) {
  state.SharedBlock = SharedMemoryBlock::OpenOrCreate(name);
  return state.SharedBlock != nullptr;
}

void InitSharedBlock(TAppState& state, const std::string& name) {
  if (!OpenSharedBlock(state, name)) return;
  // Clearing the count makes any names left in an opened existing block invisible; their slots are
  // not wiped.
  state.SharedBlock->SetNameCount(0);
  state.SharedBlock->SetStatusByte(0);
}

bool AddProxyProcess(TAppState& state, std::string_view name) {
  return state.SharedBlock && state.SharedBlock->AddProxyProcess(name);
}

// One-shot: returns true only on the first call made in program mode without a block, then false
// for the life of this object.
bool SharedBlockNotice::Due(const TAppState& state) {
  if (told_ || state.SharedBlock || state.JsMode != kProgramMode) return false;
  told_ = true;
  return true;
}

}  // namespace tarvo
