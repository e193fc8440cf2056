// The sound bridge: the module table with its fallback, refused versions and starts, the sound
// extensions, the raw-sample clock, and our "zn" layer on SDL's dummy audio driver and without
// any audio device, and writing an AVI dump's sound.
#include <cstdlib>

#include "client/modules/cl_modules_local.h"
#include "support/client_module_env.h"
#include "support/wav_file.h"
#include "support/wav_writer.h"

using testsupport::ClientModuleTest;

namespace {

// Drives the sound bridge from the client's side. Most tests install one test double under the
// file name of a sound module, Start the engine, Load through s_module and s_module_fallback, and
// then read what the double was handed from its snddouble_ cvars. The last two install our own
// layer instead and judge it by its printed text and the WAV file it writes. Module and sound
// files are put in place before Start, and Start comes before Load.
class ClientSoundBridge : public ClientModuleTest {
protected:
	// Both names get the same library, so which one was loaded shows in the printed text, not in
	// how the module behaves.
	void InstallRow( const char *row ) {
		Install( "snd_double_x86_64.so", std::string( "libs/snd_" ) + row + "_x86_64.so" );
	}
	// Sets the two cvars as a user would (they latch until the next load) and loads.
	std::string Load( const char *module, const char *fallback ) {
		// Registering comes first so that the latch flag is on the cvars when Cvar_Set changes
		// them. The defaults 1 and 2 are also the values an out of range setting goes back to.
		Cvar_Get( "s_module", "1", CVAR_ARCHIVE | CVAR_LATCH_SOUND );
		Cvar_Get( "s_module_fallback", "2", CVAR_LATCH_SOUND );
		Cvar_Set( "s_module", module );
		Cvar_Set( "s_module_fallback", fallback );
		return Printed( [] { CL_SoundModule_Init( true ); } );
	}
	static int Count( const std::string &text, const std::string &what ) {
		int n = 0;
		for( size_t at = text.find( what ); at != std::string::npos; at = text.find( what, at + 1 ) )
			n++;
		return n;
	}
	// 4242 is the double's answer. Without a module the call returns cls.realtime, so this holds
	// as long as no test sets that to 4242.
	static bool Loaded() { return CL_SoundModule_GetRawSamplesTime() == 4242; }
};

TEST_F( ClientSoundBridge, TheTableAndItsFallback ) {
	// In the module columns 1 stands for zn and 2 for openal. The two flags say which files exist,
	// and attempts counts the printed loading lines.
	struct Case {
		const char *what;
		bool zn, openal;
		const char *module, *fallback;
		int attempts;
		const char *loaded;      // "zn", "openal" or null for no sound
		const char *afterwards;  // s_module after the load
		const char *message;
	};
	// In the first row 2 is tried and its file is missing, then the fallback 1 loads: two
	// attempts, and s_module ends as 1. In the row with the fallback -1, that value becomes 2, zn
	// is missing and openal loads on the second attempt. Where nothing loads, s_module keeps the
	// value it was given.
	const Case cases[] = {
		{ "openal missing, the fallback zn loads", true, false, "2", "1", 2, "zn", "1", "Loading libs/snd_openal_x86_64.so failed\n" },
		{ "the first choice loads", true, true, "2", "1", 1, "openal", "2", "" },
		{ "one attempt when both name the same", false, false, "2", "2", 1, nullptr, "2", "Couldn't load a sound module\n" },
		{ "a fallback of 0 names no module", false, true, "1", "0", 1, nullptr, "1", "Couldn't load a sound module\n" },
		{ "out of range goes back to 1", true, false, "3", "2", 1, "zn", "1", "Invalid value for s_module (3), reseting to default\n" },
		{ "a bad fallback goes back to 2", false, true, "1", "-1", 2, "openal", "2", "Invalid value for s_module_fallback (-1), reseting to default\n" },
		{ "0 loads nothing", true, true, "0", "2", 0, nullptr, "0", "Not loading a sound module\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// each case in a fresh install with only its module files
		if( started_ )
			ClientModuleTest::TearDown();
		// The member is destroyed and built again at the same address. The two steps belong
		// together, since the fixture's own destructor will destroy env once more.
		env.~ModuleTestEnv();
		new( &env ) testsupport::ModuleTestEnv();
		if( c.zn )
			InstallRow( "zn" );
		if( c.openal )
			InstallRow( "openal" );
		Start();
		const std::string printed = Load( c.module, c.fallback );
		EXPECT_EQ( Count( printed, "Loading sound module: " ), c.attempts ) << printed;
		EXPECT_EQ( Loaded(), c.loaded != nullptr );
		if( c.loaded ) {
			EXPECT_NE( printed.find( std::string( "Initialization of " ) + c.loaded + " succesful\n" ), std::string::npos ) << printed;
			// A load leaves one pool even after a failed first attempt, and no load leaves none.
			EXPECT_EQ( PoolsNamed( "Client Sound Module" ), 1 );
		} else {
			EXPECT_EQ( PoolsNamed( "Client Sound Module" ), 0 );
		}
		EXPECT_STREQ( Cvar_String( "s_module" ), c.afterwards );
		// An empty message is found at position 0, so that row passes here whatever was printed.
		EXPECT_NE( printed.find( c.message ), std::string::npos ) << printed;
	}
}

TEST_F( ClientSoundBridge, ARefusedModuleIsNotUsedAndTheFallbackTakesOver ) {
	InstallRow( "zn" );
	InstallRow( "openal" );
	Start();
	// Makes the double report version 31 under both names, so the first choice and the fallback
	// are refused in turn.
	Cvar_Get( "snddouble_api", "31", 0 );
	std::string printed = Load( "1", "2" );
	EXPECT_NE( printed.find( "Wrong module version for zn: 31, not 32\n" ), std::string::npos ) << printed;
	EXPECT_NE( printed.find( "Wrong module version for openal: 31, not 32\n" ), std::string::npos ) << printed;
	EXPECT_FALSE( Loaded() );
	EXPECT_EQ( PoolsNamed( "Client Sound Module" ), 0 );

	// With 0 the version is accepted again and the load gets as far as the module's start, which
	// the next cvar makes fail. Both settings name zn, so there is one attempt and one start to
	// shut down.
	Cvar_ForceSet( "snddouble_api", "0" );
	Cvar_Get( "snddouble_failinit", "1", 0 );
	printed = Load( "1", "1" );
	EXPECT_NE( printed.find( "Initialization of zn failed\n" ), std::string::npos ) << printed;
	EXPECT_STREQ( Cvar_String( "snddouble_shutdown" ), "1" ) << "a failed start is shut down";
	EXPECT_FALSE( Loaded() );
}

TEST_F( ClientSoundBridge, AfterALoadTheAttenuationModelIsSet ) {
	InstallRow( "zn" );
	Start();
	Load( "1", "2" );
	// The test never sets the attenuation itself, so a value here can only come from the load.
	EXPECT_STREQ( Cvar_String( "snddouble_attn" ), "3 8000 175" );
	EXPECT_STREQ( Cvar_String( "snddouble_init" ), "1024" );
}

TEST_F( ClientSoundBridge, SoundNamesGetTheFirstExtensionThatExists ) {
	InstallRow( "zn" );
	PutFile( "sounds/only.wav", "x" );
	PutFile( "sounds/both.wav", "x" );
	PutFile( "sounds/both.ogg", "x" );
	Start();
	Load( "1", "2" );
	struct Case { const char *name, *handed; };
	// With both files present .ogg wins over .wav. A name with no file behind it is handed on
	// unchanged, and so is a name that already has an extension, even an unknown one.
	const Case cases[] = {
		{ "sounds/only", "sounds/only.wav" },
		{ "sounds/both", "sounds/both.ogg" },
		{ "sounds/none", "sounds/none" },
		{ "sounds/given.wav", "sounds/given.wav" },
		{ "sounds/given.xyz", "sounds/given.xyz" },
	};
	for( const Case &c : cases ) {
		EXPECT_NE( CL_SoundModule_RegisterSound( c.name ), nullptr );
		EXPECT_STREQ( Cvar_String( "snddouble_registered" ), c.handed ) << c.name;
	}
	CL_SoundModule_StartLocalSound( "sounds/only" );
	EXPECT_STREQ( Cvar_String( "snddouble_local" ), "sounds/only.wav" );
	CL_SoundModule_StartBackgroundTrack( "sounds/both", nullptr );
	// The two names of a track are resolved separately, and a null second name stays null.
	EXPECT_STREQ( Cvar_String( "snddouble_track" ), "sounds/both.ogg (null)" );
	CL_SoundModule_StartBackgroundTrack( "sounds/none", "sounds/only" );
	EXPECT_STREQ( Cvar_String( "snddouble_track" ), "sounds/none sounds/only.wav" );
}

// A sound or music name comes from the server's configstrings: an address or a path out of the game
// folders never reaches the module, which would hand it to the file system's URL reader.
TEST_F( ClientSoundBridge, SoundNamesThatAreNoRelativeFileNamesAreRefused ) {
	InstallRow( "zn" );
	Start();
	Load( "1", "2" );
	// The refusals are looked for with developer at 1. The global pointer is aimed at a cvar
	// registered here and put back at the end, so later tests find it as it was.
	cvar_t *const before = developer;
	developer = Cvar_Get( "developer", "0", 0 );
	Cvar_ForceSet( "developer", "1" );
	for( const char *name : { "http://127.0.0.1:1/s.wav", "../outside.wav", "/etc/passwd", "sounds\\a.wav", "" } ) {
		// Reset for each name, so a call that reached the module would show as a changed value.
		Cvar_ForceSet( "snddouble_registered", "none" );
		Cvar_ForceSet( "snddouble_track", "none" );
		PrintCapture out;
		EXPECT_EQ( CL_SoundModule_RegisterSound( name ), nullptr ) << name;
		// The bad name is tried as the second name beside a good first one, then as the first. An
		// empty name would not be refused in the second place, so null is passed there and "../x"
		// takes its turn as the first. That is why the empty case expects "sounds/ok (null)"
		// instead of "none".
		CL_SoundModule_StartBackgroundTrack( "sounds/ok", name[0] ? name : nullptr );
		CL_SoundModule_StartBackgroundTrack( name[0] ? name : "../x", nullptr );
		EXPECT_STREQ( Cvar_String( "snddouble_registered" ), "none" ) << name;
		EXPECT_STREQ( Cvar_String( "snddouble_track" ), name[0] ? "none" : "sounds/ok (null)" ) << name;
		EXPECT_NE( out.Text().find( std::string( "Refusing the sound name \"" ) + name + "\": not a relative file name\n" ),
			std::string::npos ) << out.Text();
	}
	Cvar_ForceSet( "developer", "0" );
	developer = before;
}

TEST_F( ClientSoundBridge, WithoutAModuleTheRawClockIsTheClients ) {
	Start();
	// No module file was installed, so this load fails and the calls below run without a module.
	Load( "1", "2" );
	cls.realtime = 1234;
	EXPECT_EQ( CL_SoundModule_GetRawSamplesTime(), 1234u );
	cls.realtime = 1300;
	EXPECT_EQ( CL_SoundModule_GetRawSamplesTime(), 1300u );
	EXPECT_EQ( CL_SoundModule_RegisterSound( "sounds/x" ), nullptr );
	const vec3_t zero = { 0, 0, 0 };
	// Nothing is checked after these calls: the test is that they return without a module behind
	// them.
	CL_SoundModule_Update( zero, zero, zero, zero, zero, nullptr, false );
	CL_SoundModule_StartLocalSound( "sounds/x" );
	CL_SoundModule_Clear();
	CL_SoundModule_StopAllSounds();
}

TEST_F( ClientSoundBridge, TheModulesErrorsAreFatal ) {
	Start();
	// The exit happens in a child process, so the test program itself goes on.
	EXPECT_EXIT( CL_SoundModule_Error( "mixer broke" ), ::testing::ExitedWithCode( 1 ), "mixer broke" );
}

// Our own layer, with SDL's dummy audio driver and with a driver that does not exist.
TEST_F( ClientSoundBridge, OurLayerStartsWithOrWithoutAnAudioDevice ) {
	Install( "stage:libs/snd_zn_x86_64.so", "libs/snd_zn_x86_64.so" );
	// The two tones differ in rate and channel count, so the layer has to take both forms.
	PutFile( "sounds/tone.wav", testsupport::WavTone( 22050, 1, 2205 ) );
	PutFile( "sounds/stereo.wav", testsupport::WavTone( 44100, 2, 441 ) );
	// Starts with the RIFF and WAVE marks, so the file is found and has to be refused for what
	// follows them.
	PutFile( "sounds/broken.wav", "RIFF....WAVEjunk" );
	Start();
	for( const char *driver : { "dummy", "no-such-driver" } ) {
		SCOPED_TRACE( driver );
		// SDL reads this variable when its audio starts, so it has to be set before the load.
		setenv( "SDL_AUDIODRIVER", driver, 1 );
		// A fallback of 0 leaves zn as the sole candidate, so a success can't come from another
		// module.
		const std::string printed = Load( "1", "0" );
		EXPECT_NE( printed.find( "Initialization of zn succesful\n" ), std::string::npos ) << printed;
		// The layer must load in both passes. What differs is this message, which is expected for
		// the missing driver alone.
		const bool device = printed.find( "sound stays silent" ) == std::string::npos;
		EXPECT_EQ( device, !strcmp( driver, "dummy" ) ) << printed;

		CL_SoundModule_BeginRegistration();
		sfx_s *tone = CL_SoundModule_RegisterSound( "sounds/tone" );
		EXPECT_NE( tone, nullptr );
		EXPECT_EQ( CL_SoundModule_RegisterSound( "sounds/tone.wav" ), tone ) << "one record per name";
		EXPECT_NE( Printed( [] { CL_SoundModule_RegisterSound( "sounds/broken" ); } ).find( "is not a PCM WAVE file" ),
			std::string::npos );
		CL_SoundModule_EndRegistration();

		const vec3_t origin = { 0, 0, 0 }, forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
		const vec3_t there = { 300, 0, 0 };
		CL_SoundModule_StartLocalSound( "sounds/stereo" );
		CL_SoundModule_StartFixedSound( tone, there, 1, 1.0f, 1.0f );
		CL_SoundModule_AddLoopSound( tone, 2, 0.5f, 1.0f );
		CL_SoundModule_StartBackgroundTrack( "sounds/tone", "sounds/stereo" );
		// Five updates 20 ms apart give the mixer about a tenth of a second with all four kinds of
		// sound playing. Nothing is measured; the calls just have to work with and without a
		// device.
		for( int frame = 0; frame < 5; frame++ ) {
			CL_SoundModule_Update( origin, origin, forward, right, up, nullptr, false );
			usleep( 20000 );
		}
		CL_SoundModule_StopBackgroundTrack();
		CL_SoundModule_StopAllSounds();
		// Each pass shuts the layer down so that the next driver gets a fresh start. The sound
		// pointer belongs to its pass and must not outlive it.
		CL_SoundModule_Shutdown( true );
	}
	unsetenv( "SDL_AUDIODRIVER" );
}

// An AVI dump with sound: our layer writes its mix beside the pictures, a picture's length of it
// for each frame of the dump.
TEST_F( ClientSoundBridge, AnAviDumpWritesOurLayersMixBesideThePictures ) {
	Install( "stage:libs/snd_zn_x86_64.so", "libs/snd_zn_x86_64.so" );
	// One second at 44100, longer than the dump's fifth of a second, so the tone sounds through
	// all five pictures.
	PutFile( "sounds/tone.wav", testsupport::WavTone( 44100, 1, 44100 ) );
	Start();
	Cvar_Get( "cl_demoavi_video", "1", 0 );
	Cvar_Get( "cl_demoavi_fps", "25", 0 );
	// The dump needs no audio device. The variable is cleared right after the load so that later
	// tests don't inherit it.
	setenv( "SDL_AUDIODRIVER", "no-such-driver", 1 );
	Load( "1", "0" );
	unsetenv( "SDL_AUDIODRIVER" );
	CL_SoundModule_BeginAviDemo();
	CL_SoundModule_StartLocalSound( "sounds/tone" );
	const vec3_t zero = { 0, 0, 0 }, forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
	// The last argument marks a frame of the dump. No real time passes here, so the amount written
	// has to follow from the frame rate.
	for( int frame = 0; frame < 5; frame++ )
		CL_SoundModule_Update( zero, zero, forward, right, up, nullptr, true );
	CL_SoundModule_StopAviDemo();

	const std::string bytes = testsupport::ReadFileBytes( env.WriteGameDir() + "/avi/audio.wav" );
	testsupport::WavInfo wav;
	ASSERT_EQ( testsupport::ReadWav( std::vector<uint8_t>( bytes.begin(), bytes.end() ), wav ), "" );
	EXPECT_EQ( wav.channels, 2 );
	// 44100 / 25 is 1764 sample frames for a picture, 8820 for five.
	EXPECT_EQ( wav.frames, 5u * 44100 / 25 );
	// The loudest sample of either channel, whatever its sign.
	int peak = 0;
	for( int16_t s : wav.samples )
		peak = std::max( peak, std::abs( (int)s ) );
	// the tone's 8000 at the default volume of 0.8
	EXPECT_NEAR( peak, 6400, 8 );
}

}  // namespace
