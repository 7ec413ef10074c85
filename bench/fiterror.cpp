// Where the evaluation misjudges game results: the residual (result minus the
// logistic of the static score, both from the side a row is about) of a
// positions file, broken down by the material imbalance, the phase, the score,
// the pieces on, the attackers of the king's zone, the passed pawns and the
// pieces the side to move has under attack. A row whose mean residual stands
// well away from 0 (many standard errors) points to a term the evaluation
// lacks or weighs wrongly: positive means that side does better than it is
// scored.
//   fiterror positions.txt K [weights.ini] [min_count]
// K is the fit's scale (`fit positions.txt 0` prints it); the weights file,
// evalparam lines, is run first. Rows with fewer than min_count positions
// (default 200) are left out.
//   fiterror --compare positions.txt K a.ini b.ini
// prints instead the error of the positions with the weights of a.ini and of
// b.ini (each file run on the built-in weights), and the change with its
// standard error, counted over the games (blank lines end a game's
// positions, as fitdata writes them) since a game's positions share its
// result.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "smp/smp.h"

namespace {

struct ROW {
    double n = 0, residual = 0, residual2 = 0, score = 0, error = 0;
    void add(double r, double s, double e) {
        n++;
        residual += r;
        residual2 += r * r;
        score += s;
        error += e;
    }
};

using TABLE = std::map<std::string, ROW>;
std::map<std::string, TABLE> tables;
double total_error = 0, total_n = 0;

double expected(double score, double k) { return 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0)); }

int count(int piece, int colour) { return pop_count(board.piece_bb[piece] & board.color_bb[colour]); }

// The material difference, from the side with more by nominal values (queen
// 9, rook 5, minor 3, pawn 1; ties go to the side with the heavier extra
// piece, then to White): its extra pieces and pawns, and the other side's.
std::string material_key(int* side) {
    static const char* const names[] = {"P", "N", "B", "R", "Q"};
    static const int nominal[] = {1, 3, 3, 5, 9};
    int d[5], sum = 0;
    for (int p = PAWN; p <= QUEEN; p++) {
        d[p] = count(p, WHITE) - count(p, BLACK);
        sum += nominal[p] * d[p];
    }
    *side = WHITE;
    if (sum < 0) *side = BLACK;
    if (sum == 0)
        for (int p = QUEEN; p >= PAWN; p--)
            if (d[p] != 0) {
                *side = d[p] > 0 ? WHITE : BLACK;
                break;
            }
    std::string plus, minus;
    for (int p = QUEEN; p >= PAWN; p--) {
        const int v = *side == WHITE ? d[p] : -d[p];
        const int a = std::min(std::abs(v), p == PAWN ? 4 : 3);
        std::string& s = v > 0 ? plus : minus;
        for (int i = 0; i < a; i++) s += names[p];
        if (p == PAWN && std::abs(v) > 4) s += "+";
    }
    if (plus.empty() && minus.empty()) return "equal";
    return (plus.empty() ? "-" : plus) + " v " + (minus.empty() ? "-" : minus);
}

// Enemy pieces (not pawns) that attack a square next to the king or its own.
int zone_attackers(int c, int* queen) {
    const int d = c ^ 1;
    const BITBOARD zone = king_moves_bb[board.king_square[c]] | mask_bb[board.king_square[c]];
    int n = 0;
    *queen = 0;
    for (int p = KNIGHT; p <= QUEEN; p++)
        for (BITBOARD b = board.piece_bb[p] & board.color_bb[d]; b; b &= b - 1) {
            const int s = first_square(b);
            BITBOARD a = p == KNIGHT ? knight_moves_bb[s]
                       : p == BISHOP ? bishop_attacks(s, board.occupied_bb)
                       : p == ROOK ? rook_attacks(s, board.occupied_bb)
                       : bishop_attacks(s, board.occupied_bb) | rook_attacks(s, board.occupied_bb);
            if (a & zone) {
                n++;
                if (p == QUEEN) *queen = 1;
            }
        }
    return n;
}

