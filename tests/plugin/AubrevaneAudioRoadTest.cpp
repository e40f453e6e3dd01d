/*
 * Drives the plugin's audio path block by block with seeded noise. Each test checks what a block
 * does with its inputs, outputs and pending requests: bypass and missing buffers, and learning
 * that starts, ends by itself, or is stopped by bypass, reset, restored state or request. It also
 * covers targets handed over through versioned records, settings that reach the engine only on
 * change, meters, the floating-point mode, and a 600-block run that must not allocate. The probe
 * reaches into private plugin state, so a test can raise a request flag or write a record as
 * another thread would. The next block is where those requests are taken. Each test builds its own
 * prepared plugin, so no state carries between tests.
 */
#include "OperationsSupport.h"
#include "PluginProbe.h"
#include "StateBuilder.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using aubrevane::plugin::TargetValues;
using aubrevane::test::AllocationScope;
using aubrevane::test::preparedPlugin;

namespace
{

/** Channel buffers with the pointer arrays a host hands to ProcessBlock. */
struct Buffers
{
    // Owned sample storage, one vector per channel, all of the same length.
    std::vector<std::vector<double>> channels;
    // Raw pointers into this object's own channels. They stay valid while the vectors keep their
    // storage, so these tests return or move Buffers and never copy it.
    std::vector<double*> pointers;

    // The fill lets a test pre-set an output to a value such as 9.0, so any sample a block leaves
    // unwritten shows up in the comparison.
    Buffers(int count, int frames, double fill = 0.0) : channels(count, std::vector<double>(frames, fill))
    {
        for (auto& channel : channels)
            pointers.push_back(channel.data());
    }
    // Gives the double** form that ProcessBlock takes for both its input and its output argument.
    double** data() { return pointers.data(); }
};

/** Seeded white noise at the given peak. */
Buffers noise(int count, int frames, double peak, unsigned seed = 7)
{
    Buffers buffers(count, frames);
    // A fixed seed makes the noise repeat exactly from run to run, so comparisons between channels
    // and blocks are stable.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-peak, peak);
    for (auto& channel : buffers.channels)
        for (double& sample : channel)
            sample = uniform(random);
    return buffers;
}

void runBlocks(Aubrevane& plugin, int blocks, int frames, int channels = 2, double peak = 0.5)
{
    for (int block = 0; block < blocks; ++block)
    {
        // Each block is seeded by its own index, so blocks differ from one another yet the whole
        // run repeats.
        Buffers in = noise(channels, frames, peak, static_cast<unsigned>(block));
        Buffers out(channels, frames);
        // The output is thrown away; callers only look at the plugin's state afterwards.
        plugin.ProcessBlock(in.data(), out.data(), frames);
    }
}

TargetValues balanceTarget(double tilt)
{
    TargetValues values;
    // Fills all 12 bands with a ramp centred between bands 5 and 6, putting the same value in
    // offsets and balance. With tilt 0.5, band 0 gets -2.75 and band 11 gets 2.75.
    for (int k = 0; k < 12; ++k)
        values.offsetDecibels[k] = values.balance[k] = tilt * (k - 5.5);
    values.valid = true;
    return values;
}

} // namespace

TEST(AubrevaneAudioRoad, MonoInputFeedsBothOutputChannels)
{
    const auto plugin = preparedPlugin(48000.0, 512, 1, 2);
    plugin->GetParam(kAmount)->Set(100.0);
    Buffers in = noise(1, 512, 0.5);
    // Both outputs start at 9.0, so equal channels show the single input was written to each
    // rather than one being left untouched.
    Buffers out(2, 512, 9.0);
    plugin->ProcessBlock(in.data(), out.data(), 512);
    EXPECT_EQ(out.channels[1], out.channels[0]);
    EXPECT_NE(out.channels[0], in.channels[0]); // processed: the high-pass is on by default
}

TEST(AubrevaneAudioRoad, BypassCopiesTheInputExactly)
{
    const auto plugin = preparedPlugin();
    plugin->GetParam(kBypass)->Set(1.0);
    Buffers in = noise(2, 256, 0.8);
    Buffers out(2, 256, 9.0);
    plugin->ProcessBlock(in.data(), out.data(), 256);
    // The 9.0 fill in out proves every sample was copied, not just compared.
    EXPECT_EQ(out.channels, in.channels);

    Buffers shared = noise(2, 256, 0.8, 3);
    const auto original = shared.channels;
    plugin->ProcessBlock(shared.data(), shared.data(), 256); // in place: nothing to copy, nothing may change
    EXPECT_EQ(shared.channels, original);
}

