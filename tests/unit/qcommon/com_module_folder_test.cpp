// The run's folder of module copies: its owner record, the sweep at start that removes only the
// folders of runs whose process is gone, a folder of another live run left to it, and the
// copies removed by an exit that skips the shutdown.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "qcommon/qcommon.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"

namespace fs = std::filesystem;
using testsupport::ModuleTestEnv;

// The folder numbers drawn from the system's random source, as the test scripts them
// (tests/CMakeLists.txt wraps it); with no script, the real source.
static std::vector<uint16_t> scripted_draws;
bool Real_RandomBytes( void *out, size_t length ) __asm__( "__real__Z15Sys_RandomBytesPvm" );
bool Scripted_RandomBytes( void *out, size_t length ) __asm__( "__wrap__Z15Sys_RandomBytesPvm" );
bool Scripted_RandomBytes( void *out, size_t length ) {
	if( scripted_draws.empty() || length != sizeof( uint16_t ) )
		return Real_RandomBytes( out, length );
	memcpy( out, &scripted_draws.front(), sizeof( uint16_t ) );
	scripted_draws.erase( scripted_draws.begin() );
	return true;
}

namespace {

const char *const kModule = "testgame_x86_64.so";

// The id of a process that has ended and been reaped.
int EndedProcessId() {
	const pid_t child = fork();
	if( child == 0 )
		_exit( 0 );
	int status;
	waitpid( child, &status, 0 );
	return (int)child;
}

void MakeFolder( const std::string &path, int owner, time_t age = 0 ) {
	fs::create_directories( path );
	ASSERT_TRUE( testsupport::WriteFileBytes( path + "/game_x86_64.so", "a copy" ) );
	if( owner ) {
		ASSERT_TRUE( testsupport::WriteFileBytes( path + "/owner", std::to_string( owner ) + "\n" ) );
	}
	if( age ) {
		const struct utimbuf times = { time( nullptr ) - age, time( nullptr ) - age };
		ASSERT_EQ( utime( path.c_str(), &times ), 0 );
	}
}

std::vector<std::string> ModuleFolders( const ModuleTestEnv &env ) {
	std::vector<std::string> found;
	std::error_code ec;
	for( const auto &entry : fs::directory_iterator( env.WriteGameDir(), ec ) ) {
		const std::string name = entry.path().filename().string();
		if( name.rfind( "tempmodules", 0 ) == 0 )
			found.push_back( name );
	}
	return found;
}

// The files this process holds open: a handle left open at a read of an owner record shows as
// one more.
size_t OpenDescriptors() {
	size_t count = 0;
	for( const auto &entry : fs::directory_iterator( "/proc/self/fd" ) ) {
		(void)entry;
		count++;
	}
	return count;
}

TEST( com_module_folder, AStartRemovesOnlyTheFoldersOfRunsThatAreGone ) {
	ModuleTestEnv env;
	env.Start();
	const std::string dir = env.WriteGameDir() + "/";
	struct Case {
		const char *what, *name;
		int owner;
		time_t age;
		bool removed;
	} cases[] = {
		{ "its process ended", "tempmodules11", EndedProcessId(), 0, true },
		{ "the first number", "tempmodules1", EndedProcessId(), 0, true },
		{ "a number of nines and noughts", "tempmodules90", EndedProcessId(), 0, true },
		{ "the last number", "tempmodules9999", EndedProcessId(), 0, true },
		{ "its process runs", "tempmodules12", (int)getppid(), 0, false },
		// no folder is this run's yet: one with its id is from an earlier process of that id
		{ "its id is this process's", "tempmodules13", (int)getpid(), 0, true },
		{ "no owner record, an hour old", "tempmodules14", 0, 3600, true },
		{ "no owner record, just made", "tempmodules15", 0, 0, false },
		{ "not a module folder's name", "tempmodulesold", EndedProcessId(), 3600, false },
		{ "a number too long", "tempmodules10000", EndedProcessId(), 3600, false },
	};
	for( const auto &c : cases )
		MakeFolder( dir + c.name, c.owner, c.age );
	ASSERT_TRUE( testsupport::WriteFileBytes( dir + "tempmodules16", "a file, not a folder" ) );

	PrintCapture capture;
	const size_t descriptors = OpenDescriptors();
	Com_RemoveStaleModuleFolders();
	EXPECT_EQ( OpenDescriptors(), descriptors ) << "every owner record read is closed again";
	for( const auto &c : cases ) {
		EXPECT_EQ( !fs::exists( dir + c.name ), c.removed ) << c.what;
		EXPECT_EQ( capture.Text().find( "/" + std::string( c.name ) + "\n" ) != std::string::npos, c.removed ) << c.what;
	}
	EXPECT_TRUE( fs::exists( dir + "tempmodules16" ) );
}

TEST( com_module_folder, TheCopiesGoIntoAFolderThatNamesThisProcess ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/game_x86_64.so" ) );
	env.Start();
	// the first number drawn is another live run's folder: it is left to it
	MakeFolder( env.WriteGameDir() + "/tempmodules21", (int)getppid() );
	scripted_draws = { 20, 21 };   // numbers 21 and 22

	gamelib_t *handle = nullptr;
	int parm = 0;
	PrintCapture quiet;
	ASSERT_NE( Com_LoadGameLibrary( "game", "GetGameAPI", &handle, &parm, nullptr, false, nullptr ), nullptr );
	scripted_draws.clear();
	const std::string ours = env.WriteGameDir() + "/tempmodules22";
	EXPECT_EQ( testsupport::ReadFileBytes( ours + "/owner" ), std::to_string( getpid() ) + "\n" );
	EXPECT_TRUE( fs::exists( ours + "/game_x86_64.so" ) );
	EXPECT_EQ( testsupport::ReadFileBytes( env.WriteGameDir() + "/tempmodules21/game_x86_64.so" ), "a copy" );

	Com_UnloadGameLibrary( &handle );
	EXPECT_FALSE( fs::exists( ours ) ) << "the record goes with the last copy, and the folder with it";
	EXPECT_TRUE( fs::exists( env.WriteGameDir() + "/tempmodules21/owner" ) );

	// the next load keeps the run's number; when another live run has taken that folder meanwhile
	// and every number drawn is taken too, nothing is loaded
	MakeFolder( ours, (int)getppid() );
	scripted_draws.assign( 16, 20 );
	PrintCapture capture;
	EXPECT_EQ( Com_LoadGameLibrary( "game", "GetGameAPI", &handle, &parm, nullptr, false, nullptr ), nullptr );
	scripted_draws.clear();
	EXPECT_NE( capture.Text().find( "every folder drawn belongs to another run" ), std::string::npos ) << capture.Text();
	EXPECT_EQ( testsupport::ReadFileBytes( ours + "/game_x86_64.so" ), "a copy" );
	// the folder is no longer this run's: the exit's clean-up leaves the other run's record
	Com_RemoveModuleCopiesNow();
	EXPECT_EQ( testsupport::ReadFileBytes( ours + "/owner" ), std::to_string( getppid() ) + "\n" );
}

// Whatever the system's random source gives, the number names a folder that the sweep of a
// later start takes for a module folder and removes once its run has ended.
// (It runs after the test above, whose first claim must draw: it leaves the run a number.)
TEST( com_module_folder, EveryNumberDrawnNamesAFolderTheSweepRemoves ) {
	ModuleTestEnv env;
	env.Start();
	const std::string dir = env.WriteGameDir() + "/tempmodules";
	scripted_draws = { 4999 };
	int kept = Com_ClaimModuleFolder();   // the run's number so far (an earlier test's, or 5000)
	scripted_draws.clear();
	ASSERT_GT( kept, 0 );
	const struct Case {
		const char *what;
		uint16_t draw;
		int number;
	} cases[] = {
		{ "the smallest draw", 0, 1 },
		{ "the draw of the last number", 9998, 9999 },
		{ "one past the numbers wraps to the first", 9999, 1 },
		{ "the largest draw", 65535, 5542 },
	};
	PrintCapture quiet;
	const size_t descriptors = OpenDescriptors();
	for( const Case &c : cases ) {
		// another live run has taken the run's number, so the claim draws a new one
		MakeFolder( dir + std::to_string( kept ), (int)getppid() );
		scripted_draws = { c.draw };
		const int number = Com_ClaimModuleFolder();
		scripted_draws.clear();
		EXPECT_EQ( number, c.number ) << c.what;
		const std::string folder = dir + std::to_string( number );
		ASSERT_TRUE( testsupport::WriteFileBytes( folder + "/owner", std::to_string( EndedProcessId() ) + "\n" ) );
		Com_RemoveStaleModuleFolders();
		EXPECT_FALSE( fs::exists( folder ) ) << c.what << ": the folder of an ended run is swept";
		EXPECT_TRUE( fs::exists( dir + std::to_string( kept ) + "/owner" ) ) << c.what;
		Com_ForgetModuleCopy( ( folder + "/game_x86_64.so" ).c_str() );   // the record goes with the last copy
		fs::remove_all( dir + std::to_string( kept ) );
		kept = number;
	}
	EXPECT_EQ( OpenDescriptors(), descriptors ) << "every owner record read is closed again";
}

[[noreturn]] void LoadTwoModulesAndExit( const ModuleTestEnv &env ) {
	gamelib_t *game = nullptr;
	gamelib_t *cgame = nullptr;
	int parm = 0;
	Com_LoadGameLibrary( "game", "GetGameAPI", &game, &parm, nullptr, false, nullptr );
	Com_LoadGameLibrary( "cgame", "GetGameAPI", &cgame, &parm, nullptr, false, nullptr );
	fprintf( stderr, "%d module folder\n", (int)ModuleFolders( env ).size() );
	exit( 3 );
}

// A library may end the process with exit() (Xlib does when the display goes away): the
// copies go with it all the same.
TEST( com_module_folderDeathTest, AnExitThatSkipsTheShutdownStillRemovesTheCopies ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/game_x86_64.so" ) );
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/cgame_x86_64.so" ) );
	env.Start();
	EXPECT_EXIT( LoadTwoModulesAndExit( env ), ::testing::ExitedWithCode( 3 ), "1 module folder" );
	EXPECT_TRUE( ModuleFolders( env ).empty() );
}

}  // namespace
