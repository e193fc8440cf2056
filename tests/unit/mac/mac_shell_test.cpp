// Server links given to the program: which become a connect command, and how the argument
// vector is rewritten before start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mac/mac_shell.h"

namespace {

// One row holds a link and whether it counts as a server link. The same flag is expected from
// Sys_Shell_IsServerLink and from Sys_Shell_ConnectCommand, so the two must not drift apart.
struct LinkCase {
	const char *what;
	const char *link;
	bool valid;
};

// A valid link is the scheme, a host, an optional port from 1 to 65535 and at most one closing
// slash. The strictness matters because the link is copied unchanged into a command line, where a
// line break or a semicolon could start a second command.
const LinkCase kLinks[] = {
	{ "address and port", "Ardvex://127.0.0.1:44400", true },
	{ "protocol scheme, trailing slash", "Ardvex15://127.0.0.1:44400/", true },
	{ "scheme in any case", "ardvex://example.org", true },
	{ "host name without port", "Ardvex://play.example-host.org", true },
	{ "IPv6 in brackets", "Ardvex15://[::1]:44400", true },
	{ "highest port", "Ardvex://h:65535", true },
	{ "quote", "Ardvex://h\";quit", false },
	{ "semicolon", "Ardvex://h;quit", false },
	{ "line break", "Ardvex://h\nquit", false },
	{ "blank", "Ardvex://h quit", false },
	{ "password part", "Ardvex://secret@h:44400", false },
	{ "path after the host", "Ardvex://h/demo.ad15", false },
	{ "two slashes", "Ardvex://h//", false },
	{ "empty host", "Ardvex://", false },
	{ "only a port", "Ardvex://:44400", false },
	{ "port zero", "Ardvex://h:0", false },
	{ "port too high", "Ardvex://h:65536", false },
	{ "port with sign", "Ardvex://h:+1", false },
	{ "empty port", "Ardvex://h:", false },
	{ "unclosed bracket", "Ardvex://[::1:44400", false },
	{ "host begins with a dash", "Ardvex://-h", false },
	{ "other scheme", "http://127.0.0.1:44400", false },
	{ "no scheme", "127.0.0.1:44400", false },
};

}  // namespace

TEST( MacShell, TurnsOnlyValidServerLinksIntoConnectCommands ) {
	for( const LinkCase &c : kLinks ) {
		// The buffer starts with text, so a refused link passes only if the function empties it.
		char line[1024] = "untouched";
		EXPECT_EQ( Sys_Shell_IsServerLink( c.link ), c.valid ) << c.what;
		EXPECT_EQ( Sys_Shell_ConnectCommand( c.link, line, sizeof( line ) ), c.valid ) << c.what;
		if( c.valid )
			EXPECT_EQ( std::string( line ), std::string( "connect " ) + c.link + "\n" ) << c.what;
		else
			EXPECT_STREQ( line, "" ) << c.what;
	}

	// A link whose command does not fit gives nothing, not a cut line.
	char small[16];
	// The command needs 8 characters for "connect ", 24 for the link, a line feed and the
	// terminator: 34 bytes against 16.
	EXPECT_FALSE( Sys_Shell_ConnectCommand( "Ardvex://127.0.0.1:44400", small, sizeof( small ) ) );
	EXPECT_STREQ( small, "" );
	// The shape is valid here, so it is the length of the host that gets the link refused.
	EXPECT_FALSE( Sys_Shell_IsServerLink( ( "Ardvex://" + std::string( 300, 'a' ) ).c_str() ) );
}

TEST( MacShell, RewritesLinksOnTheCommandLineAndKeepsTheRest ) {
	std::vector<std::string> in = { "ardvex", "+set", "dedicated", "0", "Ardvex://127.0.0.1:44400", "demos/a.ad15",
		"Ardvex://h;quit", "Ardvex15://[::1]" };
	std::vector<char *> argv;
	// The pointers refer to the strings in the list above, which must stay alive and unchanged
	// while the vector is in use.
	for( std::string &s : in )
		argv.push_back( s.data() );
	argv.push_back( nullptr );

	int argc = 0;
	// Eight arguments become nine: the two valid links each gain a "+connect" before them, and the
	// invalid one is dropped. Other arguments keep their order.
	char **out = Sys_Shell_PrepareArguments( (int)in.size(), argv.data(), &argc );
	std::vector<std::string> got;
	for( int i = 0; i < argc; i++ )
		got.push_back( out[i] );
	const std::vector<std::string> expected = { "ardvex", "+set", "dedicated", "0", "+connect",
		"Ardvex://127.0.0.1:44400", "demos/a.ad15", "+connect", "Ardvex15://[::1]" };
	EXPECT_EQ( got, expected );
	// The new vector ends with a null pointer like the one passed in, for code that walks it
	// without the count.
	EXPECT_EQ( out[argc], nullptr );
}
