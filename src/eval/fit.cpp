// The fit of the weights to game results: quiet positions of games with known
// results, and the weights of the parameter table chosen to minimise the mean
// squared error between each result (1, 1/2, 0) and a logistic function of the
// position's static score. fitdata writes the positions from PGN games, a
// blank line after each game's; fit fits K for the weights in force, then,
// pass by pass, measures how every weight moves each position's score (forked
// processes share the work) and follows the gradient of the error through
// that linear picture. Whole games are held out to judge it, and a second
// file of other games, which the fit never learns from, may be scored beside.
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
constexpr int FIT_HOLD_EVERY = 10;       // every tenth game (or block) is held out
constexpr int FIT_HOLD_BLOCK = 100;      // positions of a block, in a file without games marked
constexpr int FIT_STEPS = 30;            // Gauss-Newton steps in a pass
constexpr double FIT_LN10 = 2.302585092994046;
// The cost of a weight moving away from where the fit started, for each
// square centipawn: 1e-7 of the mean error for a fit of 4,000 positions or
// fewer (with few, the error alone fits their noise), shrinking in
// proportion as the positions grow. On 377,000 positions of strong games
// 1e-7 held the weights back: the error of held-out games fell by 0.0011
// with it, by 0.0016 with 1e-9 (and of other games by 0.0021 and 0.0034).
constexpr double FIT_PENALTY = 1e-7;
constexpr double FIT_PENALTY_POSITIONS = 4000;
double fit_penalty = FIT_PENALTY;
// A step's damping: this share of each weight's own curvature is added to
// it, more when a step fails, less when one succeeds, never below the least.
constexpr double FIT_DAMPING = 0.01;
constexpr double FIT_MIN_DAMPING = 1e-4;
// A kept pass lets the next reach this much further, up to the most; a pass
// not kept halves the reach.
constexpr double FIT_REACH_GROWTH = 1.5;
constexpr double FIT_MAX_REACH_SCALE = 4.0;
// A pass's step not borne out by the real scores is tried at half and a
// quarter of its length.
constexpr int FIT_STEP_TRIES = 3;
// A pass stops stepping once a step gains less than this.
constexpr double FIT_CONVERGED = 1e-9;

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

// A position's measurement, in memory the measuring processes share. Its
// terms lie in the shared run of terms from `first` on: each process writes
// those of its share densely into a stretch of its own, so only the terms
// measured take memory, not the most a position could have.
struct FIT_SLOT {
    int16_t score;    // static score from white's side
    uint16_t count;   // terms used
    uint32_t unused;
    uint64_t first;
};

// What a position is for: the fit learns from the first set only.
enum FIT_SET : uint8_t { FIT_LEARNED = 0, FIT_HELD_OUT = 1, FIT_OTHERS = 2 };

struct FIT_POSITION {
    uint32_t fen;     // offset of the FEN text
    uint32_t game;    // the game it comes from, counted over both files
    float result;     // for white: 1, 0.5, 0
    FIT_SET set;
};

std::vector<FIT_WEIGHT> fit_weights;
std::vector<double> fit_offset;   // each weight's distance from where the fit started
std::vector<FIT_POSITION> fit_positions;
std::vector<char> fit_fens;
FIT_SLOT* fit_slots = nullptr;
FIT_TERM* fit_terms = nullptr;
size_t fit_slots_size = 0, fit_terms_size = 0;
uint32_t fit_games = 0;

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
    uint32_t kept_in_game;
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
    d->kept_in_game++;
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

