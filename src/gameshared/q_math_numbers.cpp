// Integer helpers (the caller-seeded random numbers, bit counts, logarithms) and the
// probability functions of the skill ratings.
#include "gameshared/q_math.h"

// Two's-complement reinterpretation without relying on out-of-range conversions.
static int32_t Q_ToSigned32( uint32_t u ) {
	return u <= (uint32_t)INT32_MAX ? (int32_t)u : -(int32_t)( ~u ) - 1;
}

int Q_rand( int *seed ) {
	const uint32_t next = (uint32_t)*seed * 1103515245u + 12345u;
	*seed = Q_ToSigned32( next );
	// a signed division, truncating toward zero: not the same as a shift for negative seeds
	const int32_t quotient = *seed / 65536;
	return (int)( (uint32_t)quotient & 0x7fffu );
}

int Q_bitcount( uint32_t v ) {
	int count = 0;
	for( ; v; v &= v - 1 )
		count++;
	return count;
}

int Q_log2( int val ) {
	int answer = 0;
	for( unsigned v = (unsigned)val; v >>= 1; )
		answer++;
	return answer;
}

float LogisticCDF( float x ) {
	return (float)( 1.0 / ( 1.0 + std::exp( -(double)x ) ) );
}

float LogisticPDF( float x ) {
	// even in x: the negative exponent keeps large |x| from overflowing into inf / inf
	const double e = std::exp( -std::fabs( (double)x ) );
	return (float)( e / ( ( 1.0 + e ) * ( 1.0 + e ) ) );
}

float NormalCDF( float x ) {
	const double a = std::fabs( (double)x );
	double c;
	if( a > 37.0 ) {
		c = 0.0;
	} else {
		const double e = std::exp( -a * a / 2.0 );
		if( a < 7.07106781186547 ) {
			double n = 0.0352624965998911 * a + 0.700383064443688;
			n = n * a + 6.37396220353165;
			n = n * a + 33.912866078383;
			n = n * a + 112.079291497871;
			n = n * a + 221.213596169931;
			n = n * a + 220.206867912376;
			double d = 0.0883883476483184 * a + 1.75566716318264;
			d = d * a + 16.064177579207;
			d = d * a + 86.7807322029461;
			d = d * a + 296.564248779674;
			d = d * a + 637.333633378831;
			d = d * a + 793.826512519948;
			d = d * a + 440.413735824752;
			c = e * n / d;
		} else {
			const double f = a + 1.0 / ( a + 2.0 / ( a + 3.0 / ( a + 4.0 / ( a + 0.65 ) ) ) );
			c = e / f / 2.506628274631;
		}
	}
	return (float)( x >= 0 ? 1.0 - c : c );
}

float NormalPDF( float x ) {
	return (float)( std::exp( -(double)x * x / 2.0 ) / std::sqrt( 2.0 * M_PI ) );
}
