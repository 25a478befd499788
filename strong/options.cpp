// corvane-strong's option table and the readers of "setoption".
#include "strong/options.h"

#include <cctype>

#include "strong/level.h"
#include "strong/search.h"
#include "strong/search_params.h"
#include "strong/tablebase.h"

namespace strong {

namespace {

// Announced for every build; a size the machine cannot hold (any past
// 2 GiB in a 32-bit process) is refused with a message, the table kept.
constexpr uint64_t MAX_HASH_MB = 65536;
// Far more than any machine these engines run on has cores.
constexpr int64_t MAX_THREADS = 1024;
constexpr int32_t MAX_MOVE_OVERHEAD_MS = 5000;
// More than any position has legal moves.
constexpr int64_t MAX_MULTIPV = 256;
// Syzygy tables exist for up to seven men.
constexpr int64_t MAX_TB_MEN = 7;
constexpr int64_t MAX_TB_PROBE_DEPTH = 100;

bool read_check(const std::string& value, bool& on) {
    const std::string v = lower(value);
    if (v != "true" && v != "false") return false;
    on = v == "true";
    return true;
}

void refresh_elo(Engine& e) { e.options.limit_elo = e.options.limit_strength ? e.options.elo : 0; }

void apply_hash(Engine& e, int64_t n, const std::string&, std::ostream& out, const std::string&) {
    tt_allocate_mb(e.shared.table, uint64_t(n), out);
}
void apply_threads(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { set_threads(e, int(n)); }
void apply_clear_hash(Engine& e, int64_t, const std::string&, std::ostream&, const std::string&) { tt_clear(e.shared.table); }
void apply_overhead(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { e.options.move_overhead_ms = int32_t(n); }
void apply_multipv(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { e.options.multipv = int(n); }
// The GUI tells whether it will send "go ponder"; the engine ponders when
// asked either way, so there is nothing to keep.
void apply_ponder(Engine&, int64_t, const std::string&, std::ostream&, const std::string&) {}
void apply_limit_strength(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) {
    e.options.limit_strength = n != 0;
    refresh_elo(e);
}
void apply_show_wdl(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { e.options.show_wdl = n != 0; }
void apply_elo(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) {
    e.options.elo = int(n);
    refresh_elo(e);
}
// Castling is written as the king taking its own rook from now on; the
// position starts afresh (a GUI sends its own next).
void apply_chess960(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { set_chess960(e, n != 0); }
// The folders as given (several joined by the system's separator). The
// same folders again (a tester sets the options before every game) keep the
// tables loaded: loading them anew would map every file again.
void apply_syzygy_path(Engine& e, int64_t, const std::string& value, std::ostream& out, const std::string&) {
    const std::string path = value.empty() ? "<empty>" : value;
    if (path == e.shared.tb.path && e.shared.tb.men > 0) return;
    e.shared.tb.path = path;
    e.shared.tb.men = tb_load(e.shared.tb.path, out);
}
void apply_probe_depth(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { e.shared.tb.probe_depth = int(n); }
void apply_rule50(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { e.shared.tb.rule50 = n != 0; }
void apply_probe_limit(Engine& e, int64_t n, const std::string&, std::ostream&, const std::string&) { e.shared.tb.probe_limit = int(n); }
// A net file for the neural evaluation; "<empty>" (or nothing) the net
// built into the program. A file that is not a whole net this engine can
// evaluate exactly is refused with the reason, and the net in use stays.
// The net evaluates only with the "nnue" part on (strong/features.h).
void apply_eval_file(Engine& e, int64_t, const std::string& value, std::ostream& out, const std::string&) {
    const auto named = [](const std::shared_ptr<const Net>& net) {
        return net ? net->source + " (N = " + std::to_string(net->hidden) + ")" : std::string("no net");
    };
    if (value.empty() || value == "<empty>") {
        std::string error;
        e.shared.net = embedded_net(error);
        out << "info string EvalFile: " << (e.shared.net ? "the embedded net" : "no embedded net") << std::endl;
        return;
    }
    auto net = std::make_shared<Net>();
    std::string error;
    if (!read_net_file(value, *net, error)) {
        out << "info string EvalFile " << value << " refused: " << error << "; keeping " << named(e.shared.net)
            << std::endl;
        return;
    }
    e.shared.net = std::move(net);
    out << "info string EvalFile: " << named(e.shared.net) << " loaded" << std::endl;
}
// Not announced: switches for matches of the engine against itself with and
// without one of its parts.
void apply_switch(Engine& e, bool on, const std::string& name, const std::string& value, std::ostream& out) {
    if (!switch_features(e.options.features, value, on))
        out << "info string " << name << " takes engine parts to switch, not '" << value << "'" << std::endl;
}

}  // namespace

const std::vector<OptionSpec>& option_table() {
    static const std::vector<OptionSpec> TABLE = {
        {"Hash", OPTION_SPIN, DEFAULT_HASH_MB, "", 1, int64_t(MAX_HASH_MB), "a number of megabytes", true, false,
         false, apply_hash},
        {"Threads", OPTION_SPIN, 1, "", 1, MAX_THREADS, "a number", true, false, true, apply_threads},
        {"Clear Hash", OPTION_BUTTON, 0, "", 0, 0, "", true, false, false, apply_clear_hash},
        {"Move Overhead", OPTION_SPIN, SP_DEFAULT_MOVE_OVERHEAD_MS, "", 0, MAX_MOVE_OVERHEAD_MS,
         "a number of milliseconds", true, false, true, apply_overhead},
        {"MultiPV", OPTION_SPIN, 1, "", 1, MAX_MULTIPV, "a number of lines", true, false, true, apply_multipv},
        {"Ponder", OPTION_CHECK, 0, "", 0, 1, "", true, false, false, apply_ponder},
        {"UCI_LimitStrength", OPTION_CHECK, 0, "", 0, 1, "", true, false, true, apply_limit_strength},
        {"UCI_ShowWDL", OPTION_CHECK, 0, "", 0, 1, "", true, false, true, apply_show_wdl},
        {"UCI_Elo", OPTION_SPIN, strength_min_elo(), "", strength_min_elo(), strength_max_elo(), "a rating", true,
         false, true, apply_elo},
        {"UCI_Chess960", OPTION_CHECK, 0, "", 0, 1, "", true, false, false, apply_chess960},
        {"SyzygyPath", OPTION_STRING, 0, "<empty>", 0, 0, "", true, true, false, apply_syzygy_path},
        {"SyzygyProbeDepth", OPTION_SPIN, 1, "", 1, MAX_TB_PROBE_DEPTH, "a depth", true, true, true,
         apply_probe_depth},
        {"Syzygy50MoveRule", OPTION_CHECK, 1, "", 0, 1, "", true, true, true, apply_rule50},
        {"SyzygyProbeLimit", OPTION_SPIN, MAX_TB_MEN, "", 0, MAX_TB_MEN, "a number of men", true, true, true,
         apply_probe_limit},
        {"EvalFile", OPTION_STRING, 0, "<empty>", 0, 0, "", true, false, false, apply_eval_file},
        {"With", OPTION_STRING, 0, "", 0, 0, "", false, false, false,
         [](Engine& e, int64_t, const std::string& v, std::ostream& out, const std::string& typed) {
             apply_switch(e, true, typed, v, out);
         }},
        {"Without", OPTION_STRING, 0, "", 0, 0, "", false, false, false,
         [](Engine& e, int64_t, const std::string& v, std::ostream& out, const std::string& typed) {
             apply_switch(e, false, typed, v, out);
         }},
    };
    return TABLE;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool read_number(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return false;
    value = std::stoll(text);
    return true;
}

void print_options(std::ostream& out) {
    bool tuned_shown = false;
    for (const OptionSpec& o : option_table()) {
        if (!o.announced || (o.needs_tables && !tb_supported())) continue;
#ifdef CORVANE_TUNABLE
        if (o.needs_tables && !tuned_shown) {
            for (const SpTunedNumber& n : sp_tuned_numbers())
                out << "option name " << n.name << " type spin default " << *n.value << " min " << n.min << " max "
                    << n.max << std::endl;
            tuned_shown = true;
        }
#endif
        out << "option name " << o.name;
        switch (o.type) {
            case OPTION_SPIN:
                out << " type spin default " << o.default_number << " min " << o.min << " max " << o.max;
                break;
            case OPTION_CHECK: out << " type check default " << (o.default_number ? "true" : "false"); break;
            case OPTION_BUTTON: out << " type button"; break;
            case OPTION_STRING: out << " type string default " << o.default_text; break;
        }
        out << std::endl;
    }
#ifdef CORVANE_TUNABLE
    if (!tuned_shown)
        for (const SpTunedNumber& n : sp_tuned_numbers())
            out << "option name " << n.name << " type spin default " << *n.value << " min " << n.min << " max "
                << n.max << std::endl;
#endif
    (void)tuned_shown;
}

bool set_option(Engine& engine, const std::string& name, const std::string& value, std::ostream& out) {
    const std::string key = lower(name);
    for (const OptionSpec& o : option_table()) {
        if (lower(o.name) != key || (o.needs_tables && !tb_supported())) continue;
        int64_t number = 0;
        bool on = false;
        switch (o.type) {
            case OPTION_SPIN:
                if (!read_number(value, number) || number < o.min || number > o.max) {
                    out << "info string " << o.name << " must be " << o.what << " from " << o.min << " to " << o.max
                        << ", not '" << value << "'" << std::endl;
                    return false;
                }
                break;
            case OPTION_CHECK:
                if (!read_check(value, on)) {
                    out << "info string " << o.name << " must be true or false, not '" << value << "'" << std::endl;
                    return false;
                }
                number = on;
                break;
            case OPTION_BUTTON:
            case OPTION_STRING: break;
        }
        const CastlingRules rules = castling_rules(engine);
        o.apply(engine, number, value, out, name);
        return castling_rules(engine) != rules;
    }
#ifdef CORVANE_TUNABLE
    // A tuned number of the search (corvane-strong-tunable only).
    for (const SpTunedNumber& n : sp_tuned_numbers()) {
        if (lower(n.name) != key) continue;
        int64_t number = 0;
        if (!read_number(value, number) || number < n.min || number > n.max) {
            out << "info string " << n.name << " must be a number from " << n.min << " to " << n.max << ", not '"
                << value << "'" << std::endl;
        } else {
            *n.value = int32_t(number);
            tuned_changed();
        }
        return false;
    }
#endif
    out << "info string no option named '" << name << "'" << std::endl;
    return false;
}

void set_option_defaults(Engine& engine) {
    for (const OptionSpec& o : option_table())
        if (o.set_at_start) o.apply(engine, o.default_number, o.default_text, *engine.io.out, o.name);
}

}  // namespace strong
