// Self-play data and the loader of the fit's samples.
#include "tools/tune/tuning.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <unordered_set>

namespace {

// Lines the engine would print while the tools drive it go nowhere.
std::ostream& null_stream() {
    static std::ostream discard(nullptr);
    return discard;
}

// The same board records of either program's engine, for the templates below.
Position& board_of(EngineContext& c) { return c.position; }
Position& board_of(strong::Engine& c) { return c.game.position; }
MoveStorage& storage_of(EngineContext& c) { return c.storage; }
MoveStorage& storage_of(strong::Engine& c) { return c.game.storage; }
const MoveTable& lists_of(EngineContext& c) { return c.move_lists; }
const MoveTable& lists_of(strong::Engine& c) { return c.shared.move_lists; }
const ZobristKeys& keys_of(EngineContext& c) { return c.keys; }
const ZobristKeys& keys_of(strong::Engine& c) { return c.shared.keys; }
std::ostream*& out_of(EngineContext& c) { return c.out; }
std::ostream*& out_of(strong::Engine& c) { return c.io.out; }

// What the game loop needs of an engine, for either program's context: the
// same board records under the same names, and these few calls.
template <typename Context>
std::vector<const Move*> legal_moves(Context& ctx) {
    return ::legal_moves(board_of(ctx), storage_of(ctx), lists_of(ctx), keys_of(ctx));
}

template <typename Context>
void play(Context& ctx, const Move* move) {
    play_move(board_of(ctx), storage_of(ctx), lists_of(ctx), keys_of(ctx), word_of(*move), null_stream());
}

void start_position(EngineContext& ctx) { set_position(ctx, START_FEN); }
void start_position(strong::Engine& ctx) {
    set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, START_FEN, null_stream());
}

// A new game: the classic search clears its tables before every search on
// its own; the strong one keeps them, so a game starts from empty ones and
// depends on nothing played before it.
void start_game(EngineContext&) {}
void start_game(strong::Engine& ctx) { strong::new_game(ctx); }

bool quiet_here(EngineContext& ctx) { return quiet_position(ctx); }
bool quiet_here(strong::Engine& ctx) { return strong::is_quiet(ctx); }

// The move a search to the depth chooses (none found: the first legal one),
// and its score from the side to move's view.
const Move* search_move(EngineContext& ctx, const SelfPlayOptions& options, std::mt19937_64&,
                        const std::vector<const Move*>& legal, int32_t& score, GameRecord&) {
    score = iterative_deepening(ctx, false, uint32_t(options.depth), 0);
    const Move* best = nullptr;
    if (!ctx.pv.root_results.empty()) best = first_move(ctx.pv.root_results.back());
    return best ? best : legal.front();
}
// corvane-strong's, to the depth or to the node budget; one thread meets the
// node limit exactly, so the move depends on the budget alone.
const Move* search_move(strong::Engine& ctx, const SelfPlayOptions& options, std::mt19937_64& rng,
                        const std::vector<const Move*>& legal, int32_t& score, GameRecord& game) {
    strong::Limits limits;
    if (options.nodes) {
        limits.nodes = options.nodes;
        const uint64_t spread = options.nodes * uint64_t(options.nodes_spread) / 100;
        if (spread) limits.nodes += rng() % (spread + 1);
    } else {
        limits.depth = options.depth;
    }
    const strong::Result result = strong::go(ctx, limits, false);
    game.searches.push_back(MoveSearch{result.depth, strong::wdl_material(ctx.game.position)});
    score = result.score;
    return result.best ? result.best : legal.front();
}

// Bare kings, or a single knight or bishop beside them: nobody can mate.
bool insufficient_material(const Position& pos) {
    int minors = 0;
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece* p = pos.pieces[i];
        if (!p->square) continue;
        const int type = p->code & TYPE_MASK;
        if (type == KING) continue;
        if (type != KNIGHT && type != BISHOP) return false;
        ++minors;
    }
    return minors <= 1;
}

// A full FEN prefix: write_fen leaves the castling field empty when no
// castling is left, which other programs would not read.
std::string position_fen(const Position& pos) {
    std::string fen = write_fen(pos);
    if (!fen.empty() && fen.back() == ' ') fen += '-';
    return fen;
}

}  // namespace

