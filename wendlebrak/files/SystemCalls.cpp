/*
 * Provides the process's system-call table: realSystemCalls builds one constant set of pointers to
 * open, write, fsync, close, rename, unlink, link and a non-replacing renameat2, and systemCalls
 * keeps a writable copy of it that file writing calls through.
 */
#include "wendlebrak/files/SystemCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace wendlebrak::files
{

const SystemCalls& realSystemCalls()
{
    static const SystemCalls calls{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int descriptor, const void* data, size_t size) { return ::write(descriptor, data, size); },
        [](int descriptor) { return ::fsync(descriptor); },
        [](int descriptor) { return ::close(descriptor); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](const char* path) { return ::unlink(path); },
        [](const char* from, const char* to) { return ::link(from, to); },
        [](const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); },
    };
    return calls;
}

SystemCalls& systemCalls()
{
    // The copy is made once, on first use; any field a test reassigns stays changed for every
    // later caller until it is set back.
    static SystemCalls calls = realSystemCalls();
    return calls;
}

} // namespace wendlebrak::files
