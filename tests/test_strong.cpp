// corvane-strong's search and time manager, driven directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "strong/makemove.h"
#include "strong/movepick.h"
#include "tests/support.h"

using namespace strong;

namespace {


TEST(StrongTime, ThePlanNeverReachesPastTheClock) {
    struct Case {
        int64_t left, inc;
        int moves_to_go;
        int64_t overhead;
        uint32_t soft, hard;
    };
    const Case cases[] = {
        {60000, 0, 0, 30, 1970, 5910},       // a minute, no increment: a thirtieth of what the later
                                             // moves' overhead leaves, a tenth of the clock at most
        {60000, 1000, 0, 30, 5747, 16791},   // an increment: the clock spread over fewer moves,
                                             // three quarters of the increment on top, a longer cap
        {1000, 0, 0, 30, 3, 10},
        {100, 0, 0, 30, 1, 1},               // the later moves' overhead is all there is
        {1, 0, 0, 30, 1, 1},                 // less than the overhead: the least there is
        {0, 0, 0, 30, 1, 1},
        {50, 1000, 0, 30, 1, 4},             // a big increment cannot be spent before it arrives
        {5000, 50, 0, 60, 394, 1023},        // a fast game: the increment's share in full...
        {500, 50, 0, 60, 17, 60},            // ... but little of it once the clock has run low
        {10000, 0, 1, 30, 9970, 9970},       // the last move before the control may use what is left
        {10000, 0, 10, 30, 970, 3880},
        {-500, -20, -3, -10, 1, 1},          // nonsense from a GUI: the least there is
    };
    for (const Case& c : cases) {
        const TimePlan plan = plan_time(c.left, c.inc, c.moves_to_go, c.overhead);
        EXPECT_EQ(plan.soft_ms, c.soft) << c.left << " " << c.inc << " " << c.moves_to_go;
        EXPECT_EQ(plan.hard_ms, c.hard) << c.left << " " << c.inc << " " << c.moves_to_go;
    }
    for (int64_t left = 0; left <= 3000; left += 7)
        for (int64_t inc : {0, 5, 100, 2000})
            for (int mtg : {0, 1, 2, 5, 40})
                for (int64_t overhead : {0, 10, 30, 100}) {
                    const TimePlan plan = plan_time(left, inc, mtg, overhead);
                    const uint32_t usable = uint32_t(std::max<int64_t>(left - overhead, 1));
                    ASSERT_GE(plan.soft_ms, 1u);
                    ASSERT_LE(plan.soft_ms, plan.hard_ms);
                    ASSERT_LE(plan.hard_ms, usable) << left << " " << inc << " " << mtg << " " << overhead;
                }
}

// The overhead a loaded machine needs: one move under xboard and polyglot
// took 58 ms beyond the search there.
constexpr int64_t LOADED_MACHINE_OVERHEAD_MS = 60;

// Sudden death, from a bullet game to a long one: even if every move took
// its whole hard limit and the GUI took a sixth of the overhead on top, 60
// moves fit in the clock, and no move may take more than a tenth of it; at
// the default overhead and at a loaded machine's.
TEST(StrongTime, SuddenDeathNeverRunsOutAndNoMoveTakesMuchOfTheClock) {
    for (const int64_t overhead : {int64_t(SP_DEFAULT_MOVE_OVERHEAD_MS), LOADED_MACHINE_OVERHEAD_MS}) {
        for (const int64_t clock : {1000, 2000, 3000, 10000, 30000, 60000, 180000, 300000, 600000}) {
            int64_t left = clock;
            for (int move = 1; move <= 60; ++move) {
                const TimePlan plan = plan_time(left, 0, 0, overhead);
                ASSERT_LE(int64_t(plan.hard_ms), std::max<int64_t>(left / 10, 1))
                    << clock << " move " << move << " overhead " << overhead;
                left -= plan.hard_ms + overhead / 6;
                ASSERT_GT(left, 0) << clock << " ran out at move " << move << " overhead " << overhead;
            }
        }
    }
}

// A bullet game with the default overhead is played at its clock's
// strength: the first move gets a real share of the clock, not the least
// there is (with 60 ms kept for each later move, every move got 1 ms).
TEST(StrongTime, ABulletClockWithTheDefaultOverheadGivesEachMoveItsShare) {
    const struct {
        int64_t clock, inc;
        uint32_t least_soft;
    } games[] = {{1000, 10, 40}, {500, 0, 5}, {1000, 0, 15}, {2000, 20, 80}, {4000, 40, 150}};
    for (const auto& g : games) {
        const TimePlan plan = plan_time(g.clock, g.inc, 0, SP_DEFAULT_MOVE_OVERHEAD_MS);
        EXPECT_GE(plan.soft_ms, g.least_soft) << g.clock << "+" << g.inc;
        EXPECT_LE(plan.hard_ms, g.clock / 4) << g.clock << "+" << g.inc;
    }
    // A loaded machine's overhead still plays fast at such clocks, but the
    // moves are not all the least there is: no reserve takes the whole clock.
    EXPECT_GT(plan_time(1000, 10, 0, LOADED_MACHINE_OVERHEAD_MS).soft_ms, 1u);
}

// Clocks and increments of millions of years plan as the largest clock the
// plan reads does, without overflow (the sanitizer build checks the
// arithmetic), and never past what the clock holds.
TEST(StrongTime, HugeClocksAndIncrementsPlanAsTheLargestClock) {
    const int64_t most = INT32_MAX;
    const TimePlan largest = plan_time(most, most, 0, 10);
    for (const int64_t left : {most, most + 1, int64_t(1) << 40, int64_t(999999999999999999), INT64_MAX}) {
        for (const int64_t inc : {int64_t(0), most, INT64_MAX}) {
            for (const int mtg : {0, 1, 40}) {
                const TimePlan plan = plan_time(left, inc, mtg, 10);
                const TimePlan same = plan_time(most, std::min(inc, most), mtg, 10);
                EXPECT_EQ(plan.soft_ms, same.soft_ms) << left << " " << inc << " " << mtg;
                EXPECT_EQ(plan.hard_ms, same.hard_ms) << left << " " << inc << " " << mtg;
                EXPECT_GT(plan.soft_ms, 1000u) << left << " " << inc << " " << mtg;
            }
        }
    }
    EXPECT_GT(largest.soft_ms, 60u * 60 * 1000);
}

// With an increment, on a machine so loaded that the GUI's lag eats the
// whole increment (with the overhead set for such a machine): every move
// taking its hard limit, 150 moves still fit.
TEST(StrongTime, AnIncrementEatenByTheLagNeverRunsTheClockOut) {
    const struct {
        int64_t clock, inc;
    } games[] = {{1000, 10}, {5000, 50}, {8000, 80}, {10000, 100}, {60000, 600}, {180000, 2000}};
    for (const auto& g : games) {
        const int64_t lag = std::min<int64_t>(g.inc, LOADED_MACHINE_OVERHEAD_MS);
        int64_t left = g.clock;
        for (int move = 1; move <= 150; ++move) {
            const TimePlan plan = plan_time(left, g.inc, 0, LOADED_MACHINE_OVERHEAD_MS);
            left -= plan.hard_ms + lag;
            ASSERT_GT(left, 0) << g.clock << "+" << g.inc << " ran out at move " << move;
            left += g.inc;
        }
    }
}

// A clock of the test's own: each poll of the search (every SP_POLL_INTERVAL
// nodes) is ten milliseconds, so the search's time depends on its nodes
// alone, never on the machine. At `hit_at`, "ponderhit" puts the search on
// the clock of its "go".
struct FakeClock {
    static constexpr uint32_t TICK = 10;
    uint32_t now = 0;
    uint32_t hit_at = 0;
    bool hit = false;
    static uint32_t read(void* state) { return static_cast<FakeClock*>(state)->now; }
    static Event poll(void* state) {
        FakeClock& c = *static_cast<FakeClock*>(state);
        c.now += TICK;
        if (!c.hit && c.hit_at && c.now >= c.hit_at) {
            c.hit = true;
            return EVENT_PONDERHIT;
        }
        return EVENT_NONE;
    }
};

// After a long ponder, "ponderhit" answers within what a plain "go" with the
// same clock would take: the pondered time counts toward the move, the
// answer comes at once past the soft limit, and no new iteration starts that
// could not end within it.
TEST(StrongTime, PonderhitNeverTakesLongerThanAPlainGo) {
    const TimePlan plan = plan_time(10000, 0, 0, SP_DEFAULT_MOVE_OVERHEAD_MS);  // ten seconds left
    struct Case {
        uint32_t hit_at;  // ms of pondering before the hit
    } cases[] = {{10}, {plan.soft_ms / 4}, {plan.soft_ms / 2 + 10}, {plan.soft_ms}, {plan.hard_ms}, {2 * plan.hard_ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit_at);
        TestStrong s;
        s.position(KIWIPETE);
        FakeClock clock;
        clock.hit_at = c.hit_at;
        s->io.timer = Timer{FakeClock::read, &clock};
        s->io.poll = Poll{FakeClock::poll, &clock};
        Limits limits;
        limits.ponder = true;  // "go ponder wtime 10000"
        limits.wtime = 10000;
        limits.have_wtime = true;
        const Result r = go(*s, limits, false);
        ASSERT_TRUE(clock.hit);
        ASSERT_NE(r.best, nullptr);
        EXPECT_GE(r.depth, 1);
        // Counted from the search's start, as a plain go counts: never past
        // the hard limit, and at once (within a poll) once past the soft one.
        EXPECT_LE(clock.now, std::max(plan.hard_ms, c.hit_at + FakeClock::TICK));
        if (c.hit_at >= plan.soft_ms) {
            EXPECT_LE(clock.now, c.hit_at + FakeClock::TICK);
        }
    }
}

// The same clock without pondering: a plain go never starts an iteration
// past half its soft limit (or, with time_scaling, past that half scaled by
// the most an unsettled answer may ask), and never runs past its hard one.
TEST(StrongTime, AnIterationThatCouldNotEndInTimeIsNotBegun) {
    const int64_t most_scaled = SP_NEW_ITERATION_PERCENT * SP_TIME_STABILITY_PERCENT[0] *
                                (SP_TIME_OTHERS_BASE + 100 * SP_TIME_OTHERS_FACTOR) / 10000;
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "time_scaling" : "fixed share");
        TestStrong s;
        s->options.features.time_scaling = scaled;
        s.position(KIWIPETE);
        FakeClock clock;
        s->io.timer = Timer{FakeClock::read, &clock};
        s->io.poll = Poll{FakeClock::poll, &clock};
        Limits limits;
        limits.plan = TimePlan{200, 800};
        go(*s, limits, true);
        EXPECT_LE(clock.now, 800u + FakeClock::TICK);
        // Every iteration line but the last was written before the share:
        // the next iteration began then.
        const int64_t share_ms = 200 * (scaled ? most_scaled : SP_NEW_ITERATION_PERCENT) / 100;
        std::vector<uint32_t> times;
        std::istringstream lines(s.out.str());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("info depth ", 0) == 0 && line.find(" time ") != std::string::npos)
                times.push_back(uint32_t(std::stoul(line.substr(line.find(" time ") + 6))));
        ASSERT_GE(times.size(), 2u) << s.out.str();
        for (size_t i = 0; i + 1 < times.size(); ++i) EXPECT_LT(int64_t(times[i]), share_ms) << s.out.str();
    }

    // "go movetime" (soft limit = hard limit) asks for all of its time. Its
    // last iteration is usually cut short, but may end on the very tick the
    // time runs out: the clock, not the cut, is what must hold.
    Limits limits;
    TestStrong fixed;
    fixed.position(KIWIPETE);
    FakeClock fixed_clock;
    fixed->io.timer = Timer{FakeClock::read, &fixed_clock};
    fixed->io.poll = Poll{FakeClock::poll, &fixed_clock};
    limits.plan = TimePlan{300, 300};
    const Result r = go(*fixed, limits, false);
    EXPECT_NE(r.best, nullptr);
    EXPECT_GE(fixed_clock.now, 300u);
    EXPECT_LE(fixed_clock.now, 300u + FakeClock::TICK);
}

