/*
 * Picks the reporting thread by one atomic exchange from 0; a failed exchange loads the owner's id
 * into `reporter`.
 */
#include "platform/crash_turn.h"

namespace tovel_mira::platform {

CrashTurn CrashTurns::take(std::uint32_t thread) {
    std::uint32_t reporter = 0;
    if (reporter_.compare_exchange_strong(reporter, thread)) return CrashTurn::Report;
    return reporter == thread ? CrashTurn::HandOn : CrashTurn::Wait;
}

}  // namespace tovel_mira::platform
