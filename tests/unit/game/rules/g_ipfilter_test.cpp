// The IP filter: reading filter texts, matching IPv4 and IPv6 client addresses, the console
// commands over the table, timed filters and the saved list read back from its own file.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

class IPFilterTest : public GameWorldTest {
protected:
	// The base fixture comes up first, then the filter table is emptied and the clock is set to
	// 1000 ms. Every time-out in these tests is reckoned from that value unless the test moves the
	// clock itself. TearDown empties the table again, so no filter leaks into a later test.
	void SetUp() override {
		GameWorldTest::SetUp();
		G_ClearIPFilters();
		game.serverTime = 1000;
	}
	void TearDown() override {
		G_ClearIPFilters();
		GameWorldTest::TearDown();
	}
	// The first word is the command name and the rest are its arguments, so the list must not be
	// empty. A failed ASSERT leaves only this helper: the calling test records the failure and
	// goes on.
	void Console( std::vector<std::string> words ) {
		ASSERT_TRUE( fake.RunConsoleCommand( words ) ) << words[0];
	}
	// Clears the captured output first, so the result holds what listip printed and nothing older.
	// Messages of earlier commands are lost, so check them before calling this.
	std::string Listed() {
		fake.printed.clear();
		Console( { "listip" } );
		return fake.printed;
	}
};

TEST_F( IPFilterTest, FiltersMatchAddressesOfTheirOwnFamilyOnly ) {
	struct Case {
		const char *filter, *address;
		bool banned;
	};
	const Case cases[] = {
		{ "1.2.3.4", "1.2.3.4", true },
		{ "1.2.3.4", "1.2.3.4:44400", true },       // the port is not part of the address
		{ "1.2.3.4", "1.2.3.5", false },
		{ "10", "10.200.1.1", true },                // missing bytes are wildcards
		{ "192.168.0.0", "192.168.77.3", true },
		{ "192.168.0.0", "192.169.0.1", false },
		{ "0.0.0.0", "8.8.8.8", true },
		{ "0.0.0.0", "[::1]:44400", false },         // an IPv6 client never matches an IPv4 filter
		{ "2001:db8::/32", "[2001:db8:ffff::1]:27950", true },
		{ "2001:db8::/32", "2001:db9::1", false },
		{ "2001:db8::/32", "32.1.13.184", false },   // the same first bytes as IPv4
		{ "::1", "[::1]:44400", true },
		{ "::1", "::2", false },
		{ "fe80::/10", "febf::1", true },
		{ "fe80::/10", "fec0::1", false },
		{ "::/0", "[2001::1]:1", true },
		{ "::/0", "127.0.0.1", false },
	};
	for( const Case &c : cases ) {
		G_ClearIPFilters();
		Console( { "addip", c.filter } );
		EXPECT_EQ( SV_FilterPacket( c.address ), c.banned ) << c.filter << " against " << c.address;
	}
	// The ::/0 filter of the last row is still in the table and matches [::1], so the refusal to
	// match can only come from the cvar.
	fake.SetCvar( "filterban", "0" );
	EXPECT_FALSE( SV_FilterPacket( "[::1]:1" ) ) << "the filter is off";
}

TEST_F( IPFilterTest, BadTextsAddNothing ) {
	// Among the rules broken here are a prefix above 128, an empty or negative prefix, a letter
	// that is no hex digit, an unclosed bracket and byte values above 255.
	const char *bad[] = { "x.1.2.3", "", "2001:db8::/129", "2001:db8::/", "2001:zz8::1", "[::1", "::1/-1",
		"256.1.1.1", "1.2.3.0999" };
	for( const char *text : bad ) {
		// Without this, the message for an earlier text would satisfy the check for the next one.
		fake.printed.clear();
		Console( { "addip", text } );
		EXPECT_NE( fake.printed.find( "Bad filter address: " ), std::string::npos ) << text;
	}
	EXPECT_EQ( Listed(), "Filter list:\n" );
	Console( { "addip", "5.6.7.8" } );
	EXPECT_EQ( G_NumIPFilters(), 1 ) << "the free slot of a failed add is reused";
	Console( { "addip" } );
	EXPECT_NE( fake.printed.find( "Usage: addip <ip-mask> [time-mins]" ), std::string::npos );
}

