#include "LoadedBundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <random>
#include <thread>
#include <vector>

// The bundle as a host drives it from its own threads: an audio thread that renders while the main thread restores,
// loads and saves, and a new audio thread's first block.

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define AUBREVANE_COUNTS_MALLOC 1
// Every allocation of the process passes here, the loader's own included (it takes malloc from the program), which
// operator new alone would not show.
namespace
{
thread_local bool mallocCounted = false;
thread_local long mallocCount = 0;
} // namespace

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);

extern "C" void* malloc(std::size_t size)
{
    mallocCount += mallocCounted ? 1 : 0;
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size)
{
    mallocCount += mallocCounted ? 1 : 0;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size)
{
    mallocCount += mallocCounted ? 1 : 0;
    return __libc_realloc(p, size);
}
#endif

namespace
{

using aubrevane::test::LoadedCopy;

/** Stereo noise blocks of random length, as a host's audio thread renders them. */
class NoiseBlocks
{
public:
    explicit NoiseBlocks(unsigned seed) : random(seed) {}

    double** next(int frames)
    {
        std::uniform_real_distribution<double> sample(-0.3, 0.3);
        for (auto* channel : {&left, &right})
            for (int i = 0; i < frames; ++i)
                (*channel)[static_cast<std::size_t>(i)] = sample(random);
        return channels;
    }
    int randomFrames(int most) { return std::uniform_int_distribution<int>(1, most)(random); }

private:
    std::mt19937 random;
    std::vector<double> left = std::vector<double>(512), right = std::vector<double>(512);
    double* channels[2] = {left.data(), right.data()};
};

TEST(BundleAudioThread, AStateSavedRightAfterARestoreOrATargetLoadHoldsThatTarget)
{
    LoadedCopy bundle(AUBREVANE_BUNDLE);
    ASSERT_NE(bundle.record, nullptr) << dlerror();
    ASSERT_EQ(bundle.initialize(48000.0, 512), iplug::kAUNoErr);
    aubrevane::plugin::ProductInterface* product = bundle.product();
    ASSERT_NE(product, nullptr);

    // Two projects that differ only in their target, saved while no audio runs.
    struct Project
    {
        const char* target;
        std::vector<unsigned char> state;
    };
    Project projects[2] = {{"Male speech", {}}, {"Female speech", {}}};
    for (Project& project : projects)
    {
        ASSERT_TRUE(product->loadTarget(project.target));
        project.state = bundle.state();
    }
    ASSERT_NE(projects[0].state, projects[1].state);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            NoiseBlocks blocks(5);
            while (!stop.load())
            {
                const int frames = blocks.randomFrames(512);
                bundle.render(blocks.next(frames), frames);
            }
        });

    // Restoring costs microseconds, loading a target a millisecond or two (its offsets are worked out first).
#if defined(__SANITIZE_THREAD__)
    constexpr int kRounds = 20000;
#else
    constexpr int kRounds = 200000;
#endif
    constexpr int kRoundsPerLoad = 512;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        // One project restored, then the other, or now and then one's target loaded; saved right after each.
        const Project& project = projects[round % 2];
        const bool brought = round % kRoundsPerLoad < 2 ? product->loadTarget(project.target)
                                                        : bundle.setState(project.state) == iplug::kAUNoErr;
        wrong += brought && bundle.state() == project.state ? 0 : 1;
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(wrong, 0) << "of " << kRounds << " saves";
}

TEST(BundleAudioThread, TheFirstBlockOfANewThreadAllocatesNothing)
{
#ifndef AUBREVANE_COUNTS_MALLOC
    GTEST_SKIP() << "the sanitizer's runtime owns malloc";
#else
    LoadedCopy bundle(AUBREVANE_BUNDLE);
    ASSERT_NE(bundle.record, nullptr) << dlerror();
    ASSERT_EQ(bundle.initialize(48000.0, 512), iplug::kAUNoErr);
    NoiseBlocks blocks(9);
    ASSERT_EQ(bundle.render(blocks.next(512), 512), iplug::kAUNoErr); // what happens once per instance is done

    // Each new thread of a host's pool renders one block.
    long allocations[2] = {-1, -1};
    for (long& counted : allocations)
    {
        std::thread audio(
            [&]
            {
                NoiseBlocks threadBlocks(11);
                double** channels = threadBlocks.next(512);
                mallocCount = 0;
                mallocCounted = true;
                const iplug::OSStatus status = bundle.render(channels, 512);
                mallocCounted = false;
                counted = status == iplug::kAUNoErr ? mallocCount : -1;
            });
        audio.join();
    }
    EXPECT_EQ(allocations[0], 0);
    EXPECT_EQ(allocations[1], 0);
#endif
}

} // namespace
