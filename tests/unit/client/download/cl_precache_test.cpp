// The precache chain's stages: pure packs, the map, models from slot 33 up to the first empty
// slot, sounds with their extensions from slot 289, then the map's load and its checksum;
// refusals let the chain go on and cl_downloads 0 goes straight to the map.
#include "unit/client/download/cl_download_env.h"

#include <string>
#include <vector>

// The renderer of these tests has no window and no sound module is loaded: their registration
// sequences are recorded instead, with the media restart among them.
static std::vector<std::string> registrations;
extern "C" void __wrap__Z19R_BeginRegistrationv( void ) {
	registrations.push_back( "begin" );
}
extern "C" void __wrap__Z17R_EndRegistrationv( void ) {
	registrations.push_back( "end" );
}
extern "C" void __wrap__Z32CL_SoundModule_BeginRegistrationv( void ) {
	registrations.push_back( "sound begin" );
}
extern "C" void __wrap__Z30CL_SoundModule_EndRegistrationv( void ) {
	registrations.push_back( "sound end" );
}
// The restart of the console's and the interface's media and the client game's start are
// recorded, and run.
extern "C" void __real__Z15CL_RestartMediav( void );
extern "C" void __wrap__Z15CL_RestartMediav( void ) {
	registrations.push_back( "media" );
	__real__Z15CL_RestartMediav();
}
extern "C" void __real__Z18CL_GameModule_Initv( void );
extern "C" void __wrap__Z18CL_GameModule_Initv( void ) {
	registrations.push_back( "client game" );
	__real__Z18CL_GameModule_Initv();
}

