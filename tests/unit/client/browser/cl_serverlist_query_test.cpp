// The server browser's traffic: the query texts sent to a master on 127.0.0.1, master replies
// (duplicates, IPv6 entries, short tails, port 0, addresses no server has, senders nobody asked),
// the one-second relisting rule, the 50 ms ping limit and the ping time the interface gets, info
// answers of unlisted servers with the time since the local query as their ping, and a fake
// master that lists the project's dedicated server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "client/browser/cl_serverlist_local.h"
#include "support/process_runner.h"
#include "unit/client/cl_test_env.h"

// Every datagram the client sends is recorded here; one to the broadcast address is kept from the
// network (no test broadcasts), the rest go out to the test's loopback sockets.
struct SentPacket {
	// The address as NET_AddressToString writes it, port included, so an expectation has to use
	// that spelling: an IPv6 address comes in brackets with its groups padded to four digits.
	std::string to, text;   // the text without the four bytes of 0xFF
	// Compared as a pointer: an expectation names the client's own socket object, such as
	// &cls.socket_udp, and not an equal copy.
	const socket_t *socket;
	bool operator==( const SentPacket &o ) const { return to == o.to && text == o.text && socket == o.socket; }
};
// gtest finds this by its name and the argument's type and uses it when a comparison fails;
// without it the failure would show the raw bytes of the struct.
static void PrintTo( const SentPacket &p, std::ostream *os ) {
	*os << p.to << " \"" << p.text << "\" " << ( p.socket == &cls.socket_udp6 ? "udp6" : p.socket == &cls.socket_udp ? "udp" : "other" );
}
// Shared by all tests of the program and not emptied by the fixture, so a test that checks the
// whole record clears it just before its command.
static std::vector<SentPacket> sent;
// The linker's wrap option sends calls of NET_SendPacket to the __wrap_ function and keeps the
// original under the __real_ name. Both names hold the mangled signature, so a change of the
// parameter types needs new names here too.
extern "C" bool __real__Z14NET_SendPacketPK8socket_tPKvmPK8netadr_t( const socket_t *socket, const void *data,
	size_t length, const netadr_t *address );
extern "C" bool __wrap__Z14NET_SendPacketPK8socket_tPKvmPK8netadr_t( const socket_t *socket, const void *data,
	size_t length, const netadr_t *address ) {
	const std::string bytes( (const char *)data, length );
	// substr throws when its start lies past the end, so a datagram shorter than four bytes is cut
	// at its own length and recorded with an empty text.
	sent.push_back( { NET_AddressToString( address ), bytes.substr( std::min<size_t>( 4, length ) ), socket } );
	// The caller is told that the broadcast went out, so it goes on to its next port as it would
	// on a real network.
	if( address->type == NETADDR_IPV4 && !memcmp( address->address.ipv4.ip, "\xff\xff\xff\xff", 4 ) )
		return true;
	return __real__Z14NET_SendPacketPK8socket_tPKvmPK8netadr_t( socket, data, length, address );
}

namespace {

using testsupport::ClTestEnv;

// A master reply entry: the separator, the address bytes and the port in network order.
std::string Entry4( int a, int b, int c, int d, int port ) {
	// Port 27960 is 0x6D38 and becomes the bytes 0x6D 0x38; with the separator and the four
	// address bytes an entry is 7 bytes long.
	const char bytes[] = { '\\', (char)a, (char)b, (char)c, (char)d, (char)( port >> 8 ), (char)( port & 255 ) };
	// The length is given because an address or port byte can be zero, which would end a C string
	// early.
	return std::string( bytes, sizeof( bytes ) );
}

std::string Entry6( const uint8_t ip[16], int port ) {
	// The slash in place of the backslash marks an IPv6 entry, which takes 1 + 16 + 2 = 19 bytes.
	std::string e = "/";
	e.append( (const char *)ip, 16 );
	e += (char)( port >> 8 );
	e += (char)( port & 255 );
	return e;
}

// The explicit length keeps the three zero bytes. The mark is as long as an IPv4 entry, and read
// as one it would have port 0.
const std::string kEot( "\\EOT\0\0\0", 7 );

class ClServerList : public ::testing::Test {
protected:
	// gtest builds a new fixture for each test, so each one starts with its own environment and
	// test socket.
	ClTestEnv env;