TEST(AubrevaneAudioRoad, MissingInputArrayGivesSilence)
{
    // Both settings of the bypass switch must give silence when the host passes no input array.
    for (const bool bypassed : {true, false})
    {
        const auto plugin = preparedPlugin();
        plugin->GetParam(kBypass)->Set(bypassed ? 1.0 : 0.0);
        Buffers out(2, 128, 9.0);
        plugin->ProcessBlock(nullptr, out.data(), 128);
        // A fresh zero-filled pair of channels is the silence compared against; the 9.0 fill shows
        // the zeros were actually written.
        EXPECT_EQ(out.channels, Buffers(2, 128).channels) << "bypassed " << bypassed;
        EXPECT_TRUE(AubrevaneProbe::meterReadings(*plugin, false).empty()); // no input, no input meter
    }
}

TEST(AubrevaneAudioRoad, MissingOutputArrayRunsNothingButStillPublishes)
{
    const auto plugin = preparedPlugin();
    Buffers in = noise(2, 480, 0.5);
    // The start request is raised as the editor would raise it, then taken by a block that has no
    // output to write.
    AubrevaneProbe::learnStartRequested(*plugin).store(true);
    plugin->ProcessBlock(in.data(), nullptr, 480);
    EXPECT_TRUE(AubrevaneProbe::view(*plugin).learning.load()); // the view was published
    EXPECT_TRUE(AubrevaneProbe::meterReadings(*plugin, true).empty());
}

TEST(AubrevaneAudioRoad, LearnRequestWhileBypassedIsDropped)
{
    const auto plugin = preparedPlugin();
    plugin->GetParam(kBypass)->Set(1.0);
    // The request raised during bypass is consumed by that block, so switching bypass off for the
    // next block must not start learning late.
    AubrevaneProbe::learnStartRequested(*plugin).store(true);
    runBlocks(*plugin, 1, 256);
    plugin->GetParam(kBypass)->Set(0.0);
    runBlocks(*plugin, 1, 256);
    EXPECT_FALSE(AubrevaneProbe::engine(*plugin).learning);
}

TEST(AubrevaneAudioRoad, BypassDuringLearningStopsItWithoutClearingTheReference)
{
    const auto plugin = preparedPlugin();
    // onLearnFromInput only raises a request; the blocks that follow are what start learning.
    plugin->onLearnFromInput();
    runBlocks(*plugin, 2, 256);
    ASSERT_TRUE(AubrevaneProbe::engine(*plugin).learning);
    plugin->GetParam(kBypass)->Set(1.0);
    runBlocks(*plugin, 1, 256);
    EXPECT_FALSE(AubrevaneProbe::engine(*plugin).learning);
    // kNoRequest means no learned result is waiting for the idle tick to clear the reference name,
    // so stopping by bypass leaves the name alone.
    EXPECT_EQ(AubrevaneProbe::learnedOverRequest(*plugin).load(), AubrevaneProbe::kNoRequest);
}

TEST(AubrevaneAudioRoad, LearningThatEndsByItselfInstallsTheTargetAndClearsTheReferenceOnce)
{
    const auto plugin = preparedPlugin();
    plugin->onLearnFromInput();
    runBlocks(*plugin, 160, 1024); // 3.4 s of loud noise: learning takes 3 s above the threshold
    ASSERT_FALSE(AubrevaneProbe::engine(*plugin).learning);
    EXPECT_TRUE(plugin->hasLearnedTarget());
    // exchange both checks that a result was flagged and takes it away, so the later check proves
    // the following blocks do not flag it a second time.
    EXPECT_NE(AubrevaneProbe::learnedOverRequest(*plugin).exchange(AubrevaneProbe::kNoRequest),
              AubrevaneProbe::kNoRequest);
    runBlocks(*plugin, 4, 1024);
    EXPECT_EQ(AubrevaneProbe::learnedOverRequest(*plugin).load(), AubrevaneProbe::kNoRequest);
}