std::string format_labelled(const LabelledPosition& position) {
    const char* result = position.result > 0.75f ? "1" : position.result < 0.25f ? "0" : "0.5";
    return position.fen + " | " + result;
}

bool parse_labelled(const std::string& line, LabelledPosition& position) {
    const size_t bar = line.rfind('|');
    if (bar == std::string::npos || bar == 0) return false;
    std::string result = line.substr(bar + 1);
    result.erase(0, result.find_first_not_of(" \t"));
    result.erase(result.find_last_not_of(" \t\r") + 1);
    if (result == "1" || result == "1.0") position.result = 1.0f;
    else if (result == "0.5" || result == "1/2") position.result = 0.5f;
    else if (result == "0" || result == "0.0") position.result = 0.0f;
    else return false;
    position.fen = line.substr(0, bar);
    position.fen.erase(position.fen.find_last_not_of(" \t") + 1);
    return !position.fen.empty();
}

bool quiet_position(EngineContext& ctx) {
    Position& pos = ctx.position;
    if (in_check(pos, ctx.move_lists)) return false;
    if (ctx.storage.ply + 8 >= PLY_CAPACITY) return false;
    SearchClock& clk = ctx.clock;
    clk.stop = 0;
    clk.report = 0;
    clk.budget_ms = 0;
    clk.start_ms = now_ms();
    const int32_t stand_pat = evaluate(pos, ctx.eval_params);
    // With the widest window the capture search returns more than its stand-pat
    // score exactly when some capture sequence improves on it.
    return quiescence(ctx, -MATE_SCORE, MATE_SCORE) == stand_pat;
}

namespace {

template <typename Context>
int random_opening(Context& ctx, std::mt19937_64& rng, const SelfPlayOptions& options) {
    // An opening that already ends the game (a random mate or stalemate) is
    // drawn again.
    const int span = options.max_random_plies - options.min_random_plies + 1;
    int plies = 0;
    for (bool opened = false; !opened;) {
        start_position(ctx);
        plies = options.min_random_plies + int(rng() % uint64_t(span > 0 ? span : 1));
        opened = true;
        for (int i = 0; i < plies; ++i) {
            const std::vector<const Move*> legal = legal_moves(ctx);
            if (legal.empty()) {
                opened = false;
                break;
            }
            play(ctx, legal[rng() % legal.size()]);
        }
        if (opened && legal_moves(ctx).empty()) opened = false;
    }
    return plies;
}

// The book line's moves from the initial position, through the move words
// every front end plays; returns their number, or -1 at a move that is not
// legal (the board then stands before it).
template <typename Context>
int book_opening(Context& ctx, const std::vector<std::string>& line) {
    start_position(ctx);
    int plies = 0;
    for (const std::string& san : line) {
        const Move* move = san_move(board_of(ctx), storage_of(ctx), lists_of(ctx), keys_of(ctx), san);
        if (!move) return -1;
        play(ctx, move);
        ++plies;
    }
    return plies;
}

template <typename Context>
GameRecord play_game(Context& ctx, uint64_t seed, const SelfPlayOptions& options,
                     const std::vector<std::string>* opening) {
    GameRecord game;
    std::mt19937_64 rng(seed);
    Position& pos = board_of(ctx);
    MoveStorage& st = storage_of(ctx);

    start_game(ctx);
    game.plies = opening ? std::max(0, book_opening(ctx, *opening)) : random_opening(ctx, rng, options);

    std::unordered_set<uint64_t> seen;
    int reversible = 0;  // plies since the last capture or pawn move
    int white_ahead = 0, black_ahead = 0;
    for (;;) {
        const std::vector<const Move*> legal = legal_moves(ctx);
        const bool white_to_move = pos.side_to_move == WHITE;
        if (legal.empty()) {
            if (in_check(pos, lists_of(ctx))) {
                game.result = white_to_move ? 0.0f : 1.0f;
                game.ending = "mate";
            } else {
                game.ending = "stalemate";
            }
            break;
        }
        if (reversible >= 100) { game.ending = "fifty moves"; break; }
        if (is_repetition(st)) { game.ending = "repetition"; break; }
        if (insufficient_material(pos)) { game.ending = "material"; break; }
        if (game.plies >= options.max_plies) { game.ending = "length"; break; }

        if (game.plies >= options.skip_plies && seen.insert(current_record(st).key).second &&
            quiet_here(ctx))
            game.positions.push_back(LabelledPosition{position_fen(pos), 0.5f});

        int32_t score = 0;
        const Move* best = search_move(ctx, options, rng, legal, score, game);

        const int32_t white_score = white_to_move ? score : -score;
        white_ahead = white_score >= options.adjudicate_cp ? white_ahead + 1 : 0;
        black_ahead = white_score <= -options.adjudicate_cp ? black_ahead + 1 : 0;
        if (white_ahead >= options.adjudicate_plies || black_ahead >= options.adjudicate_plies) {
            game.result = white_ahead ? 1.0f : 0.0f;
            game.ending = "adjudicated";
            break;
        }

        const Piece* mover = pos.board[square_index(*best->from)].piece;
        const bool resets = (mover && (mover->code & TYPE_MASK) == PAWN) ||
                            pos.board[square_index(*best->to)].piece != nullptr;
        reversible = resets ? 0 : reversible + 1;
        play(ctx, best);
        ++game.plies;
    }
    for (LabelledPosition& p : game.positions) p.result = game.result;
    return game;
}

}  // namespace

