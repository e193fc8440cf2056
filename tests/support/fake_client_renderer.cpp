// The renderer's recording stand-ins of fake_client.h, for client tests without a display; a file
// of their own, so that a test can take them without the neighbours' stand-ins.
#include "support/fake_client.h"

using namespace fakeclient;

shader_s *Fake_RegisterPic( const char *name ) __asm__( "__wrap__Z13R_RegisterPicPKc" );
shader_s *Fake_RegisterPic( const char *name ) {
	Record( std::string( "R_RegisterPic " ) + name );
	if( missingPics.count( name ) )
		return nullptr;
	return (shader_s *)ShaderFor( name );
}

// A picture made in memory: recorded with its size and the opacity of its first pixel row's
// bytes left out; its handle is the name's, as for a file's picture.
shader_s *Fake_RegisterRawPic( const char *name, int width, int height, uint8_t *data ) __asm__( "__wrap__Z16R_RegisterRawPicPKciiPh" );
shader_s *Fake_RegisterRawPic( const char *name, int width, int height, uint8_t *data ) {
	Record( std::string( "R_RegisterRawPic " ) + name + " " + std::to_string( width ) + "x" + std::to_string( height ) );
	rawPics[name].assign( data, data + (size_t)width * height * 4 );
	return (shader_s *)ShaderFor( name );
}

void Fake_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2, const float *color,
	const shader_s *shader ) __asm__( "__wrap__Z16R_DrawStretchPiciiiiffffPKfPK8shader_s" );
void Fake_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2, const float *color,
	const shader_s *shader ) {
	Pics().push_back( { x, y, w, h, s1, t1, s2, t2, { color[0], color[1], color[2], color[3] }, shader } );
}

void Fake_BeginFrame( float separation, int forceClear ) __asm__( "__wrap__Z12R_BeginFramefi" );
void Fake_BeginFrame( float separation, int forceClear ) {
	char line[64];
	snprintf( line, sizeof( line ), "R_BeginFrame %g %d", separation, forceClear );
	Record( line );
}

FAKE_RECORD_0( EndFrame, "__wrap__Z10R_EndFramev", "R_EndFrame" )
FAKE_RECORD_1( Shutdown, "__wrap__Z10R_Shutdownb", bool, "R_Shutdown" )

int Fake_RInit( void *hinstance, void *wndproc, void *parent, int x, int y, int width, int height, int fullscreen,
	int wide, bool verbose ) __asm__( "__wrap__Z6R_InitPvS_S_iiiiiib" );
int Fake_RInit( void *hinstance, void *wndproc, void *parent, int x, int y, int width, int height, int fullscreen,
	int wide, bool verbose ) {
	Record( "R_Init " + std::to_string( width ) + "x" + std::to_string( height ) + " fs" + std::to_string( fullscreen ) +
		" wide" + std::to_string( wide ) );
	return Next( initResults );
}

int Fake_RSetMode( int x, int y, int width, int height, int fullscreen, int wide ) __asm__( "__wrap__Z9R_SetModeiiiiii" );
int Fake_RSetMode( int x, int y, int width, int height, int fullscreen, int wide ) {
	Record( "R_SetMode " + std::to_string( width ) + "x" + std::to_string( height ) + " fs" + std::to_string( fullscreen ) );
	return Next( setModeResults );
}

bool Fake_ScreenSize( int *width, int *height ) __asm__( "__wrap__Z17VID_GetScreenSizePiS_" );
bool Fake_ScreenSize( int *width, int *height ) {
	if( !screenWidth )
		return false;
	*width = screenWidth;
	*height = screenHeight;
	return true;
}