TEST(AubrevaneAudioRoad, LearningStoppedByRequestKeepsTheReference)
{
    const auto plugin = preparedPlugin();
    plugin->onLearnFromInput();
    // 20 blocks of 1024 frames at 48 kHz are about 0.43 s, far short of the 3 s learning needs, so
    // learning is still running when cancelled.
    runBlocks(*plugin, 20, 1024);
    plugin->onCancelLearning();
    runBlocks(*plugin, 2, 1024);
    EXPECT_FALSE(AubrevaneProbe::engine(*plugin).learning);
    EXPECT_EQ(AubrevaneProbe::learnedOverRequest(*plugin).load(), AubrevaneProbe::kNoRequest);
    // An unfinished learn leaves no learned target behind.
    EXPECT_FALSE(plugin->hasLearnedTarget());
}

TEST(AubrevaneAudioRoad, AResetThatEndsLearningKeepsTheHeldTargetAndItsReference)
{
    const auto plugin = preparedPlugin();
    // The record is written before its pending flag is raised; the first block then installs the
    // 0.5 ramp as the held target.
    AubrevaneProbe::loadedBalance(*plugin).write(balanceTarget(0.5));
    AubrevaneProbe::loadedTargetPending(*plugin).store(true);
    AubrevaneProbe::setReferenceName(*plugin, "Male speech");
    runBlocks(*plugin, 1, 256);
    plugin->onLearnFromInput();
    runBlocks(*plugin, 2, 256);
    ASSERT_TRUE(AubrevaneProbe::engine(*plugin).learning);

    plugin->OnReset(); // a host reset (new transport run, bypass switch) prepares the engine, which ends learning
    // While the host's bypass is on no block follows, so the editor must hear of it from the reset itself.
    EXPECT_FALSE(AubrevaneProbe::view(*plugin).learning.load());
    EXPECT_EQ(AubrevaneProbe::view(*plugin).learnProgress.load(), 0.0f);
    runBlocks(*plugin, 2, 256);
    // The idle tick is where a finished learn would change the reference name, so it must run
    // before the name is checked.
    plugin->OnIdle();
    EXPECT_FALSE(AubrevaneProbe::engine(*plugin).learning);
    EXPECT_EQ(AubrevaneProbe::engine(*plugin).targetBalance, balanceTarget(0.5).balance);
    EXPECT_EQ(plugin->referenceName(), "Male speech");
}

TEST(AubrevaneAudioRoad, ARestoredStateEndsLearningAndKeepsItsTargetAndReference)
{
    // An old state version and a newer one are both restored; the last expectation shows that only
    // versions from 2 up give back a reference name.
    for (const int version : {1, 5})
    {
        const auto plugin = preparedPlugin();
        plugin->onLearnFromInput();
        runBlocks(*plugin, 2, 256);
        ASSERT_TRUE(AubrevaneProbe::engine(*plugin).learning);

        aubrevane::test::StateSpec spec;
        spec.version = version;
        spec.headTarget = spec.balance = balanceTarget(0.5).balance;
        spec.headParams[kAmount] = 50.0;
        spec.headParams[kThreshold] = -40.0; // the noise below is well above it, so learning would complete
        spec.tailParams.assign(22, 0.0);
        const auto bytes = aubrevane::test::stateBytes(spec);
        // A result equal to the state's byte count is taken as a complete restore.
        ASSERT_EQ(aubrevane::test::restoreState(*plugin, bytes), static_cast<int>(bytes.size())) << version;

        runBlocks(*plugin, 200, 1024); // loud noise for longer than learning takes: nothing may be learned now
        plugin->OnIdle();
        EXPECT_FALSE(AubrevaneProbe::engine(*plugin).learning) << version;
        EXPECT_EQ(AubrevaneProbe::engine(*plugin).targetBalance, balanceTarget(0.5).balance) << version;
        EXPECT_EQ(plugin->referenceName(), version >= 2 ? "song.wav" : "") << version;
    }
}