int pawn_shield(int c) {
    const int k = board.king_square[c];
    const BITBOARD front = shift_forward(king_moves_bb[k] | mask_bb[k], c);
    return pop_count((front | shift_forward(front, c)) & board.piece_bb[PAWN] & board.color_bb[c]);
}

// Passed pawns of a colour and the relative rank of its most advanced one.
int passed_pawns(int c, int* best_rank) {
    const BITBOARD own = board.piece_bb[PAWN] & board.color_bb[c];
    const BITBOARD enemy = board.piece_bb[PAWN] & board.color_bb[c ^ 1];
    int n = 0;
    *best_rank = 0;
    for (BITBOARD b = own; b; b &= b - 1) {
        const int s = first_square(b);
        BITBOARD ahead = smear_forward[c](shift_forward(mask_bb[s], c));
        ahead |= shift_west(ahead) | shift_east(ahead);
        if (ahead & enemy) continue;
        n++;
        *best_rank = std::max(*best_rank, relative_rank(s, c));
    }
    return n;
}

// Pieces of colour c attacked by a lesser enemy piece, or attacked and not defended.
int threatened(int c) {
    const int d = c ^ 1;
    int n = 0;
    for (int p = PAWN; p <= QUEEN; p++)
        for (BITBOARD b = board.piece_bb[p] & board.color_bb[c]; b; b &= b - 1) {
            const int s = first_square(b);
            const BITBOARD attackers = attack_squares(s, d);
            if (!attackers) continue;
            int least = KING;
            for (BITBOARD a = attackers; a; a &= a - 1) least = std::min(least, int(board.piece[first_square(a)]));
            if (least < p || !attack_squares(s, c)) n++;
        }
    return n;
}

void add(const std::string& table, const std::string& key, int side, double white_residual, double white_score,
         double e) {
    const double sign = side == WHITE ? 1 : -1;
    tables[table][key].add(sign * white_residual, sign * white_score, e);
}

std::string text(const char* format, int a, int b = 0, int c = 0) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

void classify(double result, double k) {
    EVAL_INFO info;
    const VALUE v = evaluate(&info);
    const double s = board.side_tm == WHITE ? v : -v;
    const double r = result - expected(s, k);
    const double e = r * r;
    total_error += e;
    total_n++;
    int side;
    const std::string material = material_key(&side);
    add("material", material, side, r, s, e);
    static const int nominal[] = {1, 3, 3, 5, 9};
    int lead = 0;
    for (int p = PAWN; p <= QUEEN; p++) lead += nominal[p] * (count(p, side) - count(p, side ^ 1));
    if (lead > 0) {
        char key[64];
        snprintf(key, sizeof key, "lead %s, %d%s pawns", lead <= 1 ? "1" : lead <= 2 ? "2" : lead <= 4 ? "3-4" : "5+",
                 std::min(count(PAWN, side), 4), count(PAWN, side) >= 4 ? "+" : "");
        add("lead in material (pawns), by the pawns of the side ahead", key, side, r, s, e);
    }
    add("phase", text("%3d-%3d", info.phase / 16 * 16, info.phase / 16 * 16 + 15), WHITE, r, s, e);
    const int bucket = std::min(int(std::fabs(s)) / 50, 12) * 50;
    add("score (from the side ahead)", text(bucket < 600 ? "%4d-%4d" : "%4d+", bucket, bucket + 49), s >= 0 ? WHITE : BLACK,
        r, s, e);
    const int pieces = board.piece_count[WHITE] + board.piece_count[BLACK] - 2;
    add("pieces besides kings and pawns", text("%2d", pieces), WHITE, r, s, e);
    for (int c = WHITE; c <= BLACK; c++) {
        int queen;
        const int n = std::min(zone_attackers(c, &queen), 4);
        // Rows about the side attacked: its residual, so negative means
        // the attack is worth more than it is scored.
        add("attackers of the king zone (side attacked; queen among them)",
            text("%d", n) + (queen ? " +Q" : "") + text(" shield %d", std::min(pawn_shield(c), 3)), c, r, s, e);
        int rank;
        const int passed = std::min(passed_pawns(c, &rank), 3);
        if (passed) add("passed pawns of a side (count, best relative rank)", text("%d rank %d", passed, rank + 1), c, r, s, e);
    }
    const int stm = board.side_tm;
    const int t = std::min(threatened(stm), 3), u = std::min(threatened(stm ^ 1), 3);
    add("pieces threatened (side to move, other side)", text("%d %d", t, u), stm, r, s, e);
    const int pair_w = count(BISHOP, WHITE) >= 2, pair_b = count(BISHOP, BLACK) >= 2;
    if (pair_w != pair_b)
        add("bishop pair of one side, by phase", text("%3d-%3d", info.phase / 32 * 32, info.phase / 32 * 32 + 31),
            pair_w ? WHITE : BLACK, r, s, e);
    if (count(BISHOP, WHITE) == 1 && count(BISHOP, BLACK) == 1
        && !!(board.piece_bb[BISHOP] & board.color_bb[WHITE] & LIGHT_SQUARES_BB)
               != !!(board.piece_bb[BISHOP] & board.color_bb[BLACK] & LIGHT_SQUARES_BB)) {
        add("opposite-coloured bishops (material)", material, side, r, s, e);
    }
}

