#include "wendlebrak/files/Files.h"

#include "wendlebrak/files/SystemCalls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendlebrak::files
{
namespace
{

constexpr std::size_t kMaxNameBytes = 80;
constexpr int kTemporaryAttempts = 100;
constexpr int kNumberedFiles = 1000;

bool forbiddenInName(unsigned char byte)
{
    switch (byte)
    {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return byte < 0x20;
    }
}

/** Replaces forbidden bytes, cuts to 80 bytes without splitting a UTF-8 character and trims dots and spaces, so
    that what is left can never name a parent folder, a hidden file or a path with more than one component. */
std::string cleanName(const std::string& name)
{
    std::string cleaned = name;
    for (char& byte : cleaned)
        if (forbiddenInName(static_cast<unsigned char>(byte)))
            byte = '-';
    if (cleaned.size() > kMaxNameBytes)
    {
        std::size_t length = kMaxNameBytes;
        while (length > 0 && (static_cast<unsigned char>(cleaned[length]) & 0xC0) == 0x80)
            --length;
        cleaned.resize(length);
    }
    const auto first = cleaned.find_first_not_of(". ");
    if (first == std::string::npos)
        return {};
    const auto last = cleaned.find_last_not_of(". ");
    return cleaned.substr(first, last - first + 1);
}

bool isReservedDeviceName(const std::string& name)
{
    std::string stem = name.substr(0, name.find('.'));
    for (char& byte : stem)
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

bool writeAll(const SystemCalls& calls, int descriptor, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0)
    {
        const ssize_t written = calls.write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO; // a write that takes nothing sets no reason of its own
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

/** Makes the rename itself durable. The new contents are already in place, so a failure here is not reported. */
void syncFolder(const SystemCalls& calls, const std::filesystem::path& folder)
{
    const int descriptor = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0)
        return;
    calls.fsync(descriptor);
    calls.close(descriptor);
}

bool failedWrite(const std::filesystem::path& path, int number, std::string& message)
{
    message = "could not write " + path.string() + (number != 0 ? ": " + systemReason(number) : "");
    return false;
}

/** A temporary name no other writer picks: this process's id and a random number. The exclusive create still
    decides, so a clash only costs another try. */
std::string temporaryName(const std::filesystem::path& path)
{
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.partial", static_cast<long>(::getpid()),
                  static_cast<unsigned>(std::random_device{}()));
    return path.string() + suffix;
}

/** Writes the text to a new sibling of the path, durable and closed, and names it in temporary. 0 on success, else
    the reason of the first call that failed, with nothing left behind. */
int writeTemporaryFile(const SystemCalls& calls, const std::filesystem::path& path, const std::string& text,
                       std::string& temporary)
{
    // The bare ".partial" name is no writer's own here: what stands there (an interrupted save of an earlier
    // version, a planted link) goes.
    calls.unlink((path.string() + ".partial").c_str());
    int descriptor = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && descriptor < 0; ++attempt)
    {
        temporary = temporaryName(path);
        // Exclusive and not following links: the file is a fresh one of this writer's own.
        descriptor = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return errno;
    }
    if (descriptor < 0)
        return EEXIST;

    // The first call that fails gives the reason the user reads.
    int reason = 0;
    if (!writeAll(calls, descriptor, text) || calls.fsync(descriptor) != 0)
        reason = errno;
    if (calls.close(descriptor) != 0 && reason == 0)
        reason = errno;
    if (reason != 0)
        calls.unlink(temporary.c_str());
    return reason;
}

/** Puts the finished temporary file under a free name, failing with EEXIST when the name exists: a hard link where
    the file system has them, else a rename that refuses an existing name. Either way the name appears with the whole
    file in one step. 0 on success, the temporary name then gone; else the reason, the temporary file kept. */
int claimFreeName(const SystemCalls& calls, const std::string& temporary, const std::filesystem::path& path)
{
    if (calls.link(temporary.c_str(), path.c_str()) == 0)
    {
        calls.unlink(temporary.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    return calls.renameNoReplace(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::vector<std::filesystem::path> filesWithExtension(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::status(folder, error)))
        return files;
    std::filesystem::directory_iterator entry(folder, error);
    if (error)
        return files;
    const std::filesystem::path wanted(extension);
    for (; entry != std::filesystem::directory_iterator(); ++entry)
    {
        std::error_code statusError;
        const bool regular = entry->is_regular_file(statusError);
        if (!statusError && regular && entry->path().extension() == wanted)
            files.push_back(entry->path());
    }
    return files;
}

std::string withoutLineBreaks(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

std::filesystem::path pathForName(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& extension, const std::string& fallback)
{
    std::string fileName = cleanName(name);
    if (fileName.empty())
    {
        // The fallback is the caller's constant and normally clean already; cleaning it too keeps the result inside
        // the folder whatever it holds.
        fileName = cleanName(fallback);
        if (fileName.empty())
            fileName = "-";
    }
    if (isReservedDeviceName(fileName))
        fileName += '-';
    return folder / (fileName + extension);
}

std::string asMessageReason(std::string reason)
{
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    // Only an ordinary word goes lower-case: a name ("Opus only supports ...") or an abbreviation ("MPEG-1/2/2.5",
    // "WAV", "G723") keeps its letters.
    static const std::string_view kNames[] = {"Ogg", "Opus", "Vorbis", "Psion", "Apple", "Amiga", "Sun"};
    const std::string_view first = std::string_view(reason).substr(0, reason.find_first_of(" :,"));
    const bool abbreviation = std::any_of(first.begin() + (first.empty() ? 0 : 1), first.end(),
                                          [](unsigned char c) { return std::isupper(c) || std::isdigit(c); });
    const bool name = std::find(std::begin(kNames), std::end(kNames), first) != std::end(kNames);
    if (!first.empty() && !abbreviation && !name)
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

std::string systemReason(int number)
{
    return asMessageReason(std::strerror(number));
}

bool replaceFile(const std::filesystem::path& path, const std::string& text, std::string& message)
{
    // A relative path would land wherever the host's working folder happens to be.
    if (!path.is_absolute() || !path.has_filename())
        return failedWrite(path, 0, message);

    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);

    const SystemCalls& calls = systemCalls();
    std::string temporary;
    if (const int reason = writeTemporaryFile(calls, path, text, temporary); reason != 0)
        return failedWrite(path, reason, message);
    if (calls.rename(temporary.c_str(), path.c_str()) != 0)
    {
        const int reason = errno;
        calls.unlink(temporary.c_str());
        return failedWrite(path, reason, message);
    }
    syncFolder(calls, path.parent_path());
    return true;
}

std::optional<NumberedFile> findNumberedFile(const std::filesystem::path& base, const HoldsName& holdsName)
{
    const std::string stem = base.stem().string(), extension = base.extension().string();
    std::optional<NumberedFile> firstFree;
    // Every variant is looked at: the name's file may stand after a free one that an earlier delete left.
    for (int n = 0; n < kNumberedFiles; ++n)
    {
        const std::filesystem::path candidate =
            n == 0 ? base : base.parent_path() / (stem + "-" + std::to_string(n) + extension);
        // A link counts as the name it stands under, also a dangling one: the claim could not take that name.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(candidate, error);
        if (error || !std::filesystem::exists(status))
        {
            if (!firstFree)
                firstFree = NumberedFile{candidate, false};
        }
        else if (holdsName(candidate))
            return NumberedFile{candidate, true};
    }
    return firstFree;
}

bool writeNumberedFile(const std::filesystem::path& base, const HoldsName& holdsName, const std::string& text,
                       std::size_t maxBytes, std::string& message)
{
    if (!base.is_absolute() || !base.has_filename())
        return failedWrite(base, 0, message);
    std::optional<NumberedFile> file = findNumberedFile(base, holdsName);
    if (!file)
        return failedWrite(base, 0, message); // overwriting another name's file would lose it
    if (text.size() > maxBytes)
    {
        message = "could not write " + file->path.string() + ": the file would be too large to read back";
        return false;
    }

    std::error_code ignored;
    std::filesystem::create_directories(base.parent_path(), ignored);
    const SystemCalls& calls = systemCalls();
    std::string temporary;
    if (const int reason = writeTemporaryFile(calls, file->path, text, temporary); reason != 0)
        return failedWrite(file->path, reason, message);

    // Each failed claim means another writer made one more of the name's files, so this ends within their number.
    int reason = 0;
    for (int attempt = 0; attempt <= kNumberedFiles; ++attempt)
    {
        reason = file->holdsName ? (calls.rename(temporary.c_str(), file->path.c_str()) == 0 ? 0 : errno)
                                 : claimFreeName(calls, temporary, file->path);
        if (reason == 0)
        {
            syncFolder(calls, base.parent_path());
            return true;
        }
        if (file->holdsName || reason != EEXIST)
            break;
        file = findNumberedFile(base, holdsName);
        if (!file)
        {
            calls.unlink(temporary.c_str());
            return failedWrite(base, 0, message);
        }
    }
    calls.unlink(temporary.c_str());
    return failedWrite(file->path, reason, message);
}

std::string printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (byte < 0x20 || byte == 0x7F)
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
        else
        {
            shown += text[i];
            continue;
        }
        shown += escape;
    }
    return shown;
}

bool readSmallFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat status
    {
    };
    bool readable = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                    static_cast<unsigned long long>(status.st_size) <= maxBytes;
    text.clear();
    char chunk[16384];
    while (readable)
    {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            readable = got == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        readable = text.size() <= maxBytes;
    }
    ::close(descriptor);
    return readable;
}

bool deleteNamedFile(const std::filesystem::path& path, std::string& message)
{
    // unlink never removes a folder; a symbolic link goes, not what it points to.
    if (path.is_absolute() && systemCalls().unlink(path.c_str()) == 0)
        return true;
    message = "could not delete " + path.filename().string();
    return false;
}

} // namespace wendlebrak::files
