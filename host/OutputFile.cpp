#include "host/OutputFile.h"

#include "wendlebrak/files/Files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace aubrevane::host
{
namespace
{

namespace fs = std::filesystem;
using wendlebrak::files::systemReason;

constexpr int kMaxLinkHops = 40;              // as the kernel's own limit, so a loop of links ends
constexpr std::size_t kFallbackNameMax = 255; // NAME_MAX, for a folder that does not tell its own
constexpr int kPartialAttempts = 100;
constexpr mode_t kNewFileMode = 0666; // less the umask, as any program creates a file

/** `name` cut to at most `bytes` bytes, never inside a UTF-8 sequence. */
std::string fittingStem(const std::string& name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

/** The partial name of `name` for one suffix (".PID.partial" or ".PID-N.partial"), shortened to fit the folder. */
std::string partialName(const std::string& name, const std::string& suffix, std::size_t nameMax)
{
    return fittingStem(name, nameMax > suffix.size() ? nameMax - suffix.size() : 0) + suffix;
}

/** Whether `entry` is a partial name some writer gave the output `name`, whatever its process. */
bool isPartialOf(const std::string& entry, const std::string& name, std::size_t nameMax)
{
    constexpr std::string_view kEnding = ".partial";
    if (!entry.ends_with(kEnding))
        return false;
    const std::string tagged = entry.substr(0, entry.size() - kEnding.size());
    const auto dot = tagged.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string tag = tagged.substr(dot + 1); // PID or PID-N
    const auto dash = tag.find('-');
    const auto digits = [](const std::string& text)
    { return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }); };
    if (!digits(tag.substr(0, dash)) || (dash != std::string::npos && !digits(tag.substr(dash + 1))))
        return false;
    return entry == partialName(name, entry.substr(dot), nameMax);
}

/** The longest name the folder takes. */
std::size_t folderNameMax(const fs::path& folder)
{
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : kFallbackNameMax;
}

/** Whether the file open at `descriptor` is still the one `path` names. */
bool stillNamedBy(int descriptor, const fs::path& path)
{
    struct stat open
    {
    }, named{};
    return ::fstat(descriptor, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

/** Removes the partial files of the output `target` whose writers are gone. A writer holds a lock on its new file
 *  from its making until it is renamed or removed, and the system drops the lock with the process, a killed one
 *  included; so a partial nobody holds is left over. One that cannot be checked is kept. */
void removeAbandonedPartials(const fs::path& folder, const fs::path& target)
{
    const std::size_t nameMax = folderNameMax(folder);
    const std::string name = target.filename().string();
    std::error_code status;
    for (const auto& entry : fs::directory_iterator(folder, status))
    {
        const fs::path candidate = entry.path();
        if (!isPartialOf(candidate.filename().string(), name, nameMax))
            continue;
        const int descriptor = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat found
        {
        };
        if (::fstat(descriptor, &found) == 0 && S_ISREG(found.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
            stillNamedBy(descriptor, candidate))
            ::unlink(candidate.c_str());
        ::close(descriptor);
    }
}

/** Where a file named `path` is created, as the kernel resolves the name: the folder that holds it by realpath, then
 *  its last name, and every symbolic link followed the same way, a dangling one to the file it would create. Nothing,
 *  with errno set, where a folder on the way is missing or not a folder; `..` after a missing folder is not skipped. */
std::optional<fs::path> resolveCreated(const std::string& path)
{
    std::string name = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
        if (name.empty())
        {
            errno = ENOENT;
            return std::nullopt;
        }
        const auto slash = name.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        char* real = ::realpath(folder.c_str(), nullptr);
        if (real == nullptr)
            return std::nullopt;
        const fs::path resolved = fs::path(real) / name.substr(slash == std::string::npos ? 0 : slash + 1);
        std::free(real);
        std::error_code status;
        if (!fs::is_symlink(fs::symlink_status(resolved, status)))
            return resolved;
        const fs::path link = fs::read_symlink(resolved, status);
        if (status)
            return resolved;
        name = (link.is_absolute() ? link : resolved.parent_path() / link).string();
    }
    errno = ELOOP;
    return std::nullopt;
}

/** Device and inode where the file exists; else where the kernel would create it. */
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<fs::path> resolved; // nothing where no file can be made under the name: it is no other file

    explicit FileIdentity(const std::string& path)
    {
        struct stat status
        {
        };
        exists = ::stat(path.c_str(), &status) == 0;
        device = status.st_dev;
        inode = status.st_ino;
        if (!exists)
            resolved = resolveCreated(path);
    }

    bool operator==(const FileIdentity& other) const
    {
        if (exists != other.exists)
            return false;
        return exists ? device == other.device && inode == other.inode : resolved && resolved == other.resolved;
    }
};

const char* nodeKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a named pipe";
    if (S_ISSOCK(mode))
        return "it is a socket";
    return "it is a block device";
}

/** Whether this process may act on any user's files (CAP_FOWNER, as root normally may). */
bool actsForAnyOwner()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return ::geteuid() == 0;
    return (sets[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

/** In a sticky folder (as /tmp) only the file's owner, the folder's owner or a process that acts for any owner may
 *  remove a file or rename another over it, though anyone may write into it. */
bool stickyFolderKeeps(const fs::path& folder, const struct stat& file)
{
    struct stat status
    {
    };
    if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_ISVTX) == 0)
        return false;
    const uid_t user = ::geteuid();
    return file.st_uid != user && status.st_uid != user && !actsForAnyOwner();
}

} // namespace

