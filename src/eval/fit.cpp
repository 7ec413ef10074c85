// The fit of the weights to game results: quiet positions of games with known
// results, and the weights of the parameter table chosen to minimise the mean
// squared error between each result (1, 1/2, 0) and a logistic function of the
// position's static score. fitdata writes the positions from PGN games; fit
// fits K for the weights in force, then, pass by pass, measures how every
// weight moves each position's score (forked processes share the work) and
// follows the gradient of the error through that linear picture.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "eval/eval.h"
#include "files/files.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

namespace {

constexpr int FIT_SKIP_PLIES = 16;       // opening plies say little about the result
constexpr int FIT_LINE_SIZE = 256;
constexpr int FIT_MAX_TERMS = 400;       // weights that move one position's score
constexpr int FIT_HOLD_BLOCK = 100;      // every tenth block of positions is held out
constexpr int FIT_STEPS = 60;            // gradient steps in a pass
constexpr double FIT_LN10 = 2.302585092994046;
// The error grows by this much for each square centipawn a weight moves away
// from where the fit started: with less than a few hundred thousand
// positions the error alone fits their noise.
constexpr double FIT_PENALTY = 1e-7;
// A weight few positions see has little curvature: damping by this share of
// the mean curvature keeps it from leaping on little evidence.
constexpr double FIT_DAMPING = 0.05;

// One weight element: where it lives, its place in its row, and the step by
// which its effect on the score is measured (a larger step sees through the
// truncations of the tapering; the attack weights index a table, so 1).
struct FIT_WEIGHT {
    int16_t* value;
    int element;
    int step;
    int reach;   // how far one pass may move it
};

struct FIT_TERM {
    uint16_t weight;
    int16_t change;   // score change, from white's side, when the weight moves by its step
};

struct FIT_SLOT {
    int16_t score;    // static score from white's side
    uint16_t count;   // terms used
    FIT_TERM terms[FIT_MAX_TERMS];
};

struct FIT_POSITION {
    uint32_t fen;     // offset of the FEN text
    float result;     // for white: 1, 0.5, 0
    uint8_t held_out;
};

std::vector<FIT_WEIGHT> fit_weights;
std::vector<double> fit_offset;   // each weight's distance from where the fit started
std::vector<FIT_POSITION> fit_positions;
std::vector<char> fit_fens;
FIT_SLOT* fit_slots = nullptr;
size_t fit_slots_size = 0;

int fit_result_of(const char* result) {
    if (!strncmp(result, "1-0", 3)) return 2;
    if (!strncmp(result, "0-1", 3)) return 0;
    if (!strncmp(result, "1/2-1/2", 7)) return 1;
    return -1;
}

const char* const fit_result_str[3] = {"0-1", "1/2-1/2", "1-0"};

// The static score with neither cache answering: the weights change under it.
VALUE evaluate_afresh() {
    eval_hash_table[key_index(eval_hash_index, board.hashkey, eval_hash_size)].hashkey = ~board.hashkey;
    pawn_hash_table[key_index(pawn_hash_index, board.pawn_entry.pawn_hashkey, pawn_hash_size)].pawn_hashkey = 0;
    return evaluate(&board.eval_info[0]);
}

VALUE white_score() {
    VALUE v = evaluate_afresh();
    return board.side_tm == WHITE ? v : VALUE(-v);
}

// ---- the data helper ----

struct FIT_DATA {
    FILE* out;
    int result;
    uint32_t kept, seen;
};

VALUE quiescence_score() {
    root_entry = board.game_entry;
    nodes_until_check = nodes_per_check;
    search_call(&board.search_stack[0], 1, 0, 1, -MATE, MATE, board.move_stack, NODE_PV, SEARCH_RETURN);
    return VALUE(search(&board.search_stack[1]));
}

int fit_data_func(void* data, PGN_GAME*) {
    FIT_DATA* d = static_cast<FIT_DATA*>(data);
    if (board.game_entry - board.game_stack <= FIT_SKIP_PLIES) return 0;
    d->seen++;
    if (in_check()) return 0;
    const VALUE stand = evaluate_afresh();
    const VALUE q = quiescence_score();
    if (q != stand || q > MATE_BOUND || q < -MATE_BOUND) return 0;
    fprintf(d->out, "%s %s\n", fen_string(), fit_result_str[d->result]);
    d->kept++;
    return 0;
}

// ---- the weights ----

void list_weights() {
    fit_weights.clear();
    for (int r = 0; eval_parameter[r].values != nullptr; r++) {
        const EVAL_PARAMETER& p = eval_parameter[r];
        const int n = p.dimensions == 0 ? 1 : p.dimensions == 1 ? p.size1 : p.size1 * p.size2;
        const int index_weight = p.values == king_safety_att_weight;
        for (int e = 0; e < n; e++) {
            // The king's endgame table is read for either colour by the
            // king's own square: ranks 5 to 8 follow their mirrors below.
            if (p.values == king_endgame_square_value && e >= 32) continue;
            fit_weights.push_back({p.values + e, e, index_weight ? 1 : 16, index_weight ? 1 : 20});
        }
    }
}

void set_weight(const FIT_WEIGHT& w, int v) {
    *w.value = int16_t(std::clamp(v, -32000, 32000));
    // White's piece-square half has its mirror in black's.
    if (w.value >= &piece_square_value[WHITE][0][0] && w.value < &piece_square_value[BLACK][0][0]) {
        const int p = w.element / 64, s = w.element % 64;
        piece_square_value[BLACK][p][s ^ 56] = *w.value;
    }
    if (w.value >= king_endgame_square_value && w.value < king_endgame_square_value + 64)
        king_endgame_square_value[w.element ^ 56] = *w.value;
}

// Square tables read one entry a piece: the others cannot move the score.
int weight_matters(const FIT_WEIGHT& w) {
    const int s = w.element & 63;
    if (w.value >= &piece_square_value[WHITE][0][0] && w.value < &piece_square_value[BLACK][0][0]) {
        const int p = w.element / 64;
        return (board.piece[s] == p && (board.color_bb[WHITE] >> s & 1))
            || (board.piece[s ^ 56] == p && (board.color_bb[BLACK] >> (s ^ 56) & 1));
    }
    const int wk = board.king_square[WHITE], bk = board.king_square[BLACK];
    if ((w.value >= king_bishop_square_value && w.value < king_bishop_square_value + 64)
        || (w.value >= king_endgame_square_value && w.value < king_endgame_square_value + 64))
        return s == wk || s == bk || s == (wk ^ 56) || s == (bk ^ 56);
    return 1;
}

// ---- measuring the positions ----

// One process's share: each position's score and, unless only the scores
// are wanted, the change each weight's step makes to it.
void measure_share(int first, int last, int scores_only) {
    for (int i = first; i < last; i++) {
        FIT_POSITION& pos = fit_positions[i];
        FIT_SLOT& slot = fit_slots[i];
        initialize_board(&fit_fens[pos.fen]);
        const VALUE base = white_score();
        slot.score = base;
        slot.count = 0;
        if (scores_only || pos.held_out) continue;
        for (size_t k = 0; k < fit_weights.size(); k++) {
            const FIT_WEIGHT& w = fit_weights[k];
            if (!weight_matters(w)) continue;
            const int old = *w.value;
            set_weight(w, old + w.step);
            const int change = white_score() - base;
            set_weight(w, old);
            if (change != 0 && slot.count < FIT_MAX_TERMS)
                slot.terms[slot.count++] = {uint16_t(k), int16_t(change)};
        }
    }
}

// The positions split among forked processes that write into the shared
// slots and end; the master takes the last share itself.
void measure(int processes, int scores_only) {
    const int n = int(fit_positions.size());
    std::vector<pid_t> pids;
    for (int p = 0; p < processes - 1; p++) {
        const int first = int(int64_t(n) * p / processes), last = int(int64_t(n) * (p + 1) / processes);
        const pid_t pid = fork();
        if (pid == 0) {
            measure_share(first, last, scores_only);
            _exit(0);
        }
        if (pid < 0) measure_share(first, last, scores_only);
        else pids.push_back(pid);
    }
    measure_share(int(int64_t(n) * (processes - 1) / processes), n, scores_only);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// ---- the error ----

inline double expected(double score, double k) { return 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0)); }