// The piece values are the exchange evaluation's and the search's margins'
// too, and fitted freely they stray (a rook below a knight in the middle
// game). Each piece's value and its square entries add up in the middle-game
// sum, so the values go back to where the fit started and the square tables
// take over what they gained: the evaluation stays exactly the fitted one.
void keep_piece_values(std::vector<int>& best, const std::vector<int>& start) {
    for (int p = PAWN; p <= QUEEN; p++) {
        size_t value = fit_weights.size();
        for (size_t w = 0; w < fit_weights.size(); w++)
            if (fit_weights[w].value == &piece_value[p]) value = w;
        if (value == fit_weights.size()) continue;
        const int gained = best[value] - start[value];
        best[value] = start[value];
        for (size_t w = 0; w < fit_weights.size(); w++)
            if (fit_weights[w].value >= piece_square_value[WHITE][p] && fit_weights[w].value < piece_square_value[WHITE][p] + 64)
                best[w] += gained;
    }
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
    uint64_t next = uint64_t(first) * FIT_MAX_TERMS;
    for (int i = first; i < last; i++) {
        FIT_POSITION& pos = fit_positions[i];
        FIT_SLOT& slot = fit_slots[i];
        initialize_board(&fit_fens[pos.fen]);
        const VALUE base = white_score();
        slot.score = base;
        slot.count = 0;
        slot.first = next;
        if (scores_only || pos.set != FIT_LEARNED) continue;
        FIT_TERM* terms = fit_terms + next;
        for (size_t k = 0; k < fit_weights.size(); k++) {
            const FIT_WEIGHT& w = fit_weights[k];
            if (!weight_matters(w)) continue;
            const int old = *w.value;
            set_weight(w, old + w.step);
            const int change = white_score() - base;
            set_weight(w, old);
            if (change != 0 && slot.count < FIT_MAX_TERMS)
                terms[slot.count++] = {uint16_t(k), int16_t(change)};
        }
        next += slot.count;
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

inline double squared_error(const FIT_POSITION& p, double score, double k) {
    const double e = p.result - expected(score, k);
    return e * e;
}

// Mean squared error of the scores measured last, over one set of positions.
double measured_error(double k, FIT_SET set) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        if (fit_positions[i].set != set) continue;
        sum += squared_error(fit_positions[i], fit_slots[i].score, k);
        n++;
    }
    return n ? sum / n : 0;
}

int positions_in(FIT_SET set) {
    return int(std::count_if(fit_positions.begin(), fit_positions.end(),
                             [set](const FIT_POSITION& p) { return p.set == set; }));
}

// How the error of one set changed from the scores `before` to those
// measured last: the change of its mean, and the standard error of that
// change counted by games, since the positions of one game share its result.
struct FIT_CHANGE {
    double change, standard_error;
    int games;
};

FIT_CHANGE error_change(const std::vector<int16_t>& before, double k, FIT_SET set) {
    std::vector<double> by_game(fit_games, 0.0);
    std::vector<int> count(fit_games, 0);
    double total = 0;
    int n = 0;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        const FIT_POSITION& p = fit_positions[i];
        if (p.set != set) continue;
        const double d = squared_error(p, fit_slots[i].score, k) - squared_error(p, before[i], k);
        by_game[p.game] += d;
        count[p.game]++;
        total += d;
        n++;
    }
    if (n == 0) return {0, 0, 0};
    const double mean = total / n;
    double sum = 0;
    int games = 0;
    for (uint32_t g = 0; g < fit_games; g++) {
        if (count[g] == 0) continue;
        const double e = by_game[g] - mean * count[g];
        sum += e * e;
        games++;
    }
    const double se = games > 1 ? std::sqrt(sum * games / (games - 1)) / n : 0;
    return {mean, se, games};
}

// K by golden-section search: the error is smooth and has one minimum.
double fit_k() {
    double a = 0.05, b = 5.0;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = measured_error(c, FIT_LEARNED), fd = measured_error(d, FIT_LEARNED);
    for (int i = 0; i < 60; i++) {
        if (fc < fd) {
            b = d; d = c; fd = fc;
            c = b - g * (b - a); fc = measured_error(c, FIT_LEARNED);
        } else {
            a = c; c = d; fc = fd;
            d = a + g * (b - a); fd = measured_error(d, FIT_LEARNED);
        }
    }
    return (a + b) / 2;
}

// A position's score when the weights move by delta, through the measured
// change of its score for a step of each weight.
static double model_score(const FIT_SLOT& slot, const std::vector<double>& delta) {
    double s = slot.score;
    const FIT_TERM* terms = fit_terms + slot.first;
    for (int t = 0; t < slot.count; t++)
        s += terms[t].change * delta[terms[t].weight] / fit_weights[terms[t].weight].step;
    return s;
}

// The error of the training positions when the weights move by delta,
// through the measured changes.
double model_error(const std::vector<double>& delta, double k) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        if (fit_positions[i].set != FIT_LEARNED) continue;
        const double s = model_score(fit_slots[i], delta);
        const double e = fit_positions[i].result - expected(s, k);
        sum += e * e;
        n++;
    }
    double penalty = 0;
    for (size_t w = 0; w < delta.size(); w++) penalty += (fit_offset[w] + delta[w]) * (fit_offset[w] + delta[w]);
    return (n ? sum / n : 0) + fit_penalty * penalty;
}