TEST(StrongSearch, FindsMatesAndScoresThemInPlies) {
    struct Case {
        const char* fen;
        int depth;
        const char* best;
        int32_t mate_plies;  // plies from the root to the mate
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", 1},
        {"6k1/8/6K1/8/8/8/8/1R6 w - - 0 1", 5, "b1b8", 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 6, "d5f6", 3},
        // The same, colours reversed: Black mates.
        {"r2Bk2r/ppp2ppp/3p4/2bNp3/2Pnn1b1/3P4/PP2NPPP/R2QKB1R b KQkq - 1 1", 6, "d4f3", 3},
    };
    for (const Case& c : cases) {
        TestStrong s;
        s.position(c.fen);
        const Result r = s.search(c.depth);
        ASSERT_NE(r.best, nullptr) << c.fen;
        if (c.best) {
            EXPECT_EQ(move_text(*r.best, PROMOTION_LOWER), c.best) << c.fen;
        }
        EXPECT_EQ(r.score, MATE_SCORE - c.mate_plies) << c.fen;
    }
}

// A quiet move that repeats a position or makes the hundredth reversible ply
// is a draw even where the capture search would take over: a queen down, each
// side below has such a move, and at depth 1 nothing else is searched deeper.
TEST(StrongSearch, TheDrawRulesHoldAtTheHorizon) {
    struct Case {
        const char* fen;
        const char* moves;
        uint32_t plies_before;  // reversible plies before the FEN, as "position" counts them
    };
    const Case cases[] = {
        {"7k/8/8/8/8/8/8/KQ6 b - - 99 100", "", 99},  // every king move is the hundredth ply
        {"7k/8/8/8/8/8/8/K2Q4 b - - 0 1", "h8g8 d1e1 g8h8 e1d1 h8g8 d1e1", 0},  // g8h8 repeats
    };
    for (const Case& c : cases) {
        for (const bool horizon_draws : {false, true}) {
            TestStrong s;
            s->options.features.horizon_draws = horizon_draws;
            // The rule is the search's; the hand-written evaluation scores the
            // queen up as a won game whatever net the program has.
            s->options.features.nnue = false;
            s.position(c.fen, c.moves);
            s->game.fifty_before = c.plies_before;
            s->game.fifty_before_from = 0;
            const Result r = s.search(1);
            ASSERT_NE(r.best, nullptr) << c.fen;
            if (horizon_draws) {
                EXPECT_EQ(r.score, 0) << c.fen;
            } else {
                EXPECT_LT(r.score, -500) << c.fen << ": the fixture no longer reaches the horizon";
            }
        }
    }
}