bool checkNoClash(const std::vector<NamedFile>& written, const std::vector<NamedFile>& read, std::string& error)
{
    for (std::size_t w = 0; w < written.size(); ++w)
    {
        const FileIdentity writtenFile(written[w].path);
        const auto clashes = [&](const NamedFile& other)
        {
            if (!(FileIdentity(other.path) == writtenFile))
                return false;
            error = written[w].option + " and " + other.option + " name the same file (" + written[w].path +
                    "); nothing was written";
            return true;
        };
        for (std::size_t other = w + 1; other < written.size(); ++other)
            if (clashes(written[other]))
                return false;
        for (const NamedFile& input : read)
            if (clashes(input))
                return false;
    }
    return true;
}

OutputFile::~OutputFile()
{
    if (!committed && !partial.empty())
        ::unlink(partial.c_str());
    if (file >= 0)
        ::close(file);
}

bool OutputFile::prepare(const std::string& path, std::string& error)
{
    named = path;
    const auto fail = [&](const std::string& reason)
    {
        error = "could not write " + named + ": " + reason;
        return false;
    };
    struct stat status
    {
    };
    // The kernel follows every link, /proc's fd links included (/dev/stdout onto a pipe has no file name to resolve).
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return fail(systemReason(errno));
    if (exists && !S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode))
        return fail(nodeKind(status.st_mode));
    inPlace = exists && S_ISCHR(status.st_mode);
    if (inPlace)
        target = path;
    else if (const auto created = resolveCreated(path))
        target = *created;
    else
        return fail(systemReason(errno)); // a missing folder, also one followed by ".."
    // as the effective user opens it, so a read-only file is refused though the folder would let it be replaced
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(systemReason(errno));
    if (inPlace)
    {
        file = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return file >= 0 || fail(systemReason(errno));
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // the rename in commit() would fail, after all of the audio
    if (exists && stickyFolderKeeps(folder, status))
        return fail(systemReason(EPERM) + ": it belongs to another user, and only its owner may replace it in this "
                                          "sticky folder");
    if (exists)
        old = status;
    removeAbandonedPartials(folder, target);
    // The new file is made now, so a folder that takes no new file (missing, closed, read-only, /proc) is found
    // before the audio rather than after it. Unnamed, it cannot outlive the process; commit() names it through /proc.
    const bool namesThroughProc = ::access("/proc/self/fd", F_OK) == 0;
    if (namesThroughProc)
        file = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    // a file system without unnamed files says so with one of these
    if (file < 0 && namesThroughProc && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return fail(systemReason(errno));
    // held until the new file is in place or gone, so that no other writer takes its partial name for a leftover
    if (file >= 0)
        ::flock(file, LOCK_EX);
    const int failure = file < 0 ? createPartial() : 0;
    return failure == 0 || fail(systemReason(failure));
}

int OutputFile::namePartial(const std::function<int(const fs::path&)>& make)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::size_t nameMax = folderNameMax(folder);
    const std::string name = target.filename().string();
    for (int attempt = 0; attempt < kPartialAttempts; ++attempt)
    {
        // a name taken keeps them apart when two outputs shortened to the same stem
        const std::string suffix =
            "." + std::to_string(getpid()) + (attempt > 0 ? "-" + std::to_string(attempt) : std::string()) + ".partial";
        const fs::path candidate = folder / partialName(name, suffix, nameMax);
        if (make(candidate) >= 0)
        {
            partial = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int OutputFile::createPartial()
{
    return namePartial(
        [this](const fs::path& candidate)
        {
            file = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
            // another writer may have taken it for a leftover in the instant before the lock: then a new name
            if (file >= 0 && (::flock(file, LOCK_EX) != 0 || !stillNamedBy(file, candidate)))
            {
                ::close(file);
                file = -1;
                errno = EEXIST;
            }
            return file;
        });
}

int OutputFile::linkNew(const fs::path& name) const
{
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file);
    return ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

int OutputFile::linkPartial()
{
    return namePartial([this](const fs::path& candidate) { return linkNew(candidate); });
}

bool OutputFile::commit(std::string& error)
{
    int failure = 0;
    bool placed = false; // linked in under the target's own name, which did not exist
    if (!inPlace)
    {
        // Only root may give the file to another owner; anyone else keeps what the system allows (EPERM). The owner
        // goes first, as a change of owner clears the set-user-ID bit.
        if (old && ::fchown(file, old->st_uid, old->st_gid) != 0 && errno != EPERM)
            failure = errno;
        else if (old && ::fchmod(file, old->st_mode & 07777) != 0)
            failure = errno;
        else if (!old && partial.empty() && linkNew(target) == 0)
            placed = true; // a new output takes its name at once, so no partial name is ever seen
        else if (partial.empty())
            failure = linkPartial();
    }
    // the lock lives as long as a copy of the descriptor, so it covers the rename; the close reports write errors
    const int lockHolder = inPlace || placed ? -1 : ::dup(file);
    if (::close(file) != 0 && failure == 0)
        failure = errno;
    file = -1;
    if (failure == 0 && !inPlace && !placed && ::rename(partial.c_str(), target.c_str()) != 0)
        failure = errno;
    if (lockHolder >= 0)
        ::close(lockHolder);
    if (failure != 0 && placed)
        ::unlink(target.c_str()); // the name was free before, and is again
    if (failure != 0)
    {
        error = "could not write " + named + ": " + systemReason(failure);
        return false;
    }
    committed = true;
    return true;
}

bool OutputFile::writeBytes(const std::string& bytes, std::string& error)
{
    int failure = 0;
    for (std::size_t done = 0; failure == 0 && done < bytes.size();)
    {
        const ssize_t got = ::write(file, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno != EINTR)
            failure = errno;
        else if (got == 0)
            failure = EIO; // a device that takes nothing would never finish
        done += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    // a device such as /dev/null cannot be synced, and needs not be
    if (failure == 0 && !inPlace && ::fsync(file) != 0)
        failure = errno;
    if (failure != 0)
    {
        error = "could not write " + named + ": " + systemReason(failure);
        return false;
    }
    return true;
}

bool OutputFile::writeWhole(const std::string& bytes, std::string& error)
{
    return writeBytes(bytes, error) && commit(error);
}

} // namespace aubrevane::host
