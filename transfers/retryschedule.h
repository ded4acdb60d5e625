#pragma once

// When a failed download is tried again by itself. A failure that may pass (the peer was
// unreachable, did not answer in time, closed or reset the connection, or the server said the
// file is not available) is retried after a growing delay: 1, 2, 5, 10 and then 30 minutes,
// at most MaxTries times in a row. A failure that says something lasting (the peer refused
// the file, a local disk error, a name that gives no local file) is not retried, and neither
// is an attempt that found both sides firewalled while we still have no data port: nothing
// would change on a second try.

#include <chrono>
#include <optional>

// Why an attempt failed, as far as a retry cares.
enum class FailureCause {
    Lasting,        // a second try would fail the same way
    MayPass,        // network trouble, a time-out, the file not available for now
    BothFirewalled, // the peer cannot accept connections and neither can we
};

namespace RetrySchedule {

inline constexpr int MaxTries = 10;

// The wait before the next automatic try, after `triesDone` automatic tries; nothing once
// MaxTries were made.
std::optional<std::chrono::minutes> delayAfter(int triesDone);

// Whether a failure with this cause is tried again, given our data port now (0: none).
bool mayRetry(FailureCause cause, int ownDataPort);

} // namespace RetrySchedule