TEST(StrongSearch, TheNodeLimitEndsTheSearchAtExactlyThatCount) {
    TestStrong s;
    for (const uint64_t limit : {1u, 777u, 20000u}) {
        s.position(KIWIPETE);
        const Result r = s.search(0, limit);
        EXPECT_EQ(searched_nodes(*s.ctx), limit);
        // One node is the root alone: no move searched whole (the front end
        // then answers its first legal move).
        EXPECT_EQ(r.best == nullptr, limit == 1) << limit;
    }
}

// After the first second a GUI shows which root move is being searched and
// each score that fell outside the aspiration window; the wait is set to
// nothing here so that a short search shows them.
TEST(StrongSearch, LongSearchesReportTheRootMoveAndScoresOutsideTheWindow) {
    TestStrong s;
    s->options.progress_after_ms = 0;
    s.position(START_FEN);
    Limits limits;
    limits.depth = 9;
    go(*s, limits, true);
    const std::regex currmove("info depth (\\d+) currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber (\\d+)");
    const std::regex bound(
        "info depth \\d+ seldepth \\d+ score cp -?\\d+ (lowerbound|upperbound) nodes \\d+ nps \\d+ hashfull \\d+ "
        "time \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    int currmoves = 0, bounds = 0, expected_number = 1;
    std::istringstream lines(s.out.str());
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, currmove)) {
            ++currmoves;
            // Numbered from 1 in each root search (a new window starts again).
            const int number = std::stoi(m[2]);
            EXPECT_TRUE(number == expected_number || number == 1) << line;
            expected_number = number + 1;
        } else if (line.find("bound") != std::string::npos) {
            ++bounds;
            EXPECT_TRUE(std::regex_match(line, bound)) << line;
        } else {
            EXPECT_EQ(line.rfind("info depth ", 0), 0u) << line;
        }
    }
    EXPECT_GT(currmoves, 20);
    EXPECT_GT(bounds, 0) << s.out.str();

    // A short search at the usual wait shows neither: on a clock that stands
    // still, so that a loaded machine cannot make it long.
    TestStrong quiet;
    quiet.position(START_FEN);
    quiet->io.timer = Timer{[](void*) { return uint32_t(5000); }, nullptr};
    go(*quiet, limits, true);
    EXPECT_EQ(quiet.out.str().find("currmove"), std::string::npos);
    EXPECT_EQ(quiet.out.str().find("bound"), std::string::npos);
}

