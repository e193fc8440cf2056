// A game-like module for the loader's tests: one entry symbol that echoes its import parameter.
#include "game_double/game_double.h"

static game_double_exports_t exports;

extern "C" __attribute__( ( visibility( "default" ) ) ) void *GetGameAPI( void *import ) {
	exports.api = GAME_DOUBLE_API;
	exports.received = import ? *(const int *)import : -1;
	exports.loads++;
	return &exports;
}