void print_tables(int min_count) {
    printf("%.0f positions, mean squared error %.6f\n", total_n, total_error / std::max(total_n, 1.0));
    for (const auto& [name, table] : tables) {
        printf("\n%s\n  %-22s %9s %9s %8s %6s %8s %9s\n", name.c_str(), "row", "positions", "residual", "(s.e.)",
               "z", "score", "error");
        for (const auto& [key, row] : table) {
            if (row.n < min_count) continue;
            const double mean = row.residual / row.n;
            const double sd = std::sqrt(std::max(row.residual2 / row.n - mean * mean, 0.0));
            const double se = sd / std::sqrt(row.n);
            printf("  %-22s %9.0f %+9.4f %8.4f %+6.1f %8.0f %9.6f\n", key.c_str(), row.n, mean, se,
                   se > 0 ? mean / se : 0, row.score / row.n, row.error / row.n);
        }
    }
}

void run_weights(const char* path) {
    FILE* f = fopen(path, "r");
    char line[INPUT_BUFFER_SIZE];
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr) command(line);
    if (f) fclose(f);
}

struct POSITION_LINE {
    std::string fen;
    double result;
    int game;
};

std::vector<POSITION_LINE> read_lines(const char* path) {
    std::vector<POSITION_LINE> lines;
    FILE* f = fopen(path, "r");
    if (f == nullptr) {
        perror(path);
        exit(1);
    }
    char line[256];
    int game = 0, in_game = 0;
    while (fgets(line, sizeof line, f) != nullptr) {
        char* end = line + strlen(line);
        while (end > line && (end[-1] == '\n' || end[-1] == ' ' || end[-1] == '\r')) *--end = 0;
        if (end == line) {
            game += in_game;
            in_game = 0;
            continue;
        }
        char* last = strrchr(line, ' ');
        if (last == nullptr) continue;
        const double result = !strcmp(last + 1, "1-0") ? 1.0 : !strcmp(last + 1, "0-1") ? 0.0
                            : !strcmp(last + 1, "1/2-1/2") ? 0.5 : -1;
        if (result < 0) continue;
        *last = 0;
        lines.push_back({line, result, game});
        in_game = 1;
    }
    fclose(f);
    return lines;
}