// "ponderhit" gives a search that began without a clock its time: the search
// must keep to the new soft limit (end at the iteration that passes half of
// it), not run on to the hard one.
TEST(StrongSearch, AClockGivenDuringTheSearchIsKept) {
    TestStrong s;
    s.position(START_FEN);
    FakeClock clock;
    clock.hit_at = 20;
    s->io.timer = Timer{FakeClock::read, &clock};
    s->io.poll = Poll{FakeClock::poll, &clock};
    Limits limits;
    limits.ponder = true;
    limits.plan = TimePlan{400, 60000};
    const Result r = go(*s, limits, false);
    EXPECT_TRUE(clock.hit);
    EXPECT_FALSE(r.interrupted) << "the hard limit ended it, at depth " << r.depth;
    EXPECT_LT(clock.now, 60000u);
    ASSERT_NE(r.best, nullptr);
}

// Several threads on one table: the same mates found and scored, within a
// node limit of every thread's nodes, and stopped by the interface at once.
TEST(StrongThreads, SeveralThreadsFindTheMatesTheOneThreadFinds) {
    const struct {
        const char* fen;
        int depth;
        const char* best;
        int32_t mate_plies;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 6, "d5f6", 3},
        {"r2Bk2r/ppp2ppp/3p4/2bNp3/2Pnn1b1/3P4/PP2NPPP/R2QKB1R b KQkq - 1 1", 6, "d4f3", 3},
    };
    for (const int threads : {2, 4}) {
        TestStrong s;
        set_threads(*s, threads);
        for (const auto& c : cases) {
            s.position(c.fen);
            const Result r = s.search(c.depth);
            ASSERT_NE(r.best, nullptr) << c.fen;
            EXPECT_EQ(move_text(*r.best, PROMOTION_LOWER), c.best) << c.fen << " threads " << threads;
            EXPECT_EQ(r.score, MATE_SCORE - c.mate_plies) << c.fen;
            // Every thread that searched searched from the position and left
            // it as it was (a mate in one may be over before a helper wakes,
            // and a helper that wakes after the answer leaves the search out).
            for (const auto& w : s->pool.workers)
                if (w->nodes > 0) {
                    EXPECT_EQ(write_fen(w->position), write_fen(s->game.position)) << w->index;
                }
            EXPECT_GT(s->pool.workers[0]->nodes, 0u);
        }
    }
}

