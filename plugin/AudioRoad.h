#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace aubrevane::plugin
{

/**
 * Switches on flush-to-zero and denormals-are-zero for one audio block and gives the caller back its own mode
 * when the block ends. Denormals in a decaying filter tail would otherwise cost a hundred times the normal time.
 */
class DenormalGuard
{
public:
    DenormalGuard() noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        asm volatile("msr fpcr, %0" : : "r"(saved | kAarch64FlushToZero));
#endif
    }
    ~DenormalGuard()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned kFlushToZero = 0x8000u;
    static constexpr unsigned kDenormalsAreZero = 0x0040u;
    unsigned saved = 0;
#elif defined(__aarch64__)
    static constexpr std::uint64_t kAarch64FlushToZero = 1ull << 24;
    std::uint64_t saved = 0;
#endif
};

/**
 * Which thread runs an instance's audio road at the moment, if any. The instance holds it rather than thread-local
 * storage: in a bundle loaded with dlopen a thread-local variable is set up, with malloc, the first time each thread
 * touches it, so a host rendering from a pool of threads would pay an allocation on every new thread's first block.
 */
class AudioRoad
{
public:
    // any thread
    bool onCallingThread() const noexcept
    {
        return runningThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    friend class AudioRoadMark;
    std::atomic<std::thread::id> runningThread{};
};

static_assert(std::atomic<std::thread::id>::is_always_lock_free);

/** Marks the calling thread as running an instance's audio road for the lifetime of the mark. */
class AudioRoadMark
{
public:
    explicit AudioRoadMark(AudioRoad& road) noexcept
        : road(road), outer(road.runningThread.exchange(std::this_thread::get_id(), std::memory_order_relaxed))
    {
    }
    ~AudioRoadMark() { road.runningThread.store(outer, std::memory_order_relaxed); }
    AudioRoadMark(const AudioRoadMark&) = delete;
    AudioRoadMark& operator=(const AudioRoadMark&) = delete;

private:
    AudioRoad& road;
    std::thread::id outer;
};

/**
 * The mutex that guards the plug-in's labels. The audio road must never take it; a lock taken on the thread that runs
 * the instance's audio road, while it runs it, is counted, so the tests can prove that none happens while blocks run.
 */
class LabelMutex
{
public:
    explicit LabelMutex(const AudioRoad& road) noexcept : road(road) {}

    void lock()
    {
        noteAudioRoad();
        mutex.lock();
    }
    bool try_lock()
    {
        noteAudioRoad();
        return mutex.try_lock();
    }
    void unlock() { mutex.unlock(); }

    /** Locks taken on the audio road by any instance since the program started. */
    static std::int64_t audioRoadLocks() noexcept { return audioRoadLockCount.load(); }

private:
    void noteAudioRoad() const noexcept
    {
        if (road.onCallingThread())
            audioRoadLockCount.fetch_add(1);
    }

    const AudioRoad& road;
    std::mutex mutex;
    static inline std::atomic<std::int64_t> audioRoadLockCount{0};
};

} // namespace aubrevane::plugin
