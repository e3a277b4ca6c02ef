// Which of the threads that crash writes the report: the first, while a
// second waits for it and the first's own crash in the report hands on.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/crash_turn.h"

namespace tovel_mira::platform {
namespace {

TEST(CrashTurns, TheFirstCrashReportsAndEveryLaterOneWaitsButTheReportersOwn) {
    struct Step {
        std::uint32_t thread;
        CrashTurn turn;
    };
    const Step steps[] = {
        {296, CrashTurn::Report},
        // A second thread, while the first report is being written.
        {12, CrashTurn::Wait},
        // A fault of the reporting thread in the report itself.
        {296, CrashTurn::HandOn},
        {12, CrashTurn::Wait},
        {7, CrashTurn::Wait},
    };
    CrashTurns turns;
    for (const Step& step : steps)
        EXPECT_EQ(turns.take(step.thread), step.turn) << "thread " << step.thread;
}

TEST(CrashTurns, OfThreadsThatCrashAtOnceOneReports) {
    CrashTurns turns;
    constexpr int count = 8;
    CrashTurn taken[count];
    {
        std::thread threads[count];
        for (int i = 0; i < count; ++i)
            threads[i] = std::thread([&, i] { taken[i] = turns.take(100 + i); });
        for (std::thread& thread : threads) thread.join();
    }
    int reporting = 0;
    for (const CrashTurn turn : taken) {
        EXPECT_NE(turn, CrashTurn::HandOn);
        reporting += turn == CrashTurn::Report;
    }
    EXPECT_EQ(reporting, 1);
}

}  // namespace
}  // namespace tovel_mira::platform