TEST(StrongThreads, TheNodeLimitCountsEveryThread) {
    for (const int threads : {2, 4}) {
        TestStrong s;
        set_threads(*s, threads);
        s.position(KIWIPETE);
        const uint64_t limit = 40000;
        s.search(0, limit);
        // Each thread looks at the total every SP_POLL_INTERVAL of its own
        // nodes and all stop at once, so none runs past its next look.
        EXPECT_GE(searched_nodes(*s), limit);
        EXPECT_LE(searched_nodes(*s), limit + threads * SP_POLL_INTERVAL) << threads;
        // The helpers, awake from the pool's start, joined this long a search.
        EXPECT_LT(s->pool.workers[0]->nodes, searched_nodes(*s));
    }
}

// The pool's promise: once pool_wait returns no job runs, and a job runs only
// inside a round, whether its helper joined at once, late or not at all.
std::atomic<int> jobs_inside{0}, jobs_run{0}, jobs_outside_a_round{0};
std::atomic<bool> round_open{false};
void counted_job(Worker&) {
    ++jobs_inside;
    if (!round_open.load()) ++jobs_outside_a_round;
    ++jobs_run;
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    --jobs_inside;
}

TEST(StrongThreads, NoJobRunsOnceTheRoundIsWaitedFor) {
    TestStrong s;
    set_threads(*s, 4);
    for (int round = 0; round < 3000; ++round) {
        round_open = true;
        const int before = jobs_run.load();
        pool_start(s->pool, round % 5 == 4 ? 2 : 4, counted_job);
        // Two rounds of three give the helpers time to join (up to 2 ms);
        // the third is closed at once, most often before any helper joins.
        if (round % 3 != 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while (jobs_run.load() == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        pool_wait(s->pool);
        round_open = false;
        ASSERT_EQ(jobs_inside.load(), 0) << round;
    }
    EXPECT_EQ(jobs_outside_a_round.load(), 0);
    EXPECT_GT(jobs_run.load(), 0);
}

TEST(StrongThreads, StopReachesEveryThread) {
    TestStrong s;
    set_threads(*s, 4);
    s.position(START_FEN);
    int polls = 0;
    s->io.poll = Poll{[](void* state) {
                             return ++*static_cast<int*>(state) == 20 ? EVENT_STOP : EVENT_NONE;
                         },
                         &polls};
    Limits limits;
    limits.infinite = true;
    const Result r = go(*s, limits, false);
    EXPECT_EQ(polls, 20);
    EXPECT_TRUE(r.input_stop);
    EXPECT_TRUE(r.interrupted);
    ASSERT_NE(r.best, nullptr);
}

TEST(StrongThreads, InfoLinesCountTheNodesOfEveryThread) {
    TestStrong s;
    set_threads(*s, 3);
    s.position(PERFT_POSITION_4);
    Limits limits;
    // Long enough for the helpers to join on a loaded machine: a helper that
    // wakes after the answer leaves the search out.
    limits.depth = 12;
    go(*s, limits, true);
    std::string last;
    std::istringstream lines(s.out.str());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("info depth 12 ", 0) == 0) last = line;
    ASSERT_FALSE(last.empty()) << s.out.str();
    const uint64_t reported = std::stoull(last.substr(last.find(" nodes ") + 7));
    // The last line comes after the main thread's last node; the helpers had
    // told theirs by then.
    EXPECT_GT(reported, s->pool.workers[0]->nodes);
    EXPECT_LE(reported, searched_nodes(*s));
}

TEST(StrongSearch, TheTableIsKeptFromSearchToSearchAndANewGameForgetsIt) {
    TestStrong s;
    s.position(PERFT_POSITION_4);
    s.search(7);
    const uint64_t first = searched_nodes(*s.ctx);
    s.search(7);
    const uint64_t again = searched_nodes(*s.ctx);
    EXPECT_LT(again, first / 2) << "the second search should find the first one's work";
    new_game(*s.ctx);
    s.search(7);
    EXPECT_EQ(searched_nodes(*s.ctx), first) << "a new game searches exactly as the first time";
}

TEST(StrongSearch, TheTableCorrectsTheEvaluationOnlyWhereItsBoundSaysMore) {
    struct Case {
        int32_t eval;
        int32_t value;
        int bound;
        int32_t corrected;
    };
    const Case cases[] = {
        {50, 120, BOUND_LOWER, 120},   // worth at least more
        {50, 20, BOUND_LOWER, 50},     // at least less says nothing
        {50, 20, BOUND_UPPER, 20},     // worth at most less
        {50, 120, BOUND_UPPER, 50},    // at most more says nothing
        {50, 20, BOUND_EXACT, 20},
        {50, 120, BOUND_EXACT, 120},
        {-300, -200, BOUND_LOWER, -200},
        {-300, -400, BOUND_UPPER, -400},
        {50, 50, BOUND_LOWER, 50},
        // A mate or a table result is no evaluation.
        {50, MATE_SCORE - 7, BOUND_LOWER, 50},
        {50, -MATE_SCORE + 7, BOUND_UPPER, 50},
        {50, TB_WIN_SCORE - 9, BOUND_EXACT, 50},
        {50, -TB_WIN_SCORE + 9, BOUND_EXACT, 50},
    };
    for (const Case& c : cases) {
        TableHit hit{};
        hit.value = c.value;
        hit.bound = c.bound;
        hit.depth = 5;
        hit.static_eval = c.eval;
        EXPECT_EQ(table_corrected_eval(c.eval, hit), c.corrected) << c.eval << " " << c.value << " " << c.bound;
    }
}

// A node's moves, drawn to the end (no cutoff), are each generated move
// exactly once, stages or not: the table move first when it is a move here,
// then the captures that do not lose, each stage and the unstaged list by
// falling order score. The heuristics are those a search left, so killers,
// counter-moves and histories order the quiet moves.
TEST(StrongSearch, TheMovePickerGivesEveryMoveOnceInItsStages) {
    struct Case {
        const char* fen;
        const char* table_word;  // the move given as the table's ("" none; one that is no move here too)
        bool here;               // it is a move here
    };
    const Case cases[] = {
        {KIWIPETE, "e2a6", true},                                          // a capture
        {KIWIPETE, "a2a3", true},                                          // a quiet move
        {KIWIPETE, "e1g1", true},                                          // castling
        {KIWIPETE, "", false},                                             // none
        {KIWIPETE, "b1c3", false},                                         // no piece on b1
        {KIWIPETE, "f3f7", false},                                         // blocked by the knight on f6
        {PERFT_POSITION_4, "c4c5", true},                                  // in check
        {"4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", true},             // en passant, promotions
        {"r3k2r/1P4P1/8/8/8/8/p6p/1N2K1N1 b kq - 0 1", "h2g1q", true},      // capturing promotions both ways
    };
    for (const bool staged : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fen) + " " + c.table_word + (staged ? " staged" : " unstaged"));
            TestStrong s;
            s->options.features.staged = staged;
            s.position(c.fen);
            s.search(6);
            Worker& w = *s->pool.workers[0];
            std::vector<const Move*> generated;
            generate_moves(w.position, s->shared.move_lists, w.storage);
            for (const MoveEntry& e : current_list(w.storage)) generated.push_back(e.move);
            // Several pieces' lists hold a record of the same squares: the
            // one generated here when there is one.
            const Move* table_move = nullptr;
            bool table_here = false;
            for (const Move& m : s->shared.move_lists.moves) {
                if (!*c.table_word || move_text(m, PROMOTION_LOWER) != c.table_word || table_here) continue;
                table_move = &m;
                table_here = std::find(generated.begin(), generated.end(), &m) != generated.end();
            }
            ASSERT_TRUE(!*c.table_word || table_move);
            ASSERT_EQ(table_here, c.here);

            // The picker reads the switches of a search under way.
            SearchState run;
            run.features = s->options.features;
            w.run = &run;
            for (const bool excluded : {false, true}) {
                SCOPED_TRACE(excluded ? "the table move excluded" : "");
                MovePicker picker(w, table_move, excluded ? table_move : nullptr, false);
                std::vector<const Move*> drawn;
                std::vector<int32_t> orders;
                int32_t order = 0;
                while (const Move* m = next_move(w, picker, 1, order)) {
                    drawn.push_back(m);
                    orders.push_back(order);
                }
                auto sorted_texts = [](const std::vector<const Move*>& moves) {
                    std::vector<std::string> texts;
                    for (const Move* m : moves) texts.push_back(move_text(*m, PROMOTION_LOWER));
                    std::sort(texts.begin(), texts.end());
                    return texts;
                };
                EXPECT_EQ(sorted_texts(drawn), sorted_texts(generated));
                ASSERT_FALSE(drawn.empty());
                // The search that leaves the table move out draws it in its
                // place among the others, once.
                const bool first = table_here && !excluded;
                if (first) {
                    EXPECT_EQ(drawn[0], table_move);
                    EXPECT_EQ(orders[0], SP_ORDER_TABLE_MOVE);
                }
                // The good captures onto a piece come before the rest; within a
                // stage (and without stages throughout) the order score falls.
                const uint64_t enemies = w.position.opponent_occupancy;
                size_t i = first ? 1 : 0;
                auto good_capture = [&](size_t k) {
                    return orders[k] >= SP_CAPTURE_SEARCH_FLOOR && (drawn[k]->to->mask & enemies);
                };
                if (staged) {
                    for (; i < drawn.size() && good_capture(i); ++i) {
                        if (i > (first ? 1u : 0u)) {
                            EXPECT_LE(orders[i], orders[i - 1]);
                        }
                    }
                }
                for (size_t k = i + 1; k < drawn.size(); ++k) {
                    EXPECT_LE(orders[k], orders[k - 1]) << move_text(*drawn[k]);
                    if (staged) {
                        EXPECT_FALSE(good_capture(k)) << move_text(*drawn[k]);
                    }
                }
            }
            w.run = nullptr;
        }
    }
}

