#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace aubrevane::plugin
{

inline constexpr int kTargetBands = 12;

/** Numbers the target requests in the order they are raised. 64 bits, so that the numbers never wrap round: a
 *  number lower than the one the published record holds would never be published. */
using RequestNumber = std::uint64_t;
static_assert(std::atomic<RequestNumber>::is_always_lock_free);

/** A plain copy of a target as it crosses threads: what a TargetSnapshot holds between its version steps. */
struct TargetValues
{
    std::array<double, kTargetBands> offsetDecibels{};
    std::array<double, kTargetBands> balance{};
    bool valid = false;
    RequestNumber requestNumber = 0; // the target request these values answer; requests are numbered from 1
};

/**
 * A target record that one thread writes and others copy without a lock. The version is odd while a write is under
 * way; a reader copies the fields between two loads of the version and keeps the copy only when both loads match and
 * are even. Every field is an atomic, so a reader that overlaps a writer reads stale or new values, never torn ones,
 * and the version check throws such a copy away. A write carries the number of the target request its values
 * answer, so that writers on several threads agree which target is the newest.
 */
struct TargetSnapshot
{
    std::atomic<std::uint32_t> version{0};
    std::array<std::atomic<double>, kTargetBands> offsetDecibels{};
    std::array<std::atomic<double>, kTargetBands> balance{};
    std::atomic<bool> valid{false};
    std::atomic<RequestNumber> requestNumber{0};

    // any thread, the record's only writer; never blocks
    void write(const TargetValues& values) noexcept
    {
        version.fetch_add(1, std::memory_order_relaxed);
        storeFields(values);
        version.fetch_add(1, std::memory_order_release);
    }

    // any thread, for a record with more than one writer: claims the record by turning an even version odd and
    // writes it; false, without waiting, when another writer holds it or when the record answers a newer request
    // than `values` do, which the older values must never cover
    [[nodiscard]] bool tryWrite(const TargetValues& values) noexcept
    {
        std::uint32_t seen = version.load(std::memory_order_acquire);
        if ((seen & 1u) != 0 || requestNumber.load(std::memory_order_acquire) > values.requestNumber)
            return false;
        // The claim fails when any write began after `seen`, so the number compared above is the one it replaces.
        if (!version.compare_exchange_strong(seen, seen + 1, std::memory_order_relaxed))
            return false;
        storeFields(values);
        version.store(seen + 2, std::memory_order_release);
        return true;
    }

    // any thread; one attempt of the reading protocol, true when `out` holds a consistent copy
    [[nodiscard]] bool tryRead(TargetValues& out) const noexcept
    {
        const std::uint32_t before = version.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;
        TargetValues copy;
        for (int k = 0; k < kTargetBands; ++k)
        {
            copy.offsetDecibels[k] = offsetDecibels[k].load(std::memory_order_acquire);
            copy.balance[k] = balance[k].load(std::memory_order_acquire);
        }
        copy.valid = valid.load(std::memory_order_acquire);
        copy.requestNumber = requestNumber.load(std::memory_order_acquire);
        if (version.load(std::memory_order_relaxed) != before)
            return false;
        out = copy;
        return true;
    }

    // any thread but the audio thread; a consistent copy, however long a writer holds the record. Writers hold it
    // for 26 stores, so this returns at once unless one was preempted mid-write; then it yields, and sleeps for a
    // moment between tries once yielding has not helped, rather than spinning against it.
    [[nodiscard]] TargetValues readSettled() const
    {
        TargetValues out;
        for (int attempt = 0; !tryRead(out); ++attempt)
        {
            if (attempt < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return out;
    }

private:
    // Release stores and acquire loads of the fields (instead of fences, which ThreadSanitizer does not model): a
    // reader that sees any field of a write also sees the odd version stored before it, so its second version load
    // cannot match the first.
    void storeFields(const TargetValues& values) noexcept
    {
        for (int k = 0; k < kTargetBands; ++k)
        {
            offsetDecibels[k].store(values.offsetDecibels[k], std::memory_order_release);
            balance[k].store(values.balance[k], std::memory_order_release);
        }
        valid.store(values.valid, std::memory_order_release);
        requestNumber.store(values.requestNumber, std::memory_order_release);
    }
};

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

} // namespace aubrevane::plugin
