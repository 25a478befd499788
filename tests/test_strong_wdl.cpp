// corvane-strong's win/draw/loss model: chances that are per mille and add up
// to a thousand, that rise with the score, that mirror for the other side,
// and that are certain for a mate; and the material the model reads.
#include <gtest/gtest.h>

#include "tests/support.h"

using namespace strong;

namespace {

TEST(StrongWdl, TheChancesArePerMilleAndAddUpToAThousand) {
    for (int material = 0; material <= 100; material += 3) {
        for (int32_t score = -5000; score <= 5000; score += 7) {
            const Wdl wdl = wdl_chances(score, material);
            EXPECT_EQ(wdl.win + wdl.draw + wdl.loss, 1000) << score << " " << material;
            EXPECT_GE(wdl.win, 0);
            EXPECT_GE(wdl.draw, 0);
            EXPECT_GE(wdl.loss, 0);
        }
    }
}

TEST(StrongWdl, ABetterScoreNeverLowersTheWinNorRaisesTheLoss) {
    for (int material : {10, 17, 30, 45, 58, 78, 90}) {
        Wdl previous = wdl_chances(-3000, material);
        for (int32_t score = -2999; score <= 3000; ++score) {
            const Wdl wdl = wdl_chances(score, material);
            EXPECT_GE(wdl.win, previous.win) << score << " " << material;
            EXPECT_LE(wdl.loss, previous.loss) << score << " " << material;
            previous = wdl;
        }
        // From a lost position to a won one.
        EXPECT_LT(wdl_chances(-1500, material).win, 20) << material;
        EXPECT_GT(wdl_chances(1500, material).win, 980) << material;
        EXPECT_GT(wdl_chances(0, material).draw, wdl_chances(0, material).win) << material;
    }
}

TEST(StrongWdl, TheOtherSidesViewSwapsWinAndLoss) {
    for (int material = 0; material <= 80; material += 5) {
        for (int32_t score = 0; score <= 3000; score += 11) {
            const Wdl ours = wdl_chances(score, material), theirs = wdl_chances(-score, material);
            EXPECT_EQ(ours.win, theirs.loss) << score << " " << material;
            EXPECT_EQ(ours.draw, theirs.draw) << score << " " << material;
            EXPECT_EQ(ours.loss, theirs.win) << score << " " << material;
        }
    }
}

TEST(StrongWdl, AMateIsCertainWhateverItsDistance) {
    for (int32_t plies : {1, 2, 9, 60, 119}) {
        for (int material : {0, 40, 78}) {
            const Wdl win = wdl_chances(MATE_SCORE - plies, material);
            const Wdl loss = wdl_chances(plies - MATE_SCORE, material);
            EXPECT_EQ(win.win, 1000);
            EXPECT_EQ(win.draw, 0);
            EXPECT_EQ(loss.loss, 1000);
            EXPECT_EQ(loss.draw, 0);
        }
    }
}

TEST(StrongWdl, MaterialCountsBothSidesPiecesByTheirUsualWorth) {
    struct Case {
        const char* fen;
        int material;
    };
    const Case cases[] = {
        {START_FEN, 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 1},
        {"r3k3/8/8/8/8/8/8/1N2KB1Q w - - 0 1", 5 + 3 + 3 + 9},
        {KIWIPETE, 2 * (8 + 3 + 3 + 3 + 3 + 5 + 5 + 9)},
    };
    TestBoard board;
    for (const Case& c : cases) EXPECT_EQ(wdl_material(board.set(c.fen)), c.material) << c.fen;
}

}  // namespace
