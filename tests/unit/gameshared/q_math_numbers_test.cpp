// Integer helpers and probability functions of the shared maths.
#include <gtest/gtest.h>

#include "gameshared/q_shared.h"

// Pins down the exact output of the pseudo-random generator, the bit helpers and the normal and
// logistic probability functions. The generator keeps its whole state in the caller's seed, which
// each call replaces, so the expected numbers depend on the order of the calls. The other
// functions are checked value by value from tables.
TEST( QMathNumbers, RandSequencesAndSignedDivision ) {
	int seed = 0;
	for( int expect : { 0, 21469, 9989, 22118 } )
		EXPECT_EQ( Q_rand( &seed ), expect );

	seed = -1;
	// The new seed divided by 65536 is -16838.1; division cuts it to -16838, whose low 15 bits are
	// 15930. A right shift would round down to -16839 instead.
	EXPECT_EQ( Q_rand( &seed ), 15930 ) << "a shift would give 15929";
	EXPECT_EQ( seed, -1103502900 );

	// the seed wraps through every sign without trapping (checked under the sanitizers)
	seed = INT32_MAX;
	for( int i = 0; i < 1000; i++ ) {
		const int r = Q_rand( &seed );
		EXPECT_GE( r, 0 );
		EXPECT_LE( r, 0x7fff );
	}
}

TEST( QMathNumbers, BitCountAndLog2 ) {
	struct Case { uint32_t v; int bits; };
	static const Case bits[] = { { 0, 0 }, { 1, 1 }, { 0xff, 8 }, { 0x80000001u, 2 }, { 0xffffffffu, 32 } };
	for( const Case &c : bits )
		EXPECT_EQ( Q_bitcount( c.v ), c.bits ) << c.v;

	struct Log { int v, log; };
	// The logarithm is rounded down: 1023 is still below 1024 and gives 9. Zero has no logarithm
	// and is expected to give 0, the same as 1.
	static const Log logs[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 1023, 9 }, { 1024, 10 }, { INT32_MAX, 30 } };
	for( const Log &c : logs )
		EXPECT_EQ( Q_log2( c.v ), c.log ) << c.v;
}

TEST( QMathNumbers, ProbabilityKnownValues ) {
	struct Case { const char *what; float got, expect, tol; };
	// The tolerance is absolute and so follows the size of the value: for NormalCDF(-8), about
	// 6.2e-16, a tolerance of 1e-6 would accept 0. Rows with tolerance 0 must match exactly.
	const Case cases[] = {
		{ "NormalCDF(0)", NormalCDF( 0 ), 0.5f, 1e-7f },
		{ "NormalCDF(1)", NormalCDF( 1 ), 0.841345f, 1e-6f },
		{ "NormalCDF(-1)", NormalCDF( -1 ), 0.158655f, 1e-6f },
		{ "NormalCDF(-2.5)", NormalCDF( -2.5f ), 0.00620967f, 1e-7f },
		{ "NormalCDF(8), continued fraction", NormalCDF( 8 ), 1.0f, 1e-7f },
		{ "NormalCDF(-8), continued fraction", NormalCDF( -8 ), 6.22096e-16f, 1e-19f },
		{ "NormalCDF(40)", NormalCDF( 40 ), 1.0f, 0 },
		{ "NormalCDF(-40)", NormalCDF( -40 ), 0.0f, 0 },
		{ "NormalPDF(0)", NormalPDF( 0 ), 0.398942f, 1e-6f },
		{ "NormalPDF(1)", NormalPDF( 1 ), 0.241971f, 1e-6f },
		{ "LogisticCDF(0)", LogisticCDF( 0 ), 0.5f, 0 },
		{ "LogisticCDF(2)", LogisticCDF( 2 ), 0.880797f, 1e-6f },
		{ "LogisticPDF(0)", LogisticPDF( 0 ), 0.25f, 0 },
		{ "LogisticPDF(-2)", LogisticPDF( -2 ), 0.104994f, 1e-6f },
		{ "LogisticPDF(-800) does not overflow", LogisticPDF( -800 ), 0.0f, 0 },
		{ "LogisticCDF(-800)", LogisticCDF( -800 ), 0.0f, 0 },
	};
	for( const Case &c : cases )
		EXPECT_NEAR( c.got, c.expect, c.tol ) << c.what;
}
