// A record's features and target, from its bytes (the trainer's path), from
// its unpacked form and from a FEN.
#include "tools/trainer/features.h"

#include <cmath>
#include <cstring>

namespace {

// The nibble's type with the castling mark dropped: a rook is a rook.
int plain_type(int nibble) {
    const int type = nibble & 7;
    return type == RECORD_CASTLING_ROOK ? RECORD_ROOK : type;
}

void add_piece(Sample& s, int stm, int colour, int type, int square) {
    s.stm[s.count] = uint16_t(feature_index(stm, colour, type, square));
    s.nstm[s.count] = uint16_t(feature_index(stm ^ 1, colour, type, square));
    ++s.count;
}

}  // namespace

float training_target(int white_score, int white_result, bool black_to_move, float result_weight) {
    float result = white_result == RESULT_WHITE_WIN ? 1.0f : white_result == RESULT_DRAW ? 0.5f : 0.0f;
    float score = float(white_score);
    if (black_to_move) {
        result = 1.0f - result;
        score = -score;
    }
    const float from_score = 1.0f / (1.0f + std::exp(-score / EVAL_SCALE));
    return result_weight * result + (1.0f - result_weight) * from_score;
}

void decode_sample(const uint8_t* bytes, float result_weight, Sample& s) {
    uint64_t occupancy = 0;
    for (int i = 0; i < 8; ++i) occupancy |= uint64_t(bytes[i]) << (8 * i);
    const bool black = (bytes[24] & 0x80) != 0;
    const int stm = black ? 1 : 0;
    s.count = 0;
    while (occupancy) {
        const int square = __builtin_ctzll(occupancy);
        occupancy &= occupancy - 1;
        const int n = s.count;
        const int nibble = bytes[8 + n / 2] >> (n % 2 ? 4 : 0) & 15;
        add_piece(s, stm, nibble >> 3, plain_type(nibble), square);
    }
    const int score = int16_t(uint16_t(bytes[28] | bytes[29] << 8));
    s.target = training_target(score, bytes[30], black, result_weight);
}

void sample_of(const DataRecord& r, float result_weight, Sample& s) {
    const int stm = r.black_to_move ? 1 : 0;
    s.count = 0;
    int n = 0;
    for (int square = 0; square < 64; ++square) {
        if (!(r.occupancy >> square & 1)) continue;
        const int nibble = r.pieces[n++];
        add_piece(s, stm, (nibble & RECORD_BLACK) ? 1 : 0, plain_type(nibble), square);
    }
    s.target = training_target(r.score, r.result, r.black_to_move, result_weight);
}

bool sample_of_fen(const std::string& fen, Sample& s, std::string& error) {
    // The placement first, rank 8 to rank 1; the pieces are put in rising
    // squares afterwards, as a record lists them.
    int board[64];
    for (int& b : board) b = -1;
    int rank = 7, file = 0;
    size_t i = 0;
    static const char* const LETTERS = "PNBRQKpnbrqk";
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i];
        if (c == '/') {
            if (file != 8 || rank == 0) break;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) break;
        } else if (const char* at = std::strchr(LETTERS, c); at && c) {
            if (file >= 8) break;
            board[rank * 8 + file++] = int(at - LETTERS);
        } else {
            error = std::string("a letter the placement has no piece for: '") + c + "'";
            return false;
        }
    }
    if (rank != 0 || file != 8 || i >= fen.size() || fen[i] != ' ') {
        error = "the placement is not 8 ranks of 8 squares";
        return false;
    }
    while (i < fen.size() && fen[i] == ' ') ++i;
    if (i >= fen.size() || (fen[i] != 'w' && fen[i] != 'b')) {
        error = "no side to move";
        return false;
    }
    const int stm = fen[i] == 'b' ? 1 : 0;
    s.count = 0;
    for (int square = 0; square < 64; ++square) {
        if (board[square] < 0) continue;
        if (s.count == MAX_ACTIVE) {
            error = "more than 32 pieces";
            return false;
        }
        add_piece(s, stm, board[square] / 6, board[square] % 6, square);
    }
    s.target = 0;
    return true;
}
