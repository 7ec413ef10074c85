// Split points: nodes whose remaining moves several processors share. The
// owner copies its search state into a record of the pool, idle processors
// copy it out and join, every processor takes its next move at the node from
// the shared list, and the last one to leave carries on with the node.
#include <algorithm>
#include <cstring>

#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"

namespace {

inline int me() { return board.id; }

// The stack depth of the processor's split stacks (0: none).
inline int split_depth() { return int(board.split_point - board.split_point_stack); }

// This processor's block at the position the split point's node has in the image.
inline SEARCH_BLOCK* own_block(const SPLIT_POINT* sp) {
    return board.search_stack + (sp->block - sp->image.search_stack);
}

// Position of the split point with `serial` on this processor's stack, 0 if none.
int find_on_stack(int32_t serial) {
    for (int i = split_depth(); i >= 1; i--)
        if (board.split_point_stack[i]->serial == serial) return i;
    return 0;
}

void copy_line(MOVE* dst, const MOVE* src) {
    for (int i = 0; i < MAX_PLY; i++)
        if ((dst[i] = src[i]) == 0) return;
    dst[MAX_PLY - 1] = 0;
}

// Copies search blocks `count` from one board's stack to another's, moving
// the list pointers from one move stack to the other.
void copy_blocks(SEARCH_BLOCK* dst, MOVE* dst_moves, const SEARCH_BLOCK* src, MOVE* src_moves, int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = src[i];
        dst[i].first_move = dst_moves + (src[i].first_move - src_moves);
        dst[i].next_move = dst_moves + (src[i].next_move - src_moves);
        dst[i].last_move = dst_moves + (src[i].last_move - src_moves);
    }
}

// The processor has no node left: back to the root position, idle.
SEARCH_BLOCK* become_idle(SEARCH_BLOCK* block) {
    while (board.game_entry > root_entry) unmake_move();
    // The tree it worked in is the others' to finish.
    leave_root_task();
    smp_block[me()].idle_start = get_time();
    SMP_PROFILE_ADD(idle_periods, 1);
    block->rp = SEARCH_WAIT;
    return block;
}

// The one processor still working at a split point, -1 if none.
int remaining_processor(const SPLIT_POINT* sp) {
    for (int c = 0; c < MAX_PROCESSORS; c++)
        if (sp->working[c]) return c;
    return -1;
}

// Leaves this processor's split points from the top down. A split point where
// it is the only one left is dissolved and the processor continues with its
// own block, unless `all` asks it to leave everything (a stop); when none is
// left the processor becomes idle.
SEARCH_BLOCK* leave(SEARCH_BLOCK* block, bool all) {
    while (split_depth() > 0) {
        SPLIT_POINT* sp = *board.split_point;
        lock(&sp->lock);
        sp->closed = 1;
        if (sp->count <= 1) {
            const int32_t serial = sp->serial;
            unlock(&sp->lock);
            block = unsplit(block, serial);
            if (!all) return block;
            continue;
        }
        board.split_point--;
        board.split_ply--;
        sp->count = sp->count - 1;
        sp->working[me()] = 0;
        if (sp->count == 1) {
            const int c = remaining_processor(sp);
            if (c >= 0) smp_message(c, MESSAGE_UNSPLIT, sp->serial);
        }
        unlock(&sp->lock);
    }
    return become_idle(block);
}

// The moves nobody has taken yet stay with a dissolved split point's node:
// the processor now searches them alone. They go back into the block's own
// list, which always has room for them once the list has been generated; the
// processor may be deep below the node, so nothing is written past the list.
// A block that never saw the generated list generates it again itself: the
// moves others searched are searched once more, none is lost.
void keep_untaken_moves(SEARCH_BLOCK* b, const SPLIT_POINT* sp) {
    const int32_t state = sp->block->select_state;
    if (state < SELECT_PICK) {
        b->select_state = state;
        return;
    }
    int n = 0;
    while (sp->moves[n]) n++;
    if (b->select_state == SELECT_PICK || n <= b->last_move - b->next_move) {
        if (n > b->last_move - b->next_move) n = int(b->last_move - b->next_move);
        for (int i = 0; i < n; i++) b->next_move[i] = sp->moves[i];
        b->last_move = b->next_move + n;
        b->select_state = SELECT_PICK;
    }
}

