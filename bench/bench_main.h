// The benchmark programs that start something once (a renderer, a window) run their benchmarks
// through this and stop it afterwards.
#pragma once

#include <benchmark/benchmark.h>

inline int RunBenchmarksThen( int argc, char **argv, void ( *after )( void ) ) {
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if( after )
		after();
	return 0;
}
