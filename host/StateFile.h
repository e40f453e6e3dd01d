#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace aubrevane::host
{

class HostedPlugin;

/** The largest state file the host reads, far above any state the plug-in writes for itself. */
constexpr std::size_t kLargestStateBytes = std::size_t{1} << 24;

/** Restores a saved plug-in state (what --save-state writes) into the plug-in; false with a one-line message naming
 *  the file when it cannot be read, is too large, does not start as an Aubrevane state, was saved by a newer version
 *  or is damaged. */
[[nodiscard]] bool restoreStateFile(HostedPlugin& plugin, const std::string& path, std::string& error);

/** False, with "could not write PATH: the file would be too large to read back", for a state restoreStateFile would
 *  refuse for its size (a state restored from a file at the limit grows when saved again). */
[[nodiscard]] bool checkStateReadsBack(const std::vector<std::uint8_t>& state, const std::string& path,
                                       std::string& error);

} // namespace aubrevane::host