	std::string MasterText() const { return NET_AddressToString( &env.ServerAddress() ); }
	// "requestservers global <the test's socket> args" and what the socket got.
	std::string AskMaster( const std::string &args ) {
		// EXEC_NOW runs the command before the call returns, so the query is already sent when the
		// socket is read.
		Cbuf_ExecuteText( EXEC_NOW, ( "requestservers global " + MasterText() + " " + args ).c_str() );
		const auto got = env.Received();
		// Just the first datagram is returned; the placeholder makes a query that was not sent
		// readable in a failed comparison.
		return got.empty() ? "(nothing)" : got[0];
	}
	// Hands the bytes to the client along with a sender address instead of sending them, which
	// lets a test answer from addresses it does not own. Without an address the sender is the
	// test's socket, the master that AskMaster queries.
	void Reply( const std::string &bytes, const netadr_t *from = nullptr ) {
		ClTestEnv::Connectionless( &cls.socket_udp, from ? *from : env.ServerAddress(), bytes );
		// kept as seeds of the master-reply fuzz target (its first byte: 1 for a remote sender)
		if( const char *dir = getenv( "ARDVEX_CL_MASTER_SEEDS" ) ) {
			// Static, so the numbering runs on through all tests of one process and no seed file
			// overwrites an earlier one.
			static int seed;
			testsupport::WriteFileBytes( std::string( dir ) + "/reply" + std::to_string( seed++ ),
				std::string( 1, from ? '\1' : '\0' ) + bytes );
		}
	}
	// Counts announcements and not servers: one server announced again after its second has passed
	// counts twice, while the list still holds it once.
	static int Announced() { return Cvar_Integer( "uidouble_servers" ); }
	// The announcements in one string, each written as the address, a bar, the info text and a
	// semicolon.
	static std::string Announcements() { return Cvar_String( "uidouble_serverlist" ); }
	static void ForgetAnnouncements() {
		Cvar_ForceSet( "uidouble_servers", "0" );
		Cvar_ForceSet( "uidouble_serverlist", "" );
	}
	// The cast lets the unsigned count be compared with plain int expectations.
	static int Listed() { return (int)masterList.count; }
};

TEST_F( ClServerList, MasterQueriesCarryTheGameNameAndTheFilters ) {
	struct Case {
		const char *args, *sent;
	};
	// The first argument picks the game, in any letter case, and is sent with a capital; none at
	// all or the base game's folder gives Ardvex. Each filter keeps its place when it is absent,
	// so no filters leave two spaces after 15 and a lone "empty" has two spaces before it.
	const Case cases[] = {
		{ "ctf full empty", "getservers Ctf 15 full empty" },
		{ "ctf", "getservers Ctf 15  " },
		{ "", "getservers Ardvex 15  " },
		{ "BaseZvr EMPTY", "getservers Ardvex 15  empty" },
		{ "race full", "getservers Race 15 full " },
	};
	for( const Case &c : cases )
		EXPECT_EQ( AskMaster( c.args ), c.sent ) << c.args;


	// The queries of the loop above are in the record too; without this the size check would count
	// them.
	sent.clear();
	Cbuf_ExecuteText( EXEC_NOW, "requestservers global [::1]:27950 dm empty" );
	ASSERT_EQ( sent.size(), 1u );
	EXPECT_EQ( sent[0], ( SentPacket{ "[0000:0000:0000:0000:0000:0000:0000:0001]:27950", "getserversExt Dm 15  empty", &cls.socket_udp6 } ) )
		<< "an IPv6 master is asked the extended way, on the IPv6 socket";
}

// The local network is asked on the broadcast address, on the server port and the four above it,
// with the filters of the command.
TEST_F( ClServerList, TheLocalNetworkIsAskedOnTheBroadcastAddress ) {
	struct Case {
		const char *command, *text;
	};
	const Case cases[] = {
		{ "requestservers local", "info 15  " },
		{ "requestservers local full empty", "info 15 full empty" },
	};
	for( const Case &c : cases ) {
		// The record is compared as a whole, so each round has to start empty.
		sent.clear();
		PrintCapture out;
		Cbuf_ExecuteText( EXEC_NOW, c.command );
		EXPECT_EQ( out.Text(), "pinging broadcast...\n" );
		std::vector<SentPacket> expected;
		// Five datagrams are expected, for ports 44400 to 44404, in this order, since the vectors
		// are compared element by element.
		for( int port = 44400; port < 44405; port++ )
			expected.push_back( { "255.255.255.255:" + std::to_string( port ), c.text, &cls.socket_udp } );
		EXPECT_EQ( sent, expected ) << c.command;
	}
}

TEST_F( ClServerList, AMasterWithoutAPortIsAskedOnTheMastersPort ) {
	socket_t master = {};
	netadr_t address;
	NET_StringToAddress( "127.0.0.1:27950", &address );
	// The client fills in the port by itself, so the test has to listen on exactly this one; if
	// another program holds it the test is skipped and does not fail.
	if( !NET_OpenSocket( &master, SOCKET_UDP, &address, true ) )
		GTEST_SKIP() << "127.0.0.1:27950 is taken";
	Cbuf_ExecuteText( EXEC_NOW, "requestservers global 127.0.0.1 dm" );
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	netadr_t from;
	int got = 0;
	// The datagram may take a moment to arrive, so the socket is polled up to 200 times with 2 ms
	// between tries, about 0.4 s at least before the test gives up.
	for( int i = 0; i < 200 && got != 1; i++ ) {
		MSG_Init( &msg, data, sizeof( data ) );
		if( ( got = NET_GetPacket( &master, &from, &msg ) ) != 1 )
			std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
	}
	// Closed before the assertion, because a failed ASSERT leaves the function and would keep the
	// port taken for later tests.
	NET_CloseSocket( &master );
	ASSERT_EQ( got, 1 );
	// The first four bytes are the 0xFF mark of a connectionless packet, so the text starts behind
	// them.
	EXPECT_EQ( std::string( (const char *)msg.data + 4, msg.cursize - 4 ), "getservers Dm 15  " );
}

TEST_F( ClServerList, MasterRepliesListEachServerOnceAndStopAtTheFirstBadEntry ) {
	static const uint8_t v6[16] = { 0x20, 0x01, 0x0d, 0xb8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
	struct Case {
		const char *what;
		// A std::string and not a C string, since the entries contain zero bytes.
		std::string reply;
		std::vector<std::string> listed;
		const char *printed;
	};
	const std::string plain = "getserversResponse", ext = "getserversExtResponse";
	const Case cases[] = {
		{ "a duplicate", plain + Entry4( 1, 2, 3, 4, 27960 ) + Entry4( 1, 2, 3, 4, 27960 ) + kEot, { "1.2.3.4:27960" },
			nullptr },
		{ "an IPv6 entry in a plain reply", plain + Entry4( 1, 2, 3, 4, 1 ) + Entry6( v6, 2 ) + Entry4( 5, 6, 7, 8, 3 ),
			{ "1.2.3.4:1" }, "Invalid master packet ( IPv6 prefix in a non-extended response )" },
		{ "an IPv6 prefix before an IPv4 entry in a plain reply", plain + Entry4( 1, 2, 3, 4, 1 ) + "/" + Entry4( 5, 6, 7, 8, 3 ),
			{ "1.2.3.4:1" }, "Invalid master packet ( IPv6 prefix in a non-extended response )" },
		{ "a short tail", plain + Entry4( 1, 2, 3, 4, 1 ) + std::string( "\\\x05\x06\x07\x08\x00", 6 ), { "1.2.3.4:1" },
			nullptr },
		{ "port 0", plain + Entry4( 1, 2, 3, 4, 0 ) + Entry4( 5, 6, 7, 8, 3 ), {}, nullptr },
		{ "no separator", plain + Entry4( 1, 2, 3, 4, 1 ) + "x123456", { "1.2.3.4:1" },
			"Invalid master packet ( missing separator )" },
		{ "no server has these addresses",
			plain + Entry4( 0, 0, 0, 0, 1 ) + Entry4( 255, 255, 255, 255, 1 ) + Entry4( 224, 0, 0, 1, 1 ) +
				Entry4( 239, 1, 2, 3, 1 ) + Entry4( 127, 0, 0, 5, 9 ) + kEot,
			{ "127.0.0.5:9" }, nullptr },
		{ "an IPv6 entry in an extended reply", ext + Entry6( v6, 27960 ) + Entry4( 1, 2, 3, 4, 5 ),
			{ "1.2.3.4:5", "[2001:0db8:0102:0304:0506:0708:090a:0b0c]:27960" }, nullptr },
		{ "an IPv6 entry that ends the reply", ext + Entry4( 1, 2, 3, 4, 5 ) + Entry6( v6, 27961 ),
			{ "1.2.3.4:5", "[2001:0db8:0102:0304:0506:0708:090a:0b0c]:27961" }, nullptr },
		{ "an IPv6 entry of port 0", ext + Entry6( v6, 0 ) + Entry4( 1, 2, 3, 4, 5 ), {}, nullptr },
		{ "an IPv6 entry cut short", ext + Entry4( 1, 2, 3, 4, 5 ) + Entry6( v6, 27960 ).substr( 0, 18 ),
			{ "1.2.3.4:5" }, nullptr },
	};
	AskMaster( "" );
	for( const Case &c : cases ) {
		// Each case starts from an empty list with its master asked; otherwise servers of the case
		// before would show up in this one's result.
		CL_InitServerList();
		AskMaster( "" );
		ForgetAnnouncements();
		PrintCapture out;
		Reply( c.reply );
		std::vector<std::string> listed;
		for( const serverlist_t *e = masterList.head; e; e = e->pnext ) {
			// The stored address is parsed and written again, so both sides are compared in the
			// one spelling NET_AddressToString gives.
			netadr_t a;
			ASSERT_TRUE( NET_StringToAddress( e->address, &a ) ) << c.what;
			listed.emplace_back( NET_AddressToString( &a ) );
		}
		// The order within the list is not part of the check. The expected lists are written in
		// sorted order too, where a digit comes before the bracket of an IPv6 address.
		std::sort( listed.begin(), listed.end() );
		EXPECT_EQ( listed, c.listed ) << c.what;
		EXPECT_EQ( Announced(), (int)c.listed.size() ) << c.what << ": each listed server is announced once";
		if( c.printed ) {
			EXPECT_NE( out.Text().find( c.printed ), std::string::npos ) << c.what << "\n" << out.Text();
		}
	}
	// The text still holds the last case's announcement: a server known just from a master is
	// announced with an EOT mark where its info would be.
	EXPECT_NE( Announcements().find( "|\\\\EOT;" ), std::string::npos ) << Announcements();
}

TEST_F( ClServerList, OnlyAMasterTheClientAskedFillsTheList ) {
	const std::string reply = "getserversResponse" + Entry4( 1, 2, 3, 4, 5 ) + kEot;
	Reply( reply );
	EXPECT_EQ( Listed(), 0 ) << "nobody was asked";

	// a master elsewhere (never sent to here: its record is marked by hand) may not list loopback
	netadr_t remote;
	ASSERT_TRUE( CL_ResolveMasterAddress( "10.1.2.3:27950", &remote ) );
	CL_MarkMasterQueried( &remote );
	Reply( "getserversResponse" + Entry4( 127, 0, 0, 1, 44400 ) + Entry4( 10, 9, 9, 9, 44400 ) + kEot, &remote );
	ASSERT_EQ( Listed(), 1 );
	EXPECT_STREQ( masterList.head->address, "10.9.9.9:44400" );

	AskMaster( "" );
	Reply( reply );
	// The new server joins the one listed before; asking another master does not empty the list.
	EXPECT_EQ( Listed(), 2 );
}

TEST_F( ClServerList, AServerRelistedWithinASecondIsAnnouncedOnce ) {
	const std::string reply = "getserversResponse" + Entry4( 1, 2, 3, 4, 5 ) + kEot;
	AskMaster( "" );
	Reply( reply );
	// The replies come at 0, 500, 1500 and 2000 ms. Those at 500 and 2000 follow an announcement
	// by half a second and stay silent.
	ClTestEnv::Advance( 500 );
	Reply( reply );
	EXPECT_EQ( Announced(), 1 );
	ClTestEnv::Advance( 1000 );
	Reply( reply );
	EXPECT_EQ( Announced(), 2 ) << "1500 ms after the first listing it is news again";
	ClTestEnv::Advance( 500 );
	Reply( reply );
	EXPECT_EQ( Announced(), 2 ) << "the second listing starts the second again";
	EXPECT_EQ( Listed(), 1 );
}

TEST_F( ClServerList, TheMasterListIsCapped ) {
	AskMaster( "" );
	for( int batch = 0; batch < 5; batch++ ) {
		std::string reply = "getserversResponse";
		// The last two address bytes carry i, so 999 becomes 3 and 231, and the batch is the
		// second byte: 5 x 1000 different servers. A cap above 5000 would need more batches to be
		// reached.
		for( int i = 0; i < 1000; i++ )
			reply += Entry4( 10, batch, i >> 8, i & 255, 44400 );
		Reply( reply + kEot );
	}
	EXPECT_EQ( Listed(), (int)CL_MAX_LISTED_SERVERS );
}

TEST_F( ClServerList, OnePingPer50msAndTheAnswerCarriesItsTime ) {
	const std::string server = MasterText();   // the test's socket plays the game server too
	// Listed by hand, because pingserver ignores an address that is in no list, as the end of this
	// test checks.
	ASSERT_TRUE( CL_AddServerToList( &masterList, server.c_str(), 0 ) );
	Cbuf_ExecuteText( EXEC_NOW, ( "pingserver " + server ).c_str() );
	ClTestEnv::Advance( 20 );
	Cbuf_ExecuteText( EXEC_NOW, ( "pingserver " + server ).c_str() );
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "info 15  " } ) ) << "one ping within 50 ms";

	// 20 + 10 = 30 ms after the one ping that was sent, which is the time expected in the
	// announcement; the suppressed ping did not restart the clock.
	ClTestEnv::Advance( 10 );
	Reply( "info\n\\hostname\\Halls\\clients\\0" );
	EXPECT_EQ( Announcements(), server + "|\\\\ping\\\\30\\hostname\\Halls\\clients\\0;" );
	// The answer closes the ping by zeroing its time, so a second answer finds nothing to measure
	// and gets no ping key.
	EXPECT_EQ( masterList.head->pingTimeStamp, 0u );

	// an answer with no ping out reaches the interface as it is
	ForgetAnnouncements();
	Reply( "info\n\\hostname\\Halls" );
	EXPECT_EQ( Announcements(), server + "|\\hostname\\Halls;" );

	// Now 90 ms have passed since the first ping, which is beyond the limit, so the server is
	// asked again.
	ClTestEnv::Advance( 60 );
	Cbuf_ExecuteText( EXEC_NOW, ( "pingserver " + server ).c_str() );
	EXPECT_EQ( env.Received().size(), 1u );
	Cbuf_ExecuteText( EXEC_NOW, "pingserver 10.2.3.4:5" );
	EXPECT_TRUE( env.Received( 50 ).empty() ) << "a server no list holds is not pinged";
}