std::vector<double> errors_with(const std::vector<POSITION_LINE>& lines, const char* weights, double k) {
    run_weights(weights);
    std::vector<double> e;
    for (const POSITION_LINE& p : lines) {
        initialize_board(p.fen.c_str());
        // Neither cache may answer with a score of other weights.
        eval_hash_table[key_index(eval_hash_index, board.hashkey, eval_hash_size)].hashkey = ~board.hashkey;
        pawn_hash_table[key_index(pawn_hash_index, board.pawn_entry.pawn_hashkey, pawn_hash_size)].pawn_hashkey = 0;
        EVAL_INFO info;
        const VALUE v = evaluate(&info);
        const double r = p.result - expected(board.side_tm == WHITE ? v : -v, k);
        e.push_back(r * r);
    }
    return e;
}

int compare(const char* positions, double k, const char* a, const char* b) {
    const std::vector<POSITION_LINE> lines = read_lines(positions);
    if (lines.empty()) return 1;
    const std::vector<double> ea = errors_with(lines, a, k), eb = errors_with(lines, b, k);
    const int games = lines.back().game + 1;
    std::vector<double> sum(size_t(games), 0.0), count(size_t(games), 0.0);
    double total_a = 0, total_b = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        sum[size_t(lines[i].game)] += eb[i] - ea[i];
        count[size_t(lines[i].game)]++;
        total_a += ea[i];
        total_b += eb[i];
    }
    const double n = double(lines.size()), mean = (total_b - total_a) / n;
    double spread = 0;
    int used = 0;
    for (int g = 0; g < games; g++) {
        if (count[size_t(g)] == 0) continue;
        const double d = sum[size_t(g)] - mean * count[size_t(g)];
        spread += d * d;
        used++;
    }
    const double se = used > 1 ? std::sqrt(spread * used / (used - 1)) / n : 0;
    printf("%.0f positions of %d games, K=%.4f: error %.6f with %s, %.6f with %s, change %+.6f (standard error %.6f)\n",
           n, used, k, total_a / n, a, total_b / n, b, mean, se);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && !strcmp(argv[1], "--compare")) {
        char positions[PATH_MAX], a[PATH_MAX], b[PATH_MAX];
        if (realpath(argv[2], positions) == nullptr || realpath(argv[4], a) == nullptr
            || realpath(argv[5], b) == nullptr) {
            perror("fiterror");
            return 1;
        }
        char dir[] = "/tmp/yarvo_fiterror_XXXXXX";
        if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
        initialize_program(1);
        return compare(positions, atof(argv[3]), a, b);
    }
    if (argc < 3) {
        fprintf(stderr, "usage: fiterror positions.txt K [weights.ini] [min_count]\n");
        return 1;
    }
    char positions[PATH_MAX], weights[PATH_MAX];
    if (realpath(argv[1], positions) == nullptr || (argc > 3 && realpath(argv[3], weights) == nullptr)) {
        perror("fiterror");
        return 1;
    }
    const double k = atof(argv[2]);
    const int min_count = argc > 4 ? atoi(argv[4]) : 200;
    char dir[] = "/tmp/yarvo_fiterror_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
        perror("fiterror: temporary directory");
        return 1;
    }
    initialize_program(1);
    if (argc > 3) run_weights(weights);
    FILE* f = fopen(positions, "r");
    if (f == nullptr) {
        perror(positions);
        return 1;
    }
    char line[256];
    while (fgets(line, sizeof line, f) != nullptr) {
        char* end = line + strlen(line);
        while (end > line && (end[-1] == '\n' || end[-1] == ' ' || end[-1] == '\r')) *--end = 0;
        char* last = strrchr(line, ' ');
        if (last == nullptr) continue;
        const double result = !strcmp(last + 1, "1-0") ? 1.0 : !strcmp(last + 1, "0-1") ? 0.0
                            : !strcmp(last + 1, "1/2-1/2") ? 0.5 : -1;
        if (result < 0) continue;
        *last = 0;
        initialize_board(line);
        classify(result, k);
    }
    fclose(f);
    print_tables(min_count);
    return 0;
}
