// The client game bridge with the client game test module: what Init hands over, refused
// versions, repeated loads, snapshots, views, and the services behind the import table.
#include "client/modules/cl_modules_local.h"
#include "support/client_module_env.h"

using testsupport::ClientModuleTest;

namespace {

// Exercises the bridge between the client and its loaded game module, with a test double in the
// module's place. Tests that need a module call StartWithModule and then CL_GameModule_Init; the
// others call Start alone and use the bridge functions directly. Input is mostly set straight in
// the shared cl and cls, and the double reports what reached it through console variables that
// Reported reads. DropOf returns the text of a dropped connection, while PoolsNamed and TempCopies
// count what a load has left behind.
class ClientGameBridge : public ClientModuleTest {
protected:
	void StartWithModule() {
		// The double is installed under the real module's file name, so Init finds it without
		// knowing of the swap.
		Install( "cgame_double_x86_64.so", "basezvr/cgame_x86_64.so" );
		Start();
	}
	static std::string Reported( const char *name ) { return Cvar_String( name ); }
};

TEST_F( ClientGameBridge, WithoutAModuleTheWrappersAnswerTheirDefaults ) {
	Start();
	// With no module the scale is 1 whatever is passed in; the double's answer to the same 3 is 6,
	// as the next test shows.
	EXPECT_EQ( CL_GameModule_SetSensitivityScale( 3.0f ), 1.0f );
	EXPECT_FALSE( CL_GameModule_NewSnapshot( 5 ) );
	// These calls have no result to compare. They pass by returning with no module to call into.
	CL_GameModule_RenderView( 0.0f );
	CL_GameModule_ConfigString( 5, "x" );
	CL_GameModule_Reset();
	CL_GameModule_Shutdown();
	EXPECT_FALSE( cls.cgame_active );
	EXPECT_EQ( DropOf( [] { CL_GameModule_Init(); } ), "Failed to load client game DLL" );
	EXPECT_EQ( PoolsNamed( "Client Game Progs" ), 0 ) << "a failed load keeps no pool";
}

TEST_F( ClientGameBridge, InitHandsTheConnectionToTheModule ) {
	StartWithModule();
	cls.servername = ZoneCopyString( "127.0.0.1:44400" );
	cl.playernum = 3;
	viddef.width = 640;
	viddef.height = 480;
	cl.snap_frame_time = 50;
	cls.media_random_seed = 77;
	cls.state = CLSTATE_CONNECTED;
	// Starts at "1" so that the "0" read after Init can only have been set by Init.
	Cvar_Get( "con_chatCGame", "1", CVAR_READONLY );

	CL_GameModule_Init();
	// The double joins its arguments into one string: address, player number 3 and 640x480, then
	// further on the snapshot time 50 and the seed 77 set above.
	EXPECT_EQ( Reported( "cgdouble_init" ), "127.0.0.1:44400 3 640x480 0 '' 0 50 15 77" );
	EXPECT_TRUE( cls.cgame_active );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED ) << "loading lasts only while the module starts";
	EXPECT_STREQ( Cvar_String( "con_chatCGame" ), "0" );
	EXPECT_EQ( CL_GameModule_SetSensitivityScale( 3.0f ), 6.0f );

	// a pure server takes the module only from a pure pack
	cls.pure = true;
	EXPECT_EQ( DropOf( [] { CL_GameModule_Init(); } ), "Failed to load client game DLL" );
	// The flag was true from the first Init, so a failed reload must clear it and not leave the
	// client believing that a module runs.
	EXPECT_FALSE( cls.cgame_active );
	// The test allocated this name itself. The pointer is cleared so that cls does not keep an
	// address that has been freed.
	Mem_Free( cls.servername );
	cls.servername = nullptr;
}