TEST_F( ClServerList, AnUnlistedServerIsHeardOnlyFromTheLocalNetworkAfterALocalQuery ) {
	Reply( "info\n\\hostname\\Stray" );
	EXPECT_EQ( Announced(), 0 ) << "nobody asked";

	Cbuf_ExecuteText( EXEC_NOW, "requestservers local" );
	// The unlisted server has no ping of its own, so these 1000 ms since the broadcast become its
	// ping time.
	ClTestEnv::Advance( 1000 );
	Reply( "info\n\\hostname\\Lan" );
	EXPECT_EQ( Announcements(), MasterText() + "|\\\\ping\\\\1000\\hostname\\Lan;" )
		<< "with the time since the local query as its ping";

	netadr_t outside;
	ASSERT_TRUE( NET_StringToAddress( "8.8.4.4:44400", &outside ) );
	Reply( "info\n\\hostname\\Far", &outside );
	// The count is still the one left by the Lan answer; the local query is recent enough here, so
	// the sender's address alone decides.
	EXPECT_EQ( Announced(), 1 ) << "a sender outside the local network";
	ClTestEnv::Advance( 5000 );
	Reply( "info\n\\hostname\\Late" );
	EXPECT_EQ( Announced(), 1 ) << "the local query is 6 s old";
}

