// Our cinematics module layer: it loads and starts, and reports that no cinematic can be opened
// (this system ships no video decoder), so the client and the renderer go on without video.
#include "modules/cin/cin_public.h"

static cin_imports_t cin_import;
static cin_exports_t cin_export;

static int CIN_API( void ) {
	return CIN_API_VERSION;
}

static bool CIN_Init( bool verbose ) {
	return true;
}

static void CIN_Shutdown( bool verbose ) {
}

static int CIN_Open( const char *name, unsigned int start_time, int flags ) {
	return 0;
}

static bool CIN_NeedNextFrame( int handle, unsigned int curtime ) {
	return false;
}

static uint8_t *CIN_ReadNextFrame( int handle, int *width, int *height, int *aspect_numerator,
	int *aspect_denominator, bool *redraw ) {
	return nullptr;
}

static void CIN_Close( int handle ) {
}

extern "C" __attribute__( ( visibility( "default" ) ) ) cin_exports_t *GetCinematicsAPI( cin_imports_t *imports ) {
	cin_import = *imports;
	cin_export.API = CIN_API;
	cin_export.Init = CIN_Init;
	cin_export.Shutdown = CIN_Shutdown;
	cin_export.Open = CIN_Open;
	cin_export.NeedNextFrame = CIN_NeedNextFrame;
	cin_export.ReadNextFrame = CIN_ReadNextFrame;
	cin_export.Close = CIN_Close;
	return &cin_export;
}