namespace {

// Runs play(ctx) with the engine's own output silenced.
template <typename Context, typename Play>
auto silently(Context& ctx, Play play) {
    std::ostream* saved_out = out_of(ctx);
    out_of(ctx) = &null_stream();
    auto result = play(ctx);
    out_of(ctx) = saved_out;
    return result;
}

}  // namespace

int play_random_opening(EngineContext& ctx, std::mt19937_64& rng, const SelfPlayOptions& options) {
    return silently(ctx, [&](EngineContext& c) { return random_opening(c, rng, options); });
}

GameRecord play_selfplay_game(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options,
                              const std::vector<std::string>* opening) {
    return silently(ctx, [&](EngineContext& c) { return play_game(c, seed, options, opening); });
}

GameRecord play_strong_game(strong::Engine& ctx, uint64_t seed, const SelfPlayOptions& options,
                            const std::vector<std::string>* opening) {
    return silently(ctx, [&](strong::Engine& c) { return play_game(c, seed, options, opening); });
}

// ---- Engine checksums ----

uint64_t fnv1a(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The node counts of a search to a fixed depth are the same on every machine
// for one build (the bench signature rests on that), and a change to the
// search or the evaluation almost always moves them.
const char* const CHECKSUM_FENS[CHECKSUM_FEN_COUNT] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// ---- Opening books ----

namespace {

uint64_t fnv1a_text(uint64_t hash, const std::string& text) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Whether a PGN word is a move: what is left once a move number ("12." or
// "12...") and the annotation marks are taken off.
std::string move_of_word(std::string word) {
    size_t digits = 0;
    while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
    if (digits && digits < word.size() && word[digits] == '.') {
        word.erase(0, digits);
        word.erase(0, word.find_first_not_of('.'));
    }
    while (!word.empty() && std::strchr("+#!?", word.back())) word.pop_back();
    return word;
}

bool is_result(const std::string& word) { return word == "*" || word == "1-0" || word == "0-1" || word == "1/2-1/2"; }

}  // namespace

bool read_book(const std::string& file_name, OpeningBook& book, std::string& error) {
    book = OpeningBook();
    std::ifstream in(file_name);
    if (!in) {
        error = file_name + ": cannot be read";
        return false;
    }
    std::vector<std::string> line;
    int start = 0, file_line = 0, comment = 0, variation = 0;
    auto finish = [&] {
        if (!line.empty()) {
            book.lines.push_back(line);
            book.file_lines.push_back(start);
        }
        line.clear();
    };
    std::string text;
    while (std::getline(in, text)) {
        ++file_line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!comment && !variation && !text.empty() && text[0] == '[') {
            finish();  // a tag pair: a new game, if moves came before it
            continue;
        }
        if (!comment && !text.empty() && text[0] == '%') continue;
        std::string word;
        auto take = [&] {
            if (word.empty()) return;
            if (is_result(word)) finish();
            else {
                const std::string move = move_of_word(word);
                if (!move.empty()) {
                    if (line.empty()) start = file_line;
                    line.push_back(move);
                }
            }
            word.clear();
        };
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (comment) {
                comment = c != '}';
                continue;
            }
            if (c == '{') { take(); comment = 1; continue; }
            if (c == ';') break;  // a comment to the end of the line
            if (c == '(') { take(); ++variation; continue; }
            if (c == ')') { word.clear(); variation = std::max(0, variation - 1); continue; }
            if (variation) continue;
            if (c == '$') { take(); while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) ++i; continue; }
            if (std::isspace(static_cast<unsigned char>(c))) take();
            else word += c;
        }
        if (!variation) take();
    }
    finish();
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::vector<std::string>& moves : book.lines) {
        for (const std::string& move : moves) hash = fnv1a_text(hash, move + ' ');
        hash = fnv1a_text(hash, "\n");
    }
    book.checksum = hash;
    if (book.lines.empty()) {
        error = file_name + ": holds no opening line";
        return false;
    }
    return true;
}

