// The UCI command table; the UCI handlers of their own live beside it.
#include "frontend/frontend.h"

const COMMAND uci_commands[] = {
    {0, "debug", nullptr, 0, cmd_null},
    {0, "quit", nullptr, 1, cmd_exit},
    {0, "ucinewgame", nullptr, 1, cmd_new},
    {0, nullptr, nullptr, 0, nullptr},
};
