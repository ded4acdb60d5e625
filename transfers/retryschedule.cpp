/*
 * Turns the number of automatic tries already made into the wait before the next one, and decides
 * from a failure's cause whether any retry is allowed at all.
 */
#include "transfers/retryschedule.h"

#include <algorithm>
#include <array>

namespace RetrySchedule {

std::optional<std::chrono::minutes> delayAfter(int triesDone)
{
    static constexpr std::array<int, 5> Steps{1, 2, 5, 10, 30};
    if (triesDone < 0 || triesDone >= MaxTries)
        return std::nullopt;
    // Tries past the table reuse its last entry: delayAfter(3) gives 10 minutes, delayAfter(7)
    // gives 30, and delayAfter(10) gives nothing.
    const size_t step = std::min(size_t(triesDone), Steps.size() - 1);
    return std::chrono::minutes(Steps[step]);
}

bool mayRetry(FailureCause cause, int ownDataPort)
{
    switch (cause) {
    case FailureCause::MayPass:
        return true;
    case FailureCause::BothFirewalled:
        // Once we listen, the peer can be asked to connect to us.
        return ownDataPort != 0;
    case FailureCause::Lasting:
        break;
    }
    return false;
}

} // namespace RetrySchedule
