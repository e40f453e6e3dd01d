#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aubrevane::host
{

class HostedPlugin;
class OutputFile;

/** Restores a saved plug-in state (what --save-state writes) into the plug-in; false with a one-line message naming
 *  the file when it cannot be read, is too large, does not start as an Aubrevane state, was saved by a newer version
 *  or is damaged. */
[[nodiscard]] bool restoreStateFile(HostedPlugin& plugin, const std::string& path, std::string& error);

/** Writes `state` into `output`, prepared for `path`, and puts it in place; false with "could not write PATH: reason",
 *  also, with nothing written, for a state restoreStateFile would refuse for its size ("the file would be too large
 *  to read back": a state restored from a file at the limit grows when saved again). */
[[nodiscard]] bool writeStateFile(OutputFile& output, const std::vector<std::uint8_t>& state, const std::string& path,
                                  std::string& error);

} // namespace aubrevane::host
