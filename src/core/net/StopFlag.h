#pragma once

#include <atomic>

// The cooperative stop of a run: set by Stop (or by a downloader whose proxies ran out), read
// before and after every step. Atomic, so that downloaders on other threads may share one flag.
// It reads and writes like the plain bool it once was.
class StopFlag
{
public:
    StopFlag() = default;
    StopFlag(const StopFlag &) = delete;
    StopFlag &operator=(const StopFlag &) = delete;

    bool isSet() const noexcept { return m_set.load(std::memory_order_acquire); }
    void set(bool value = true) noexcept { m_set.store(value, std::memory_order_release); }

    operator bool() const noexcept { return isSet(); }
    StopFlag &operator=(bool value) noexcept
    {
        set(value);
        return *this;
    }

private:
    std::atomic<bool> m_set { false };
};