// The table keeps each node's own static evaluation, never the one the
// table's bounds corrected, and none for a side in check: the root's entry
// holds what the evaluation says of the root.
TEST(StrongSearch, TheTableKeepsTheRootsOwnStaticEvaluation) {
    struct Case {
        const char* fen;
        const char* parts;  // switched on
        bool in_check;
    };
    const Case cases[] = {
        {KIWIPETE, "", false},
        {KIWIPETE, "table_eval,iir,razoring,probcut,history_pruning,correction", false},
        {KIWIPETE, "correction", false},
        {PERFT_POSITION_4, "table_eval", true},
        {"8/2k5/8/3P4/8/8/5K2/8 b - - 0 1", "table_eval", false},
    };
    for (const Case& c : cases)
        for (const bool by_net : {true, false}) {
            SCOPED_TRACE(std::string(c.fen) + " " + c.parts + (by_net ? " by the net" : " by hand"));
            TestStrong s;
            if (*c.parts) {
                ASSERT_TRUE(switch_features(s->options.features, c.parts, true));
            }
            s->options.features.nnue = by_net;
            s.position(c.fen);
            s.search(7);
            ASSERT_EQ(in_check(s->game.position, s->shared.move_lists), c.in_check);
            TableHit hit{};
            ASSERT_TRUE(tt_probe(s->shared.table, current_record(s->game.storage).key, s->game.storage.ply, hit));
            // What the search's evaluation says of the root, on a board of its own.
            Worker& w = *s->pool.workers[0];
            load_game(w, s->game);
            ASSERT_EQ(w.accumulators.net != nullptr, by_net);  // the program's own net, by default
            const int32_t root_eval = evaluate(w);
            EXPECT_EQ(hit.static_eval, c.in_check ? TT_NO_EVAL : root_eval);
        }
}