TEST_F( ClientGameBridge, OtherVersionsAreUnloadedBeforeTheErrorAndTheNextInitIsClean ) {
	StartWithModule();
	// The neighbours of 61 on both sides, so an older and a newer module are both refused.
	for( const char *version : { "60", "62" } ) {
		Cvar_Get( "cgdouble_api", "", 0 );
		Cvar_ForceSet( "cgdouble_api", version );
		EXPECT_EQ( DropOf( [] { CL_GameModule_Init(); } ), std::string( "Client game is version " ) + version + ", not 61" );
		EXPECT_FALSE( cls.cgame_active );
		// A refused module was already loaded when its version was read, so its pool and its
		// temporary file have to be released on this path too.
		EXPECT_EQ( PoolsNamed( "Client Game Progs" ), 0 ) << version;
		EXPECT_EQ( TempCopies( "cgame_x86_64.so" ), 0 ) << version;
		EXPECT_EQ( CL_GameModule_SetSensitivityScale( 2.0f ), 1.0f ) << "no module is left behind";
	}
	// With "0" the double no longer claims a wrong version, and the same bridge must now load it.
	Cvar_ForceSet( "cgdouble_api", "0" );
	CL_GameModule_Init();
	EXPECT_EQ( Reported( "cgdouble_inits" ), "1" ) << "a fresh copy, never started before";
	EXPECT_TRUE( cls.cgame_active );
	EXPECT_EQ( PoolsNamed( "Client Game Progs" ), 1 );
}

TEST_F( ClientGameBridge, LoadingTwiceLeavesOneModuleAndOnePool ) {
	StartWithModule();
	CL_GameModule_Init();
	// No shutdown in between: Init itself has to end the running instance, or two pools and two
	// file copies would be counted below.
	CL_GameModule_Init();
	EXPECT_EQ( Reported( "cgdouble_shutdowns" ), "1" ) << "the first instance went down first";
	EXPECT_EQ( PoolsNamed( "Client Game Progs" ), 1 );
	EXPECT_EQ( TempCopies( "cgame_x86_64.so" ), 1 );
	CL_GameModule_Shutdown();
	EXPECT_EQ( PoolsNamed( "Client Game Progs" ), 0 );
	EXPECT_EQ( TempCopies( "cgame_x86_64.so" ), 0 ) << "the module was closed";
	EXPECT_FALSE( cls.cgame_active );
}

TEST_F( ClientGameBridge, NewSnapshotPassesThePreviousOnlyAfterTheFirst ) {
	StartWithModule();
	CL_GameModule_Init();
	// Each slot carries its own index in serverFrame, so the reported number tells which slot was
	// passed.
	for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ )
		cl.snapshots[i].serverFrame = 1000 + i;
	// Zero means that no snapshot has been taken yet, so the module gets null as the previous one.
	// Snapshot 33 wraps to slot 1, hence 1001.
	cl.current_snap_num = 0;
	EXPECT_TRUE( CL_GameModule_NewSnapshot( 33 ) );
	EXPECT_EQ( Reported( "cgdouble_snap" ), "1001 null" );
	// The report gives the new snapshot first: 36 wraps to slot 4 and 35 to slot 3, hence "1004
	// 1003".
	cl.current_snap_num = 35;
	EXPECT_TRUE( CL_GameModule_NewSnapshot( 36 ) );
	EXPECT_EQ( Reported( "cgdouble_snap" ), "1004 1003" );
}

TEST_F( ClientGameBridge, RenderViewExtrapolatesOnlyOffDemos ) {
	StartWithModule();
	CL_GameModule_Init();
	Cvar_Get( "cl_extrapolate", "1", 0 );
	Cvar_Get( "cl_extrapolationTime", "20", 0 );
	// The first number reported is this server time, the second the extrapolation time, which is
	// 20 only when the variable is on and no demo plays.
	cl.server_time = 5000;
	CL_GameModule_RenderView( 0.0f );
	EXPECT_EQ( Reported( "cgdouble_view" ), "5000 20" );
	cls.demo.playing = true;
	CL_GameModule_RenderView( 0.0f );
	EXPECT_EQ( Reported( "cgdouble_view" ), "5000 0" );
	// Cleared before the variable is switched off, so that the last zero can come only from
	// cl_extrapolate.
	cls.demo.playing = false;
	Cvar_ForceSet( "cl_extrapolate", "0" );
	CL_GameModule_RenderView( 0.0f );
	EXPECT_EQ( Reported( "cgdouble_view" ), "5000 0" );
}

