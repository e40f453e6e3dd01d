#include "LoadedBundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <random>
#include <thread>
#include <vector>

// The bundle as a host drives it from its own threads.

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
