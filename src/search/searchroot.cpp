// The root search: iterative deepening over the list of legal root moves,
// the reports of new best lines, the end-of-search report, and the
// statistics summed over the processors.
#include <unistd.h>

#include <algorithm>

#include "board/board.h"
#include "eval/eval.h"
#include "files/files.h"
#include "frontend/frontend.h"
#include "globals.h"
#include "search/search.h"
#include "smp/smp.h"

ROOT_MOVE root_move_list[MAX_ROOT_MOVES];
int32_t root_move_count = 0;
ROOT_MOVE* next_root_move = root_move_list;
int32_t current_depth = 0;
int32_t root_pv_counter = 0;
VALUE best_score_by_depth[MAX_PLY + 1];
int32_t pv_changes_by_depth[MAX_PLY + 1];
VALUE last_root_score = 0;
MOVE ponder_move = 0;
uint64_t nodes = 0, q_nodes = 0;
int32_t idle_time = 0;

constexpr int32_t MAX_SEARCH_DEPTH = MAX_PLY * PLY;
int32_t multi_pv = 1;
int32_t mate_target = 0;

void init_stats() {
    smp_data->splits = 0;
    smp_data->stops = 0;
    const int32_t now = get_time();
    for (int i = 0; i < process_count; i++) {
        smp_block[i].node_count = 0;
        smp_block[i].qnode_count = 0;
        smp_block[i].idle_total = 0;
        smp_block[i].hash_fills = 0;
#ifdef YARVO_SMP_PROFILE
        smp_block[i].profile = SMP_PROFILE{};
#endif
        if (i != 0) smp_block[i].idle_start = now;
    }
    nodes = q_nodes = 0;
    max_depth_reached = 0;
    fail_high_nodes = fail_high_first = pv_nodes = pv_first = fail_low_nodes = 0;
    hash_probes = hash_hits = hash_cutoffs = hash_entries_full = 0;
    qsearch_hash_probes = qsearch_hash_hits = 0;
    pawn_hash_probes = pawn_hash_hits = 0;
    eval_hash_probes = eval_hash_hits = 0;
    check_extensions_done = one_rep_extensions_done = threat_extensions_done = passed_pawn_extensions_done = 0;
    nodes_until_check = nodes_per_check;
    for (int i = 0; i <= MAX_PLY; i++) {
        best_score_by_depth[i] = -MATE;
        pv_changes_by_depth[i] = 0;
    }
    board.pv[0][0] = 0;
}

void sum_stats() {
    uint64_t n = 0, q = 0, fills = 0;
    int32_t idle = 0;
    const int32_t now = get_time();
    for (int i = 0; i < process_count; i++) {
        n += smp_block[i].node_count;
        q += smp_block[i].qnode_count;
        fills += smp_block[i].hash_fills;
        idle += smp_block[i].idle_total;
        if (smp_block[i].idle_start != 0) idle += now - smp_block[i].idle_start;
    }
    nodes = n;
    q_nodes = q;
    hash_entries_full = fills;
    idle_time = idle;
}

ROOT_MOVE* select_root_move() {
    ROOT_MOVE* const end = root_move_list + root_move_count;
    if (next_root_move >= end) return nullptr;
    ROOT_MOVE* best = next_root_move;
    // The current best move is never displaced by a node count.
    for (ROOT_MOVE* r = best + 1; r < end; r++)
        if (r->pv_counter > best->pv_counter ||
            (r->node_count > best->node_count && best->pv_counter != root_pv_counter))
            best = r;
    if (best != next_root_move) {
        const ROOT_MOVE swapped = *best;
        *best = *next_root_move;
        *next_root_move = swapped;
    }
    return next_root_move++;
}

// The reply to a root move already made, searched by the machine.
// With several processors each such search is a root job of its own, whose
// result alone the master picks up (a root move may be searched more than
// once: again with a wider window).
static int32_t search_root_child(VALUE alpha, VALUE beta) {
    if (process_count > 1) start_root_job();
    search_call(&board.search_stack[0], 0, current_depth - PLY, 1, alpha, beta, board.move_stack, NODE_PV,
                SEARCH_RETURN);
    const int32_t v = search(&board.search_stack[1]);
    if (process_count > 1) end_root_job();
    return v;
}