namespace {

using testsupport::ClDownloadTest;
using testsupport::ClDropError;

class ClPrecache : public ClDownloadTest {
protected:
	void SetUp() override {
		ClDownloadTest::SetUp();
		Set( CS_WORLDMODEL, "maps/halls.bsp" );
		Set( CS_MAPCHECKSUM, "1" );   // no map's checksum: the chain's end is a drop error
	}
	static void Set( int index, const char *text ) {
		Q_strncpyz( cl.configstrings[index], text, sizeof( cl.configstrings[index] ) );
	}
	// The file the chain asks for next, after the server refused the one before (or at the start).
	static std::string Asked() {
		const std::string last = LastQueued();
		return last.rfind( "download 1 ", 0 ) == 0 ? last.substr( 11 ) : "";
	}
	static std::string Refuse() {
		return ClDropError( [] { Answer( "\"\" -1 0 0 \"File not found\"" ); } );
	}
	static std::string Begin() {
		return ClDropError( [] { CL_BeginPrecache( 42 ); } );
	}
	// The map's error once the chain reached its end.
	static std::string MapError() {
		return "Local map version differs from server: " + std::to_string( HallsChecksum() ) + " != '1'";
	}
	static unsigned HallsChecksum() {
		const std::string map = testsupport::ReadFileBytes( ARDVEX_SOURCE_DIR "/basezvr/maps/halls.bsp" );
		return Com_MD5Digest32( (const uint8_t *)map.data(), map.size() );
	}
	void InstallHalls() {
		testsupport::WriteFileBytes( env.Core().Install() + "/basezvr/maps/halls.bsp",
			testsupport::ReadFileBytes( ARDVEX_SOURCE_DIR "/basezvr/maps/halls.bsp" ) );
	}
};

TEST_F( ClPrecache, TheStagesAskForWhatIsMissingInOrder ) {
	InstallHalls();
	Put( "basezvr/models/present.md3", "model" );
	Put( "basezvr/sounds/beep.ogg", "sound" );
	// the first model slot stays empty, as a server fills them: index 0 is no model
	Set( CS_MODELS + 1, "models/missing.md3" );
	Set( CS_MODELS + 2, "*1" );
	Set( CS_MODELS + 3, "$generated" );
	Set( CS_MODELS + 4, "models/present.md3" );
	Set( CS_MODELS + 5, "models/noextension" );
	Set( CS_MODELS + 6, "" );
	Set( CS_MODELS + 7, "models/afterthegap.md3" );
	Set( CS_SOUNDS, "sounds/slotzero.wav" );
	Set( CS_SOUNDS + 1, "*sexed" );
	Set( CS_SOUNDS + 2, "sounds/beep" );
	Set( CS_SOUNDS + 3, "sounds/missing" );
	Set( CS_SOUNDS + 4, "sounds/missing2.ogg" );
	// as long as a slot holds: the extension still fits
	const std::string longest = "sounds/" + std::string( MAX_CONFIGSTRING_CHARS - 1 - 7, 'l' );
	Set( CS_SOUNDS + 5, longest.c_str() );
	Set( CS_IMAGES, "gfx/missing" );

	EXPECT_EQ( Begin(), "" );
	EXPECT_EQ( Asked(), "\"models/missing.md3\"" );
	EXPECT_TRUE( cls.download.requestnext );
	EXPECT_EQ( Refuse(), "" );
	EXPECT_EQ( Asked(), "\"sounds/missing.wav\"" ) << "an empty model slot ends the stage";
	EXPECT_EQ( Refuse(), "" );
	EXPECT_EQ( Asked(), "\"sounds/missing2.ogg\"" );
	EXPECT_EQ( Refuse(), "" );
	EXPECT_EQ( Asked(), "\"" + longest + ".wav\"" );
	EXPECT_EQ( Refuse(), MapError() ) << "images are not looked up; the map loads";
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
}

// The numbered server commands of a message, as the server writes them.
static std::string CommandsMessage( const std::vector<std::string> &commands ) {
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	int number = 0;
	for( const std::string &text : commands ) {
		MSG_WriteByte( &msg, svc_servercmd );
		MSG_WriteLong( &msg, ++number );
		MSG_WriteString( &msg, text.c_str() );
	}
	return std::string( (const char *)msg.data, msg.cursize );
}

TEST_F( ClPrecache, AMissingMapIsAskedForFirst ) {
	// a seed of the client's message fuzz target: the chain's start and its first answer
	WriteSeed( "precache", 1, CommandsMessage( { "cs 30 \"maps/nomap.bsp\"", "cs 32 \"models/m.md3\"",
		"precache 5", "initdownload \"\" -1 0 0 \"File not found\"" } ) );
	EXPECT_EQ( Begin(), "" );
	EXPECT_EQ( Asked(), "\"maps/halls.bsp\"" );
	PrintCapture out;
	const std::string error = Refuse();
	EXPECT_NE( out.Text().find( "Server refused download request: File not found\n" ), std::string::npos );
	EXPECT_NE( error, "" ) << "the chain went on to the missing map's load";
}

TEST_F( ClPrecache, WithoutDownloadsTheChainGoesStraightToTheMap ) {
	InstallHalls();
	Set( CS_MODELS, "models/missing.md3" );
	Cvar_ForceSet( "cl_downloads", "0" );
	EXPECT_EQ( Begin(), MapError() );
	EXPECT_TRUE( Queued().empty() );
	Cvar_ForceSet( "cl_downloads", "1" );
}

TEST_F( ClPrecache, AMapWhoseChecksumMatchesGoesOnToTheClientGame ) {
	InstallHalls();
	Set( CS_MAPCHECKSUM, std::to_string( HallsChecksum() ).c_str() );
	registrations.clear();
	PrintCapture out;
	// the test has no client game module: its load is the next step's failure
	EXPECT_EQ( Begin(), "Failed to load client game DLL" );
	// the console's and the interface's media are registered again within the map's sequence
	ASSERT_GE( registrations.size(), 4u );
	EXPECT_EQ( std::vector<std::string>( registrations.begin(), registrations.begin() + 4 ),
		( std::vector<std::string>{ "begin", "sound begin", "media", "client game" } ) );
	EXPECT_EQ( out.Text().find( "Restarting media" ), std::string::npos );
}

// Installed files are seen only after a whole video and sound restart.
TEST_F( ClPrecache, DownloadedFilesRestartVideoAndSound ) {
	InstallHalls();
	Set( CS_MAPCHECKSUM, std::to_string( HallsChecksum() ).c_str() );
	testsupport::ClTestEnv::CaptureCommand( "s_restart" );
	cls.download.success_count = 2;
	registrations.clear();
	PrintCapture out;
	EXPECT_EQ( Begin(), "Failed to load client game DLL" );
	EXPECT_NE( out.Text().find( "Files downloaded. Restarting media...\n" ), std::string::npos ) << out.Text();
	ASSERT_FALSE( testsupport::ClCaptured().empty() );
	EXPECT_EQ( testsupport::ClCaptured()[0], ( testsupport::ClCommand{ "s_restart", "1" } ) );
	ASSERT_GE( registrations.size(), 3u );
	EXPECT_EQ( std::vector<std::string>( registrations.begin(), registrations.begin() + 3 ),
		( std::vector<std::string>{ "begin", "sound begin", "client game" } ) ) << "the restart ends what it began";
	EXPECT_EQ( cls.download.success_count, 0 );
}

TEST_F( ClPrecache, APureServerRestartsTheRegistrationToDropWhatItDoesNotAllow ) {
	InstallHalls();
	Set( CS_MAPCHECKSUM, std::to_string( HallsChecksum() ).c_str() );
	cls.pure = true;
	registrations.clear();
	PrintCapture out;
	// the media restart fails after the registration's: the test's interface lies in no pure pack
	EXPECT_NE( Begin(), "" );
	EXPECT_NE( out.Text().find( "Pure server. Restarting media...\n" ), std::string::npos ) << out.Text();
	ASSERT_GE( registrations.size(), 7u );
	EXPECT_EQ( std::vector<std::string>( registrations.begin(), registrations.begin() + 7 ),
		( std::vector<std::string>{ "begin", "sound begin", "end", "sound end", "begin", "sound begin", "media" } ) );
}

TEST_F( ClPrecache, PurePacksAreFetchedAndMarked ) {
	InstallHalls();
	cls.pure = true;
	Com_AddPakToPureList( &cls.purelist, "basezvr/twopure.pk3", 22, zoneMemPool );
	Com_AddPakToPureList( &cls.purelist, "basezvr/onepure.pk3", 11, zoneMemPool );
	EXPECT_EQ( Begin(), "" );
	EXPECT_EQ( Asked(), "\"basezvr/onepure.pk3\"" );
	EXPECT_EQ( Refuse(), "" );
	EXPECT_EQ( Asked(), "\"basezvr/twopure.pk3\"" );
	EXPECT_EQ( Refuse(), "Pure check failed: basezvr/onepure.pk3 basezvr/twopure.pk3" );
}

// Only a pure server's list is fetched: another server may name packs, but they are not asked for.
TEST_F( ClPrecache, ThePacksOfAServerThatIsNotPureAreNotFetched ) {
	cls.pure = false;
	Com_AddPakToPureList( &cls.purelist, "basezvr/onepure.pk3", 11, zoneMemPool );
	EXPECT_EQ( Begin(), "" );
	EXPECT_EQ( Asked(), "\"maps/halls.bsp\"" );
}

TEST_F( ClPrecache, ThePureFailureTextIsBounded ) {
	cls.pure = true;
	Cvar_ForceSet( "cl_downloads", "0" );
	for( int i = 0; i < 200; i++ )
		Com_AddPakToPureList( &cls.purelist, va( "basezvr/pack%03ipure.pk3", i ), 1000 + i, zoneMemPool );
	const std::string error = Begin();
	Cvar_ForceSet( "cl_downloads", "1" );
	EXPECT_EQ( error.rfind( "Pure check failed: basezvr/pack", 0 ), 0u ) << error;
	EXPECT_LT( error.size(), 1024u );
	EXPECT_EQ( error.substr( error.size() - 3 ), "..." );

	// after the "...", a name short enough to fit is not added either
	Com_FreePureList( &cls.purelist );
	Com_AddPakToPureList( &cls.purelist, "basezvr/s.pk3", 1, zoneMemPool );   // the list's last
	Com_AddPakToPureList( &cls.purelist, ( "basezvr/" + std::string( 100, 'x' ) + ".pk3" ).c_str(), 2, zoneMemPool );
	for( int i = 0; i < 40; i++ )
		Com_AddPakToPureList( &cls.purelist, va( "basezvr/pack%03ipure.pk3", i ), 1000 + i, zoneMemPool );
	env.ConnectTo( CLSTATE_CONNECTED );
	cls.pure = true;
	Cvar_ForceSet( "cl_downloads", "0" );
	const std::string cut = Begin();
	Cvar_ForceSet( "cl_downloads", "1" );
	ASSERT_GT( cut.size(), 26u );
	EXPECT_EQ( cut.substr( cut.size() - 26 ), "basezvr/pack000pure.pk3..." ) << cut;
}

}  // namespace