#ifdef YARVO_CHECK_SPLITS
// The moves of a list, without their ordering scores, owed by the split point.
void owe_moves(SPLIT_POINT* sp, const MOVE* first, const MOVE* last) {
    for (const MOVE* m = first; m < last && sp->owed_count < 2 * 256; m++) sp->owed[sp->owed_count++] = bare_move(*m);
}

// A split point being dissolved: every move owed was handed out exactly
// once or is still in the shared list, and nothing else was.
void check_moves_accounted(SPLIT_POINT* sp) {
    MOVE seen[4 * 256];
    int n = 0;
    for (int i = 0; i < sp->taken_count; i++) seen[n++] = sp->taken[i];
    for (const MOVE* m = sp->moves; *m && n < 4 * 256; m++) seen[n++] = bare_move(*m);
    std::sort(seen, seen + n);
    std::sort(sp->owed, sp->owed + sp->owed_count);
    int same = n == sp->owed_count;
    for (int i = 0; same && i < n; i++) same = seen[i] == sp->owed[i];
    ASSERT(same);
}
#endif

}  // namespace

#ifdef YARVO_CHECK_SPLITS
void split_check_selection(const SEARCH_BLOCK* block, int32_t state, MOVE move) {
    SPLIT_POINT* sp = *board.split_point;
    if (state < SELECT_PICK) {
        // The list was generated just now: the selected move heads it.
        if (block->select_state == SELECT_PICK) owe_moves(sp, move != 0 ? block->next_move - 1 : block->next_move, block->last_move);
        else if (move != 0) owe_moves(sp, &move, &move + 1);
    }
    if (move != 0 && sp->taken_count < 2 * 256) sp->taken[sp->taken_count++] = bare_move(move);
}
#endif

void smp_copy_to(SPLIT_POINT* sp, GAME_ENTRY* entry, SEARCH_BLOCK* node) {
    MOVE* p = sp->path;
    for (GAME_ENTRY* e = root_entry; e < entry; e++) *p++ = e->move;
    sp->path_end = p;

    BOARD& image = sp->image;
    const int ply = node->ply;
    memcpy(image.eval_info, board.eval_info, sizeof(EVAL_INFO) * size_t(ply + 1));
    memcpy(image.move_stack, board.move_stack, sizeof(MOVE) * size_t(node->last_move - board.move_stack));
    memcpy(image.threat_move, board.threat_move, sizeof(board.threat_move));
    // Row 0 is the root search's best line, the master's own: it is neither
    // handed out nor taken over.
    for (int i = 1; i <= ply; i++) copy_line(image.pv[i], board.pv[i]);
    const int blocks = int(node - board.search_stack);
    copy_blocks(&image.search_stack[1], image.move_stack, &board.search_stack[1], board.move_stack, blocks);
    const int depth = split_depth();
    memcpy(image.split_ply_stack, board.split_ply_stack, sizeof(int32_t) * size_t(depth + 1));
    memcpy(image.split_point_stack, board.split_point_stack, sizeof(SPLIT_POINT*) * size_t(depth + 1));
    image.split_ply = image.split_ply_stack + depth;
    image.split_point = image.split_point_stack + depth;
}