// The node rate; a search that took no measurable time counts as 1 ms.
static int32_t node_rate(uint64_t total, int32_t ms) {
    return int32_t(total * 1000 / uint64_t(ms > 0 ? ms : 1));
}

// A percentage of a count that may be 0: 0 then, never "nan".
static double percent(double part, double whole) { return whole != 0.0 ? 100.0 * part / whole : 0.0; }

static void print_report() {
    const uint64_t total = nodes + q_nodes;
    const int32_t t = time_used();
    print("search: nodes=%L q=%.1f%% time=%T nps=%i\n", total, percent(double(q_nodes), double(total)), t,
          node_rate(total, t));
    print("        fail highs=%-10L pv nodes=%-10L fail lows=%-10L\n", fail_high_nodes, pv_nodes, fail_low_nodes);
    print("        fh first=%3.1f%%        pv first=%.1f%%\n",
          percent(double(fail_high_first), double(fail_high_nodes)), percent(double(pv_first), double(pv_nodes)));
    print("ext:    check=%i one-rep=%i threat=%i passed-pawn=%i\n", check_extensions_done, one_rep_extensions_done,
          threat_extensions_done, passed_pawn_extensions_done);
    print("hash:   hits=%3.1f%% cutoffs=%3.1f%% full=%3.1f%% pawn=%3.1f%% eval=%3.1f%% qsearch=%3.1f%%\n",
          percent(double(hash_hits), double(hash_probes)), percent(double(hash_cutoffs), double(hash_probes)),
          percent(double(hash_entries_full), 2.0 * double(hash_size)),
          percent(double(pawn_hash_hits), double(pawn_hash_probes)),
          percent(double(eval_hash_hits), double(eval_hash_probes)),
          percent(double(qsearch_hash_hits), double(qsearch_hash_probes)));
    print("smp:    splits=%i stops=%i/%.1f%% nodes: (", smp_data->splits, smp_data->stops,
          percent(double(smp_data->stops), double(smp_data->splits)));
    for (int i = 0; i < process_count; i++)
        print(i == 0 ? "%L" : ", %L", smp_block[i].node_count + smp_block[i].qnode_count);
    print(") idle=%T (%.2f%%)\n", idle_time, percent(double(idle_time), double(t) * double(process_count)));
#ifdef YARVO_SMP_PROFILE
    SMP_PROFILE sum = {};
    for (int i = 0; i < process_count; i++) {
        const SMP_PROFILE& p = smp_block[i].profile;
        sum.asks += p.asks;
        sum.published += p.published;
        sum.published_blocks += p.published_blocks;
        sum.publish_ns += p.publish_ns;
        sum.scans += p.scans;
        sum.no_candidate += p.no_candidate;
        sum.requests += p.requests;
        sum.refused += p.refused;
        sum.request_ns += p.request_ns;
        sum.joins += p.joins;
        sum.join_refused += p.join_refused;
        sum.idle_periods += p.idle_periods;
        sum.splits_made += p.splits_made;
        sum.lock_waits += p.lock_waits;
        sum.lock_wait_ns += p.lock_wait_ns;
        sum.wait_steps += p.wait_steps;
        for (int k = 0; k < 5; k++) sum.refused_by[k] += p.refused_by[k];
        for (int k = 0; k < 10; k++) sum.split_depth[k] += p.split_depth[k];
        sum.lonely_ns += p.lonely_ns;
    }
    print("profile: refused by deeper=%L moved=%L left=%L full=%L idle=%L; lonely_ms=%.1f; split depths",
          sum.refused_by[0], sum.refused_by[1], sum.refused_by[2], sum.refused_by[3], sum.refused_by[4],
          double(sum.lonely_ns) / 1e6);
    for (int k = 0; k < 10; k++) print(" %L", sum.split_depth[k]);
    print("\n");
    print("profile: asks=%L published=%L blocks=%L publish_ms=%.1f scans=%L no_candidate=%L requests=%L "
          "refused=%L request_ms=%.1f joins=%L join_refused=%L idle_periods=%L splits_made=%L lock_waits=%L "
          "lock_ms=%.1f wait_steps=%L\n",
          sum.asks, sum.published, sum.published_blocks, double(sum.publish_ns) / 1e6, sum.scans, sum.no_candidate,
          sum.requests, sum.refused, double(sum.request_ns) / 1e6, sum.joins, sum.join_refused, sum.idle_periods,
          sum.splits_made, sum.lock_waits, double(sum.lock_wait_ns) / 1e6, sum.wait_steps);
#endif
}

