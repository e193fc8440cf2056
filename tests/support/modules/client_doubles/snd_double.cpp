// The sound test module: it reports the sounds it is asked to register and the attenuation model
// in cvars, fails its Init or reports another version when the test says so.
#include "modules/snd_zn/snd_public.h"
#include "support/modules/client_doubles/client_double.h"

// Hands the engine a table of sound functions whose calls either do nothing or leave their
// arguments in cvars. GetSoundAPI has to run first, because the other functions reach the engine
// through the import table it copies into si.
static sound_imports_t si;
static sound_exports_t se;
static int handle;

static int API( void ) {
	return DoubleApi( si, "snddouble_api", SOUND_API_VERSION );
}

static bool Init( void *hwnd, int maxEntities, bool verbose ) {
	DoubleReport( si, "snddouble_init", "%d", maxEntities );
	// The report comes first, so maxEntities can be read even when a nonzero cvar makes this
	// return false.
	return si.Cvar_Value( "snddouble_failinit" ) == 0;
}

static void Shutdown( bool verbose ) {
	DoubleReport( si, "snddouble_shutdown", "1" );
}

static void Nothing( void ) {
}

static void Update( const vec3_t, const vec3_t, const vec3_t, const vec3_t, const vec3_t, bool ) {
}

static void Activate( bool ) {
}

static void SetAttenuationModel( int model, float maxdistance, float refdistance ) {
	// %g drops trailing zeros: 1, 8000.0 and 250.0 read back as "1 8000 250".
	DoubleReport( si, "snddouble_attn", "%d %g %g", model, maxdistance, refdistance );
}

static sfx_s *RegisterSound( const char *name ) {
	// Each call replaces the value, so only the last name registered remains.
	DoubleReport( si, "snddouble_registered", "%s", name );
	// Every name gets this same non-null pointer, so handles cannot tell sounds apart.
	return (sfx_s *)&handle;
}

static void StartFixedSound( sfx_s *, const vec3_t, int, float, float ) {
}

static void StartRelativeSound( sfx_s *, int, int, float, float ) {
}

static void StartGlobalSound( sfx_s *, int, float ) {
}

static void StartLocalSound( const char *name ) {
	DoubleReport( si, "snddouble_local", "%s", name );
}

static void AddLoopSound( sfx_s *, int, float, float ) {
}

static void RawSamples( unsigned int, unsigned int, unsigned short, unsigned short, const uint8_t *, bool ) {
}

static unsigned int GetRawSamplesTime( void ) {
	return 4242;
}

static void StartBackgroundTrack( const char *intro, const char *loop ) {
	DoubleReport( si, "snddouble_track", "%s %s", intro, loop ? loop : "(null)" );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) sound_exports_t *GetSoundAPI( sound_imports_t *imports ) {
	si = *imports;
	// Filled by position: the order must match the fields of sound_exports_t, and Nothing takes
	// seven slots.
	se = { API, Init, Shutdown, Nothing, Nothing, Nothing, Nothing, Update, Activate, SetAttenuationModel,
		RegisterSound, StartFixedSound, StartRelativeSound, StartGlobalSound, StartLocalSound, AddLoopSound,
		RawSamples, GetRawSamplesTime, StartBackgroundTrack, Nothing, Nothing, Nothing };
	return &se;
}