TEST(StrongSearch, MovesOnlyFromThePositionAndEveryAnswerIsLegal) {
    // Random game positions: the answer is one of the legal moves, and the
    // search leaves the position and its record as it found them.
    TestEngine engine;
    std::mt19937_64 rng(5);
    for (int game = 0; game < 6; ++game) {
        set_position(*engine, START_FEN);
        std::string moves;
        for (int ply = 0; ply < 40; ++ply) {
            const std::vector<const Move*> legal = legal_moves(*engine);
            if (legal.empty()) break;
            const std::string word = move_text(*legal[rng() % legal.size()], PROMOTION_LOWER);
            ASSERT_TRUE(play_word(*engine, word));
            moves += word + " ";
            if (ply % 8 != 7) continue;
            TestStrong s;
            s.position(START_FEN, moves);
            const std::string before = write_fen(s.ctx->game.position);
            const uint64_t key = current_record(s.ctx->game.storage).key;
            const Result r = s.search(5);
            EXPECT_EQ(write_fen(s.ctx->game.position), before);
            EXPECT_EQ(current_record(s.ctx->game.storage).key, key);
            EXPECT_EQ(game_problem(s.ctx->game.position, s.ctx->game.storage, s.ctx->shared.keys), "");
            // Each context has its own move records: compare the moves' words.
            const std::vector<const Move*> now_legal = legal_moves(*engine);
            if (now_legal.empty()) {
                EXPECT_EQ(r.best, nullptr);
                continue;
            }
            ASSERT_NE(r.best, nullptr) << moves;
            bool found = false;
            for (const Move* m : now_legal) found |= move_text(*m) == move_text(*r.best);
            EXPECT_TRUE(found) << moves << " -> " << move_text(*r.best);
        }
    }
}

}  // namespace

