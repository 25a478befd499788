// The made-up boards.
#include "tools/trainer/synthetic.h"

#include <random>

namespace {

constexpr int VALUE[6] = {1, 3, 3, 5, 9, 0};

}  // namespace

int material_balance(const DataRecord& r) {
    int balance = 0;
    for (int n = 0; n < __builtin_popcountll(r.occupancy); ++n) {
        const int nibble = r.pieces[n], type = (nibble & 7) == RECORD_CASTLING_ROOK ? RECORD_ROOK : nibble & 7;
        balance += (nibble & RECORD_BLACK) ? -VALUE[type] : VALUE[type];
    }
    return balance;
}

std::vector<DataRecord> synthetic_records(size_t count, uint64_t seed, int min_pieces, int max_pieces) {
    std::mt19937_64 rng(seed);
    std::vector<DataRecord> out(count);
    for (DataRecord& r : out) {
        int board[64];
        for (int& b : board) b = -1;
        auto empty_square = [&](bool pawn) {
            for (;;) {
                const int s = int(rng() % 64);
                if (board[s] < 0 && (!pawn || (s >= 8 && s < 56))) return s;
            }
        };
        board[empty_square(false)] = RECORD_KING;
        board[empty_square(false)] = RECORD_KING | RECORD_BLACK;
        const int pieces = min_pieces + int(rng() % uint64_t(max_pieces - min_pieces + 1));
        for (int k = 2; k < pieces; ++k) {
            // Pawns about half of the pieces, as on a real board.
            static const int TYPES[10] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 3};
            const int type = TYPES[rng() % 10];
            const int colour = int(rng() % 2);
            board[empty_square(type == RECORD_PAWN)] = type | (colour ? RECORD_BLACK : 0);
        }
        r = DataRecord();
        int n = 0;
        for (int s = 0; s < 64; ++s)
            if (board[s] >= 0) {
                r.occupancy |= uint64_t(1) << s;
                r.pieces[n++] = uint8_t(board[s]);
            }
        r.black_to_move = rng() % 2;
        const int balance = material_balance(r);
        r.score = balance * SYNTHETIC_PAWN;
        r.result = balance >= 3 ? RESULT_WHITE_WIN : balance <= -3 ? RESULT_BLACK_WIN : RESULT_DRAW;
    }
    return out;
}