TEST_F( IPFilterTest, TimedFiltersExpireAndTheirSlotIsReused ) {
	// Half a minute is 30000 ms, so with the clock at 1000 the filter runs out at 31000.
	Console( { "addip", "1.2.3.4", "0.5" } );
	Console( { "addip", "9.9.9.9" } );
	EXPECT_EQ( Listed(), "Filter list:\n  1.  2.  3.  4 0.50\n  9.  9.  9.  9\n" );
	// At 30999 the ban still holds, and one millisecond later it is gone: a filter ends at the
	// moment the clock reaches its time-out, not after it.
	game.serverTime += 29999;
	EXPECT_TRUE( SV_FilterPacket( "1.2.3.4" ) );
	game.serverTime += 1;
	EXPECT_FALSE( SV_FilterPacket( "1.2.3.4" ) );
	EXPECT_EQ( Listed(), "Filter list:\n  9.  9.  9.  9\n" );
	Console( { "addip", "2001:db8::/48" } );
	EXPECT_EQ( G_NumIPFilters(), 2 ) << "took the expired slot";
	// Slot 0 belonged to 1.2.3.4. The new filter must replace its address family as well as its
	// bytes.
	EXPECT_TRUE( G_IPFilter( 0 )->ipv6 );

	// minutes far beyond the clock are clamped, never wrapped
	Console( { "addip", "7.7.7.7", "1e30" } );
	EXPECT_EQ( G_IPFilter( 2 )->timeout, UINT32_MAX );
	// NaN compares false with every number, so a range check alone can let it through.
	Console( { "addip", "6.6.6.6", "nan" } );
	EXPECT_FALSE( SV_FilterPacket( "6.6.6.6" ) ) << "a time-out that is no number has run out";
}

// The first of three entries is removed, so the later ones have to close the gap without changing
// places. The listing also shows that a plain IPv6 address is kept as a /128 prefix.
TEST_F( IPFilterTest, RemovingKeepsTheOthersInOrder ) {
	Console( { "addip", "1.1.1.1" } );
	Console( { "addip", "2.2.2.2" } );
	Console( { "addip", "::1" } );
	Console( { "removeip", "3.3.3.3" } );
	EXPECT_NE( fake.printed.find( "Didn't find 3.3.3.3." ), std::string::npos );
	Console( { "removeip", "1.1.1.1" } );
	EXPECT_NE( fake.printed.find( "Removed." ), std::string::npos );
	EXPECT_EQ( Listed(), "Filter list:\n  2.  2.  2.  2\n::1/128\n" );
}

TEST_F( IPFilterTest, TheSavedListIsReadBackLineByLineAndNeverRun ) {
	Console( { "addip", "10.0.0.0" } );
	Console( { "addip", "192.168.1.20", "14.5" } );
	Console( { "addip", "2001:db8::/32" } );
	fake.SetCvar( "filterban", "0" );
	Console( { "writeip" } );
	const std::string saved = fake.readableFiles["listip.cfg"];
	// The clock has not moved since the filters were added, so all 14.5 minutes are left and are
	// written with two decimals. The cvar line comes first, then the filters in table order.
	EXPECT_EQ( saved, "set filterban 0\r\naddip 10.0.0.0\r\naddip 192.168.1.20 14.50\r\naddip 2001:db8::/32\r\n" );

	G_ClearIPFilters();
	// Set to the opposite of the saved value, so that the 0 checked below must have come from the
	// file.
	fake.SetCvar( "filterban", "1" );
	fake.readableFiles["listip.cfg"] = saved + "quit\r\naddip 1.2.3.4;quit\r\nset sv_cheats 1\r\naddip 5.5.5.5 1 2\r\n";
	fake.commandText.clear();
	// The file holds minutes left and not a point in time: 14.5 minutes are 870000 ms, so the
	// filter now ends at 1370000.
	game.serverTime = 500000;
	SV_ReadIPList();
	EXPECT_TRUE( fake.commandText.empty() ) << "nothing goes to the command buffer";
	EXPECT_EQ( fake.Cvar( "filterban" )->integer, 0 );
	EXPECT_EQ( fake.Cvar( "sv_cheats" )->integer, 0 );
	fake.SetCvar( "filterban", "1" );
	ASSERT_EQ( G_NumIPFilters(), 4 );
	EXPECT_EQ( G_IPFilter( 1 )->timeout, 500000u + 870000u ) << "the minutes left count from the new clock";
	EXPECT_TRUE( G_IPFilter( 2 )->ipv6 );
	EXPECT_TRUE( SV_FilterPacket( "1.2.3.4" ) ) << "the text after the fourth byte is ignored, not run";
	for( int line : { 5, 7, 8 } )
		EXPECT_NE( fake.printed.find( "listip.cfg: line " + std::to_string( line ) + " ignored" ), std::string::npos )
			<< line;

	fake.unwritable.push_back( "listip.cfg" );
	Console( { "writeip" } );
	EXPECT_NE( fake.printed.find( "Couldn't open listip.cfg" ), std::string::npos );
}

