/*
 * Runs threads against each other to check that versioned records hand over whole values. First, a
 * bare TargetSnapshot is hammered by two writers that claim it and two readers. Then whole plugins
 * run audio blocks on one thread while the main thread raises requests, restores or saves state,
 * or loads and saves targets. The tests check that nothing read mixes two writes, that what is
 * published matches what the engine plays, and that a save waits for a busy record. Values are
 * stamped with their generation, so a torn copy is recognisable from its contents alone.
 */
#include "OperationsSupport.h"
#include "StateBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using aubrevane::plugin::TargetSnapshot;
using aubrevane::plugin::TargetValues;
using aubrevane::test::preparedPlugin;

namespace
{

/** Every value of a write carries its generation, so a copy that mixes two writes shows at once. */
TargetValues stamped(std::uint32_t generation)
{
    TargetValues values;
    // The stamp wraps every 4000 generations, so the largest is 39.99.
    const double stamp = (generation % 4000) * 0.01;
    values.offsetDecibels.fill(stamp);
    values.balance.fill(stamp);
    values.valid = generation % 2 == 1;
    return values;
}

bool consistent(const TargetValues& values)
{
    // Recovers the generation from band 0 and rebuilds the record it must have been; because 4000
    // is even, g % 4000 keeps g's parity, so the valid flag is checked too. For g = 4003 the stamp
    // is 0.03, the recovered generation is 3, and valid is true.
    const TargetValues expected = stamped(static_cast<std::uint32_t>(std::lround(values.balance[0] / 0.01)));
    return values.offsetDecibels == expected.offsetDecibels && values.balance == expected.balance &&
           values.valid == expected.valid;
}

bool uniform(const std::array<double, 12>& values)
{
    for (double value : values)
        if (value != values[0])
            return false;
    return true;
}

} // namespace

TEST(TargetSnapshotStress, TwoClaimingWritersAndTwoReadersNeverSeeAMixedRecord)
{
    TargetSnapshot record;
    record.write(stamped(0));
    constexpr int kWrites = 20000;
    std::atomic<int> writersDone{0};
    std::atomic<long> goodReads{0};
    std::atomic<long> badReads{0};

    const auto writer = [&](std::uint32_t first)
    {
        // Writer 1 writes the odd generations from 1 and writer 2 the even ones from 2, kWrites
        // each. A failed claim yields and retries the same generation, so every write lands.
        for (std::uint32_t g = first; g < first + 2 * kWrites; g += 2)
            while (!record.tryWrite(stamped(g)))
                std::this_thread::yield();
        writersDone.fetch_add(1);
    };
    const auto reader = [&]
    {
        // Readers keep going until both writers are done and at least 1000 attempts are made, so
        // they also read the settled record.
        for (int attempt = 0; writersDone.load() < 2 || attempt < 1000; ++attempt)
        {
            TargetValues copy;
            // A failed tryRead is skipped; only successful reads are judged.
            if (record.tryRead(copy))
                (consistent(copy) ? goodReads : badReads).fetch_add(1);
        }
    };
    std::thread a(writer, 1u), b(writer, 2u), c(reader), d(reader);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(goodReads.load(), 0);
    // An even version at the end shows no write was left half done.
    EXPECT_EQ(record.version.load() % 2, 0u);
}

TEST(AubrevaneStress, AudioBlocksWhileTheMainThreadRestoresRequestsAndReads)
{
    const auto plugin = preparedPlugin(48000.0, 64);
    constexpr int kBlocks = 6000;
    std::atomic<bool> audioDone{false};

    std::thread audio(
        [&]
        {
            // Quiet input: learning from it never completes, so every published balance is a stamped one or zeros.
            std::vector<double> left(64), right(64);
            std::mt19937 random(3);
            std::uniform_real_distribution<double> uniformNoise(-1e-4, 1e-4);
            for (int block = 0; block < kBlocks; ++block)
            {
                for (int i = 0; i < 64; ++i)
                {
                    left[i] = uniformNoise(random);
                    right[i] = uniformNoise(random);
                }
                double* channels[2] = {left.data(), right.data()};
                // Input and output share the same arrays, so each block runs in place.
                plugin->ProcessBlock(channels, channels, 64);
            }
            audioDone.store(true);
        });

    long reads = 0, mixed = 0, saves = 0;
    // The main thread loops until the audio thread finishes, changing Amount on every turn and
    // cycling through six kinds of action.
    for (std::uint32_t g = 1; !audioDone.load(); ++g)
    {
        plugin->GetParam(kAmount)->Set(g % 101);
        switch (g % 6)
        {
        case 0:
            plugin->onLearnFromInput();
            break;
        case 1:
            plugin->onCancelLearning();
            break;
        case 2:
            plugin->onClearLearnedTarget();
            break;
        case 3:
            // g | 1 makes the generation odd, so the stamped record is valid.
            AubrevaneProbe::loadedBalance(*plugin).write(stamped(g | 1));
            AubrevaneProbe::loadedTargetPending(*plugin).store(true);
            break;
        case 4:
        {
            aubrevane::test::StateSpec spec;
            // The restored state carries stamped offsets and balance, so whatever it publishes is
            // uniform too.
            spec.headTarget = stamped(g).offsetDecibels;
            spec.balance = stamped(g).balance;
            spec.tailParams.assign(22, 1.0);
            const auto bytes = aubrevane::test::stateBytes(spec);
            EXPECT_EQ(aubrevane::test::restoreState(*plugin, bytes), static_cast<int>(bytes.size()));
            break;
        }
        default:
        {
            // The state is saved while blocks run on the other thread; its bytes are discarded.
            aubrevane::test::stateBytes(*plugin);
            ++saves;
            break;
        }
        }
        plugin->OnIdle();
        TargetValues copy;
        if (AubrevaneProbe::published(*plugin).tryRead(copy))
        {
            ++reads;
            // Every value written here is uniform or zeros, so bands that differ could only come
            // from a mixed copy.
            mixed += uniform(copy.balance) ? 0 : 1;
        }
    }
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_GT(saves, 0);
    EXPECT_EQ(mixed, 0);
}