size_t book_line_of(const OpeningBook& book, uint64_t seed, uint64_t game) {
    const uint64_t n = book.lines.size();
    const uint64_t round = game / n, place = game % n;
    // A Fisher-Yates shuffle of the round, drawn from the standard generator
    // (std::shuffle's draws differ between libraries).
    std::mt19937_64 rng(seed * 0x9e3779b97f4a7c15ull + round);
    std::vector<uint32_t> order(n);
    for (uint64_t i = 0; i < n; ++i) order[i] = uint32_t(i);
    for (uint64_t i = n - 1; i > 0; --i) std::swap(order[i], order[rng() % (i + 1)]);
    return order[place];
}

const Move* san_move(Position& pos, MoveStorage& storage, const MoveTable& lists, const ZobristKeys& keys,
                     const std::string& san_text) {
    std::string san = san_text;
    while (!san.empty() && std::strchr("+#!?", san.back())) san.pop_back();
    for (char& c : san)
        if (c == '0') c = 'O';  // 0-0 as some files write castling
    const std::vector<const Move*> legal = ::legal_moves(pos, storage, lists, keys);
    const Move* found = nullptr;
    int matches = 0;
    if (san == "O-O" || san == "O-O-O") {
        const int king_file = san == "O-O" ? 1 : 5;  // g or c (file 0 is h)
        for (const Move* m : legal)
            if (m->castle && m->castle->king_to->file == king_file) found = m, ++matches;
        return matches == 1 ? found : nullptr;
    }
    int type = PAWN, promotion = 0;
    size_t i = 0;
    if (!san.empty() && std::strchr("NBRQK", san[0])) {
        type = int(std::strchr("PNBRQK", san[0]) - "PNBRQK") + PAWN;
        i = 1;
    }
    const size_t equals = san.find('=');
    std::string body = san.substr(i, equals == std::string::npos ? std::string::npos : equals - i);
    if (equals != std::string::npos) {
        if (type != PAWN || equals + 2 != san.size() || !std::strchr("NBRQ", san[equals + 1])) return nullptr;
        promotion = int(std::strchr("PNBRQK", san[equals + 1]) - "PNBRQK") + PAWN;
    }
    body.erase(std::remove(body.begin(), body.end(), 'x'), body.end());
    if (body.size() < 2 || body.size() > 4) return nullptr;
    const char to_file = body[body.size() - 2], to_rank = body[body.size() - 1];
    if (to_file < 'a' || to_file > 'h' || to_rank < '1' || to_rank > '8') return nullptr;
    int from_file = -1, from_rank = -1;  // the disambiguation, as the squares' files and ranks
    for (size_t k = 0; k + 2 < body.size(); ++k) {
        const char c = body[k];
        if (c >= 'a' && c <= 'h') from_file = 'h' - c;
        else if (c >= '1' && c <= '8') from_rank = c - '1';
        else return nullptr;
    }
    for (const Move* m : legal) {
        const Piece* mover = pos.board[square_index(*m->from)].piece;
        if (!mover || (mover->code & TYPE_MASK) != type || m->castle) continue;
        if (m->to->file != 'h' - to_file || m->to->rank != to_rank - '1') continue;
        if ((from_file >= 0 && m->from->file != from_file) || (from_rank >= 0 && m->from->rank != from_rank)) continue;
        if (m->promotion != promotion) continue;
        found = m, ++matches;
    }
    return matches == 1 ? found : nullptr;
}

