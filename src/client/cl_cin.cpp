// The client's wrappers of the cinematics module; this build loads none, so no video opens.
#include "client/client.h"

int CIN_Open( const char *name, unsigned int start_time, int flags ) {
	return 0;
}

bool CIN_NeedNextFrame( int handle, unsigned int curtime ) {
	return false;
}

uint8_t *CIN_ReadNextFrame( int handle, int *width, int *height, int *aspect_numerator, int *aspect_denominator,
	bool *redraw ) {
	return nullptr;
}

void CIN_Close( int handle ) {
}