// One share of the positions' sums of the model error's gradient and
// curvature (m by m, only where the row's weight comes first in the list, the
// rest being the mirror).
void gradient_share(size_t first, size_t last, const std::vector<double>& delta, double k,
                    const std::vector<int>& place, size_t m, double* gradient, double* curvature) {
    const double c = k * FIT_LN10 / 400.0;
    double j[FIT_MAX_TERMS];
    int at[FIT_MAX_TERMS];
    for (size_t i = first; i < last; i++) {
        if (fit_positions[i].set != FIT_LEARNED) continue;
        const FIT_SLOT& slot = fit_slots[i];
        const FIT_TERM* terms = fit_terms + slot.first;
        const double s = model_score(slot, delta);
        const double sigma = expected(s, k);
        const double slope = sigma * (1 - sigma) * c;
        const double g = -2 * (fit_positions[i].result - sigma) * slope;
        const double h = 2 * slope * slope;
        for (int t = 0; t < slot.count; t++) {
            j[t] = double(terms[t].change) / fit_weights[terms[t].weight].step;
            at[t] = place[terms[t].weight];
            gradient[at[t]] += g * j[t];
        }
        for (int a = 0; a < slot.count; a++) {
            const double ha = h * j[a];
            for (int b = a; b < slot.count; b++) {
                const size_t lo = size_t(std::min(at[a], at[b])), hi = size_t(std::max(at[a], at[b]));
                curvature[lo * m + hi] += ha * j[b];
            }
        }
    }
}

// The gradient of the model error and its Gauss-Newton curvature, a dense
// matrix (m by m, row-major) over the m weights some position's score
// depends on (`place` gives a weight's index among them, or -1): the weights
// that move one position's score together (a piece's square entries and its
// mobility) are steered together. Forked processes share the positions.
void model_gradient(const std::vector<double>& delta, double k, const std::vector<int>& place, size_t m,
                    std::vector<double>& gradient, std::vector<double>& curvature, int processes) {
    std::fill(gradient.begin(), gradient.end(), 0.0);
    std::fill(curvature.begin(), curvature.end(), 0.0);
    const size_t n = fit_positions.size(), block = m + m * m;
    const size_t bytes = sizeof(double) * block * size_t(std::max(processes - 1, 1));
    void* shared = processes > 1 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                                 : MAP_FAILED;
    std::vector<pid_t> pids;
    size_t first = 0;
    if (shared != MAP_FAILED) {
        for (int p = 0; p < processes - 1; p++) {
            const size_t from = n * size_t(p) / size_t(processes), to = n * size_t(p + 1) / size_t(processes);
            double* out = static_cast<double*>(shared) + block * size_t(p);
            const pid_t pid = fork();
            if (pid == 0) {
                gradient_share(from, to, delta, k, place, m, out, out + m);
                _exit(0);
            }
            if (pid < 0) gradient_share(from, to, delta, k, place, m, gradient.data(), curvature.data());
            else pids.push_back(pid);
        }
        first = n * size_t(processes - 1) / size_t(processes);
    }
    gradient_share(first, n, delta, k, place, m, gradient.data(), curvature.data());
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    if (shared != MAP_FAILED) {
        for (int p = 0; p < processes - 1; p++) {
            const double* in = static_cast<const double*>(shared) + block * size_t(p);
            for (size_t v = 0; v < m; v++) gradient[v] += in[v];
            for (size_t v = 0; v < m * m; v++) curvature[v] += in[m + v];
        }
        munmap(shared, bytes);
    }
    const double count = std::max(positions_in(FIT_LEARNED), 1);
    for (size_t w = 0; w < place.size(); w++) {
        if (place[w] < 0) continue;
        const size_t p = size_t(place[w]);
        gradient[p] = gradient[p] / count + 2 * fit_penalty * (fit_offset[w] + delta[w]);
    }
    for (size_t a = 0; a < m; a++) {
        curvature[a * m + a] = curvature[a * m + a] / count + 2 * fit_penalty;
        for (size_t b = a + 1; b < m; b++) curvature[b * m + a] = curvature[a * m + b] /= count;
    }
}