TEST_F( ClientGameBridge, UserCommandNumbersWrapAroundTheRing ) {
	Start();
	// Entry i holds time 100 + i, so a copied command shows which entry it came from.
	for( int i = 0; i < CL_CMD_BACKUP; i++ )
		cl.cmds[i].serverTime = 100u + (unsigned)i;
	struct Case { int number; unsigned int entry; };
	// 64 wraps to entry 0 and 65 to entry 1. A negative number gives entry 0 and must not become a
	// negative index.
	const Case cases[] = { { -5, 0 }, { 0, 0 }, { 63, 63 }, { 64, 0 }, { 65, 1 } };
	for( const Case &c : cases ) {
		usercmd_t cmd = {};
		CL_GameModule_NET_GetUserCmd( c.number, &cmd );
		EXPECT_EQ( cmd.serverTime, 100u + c.entry ) << c.number;
	}
	CL_GameModule_NET_GetUserCmd( 3, nullptr );

	// Three different values, so that outputs handed back in the wrong order would show.
	cls.ucmd_acknowledged = 7;
	cls.ucmd_head = 9;
	cls.ucmd_sent = 8;
	int ack = 0, head = 0, sent = 0;
	CL_GameModule_NET_GetCurrentState( &ack, &head, &sent );
	EXPECT_EQ( ack, 7 );
	EXPECT_EQ( head, 9 );
	EXPECT_EQ( sent, 8 );
	// Each output is optional on its own; the ones passed as null are skipped.
	CL_GameModule_NET_GetCurrentState( nullptr, &head, nullptr );
	// The current number is the head, 9, not the last one sent, 8.
	EXPECT_EQ( CL_GameModule_NET_GetCurrentUserCmdNum(), 9 );
}

TEST_F( ClientGameBridge, ConfigStringsOutsideTheStoreLeaveTheBufferAlone ) {
	Start();
	Q_strncpyz( cl.configstrings[MAX_CONFIGSTRINGS - 1], "last", MAX_CONFIGSTRING_CHARS );
	Q_strncpyz( cl.configstrings[0], "first", MAX_CONFIGSTRING_CHARS );
	char buffer[MAX_CONFIGSTRING_CHARS];
	strcpy( buffer, "untouched" );
	CL_GameModule_GetConfigString( MAX_CONFIGSTRINGS - 1, buffer, sizeof( buffer ) );
	EXPECT_STREQ( buffer, "last" );
	// One past the end and one before the start. The buffer must stay as it was, without even a
	// terminator written to it.
	for( int index : { MAX_CONFIGSTRINGS, -1 } ) {
		strcpy( buffer, "untouched" );
		CL_GameModule_GetConfigString( index, buffer, sizeof( buffer ) );
		EXPECT_STREQ( buffer, "untouched" ) << index;
	}
	// A size of zero leaves no room for a terminator, so nothing may be written.
	CL_GameModule_GetConfigString( 0, buffer, 0 );
	EXPECT_STREQ( buffer, "untouched" );
	CL_GameModule_GetConfigString( 0, nullptr, 10 );
	// Three bytes hold two characters and the terminator, so "first" is cut to "fi".
	CL_GameModule_GetConfigString( 0, buffer, 3 );
	EXPECT_STREQ( buffer, "fi" ) << "bounded by the size";
}

void ClientsOwn( void ) {}
void ModulesOwn( void ) {}