TEST(AubrevaneStress, LoadsWhileTheHostAutomatesTiltPublishWhatTheEnginePlays)
{
    const auto plugin = preparedPlugin(48000.0, 64);
    constexpr int kLoads = 300;
    std::atomic<int> loadsReturned{0};
    std::atomic<int> loadsChecked{0};
    std::atomic<bool> stop{false};
    int mismatches = 0; // the audio thread's until it is joined

    std::thread audio(
        [&]
        {
            const auto& engine = AubrevaneProbe::engine(*plugin);
            for (int block = 0; !stop.load(); ++block)
            {
                // Tilt sweeps from -6 to 6 in steps of 0.1 over 121 blocks, then repeats.
                plugin->GetParam(kTilt)->Set(-6.0 + (block % 121) * 0.1);
                aubrevane::test::runBlocks(*plugin, 1, 64);
                const int returned = loadsReturned.load();
                // A check is due only once a load has returned that was not checked yet, and a
                // block has taken its pending target.
                if (returned == loadsChecked.load() || AubrevaneProbe::loadedTargetPending(*plugin).load())
                    continue;
                // The last load has returned and a block has taken it; the main thread waits for this check.
                TargetValues shown;
                if (!AubrevaneProbe::published(*plugin).tryRead(shown) ||
                    shown.offsetDecibels != engine.targetOffsetDecibels)
                    ++mismatches;
                // Storing the returned count releases the main thread to start the next load.
                loadsChecked.store(returned);
            }
        });

    const std::array targets = {aubrevane::test::factoryTarget("Male speech"),
                                aubrevane::test::factoryTarget("Female speech")};
    for (int load = 1; load <= kLoads; ++load)
    {
        // Loads alternate between the two factory targets, so each one changes the published
        // offsets.
        plugin->loadTarget(targets[load % 2]);
        loadsReturned.store(load);
        while (loadsChecked.load() != load)
            std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(mismatches, 0) << "of " << kLoads << " loads";
}

TEST(AubrevaneStress, ATargetSavedWhileTheAudioThreadWritesTheRecordWaitsForIt)
{
    const auto plugin = preparedPlugin();
    aubrevane::test::openEditor(*plugin);
    const auto speech = aubrevane::test::factoryTarget("Female speech");
    plugin->loadTarget(speech);
    aubrevane::test::runBlocks(*plugin);

    // The audio thread is held up halfway through publishing the target: the record stays busy until it goes on.
    auto& record = AubrevaneProbe::published(*plugin);
    // An odd version marks the record as being written.
    record.version.fetch_add(1);
    std::atomic<bool> saveReturned{false};
    std::thread saver(
        [&]
        {
            plugin->saveTarget("Mine");
            saveReturned.store(true);
        });
    // It goes on once the save waits for the record, which it reads under the label lock, or once the save returned.
    auto& labels = AubrevaneProbe::labelMutex(*plugin);
    // The loop spins while the label lock can still be taken. Once try_lock fails, the saver holds
    // the lock and is waiting on the record, so the write can be completed.
    while (!saveReturned.load() && labels.try_lock())
    {
        labels.unlock();
        std::this_thread::yield();
    }
    record.version.fetch_add(1);
    saver.join();

    // The save waited instead of failing: no message box was shown, and the saved target carries
    // the speech balance.
    EXPECT_THAT(aubrevane::test::boxesShown(*plugin), testing::IsEmpty());
    const auto targets = plugin->savedTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].name, "Mine");
    EXPECT_EQ(targets[0].balance, speech.balance);
}
