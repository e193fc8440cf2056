// The sound of an AVI dump: while a demo is dumped, each frame of the dump draws its share of the
// mix (not the device's clock, which knows nothing of the dump's pace) and appends it to
// "avi/audio.wav" beside the pictures, 16-bit stereo at the mix rate.
#include <cstdio>
#include <cstring>

#include "modules/snd_zn/snd_local.h"

static const char *const SND_AVI_FILE = "avi/audio.wav";
constexpr uint32_t SND_AVI_HEADER = 44;

static int avi_file;
static bool avi_running;       // read by the device's callback under the mixer lock
static double avi_frameSeconds;  // the length of a picture; 0 when no pictures are written
static double avi_owed;         // frames of the mix due to the file, the fraction carried
static unsigned int avi_lastMsec;
static uint32_t avi_dataBytes;
static bool avi_full;

// The samples go to the file as they lie in memory.
static_assert( __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a WAVE file's samples are little-endian" );

bool S_AviRunning( void ) {
	return avi_running;
}

static void S_PutLE32( uint8_t *p, uint32_t v ) {
	for( int i = 0; i < 4; i++ )
		p[i] = (uint8_t)( v >> ( 8 * i ) );
}

static void S_PutLE16( uint8_t *p, uint16_t v ) {
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)( v >> 8 );
}

static void S_AviHeader( uint8_t *h, uint32_t dataBytes ) {
	const uint32_t rate = (uint32_t)S_MixRate();
	memcpy( h, "RIFF", 4 );
	S_PutLE32( h + 4, SND_AVI_HEADER - 8 + dataBytes );
	memcpy( h + 8, "WAVEfmt ", 8 );
	S_PutLE32( h + 16, 16 );
	S_PutLE16( h + 20, 1 );          // PCM
	S_PutLE16( h + 22, 2 );          // stereo
	S_PutLE32( h + 24, rate );
	S_PutLE32( h + 28, rate * 4 );   // bytes a second
	S_PutLE16( h + 32, 4 );          // bytes a frame
	S_PutLE16( h + 34, 16 );
	memcpy( h + 36, "data", 4 );
	S_PutLE32( h + 40, dataBytes );
}

// The pictures' rate paces the dump when pictures are written: each one stands for 1/fps of a
// second of the video, however long it took to draw. Without pictures the frames follow the
// real clock, and so does the sound.
void S_BeginAviDemo( void ) {
	S_StopAviDemo();
	if( snd_import.FS_FOpenFile( SND_AVI_FILE, &avi_file, FS_WRITE ) == -1 ) {
		snd_import.Print( "S_BeginAviDemo: couldn't create avi/audio.wav\n" );
		return;
	}
	const float fps = snd_import.Cvar_Value( "cl_demoavi_fps" );
	const bool pictures = snd_import.Cvar_Value( "cl_demoavi_video" ) != 0.0f && fps > 0.0f;
	avi_frameSeconds = pictures ? 1.0 / (double)fps : 0.0;
	avi_owed = 0.0;
	avi_lastMsec = snd_import.Milliseconds();
	avi_dataBytes = 0;
	avi_full = false;
	uint8_t header[SND_AVI_HEADER];
	S_AviHeader( header, 0 );
	snd_import.FS_Write( header, sizeof( header ), avi_file );
	S_LockMixer();
	// the dump's mix starts from an empty limiter, the same in every dump of the demo
	S_ResetMixer( S_MixRate() );
	avi_running = true;
	S_UnlockMixer();
}

void S_StopAviDemo( void ) {
	if( !avi_running )
		return;
	S_LockMixer();
	avi_running = false;
	S_UnlockMixer();
	uint8_t header[SND_AVI_HEADER];
	S_AviHeader( header, avi_dataBytes );
	snd_import.FS_Seek( avi_file, 0, FS_SEEK_SET );
	snd_import.FS_Write( header, sizeof( header ), avi_file );
	snd_import.FS_FCloseFile( avi_file );
	avi_file = 0;
}

// A frame of the demo that writes no picture writes no sound either (a jump, a load).
void S_AviFrame( bool avidump ) {
	if( !avi_running )
		return;
	const unsigned int now = snd_import.Milliseconds();
	const double seconds = avi_frameSeconds > 0.0 ? avi_frameSeconds : (double)( now - avi_lastMsec ) * 0.001;
	avi_lastMsec = now;
	if( !avidump )
		return;
	avi_owed += seconds * (double)S_MixRate();
	int frames = (int)avi_owed;
	avi_owed -= frames;
	static int16_t samples[2 * SND_MIX_CHUNK];
	while( frames > 0 ) {
		const int n = frames < SND_MIX_CHUNK ? frames : SND_MIX_CHUNK;
		const uint32_t bytes = (uint32_t)n * 4;
		// a RIFF file holds at most 4 GB: a longer dump keeps what fits
		if( avi_dataBytes > UINT32_MAX - SND_AVI_HEADER - bytes ) {
			if( !avi_full )
				snd_import.Print( "S_AviFrame: avi/audio.wav is full, the rest of the dump has no sound\n" );
			avi_full = true;
			return;
		}
		S_LockMixer();
		S_PaintSamples( samples, n );
		S_UnlockMixer();
		snd_import.FS_Write( samples, bytes, avi_file );
		avi_dataBytes += bytes;
		frames -= n;
	}
}