TEST_F( ClServerList, GetinfoAndGetstatusAskTheServer ) {
	Cbuf_ExecuteText( EXEC_NOW, ( "getinfo " + MasterText() ).c_str() );
	Cbuf_ExecuteText( EXEC_NOW, ( "getstatus " + MasterText() ).c_str() );
	// Both queries carry the bare word, with no protocol number or filters.
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "getinfo", "getstatus" } ) );
	PrintCapture out;
	Cbuf_ExecuteText( EXEC_NOW, "getinfo" );
	EXPECT_EQ( out.Text(), "getinfo: no address provided ...\n" );
	Reply( "infoResponse\n\\hostname\\x" );
	EXPECT_EQ( Announced(), 0 ) << "these answers are only printed";
}

// The project's dedicated server on loopback, listed by a fake master (the test's socket).
class ClServerListLive : public ClServerList {
protected:
	// The server is asked to quit and killed if it is still there after 15 s, so a failed
	// assertion in the test leaves no process behind.
	void TearDown() override {
		if( server.Running() ) {
			server.Write( "quit\n" );
			server.WaitOrKill( 15000 );
		}
	}
	// Declared before the process on purpose: members are destroyed in reverse order, so the
	// folder outlives the server that writes to it.
	testsupport::TempDir home{ "ardvex-browser-sv" };
	testsupport::ProcessRunner server;
};

