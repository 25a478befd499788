// The 32-byte record: packing, the checks of unpacking, the text forms, and
// the engine's board turned into a record.
#include "tools/datagen/record.h"

#include <cstring>

namespace {

// The engine counts files from h (square_index: file 0 is the h-file); the
// record from a. The same rank, the file mirrored.
int record_square(int engine_square) { return (engine_square & ~7) | (7 - (engine_square & 7)); }

int popcount(uint64_t set) { return __builtin_popcountll(set); }

constexpr const char* TYPE_LETTERS = "pnbrqk";

uint8_t type_of(uint8_t nibble) { return nibble & 7; }
bool is_black(uint8_t nibble) { return (nibble & RECORD_BLACK) != 0; }

bool refuse(std::string& error, const std::string& why) {
    error = why;
    return false;
}

std::string square_name(int square) {
    return std::string(1, char('a' + square % 8)) + char('1' + square / 8);
}

// The piece standing on a square of the record, as its nibble, or -1.
int piece_on(const DataRecord& r, int square) {
    if (!(r.occupancy >> square & 1)) return -1;
    return r.pieces[popcount(r.occupancy & ((uint64_t(1) << square) - 1))];
}

// A colour's castling rights: the castling rooks on its home rank, each one
// beside its king there; at most one on each side of the king.
bool check_castling(const DataRecord& r, bool black, std::string& error) {
    const int home = black ? 7 : 0;
    int king_file = -1, left = 0, right = 0;
    for (int file = 0; file < 8; ++file) {
        const int p = piece_on(r, home * 8 + file);
        if (p >= 0 && is_black(uint8_t(p)) == black && type_of(uint8_t(p)) == RECORD_KING) king_file = file;
    }
    for (int square = 0; square < 64; ++square) {
        const int p = piece_on(r, square);
        if (p < 0 || type_of(uint8_t(p)) != RECORD_CASTLING_ROOK || is_black(uint8_t(p)) != black) continue;
        const std::string where = std::string(black ? "Black's" : "White's") + " castling rook on " +
                                  square_name(square);
        if (square / 8 != home) return refuse(error, where + " is off its home rank");
        if (king_file < 0) return refuse(error, where + " has no king on its home rank");
        const int file = square % 8;
        if (!r.chess960 && (king_file != 4 || (file != 0 && file != 7)))
            return refuse(error, where + " is not a standard castling right (king and rook off e and a/h)");
        (file < king_file ? left : right) += 1;
    }
    if (left > 1 || right > 1) return refuse(error, std::string(black ? "Black" : "White") +
                                                       " has two castling rooks on one side of its king");
    return true;
}

// An en passant square: on the sixth rank (third for Black to move), empty
// with the square the pawn came from, the pawn that passed it in front of
// it, and a pawn of the side to move beside that one.
bool check_en_passant(const DataRecord& r, std::string& error) {
    if (r.ep_square == RECORD_NO_EP) return true;
    const int ep = r.ep_square, file = ep % 8;
    const int rank = r.black_to_move ? 2 : 5, step = r.black_to_move ? 8 : -8;
    const std::string where = "en passant square " + square_name(ep);
    if (ep / 8 != rank) return refuse(error, where + " is on the wrong rank for the side to move");
    const int pawn = piece_on(r, ep + step);
    const uint8_t their_pawn = RECORD_PAWN | (r.black_to_move ? 0 : RECORD_BLACK);
    const uint8_t our_pawn = RECORD_PAWN | (r.black_to_move ? RECORD_BLACK : 0);
    if (piece_on(r, ep) >= 0 || piece_on(r, ep - step) >= 0 || pawn != their_pawn)
        return refuse(error, where + " has no pawn that just passed it");
    const bool taker = (file > 0 && piece_on(r, ep + step - 1) == our_pawn) ||
                       (file < 7 && piece_on(r, ep + step + 1) == our_pawn);
    if (!taker) return refuse(error, where + " has no pawn beside to take");
    return true;
}

}  // namespace