TEST(AubrevaneAudioRoad, ATargetBroughtBeforeTheIdleTickThatFollowsLearningKeepsItsName)
{
    aubrevane::test::StateSpec spec;
    spec.referenceName = "Female speech";
    spec.headTarget = spec.balance = balanceTarget(0.5).balance;
    spec.tailParams.assign(22, 0.0);
    const auto state = aubrevane::test::stateBytes(spec);

    // What happens between the block that ends learning and the next idle tick, and the name left after it.
    const std::vector<std::pair<std::function<void(Aubrevane&)>, std::string>> cases = {
        {[](Aubrevane&) {}, ""},
        {[](Aubrevane& p) { p.loadTarget(aubrevane::test::factoryTarget("Female speech")); }, "Female speech"},
        {[&state](Aubrevane& p) { aubrevane::test::restoreState(p, state); }, "Female speech"},
    };
    // Each case starts from a plugin holding a factory target and learns over it for about 3.4 s
    // of noise, so learning ends by itself before the case runs.
    for (const auto& [bring, name] : cases)
    {
        const auto plugin = preparedPlugin();
        plugin->loadTarget(aubrevane::test::factoryTarget("Male speech"));
        plugin->onLearnFromInput();
        runBlocks(*plugin, 160, 1024); // learning takes 3 s above the threshold
        ASSERT_FALSE(AubrevaneProbe::engine(*plugin).learning);
        // The case runs after the block that ended learning but before the first idle tick, where
        // the learned result would otherwise clear the name.
        bring(*plugin);
        plugin->OnIdle();
        // A second round of blocks and an idle tick shows the name does not change later either.
        runBlocks(*plugin, 2, 1024);
        plugin->OnIdle();
        EXPECT_EQ(plugin->referenceName(), name);
    }
}

#if defined(__SSE__) || defined(__x86_64__)
TEST(AubrevaneAudioRoad, BlocksFlushDenormalsAndGiveTheCallerItsFloatingPointModeBack)
{
    constexpr unsigned kFlushBits = 0x8040u; // flush-to-zero and denormals-are-zero
    const auto plugin = preparedPlugin();
    const unsigned original = _mm_getcsr();
    // The caller's mode is tried with both flush bits off and with both on, so the block must put
    // back either setting.
    for (const unsigned callerMode : {original & ~kFlushBits, original | kFlushBits})
    {
        _mm_setcsr(callerMode);
        Buffers in = noise(2, 256, 0.5);
        Buffers out(2, 256);
        plugin->ProcessBlock(in.data(), out.data(), 256);
        const unsigned after = _mm_getcsr();
        // The original mode is restored before the check, so a failed expectation does not leave
        // the test process in a changed mode.
        _mm_setcsr(original);
        EXPECT_EQ(after & ~0x3Fu, callerMode & ~0x3Fu); // the exception flags (low six bits) may be raised
    }

    // Inside a block a denormal input reads as zero, so a flat engine that has heard nothing else puts out zeros.
    const auto flat = preparedPlugin();
    flat->GetParam(kAmount)->Set(0.0);
    flat->GetParam(kHighPassOn)->Set(0.0);
    flat->GetParam(kLowPassOn)->Set(0.0);
    // 1e-310 is below the smallest normal double, so every input sample is a denormal.
    Buffers tiny(2, 256, 1e-310);
    Buffers out(2, 256, 9.0);
    // The caller clears both flush bits, so zeros at the output can only come from the mode the
    // block sets for itself.
    _mm_setcsr(original & ~kFlushBits);
    flat->ProcessBlock(tiny.data(), out.data(), 256);
    _mm_setcsr(original);
    EXPECT_EQ(out.channels, Buffers(2, 256).channels);
}
#endif

TEST(AubrevaneAudioRoad, TargetsHandedOverAreInstalledAndPublished)
{
    for (const bool fromFile : {true, false})
    {
        const auto plugin = preparedPlugin();
        // The same checks run through the file route and the loaded route, each with its own
        // record and pending flag.
        auto& record = fromFile ? AubrevaneProbe::fileBalance(*plugin) : AubrevaneProbe::loadedBalance(*plugin);
        auto& pending =
            fromFile ? AubrevaneProbe::fileBalancePending(*plugin) : AubrevaneProbe::loadedTargetPending(*plugin);
        record.write(balanceTarget(0.5));
        pending.store(true);
        runBlocks(*plugin, 1, 64);
        EXPECT_TRUE(AubrevaneProbe::engine(*plugin).targetValid);
        EXPECT_EQ(AubrevaneProbe::engine(*plugin).targetBalance, balanceTarget(0.5).balance);
        TargetValues published;
        // The published record is what the editor side reads; it must hold the installed ramp
        // after that same block.
        ASSERT_TRUE(AubrevaneProbe::published(*plugin).tryRead(published));
        EXPECT_TRUE(published.valid);
        EXPECT_EQ(published.balance, balanceTarget(0.5).balance);

        // Clearing is also only a request, taken on the next block.
        plugin->onClearLearnedTarget();
        runBlocks(*plugin, 1, 64);
        EXPECT_FALSE(plugin->hasLearnedTarget());
    }
}