namespace {

}  // namespace

namespace {

TEST(StrongStrength, LevelsGrowWithTheRatingAndStayInTheMeasuredRange) {
    const StrengthLevel low = strength_level(strength_min_elo()), high = strength_level(strength_max_elo());
    EXPECT_EQ(strength_level(strength_min_elo() - 500).nodes, low.nodes);
    EXPECT_EQ(strength_level(strength_max_elo() + 500).nodes, high.nodes);
    StrengthLevel previous = low;
    for (int elo = strength_min_elo() + 5; elo <= strength_max_elo(); elo += 5) {
        const StrengthLevel level = strength_level(elo);
        EXPECT_GE(level.nodes, previous.nodes) << elo;
        EXPECT_LE(level.max_loss, previous.max_loss) << elo;
        EXPECT_LE(level.spread, previous.spread) << elo;
        EXPECT_GT(level.spread, 0) << elo;
        previous = level;
    }
    EXPECT_GT(high.nodes, low.nodes * 50);
}

TEST(StrongStrength, TheChoiceNeverGivesUpMoreThanTheLevelAllows) {
    const StrengthLevel level{1500, 1000, 150, 50};
    std::mt19937_64 rng(3);
    int picks[4] = {};
    const std::vector<int32_t> scores = {100, 60, -50, -800};
    for (int i = 0; i < 4000; ++i) ++picks[choose_line(scores, level, rng)];
    EXPECT_EQ(picks[3], 0) << "a line 900 below the best";
    EXPECT_GT(picks[0], picks[1]);
    EXPECT_GT(picks[1], picks[2]);
    EXPECT_GT(picks[2], 0) << "150 below the best is within reach";
    // A mate is always played; a single line is the only choice.
    EXPECT_EQ(choose_line({MATE_SCORE - 3, 90, 80}, level, rng), 0u);
    EXPECT_EQ(choose_line({-40}, level, rng), 0u);
}

// The weakest level gives up less than a piece by the full engine's judgement
// (a search of each chosen move, depth 8), whatever it draws: it plays weaker
// moves, not absurd ones. The positions hold a queen attacked by a knight and
// a bishop, and a knight that a pawn can take.
TEST(StrongStrength, TheWeakestLevelNeverGivesAwayAPiece) {
    const char* const fens[] = {
        "r1b1kbnr/pppp1ppp/2n5/4p1q1/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 4",
        "r1bqkbnr/pppp1ppp/8/4p3/2B1n3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
    };
    for (const char* fen : fens) {
        TestStrong weak, judge;
        weak->options.limit_elo = strength_min_elo();
        judge.position(fen);
        const int32_t best = judge.search(8).score;
        std::set<std::string> played;
        for (uint64_t seed = 1; seed <= 30; ++seed) {
            weak->rng.seed(seed);
            weak.position(fen);
            const Result r = weak.search(0);
            ASSERT_NE(r.best, nullptr);
            played.insert(move_text(*r.best, PROMOTION_LOWER));
        }
        for (const std::string& move : played) {
            judge.position(fen);
            Limits only;
            only.depth = 8;
            for (const Move* m : legal_moves(judge->game.position, judge->game.storage, judge->shared.move_lists, judge->shared.keys))
                if (move_text(*m, PROMOTION_LOWER) == move) only.searchmoves.push_back(m);
            ASSERT_EQ(only.searchmoves.size(), 1u) << move;
            EXPECT_GT(go(*judge, only, false).score, best - 250) << fen << ": " << move;
        }
        EXPECT_GT(played.size(), 1u) << "a weaker level varies its moves";
    }
}

}  // namespace