static void print_broadcast() {
    const uint64_t total = nodes + q_nodes;
    const int32_t t = time_used();
    print("tellall depth=%i/%i nodes=%L(q=%.1f%%) time=%T nps=%i score=%V pv=%lM\n", current_depth / PLY,
          max_depth_reached, total, percent(double(q_nodes), double(total)), t, node_rate(total, t),
          int32_t(last_root_score), board.pv[0]);
    print("\n");
}

// The first root move of an iteration, made: from the fifth iteration on,
// searched in a window of 25 centipawns around the last iteration's score,
// widened on the side it fails, twice as far each time, until its value lies
// inside (an aspiration window); before, or after a mate score, with the
// open window.
static int32_t search_first_root_move() {
    const int d = current_depth / PLY;
    const int32_t last = best_score_by_depth[d - 1];
    if (d < 5 || last <= -MATE_BOUND || last >= MATE_BOUND) return -search_root_child(-MATE, MATE);
    int32_t delta = 25, low = last - delta, high = last + delta;
    for (;;) {
        const int32_t v = -search_root_child(VALUE(-high), VALUE(-low));
        if (stop_search()) return v;
        if (v <= low && low > -MATE) low = low - delta > -MATE ? low - delta : -MATE;
        else if (v >= high && high < MATE) high = high + delta < MATE ? high + delta : MATE;
        else return v;
        delta *= 2;
    }
}

// A root move searched by the master: the first in its aspiration window
// (search_first_root_move), then with a null window on the best score, again
// with the full window when it beats it.
static int32_t search_root_move(ROOT_MOVE* r, int32_t best) {
    make_move(r->move);
    // The caller's bottom block holds the move that led to the root
    // child, unreduced, as every other block above a node does.
    board.search_stack[0].move = r->move;
    board.search_stack[0].extension = 0;
    int32_t v;
    if (best <= -MATE) {
        v = search_first_root_move();
    } else {
        v = -search_root_child(VALUE(-best - 1), VALUE(-best));
        if (v > best) v = -search_root_child(-MATE, VALUE(-best));
    }
    unmake_move();
    return v;
}

// The best score of the running iteration.
static int32_t iteration_best = -MATE;

// A root move's value is known (`line`: the best line after it): a new best
// one heads the best line and is printed at once.
static void root_move_searched(ROOT_MOVE* r, int32_t v, uint64_t node_count, const MOVE* line) {
    r->score = VALUE(v);
    r->node_count = node_count;
    if (v <= iteration_best) return;
    const int d = current_depth / PLY;
    iteration_best = v;
    r->pv_counter = ++root_pv_counter;
    pv_changes_by_depth[d]++;
    best_score_by_depth[d] = VALUE(v);
    board.pv[0][0] = r->move;
    copy_pv(&board.pv[0][1], line);
    copy_pv(r->pv, board.pv[0]);
    // The line is written from the root position: a master that takes in a
    // shared move's value at a poll may stand in the tree of another move,
    // whose moves are taken back around it.
    MOVE taken[GAME_STACK_SIZE];
    int count = take_back_to(root_entry, taken);
    display_search_line(0, board.pv[0], current_depth, VALUE(v));
    while (count > 0) {
        const int made = make_move(taken[--count]);
        ASSERT(made);
    }
}

