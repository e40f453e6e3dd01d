/*
 * Reads, writes, names and lists target files: a header line, then key=value lines for the name,
 * the source and the balance. readTarget loads a small file and hands its text to parseTarget.
 * writeTarget writes the text from formatTarget and, through holdsTarget, reuses the file that
 * already holds that name or takes a free numbered one. targetPathForName reports which file that
 * is. listTargets reads every file with the target extension and keeps the readable ones in sorted
 * order.
 */
#include "offline/SavedTarget.h"

#include "wendlebrak/files/Files.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <istream>
#include <locale>
#include <sstream>
#include <tuple>

namespace aubrevane::offline
{
namespace
{

// Lines saved with CR LF endings keep the CR after getline, which would make the header compare
// unequal and leave it at the end of name and source values.
void dropCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

bool usableDecibels(double value)
{
    // NaN and infinities fail isfinite; for example 1000.0 passes and 1000.1 does not.
    return std::isfinite(value) && std::fabs(value) <= kMaxTargetDecibels;
}

/** Twelve whitespace-separated numbers in the classic locale; anything after the twelfth is ignored. */
bool readBalance(const std::string& value, dsp::Balance& balance)
{
    std::istringstream numbers(value);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    numbers.imbue(std::locale::classic());
    for (double& band : balance)
        numbers >> band;
    // A line with too few numbers fails its next extraction, which sets failbit, so the whole
    // curve is refused.
    return !numbers.fail() && std::all_of(balance.begin(), balance.end(), usableDecibels);
}

} // namespace

bool parseTarget(std::istream& in, SavedTarget& target, std::string& message, const std::string& displayName)
{
    std::string line;
    if (!in || !std::getline(in, line))
    {
        message = "not an Aubrevane target: " + displayName;
        return false;
    }
    dropCarriageReturn(line);
    if (line != kTargetHeader)
    {
        message = "not an Aubrevane target: " + displayName;
        return false;
    }

    // The reset comes only after the header check, so a wrong header leaves the caller's target
    // untouched.
    target = SavedTarget{};
    bool complete = false;
    while (std::getline(in, line))
    {
        dropCarriageReturn(line);
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Only the first '=' splits the line, so a value may itself contain '='.
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (key == "name")
            target.name = std::move(value);
        else if (key == "source")
            target.source = std::move(value);
        else if (key == "balance")
            complete = readBalance(value, target.balance);
    }

    if (!complete)
    {
        message = "the target has no complete curve: " + displayName;
        return false;
    }
    // An empty or missing name= value falls back to the display name, for a file its stem.
    if (target.name.empty())
        target.name = displayName;
    return true;
}

bool readTarget(const std::filesystem::path& path, SavedTarget& target, std::string& message)
{
    const std::string displayName = path.stem().string();
    std::string text;
    if (!wendlebrak::files::readSmallFile(path, kMaxTargetFileBytes, text))
    {
        message = "not an Aubrevane target: " + displayName;
        return false;
    }
    std::istringstream in(text);
    if (!parseTarget(in, target, message, displayName))
        return false;
    // The path is set only on success, after parsing has filled the other fields.
    target.path = path;
    return true;
}

std::string formatTarget(const std::string& name, const std::string& source, const dsp::Balance& balance)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << kTargetHeader << '\n'
         << "name=" << wendlebrak::files::withoutLineBreaks(name) << '\n'
         << "source=" << wendlebrak::files::withoutLineBreaks(source) << '\n'
         << "balance=" << std::fixed << std::setprecision(3);
    // With fixed precision 3, a band of -2.5 is written as "-2.500", with single spaces between
    // bands and none leading.
    for (std::size_t k = 0; k < balance.size(); ++k)
        text << (k == 0 ? "" : " ") << balance[k];
    text << '\n';
    return text.str();
}

namespace
{

/** Whether a file holds a target of exactly this name; the stored name is the one written, line breaks as spaces. */
wendlebrak::files::HoldsName holdsTarget(const std::string& name)
{
    // formatTarget writes the name through withoutLineBreaks, so comparing against the same
    // conversion matches a file saved under this name.
    return [stored = wendlebrak::files::withoutLineBreaks(name)](const std::filesystem::path& file)
    {
        SavedTarget existing;
        std::string ignored;
        return readTarget(file, existing, ignored) && existing.name == stored;
    };
}

} // namespace

std::filesystem::path targetPathForName(const std::filesystem::path& folder, const std::string& name)
{
    const auto file = wendlebrak::files::findNumberedFile(
        wendlebrak::files::pathForName(folder, name, kTargetExtension, kTargetFallbackName), holdsTarget(name));
    return file ? file->path : std::filesystem::path();
}

bool writeTarget(const std::filesystem::path& folder, const std::string& name, const std::string& source,
                 const dsp::Balance& balance, std::string& message)
{
    // This is the same per-band test that readBalance applies when the file is read back.
    if (!std::all_of(balance.begin(), balance.end(), usableDecibels))
    {
        message = "the target has no complete curve: " + name;
        return false;
    }
    // A relative folder would put the file wherever the host happens to run; it is refused like a failed write.
    return wendlebrak::files::writeNumberedFile(
        wendlebrak::files::pathForName(folder, name, kTargetExtension, kTargetFallbackName), holdsTarget(name),
        formatTarget(name, source, balance), kMaxTargetFileBytes, message);
}

std::filesystem::path userTargetDirectory(const std::string& base)
{
    const std::filesystem::path basePath(base);
    // An empty result makes listTargets return an empty list.
    if (base.empty() || !basePath.is_absolute())
        return {};
    return basePath / "Aubrevane" / "Targets";
}

std::vector<SavedTarget> listTargets(const std::filesystem::path& folder)
{
    std::vector<SavedTarget> targets;
    if (folder.empty())
        return targets;
    for (const auto& file : wendlebrak::files::filesWithExtension(folder, kTargetExtension))
    {
        SavedTarget target;
        std::string ignored;
        if (readTarget(file, target, ignored))
            targets.push_back(std::move(target));
    }
    // Comparing paths as well gives two targets with the same name a fixed order.
    std::sort(targets.begin(), targets.end(),
              [](const SavedTarget& a, const SavedTarget& b)
              { return std::tie(a.name, a.path) < std::tie(b.name, b.path); });
    return targets;
}

} // namespace aubrevane::offline