void smp_copy_from(SPLIT_POINT* sp, SEARCH_BLOCK* image_block) {
    for (const MOVE* m = sp->path; m < sp->path_end; m++) {
        const int made = make_move(*m);
        ASSERT(made);
    }
    const BOARD& image = sp->image;
    const int ply = image_block->ply;
    memcpy(board.eval_info, image.eval_info, sizeof(EVAL_INFO) * size_t(ply + 1));
    memcpy(board.move_stack, image.move_stack, sizeof(MOVE) * size_t(image_block->last_move - image.move_stack));
    memcpy(board.threat_move, image.threat_move, sizeof(board.threat_move));
    for (int i = 1; i <= ply; i++) copy_line(board.pv[i], image.pv[i]);
    const int blocks = int(image_block - image.search_stack);
    copy_blocks(&board.search_stack[1], board.move_stack, &image.search_stack[1], sp->image.move_stack, blocks);
    const int depth = int(image.split_point - image.split_point_stack);
    memcpy(board.split_ply_stack, image.split_ply_stack, sizeof(int32_t) * size_t(depth + 1));
    memcpy(board.split_point_stack, image.split_point_stack, sizeof(SPLIT_POINT*) * size_t(depth + 1));
    board.split_ply = board.split_ply_stack + depth;
    board.split_point = board.split_point_stack + depth;
}

int32_t split(SEARCH_BLOCK* block, int32_t ply, int32_t id) {
    if (*board.split_ply > ply) {
        SMP_PROFILE_ADD(refused_by[0], 1);
        return -1;
    }
    if (*board.split_ply == ply) return int32_t(*board.split_point - split_point);
    if (block->ply < ply) {
        SMP_PROFILE_ADD(refused_by[1], 1);
        return -1;
    }

    lock(&smp_data->smp_lock);
    if (smp_data->split_count >= MAX_SPLIT_POINTS || split_depth() >= MAX_PLY - 1) {
        unlock(&smp_data->smp_lock);
        SMP_PROFILE_ADD(refused_by[3], 1);
        return -1;
    }
    int number = 0;
    while (number < MAX_SPLIT_POINTS && split_point[number].active) number++;
    ASSERT(number != MAX_SPLIT_POINTS);
    ASSERT(ply > 0 && ply < MAX_PLY);

    // Walk down to the node over the blocks at its ply and deeper; each one
    // whose move is on the board takes the game entry back by one (a block
    // just joined at a split point has none made, whatever its state).
    SEARCH_BLOCK* sb = block;
    GAME_ENTRY* entry = board.game_entry;
    SEARCH_BLOCK* node = sb;
    while (sb > board.search_stack && sb->ply >= ply) {
        if (sb->move_made) entry--;
        node = sb;
        sb--;
    }
    ASSERT(node->ply == ply);
    if ((node->id & 0x1ffffff) != (id & 0x1ffffff)) {
        unlock(&smp_data->smp_lock);
        SMP_PROFILE_ADD(refused_by[2], 1);
        return -1;
    }
    SMP_PROFILE_ADD(split_depth[node->depth / PLY > 9 ? 9 : node->depth / PLY], 1);

    SPLIT_POINT* sp = &split_point[number];
    lock(&sp->lock);
    sp->serial = smp_data->split_serial++;
    *++board.split_ply = ply;
    *++board.split_point = sp;
    smp_copy_to(sp, entry, node);
    sp->block = sp->image.search_stack + (node - board.search_stack);
    sp->block->rp = SEARCH_JOIN;
    sp->block->move_made = 0;
    sp->task = root_task;
#ifdef YARVO_CHECK_SPLITS
    // With several processors every tree belongs to a root job: a split
    // point of none would hand its root child's value to nobody.
    ASSERT(root_task.serial != 0 || process_count == 1);
#endif
    sp->pv[0] = 0;
    MOVE* m = sp->moves;
    for (MOVE* e = node->next_move; e < node->last_move && m < sp->moves + 255; e++) *m++ = *e;
    *m = 0;
#ifdef YARVO_CHECK_SPLITS
    sp->owed_count = 0;
    sp->taken_count = 0;
    sp->best_merged = -MATE;
    if (node->select_state == SELECT_PICK) owe_moves(sp, node->next_move, node->last_move);
#endif
    for (int c = 0; c < MAX_PROCESSORS; c++) {
        sp->working[c] = 0;
        sp->update_pending[c] = 0;
    }
    sp->working[me()] = 1;
    sp->count = 1;
    sp->closed = 0;
    sp->active = 1;
    unlock(&sp->lock);
    smp_data->split_count = smp_data->split_count + 1;
    smp_data->splits++;
    unlock(&smp_data->smp_lock);
    SMP_PROFILE_ADD(splits_made, 1);
    return number;
}