TEST_F( ClientGameBridge, TheModuleNeverTakesOverAClientCommandAndLeavesNoneBehind ) {
	StartWithModule();
	CL_GameModule_Init();
	Cmd_AddCommand( "clientsown", ClientsOwn );
	developer = Cvar_Get( "developer", "1", 0 );   // the refusal is a developer print
	// The names differ only in case, which still counts as a clash with the client's command.
	EXPECT_NE( Printed( [] { CL_GameModule_AddCommand( "ClientsOwn", nullptr ); } ), "" ) << "told, not taken";
	developer = nullptr;
	CL_GameModule_RemoveCommand( "clientsown" );
	EXPECT_TRUE( Cmd_Exists( "clientsown" ) ) << "the module removes only what it added";

	CL_GameModule_AddCommand( "modulesown", ModulesOwn );
	CL_GameModule_AddCommand( "modulesown", nullptr );   // its own it may change
	EXPECT_TRUE( Cmd_Exists( "modulesown" ) );
	// Never removed by the test, so that the shutdown below has a command of the module to clear
	// away.
	CL_GameModule_AddCommand( "leftbehind", ModulesOwn );
	CL_GameModule_RemoveCommand( "modulesown" );
	EXPECT_FALSE( Cmd_Exists( "modulesown" ) );
	Cmd_AddCommand( "modulesown", ClientsOwn );   // the name is free again: the client takes it
	// One character too many for a buffer of MAX_CONFIGSTRING_CHARS once the terminator is
	// counted.
	const std::string tooLong( MAX_CONFIGSTRING_CHARS, 'x' );
	CL_GameModule_AddCommand( tooLong.c_str(), ModulesOwn );
	EXPECT_FALSE( Cmd_Exists( tooLong.c_str() ) ) << "a name it could not remove again is refused";
	CL_GameModule_Shutdown();
	EXPECT_FALSE( Cmd_Exists( "leftbehind" ) ) << "no command points into an unloaded module";
	EXPECT_TRUE( Cmd_Exists( "clientsown" ) );
	EXPECT_TRUE( Cmd_Exists( "modulesown" ) ) << "what the module gave up is not removed at its end";

	// the next module starts with no names of its own
	Cmd_AddCommand( "leftbehind", ClientsOwn );
	CL_GameModule_Init();
	// Refused, since the client now holds this name. If the bridge still remembered it from the
	// first module, the shutdown below would remove the client's command.
	CL_GameModule_AddCommand( "leftbehind", nullptr );
	CL_GameModule_Shutdown();
	EXPECT_TRUE( Cmd_Exists( "leftbehind" ) );
	for( const char *name : { "clientsown", "modulesown", "leftbehind" } )
		Cmd_RemoveCommand( name );
}

// Model, picture, skin and map names come from the server's configstrings: only relative file names
// of the game folders reach the renderer; an address would reach the file system's URL reader.
TEST_F( ClientGameBridge, MediaNamesThatAreNoRelativeFileNamesAreRefused ) {
	Start();
	struct Case { const char *name; bool allowed; };
	// "*1" and "$whiteimage" name no file but must pass. The refused names cover a URL, a climb
	// out of the folder, an absolute path, a backslash, a leading dot and an empty name.
	const Case cases[] = {
		{ "models/players/grunt.md3", true }, { "*1", true }, { "$whiteimage", true }, { "gfx/hud/crosshair", true },
		{ "http://127.0.0.1:1/m.md3", false }, { "../../etc/passwd", false }, { "/etc/passwd", false },
		{ "models\\x.md3", false }, { ".hidden", false }, { "", false },
	};
	for( const Case &c : cases )
		EXPECT_EQ( CL_MediaNameAllowed( c.name, "model" ), c.allowed ) << c.name;
	EXPECT_FALSE( CL_MediaNameAllowed( nullptr, "model" ) );

	cvar_t *const before = developer;
	developer = Cvar_Get( "developer", "0", 0 );
	// Cvar_Get leaves a variable that already exists at its value, so the prints are switched on
	// by force.
	Cvar_ForceSet( "developer", "1" );
	PrintCapture out;
	// refused before the renderer, which this test never started, is reached
	const char *url = "http://127.0.0.1:1/m.md3";
	EXPECT_EQ( CL_GameModule_R_RegisterModel( url ), nullptr );
	EXPECT_EQ( CL_GameModule_R_RegisterPic( url ), nullptr );
	EXPECT_EQ( CL_GameModule_R_RegisterLevelshot( url, nullptr, nullptr ), nullptr );
	EXPECT_EQ( CL_GameModule_R_RegisterSkin( url ), nullptr );
	EXPECT_EQ( CL_GameModule_R_RegisterSkinFile( url ), nullptr );
	CL_GameModule_R_RegisterWorldModel( url );
	Cvar_ForceSet( "developer", "0" );
	developer = before;
	// Six calls but four kinds of name, so this asks only that each kind was reported at least
	// once.
	for( const char *what : { "model", "image", "skin", "map" } )
		EXPECT_NE( out.Text().find( std::string( "Refusing the " ) + what + " name \"" + url + "\": not a relative file name\n" ),
			std::string::npos ) << what << ": " << out.Text();
}

