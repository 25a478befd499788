// The evaluation as a weighted sum of its parameters. evaluate stays the one
// reference; this form must reproduce it to the centipawn, which the tests
// check on many positions and parameter sets.
#include <cstdlib>
#include <string>

#include "eval/eval.h"

namespace {

constexpr int TYPE_CODES = 5;  // pawn .. queen carry material; kings never do

}  // namespace

bool eval_terms(const Position& pos, const EvalParams& params, EvalTerms& terms) {
    terms = EvalTerms{};
    terms.white_king = terms.black_king = -1;
    uint64_t white_pawns = 0, black_pawns = 0;
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece& piece = *pos.pieces[i];
        if (piece.square == nullptr) continue;
        if (terms.piece_count == 32) return false;
        const int s = square_index(*piece.square);
        const int type = piece.code & TYPE_MASK;
        const bool white = (piece.code & COLOUR_MASK) == WHITE;
        if (piece.code == (WHITE | PAWN)) white_pawns |= piece.square->mask;
        if (piece.code == (BLACK | PAWN)) black_pawns |= piece.square->mask;
        const int own_view = white ? s : s ^ 56;
        terms.pieces[terms.piece_count++] =
            uint16_t((type - 1) * 64 + own_view) | (white ? 0 : EvalTerms::PIECE_IS_BLACK);
    }
    // The kings the evaluation measures proximity to are the position's king
    // records, not whichever king-coded piece the list holds.
    if (pos.white_king && pos.white_king->square) terms.white_king = int8_t(square_index(*pos.white_king->square));
    if (pos.black_king && pos.black_king->square) terms.black_king = int8_t(square_index(*pos.black_king->square));

    int8_t* st = terms.structure;
    st[TERM_ISLANDS - TERM_DOUBLED + pawn_islands(white_pawns)] += 1;
    st[TERM_ISLANDS - TERM_DOUBLED + pawn_islands(black_pawns)] -= 1;
    int white_bishops = 0, black_bishops = 0;
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece& piece = *pos.pieces[i];
        if (piece.square == nullptr) continue;
        const int s = square_index(*piece.square);
        int term = -1, sign = 1;
        switch (piece.code) {
        case WHITE | PAWN: term = pawn_structure_term(s, 0, white_pawns, black_pawns); break;
        case BLACK | PAWN: term = pawn_structure_term(s, 1, black_pawns, white_pawns), sign = -1; break;
        case WHITE | KNIGHT:
            if ((PAWN_MASKS.front_adjacent[s][0] & black_pawns) == 0) term = TERM_OUTPOST;
            break;
        case BLACK | KNIGHT:
            if ((PAWN_MASKS.front_adjacent[s][1] & white_pawns) == 0) term = TERM_OUTPOST, sign = -1;
            break;
        case WHITE | ROOK: term = rook_structure_term(piece.square->file, white_pawns, black_pawns); break;
        case BLACK | ROOK: term = rook_structure_term(piece.square->file, black_pawns, white_pawns), sign = -1; break;
        case WHITE | BISHOP: ++white_bishops; break;
        case BLACK | BISHOP: ++black_bishops; break;
        default: break;
        }
        if (term >= 0) st[term - TERM_DOUBLED] = int8_t(st[term - TERM_DOUBLED] + sign);
    }
    if (white_bishops >= 2) st[TERM_BISHOP_PAIR - TERM_DOUBLED] += 1;
    if (black_bishops >= 2) st[TERM_BISHOP_PAIR - TERM_DOUBLED] -= 1;
    refresh_terms(terms, params);
    return true;
}

void refresh_terms(EvalTerms& terms, const EvalParams& params) {
    int64_t material = 0, proximity = 0;
    for (int i = 0; i < terms.piece_count; ++i) {
        const uint16_t p = terms.pieces[i];
        const bool black = (p & EvalTerms::PIECE_IS_BLACK) != 0;
        const int cell = p & 0x1ff;
        const int type = cell / 64 + 1;
        const int s = black ? (cell % 64) ^ 56 : cell % 64;
        material += params.material[(black ? BLACK : WHITE) | type];
        // As evaluate: a missing king gives its enemy's pieces nothing.
        const int king = black ? terms.white_king : terms.black_king;
        if (king >= 0) proximity += black ? -params.king_proximity[king][s] : params.king_proximity[king][s];
    }
    terms.phase = float(double(material) / double(params.total_material));
    if (terms.phase > 1.0f) terms.phase = 1.0f;
    terms.proximity = int32_t(proximity);
}

