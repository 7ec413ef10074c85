// Start-up of the engine for unit tests: the tables, the keys, the caches and
// the start position, once per test binary, in a scratch working directory
// (the engine writes its log where it runs).
#pragma once

void start_engine();