// Lines whose numbers would wrap into another ban, a negative time that would make a ban
// permanent, and a NUL byte are each reported and skipped; the lines after them are read.
TEST_F( IPFilterTest, HostileLinesOfTheSavedListAreReportedAndSkipped ) {
	std::string file = "addip 999.999.999.999\r\n";                               // line 1
	file += "addip " + std::string( 100000, '9' ) + ".0.0.0\r\n";                // line 2
	file += "addip 7.7.7.7 -5\r\n";                                               // line 3
	// The length is given because a plain C string would end at the NUL and lose the line break,
	// joining this line to the next. It counts 13 characters, the NUL, 5 for the junk and 2 for
	// the line end.
	file += std::string( "addip 8.8.8.8\0 junk\r\n", 21 );                         // line 4
	file += "addip 9.9.9.9\r\n";                                                  // line 5
	file += "addip 255.255.255.254\r\n";                                          // line 6
	fake.readableFiles["listip.cfg"] = file;
	fake.SetCvar( "filterban", "1" );
	SV_ReadIPList();
	ASSERT_EQ( G_NumIPFilters(), 2 ) << fake.printed;
	EXPECT_TRUE( SV_FilterPacket( "9.9.9.9" ) );
	EXPECT_TRUE( SV_FilterPacket( "255.255.255.254" ) ) << "255 is a byte";
	// The first two addresses are what careless number reading would ban: 999 cut to a byte is
	// 231, and the largest integer, where a huge number may end up, has 255 as its low byte.
	for( const char *address : { "231.231.231.231", "255.0.0.0", "7.7.7.7", "8.8.8.8" } )
		EXPECT_FALSE( SV_FilterPacket( address ) ) << address;
	for( int line : { 1, 2, 3, 4 } )
		EXPECT_NE( fake.printed.find( "listip.cfg: line " + std::to_string( line ) + " ignored" ), std::string::npos )
			<< line << ": " << fake.printed;
	EXPECT_EQ( fake.printed.find( "line 5 ignored" ), std::string::npos );
	EXPECT_EQ( fake.printed.find( "line 6 ignored" ), std::string::npos );

	fake.printed.clear();
	Console( { "addip", "6.6.6.6", "-1" } );
	EXPECT_NE( fake.printed.find( "Bad filter time: -1" ), std::string::npos );
	EXPECT_FALSE( SV_FilterPacket( "6.6.6.6" ) ) << "not banned for good";
}

TEST_F( IPFilterTest, OnlyPlainAddressesAreTakenFromTheEngineRecord ) {
	struct Case {
		const char *recorded, *plain;
	};
	// A port and the brackets around an IPv6 address are taken off. Text that is not wholly an
	// address gives null, even when it starts with a good one.
	const Case cases[] = {
		{ "127.0.0.1:27950", "127.0.0.1" },
		{ "10.1.2.3", "10.1.2.3" },
		{ "[2001:db8::1]:27950", "2001:db8::1" },
		{ "::1", "::1" },
		{ "1.2.3.4;quit", nullptr },
		{ "1.2.3.4 5", nullptr },
		{ "loopback", nullptr },
		{ "", nullptr },
		{ "[::1\"]:1", nullptr },
	};
	for( const Case &c : cases ) {
		char out[64];
		const char *got = G_PlainAddress( c.recorded, out, sizeof( out ) );
		if( c.plain )
			EXPECT_STREQ( got, c.plain ) << c.recorded;
		else
			EXPECT_EQ( got, nullptr ) << c.recorded;
	}
}

TEST_F( IPFilterTest, BannedClientsAreRefusedAtConnection ) {
	Console( { "addip", "127.0.0.1" } );
	// The array is writable because ClientConnect puts the reason for the refusal into the same
	// string, where it is read back under rejmsg.
	char userinfo[MAX_INFO_STRING] = "\\ip\\127.0.0.1:27950\\socket\\udp\\name\\Ann";
	EXPECT_FALSE( ge->ClientConnect( PLAYERENT( 0 ), userinfo, false, false ) );
	EXPECT_STREQ( Info_ValueForKey( userinfo, "rejmsg" ), "You're banned from this server" );
}

}  // namespace
