// The export table of the game-like test module, shared by the module and the loader's tests.
#pragma once

constexpr int GAME_DOUBLE_API = 46;

struct game_double_exports_t {
	int api;
	int received;       // the int the import parameter pointed at, -1 without one
	int loads;          // entry calls since this copy was opened: 1 for a fresh copy
};
