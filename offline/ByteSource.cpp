/*
 * Provides byte sources with read, seek (lseek-style `whence`, returning the new position or -1)
 * and length: one over a file descriptor, one over a memory block, and one over a window of
 * another source starting at `offset`. readDescriptor performs the descriptor's reads and keeps
 * going until `count` bytes arrive, the input ends or an error occurs.
 */
#include "offline/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace aubrevane::offline
{

std::int64_t DescriptorSource::read(void* into, std::size_t count)
{
    return readDescriptor(descriptor, into, count);
}

std::int64_t DescriptorSource::seek(std::int64_t offset, int whence)
{
    // lseek gives -1 where the descriptor cannot seek, such as a pipe.
    return ::lseek(descriptor, offset, whence);
}

std::int64_t DescriptorSource::length()
{
    struct stat status
    {
    };
    return ::fstat(descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// Null data gives size 0, so every read returns 0.
MemorySource::MemorySource(const void* data, std::size_t size)
    : data(static_cast<const unsigned char*>(data)), size(data != nullptr ? static_cast<std::int64_t>(size) : 0)
{
}

std::int64_t MemorySource::read(void* into, std::size_t count)
{
    // The count is capped at SIZE_MAX / 2 so it fits an int64. A position at or past the end gives
    // n = 0.
    const std::int64_t n = std::max<std::int64_t>(
        0, std::min(static_cast<std::int64_t>(std::min<std::size_t>(count, SIZE_MAX / 2)), size - position));
    if (n > 0)
        std::memcpy(into, data + position, static_cast<std::size_t>(n));
    position += n;
    return n;
}

std::int64_t MemorySource::seek(std::int64_t offset, int whence)
{
    const std::int64_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? size : 0;
    // Unknown `whence`, a result below 0 and overflow are refused without moving. Positions past
    // the end are allowed: with size 10 and position 4, seek(-5, SEEK_CUR) gives -1, while
    // seek(20, SEEK_SET) gives 20.
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || offset < -base ||
        offset > std::numeric_limits<std::int64_t>::max() - base)
        return -1;
    position = base + offset;
    return position;
}

// Positions are relative to `offset`. With offset 100, seek(10, SEEK_SET) moves the whole source
// to 110 and returns 10.
std::int64_t OffsetSource::seek(std::int64_t to, int whence)
{
    // in the whole source's terms, so a move that would leave the window fails without moving
    const std::int64_t base = whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? whole.seek(0, SEEK_CUR)
                              : whence == SEEK_END ? whole.length()
                                                   : -1;
    if (base < 0 || (to < 0 && base + to < offset) || (to > 0 && to > std::numeric_limits<std::int64_t>::max() - base))
        return -1;
    const std::int64_t position = whole.seek(base + to, SEEK_SET);
    return position < 0 ? -1 : position - offset;
}

std::int64_t OffsetSource::length()
{
    const std::int64_t bytes = whole.length();
    // A whole source shorter than `offset` gives length 0.
    return bytes < 0 ? -1 : std::max<std::int64_t>(0, bytes - offset);
}

// Retries reads interrupted by signals. An error before any byte gives -1. An error or end of
// input after some bytes returns the count so far, so a short count means the end or an error.
std::int64_t readDescriptor(int descriptor, void* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::read(descriptor, static_cast<char*>(into) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && done == 0)
            return -1;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace aubrevane::offline