// Solves a x = b in place (b becomes x) for a symmetric positive definite a,
// n by n, by its Cholesky factor; 0 when a is not positive definite.
int solve_symmetric(std::vector<double>& a, std::vector<double>& b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        for (size_t j = 0; j <= i; j++) {
            double sum = a[i * n + j];
            for (size_t k = 0; k < j; k++) sum -= a[i * n + k] * a[j * n + k];
            if (i == j) {
                if (!(sum > 0)) return 0;
                a[i * n + i] = std::sqrt(sum);
            } else {
                a[i * n + j] = sum / a[j * n + j];
            }
        }
    }
    for (size_t i = 0; i < n; i++) {
        double sum = b[i];
        for (size_t k = 0; k < i; k++) sum -= a[i * n + k] * b[k];
        b[i] = sum / a[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (size_t k = i + 1; k < n; k++) sum -= a[k * n + i] * b[k];
        b[i] = sum / a[i * n + i];
    }
    return 1;
}

// One pass's moves of the weights: damped Gauss-Newton steps on the model
// error (Levenberg-Marquardt), each weight kept within its reach of where
// the pass began; a step that does not lower the error is damped harder.
// Weights no position's score depends on stay where they are.
std::vector<double> descend(double k, double reach_scale, int processes) {
    const size_t n = fit_weights.size();
    std::vector<int> place(n, -1);
    std::vector<size_t> weight_at;
    for (size_t i = 0; i < fit_positions.size(); i++) {
        if (fit_positions[i].set != FIT_LEARNED) continue;
        const FIT_TERM* terms = fit_terms + fit_slots[i].first;
        for (int t = 0; t < fit_slots[i].count; t++)
            if (place[terms[t].weight] < 0) {
                place[terms[t].weight] = int(weight_at.size());
                weight_at.push_back(terms[t].weight);
            }
    }
    const size_t m = weight_at.size();
    std::vector<double> delta(n, 0.0), trial(n, 0.0), gradient(m), curvature(m * m), a(m * m), step(m);
    double error = model_error(delta, k);
    double damping = FIT_DAMPING;
    for (int iteration = 0; iteration < FIT_STEPS && m > 0; iteration++) {
        model_gradient(delta, k, place, m, gradient, curvature, processes);
        const double before = error;
        int accepted = 0;
        for (int tries = 0; tries < 12 && !accepted; tries++) {
            a = curvature;
            for (size_t p = 0; p < m; p++) {
                a[p * m + p] += damping * curvature[p * m + p];
                step[p] = -gradient[p];
            }
            if (solve_symmetric(a, step, m)) {
                for (size_t p = 0; p < m; p++) {
                    const size_t w = weight_at[p];
                    // A weight that indexes a table moves one place at most.
                    const double reach = fit_weights[w].step == 1 ? std::min(reach_scale, 1.0)
                                                                   : fit_weights[w].reach * reach_scale;
                    trial[w] = std::clamp(delta[w] + step[p], -reach, reach);
                }
                const double e = model_error(trial, k);
                if (e < error) {
                    delta = trial;
                    error = e;
                    accepted = 1;
                    damping = std::max(damping / 3, FIT_MIN_DAMPING);
                    continue;
                }
            }
            damping *= 4;
        }
        if (!accepted || before - error < FIT_CONVERGED) break;
    }
    return delta;
}

// ---- reading the positions ----

// Appends the positions of a file to the set given; a blank line after a
// position ends its game. Returns the positions read, or -1.
int read_positions(const char* path, FIT_SET set) {
    FILE* file = open_game_file(path);
    if (file == nullptr) {
        if (errno) print("%.900s: %s\n", path, strerror(errno));
        return -1;
    }
    const size_t first = fit_positions.size();
    const uint32_t first_game = fit_games;
    char line[FIT_LINE_SIZE];
    int count = 0, in_game = 0;
    while (fgets(line, sizeof(line), file)) {
        size_t len = strlen(line);
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r' || line[len - 1] == ' ')) line[--len] = 0;
        if (len == 0) {
            if (in_game) fit_games++;
            in_game = 0;
            continue;
        }
        char* last = strrchr(line, ' ');
        if (last == nullptr) continue;
        const int r = fit_result_of(last + 1);
        if (r < 0) continue;
        *last = 0;
        // A FEN the board cannot take is reported here, once, and left out.
        initialize_board(line);
        if (yarvo_side != EMPTY) continue;
        fit_positions.push_back({uint32_t(fit_fens.size()), fit_games, float(r) / 2, set});
        fit_fens.insert(fit_fens.end(), line, line + strlen(line) + 1);
        in_game = 1;
        count++;
    }
    if (in_game) fit_games++;
    fclose(file);
    if (set == FIT_LEARNED) {
        // Whole games are held out; a file without its games marked is held
        // out by blocks of positions.
        const uint32_t games = fit_games - first_game;
        for (size_t i = first; i < fit_positions.size(); i++) {
            const size_t unit = games > 1 ? fit_positions[i].game - first_game : (i - first) / FIT_HOLD_BLOCK;
            if (unit % FIT_HOLD_EVERY == FIT_HOLD_EVERY - 1) fit_positions[i].set = FIT_HELD_OUT;
        }
    }
    return count;
}