int32_t evaluate_terms(const EvalTerms& terms, const int32_t* values) {
    int64_t material = 0, mg = 0, eg = 0;
    for (int i = 0; i < terms.piece_count; ++i) {
        const uint16_t p = terms.pieces[i];
        const int cell = p & 0x1ff;
        const int sign = (p & EvalTerms::PIECE_IS_BLACK) ? -1 : 1;
        const int type = cell / 64 + 1;
        if (type <= TYPE_CODES) material += sign * values[TERM_MATERIAL + type - 1];
        mg += sign * values[TERM_MG + cell];
        eg += sign * values[TERM_EG + cell];
    }
    // The same arithmetic as evaluate's blend, so that the truncation agrees.
    const double phase = double(terms.phase);
    const double blended = double(mg + terms.proximity) * phase + (1.0 - phase) * double(eg);
    int64_t score = material + int64_t(blended);
    for (int t = 0; t < STRUCTURE_TERMS; ++t) score += int64_t(terms.structure[t]) * values[TERM_DOUBLED + t];
    return int32_t(score);
}

void params_to_terms(const EvalParams& params, int32_t* values) {
    for (int t = 0; t < TYPE_CODES; ++t) values[TERM_MATERIAL + t] = params.material[WHITE | (t + 1)];
    for (int type = 1; type <= 6; ++type)
        for (int s = 0; s < 64; ++s) {
            values[TERM_MG + (type - 1) * 64 + s] = params.bonuses_MG[type][s];
            values[TERM_EG + (type - 1) * 64 + s] = params.bonuses_EG[type][s];
        }
    values[TERM_DOUBLED] = params.double_pawn_penalty;
    for (int i = 0; i < 5; ++i) values[TERM_ISLANDS + i] = params.pawn_islands_penalty[i];
    values[TERM_PASSED] = params.passed_pawn_bonus;
    values[TERM_UNSTOPPABLE] = params.unstopable_pawn_bonus;
    values[TERM_OUTPOST] = params.knight_outpost_bonus;
    values[TERM_ROOK_SEMI_OPEN] = params.rook_on_semi_opened_file;
    values[TERM_ROOK_OPEN] = params.rook_on_opened_file;
    values[TERM_BISHOP_PAIR] = params.bishop_pair_bonus;
}

void terms_to_params(const int32_t* values, EvalParams& params) {
    for (int t = 0; t < TYPE_CODES; ++t) {
        params.material[WHITE | (t + 1)] = values[TERM_MATERIAL + t];
        params.material[BLACK | (t + 1)] = values[TERM_MATERIAL + t];
    }
    for (int type = 1; type <= 6; ++type)
        for (int s = 0; s < 64; ++s) {
            params.bonuses_MG[type][s] = values[TERM_MG + (type - 1) * 64 + s];
            params.bonuses_EG[type][s] = values[TERM_EG + (type - 1) * 64 + s];
        }
    params.double_pawn_penalty = values[TERM_DOUBLED];
    for (int i = 0; i < 5; ++i) params.pawn_islands_penalty[i] = values[TERM_ISLANDS + i];
    params.passed_pawn_bonus = values[TERM_PASSED];
    params.unstopable_pawn_bonus = values[TERM_UNSTOPPABLE];
    params.knight_outpost_bonus = values[TERM_OUTPOST];
    params.rook_on_semi_opened_file = values[TERM_ROOK_SEMI_OPEN];
    params.rook_on_opened_file = values[TERM_ROOK_OPEN];
    params.bishop_pair_bonus = values[TERM_BISHOP_PAIR];
    params.build_derived_tables();
}

std::string term_name(int index) {
    static const char* const TYPES[6] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
    static const char* const MATERIAL[5] = {"WP_value", "WKn_value", "WB_value", "WR_value", "WQ_value"};
    static const char* const STRUCTURE[STRUCTURE_TERMS] = {
        "double_pawn_penalty", "pawn_islands_penalty[0]", "pawn_islands_penalty[1]",
        "pawn_islands_penalty[2]", "pawn_islands_penalty[3]", "pawn_islands_penalty[4]",
        "passed_pawn_bonus", "unstopable_pawn_bonus", "knight_outpost_bonus",
        "rook_on_semi_opened_file", "rook_on_opened_file", "bishop_pair_bonus"};
    if (index < 0 || index >= TERM_COUNT) return "?";
    if (index < TERM_MG) return MATERIAL[index - TERM_MATERIAL];
    if (index < TERM_DOUBLED) {
        const bool mg = index < TERM_EG;
        const int cell = index - (mg ? TERM_MG : TERM_EG);
        const int s = cell % 64;
        // Square index 0 is h1: file index 0 is the h-file.
        const std::string square = std::string(1, char('h' - s % 8)) + char('1' + s / 8);
        return std::string(TYPES[cell / 64]) + (mg ? "_bonuses_MG " : "_bonuses_EG ") + square;
    }
    return STRUCTURE[index - TERM_DOUBLED];
}