// Mean squared error of the scores measured last, over the held-out
// positions or the others.
double measured_error(double k, int held_out) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        if (fit_positions[i].held_out != held_out) continue;
        const double e = fit_positions[i].result - expected(fit_slots[i].score, k);
        sum += e * e;
        n++;
    }
    return n ? sum / n : 0;
}

// K by golden-section search: the error is smooth and has one minimum.
double fit_k() {
    double a = 0.05, b = 5.0;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = measured_error(c, 0), fd = measured_error(d, 0);
    for (int i = 0; i < 60; i++) {
        if (fc < fd) {
            b = d; d = c; fd = fc;
            c = b - g * (b - a); fc = measured_error(c, 0);
        } else {
            a = c; c = d; fc = fd;
            d = a + g * (b - a); fd = measured_error(d, 0);
        }
    }
    return (a + b) / 2;
}

// A position's score when the weights move by delta, through the measured
// change of its score for a step of each weight.
static double model_score(const FIT_SLOT& slot, const std::vector<double>& delta) {
    double s = slot.score;
    for (int t = 0; t < slot.count; t++)
        s += slot.terms[t].change * delta[slot.terms[t].weight] / fit_weights[slot.terms[t].weight].step;
    return s;
}

// The error of the training positions when the weights move by delta,
// through the measured changes.
double model_error(const std::vector<double>& delta, double k) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        if (fit_positions[i].held_out) continue;
        const double s = model_score(fit_slots[i], delta);
        const double e = fit_positions[i].result - expected(s, k);
        sum += e * e;
        n++;
    }
    double penalty = 0;
    for (size_t w = 0; w < delta.size(); w++) penalty += (fit_offset[w] + delta[w]) * (fit_offset[w] + delta[w]);
    return (n ? sum / n : 0) + FIT_PENALTY * penalty;
}

