// The training data's record: one position of a self-play game with the
// search's score and the game's result, packed into 32 bytes, the way the
// open engines' compact boards are laid out (Marlinflow's and Bullet's
// published 32-byte formats: an occupancy set, then a nibble per piece).
// A data file is nothing but records back to back, so that files join by
// concatenation and a trainer can seek to record n at byte 32 n.
//
// Layout (every multi-byte field little-endian, whatever the machine):
//
//   bytes  0..7   occupancy: bit i set when square i holds a piece, the
//                 squares numbered a1 = 0, b1 = 1, ..., h1 = 7, a2 = 8, ...,
//                 h8 = 63 (NOT the engine's own numbering, which counts
//                 files from h: the file format is meant for other tools)
//   bytes  8..23  the pieces of the occupied squares in rising square order,
//                 two to a byte, the first of a pair in the low nibble; the
//                 nibbles past the last piece are 0. A nibble is
//                 type | 8 for Black, the type 0 pawn, 1 knight, 2 bishop,
//                 3 rook, 4 queen, 5 king, 6 a rook that still has its
//                 castling right (7 is never written). At most 32 pieces.
//   byte  24      bit 7: Black to move; bits 0..6: the en passant target
//                 square (the one the capturing pawn lands on, as a FEN
//                 names it), or 64 for none. A square is written only when
//                 some legal move takes en passant, so that a position has
//                 one record.
//   byte  25      the halfmove clock: plies since the last capture or pawn
//                 move (255 for 255 or more)
//   bytes 26..27  the fullmove number, from 1
//   bytes 28..29  the search's score in centipawns, signed, from WHITE's
//                 point of view (positive: White is better), whatever side
//                 is to move. Never a mate or tablebase score: such
//                 positions are not written.
//   byte  30      the game's result from WHITE's point of view: 0 Black
//                 won, 1 draw, 2 White won
//   byte  31      flags: bit 0 set when the castling rights follow
//                 Chess960's rules (the rook of any file, marked by type 6;
//                 the text form then names the rooks' files, Shredder-FEN);
//                 clear for the standard game, where a type 6 rook stands
//                 only on a1/h1/a8/h8 beside its king on e1/e8. The other
//                 bits are 0; a reader refuses a record that sets them.
//
// Castling rights survive Chess960 because a right is a mark on its rook,
// not a letter: the king stands on the home rank, and the rook it may
// castle with carries type 6.
//
// A tool library on the board and the move generator alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "position/position.h"

constexpr size_t RECORD_BYTES = 32;
constexpr int RECORD_MAX_PIECES = 32;
// The nibble types; colour bit 8.
constexpr uint8_t RECORD_PAWN = 0, RECORD_KNIGHT = 1, RECORD_BISHOP = 2, RECORD_ROOK = 3, RECORD_QUEEN = 4,
                  RECORD_KING = 5, RECORD_CASTLING_ROOK = 6;
constexpr uint8_t RECORD_BLACK = 8;
constexpr int RECORD_NO_EP = 64;
constexpr uint8_t RECORD_FLAG_960 = 1;
// The result byte.
constexpr uint8_t RESULT_BLACK_WIN = 0, RESULT_DRAW = 1, RESULT_WHITE_WIN = 2;

// A record unpacked: the same fields, in the record's square numbering.
struct DataRecord {
    uint64_t occupancy = 0;                  // bit i: square i (a1 = 0 ... h8 = 63) occupied
    uint8_t pieces[RECORD_MAX_PIECES] = {};  // nibble codes of the occupied squares, rising
    bool black_to_move = false;
    int ep_square = RECORD_NO_EP;            // a1 = 0 numbering, or RECORD_NO_EP
    int halfmove = 0;                        // 0..255
    int fullmove = 1;                        // 1..65535
    int score = 0;                           // centipawns, White's view, within int16
    int result = RESULT_DRAW;                // RESULT_*, White's view
    bool chess960 = false;
};

void pack_record(const DataRecord& record, uint8_t* bytes);
// False, with the reason, for bytes that no position packs into: a field
// out of range, more than 32 pieces, not one king a side, a pawn on the
// first or last rank, a castling rook without its king at home (or, in the
// standard game, off its corner), an en passant square with no pawn that
// has just pushed two squares to pass it, set reserved bits.
bool unpack_record(const uint8_t* bytes, DataRecord& record, std::string& error);

// The position as a full FEN (six fields). The standard game writes its
// castling rights KQkq; a Chess960 record names each castling rook's file
// (upper case for White), kingside rooks first.
std::string record_fen(const DataRecord& record);
// The converter's line: "<FEN> | <score> | <result>", the score in
// centipawns and the result 1, 0.5 or 0, both from White's point of view.
std::string record_text(const DataRecord& record);

// The engine's board as a record: legal is the position's legal moves (the
// en passant square is written only when one of them takes en passant);
// halfmove and fullmove are the game's counters. Score and result are left
// for the caller. False when the board has more than 32 pieces.
bool record_of(const Position& pos, const std::vector<const Move*>& legal, bool chess960, int halfmove, int fullmove,
               DataRecord& record);

// Reads a data file record by record. A file whose size is not a whole
// number of records is refused at open: a cut-off file is no data file.
struct RecordReader {
    std::FILE* file = nullptr;
    std::string name;
    uint64_t count = 0;  // records in the file
    uint64_t read = 0;   // records handed out so far
};
bool open_records(RecordReader& reader, const std::string& name, std::string& error);
// The next record; false at the end (error empty) or at a record that does
// not unpack (error names its number, from 0, and why).
bool next_record(RecordReader& reader, DataRecord& record, std::string& error);
void close_records(RecordReader& reader);
