// Which download requests name a server demo: below the demo folder (or its sv_demodir
// subfolder), with the demo extension, and never a name that climbs out of the folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

// Checks which names the server accepts as demo downloads and what its demolist and demoget
// commands queue for a client. The first test runs a table of requests, setting sv_demodir before
// each one because it changes the accepted folder. The second creates demo files through the file
// system, runs the command handlers through Reply and reads back the queued game commands. Names
// there include quotes and are long enough to overflow a single command.
TEST( SvDemoNames, DownloadRequestsForServerDemos ) {
	SvUnitEnv env;
	struct Case {
		const char *demodir;
		const char *request;
		bool demo;
	};
	// Case is ignored, and the folder has to match up to its slash, so "serverx" and "manyx" fail.
	// The length rule in numbers: "demos/server" is 12 characters, plus 6 is 18;
	// "demos/server/.ad15" has 18 and fails, "demos/server/x.ad15" has 19 and passes.
	const Case cases[] = {
		{ "", "demos/server/match.ad15", true },
		{ "", "DEMOS/Server/match.AD15", true },
		{ "", "demos/server/x.ad15", true },
		{ "", "demos/server/.ad15", false },            // no longer than the folder and 6 characters
		{ "", "demos/server/sub/match.ad15", true },
		{ "", "demos/serverx/match.ad15", false },
		{ "", "demos/match.ad15", false },
		{ "", "demos/server/match.pk3", false },
		{ "", "demos/server/match.ad15.rec", false },
		{ "", "demos/server/../config.ad15", false },
		{ "", "demos/server//match.ad15", false },
		{ "many", "demos/server/many/match.ad15", true },
		{ "many", "demos/server/match.ad15", false },
		{ "many", "demos/server/manyx/match.ad15", false },
	};
	for( const Case &c : cases ) {
		Cvar_ForceSet( "sv_demodir", c.demodir );
		EXPECT_EQ( SV_IsDemoDownloadRequest( c.request ), c.demo ) << c.request << " with sv_demodir " << c.demodir;
	}
	EXPECT_FALSE( SV_IsDemoDownloadRequest( nullptr ) );
}

namespace {

// Creates an empty file, which is enough because demos are listed by name. A failed ASSERT_NE
// leaves this helper only; the calling test goes on.
void PutDemo( const std::string &name ) {
	int f = 0;
	ASSERT_NE( FS_FOpenFile( ( "demos/server/" + name ).c_str(), &f, FS_WRITE ), -1 ) << name;
	FS_FCloseFile( f );
}

// The game commands a client command queued for the client.
std::vector<std::string> Reply( client_t *cl, void ( *command )( client_t * ), const char *line ) {
	// gameCommandCount is a running total, not a ring position, so the new commands are those from
	// before + 1 to the current count. The mask maps each to its slot, which holds only while
	// fewer than MAX_GAMECOMMANDS are added.
	const int before = cl->gameCommandCount;
	// The handler receives just the client, so its arguments have to be tokenized before it is
	// called.
	Cmd_TokenizeString( line );
	command( cl );
	std::vector<std::string> out;
	for( int i = before + 1; i <= cl->gameCommandCount; i++ )
		out.push_back( cl->gameCommands[i & ( MAX_GAMECOMMANDS - 1 )].command );
	return out;
}

}  // namespace

TEST( SvDemoNames, ListsAndFetchesEscapeQuotesAndSplitLongLists ) {
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );
	EXPECT_EQ( Reply( cl, SV_DemoList_f, "demolist" ),
		std::vector<std::string>{ "pr \"Available demos:\n----------------\nnone\n\"" } );
	EXPECT_TRUE( Reply( cl, SV_DemoGet_f, "demoget ." ).empty() ) << "no demo, no reply";

	// 30 names of 60 characters need two commands of at most 1024 bytes.
	for( int i = 0; i < 30; i++ ) {
		char name[80];
		// Two digits and 58 letters make the 60 characters; the extension is not listed. A line
		// such as "10: name\n" takes 65 bytes, so 30 of them come to over 1900 and cannot fit one
		// command.
		snprintf( name, sizeof( name ), "%02i%s.ad15", i, std::string( 58, 'n' ).c_str() );
		PutDemo( name );
	}
	PutDemo( "zz\"quoted\".ad15" );
	const std::vector<std::string> list = Reply( cl, SV_DemoList_f, "demolist" );
	ASSERT_EQ( list.size(), 2u );
	std::string lines;
	for( const std::string &c : list ) {
		EXPECT_LT( c.size(), 1024u );
		EXPECT_EQ( c.compare( 0, 4, "pr \"" ), 0 ) << c;
		EXPECT_EQ( c.back(), '"' ) << c;
		// Strips the 4 opening characters and the closing quote, 5 in all, so that the joined
		// parts read as one list.
		lines += c.substr( 4, c.size() - 5 );
	}
	const std::string head = "Available demos:\n----------------\n...\n";
	// There are 31 demos; entry 1 gives way to "..." while the others keep their numbers, from 2
	// to 31.
	EXPECT_EQ( lines.compare( 0, head.size(), head ), 0 ) << "the first is not shown";
	EXPECT_EQ( lines.find( "1: 00" ), std::string::npos );
	EXPECT_NE( lines.find( "\n2: 01" + std::string( 58, 'n' ) + "\n" ), std::string::npos );
	EXPECT_NE( lines.find( "\n31: zz\\\"quoted\\\"\n" ), std::string::npos ) << lines;

	// The "." picks the last demo of the list, here number 31. Its quotes are escaped so that they
	// do not end the quoted argument.
	EXPECT_EQ( Reply( cl, SV_DemoGet_f, "demoget ." ),
		std::vector<std::string>{ "demoget \"demos/server/zz\\\"quoted\\\".ad15\"" } );
	EXPECT_TRUE( Reply( env.Client( 1, CS_CONNECTED ), SV_DemoList_f, "demolist" ).empty() ) << "spawned clients only";
}