// The gradient of the model error, and its curvature along each weight
// (Gauss-Newton), which scales the steps.
void model_gradient(const std::vector<double>& delta, double k, std::vector<double>& gradient,
                    std::vector<double>& curvature) {
    std::fill(gradient.begin(), gradient.end(), 0.0);
    std::fill(curvature.begin(), curvature.end(), 0.0);
    const double c = k * FIT_LN10 / 400.0;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        if (fit_positions[i].held_out) continue;
        const FIT_SLOT& slot = fit_slots[i];
        const double s = model_score(slot, delta);
        const double sigma = expected(s, k);
        const double slope = sigma * (1 - sigma) * c;
        const double g = -2 * (fit_positions[i].result - sigma) * slope;
        const double h = 2 * slope * slope;
        for (int t = 0; t < slot.count; t++) {
            const int w = slot.terms[t].weight;
            const double j = double(slot.terms[t].change) / fit_weights[w].step;
            gradient[w] += g * j;
            curvature[w] += h * j * j;
        }
    }
    int n = 0;
    for (const FIT_POSITION& p : fit_positions) n += !p.held_out;
    for (size_t w = 0; w < gradient.size(); w++) {
        gradient[w] = gradient[w] / std::max(n, 1) + 2 * FIT_PENALTY * (fit_offset[w] + delta[w]);
        curvature[w] = curvature[w] / std::max(n, 1) + 2 * FIT_PENALTY;
    }
}

// One pass's moves of the weights: steps down the scaled gradient of the
// model error, each weight kept within its reach of where the pass began,
// a step halved until it lowers the error.
std::vector<double> descend(double k, double reach_scale) {
    const size_t n = fit_weights.size();
    std::vector<double> delta(n, 0.0), gradient(n), curvature(n), trial(n);
    double error = model_error(delta, k);
    double t = 1.0;
    for (int step = 0; step < FIT_STEPS; step++) {
        model_gradient(delta, k, gradient, curvature);
        double mean = 0;
        int used = 0;
        for (size_t w = 0; w < n; w++)
            if (curvature[w] > 0) mean += curvature[w], used++;
        if (used == 0) break;
        const double damping = FIT_DAMPING * mean / used;
        int accepted = 0;
        for (int tries = 0; tries < 12 && !accepted; tries++) {
            for (size_t w = 0; w < n; w++) {
                const double reach = fit_weights[w].reach * reach_scale;
                trial[w] = std::clamp(delta[w] - t * gradient[w] / (curvature[w] + damping), -reach, reach);
            }
            const double e = model_error(trial, k);
            if (e < error) {
                delta.swap(trial);
                error = e;
                accepted = 1;
                t = std::min(t * 1.5, 4.0);
            } else {
                t /= 2;
            }
        }
        if (!accepted) break;
    }
    return delta;
}

// ---- reading the positions ----

int read_positions(const char* path) {
    FILE* file = open_game_file(path);
    if (file == nullptr) {
        if (errno) print("%.900s: %s\n", path, strerror(errno));
        return -1;
    }
    fit_positions.clear();
    fit_fens.clear();
    char line[FIT_LINE_SIZE];
    int count = 0;
    while (fgets(line, sizeof(line), file)) {
        size_t len = strlen(line);
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r' || line[len - 1] == ' ')) line[--len] = 0;
        char* last = strrchr(line, ' ');
        if (last == nullptr) continue;
        const int r = fit_result_of(last + 1);
        if (r < 0) continue;
        *last = 0;
        // A FEN the board cannot take is reported here, once, and left out.
        initialize_board(line);
        if (yarvo_side != EMPTY) continue;
        const uint8_t held_out = (count / FIT_HOLD_BLOCK) % 10 == 9;
        fit_positions.push_back({uint32_t(fit_fens.size()), float(r) / 2, held_out});
        fit_fens.insert(fit_fens.end(), line, line + strlen(line) + 1);
        count++;
    }
    fclose(file);
    return count;
}