TEST(AubrevaneAudioRoad, ARecordCaughtMidWriteIsTakenWhenItsWriterRaisesItAgain)
{
    // Only a newer request of the same kind writes a record, and its writer raises the request when done. Raising it
    // again on the audio thread could bring back a request that an even newer one of another kind withdrew.
    const auto plugin = preparedPlugin();
    auto& record = AubrevaneProbe::fileBalance(*plugin);
    record.write(balanceTarget(1.0));
    record.version.fetch_add(1); // a writer is in the middle of its write
    AubrevaneProbe::fileBalancePending(*plugin).store(true);
    // The block drops the pending flag even though the record is mid-write, and does not raise it
    // again itself.
    runBlocks(*plugin, 1, 64);
    EXPECT_FALSE(AubrevaneProbe::fileBalancePending(*plugin).load());
    plugin->onClearLearnedTarget(); // the newer request
    // Three more blocks confirm that nothing brings the dropped request back.
    runBlocks(*plugin, 3, 64);
    EXPECT_FALSE(AubrevaneProbe::engine(*plugin).targetValid);

    // The writer finishes, leaving the version even, and raises the request again itself; only now
    // is the record taken.
    record.version.fetch_add(1);
    AubrevaneProbe::fileBalancePending(*plugin).store(true);
    runBlocks(*plugin, 1, 64);
    EXPECT_TRUE(AubrevaneProbe::engine(*plugin).targetValid);
    EXPECT_FALSE(AubrevaneProbe::fileBalancePending(*plugin).load());
}

TEST(AubrevaneAudioRoad, SettingsReachTheEngineOnlyWhenTheyChange)
{
    const auto plugin = preparedPlugin();
    runBlocks(*plugin, 1, 64);
    auto& engine = AubrevaneProbe::engine(*plugin);
    // After the first block the engine holds the settings derived from the parameters.
    ASSERT_EQ(engine.settings, plugin->settingsFromParameters());

    engine.settings.tiltDecibelsPerOctave = 3.25; // a mark that a re-application would overwrite
    // With no parameter changed the mark survives two blocks, so nothing was applied again.
    runBlocks(*plugin, 2, 64);
    EXPECT_EQ(engine.settings.tiltDecibelsPerOctave, 3.25);

    // A changed parameter makes the next block apply the settings and remember them as the last
    // applied.
    plugin->GetParam(kSpeed)->Set(80.0);
    runBlocks(*plugin, 1, 64);
    EXPECT_EQ(engine.settings, plugin->settingsFromParameters());
    EXPECT_EQ(AubrevaneProbe::lastApplied(*plugin), plugin->settingsFromParameters());

    engine.settings.tiltDecibelsPerOctave = 3.25;
    plugin->OnReset(); // a reset applies the settings again even when none changed
    runBlocks(*plugin, 1, 64);
    // The reset made the next block apply the parameter-derived settings over the mark, bringing
    // the tilt back to 0.
    EXPECT_EQ(engine.settings.tiltDecibelsPerOctave, 0.0);
}

TEST(AubrevaneAudioRoad, ShelfSwitchAloneReappliesAndFlagsTheRedesign)
{
    const auto plugin = preparedPlugin();
    runBlocks(*plugin, 1, 64);
    auto& engine = AubrevaneProbe::engine(*plugin);
    // Cleared by hand so that only the coming block can set it.
    engine.preEqShelfChanged = false;
    plugin->GetParam(kPreEq4Shelf)->Set(0.0);
    Buffers in(2, 1), out(2, 1);
    plugin->ProcessBlock(in.data(), out.data(), 0); // no frames: the settings step runs, the engine does not
    EXPECT_TRUE(engine.preEqShelfChanged);
    // The parameter for pre-EQ band 4 lands in engine index 3.
    EXPECT_FALSE(engine.settings.preEq[3].shelf);
}

