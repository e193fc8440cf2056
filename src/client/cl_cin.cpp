// The client's wrappers of the cinematics module. Without a module loaded no video opens and the
// wrappers answer 0.
#include "client/client.h"

static const cin_module_t *cin_module;

void CIN_SetModule( const cin_module_t *module ) {
	cin_module = module;
}

int CIN_Open( const char *name, unsigned int start_time, int flags ) {
	return cin_module ? cin_module->Open( name, start_time, flags ) : 0;
}

bool CIN_NeedNextFrame( int handle, unsigned int curtime ) {
	return cin_module ? cin_module->NeedNextFrame( handle, curtime ) : false;
}

uint8_t *CIN_ReadNextFrame( int handle, int *width, int *height, int *aspect_numerator, int *aspect_denominator,
	bool *redraw ) {
	if( !cin_module )
		return nullptr;
	return cin_module->ReadNextFrame( handle, width, height, aspect_numerator, aspect_denominator, redraw );
}

void CIN_Close( int handle ) {
	if( cin_module )
		cin_module->Close( handle );
}