void release_slots() {
    if (fit_slots != nullptr) munmap(fit_slots, fit_slots_size);
    fit_slots = nullptr;
}

int allocate_slots() {
    fit_slots_size = sizeof(FIT_SLOT) * fit_positions.size();
    void* p = mmap(nullptr, fit_slots_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        print("Not enough memory for %i positions.\n", int(fit_positions.size()));
        return 0;
    }
    fit_slots = static_cast<FIT_SLOT*>(p);
    return 1;
}

}  // namespace

void fit_data(const char* pgn_path, const char* out_path) {
    // Indexing and replaying the games sets up their positions.
    const KEPT_GAME kept;
    const int n = pgn_open(pgn_path);
    if (n < 0) return;
    FILE* out = fopen(out_path, "a");
    if (out == nullptr) {
        print("%.900s: %s\n", out_path, strerror(errno));
        return;
    }
    FIT_DATA data = {out, 0, 0, 0};
    engine_state = ENGINE_ANALYSING;
    for (int g = 1; g <= n; g++) {
        data.result = fit_result_of(pgn_database.games[g - 1].result);
        if (data.result < 0) continue;
        hash_clear();
        pgn_load(g, fit_data_func, &data);
    }
    engine_state = ENGINE_IDLE;
    fclose(out);
    print("%i games: %u of %u positions kept.\n", n, data.kept, data.seen);
}

void fit_weights_to(const char* path, int passes, int processes) {
    // The board is set up anew for every position; the game is put back at the end.
    const KEPT_GAME kept;
    const int n = read_positions(path);
    if (n <= 0 || !allocate_slots()) {
        if (n == 0) print("%.900s: no positions found.\n", path);
        return;
    }
    list_weights();

    std::vector<int> start(fit_weights.size()), best(fit_weights.size());
    fit_offset.assign(fit_weights.size(), 0.0);
    for (size_t w = 0; w < fit_weights.size(); w++) start[w] = best[w] = *fit_weights[w].value;

    measure(processes, 1);
    const double k = fit_k();
    const double error0 = measured_error(k, 0), held0 = measured_error(k, 1);
    print("Fit: %i positions (%i held out), %i weights, K=%.4f, error %.6f, held-out %.6f\n", n,
          int(std::count_if(fit_positions.begin(), fit_positions.end(), [](const FIT_POSITION& p) { return p.held_out; })),
          int(fit_weights.size()), k, error0, held0);

    double best_error = error0, best_held = held0, reach_scale = 1.0;
    for (int pass = 1; pass <= passes; pass++) {
        for (size_t w = 0; w < fit_weights.size(); w++) {
            set_weight(fit_weights[w], best[w]);
            fit_offset[w] = best[w] - start[w];
        }
        measure(processes, 0);
        const std::vector<double> delta = descend(k, reach_scale);
        int changed = 0;
        for (size_t w = 0; w < fit_weights.size(); w++) {
            const int d = int(std::lround(delta[w]));
            if (d != 0) changed++;
            set_weight(fit_weights[w], best[w] + d);
        }
        measure(processes, 1);
        const double error = measured_error(k, 0), held = measured_error(k, 1);
        const int better = error < best_error;
        print("Fit pass %i: %i weights changed, error %.6f, held-out %.6f%s\n", pass, changed, error, held,
              better ? "" : " (not kept)");
        if (better) {
            for (size_t w = 0; w < fit_weights.size(); w++) best[w] = *fit_weights[w].value;
            best_error = error;
            best_held = held;
        } else {
            // The linear picture reached too far: a shorter reach next time.
            reach_scale /= 2;
            if (reach_scale < 0.1) break;
        }
    }
    for (size_t w = 0; w < fit_weights.size(); w++) set_weight(fit_weights[w], best[w]);
    release_slots();
    // The caches hold scores of the weights tried on the way.
    memset(static_cast<void*>(eval_hash_table), 0, sizeof(EVAL_ENTRY) * eval_hash_size);
    memset(static_cast<void*>(pawn_hash_table), 0, sizeof(PAWN_ENTRY) * pawn_hash_size);
    hash_clear();
    print("Fit done: error %.6f to %.6f, held-out %.6f to %.6f\n", error0, best_error, held0, best_held);
    print_params(eval_parameter);
}
