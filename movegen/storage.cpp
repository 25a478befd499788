// Per-ply storage: the game line and the search line share one sequence of
// records.
#include "movegen/movegen.h"

namespace {

constexpr const char* RECORD_RULE = "--------------------------";

PlyRecord reset_record() {
    PlyRecord record{};
    record.key = 0;
    record.first_repeatable_ply = 0;
    record.captured = nullptr;
    record.moved = 1;
    record.en_passant = nullptr;
    record.king_capture_mask = 0;
    return record;
}

void print_record(const PlyRecord& record, std::ostream& out) {
    out << "hash: " << record.key << std::endl;
    out << "fifty: " << record.first_repeatable_ply << std::endl;
    if (record.captured != nullptr) {
        out << "piece ";
        piece_text(*record.captured, out);
        out << " is captured captured" << std::endl;
    }
    out << (record.moved != 0 ? "piece moved at past" : "piece don't moved at past") << std::endl;
    if (record.en_passant != nullptr)
        out << "pawn move enabled enpassan on " << square_text(*record.en_passant);
    // Grid of the mask, rank 8 first, a8 to h8 on each row.
    for (int bit = 63; bit >= 0; --bit) {
        // Bits 63, 55, 47 and so on start a row. The break at bit 63 also ends the en passant
        // text, which writes none itself.
        if (bit % 8 == 7) out << std::endl;
        out << (((record.king_capture_mask >> bit) & 1) ? '1' : '0');
    }
    out << std::endl;
    out << std::endl << RECORD_RULE << std::endl;
}

}  // namespace

// ---------------------------------------------------------------------------
// Move storage
// ---------------------------------------------------------------------------

void init_storage(MoveStorage& storage) {
    for (auto& list : storage.ply_lists) list.reserve(LIST_RESERVE);
    reset_storage(storage);
}

void reset_storage(MoveStorage& storage) {
    const PlyRecord blank = reset_record();
    for (auto& list : storage.ply_lists) list.clear();  // keeps the reserved room
    for (PlyRecord& record : storage.records) record = blank;
    storage.ply = 0;
    storage.king_capture_flag = 0;
}

void set_position(Position& pos, MoveStorage& storage, const ZobristKeys& keys,
                  const std::string& fen, std::ostream& out, CastlingRules rules) {
    const Square* en_passant = rules == CASTLING_960 ? read_fen_960(pos, fen, out) : read_fen(pos, fen, out);
    // A new position starts a new game record: nothing before it repeats.
    reset_storage(storage);
    PlyRecord& record = current_record(storage);
    record.key = compute_key(keys, pos);
    record.en_passant = en_passant;
}

// Moves the records from the first still needed one down to index 0 and lowers ply to match. With
// ply 50 and first 40, if GAME_PLY_KEEP is at least 10, records 40 to 50 become 0 to 10 and ply
// becomes 10. Only records move; ply_lists stay where they were, so a list generated at the old
// ply is not the current one afterwards.
void trim_game_record(MoveStorage& storage) {
    const uint32_t ply = storage.ply;
    uint32_t first = storage.records[ply].first_repeatable_ply;
    if (ply - first > GAME_PLY_KEEP) first = ply - GAME_PLY_KEEP;
    if (first == 0) return;
    // Going upwards matters because source and target ranges can overlap: each record is read
    // before a later copy overwrites it.
    for (uint32_t i = first; i <= ply; ++i) {
        PlyRecord record = storage.records[i];
        // The indexes are unsigned, so a start before the new beginning is clamped to 0 instead of
        // wrapping to a huge value.
        record.first_repeatable_ply = record.first_repeatable_ply > first ? record.first_repeatable_ply - first : 0;
        storage.records[i - first] = record;
    }
    storage.ply = ply - first;
}

bool is_repetition(const MoveStorage& storage) {
    const PlyRecord& current = storage.records[storage.ply];
    // One earlier match is enough. The current record is left out, since it would match itself,
    // and a first_repeatable_ply equal to ply leaves nothing to compare.
    for (uint32_t i = current.first_repeatable_ply; i < storage.ply; ++i)
        if (storage.records[i].key == current.key) return true;
    return false;
}

void print_storage(const MoveStorage& storage, std::ostream& out) {
    out << "internal data in move storage module:" << std::endl;
    out << "current ply depth is " << storage.ply << std::endl;
    for (uint32_t i = 0; i <= storage.ply && i < PLY_CAPACITY; ++i) {
        out << RECORD_RULE << std::endl;
        out << "depth : " << i << std::endl;
        print_record(storage.records[i], out);
    }
}