// The moves of the shared list being searched: its serial (0: none), its
// entries of the root move list and which of them have their value in.
static uint32_t shared_serial = 0;
static ROOT_MOVE* shared_first = nullptr;
static int shared_count = 0;
static bool shared_seen[MAX_ROOT_MOVES];

void collect_root_results() {
    if (shared_serial == 0) return;
    for (int i = 0; i < shared_count; i++) {
        const ROOT_RESULT& result = smp_data->root.results[i];
        if (shared_seen[i] || __atomic_load_n(&result.serial, __ATOMIC_ACQUIRE) != shared_serial) continue;
        shared_seen[i] = true;
        // Only an exact value can beat the best; a bound is the move's score.
        ROOT_MOVE* r = &shared_first[i];
        if (result.exact) {
            root_move_searched(r, result.value, result.nodes, result.pv);
        } else {
            r->score = VALUE(result.value);
            r->node_count = result.nodes;
        }
    }
}

// With several processors the moves after the first are shared: every
// processor with nothing to do, the master among them, takes the next one,
// searches it with a null window on the best score known and, when it beats
// that score, again with the full window for its value and line. Their
// order is the one select_root_move would have searched them in.
static void share_root_moves() {
    ROOT_MOVE* const first = next_root_move;
    int count = 0;
    while (select_root_move() != nullptr) count++;
    MOVE moves[MAX_ROOT_MOVES];
    for (int i = 0; i < count; i++) {
        moves[i] = first[i].move;
        shared_seen[i] = false;
    }
    shared_first = first;
    shared_count = count;
    shared_serial = root_share(moves, count, current_depth, iteration_best);
    root_wait_for_moves();
    root_close();
    collect_root_results();
    // The helpers' nodes on a move may have been counted after its value.
    for (int i = 0; i < count; i++)
        if (shared_seen[i]) first[i].node_count = smp_data->root.results[i].nodes;
    shared_serial = 0;
}

// A UCI GUI is told which root move is searched once a search has run a second.
static void announce_root_move(const ROOT_MOVE* r) {
    if (protocol == PROTOCOL_UCI && time_used() >= 1000)
        print("info currmove %M currmovenumber %i\n", r->move, int(r - root_move_list) + 1);
}

// MultiPV: which root moves of the running iteration have an exact score
// (and their own line in their pv), by their place in the root move list.
// Only moves not yet searched trade places there, so a place holds.
static bool multi_pv_exact[MAX_ROOT_MOVES];

// The n-th best exact score of the iteration so far; -MATE while fewer than
// n moves have one.
static int32_t nth_best_exact(int n) {
    int32_t best[MAX_MULTI_PV];
    int count = 0;
    for (const ROOT_MOVE* r = root_move_list; r < next_root_move; r++) {
        if (!multi_pv_exact[r - root_move_list]) continue;
        int i = count < n ? count++ : n;
        if (i == n && r->score <= best[n - 1]) continue;
        if (i == n) i = n - 1;
        while (i > 0 && best[i - 1] < r->score) {
            best[i] = best[i - 1];
            i--;
        }
        best[i] = r->score;
    }
    return count < n ? -MATE : best[n - 1];
}

// One iteration with MultiPV: each root move is searched with a null window
// on the n-th best exact score so far, and again with the full window above
// it when it beats it, so that the n best moves all come out exact. The
// moves are searched in turn; the other processors help through split points.
static int32_t search_iteration_multi_pv() {
    iteration_best = -MATE;
    next_root_move = root_move_list;
    for (int i = 0; i < root_move_count; i++) multi_pv_exact[i] = false;
    while (ROOT_MOVE* r = select_root_move()) {
        const uint64_t before = nodes + q_nodes;
        const int32_t bound = nth_best_exact(multi_pv);
        announce_root_move(r);
        const int32_t v = search_root_move(r, bound);
        if (stop_search()) break;
        sum_stats();
        if (v > bound) {
            multi_pv_exact[r - root_move_list] = true;
            r->pv[0] = r->move;
            copy_pv(&r->pv[1], board.pv[1]);
        }
        root_move_searched(r, v, nodes + q_nodes - before, board.pv[1]);
    }
    return iteration_best;
}

