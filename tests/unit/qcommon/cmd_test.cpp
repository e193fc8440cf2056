// Command buffer and commands: line cutting, tokenizing, aliases, wait, exec, vstr,
// registration, completion, the command-line passes and the archive of aliases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_fixture.h"

namespace {

// Feeds console text to the command buffer and compares exactly what is printed or which handlers
// ran. Run executes the given text along with whatever an earlier call left buffered, and returns
// the output. Aliases, commands and variables last from one Run to the next within a test, so
// later expectations often depend on earlier lines. Handlers are plain functions without captures,
// so what they record is kept in statics that tests reset before use.
class CmdTest : public ConsoleFixture {};

// echo prints a blank after each argument, so "a;b " is one uncut argument, while a wrong cut
// shows up as an unknown command.
TEST_F( CmdTest, CutsLinesAtSemicolonsOutsideQuotes ) {
	struct { const char *text; const char *printed; } cases[] = {
		{ "echo a;echo b\n", "a \nb \n" },
		{ "echo \"a;b\"\n", "a;b \n" },
		{ "echo \\\"a;b\n", "\\\"a \nUnknown command \"b\"\n" },   // an escaped quote opens nothing
		// quotes as the tokenizer reads them: a backslash escapes nothing, a quote opens only where
		// a word begins
		{ "echo \"a\\\" \";echo b\"\n", "a\\ ;echo b \n" },
		{ "echo \"a\"\";b\"\n", "a ;b \n" },
		{ "echo a\"b;echo c\n", "a\"b \nc \n" },
		{ "echo \"a\";echo b\n", "a \nb \n" },   // the closing quote ends the quoted text
		{ "echo \"a\nb\"\n", "a \nUnknown command \"b\"\"\n" },     // a line feed ends even quoted text
		{ "echo a // comment;echo b\n", "a \nb \n" },
		{ "echo $x \"\" end\n", "$x  end \n" },
	};
	for( const auto &c : cases )
		EXPECT_EQ( Run( c.text ), c.printed ) << c.text;

	// EXEC_NOW cuts lines the same way and needs neither a final line feed nor a separate execute
	// call.
	PrintCapture capture;
	Cbuf_ExecuteText( EXEC_NOW, "echo a;b" );
	EXPECT_EQ( capture.Text(), "a;b \n" );
}

TEST_F( CmdTest, CutsOverlongLinesAt1023Bytes ) {
	std::string line = "echo " + std::string( 1495, 'y' ) + "\n";
	std::string printed = Run( line );
	// "echo " takes 5 of the 1023 bytes, leaving 1018 y's; the other 477 of the 1495 become a line
	// of their own, read as a command name.
	EXPECT_EQ( printed, std::string( 1018, 'y' ) + " \nUnknown command \"" + std::string( 477, 'y' ) + "\"\n" );
}

TEST_F( CmdTest, TokenizesWordsQuotesAndLimits ) {
	Cmd_TokenizeString( "  say \"hello world\"  \"\" x  \r" );
	ASSERT_EQ( Cmd_Argc(), 4 );
	EXPECT_STREQ( Cmd_Argv( 1 ), "hello world" );
	EXPECT_STREQ( Cmd_Argv( 2 ), "" );
	// Cmd_Args gives the raw text after the first word, with quotes and inner blanks kept and the
	// trailing blanks and carriage return dropped.
	EXPECT_STREQ( Cmd_Args(), "\"hello world\"  \"\" x" );
	// An index past the end or below zero gives an empty string, never null.
	EXPECT_STREQ( Cmd_Argv( Cmd_Argc() ), "" );
	EXPECT_STREQ( Cmd_Argv( -1 ), "" );

	std::string words;
	for( int i = 0; i < 300; i++ )
		words += "w" + std::to_string( i ) + " ";
	Cmd_TokenizeString( words.c_str() );
	// Words past the 256th are dropped, so w255 is the last of the 300.
	EXPECT_EQ( Cmd_Argc(), 256 );
	EXPECT_STREQ( Cmd_Argv( 255 ), "w255" );

	// A line feed ends tokenizing, so "second" is not a word of this command.
	Cmd_TokenizeString( "first\nsecond" );
	EXPECT_EQ( Cmd_Argc(), 1 );
	Cmd_TokenizeString( nullptr );
	EXPECT_EQ( Cmd_Argc(), 0 );
	// A word of 1024 characters is too long and comes out empty, but it still counts, so "tail"
	// keeps its position.
	Cmd_TokenizeString( ( "echo " + std::string( 1024, 'z' ) + " tail" ).c_str() );
	ASSERT_EQ( Cmd_Argc(), 3 );
	EXPECT_STREQ( Cmd_Argv( 1 ), "" );
	EXPECT_STREQ( Cmd_Argv( 2 ), "tail" );
}

TEST_F( CmdTest, AliasesExpandAndStopLooping ) {
	// The alias expands to itself; a loop count ends it with a message instead of running forever.
	EXPECT_EQ( Run( "alias loop loop\nloop\n" ), "ALIAS_LOOP_COUNT\n" );
	// Arguments after an alias name are not passed on: y is not echoed.
	EXPECT_EQ( Run( "alias a echo x\na y\n" ), "x \n" );
	EXPECT_EQ( Run( "alias a\n" ), "alias \"a^7\" is \"echo x\"\n" );
	EXPECT_EQ( Run( "alias\n" ), "usage: alias <name> <command>\n" );
	EXPECT_EQ( Run( "alias " + std::string( 64, 'n' ) + " x\n" ), "Alias name is too long\n" );
	EXPECT_EQ( Run( "unalias nothere\n" ), "Cmd_Unalias_f: nothere not added\n" );
	// Lists in name order what the lines above left behind: a, b and loop. The filter below
	// ignores case.
	EXPECT_EQ( Run( "alias b echo b;aliaslist\n" ), "\nAlias commands:\na : echo x\nb : echo b\nloop : loop\n3 commands\n" );
	EXPECT_EQ( Run( "aliaslist B*\n" ), "\nAlias commands:\nb : echo b\n1 commands\n" );
	EXPECT_EQ( Run( "unaliasall;aliaslist\n" ), "No alias commands\n" );
}

TEST_F( CmdTest, WaitLeavesTheRestForTheNextRun ) {
	EXPECT_EQ( Run( "echo 1;wait;echo 3\n" ), "1 \n" );
	// Inserted text goes ahead of the "echo 3" that wait left in the buffer, so 2 comes before 3.
	Cbuf_InsertText( "echo 2\n" );
	EXPECT_EQ( Run( "" ), "2 \n3 \n" );
}

// Fills the ring so that the text wraps, then grows it while wrapped: the order must survive.
TEST_F( CmdTest, RingKeepsOrderWhileWrappingAndGrowing ) {
	std::string expected, first, second;
	for( int i = 0; i < 60; i++ )
		first += "echo " + std::to_string( i ) + ";";
	first += "wait;";
	EXPECT_EQ( Run( first ), [] {
		std::string s;
		for( int i = 0; i < 60; i++ )
			s += std::to_string( i ) + " \n";
		return s;
	}() );
	for( int i = 100; i < 200; i++ )
		second += "echo " + std::to_string( i ) + ";";
	Cbuf_AddText( second.c_str() );
	std::string inserted;
	for( int i = 0; i < 300; i++ )
		inserted += "echo i" + std::to_string( i ) + ";";
	// 2890 bytes go in front of the 900 still waiting, so i0 to i299 must print before 100 to 199.
	Cbuf_InsertText( inserted.c_str() );
	for( int i = 0; i < 300; i++ )
		expected += "i" + std::to_string( i ) + " \n";
	for( int i = 100; i < 200; i++ )
		expected += std::to_string( i ) + " \n";
	EXPECT_EQ( Run( "" ), expected );
	EXPECT_EQ( Run( "echo done\n" ), "done \n" );
}

TEST_F( CmdTest, RefusesTextBeyondTheBound ) {
	// One byte past the bound; the echo at the end shows that the buffer still works after a
	// refusal.
	std::string huge( CBUF_MAX_SIZE + 1, ' ' );
	PrintCapture capture;
	Cbuf_AddText( huge.c_str() );
	Cbuf_InsertText( huge.c_str() );
	EXPECT_NE( capture.Text().find( "WARNING: command buffer full" ), std::string::npos );
	EXPECT_EQ( Run( "echo still\n" ), "still \n" );
}

static int handlerCalls;
static void CountCall( void ) {
	handlerCalls++;
}
static char **CompleteNothing( const char * ) {
	return nullptr;
}

TEST_F( CmdTest, RegistrationRules ) {
	// A variable with a value blocks a command of the same name; one with an empty value does not.
	Cvar_Get( "taken", "1", 0 );
	Cvar_Get( "emptyvar", "", 0 );
	{
		PrintCapture capture;
		Cmd_AddCommand( "taken", CountCall );
		EXPECT_EQ( capture.Text(), "Cmd_AddCommand: taken already defined as a var\n" );
	}
	EXPECT_FALSE( Cmd_Exists( "taken" ) );
	Cmd_AddCommand( "emptyvar", CountCall );
	EXPECT_TRUE( Cmd_Exists( "EMPTYVAR" ) );

	Cmd_AddCommand( "mycmd", CountCall );
	Cmd_SetCompletionFunc( "mycmd", CompleteNothing );
	Cmd_AddCommand( "MyCmd", CountCall ); // replaces the function, drops the completer
	handlerCalls = 0;
	EXPECT_EQ( Run( "MYCMD\n" ), "" );
	EXPECT_EQ( handlerCalls, 1 );
	EXPECT_EQ( Cmd_CompleteBuildArgList( "mycmd x" ), nullptr );

	{
		PrintCapture capture;
		Cmd_RemoveCommand( "mycmd" );
		Cmd_RemoveCommand( "mycmd" );
		// The exact match shows that the first removal printed nothing and only the second
		// complained.
		EXPECT_EQ( capture.Text(), "Cmd_RemoveCommand: mycmd not added\n" );
	}
	EXPECT_EQ( Run( "mycmd\n" ), "Unknown command \"mycmd\"\n" );
}

TEST_F( CmdTest, ForwardsCommandsWithoutFunction ) {
	static std::string forwarded;
	Cmd_AddCommand( "cmd", [] { forwarded = Cmd_Args(); } );
	// A command with no function is handed to "cmd" as its whole line, name and quotes included.
	Cmd_AddCommand( "say", nullptr );
	EXPECT_EQ( Run( "say \"hi there\" you\n" ), "" );
	EXPECT_EQ( forwarded, "say \"hi there\" you" );

	Cmd_RemoveCommand( "cmd" );
	// The message names "cmd", the missing forwarder, rather than "say".
	EXPECT_EQ( Run( "say x\n" ), "Unknown command \"cmd\"\n" );
	Cmd_AddCommand( "cmd", nullptr ); // forwarding to itself would never end
	EXPECT_EQ( Run( "cmd x\n" ), "Unknown command \"cmd\"\n" );
}

TEST_F( CmdTest, CompletesNamesInTrieOrder ) {
	Cmd_AddCommand( "zeta_b", CountCall );
	Cmd_AddCommand( "zeta_a", CountCall );
	Run( "alias zalias_long x;alias zalias y\n" );
	Cvar_Get( "zetavar", "1", 0 );

	// Only commands count here, so zetavar is left out. An empty prefix matches nothing rather
	// than everything.
	EXPECT_EQ( Cmd_CompleteCountPossible( "zeta" ), 2 );
	EXPECT_EQ( Cmd_CompleteCountPossible( "" ), 0 );
	char **list = Cmd_CompleteBuildList( "ZETA" );
	ASSERT_NE( list, nullptr );
	EXPECT_STREQ( list[0], "zeta_a" );
	EXPECT_STREQ( list[1], "zeta_b" );
	EXPECT_EQ( list[2], nullptr );
	// The caller owns the list and frees it with one call; the names are not freed one by one.
	Mem_Free( list );

	EXPECT_EQ( Cmd_CompleteAliasCountPossible( "zal" ), 2 );
	EXPECT_STREQ( Cmd_CompleteAlias( "zal" ), "zalias" );
	EXPECT_EQ( Cmd_CompleteAlias( "" ), nullptr );

	// After "set" and a blank, variables are offered, not the commands zeta_a and zeta_b. Without
	// the blank there is no argument to complete.
	char **args = Cmd_CompleteBuildArgList( "set zeta" );
	ASSERT_NE( args, nullptr );
	EXPECT_STREQ( args[0], "zetavar" );
	EXPECT_EQ( args[1], nullptr );
	Mem_Free( args );
	EXPECT_EQ( Cmd_CompleteBuildArgList( "set" ), nullptr );

	struct { const char *text; bool found; } cases[] = {
		{ "zeta_a and more", true }, { "zalias;x", true }, { "zetavar", true }, { "echo", true },
		{ "setdyn", true }, { "hello there", false },
	};
	// Only the first word counts, ended by a blank or a semicolon, and it may name a command, an
	// alias or a variable.
	for( const auto &c : cases )
		EXPECT_EQ( Cmd_CheckForCommand( c.text ), c.found ) << c.text;
}

TEST_F( CmdTest, VstrRunsTheVariableAsItsOwnLines ) {
	Cvar_Get( "script", "echo x;echo y", 0 );
	// The variable's text runs before the rest of the line, so z comes last.
	EXPECT_EQ( Run( "vstr script;echo z\n" ), "x \ny \nz \n" );
	EXPECT_EQ( Run( "vstr\n" ), "vstr <variable> : execute a variable command\n" );
	EXPECT_EQ( Run( "vstr missing\n" ), "" );
	Cvar_Get( "rcon_password", "", 0 );
	// Running this value would echo its text; vstr must not bring this variable's contents to the
	// console.
	Cvar_Set( "rcon_password", "echo hunter2" );
	std::string printed = Run( "vstr rcon_password\n" );
	EXPECT_EQ( printed.find( "hunter2" ), std::string::npos ) << printed;
}

TEST_F( CmdTest, CommandLinePasses ) {
	char a0[] = "ardvex", a1[] = "+set", a2[] = "fs_game", a3[] = "x", a4[] = "+exec", a5[] = "a.cfg",
		a6[] = "+map", a7[] = "mymap", a8[] = "extra", a9[] = "+seta", a10[] = "archived", a11[] = "1";
	char *argv[] = { a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11 };
	COM_InitArgv( 12, argv );

	static std::vector<std::string> seen;
	seen.clear();
	auto record = [] {
		std::string line = Cmd_Argv( 0 );
		for( int i = 1; i < Cmd_Argc(); i++ )
			line += std::string( "|" ) + Cmd_Argv( i );
		seen.push_back( line );
	};
	// A recorder takes the place of these commands, so the passes can be watched without setting
	// variables or running files. It joins the words with "|", which shows where each argument
	// ends.
	for( const char *name : { "set", "seta", "exec", "map" } ) {
		Cmd_RemoveCommand( name );
		Cmd_AddCommand( name, record );
	}

	// With false, only set and seta are taken and the arguments stay in place for a second pass.
	Cbuf_AddEarlyCommands( false );
	Run( "" );
	EXPECT_EQ( seen, ( std::vector<std::string>{ "set|fs_game|x", "seta|archived|1" } ) );
	EXPECT_STREQ( COM_Argv( 1 ), "+set" );

	seen.clear();
	// With true, exec is taken as well, in command-line order, and the used words are blanked so
	// that the late pass does not repeat them; "+map" stays.
	Cbuf_AddEarlyCommands( true );
	Run( "" );
	EXPECT_EQ( seen, ( std::vector<std::string>{ "set|fs_game|x", "exec|a.cfg", "seta|archived|1" } ) );
	EXPECT_STREQ( COM_Argv( 1 ), "" );
	EXPECT_STREQ( COM_Argv( 6 ), "+map" );

	seen.clear();
	// The late pass takes what is left: a "+" word starts a command and the plain words after it
	// are its arguments.
	EXPECT_TRUE( Cbuf_AddLateCommands() );
	Run( "" );
	EXPECT_EQ( seen, ( std::vector<std::string>{ "map|mymap|extra" } ) );

	char b0[] = "ardvex", b1[] = "";
	char *empty[] = { b0, b1 };
	COM_InitArgv( 2, empty );
	// False tells the caller that the command line held no command to add.
	EXPECT_FALSE( Cbuf_AddLateCommands() );
}

TEST_F( CmdTest, CommandLineWordsCanNotStartCommands ) {
	// One word holds a quote and a semicolon, the other a quote and a line feed; pasted into the
	// buffer as they are, either could end its argument and start quit.
	char a0[] = "ardvex", a1[] = "+set", a2[] = "name", a3[] = "a\";quit;\"", a4[] = "+connect",
		a5[] = "x\"\nquit", a6[] = "+echo", a7[] = "ok";
	char *argv[] = { a0, a1, a2, a3, a4, a5, a6, a7 };
	COM_InitArgv( 8, argv );
	static int quits;
	quits = 0;
	Cmd_AddCommand( "quit", [] { quits++; } );
	// Adds 100 where quit adds 1, so a failing total tells which of them ran.
	Cmd_AddCommand( "connect", [] { quits += 100; } );

	PrintCapture capture;
	Cbuf_AddEarlyCommands( true );
	Cbuf_Execute();
	EXPECT_TRUE( Cbuf_AddLateCommands() );
	Cbuf_Execute();
	const std::string &printed = capture.Text();
	EXPECT_EQ( quits, 0 );
	// The whole set command is left out, not just its bad word, while "+echo ok" still runs.
	EXPECT_EQ( Cvar_Find( "name" ), nullptr );
	EXPECT_NE( printed.find( "ok \n" ), std::string::npos ) << printed;
	EXPECT_NE( printed.find( "WARNING" ), std::string::npos ) << printed;
}

TEST_F( CmdTest, ExecRunsScriptsBeforeWhatIsBuffered ) {
	StartFileSystem();
	// Without a line break added after the script, its last line would run into the buffered "echo
	// after".
	PutGameFile( "autoexec.cfg", "echo auto" );                 // no final line feed
	// The byte order mark must be skipped, or it would become part of the first command's name.
	// The literal is split because the e of echo would otherwise be read as another hex digit of
	// \xBF.
	PutGameFile( "bom.cfg", "\xEF\xBB\xBF" "echo bom\n" );
	PutGameFile( "foo.txt", "echo foo\n" );
	PutGameFile( "nested.cfg", "exec autoexec;echo nested\n" );

	// ".cfg" is added only when the name has no extension. Names with ".." or a leading slash are
	// refused before any lookup, and "silent" drops the message about a missing file.
	struct { const char *line; const char *printed; } cases[] = {
		{ "exec autoexec;echo after\n", "Executing: autoexec.cfg\nauto \nafter \n" },
		{ "exec bom\n", "Executing: bom.cfg\nbom \n" },
		{ "exec foo.txt\n", "Executing: foo.txt\nfoo \n" },
		{ "exec nested\n", "Executing: nested.cfg\nExecuting: autoexec.cfg\nauto \nnested \n" },
		{ "exec ../x\n", "Invalid filename\n" },
		{ "exec /abs\n", "Invalid filename\n" },
		{ "exec missing\n", "Couldn't execute: missing.cfg\n" },
		{ "exec missing silent\n", "" },
		{ "exec\n", "Usage: exec <filename>\n" },
	};
	for( const auto &c : cases )
		EXPECT_EQ( Run( c.line ), c.printed ) << c.line;
}

// Aliases written to a file and executed back give exactly the same aliases, and an alias whose
// text could not be written back safely is left out rather than run as commands of its own.
TEST_F( CmdTest, ArchivedAliasesRoundTrip ) {
	StartFileSystem();
	static int quits;
	quits = 0;
	Cmd_AddCommand( "quit", [] { quits++; } );

	Run( "alias plain \"echo a; echo b\"\n" );
	Run( "aliasa plain\n" );                                         // archived, value kept
	Run( "aliasa semi \"say x;quit\"\n" );
	Run( "aliasa slash \"echo a\\\"\n" );                            // ends in a backslash
	Run( "aliasa quoted echo a\"b\n" );                              // holds a double quote
	Run( "aliasa \"two words\" echo x\n" );                          // name with a blank
	Run( "aliasa \"n;quit\" echo y\n" );                             // name with a semicolon
	// Typed, the line is 12 + 1010 = 1022 bytes and fits. Written back with quotes around the
	// value it would be 1024, past the 1023 at which lines are cut, so it is not archived.
	Run( ( "aliasa long " + std::string( 1010, 'v' ) + "\n" ).c_str() );
	Run( "alias notarchived echo n\n" );

	std::string printed;
	const std::string written = WriteGameFileWith( "aliases.cfg", Cmd_WriteAliases, &printed );
	EXPECT_NE( printed.find( "alias quoted not archived" ), std::string::npos ) << printed;
	// The file starts with unaliasall, so executing it replaces the current aliases instead of
	// adding to them.
	EXPECT_EQ( written.rfind( "unaliasall\r\naliasa plain \"echo a; echo b\"\r\n", 0 ), 0u ) << written;

	// Defined just before the exec, so its absence from the final list shows that the file's
	// unaliasall took effect.
	Run( "unaliasall;alias notarchived x\n" );
	Run( "exec aliases\n" );
	EXPECT_EQ( quits, 0 );
	EXPECT_EQ( Run( "aliaslist\n" ), "\nAlias commands:\nplain : echo a; echo b\nsemi : say x;quit\nslash : echo a\\\n3 commands\n" );
}

} // namespace
