// The processor pool in the unit-test process: four processors find the
// mates one finds, searches stopped anywhere leave the board as it was and
// no split point behind, and stop messages get through a full queue.
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <thread>

#include "board/board.h"
#include "board_helpers.h"
#include "mate_cases.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "search/search.h"
#include "smp/smp.h"
#include "test_engine.h"

namespace {

// Every child parked and every split point dissolved, within a few seconds
// of the end of a search (the children park on their own time).
bool pool_at_rest() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        bool parked = true;
        for (int i = 1; i < process_count; i++) parked = parked && smp_block[i].idle && smp_block[i].message_count == 0;
        if (parked && smp_data->split_count == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 1; i < process_count; i++)
        printf("child %d idle %d messages %d\n", i, smp_block[i].idle, smp_block[i].message_count);
    printf("split_count %d\n", smp_data->split_count);
    return false;
}

bool is_root_move(MOVE m) {
    for (int i = 0; i < root_move_count; i++)
        if ((root_move_list[i].move & 0x7fff) == (m & 0x7fff)) return true;
    return false;
}

class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        start_engine();
        quiet_input();
        saved_post = post;
        post = 0;
        input_buffer[0] = 0;
        initialize_smp(4);
    }
    void TearDown() override {
        post = saved_post;
        max_depth = 0;
        max_nodes = 0;
        nodes_per_check = 10000;
        engine_state = 0;
        initialize_smp(1);
        initialize_board(nullptr);
    }
    void search_to(const char* fen, int plies) {
        hash_clear();
        initialize_board(fen);
        generate_root_moves();
        engine_state = 1;
        max_depth = plies * PLY;
        search_root();
        engine_state = 0;
        max_depth = 0;
    }
    int saved_post = 1;
};

}  // namespace

TEST_F(Pool, FourProcessorsExistAndParkBetweenSearches) {
    ASSERT_EQ(process_count, 4);
    for (int i = 1; i < 4; i++) {
        EXPECT_GT(smp_block[i].pid, 0);
        EXPECT_EQ(kill(smp_block[i].pid, 0), 0) << "child " << i << " is alive";
    }
    EXPECT_TRUE(pool_at_rest());
}

TEST_F(Pool, FindsTheMatesOneProcessorFinds) {
    for (const auto& c : mate_cases) {
        search_to(c.fen, c.plies);
        EXPECT_EQ(last_root_score, c.score) << c.fen;
        EXPECT_TRUE(is_root_move(board.pv[0][0])) << c.fen;
        EXPECT_TRUE(pool_at_rest()) << c.fen;
    }
}