bool check_book(strong::Engine& ctx, const OpeningBook& book, const std::string& name, std::string& error) {
    return silently(ctx, [&](strong::Engine& c) {
        for (size_t l = 0; l < book.lines.size(); ++l) {
            const int plies = book_opening(c, book.lines[l]);
            std::string why;
            if (plies < 0) {
                const std::vector<std::string>& line = book.lines[l];
                int played = 0;
                start_position(c);
                while (san_move(board_of(c), storage_of(c), lists_of(c), keys_of(c), line[size_t(played)])) {
                    play(c, san_move(board_of(c), storage_of(c), lists_of(c), keys_of(c), line[size_t(played)]));
                    ++played;
                }
                why = "move " + std::to_string(played + 1) + " '" + line[size_t(played)] + "' is not legal";
            } else if (legal_moves(c).empty()) {
                why = "ends the game";
            }
            if (!why.empty()) {
                error = name + ": opening line " + std::to_string(l + 1) + " (file line " +
                        std::to_string(book.file_lines[l]) + "): " + why;
                return false;
            }
        }
        return true;
    });
}

std::string opening_fen(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options) {
    std::mt19937_64 rng(seed);
    play_random_opening(ctx, rng, options);
    return position_fen(ctx.position);
}

namespace {

// A data file's position on ctx's board; false when it cannot be played.
bool load_position(EngineContext& ctx, const std::string& fen) {
    set_position(ctx, fen);
    return playable_position(ctx);
}
bool load_position(strong::Engine& ctx, const std::string& fen) {
    std::ostringstream reader;
    set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, fen, reader);
    return reader.str().empty() && playable_position(ctx.game.position, ctx.shared.move_lists);
}

// Calls keep(result) with the board set for every quiet, playable position
// of the file, counting what it skips; keep says whether its exact score
// matched. False when the file cannot be read or any score did not match.
template <typename Context, typename Keep>
bool read_data(const std::string& file_name, Context& ctx, LoadStats& stats, std::ostream& log, Keep keep) {
    std::ifstream in(file_name);
    if (!in) {
        log << "cannot read " << file_name << std::endl;
        return false;
    }
    std::ostream* saved_out = out_of(ctx);
    out_of(ctx) = &null_stream();
    std::string line;
    LabelledPosition labelled;
    uint64_t mismatches = 0;
    while (std::getline(in, line)) {
        ++stats.lines;
        if (!parse_labelled(line, labelled)) {
            ++stats.unreadable;
            continue;
        }
        if (!load_position(ctx, labelled.fen)) {
            ++stats.unplayable;
            continue;
        }
        if (!quiet_here(ctx)) {
            ++stats.not_quiet;
            continue;
        }
        if (!keep(labelled.result)) ++mismatches;
        ++stats.kept;
    }
    out_of(ctx) = saved_out;
    if (mismatches) {
        log << "error: the samples' scores differ from the evaluation on " << mismatches << " positions" << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool load_samples(const std::string& file_name, EngineContext& ctx, const EvalParams& params, TuneSet& set,
                  LoadStats& stats, std::ostream& log) {
    ctx.eval_params = params;
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    EvalTrace trace;
    return read_data(file_name, ctx, stats, log, [&](float result) {
        const int32_t score = evaluate(ctx.position, params, trace);
        add_sample(set, trace, params, result);
        const int32_t white_view = ctx.position.side_to_move == BLACK ? -score : score;
        return sample_score(set, set.samples.back(), values.data()) == white_view;
    });
}

bool load_strong_samples(const std::string& file_name, strong::Engine& ctx, StrongTuneSet& set, LoadStats& stats,
                         std::ostream& log) {
    auto trace = std::make_unique<StrongEvalTrace>();
    return read_data(file_name, ctx, stats, log, [&](float result) {
        const int32_t score = strong_evaluate(ctx.game.position, ctx.shared.eval_params, *trace);
        add_strong_sample(set, *trace, result);
        const int64_t white_view = ctx.game.position.side_to_move == BLACK ? -int64_t(score) : score;
        return strong_sample_score(set, set.samples.back(), ctx.shared.eval_params) == white_view;
    });
}