// A server names the game's commands; one named like the player's variable, alias or secret
// would take the player's later line of that name and forward it to the server.
TEST_F( ClientGameBridge, AGameCommandNeverBorrowsANameThePlayerUses ) {
	StartWithModule();
	CL_GameModule_Init();
	Cvar_Get( "password", "", CVAR_USERINFO );           // empty, as it is until the player sets it
	Cvar_Get( "cl_hostile_empty", "", 0 );
	Cbuf_ExecuteText( EXEC_NOW, "alias hostilealias \"echo mine\"" );
	Dynvar_Create( "hostile_dynvar", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
	Cmd_AddCommand( "hostile_clientcmd", ClientsOwn );
	const char *const taken[] = {
		"password",            // the server password: a secret, and a variable with no value
		"cl_hostile_empty",    // any variable, whatever its value
		"hostilealias",        // the player's alias
		"hostile_dynvar",      // a dynamic variable
		"RCON_PASSWORD",       // a secret known by name, in any case, declared or not
		"sv_mm_authkey",
		"hostile_clientcmd",   // a client command
	};
	for( const char *name : taken ) {
		CL_GameModule_AddCommand( name, nullptr );
		// Only the client command may exist, because the test registered it itself. For the other
		// names a command would mean that the module had taken them.
		EXPECT_EQ( Cmd_Exists( name ), !strcmp( name, "hostile_clientcmd" ) ) << name;
	}
	// the refused names are not the module's to remove
	for( const char *name : taken )
		CL_GameModule_RemoveCommand( name );
	EXPECT_TRUE( Cmd_Exists( "hostile_clientcmd" ) );
	EXPECT_NE( Cvar_Find( "cl_hostile_empty" ), nullptr );
	PrintCapture capture;
	Cbuf_ExecuteText( EXEC_NOW, "hostilealias" );
	// Runs whatever the alias left in the command buffer before the capture is read.
	Cbuf_Execute();
	EXPECT_EQ( capture.Text(), "mine \n" ) << "the alias still runs";

	// Shows that the refusals above depend on the name and that the bridge does not simply refuse
	// everything.
	CL_GameModule_AddCommand( "hostile_free", nullptr );
	EXPECT_TRUE( Cmd_Exists( "hostile_free" ) ) << "a free name is taken";
	CL_GameModule_Shutdown();
	EXPECT_FALSE( Cmd_Exists( "hostile_free" ) );
	Cbuf_ExecuteText( EXEC_NOW, "unalias hostilealias" );
	Cmd_RemoveCommand( "hostile_clientcmd" );
	Dynvar_Destroy( Dynvar_Lookup( "hostile_dynvar" ) );
}

TEST_F( ClientGameBridge, TheModulesErrorsDropTheConnection ) {
	Start();
	EXPECT_EQ( DropOf( [] { CL_GameModule_Error( "bad snapshot" ); } ), "bad snapshot" );
	// The percent sign must come out unchanged, so the module's text may not be used as a format
	// string.
	EXPECT_EQ( Printed( [] { CL_GameModule_Print( "100% sure" ); } ), "100% sure" );
}

}  // namespace
