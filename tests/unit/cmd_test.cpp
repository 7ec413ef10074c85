// Command hashing, the tokeniser's quote rule, building the hash tables of
// every mode, and the flag rule of the dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "test_engine.h"

namespace {

class Commands : public testing::Test {
protected:
    void SetUp() override { start_engine(); }
    void TearDown() override {
        protocol = 0;
        engine_state = 0;
        initialize_cmds();
    }
};

std::vector<std::string> tokens(const char* line) {
    strcpy(cmd_input.line, line);
    cmd_parse(" \t\n");
    std::vector<std::string> out;
    for (int i = 0; i < cmd_input.arg_count; i++) out.push_back(cmd_input.arg[i]);
    return out;
}

}  // namespace

TEST_F(Commands, HashKeys) {
    struct Case { const char* name; int slot; };
    // h = (n * 319 + name[0]) * name[n / 2] - name[n - 1], remainder 1024.
    const Case cases[] = {
        {"help", 448}, {"exit", 85}, {"new", 128}, {"a", 319}, {"e4", 488}, {"sd", 448},
    };
    for (const Case& c : cases) EXPECT_EQ(cmd_hashkey(c.name), c.slot) << c.name;
    // Bytes above 127 count as negative and may give a negative slot: no
    // command can be stored or found there.
    EXPECT_EQ(cmd_hashkey("\xe9\xe9"), -810);
    EXPECT_EQ(cmd_lookup("\xe9\xe9"), nullptr);
    EXPECT_LT(cmd_hashkey(""), 0);
    EXPECT_EQ(cmd_lookup(""), nullptr);
}

TEST_F(Commands, TokeniserQuoteRule) {
    struct Case { const char* line; std::vector<std::string> words; };
    const Case cases[] = {
        {"open \"my games.pgn\"", {"open", "my games.pgn"}},
        // Two separators before the quote: it is an ordinary character.
        {"open  \"my games.pgn\"", {"open", "\"my", "games.pgn\""}},
        {"\"q\" r", {"\"q\"", "r"}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        // After a quoted token the next quote is ordinary again.
        {"a \"b\" \"c\"", {"a", "b", "\"c\""}},
        {"a \"no end", {"a", "no end"}},
        {"a \"\"", {"a", ""}},
        {"  x\t\ty  \n", {"x", "y"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.line), c.words) << c.line;
}

TEST_F(Commands, EveryModeBuildsItsTable) {
    for (int mode : {0, 1, 2, 3, 4, 5, 6}) {
        protocol = mode;
        initialize_cmds();
        int rows = 0;
        for (const COMMAND* row = commands[mode]; row->name; row++, rows++) {
            const COMMAND* found = cmd_lookup(row->name);
            ASSERT_NE(found, nullptr) << row->name << " in mode " << mode;
            EXPECT_EQ(found->handler, row->handler) << row->name;
            EXPECT_EQ(found->flag, row->flag) << row->name;
            EXPECT_EQ(found, &cmd_table[found->slot]) << row->name;
            EXPECT_GE(found->slot, cmd_hashkey(row->name)) << row->name;
        }
        int stored = 0;
        for (const COMMAND& slot : cmd_table) stored += slot.name != nullptr;
        EXPECT_EQ(stored, rows) << "mode " << mode;
    }
    EXPECT_EQ(commands[3], commands[4]);
    EXPECT_EQ(commands[5]->name, nullptr);
}

TEST_F(Commands, CollisionMovesARowOneSlotUp) {
    protocol = 0;
    initialize_cmds();
    // help and sd share slot 448; help comes first in the table.
    EXPECT_STREQ(cmd_table[448].name, "help");
    EXPECT_STREQ(cmd_table[449].name, "sd");
    EXPECT_EQ(cmd_lookup("sd")->slot, 449);
    // Case matters.
    EXPECT_EQ(cmd_lookup("HELP"), nullptr);
    // xboard: setboard moves up past ping's slot once ping is in the table;
    // without it, setboard sits at its own slot.
    protocol = 1;
    initialize_cmds();
    EXPECT_EQ(cmd_lookup("setboard"), &cmd_table[cmd_lookup("setboard")->slot]);
    EXPECT_EQ(cmd_lookup("help"), nullptr);
}

TEST_F(Commands, DispatchResults) {
    protocol = 0;
    initialize_cmds();
    EXPECT_EQ(command(""), 0);
    EXPECT_EQ(command("   "), 0);
    EXPECT_EQ(command("e4"), 0);
    EXPECT_EQ(command("nosuchcommand 1 2"), 0);
    EXPECT_EQ(command("#comment"), 1);
    EXPECT_EQ(command("# comment"), 1);
    EXPECT_EQ(command("!true"), 1);

    // The flag rule: 1 waits for an idle engine, 2 only for the end of
    // pondering, 0 always runs.
    int saved_hard = hard;
    engine_state = 1;
    EXPECT_EQ(command("force"), 2);
    hard = 1;
    EXPECT_EQ(command("easy"), 1);
    EXPECT_EQ(hard, 0);
    EXPECT_EQ(command("hard"), 1);
    EXPECT_EQ(hard, 1);
    engine_state = 2;
    EXPECT_EQ(command("easy"), 2);
    EXPECT_EQ(hard, 1);
    EXPECT_EQ(command("post"), 1);
    engine_state = 0;
    int8_t side = yarvo_side;
    EXPECT_EQ(command("force"), 1);
    EXPECT_EQ(yarvo_side, EMPTY);
    yarvo_side = side;
    hard = saved_hard;
}

TEST_F(Commands, OverlongLineIsCutToTheBuffer) {
    std::string line(INPUT_BUFFER_SIZE + 2000, 'x');
    EXPECT_EQ(command(line.c_str()), 0);
    EXPECT_EQ(strlen(cmd_input.line), size_t(INPUT_BUFFER_SIZE - 1));
    EXPECT_EQ(cmd_input.arg_count, 1);
}
