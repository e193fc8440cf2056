// Helpers private to the message coders.
#pragma once

#include <cstdint>

// The truncating conversion of the x86 instruction the wire format was made with: values
// outside the int range, and NaN, give INT32_MIN instead of undefined behaviour.
inline int32_t MSG_TruncateToInt( double d ) {
	if( !( d > -2147483649.0 && d < 2147483648.0 ) )
		return INT32_MIN;
	return (int32_t)d;
}
