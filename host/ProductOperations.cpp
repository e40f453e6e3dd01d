/*
 * Lets the host's commands drive a plug-in's product interface: learning from the input or a
 * reference file, listing, loading and saving targets and presets, reading the status line and
 * running the update check. attach() fails when the plug-in has no such interface. The operations
 * that load, save or read the status run inside withEditor(), which opens the editor around the
 * call and turns the message boxes the plug-in showed into the error. checkForUpdates() runs the
 * plug-in's background work, then maps the report's outcome to one line or one error.
 */
#include "host/ProductOperations.h"

#include "wendlebrak/updates/UpdateCheck.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace aubrevane::host
{
namespace
{

using aubrevane::plugin::ProductInterface;

/** The line for a check that was not due: when the stored stamp allows the next fetch, in local time. */
std::string checkedRecently(long long checkedAt, long long now)
{
    // With an interval of 86400 and checkedAt 1000, due is 87400; at now 2000 the line says "in
    // 85400 seconds", and a due time already past shows 0 seconds.
    const long long due = checkedAt + wendlebrak::updates::kCheckIntervalSeconds;
    const auto dueTime = static_cast<std::time_t>(due);
    std::tm local{};
    char clock[32] = "";
    // If localtime_r fails, clock stays empty and the line reads "due at  (in N seconds)".
    if (localtime_r(&dueTime, &local) != nullptr)
        std::strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", &local);
    return "the feed was checked recently; the next check is due at " + std::string(clock) + " (in " +
           std::to_string(std::max(0LL, due - now)) + " seconds)";
}

} // namespace

std::string learningFailure(const ProductInterface& product)
{
    // Empty unless learning ended in kFailed, so callers add a reason only when there is one.
    return product.learning() == ProductInterface::Learning::kFailed ? product.learningMessage() : std::string();
}

std::unique_ptr<ProductOperations> ProductOperations::attach(HostedPlugin& plugin, std::string& error)
{
    // Null when the loaded plug-in does not expose this interface; nothing is created then.
    auto* product = plugin.hostInterface<ProductInterface>();
    if (product == nullptr)
    {
        error = "this operation needs the Aubrevane bundle the host was built with";
        return nullptr;
    }
    return std::unique_ptr<ProductOperations>(new ProductOperations(plugin, *product));
}

template <typename Operation> bool ProductOperations::withEditor(Operation&& operation, std::string& error)
{
    // Boxes shown before this call are printed and taken away, so the loop below sees only boxes
    // this operation raised.
    plugin.printMessageBoxes(); // boxes from before belong to no operation here
    const bool opened = plugin.openEditor();
    operation();
    // Closes only an editor this call opened.
    if (opened)
        plugin.closeEditor();
    // the plug-in reports failures in OK boxes; a question answered No cancelled the operation
    for (const ShownMessageBox& box : plugin.takeMessageBoxes())
    {
        // The first OK box, or a question answered No, decides the error; a question answered Yes
        // is skipped. Boxes after the deciding one are not read.
        if (!box.question)
            error = box.text;
        else if (!box.answeredYes)
            error = box.text + " (answered No; --yes answers Yes)";
        else
            continue;
        return false;
    }
    return true;
}

void ProductOperations::startLearningFromInput()
{
    product.learnFromInput();
}

bool ProductOperations::learnFromReference(const std::string& path, std::string& error)
{
    product.learnFromFile(path);
    // Polls every 5 ms while the analysis runs. Any state other than kFailed afterwards counts as
    // success.
    while (product.learning() == ProductInterface::Learning::kAnalysing)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (product.learning() == ProductInterface::Learning::kFailed)
    {
        const std::string reason = learningFailure(product);
        error = "could not learn from " + path + (reason.empty() ? "" : ": " + reason);
        return false;
    }
    return true;
}

bool ProductOperations::isLearningFromInput() const
{
    return product.isLearningFromInput();
}

std::vector<std::string> ProductOperations::targetNames() const
{
    std::vector<std::string> names;
    for (const auto& target : product.targets())
        names.push_back(target.name);
    return names;
}

bool ProductOperations::loadTarget(const std::string& name, std::string& error)
{
    bool found = false;
    // An error reported through a message box wins over "no target named", even when the load
    // found the name.
    if (!withEditor([&] { found = product.loadTarget(name); }, error))
        return false;
    if (found)
        return true;
    error = "no target named \"" + name + "\" (aubrevane-host targets lists them)";
    return false;
}

std::filesystem::path ProductOperations::targetFile(const std::string& name) const
{
    for (const auto& target : product.targets())
        if (target.name == name)
            return target.file;
    // The first target with that name gives the file; an empty path means none matched.
    return {};
}

bool ProductOperations::saveTarget(const std::string& name, std::string& error)
{
    return withEditor([&] { product.saveTarget(name); }, error);
}

std::filesystem::path ProductOperations::targetFileForSave(const std::string& name) const
{
    return product.targetFileForSave(name);
}

std::vector<std::string> ProductOperations::presetNames() const
{
    std::vector<std::string> names;
    for (const auto& preset : product.presets())
        names.push_back(preset.name);
    return names;
}

bool ProductOperations::loadPreset(const std::string& name, std::string& error)
{
    bool found = false;
    if (!withEditor([&] { found = product.loadPreset(name); }, error))
        return false;
    if (found)
        return true;
    error = "no preset named \"" + name + "\" (aubrevane-host presets lists them)";
    return false;
}

std::filesystem::path ProductOperations::presetFile(const std::string& name) const
{
    for (const auto& preset : product.presets())
        if (preset.name == name)
            return preset.file;
    // As targetFile(): the first match, else an empty path.
    return {};
}

bool ProductOperations::savePreset(const std::string& name, std::string& error)
{
    return withEditor([&] { product.savePreset(name); }, error);
}

std::filesystem::path ProductOperations::presetFileForSave(const std::string& name) const
{
    return product.presetFileForSave(name);
}

std::string ProductOperations::statusLine()
{
    std::string line;
    std::string ignored;
    // Box errors are dropped. The plug-in gets an idle pass before its status line is read.
    withEditor(
        [&]
        {
            plugin.idle();
            line = product.statusLine();
        },
        ignored);
    return line;
}

bool ProductOperations::checkForUpdates(std::string& line, std::string& error)
{
    const auto noCheck = [&error]
    {
        error = "this plug-in has no update check";
        return false;
    };
    // A plug-in without a report starts no background work at all.
    if (!product.updateReport())
        return noCheck();
    // The plug-in's own network step, on the instance's background thread; the main thread waits for it here.
    if (!plugin.runBackgroundWork())
    {
        error = "the update check could not be started";
        return false;
    }

    using Outcome = wendlebrak::updates::UpdateCheck::Outcome;
    // Fetched again because the background work changes the report; it can also be gone by now.
    const auto report = product.updateReport();
    if (!report)
        return noCheck();
    const auto& step = report->step;
    const std::string failed = "the update check failed: ";
    switch (step.outcome)
    {
    case Outcome::kFetched:
    case Outcome::kNotDue:
        // A notice wins for both kFetched and kNotDue. Otherwise a fetch says nothing newer, and a
        // check that was not due says when the next one is.
        if (report->notice)
            line = "newer version: " + report->notice->version + " " + report->notice->url;
        else if (step.outcome == Outcome::kFetched)
            line = "no newer version is available";
        else
            line = checkedRecently(step.checkedAt, report->now);
        return true;
    case Outcome::kSwitchedOff:
        error = "the update check is switched off";
        break;
    case Outcome::kNoPermission:
        error = "the update check may not use the network";
        break;
    case Outcome::kStampNotWritten:
    case Outcome::kFeedNotWritten:
        // An empty directory means there is no folder to write the record to; otherwise the
        // message names the record file.
        error = report->directory.empty() ? "the update check has no folder for its record"
                                          : failed + "could not write " + report->recordFile.string();
        break;
    case Outcome::kNoAnswer:
        error = failed + "no answer from " + report->feedUrl;
        break;
    case Outcome::kFailedStatus:
        error = failed + "the server answered " + std::to_string(step.status);
        break;
    case Outcome::kNotAFeed:
        error = failed + "the server's answer is not an update feed";
        break;
    case Outcome::kFeedTooLarge:
        error = failed + "the server's update feed is too large to keep";
        break;
    case Outcome::kNotRun:
        error = "the update check did not run";
        break;
    }
    // Every outcome except kFetched and kNotDue ends here with its error set.
    return false;
}

} // namespace aubrevane::host