SEARCH_BLOCK* attach(int32_t number) {
    SPLIT_POINT* sp = &split_point[number];
    lock(&sp->lock);
    if (!sp->active || sp->closed) {
        unlock(&sp->lock);
        return nullptr;
    }
    // Every split point below it on its chain must still take processors.
    const int depth = int(sp->image.split_point - sp->image.split_point_stack);
    for (int i = depth - 1; i >= 1; i--) {
        SPLIT_POINT* below = sp->image.split_point_stack[i];
        lock(&below->lock);
        if (!below->active || below->closed) {
            for (int j = i; j < depth; j++) unlock(&sp->image.split_point_stack[j]->lock);
            unlock(&sp->lock);
            return nullptr;
        }
    }
    smp_copy_from(sp, sp->block);
    // The bottom block holds the root move, as the owner's does, and says
    // where the root child's value goes for the job the tree belongs to.
    board.search_stack[0].move = sp->path_end > sp->path ? sp->path[0] : 0;
    board.search_stack[0].extension = 0;
    enter_root_task(sp->task);
    for (int i = 1; i <= depth; i++) {
        SPLIT_POINT* s = board.split_point_stack[i];
        s->count = s->count + 1;
        s->working[me()] = 1;
        unlock(&s->lock);
    }
    end_idle();
    return own_block(sp);
}

void move_list_get(SEARCH_BLOCK* block) {
    SPLIT_POINT* sp = *board.split_point;
    lock(&sp->lock);
    block->select_state = sp->block->select_state;
    MOVE* dst = block->next_move;
    for (const MOVE* m = sp->moves; *m; m++) *dst++ = *m;
    block->last_move = dst;
}

void move_list_put(SEARCH_BLOCK* block) {
    SPLIT_POINT* sp = *board.split_point;
    MOVE* m = sp->moves;
    for (MOVE* e = block->next_move; e < block->last_move && m < sp->moves + 255; e++) *m++ = *e;
    *m = 0;
    sp->block->select_state = block->select_state;
    unlock(&sp->lock);
}

void merge(SEARCH_BLOCK* block) {
    SPLIT_POINT* sp = *board.split_point;
    lock(&sp->lock);
    SEARCH_BLOCK* shared = sp->block;
#ifdef YARVO_CHECK_SPLITS
    if (block->best_score > sp->best_merged) sp->best_merged = block->best_score;
#endif
    if (block->best_score >= shared->alpha) {
        shared->alpha = block->best_score;
        shared->best_move_number = block->best_move_number;
        copy_line(sp->pv, board.pv[block->ply]);
        for (int c = 0; c < MAX_PROCESSORS; c++) {
            if (c == me() || !sp->working[c]) continue;
            sp->update_pending[c] = 1;
            smp_message(c, MESSAGE_UPDATE, sp->serial);
        }
    }
    if (block->best_score < block->beta) {
        unlock(&sp->lock);
        return;
    }
    sp->closed = 1;
    lock(&smp_data->smp_lock);
    smp_data->stops++;
    unlock(&smp_data->smp_lock);
    unlock(&sp->lock);
    leave(block, false);
}

SEARCH_BLOCK* detach(SEARCH_BLOCK* block) { return leave(block, false); }

