// The command table of the two analysis modes (console and xboard).
#include "frontend/frontend.h"

const COMMAND an_commands[] = {
    {0, "bk", nullptr, 0, cmd_null},
    {0, "display", nullptr, 0, cmd_display},
    {0, "hint", nullptr, 0, cmd_null},
    {0, "new", nullptr, 1, cmd_new},
    {0, "setboard", nullptr, 1, cmd_setboard},
    {0, "undo", nullptr, 1, cmd_undo},
    {0, nullptr, nullptr, 0, nullptr},
};