TEST_F(Pool, DeepSearchesSplitAndLeaveNothingBehind) {
    const char* fens[] = {
        "r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
        "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    };
    // On a busy machine the children may get no core during a short
    // search: the searches go on until they have had their share.
    int32_t splits = 0;
    for (int i = 0; i < 12 && (i < 3 || splits == 0); i++) {
        const char* fen = fens[i % 3];
        initialize_board(fen);
        const BOARD before = board;
        search_to(fen, 7 + i / 3);
        splits += smp_data->splits;
        expect_same_position(board, before, fen);
        EXPECT_TRUE(is_root_move(board.pv[0][0])) << fen;
        EXPECT_TRUE(pool_at_rest()) << fen;
    }
    EXPECT_GT(splits, 0) << "idle processors joined the search";
}

// Searches stopped by a node limit at every point of the tree, with the
// poll at every hundred steps: each leaves the position as it was and a
// legal best move, and the pool comes to rest before the next one starts.
TEST_F(Pool, SearchesStoppedAnywhereEndCleanly) {
    const char* fens[] = {
        "r1bqkb1r/pp1n1ppp/2p1pn2/8/2BP4/2N1PN2/PP3PPP/R1BQK2R b KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "4q1kr/p6p/1prQPppB/4n3/4P3/2P5/PP2B2P/R5K1 w - - 0 1",
        "r2q1rk1/ppp2ppp/2n1bn2/2bpp3/4P3/2PP1NP1/PP1NBP1P/R1BQ1RK1 w - - 0 1",
    };
    nodes_per_check = 100;
    for (int i = 0; i < 24; i++) {
        const char* fen = fens[i % 4];
        initialize_board(fen);
        const BOARD before = board;
        generate_root_moves();
        engine_state = 1;
        max_nodes = uint64_t(3000 + 7919 * i % 40000);
        search_root();
        engine_state = 0;
        expect_same_position(board, before, fen);
        ASSERT_TRUE(is_root_move(board.pv[0][0])) << fen << " search " << i;
        ASSERT_TRUE(pool_at_rest()) << fen << " search " << i;
        // The processor count changes between some searches.
        if (i % 8 == 7) initialize_smp(i % 16 == 7 ? 2 : 4);
    }
}

// A stop can reach a child in the step in which it came back to its bottom
// block with its root child's value. The bottom block must keep its state:
// with SEARCH_WAIT there, every later result of that child was lost and the
// master, idle, waited for it for ever. This process plays such a child.
TEST_F(Pool, AStopAtAChildsBottomBlockKeepsItsState) {
    for (int32_t type : {5, 6}) {
        initialize_board(nullptr);
        root_entry = board.game_entry;
        ASSERT_TRUE(make_move(coord("e2e4")));
        SEARCH_BLOCK* block = &board.search_stack[0];
        block->rp = SEARCH_CHILD_RETURN;
        smp_message(0, type, 0);
        handle_messages(&block);
        EXPECT_EQ(board.search_stack[0].rp, SEARCH_CHILD_RETURN) << "message " << type;
        EXPECT_EQ(block, &board.search_stack[1]) << "message " << type;
        EXPECT_EQ(block->rp, type == 5 ? SEARCH_WAIT : SEARCH_PARK) << "message " << type;
        EXPECT_EQ(board.game_entry, root_entry) << "back at the root after message " << type;
    }
}

TEST_F(Pool, StopMessagesGetThroughAFullQueue) {
    // The master's own queue: nobody empties it while no search runs.
    SMP_BLOCK* q = &smp_block[0];
    for (int i = 0; i < MESSAGE_QUEUE_SIZE + 5; i++) smp_message(0, 2, i);
    EXPECT_EQ(q->message_count, MESSAGE_QUEUE_SIZE) << "other messages are dropped";
    smp_message(0, 5, 0);
    smp_message(0, 6, 0);
    ASSERT_EQ(q->message_count, MESSAGE_QUEUE_SIZE);
    EXPECT_EQ(q->messages[MESSAGE_QUEUE_SIZE - 2].type, 5);
    EXPECT_EQ(q->messages[MESSAGE_QUEUE_SIZE - 1].type, 6);
    // The oldest messages stay in order.
    for (int i = 0; i < MESSAGE_QUEUE_SIZE - 2; i++) EXPECT_EQ(q->messages[i].data, i);
    q->message_count = 0;
}

TEST_F(Pool, AChildAskedToSplitWhileParkedRefuses) {
    ASSERT_TRUE(pool_at_rest());
    EXPECT_EQ(smp_tell(1, 3, 5 * 128 + 3), -1);
}

// A processor joining a split point takes over the lines of the plies down
// to the node, never row 0, the root search's best line: an idle master
// joining a child's split point would otherwise take the child's stale copy
// of an earlier best line, and play its move if no later root move improved.
TEST(SplitPoints, AJoiningProcessorKeepsItsOwnRootLine) {
    start_engine();
    initialize_smp(1);
    initialize_board(nullptr);
    root_entry = board.game_entry;
    const MOVE e4 = MOVE(12 << 6 | 28), d4 = MOVE(11 << 6 | 27);
    ASSERT_TRUE(make_move(e4));
    search_call(&board.search_stack[0], 0, 8, 1, -32767, 32767, board.move_stack, NODE_PV, SEARCH_RETURN);
    SEARCH_BLOCK* node = &board.search_stack[1];
    node->last_move = generate_moves(node->first_move);
    node->next_move = node->first_move + 1;
    node->select_state = SELECT_PICK;
    node->moves = 1;
    node->rp = SEARCH_3;
    board.pv[0][0] = e4;
    board.pv[0][1] = 0;
    const int32_t number = split(node, 1, node->id);
    ASSERT_GE(number, 0);
    // The root search finds a better move; then the processor leaves the
    // node and joins it again as a helper would.
    board.pv[0][0] = d4;
    unmake_move();
    board.split_point = board.split_point_stack;
    board.split_ply = board.split_ply_stack;
    ASSERT_NE(attach(number), nullptr);
    EXPECT_EQ(board.pv[0][0], d4);
    EXPECT_EQ(board.game_entry, root_entry + 1) << "the path to the node is made";
    initialize_smp(1);
    initialize_board(nullptr);
}