TEST(AubrevaneAudioRoad, MetersReadTheChannelMeanUnlessTheBlockOutgrowsTheMixBuffer)
{
    // Opposite channels cancel in the mean; a block longer than the one the reset sized for meters channel 0.
    const auto plugin = preparedPlugin(48000.0, 256);
    // Bypass passes the input straight to the output, so both meters see the plain input values.
    plugin->GetParam(kBypass)->Set(1.0);
    const auto lastReading = [&plugin](int frames, bool output)
    {
        Buffers in(2, frames, 0.5);
        std::fill(in.channels[1].begin(), in.channels[1].end(), -0.5);
        Buffers out(2, frames);
        // Twenty blocks are run so that at least one reading is queued; only the last one is
        // checked.
        for (int block = 0; block < 20; ++block)
            plugin->ProcessBlock(in.data(), out.data(), frames);
        const auto readings = AubrevaneProbe::meterReadings(*plugin, output);
        AubrevaneProbe::meterReadings(*plugin, !output); // drained, so the next run's queue has room
        EXPECT_FALSE(readings.empty());
        return readings.empty() ? iplug::PeakAvgData<1>{} : readings.back();
    };
    const auto mixed = lastReading(256, false);
    // +0.5 and -0.5 average to exactly 0.
    EXPECT_EQ(mixed.vals[0], 0.0f);
    EXPECT_EQ(mixed.ctrlTag, kInputMeterTag);
    const auto firstChannel = lastReading(512, true);
    // 512 frames exceed the 256 the plugin was prepared for, so channel 0's 0.5 is metered instead
    // of the mean.
    EXPECT_NEAR(firstChannel.vals[0], 0.5f, 0.01f);
    EXPECT_EQ(firstChannel.ctrlTag, kOutputMeterTag);
}

TEST(AubrevaneAudioRoad, HundredsOfBlocksWithChangesInBetweenAllocateNothing)
{
    const auto plugin = preparedPlugin(48000.0, 256);
    // The buffers are built before the scope opens, so their own allocations are not counted.
    Buffers in = noise(2, 256, 0.5);
    Buffers out(2, 256);
    const TargetValues target = balanceTarget(0.25);
    const TargetValues withoutTarget; // a state that holds no target clears the engine's
    long allocations = 0;
    {
        const AllocationScope scope;
        // Sixty rounds of ten steps. Each step raises one kind of change and then one block runs,
        // so every block takes a request, a parameter change or a reset.
        for (int block = 0; block < 600; ++block)
        {
            switch (block % 10)
            {
            case 0:
                // Even rounds hand over the 0.25 ramp and odd rounds a state without a target, so
                // both installing and clearing occur.
                AubrevaneProbe::restoredTarget(*plugin).write(block % 20 == 0 ? target : withoutTarget);
                AubrevaneProbe::restoredTargetPending(*plugin).store(true);
                break;
            case 1:
                plugin->GetParam(kAmount)->Set(block % 100);
                break;
            case 2:
                // Bypass turns on in even rounds and off in odd ones, so blocks cross both edges
                // of the switch.
                plugin->GetParam(kBypass)->Set(block % 20 == 2 ? 1.0 : 0.0);
                break;
            case 3:
                AubrevaneProbe::learnStartRequested(*plugin).store(true);
                break;
            case 4:
                AubrevaneProbe::fileBalance(*plugin).write(target);
                AubrevaneProbe::fileBalancePending(*plugin).store(true);
                break;
            case 5:
                AubrevaneProbe::clearTargetRequested(*plugin).store(true);
                break;
            case 6:
                plugin->GetParam(kPreEq1Shelf)->Set(block % 20 == 6 ? 0.0 : 1.0);
                break;
            case 7:
                AubrevaneProbe::loadedBalance(*plugin).write(target);
                AubrevaneProbe::loadedTargetPending(*plugin).store(true);
                break;
            case 8:
                plugin->OnReset();
                break; // a host reset is taken on the audio thread at the next render
            default:
                plugin->onCancelLearning();
                break;
            }
            plugin->ProcessBlock(in.data(), out.data(), 256);
        }
        allocations = scope.count();
    }
    // The scope spans the main-thread steps as well as the blocks, so zero covers both.
    EXPECT_EQ(allocations, 0);
    // No label lock may be taken on the audio path during the whole run.
    EXPECT_EQ(aubrevane::plugin::LabelMutex::audioRoadLocks(), 0);
}