// The iteration's n best moves for a UCI GUI, best first, each on a line
// of its own; an iteration stopped before any move had a score shows the
// best line as a single one does.
static void display_multi_pv(int32_t best) {
    const ROOT_MOVE* order[MAX_ROOT_MOVES];
    int n = 0;
    for (const ROOT_MOVE* r = root_move_list; r < next_root_move; r++)
        if (multi_pv_exact[r - root_move_list]) order[n++] = r;
    if (n == 0) {
        display_search_line(1, board.pv[0], current_depth, VALUE(best));
        return;
    }
    // The best move first, as its pv_counter, the highest, says on a tie.
    std::stable_sort(order, order + n, [](const ROOT_MOVE* a, const ROOT_MOVE* b) {
        return a->score != b->score ? a->score > b->score : a->pv_counter > b->pv_counter;
    });
    for (int k = 0; k < n && k < multi_pv; k++) display_uci_line(k + 1, order[k]->pv, current_depth, order[k]->score);
    search_line_owed = 0;
}

// One iteration over the root moves; the best score found (-MATE if no
// move was finished before a stop).
static int32_t search_iteration() {
    if (protocol == PROTOCOL_UCI && multi_pv > 1) return search_iteration_multi_pv();
    iteration_best = -MATE;
    next_root_move = root_move_list;
    while (ROOT_MOVE* r = select_root_move()) {
        const uint64_t before = nodes + q_nodes;
        announce_root_move(r);
        const int32_t v = search_root_move(r, iteration_best);
        if (stop_search()) break;
        sum_stats();
        root_move_searched(r, v, nodes + q_nodes - before, board.pv[1]);
        if (process_count > 1 && next_root_move < root_move_list + root_move_count) {
            share_root_moves();
            break;
        }
    }
    return iteration_best;
}

// The reply the best line expects: its second move. A line may end at its
// first move when the position after it was answered from the transposition
// table, as it often is in the first iterations after a move the last search
// foresaw; the reply the table holds for that position (the one the printed
// line goes on with) is then the one to expect.
MOVE expected_reply() {
    const MOVE best = bare_move(board.pv[0][0]);
    if (best == 0) return 0;
    if (board.pv[0][1] != 0) return bare_move(board.pv[0][1]);
    if (!move_is_valid(best) || !make_move(best)) return 0;
    MOVE reply = bare_move(hash_move_for_position());
    if (reply != 0 && !(move_is_valid(reply) && is_legal(reply))) reply = 0;
    unmake_move();
    return reply;
}

// A search stopped before it finished any root move still answers with a
// legal move: the one the root searches first, or the table's move for the
// position when it has one.
static void keep_a_root_move() {
    if (board.pv[0][0] != 0 || root_move_count == 0) return;
    MOVE move = root_move_list[0].move;
    const MOVE hashed = bare_move(hash_move_for_position());
    for (int i = 0; hashed != 0 && i < root_move_count; i++)
        if (bare_move(root_move_list[i].move) == hashed) move = root_move_list[i].move;
    board.pv[0][0] = move;
    board.pv[0][1] = 0;
}

// The line a UCI search ends on, when the GUI has not seen it yet: the depth
// whose score it has, or, before any move of the first iteration was
// finished, the position's static score with the move it answers.
static void report_last_line(int depth) {
    VALUE score = last_root_score;
    if (score == -MATE) {
        score = evaluate(&board.eval_info[0]);
        depth = 0;
    }
    display_search_line(2, board.pv[0], depth * PLY, score);
}

int search_running = 0;

static void search_root_position();