void pack_record(const DataRecord& r, uint8_t* bytes) {
    std::memset(bytes, 0, RECORD_BYTES);
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(r.occupancy >> (8 * i));
    const int count = popcount(r.occupancy);
    for (int n = 0; n < count && n < RECORD_MAX_PIECES; ++n)
        bytes[8 + n / 2] |= uint8_t((r.pieces[n] & 15) << (n % 2 ? 4 : 0));
    bytes[24] = uint8_t((r.black_to_move ? 0x80 : 0) | (r.ep_square & 0x7F));
    bytes[25] = uint8_t(r.halfmove < 0 ? 0 : r.halfmove > 255 ? 255 : r.halfmove);
    bytes[26] = uint8_t(r.fullmove);
    bytes[27] = uint8_t(r.fullmove >> 8);
    const uint16_t score = uint16_t(int16_t(r.score));
    bytes[28] = uint8_t(score);
    bytes[29] = uint8_t(score >> 8);
    bytes[30] = uint8_t(r.result);
    bytes[31] = r.chess960 ? RECORD_FLAG_960 : 0;
}

bool unpack_record(const uint8_t* bytes, DataRecord& r, std::string& error) {
    r = DataRecord();
    for (int i = 0; i < 8; ++i) r.occupancy |= uint64_t(bytes[i]) << (8 * i);
    const int count = popcount(r.occupancy);
    if (count > RECORD_MAX_PIECES) return refuse(error, std::to_string(count) + " pieces, more than 32");
    int kings[2] = {0, 0};
    for (int n = 0; n < RECORD_MAX_PIECES; ++n) {
        const uint8_t nibble = uint8_t(bytes[8 + n / 2] >> (n % 2 ? 4 : 0) & 15);
        if (n >= count) {
            if (nibble) return refuse(error, "a piece nibble past the last piece");
            continue;
        }
        if (type_of(nibble) > RECORD_CASTLING_ROOK) return refuse(error, "piece code " + std::to_string(nibble));
        r.pieces[n] = nibble;
        if (type_of(nibble) == RECORD_KING) ++kings[is_black(nibble)];
    }
    if (kings[0] != 1 || kings[1] != 1) return refuse(error, "not one king a side");
    for (int square = 0; square < 64; ++square) {
        const int p = piece_on(r, square);
        if (p >= 0 && type_of(uint8_t(p)) == RECORD_PAWN && (square < 8 || square >= 56))
            return refuse(error, "a pawn on " + square_name(square));
    }
    r.black_to_move = (bytes[24] & 0x80) != 0;
    r.ep_square = bytes[24] & 0x7F;
    if (r.ep_square > RECORD_NO_EP) return refuse(error, "en passant field " + std::to_string(r.ep_square));
    r.halfmove = bytes[25];
    r.fullmove = bytes[26] | bytes[27] << 8;
    if (r.fullmove == 0) return refuse(error, "fullmove number 0");
    r.score = int16_t(uint16_t(bytes[28] | bytes[29] << 8));
    r.result = bytes[30];
    if (r.result > RESULT_WHITE_WIN) return refuse(error, "result " + std::to_string(r.result));
    if (bytes[31] & ~RECORD_FLAG_960) return refuse(error, "reserved flag bits set");
    r.chess960 = (bytes[31] & RECORD_FLAG_960) != 0;
    return check_castling(r, false, error) && check_castling(r, true, error) && check_en_passant(r, error);
}

std::string record_fen(const DataRecord& r) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int p = piece_on(r, rank * 8 + file);
            if (p < 0) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty), empty = 0;
            const int type = type_of(uint8_t(p)) == RECORD_CASTLING_ROOK ? RECORD_ROOK : type_of(uint8_t(p));
            const char letter = TYPE_LETTERS[type];
            fen += is_black(uint8_t(p)) ? letter : char(letter - 'a' + 'A');
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += r.black_to_move ? " b " : " w ";
    std::string castling;
    for (int black = 0; black < 2; ++black) {
        const int home = black ? 7 : 0;
        for (int file = 7; file >= 0; --file) {
            const int p = piece_on(r, home * 8 + file);
            if (p < 0 || type_of(uint8_t(p)) != RECORD_CASTLING_ROOK || is_black(uint8_t(p)) != bool(black)) continue;
            char letter = r.chess960 ? char('a' + file) : file == 7 ? 'k' : 'q';
            castling += black ? letter : char(letter - 'a' + 'A');
        }
    }
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    fen += r.ep_square == RECORD_NO_EP ? "-" : square_name(r.ep_square);
    fen += ' ' + std::to_string(r.halfmove) + ' ' + std::to_string(r.fullmove);
    return fen;
}

