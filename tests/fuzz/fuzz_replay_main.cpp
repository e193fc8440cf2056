// Runs a fuzz target without libFuzzer: over every file of a seed folder, then over a fixed
// batch of pseudo-random mutations of those seeds, so the target is exercised in every test run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size );

static std::vector<uint8_t> ReadWholeFile( const std::string &path ) {
	std::vector<uint8_t> bytes;
	FILE *f = fopen( path.c_str(), "rb" );
	if( !f )
		return bytes;
	uint8_t buf[4096];
	size_t n;
	while( ( n = fread( buf, 1, sizeof( buf ), f ) ) > 0 )
		bytes.insert( bytes.end(), buf, buf + n );
	fclose( f );
	return bytes;
}

// An input that makes the target end the process (an engine's quit does) would otherwise end
// the replay with that exit's status and leave the remaining inputs untried.
static bool replaying;
static void FailAnExitWithinTheReplay() {
	if( !replaying )
		return;
	fflush( stdout );
	fprintf( stderr, "\nFAILED: the fuzz target exited during the replay, before every input was tried\n" );
	_exit( 1 );
}

int main( int argc, char **argv ) {
	std::vector<std::vector<uint8_t>> seeds;
	if( argc > 1 ) {
		if( DIR *d = opendir( argv[1] ) ) {
			while( dirent *e = readdir( d ) ) {
				if( e->d_name[0] == '.' )
					continue;
				seeds.push_back( ReadWholeFile( std::string( argv[1] ) + "/" + e->d_name ) );
			}
			closedir( d );
		}
	}
	if( seeds.empty() )
		seeds.push_back( {} );
	replaying = true;
	atexit( FailAnExitWithinTheReplay );

	for( const auto &s : seeds )
		LLVMFuzzerTestOneInput( s.data(), s.size() );

	// Deterministic mutations: flip, cut and splice bytes of the seeds.
	uint32_t state = 12345;
	auto next = [&state]() { state = state * 1103515245u + 12345u; return state >> 8; };
	const int rounds = argc > 2 ? atoi( argv[2] ) : 2000;
	for( int i = 0; i < rounds; i++ ) {
		std::vector<uint8_t> m = seeds[next() % seeds.size()];
		const int edits = 1 + next() % 8;
		for( int e = 0; e < edits; e++ ) {
			switch( next() % 4 ) {
			case 0: if( !m.empty() ) m[next() % m.size()] ^= (uint8_t)( 1u << ( next() % 8 ) ); break;
			case 1: if( !m.empty() ) m.resize( next() % m.size() ); break;
			case 2: m.insert( m.begin() + ( m.empty() ? 0 : next() % m.size() ), (uint8_t)next() ); break;
			case 3: if( !m.empty() ) m[next() % m.size()] = (uint8_t)next(); break;
			}
		}
		LLVMFuzzerTestOneInput( m.data(), m.size() );
	}
	replaying = false;
	printf( "fuzz replay: %zu seeds, %d mutations\n", seeds.size(), rounds );
	return 0;
}