SEARCH_BLOCK* update(SEARCH_BLOCK* block, int32_t serial) {
    const int at = find_on_stack(serial);
    if (at == 0) return block;
    SPLIT_POINT* sp = board.split_point_stack[at];
    lock(&sp->lock);
    if (!sp->update_pending[me()]) {
        unlock(&sp->lock);
        return block;
    }
    sp->update_pending[me()] = 0;
    const int32_t v = sp->block->alpha;
    SEARCH_BLOCK* s = own_block(sp);
    unlock(&sp->lock);
    if (s > block) return block;

    // The new bound runs down the line, negated at every ply; an internal
    // deepening block shares its ply with the block after it.
    int sign = 1;
    SEARCH_BLOCK* t = nullptr;
    for (SEARCH_BLOCK* b = s; b <= block; b++) {
        if (sign > 0) {
            if (b->alpha < v) b->alpha = VALUE(v);
        } else {
            if (b->beta > -v) b->beta = VALUE(-v);
        }
        if (b->alpha >= b->beta) {
            t = b;
            break;
        }
        if (b->rp != SEARCH_IID) sign = -sign;
    }
    if (t == nullptr) return block;

    t->return_value = VALUE(sign * v);
    for (SEARCH_BLOCK* b = block; b >= t; b--) {
        if (split_depth() > 0 && b->ply == *board.split_ply) {
            SEARCH_BLOCK* after = leave(b, false);
            if (after->rp == SEARCH_WAIT) return after;
        }
        if (b->move_made) {
            b->move_made = 0;
            unmake_move();
        }
    }
    return t - 1;
}

SEARCH_BLOCK* unsplit(SEARCH_BLOCK* block, int32_t serial) {
    const int at = find_on_stack(serial);
    if (at == 0) return block;
    const int depth = split_depth();
    for (int i = depth; i >= at; i--) {
        SPLIT_POINT* sp = board.split_point_stack[i];
        lock(&sp->lock);
        if (sp->count > 1) {
            for (int j = i; j <= depth; j++) unlock(&board.split_point_stack[j]->lock);
            return block;
        }
    }

    // The node's best result may have come from another processor.
    SPLIT_POINT* sp = board.split_point_stack[at];
    SEARCH_BLOCK* s = own_block(sp);
    const SEARCH_BLOCK* shared = sp->block;
#ifdef YARVO_CHECK_SPLITS
    const int32_t own_best = s->best_score;
#endif
    if (shared->best_move_number != 0 && shared->alpha > s->best_score) {
        if (s->alpha < shared->alpha) s->alpha = shared->alpha;
        s->best_score = shared->alpha;
        s->best_move_number = shared->best_move_number;
        copy_line(board.pv[s->ply], sp->pv);
    }
#ifdef YARVO_CHECK_SPLITS
    // The node's value is the best of its own and every processor's here.
    ASSERT(s->best_score >= own_best && s->best_score >= sp->best_merged);
#endif

    for (int i = at; i <= depth; i++) {
        SPLIT_POINT* p = board.split_point_stack[i];
        SEARCH_BLOCK* b = own_block(p);
        p->working[me()] = 0;
        p->count = 0;
        // Closed before its lock goes: until it is marked inactive below, a
        // processor looking for work would otherwise join a record nobody
        // works at any more, and dissolve it a second time when it leaves.
        p->closed = 1;
#ifdef YARVO_CHECK_SPLITS
        check_moves_accounted(p);
#endif
        keep_untaken_moves(b, p);
        unlock(&p->lock);
        lock(&smp_data->smp_lock);
        p->active = 0;
        smp_data->split_count = smp_data->split_count - 1;
        ASSERT(smp_data->split_count >= 0);
        unlock(&smp_data->smp_lock);
    }
    board.split_point = board.split_point_stack + (at - 1);
    board.split_ply = board.split_ply_stack + (at - 1);
    ASSERT(board.split_point >= board.split_point_stack);
    ASSERT(board.split_ply >= board.split_ply_stack);
    return block;
}

// A stopped search has nothing left to finish: the processor leaves every
// split point, dissolving those where it is alone, and becomes idle.
SEARCH_BLOCK* stop(SEARCH_BLOCK* block) { return leave(block, true); }