void release_slots() {
    if (fit_slots != nullptr) munmap(fit_slots, fit_slots_size);
    if (fit_terms != nullptr) munmap(fit_terms, fit_terms_size);
    fit_slots = nullptr;
    fit_terms = nullptr;
}

// The terms' run is laid out for the most terms every position could have,
// but only the pages written take memory.
int allocate_slots() {
    fit_slots_size = sizeof(FIT_SLOT) * fit_positions.size();
    fit_terms_size = sizeof(FIT_TERM) * FIT_MAX_TERMS * fit_positions.size();
    void* p = mmap(nullptr, fit_slots_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    void* t = mmap(nullptr, fit_terms_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    fit_slots = p == MAP_FAILED ? nullptr : static_cast<FIT_SLOT*>(p);
    fit_terms = t == MAP_FAILED ? nullptr : static_cast<FIT_TERM*>(t);
    if (fit_slots == nullptr || fit_terms == nullptr) {
        release_slots();
        print("Not enough memory for %i positions.\n", int(fit_positions.size()));
        return 0;
    }
    return 1;
}

std::vector<int16_t> measured_scores() {
    std::vector<int16_t> v(fit_positions.size());
    for (size_t i = 0; i < v.size(); i++) v[i] = fit_slots[i].score;
    return v;
}

void print_change(const char* name, const std::vector<int16_t>& before, double k, FIT_SET set) {
    const FIT_CHANGE c = error_change(before, k, set);
    print("Fit %s: error changed by %.6f, standard error %.6f over %i games\n", name, c.change,
          c.standard_error, c.games);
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
    FIT_DATA data = {out, 0, 0, 0, 0};
    engine_state = ENGINE_ANALYSING;
    for (int g = 1; g <= n; g++) {
        data.result = fit_result_of(pgn_database.games[g - 1].result);
        if (data.result < 0) continue;
        hash_clear();
        data.kept_in_game = 0;
        pgn_load(g, fit_data_func, &data);
        // A blank line ends the game's positions, so that whole games can
        // be held out of the fit.
        if (data.kept_in_game > 0) fprintf(out, "\n");
    }
    engine_state = ENGINE_IDLE;
    fclose(out);
    print("%i games: %u of %u positions kept.\n", n, data.kept, data.seen);
}

void fit_weights_to(const char* path, int passes, int processes, const char* others_path) {
    // The board is set up anew for every position; the game is put back at the end.
    const KEPT_GAME kept;
    fit_positions.clear();
    fit_fens.clear();
    fit_games = 0;
    const int n = read_positions(path, FIT_LEARNED);
    if (n == 0) print("%.900s: no positions found.\n", path);
    if (n <= 0) return;
    const int others = others_path != nullptr ? read_positions(others_path, FIT_OTHERS) : 0;
    if (others_path != nullptr && others == 0) print("%.900s: no positions found.\n", others_path);
    if (others < 0 || !allocate_slots()) return;
    list_weights();
    fit_penalty = FIT_PENALTY * std::min(1.0, FIT_PENALTY_POSITIONS / std::max(positions_in(FIT_LEARNED), 1));

    std::vector<int> start(fit_weights.size()), best(fit_weights.size());
    fit_offset.assign(fit_weights.size(), 0.0);
    for (size_t w = 0; w < fit_weights.size(); w++) start[w] = best[w] = *fit_weights[w].value;

    const int32_t started = get_time();
    int32_t measuring = 0, stepping = 0;
    measure(processes, 1);
    const std::vector<int16_t> scores0 = measured_scores();
    std::vector<int16_t> best_scores = scores0;
    const double k = fit_k();
    const double error0 = measured_error(k, FIT_LEARNED), held0 = measured_error(k, FIT_HELD_OUT);
    const double others0 = measured_error(k, FIT_OTHERS);
    print("Fit: %i positions (%i held out), %i weights, K=%.4f, error %.6f, held-out %.6f", n,
          positions_in(FIT_HELD_OUT), int(fit_weights.size()), k, error0, held0);
    if (others > 0) print(", others %.6f (%i positions)", others0, others);
    print("\n");

    double best_error = error0, best_held = held0, best_others = others0, reach_scale = 1.0;
    uint64_t terms = 0;
    for (int pass = 1; pass <= passes; pass++) {
        for (size_t w = 0; w < fit_weights.size(); w++) {
            set_weight(fit_weights[w], best[w]);
            fit_offset[w] = best[w] - start[w];
        }
        int32_t t = get_time();
        measure(processes, 0);
        measuring += get_time() - t;
        if (pass == 1)
            for (size_t i = 0; i < fit_positions.size(); i++) terms += fit_slots[i].count;
        t = get_time();
        const std::vector<double> delta = descend(k, reach_scale, processes);
        stepping += get_time() - t;
        // The real scores judge the step; one that the linear picture
        // oversold is tried again shorter (scoring alone is cheap) before
        // the pass is given up.
        int changed = 0, better = 0;
        double error = 0, held = 0, other = 0;
        for (int tries = 0; tries < FIT_STEP_TRIES && !better; tries++) {
            const double share = 1.0 / (1 << tries);
            changed = 0;
            for (size_t w = 0; w < fit_weights.size(); w++) {
                const int d = int(std::lround(delta[w] * share));
                if (d != 0) changed++;
                set_weight(fit_weights[w], best[w] + d);
            }
            measure(processes, 1);
            error = measured_error(k, FIT_LEARNED), held = measured_error(k, FIT_HELD_OUT);
            other = measured_error(k, FIT_OTHERS);
            better = error < best_error;
        }
        print("Fit pass %i: %i weights changed, error %.6f, held-out %.6f", pass, changed, error, held);
        if (others > 0) print(", others %.6f", other);
        print("%s\n", better ? "" : " (not kept)");
        if (better) {
            for (size_t w = 0; w < fit_weights.size(); w++) best[w] = *fit_weights[w].value;
            // The linear picture held: the next pass may reach further.
            reach_scale = std::min(reach_scale * FIT_REACH_GROWTH, FIT_MAX_REACH_SCALE);
            best_error = error;
            best_held = held;
            best_others = other;
            best_scores = measured_scores();
        } else {
            // The linear picture reached too far: a shorter reach next time.
            reach_scale /= 2;
            if (reach_scale < 0.1) break;
        }
    }
    keep_piece_values(best, start);
    for (size_t w = 0; w < fit_weights.size(); w++) set_weight(fit_weights[w], best[w]);
    for (size_t i = 0; i < fit_positions.size(); i++) fit_slots[i].score = best_scores[i];
    print("Fit done: error %.6f to %.6f, held-out %.6f to %.6f", error0, best_error, held0, best_held);
    if (others > 0) print(", others %.6f to %.6f", others0, best_others);
    print("\n");
    if (passes > 0) {
        print("Fit measured %.1f terms a position; %.0f s in all, %.0f s measuring the terms, %.0f s stepping\n",
              double(terms) / std::max(n - positions_in(FIT_HELD_OUT), 1), (get_time() - started) / 1000.0,
              measuring / 1000.0, stepping / 1000.0);
        if (positions_in(FIT_HELD_OUT) > 0) print_change("held-out", scores0, k, FIT_HELD_OUT);
        if (others > 0) print_change("others", scores0, k, FIT_OTHERS);
    }
    release_slots();
    // The caches hold scores of the weights tried on the way.
    memset(static_cast<void*>(eval_hash_table), 0, sizeof(EVAL_ENTRY) * eval_hash_size);
    memset(static_cast<void*>(pawn_hash_table), 0, sizeof(PAWN_ENTRY) * pawn_hash_size);
    hash_clear();
    print_params(eval_parameter);
}
