/*
 * Reads a saved plug-in state from a file, checks its size, tag and version field, and hands the
 * bytes to the plug-in. It also writes a state back through an OutputFile, refusing any state
 * larger than the reader accepts. Both directions share kLargestStateBytes, so a state that is
 * written can always be read back under the same limit.
 */
#include "host/StateFile.h"

#include "host/HostedPlugin.h"
#include "host/OutputFile.h"
#include "plugin/StateChunk.h"
#include "wendlebrak/files/Files.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace aubrevane::host
{
namespace
{

// 1 << 24 is 16 MiB, which the size message reports as kLargestStateBytes >> 20 = 16.
constexpr std::size_t kLargestStateBytes = std::size_t{1} << 24; // far above any state the plug-in writes
constexpr const char* kStateTag = "1SVA";

// Checks run in this order: missing path, folder, status error, non-regular file such as a pipe or
// device, size over the limit, failed read, then a missing "1SVA" tag. `state` is only assigned
// when every check passes.
bool readStateFile(const std::string& path, std::vector<std::uint8_t>& state, std::string& error)
{
    std::error_code status;
    const auto type = std::filesystem::status(path, status).type();
    if (type == std::filesystem::file_type::not_found)
        error = "could not read " + path + ": " + wendlebrak::files::systemReason(ENOENT);
    else if (type == std::filesystem::file_type::directory)
        error = "could not read " + path + ": it is a folder";
    else if (status)
        error = "could not read " + path + ": " + status.message();
    else
    {
        std::string bytes;
        // errno is cleared so that a readSmallFile failure that sets no system error gives a
        // message with no trailing reason.
        errno = 0;
        if (type != std::filesystem::file_type::regular)
            error = path + " does not hold an Aubrevane state";
        else if (std::filesystem::file_size(path, status) > kLargestStateBytes)
            error = "could not read " + path + ": the file is too large for a state (over " +
                    std::to_string(kLargestStateBytes >> 20) + " MiB)";
        else if (!wendlebrak::files::readSmallFile(path, kLargestStateBytes, bytes))
            error = "could not read " + path + (errno != 0 ? ": " + wendlebrak::files::systemReason(errno) : "");
        else if (bytes.size() < 4 || std::memcmp(bytes.data(), kStateTag, 4) != 0)
            error = path + " does not hold an Aubrevane state";
        else
        {
            state.assign(bytes.begin(), bytes.end());
            return true;
        }
    }
    return false;
}

/** The version field after the tag, a little-endian 32-bit integer as the plug-in writes it; 0 when cut off. */
std::int64_t stateVersion(const std::vector<std::uint8_t>& state)
{
    // With fewer than 8 bytes the field is cut off, and 0 reaches the version check as the oldest
    // version; restoreState then judges the bytes.
    if (state.size() < 8)
        return 0;
    std::uint32_t field = 0;
    // Bytes 7 down to 4 are shifted in, so byte 4 ends up lowest: bytes 02 00 00 00 give 2. The
    // cast to int32 makes a field with its top bit set negative.
    for (int i = 3; i >= 0; --i)
        field = (field << 8) | state[4 + i];
    return static_cast<std::int32_t>(field);
}

} // namespace

bool restoreStateFile(HostedPlugin& plugin, const std::string& path, std::string& error)
{
    std::vector<std::uint8_t> state;
    if (!readStateFile(path, state, error))
        return false;
    // A newer version is refused before the plug-in sees any byte of the state.
    if (const std::int64_t version = stateVersion(state); version > aubrevane::plugin::kStateVersion)
    {
        error = path + ": the state was saved by a newer version (state version " + std::to_string(version) +
                "); this one reads up to version " + std::to_string(aubrevane::plugin::kStateVersion);
        return false;
    }
    // Any refusal by restoreState after the version check is reported as damage.
    if (plugin.restoreState(state))
        return true;
    error = path + ": the state is damaged";
    return false;
}

bool writeStateFile(OutputFile& output, const std::vector<std::uint8_t>& state, const std::string& path,
                    std::string& error)
{
    // The size is checked before anything is written, so an oversize state leaves the output
    // untouched.
    if (state.size() > kLargestStateBytes)
    {
        error = "could not write " + path + ": the file would be too large to read back";
        return false;
    }
    return output.writeWhole(std::string(state.begin(), state.end()), error);
}

} // namespace aubrevane::host