// What the iteration just ended settles for a UCI search: the mate `go mate`
// asked for (MATE_ASKED_FOR), or, for a search without end, a mate proven
// (MATE_PROVEN: its distance within the depth searched, so deeper iterations
// only find it again); 0 when the search goes on.
enum { MATE_PROVEN = 1, MATE_ASKED_FOR = 2 };
static int search_settled(int32_t best) {
    const int32_t plies = best > MATE_BOUND ? MATE - best : best < -MATE_BOUND ? MATE + best : 0;
    if (plies == 0) return 0;
    if (mate_target > 0) return best > MATE_BOUND && (plies + 1) / 2 <= mate_target ? MATE_ASKED_FOR : 0;
    return engine_state == ENGINE_UCI_UNBOUNDED && plies <= current_depth / PLY ? MATE_PROVEN : 0;
}

void search_root() {
    search_running = 1;
    search_root_position();
    search_running = 0;
    apply_pending_resizes();
    apply_pending_processor_count();
}

static void search_root_position() {
    refresh_pool();
    smp_block[board.id].idle = 0;
    init_stats();
    root_pv_counter = 0;
    root_entry = board.game_entry;
    if (engine_state != ENGINE_PONDERING) ponder_move = 0;
    // The book answers for the engine's own moves and test positions, never
    // while pondering or analysing.
    if (use_book && engine_state != ENGINE_PONDERING && engine_state != ENGINE_ANALYSING &&
        engine_state != ENGINE_UCI_UNBOUNDED && book_probe()) {
        if (protocol == PROTOCOL_UCI) {
            start_time();
            last_root_score = -MATE;
            report_last_line(0);
        }
        return;
    }

    start_time();
    set_time_limit();
    start_child_processors();
    smp_data->result_ready = 0;
    search_line_owed = 1;
    int mate_found = 0;
    if (post && protocol != PROTOCOL_UCI) print("Depth          Time     Score   PV (nodes)\n");

    // One pass per ply of depth. A depth limit (sd, go depth, the benchmark)
    // ends the search here, at the top of the pass beyond it: the clock's
    // time_is_up, which stop_search asks, answers that the time is up once
    // current_depth exceeds max_depth.
    for (current_depth = PLY;; current_depth += PLY) {
        if (stop_search()) break;
        const int32_t best = search_iteration();
        if (smp_pool_lost()) {
            // A child processor has gone: the iteration is searched again
            // on a pool made anew.
            start_child_processors();
            smp_data->result_ready = 0;
            current_depth -= PLY;
            continue;
        }
        sum_stats();
        if (protocol == PROTOCOL_UCI && multi_pv > 1) display_multi_pv(best);
        else display_search_line(1, board.pv[0], current_depth, VALUE(best));
        if (stop_search() || current_depth >= MAX_SEARCH_DEPTH) break;
        if (engine_state == ENGINE_TESTING && check_solutions(board.pv[0][0], current_depth)) break;
        if (protocol == PROTOCOL_UCI && (mate_found = search_settled(best)) != 0) break;
    }
    // An endless UCI search waits for its stop even after its last iteration
    // (or a mate proven, which deeper iterations cannot better), unless it was
    // asked for the mate it found. It looks at the input every millisecond
    // instead of spinning a core.
    while (engine_state == ENGINE_UCI_UNBOUNDED && mate_found != MATE_ASKED_FOR && !stop_search()) usleep(1000);
    keep_a_root_move();

    int d = current_depth / PLY;
    last_root_score = best_score_by_depth[d];
    if (last_root_score == -MATE && d > 0) last_root_score = best_score_by_depth[--d];
    if (protocol == PROTOCOL_UCI && search_line_owed) report_last_line(d);

    stop_child_processors();
    sum_stats();
    if (protocol != PROTOCOL_XBOARD && protocol != PROTOCOL_UCI && post) print_report();
    else if (ics_mode) print_broadcast();
    if (engine_state == ENGINE_THINKING) ponder_move = expected_reply();
    search_age = (search_age + 1) & 255;
}