TEST_F( ClServerListLive, AFakeMasterListsTheDedicatedServerAndItsPingReachesTheInterface ) {
	const int port = testsupport::FreeUdpPort();
	const std::string program = std::string( ARDVEX_STAGE_DIR ) + "/ardvex";
	// One port number serves both address families, and both are bound to loopback.
	const std::vector<std::string> args = { program, "+set", "dedicated", "1", "+set", "sv_public", "0", "+set",
		"sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", std::to_string( port ), "+set", "sv_port6",
		std::to_string( port ), "+set", "sv_hostname", "Browser Test", "+map", "halls" };
	ASSERT_TRUE( server.Start( program, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< server.Error();
	// The map has to be loaded before the ping below, so the test waits up to 30 s for this line
	// of the server's output.
	ASSERT_TRUE( server.WaitForOutput( "AI Navigation Initialized", 30000 ) ) << server.Stdout();

	// Needed for more than its own check: a reply from a master that was not asked would be
	// ignored.
	EXPECT_EQ( AskMaster( "ardvex full empty" ), "getservers Ardvex 15 full empty" );
	Reply( "getserversResponse" + Entry4( 127, 0, 0, 1, port ) + kEot );
	const std::string address = "127.0.0.1:" + std::to_string( port );
	EXPECT_EQ( Announcements(), address + "|\\\\EOT;" );

	ForgetAnnouncements();
	Cbuf_ExecuteText( EXEC_NOW, ( "pingserver " + address ).c_str() );
	// Real time passes here, at least 2 s over 400 tries. No client frames run in this loop, so
	// CL_ReadPackets has to be called by hand to take in the answer.
	for( int i = 0; i < 400 && !Announced(); i++ ) {
		std::this_thread::sleep_for( std::chrono::milliseconds( 5 ) );
		CL_ReadPackets();
	}
	const std::string seen = Announcements();
	// The measured time varies from run to run, so just the part before the number is compared;
	// rfind from position 0 tests for a prefix.
	EXPECT_EQ( seen.rfind( address + "|\\\\ping\\\\", 0 ), 0u ) << seen;
	EXPECT_NE( seen.find( "Browser Test" ), std::string::npos ) << seen;
}

}  // namespace
