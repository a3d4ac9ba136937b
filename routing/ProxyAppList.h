#pragma once
// The user's list of programs to accelerate, "ProxyAppList.cfg" in the working
// folder: one process name per line, kept as the user typed it (case folding
// happens only in the shared block). Read in any of the encodings files made for
// Chinese Windows come in; written as UTF-8 with CR LF line ends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppState.h"

namespace tarvo {

// "<working folder>/ProxyAppList.cfg", the working folder being the one that holds
// the user settings file; empty when that is not known yet.
std::filesystem::path ProcessListPath(const TAppState& state);

// Splits text into lines at CR LF, LF or CR; a final line break does not start
// another line, so "" and "a\r\n" give no line and one line.
std::vector<std::string> SplitLines(std::string_view text);

// The names in the file; empty when the file is missing or unreadable.
std::vector<std::string> LoadProcessList(const std::filesystem::path& file);
// Replaces the file atomically; false (old file untouched) on failure.
bool SaveProcessList(const std::filesystem::path& file, const std::vector<std::string>& names);

// Publishes state.ProcessList into the shared block after the names already
// there, in order, while fewer than the list limit are published.
void PublishProcessList(TAppState& state);
// The main window's start: ProcessList from the file, then published.
void LoadAndPublishProcessList(TAppState& state);

}  // namespace tarvo
