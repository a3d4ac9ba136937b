/*
 * Reads, writes and publishes the user's list of programs to accelerate. Loading decodes the
 * file's bytes and splits them into lines. Saving joins the names with CR LF and replaces the file
 * atomically. Publishing copies the loaded names into the shared block, so
 * LoadAndPublishProcessList hands the block whatever the file held at that moment.
 */
#include "routing/ProxyAppList.h"

#include "core/FileIo.h"
#include "core/StartupWork.h"
#include "core/TextCodec.h"
#include "routing/SharedBlock.h"

namespace tarvo {

std::filesystem::path ProcessListPath(const TAppState& state) {
  return WorkingFileOf(state, kProxyAppListFileName);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // A CR directly followed by LF counts as one break: "a\r\nb" ends the first line at index 1,
    // skips to index 3 and gives "a","b", while "\r\r" gives two empty lines.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::vector<std::string> LoadProcessList(const std::filesystem::path& file) {
  // An empty path means the working folder is not known yet, which is treated like a missing file.
  if (file.empty()) return {};
  const auto bytes = ReadFileBytes(file);
  if (!bytes) return {};
  return SplitLines(DecodeText(*bytes));
}

bool SaveProcessList(const std::filesystem::path& file, const std::vector<std::string>& names) {
  if (file.empty()) return false;
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += "\r\n";
  }
  return WriteFileAtomic(file, text);
}

void PublishProcessList(TAppState& state) {
  if (!state.SharedBlock) return;
  for (const std::string& name : state.ProcessList) {
    // The limit is checked before each add; a name the block refuses (duplicate, too long) leaves
    // the count unchanged, so the names after it are still tried.
    if (state.SharedBlock->NameCount() >= SharedMemoryBlock::kListLimit) break;
    state.SharedBlock->AddProxyProcess(name);
  }
}

void LoadAndPublishProcessList(TAppState& state) {
  state.ProcessList = LoadProcessList(ProcessListPath(state));
  PublishProcessList(state);
}

}  // namespace tarvo
