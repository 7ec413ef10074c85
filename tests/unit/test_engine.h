// Start-up of the engine for unit tests: the tables, the keys, the caches and
// the start position, once per test binary, in a scratch working directory
// (the engine writes its log where it runs).
#pragma once

void start_engine();

// The search polls standard input; this gives it one that never has a line.
void quiet_input();

// In this binary a failed engine check (ASSERT, verify) fails the running
// test: the diagnosis is printed, then the process ends with status 1. A
// death test of a check itself calls this inside its statement to see what
// a user sees instead: the diagnosis on the death test's stream and status 0.
void expect_user_check_behaviour();