std::string record_text(const DataRecord& r) {
    const char* result = r.result == RESULT_WHITE_WIN ? "1" : r.result == RESULT_BLACK_WIN ? "0" : "0.5";
    return record_fen(r) + " | " + std::to_string(r.score) + " | " + result;
}

bool record_of(const Position& pos, const std::vector<const Move*>& legal, bool chess960, int halfmove, int fullmove,
               DataRecord& r) {
    r = DataRecord();
    uint64_t castling = 0;
    if (chess960) {
        castling = castling_rooks(pos, WHITE) | castling_rooks(pos, BLACK);
    } else {
        // The standard game's rights are its corners': a king that castled
        // keeps its moved flag clear, as it no longer stands on e1 (e8).
        const int corners[4][3] = {{KINGSIDE, WHITE, SQ_H1}, {QUEENSIDE, WHITE, SQ_A1},
                                   {KINGSIDE, BLACK, SQ_H8}, {QUEENSIDE, BLACK, SQ_A8}};
        for (const auto& c : corners)
            if (can_castle(pos, c[0], c[1])) castling |= uint64_t(1) << c[2];
    }
    uint8_t by_square[64];
    for (int e = 0; e < 64; ++e) {
        const Piece* piece = pos.board[e].piece;
        if (!piece) continue;
        const int type = piece->code & TYPE_MASK;
        uint8_t nibble = uint8_t(type - PAWN);
        if (type == ROOK && (castling >> e & 1)) nibble = RECORD_CASTLING_ROOK;
        if ((piece->code & COLOUR_MASK) == BLACK) nibble |= RECORD_BLACK;
        const int square = record_square(e);
        by_square[square] = nibble;
        r.occupancy |= uint64_t(1) << square;
    }
    if (popcount(r.occupancy) > RECORD_MAX_PIECES) return false;
    int n = 0;
    for (uint64_t set = r.occupancy; set; set &= set - 1) r.pieces[n++] = by_square[__builtin_ctzll(set)];
    r.black_to_move = pos.side_to_move == BLACK;
    for (const Move* m : legal)
        if (m->en_passant_victim) r.ep_square = record_square(square_index(*m->to));
    r.halfmove = halfmove > 255 ? 255 : halfmove;
    r.fullmove = fullmove;
    r.chess960 = chess960;
    return true;
}

bool open_records(RecordReader& reader, const std::string& name, std::string& error) {
    reader = RecordReader();
    reader.name = name;
    reader.file = std::fopen(name.c_str(), "rb");
    if (!reader.file) return refuse(error, name + ": cannot be read");
    // Data files outgrow a 32-bit long: the 64-bit forms of seek and tell.
#if defined(_WIN32)
    const int64_t size = _fseeki64(reader.file, 0, SEEK_END) == 0 ? _ftelli64(reader.file) : -1;
    const bool rewound = _fseeki64(reader.file, 0, SEEK_SET) == 0;
#else
    const int64_t size = fseeko(reader.file, 0, SEEK_END) == 0 ? int64_t(ftello(reader.file)) : -1;
    const bool rewound = fseeko(reader.file, 0, SEEK_SET) == 0;
#endif
    if (size < 0 || !rewound) {
        close_records(reader);
        return refuse(error, name + ": cannot be read");
    }
    if (size % int64_t(RECORD_BYTES)) {
        close_records(reader);
        return refuse(error, name + ": " + std::to_string(size) + " bytes, not a whole number of 32-byte records");
    }
    reader.count = uint64_t(size) / RECORD_BYTES;
    return true;
}

bool next_record(RecordReader& reader, DataRecord& record, std::string& error) {
    error.clear();
    uint8_t bytes[RECORD_BYTES];
    if (!reader.file || reader.read >= reader.count) return false;
    if (std::fread(bytes, 1, RECORD_BYTES, reader.file) != RECORD_BYTES)
        return refuse(error, reader.name + ": cut short at record " + std::to_string(reader.read));
    std::string why;
    if (!unpack_record(bytes, record, why))
        return refuse(error, reader.name + ": record " + std::to_string(reader.read) + ": " + why);
    ++reader.read;
    return true;
}

void close_records(RecordReader& reader) {
    if (reader.file) std::fclose(reader.file);
    reader.file = nullptr;
}
