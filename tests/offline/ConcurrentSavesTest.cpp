/*
 * Saves presets and targets from many processes at once, with several names contending for one
 * file, and checks that each name whose save succeeded is listed exactly once with the value of
 * one of its successful saves, with no ".partial" file left behind. contendedSaves builds the
 * writers. saveInSeparateProcesses forks one child per save, holds them at a pipe until all exist,
 * and returns their results in the order of the saves. expectEverySuccessfulSaveListed then
 * compares those results with what the listing reads back. Each of kRounds rounds uses a folder of
 * its own.
 */
#include "offline/PresetFormat.h"
#include "offline/SavedTarget.h"
#include "wendlebrak/presets/Presets.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace aubrevane::offline
{
namespace
{

namespace fs = std::filesystem;

struct Save
{
    std::string name;
    int value; // what this writer stores, so the file shows whose save it holds
};

/** One writer of one name and six names that all map to the same file, each saved twice. */
std::vector<Save> contendedSaves()
{
    std::vector<Save> saves;
    // Four writers of "Shared" store 0 to 3, so the listing shows which of them won.
    for (int i = 0; i < 4; ++i)
        saves.push_back({"Shared", i});
    const char* const sharingAFile[] = {"a/b", "a:b", "a?b", "a*b", "a|b", "a<b"};
    // Twelve saves cycle through the six names, each name twice, with values 10 to 21: for example
    // i = 7 saves "a:b" with 17. No value repeats, so a listed value names one writer.
    for (int i = 0; i < 12; ++i)
        saves.push_back({sharingAFile[i % 6], 10 + i});
    return saves;
}

/** Runs each save in a process of its own, all released together; true for each save that reported success. */
std::vector<bool> saveInSeparateProcesses(const std::vector<Save>& saves, const std::function<bool(const Save&)>& save)
{
    // The pipe is a gate: each child blocks in read until the parent closes the write end, and
    // then read returns end of file in every child together.
    int gate[2];
    EXPECT_EQ(pipe(gate), 0);
    std::vector<pid_t> writers;
    for (const Save& each : saves)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            // The child closes its inherited write end; otherwise that copy would keep the pipe
            // open and its read would never see end of file.
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR)
            {
            }
            // _exit leaves without running the parent's exit handlers or test teardown in the
            // child; exit status 0 means the save reported success.
            _exit(save(each) ? 0 : 1);
        }
        // A failed fork pushes -1, which the writer > 0 check below counts as a failed save.
        writers.push_back(child);
    }
    close(gate[0]);
    close(gate[1]); // every writer reads the end of the pipe at once
    std::vector<bool> succeeded;
    for (const pid_t writer : writers)
    {
        int status = 0;
        // A writer that crashed, was killed or exited nonzero counts as failed.
        succeeded.push_back(writer > 0 && waitpid(writer, &status, 0) == writer && WIFEXITED(status) &&
                            WEXITSTATUS(status) == 0);
    }
    return succeeded;
}

/** What a listing holds after the saves: each name once, with the value of one of its successful saves. */
void expectEverySuccessfulSaveListed(const std::vector<Save>& saves, const std::vector<bool>& succeeded,
                                     const std::multimap<std::string, int>& listed, const fs::path& folder)
{
    std::map<std::string, std::set<int>> reported;
    for (std::size_t i = 0; i < saves.size(); ++i)
    {
        // Every save is expected to succeed, but a failure is still recorded so that the remaining
        // checks run on the saves that did.
        EXPECT_TRUE(succeeded[i]) << saves[i].name << " " << saves[i].value;
        if (succeeded[i])
            reported[saves[i].name].insert(saves[i].value);
    }
    for (const auto& [name, values] : reported)
    {
        // ASSERT returns from this helper, because find below would be invalid for a missing name.
        ASSERT_EQ(listed.count(name), 1u) << name;
        // For example "Shared" listed with 2 passes, since all of 0 to 3 were reported.
        EXPECT_EQ(values.count(listed.find(name)->second), 1u) << name;
    }
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
}

constexpr int kRounds = 8;

TEST(ConcurrentSaves, EveryPresetSavedByOneOfManyProcessesIsListedAndLoads)
{
    const auto saves = contendedSaves();
    for (int round = 0; round < kRounds; ++round)
    {
        const fs::path folder = test::testFolder() / ("presets " + std::to_string(round));
        const auto succeeded = saveInSeparateProcesses(saves,
                                                       [&](const Save& save)
                                                       {
                                                           std::string message;
                                                           // Values 0 to 21 fit in one byte, so the cast keeps
                                                           // them unchanged.
                                                           return wendlebrak::presets::writePreset(
                                                               kPresetFormat, folder, save.name,
                                                               {static_cast<std::uint8_t>(save.value)}, message);
                                                       });
        std::multimap<std::string, int> listed;
        for (const auto& preset : wendlebrak::presets::listPresets(kPresetFormat, folder))
            listed.emplace(preset.name, preset.state.at(0));
        expectEverySuccessfulSaveListed(saves, succeeded, listed, folder);
    }
}

TEST(ConcurrentSaves, EveryTargetSavedByOneOfManyProcessesIsListedAndLoads)
{
    const auto saves = contendedSaves();
    for (int round = 0; round < kRounds; ++round)
    {
        const fs::path folder = test::testFolder() / ("targets " + std::to_string(round));
        const auto succeeded =
            saveInSeparateProcesses(saves,
                                    [&](const Save& save)
                                    {
                                        std::string message;
                                        return writeTarget(folder, save.name, "input", {double(save.value)}, message);
                                    });
        std::multimap<std::string, int> listed;
        for (const auto& target : listTargets(folder))
            listed.emplace(target.name, static_cast<int>(target.balance[0]));
        expectEverySuccessfulSaveListed(saves, succeeded, listed, folder);
    }
}

} // namespace
} // namespace aubrevane::offline
