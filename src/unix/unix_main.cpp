// Program entry: SDL 1.2 does not rename main on this platform, so main hands over to the
// engine's platform entry.
#include "qcommon/qcommon.h"

int main( int argc, char **argv ) {
	(void)argc;
	(void)argv;
	fprintf( stderr, "ardvex: the engine core is not built yet\n" );
	return 1;
}
