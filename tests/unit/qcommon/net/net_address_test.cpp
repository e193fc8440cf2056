// Address texts, printing, comparison and classification.
#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>
#include <ifaddrs.h>

#include "qcommon/net/network.h"
#include "support/print_capture.h"

namespace {

// Checks how address texts become netadr_t values and what the port, printing, comparison and
// classification calls make of them. The table tests run one loop over their rows: Parse turns a
// text into an address, failing the test if it is refused, and the calls under test are compared
// with the row. SCOPED_TRACE names the row that failed. Loopback and no-transmit addresses are
// made with NET_InitAddress instead of from text. The last test calls NET_Init and NET_Shutdown
// itself; the others call neither.
netadr_t Parse( const char *text ) {
	netadr_t a;
	EXPECT_TRUE( NET_StringToAddress( text, &a ) ) << text << ": " << NET_ErrorString();
	return a;
}

TEST( NetAddress, ParsesAndPrintsTheTextForms ) {
	struct Case {
		const char *text;
		netadr_type_t type;
		// Host byte order, and 0 where the text names no port.
		unsigned short port;
		const char *printed;
	} cases[] = {
		{ "127.0.0.1:44400", NETADDR_IPV4, 44400, "127.0.0.1:44400" },
		{ "10.1.2.3", NETADDR_IPV4, 0, "10.1.2.3:0" },
		{ "", NETADDR_IPV4, 0, "0.0.0.0:0" },
		{ "[::1]:44401", NETADDR_IPV6, 44401, "[0000:0000:0000:0000:0000:0000:0000:0001]:44401" },
		{ "::1", NETADDR_IPV6, 0, "[0000:0000:0000:0000:0000:0000:0000:0001]:0" },
		{ "[fe80::abcd:1]", NETADDR_IPV6, 0, "[fe80:0000:0000:0000:0000:0000:abcd:0001]:0" },
		{ "2001:db8::ff00:42:8329", NETADDR_IPV6, 0, "[2001:0db8:0000:0000:0000:ff00:0042:8329]:0" },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.text );
		netadr_t a = Parse( c.text );
		EXPECT_EQ( a.type, c.type );
		EXPECT_EQ( NET_GetAddressPort( &a ), c.port );
		// The printed form is normalised: a port is shown even when it is 0, and IPv6 is bracketed
		// with eight full four-digit groups, so "::1" gains its zeros and ":0".
		EXPECT_STREQ( NET_AddressToString( &a ), c.printed );
	}
}

TEST( NetAddress, ResolvesHostNamesAndKeepsThePort ) {
	netadr_t a = Parse( "localhost:27950" );
	// The resolver of the machine decides which family localhost gives, so either is accepted.
	EXPECT_TRUE( a.type == NETADDR_IPV4 || a.type == NETADDR_IPV6 );
	EXPECT_EQ( NET_GetAddressPort( &a ), 27950 );
	EXPECT_TRUE( NET_IsLocalAddress( &a ) );
}

TEST( NetAddress, RefusesMalformedTextsAndLeavesANoTransmitAddress ) {
	std::string tooLong( 128, '1' );
	struct Case {
		std::string text;
		const char *error;
	} cases[] = {
		{ "[::1]x", "Invalid address string" },
		{ "[::1", "Invalid address string" },
		{ tooLong, "String too long" },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.text );
		netadr_t a;
		// Starts from a valid type, so the NETADDR_NOTRANSMIT found below must have been written
		// by the failing call.
		NET_InitAddress( &a, NETADDR_LOOPBACK );
		EXPECT_FALSE( NET_StringToAddress( c.text.c_str(), &a ) );
		EXPECT_EQ( a.type, NETADDR_NOTRANSMIT );
		EXPECT_STREQ( NET_ErrorString(), c.error );
	}
}

TEST( NetAddress, ClassifiesLocalLanAndAnyAddresses ) {
	struct Case {
		const char *text;
		bool local, lan, any;
	} cases[] = {
		{ "127.0.5.9", true, true, false },
		{ "127.1.0.1", false, false, false },
		{ "::1", true, true, false },
		{ "10.200.0.1", false, true, false },
		{ "172.16.0.1", false, true, false },
		{ "172.31.0.1", false, true, false },
		{ "172.32.0.1", false, false, false },
		{ "192.168.7.7", false, true, false },
		{ "192.169.0.1", false, false, false },
		{ "fe80::1", false, true, false },
		{ "febf::1", false, true, false },
		{ "fec0::1", false, false, false },
		{ "0.0.0.0", false, false, true },
		{ "::", false, false, true },
		{ "8.8.8.8", false, false, false },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.text );
		netadr_t a = Parse( c.text );
		EXPECT_EQ( NET_IsLocalAddress( &a ), c.local );
		EXPECT_EQ( NET_IsLANAddress( &a ), c.lan );
		EXPECT_EQ( NET_IsAnyAddress( &a ), c.any );
	}

	netadr_t loop, none;
	NET_InitAddress( &loop, NETADDR_LOOPBACK );
	NET_InitAddress( &none, NETADDR_NOTRANSMIT );
	EXPECT_TRUE( NET_IsLocalAddress( &loop ) );
	EXPECT_TRUE( NET_IsLANAddress( &loop ) );
	EXPECT_FALSE( NET_IsLocalAddress( &none ) );
	EXPECT_STREQ( NET_AddressToString( &loop ), "loopback" );
	EXPECT_STREQ( NET_AddressToString( &none ), "no-transmit" );
}

// A server on this machine answers a local search from one of the machine's own addresses,
// whatever its range (the test machines have one outside the private ranges).
TEST( NetAddress, TheMachinesOwnAddressesCountAsLan ) {
	struct ifaddrs *list = nullptr;
	ASSERT_EQ( getifaddrs( &list ), 0 );
	int seen = 0;
	for( const struct ifaddrs *it = list; it; it = it->ifa_next ) {
		// An interface can be listed without an address, and other families hold data that
		// inet_ntop cannot print.
		if( !it->ifa_addr || ( it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6 ) )
			continue;
		char text[INET6_ADDRSTRLEN];
		// inet_ntop wants the bare in_addr or in6_addr, which lies at a different offset in each
		// sockaddr type.
		const void *ip = it->ifa_addr->sa_family == AF_INET
			? (const void *)&( (const struct sockaddr_in *)it->ifa_addr )->sin_addr
			: (const void *)&( (const struct sockaddr_in6 *)it->ifa_addr )->sin6_addr;
		ASSERT_NE( inet_ntop( it->ifa_addr->sa_family, ip, text, sizeof( text ) ), nullptr );
		netadr_t a = Parse( text );
		EXPECT_TRUE( NET_IsLANAddress( &a ) ) << text << " of " << it->ifa_name;
		seen++;
	}
	freeifaddrs( list );
	// Without this the test would pass when the loop had checked nothing.
	EXPECT_GT( seen, 0 );
}

TEST( NetAddress, ComparesWithAndWithoutThePort ) {
	netadr_t a = Parse( "1.2.3.4:5" ), samePort = Parse( "1.2.3.4:5" ), otherPort = Parse( "1.2.3.4:6" );
	netadr_t otherHost = Parse( "1.2.3.5:5" ), v6 = Parse( "[::1]:5" ), v6Scoped = v6;
	// v6Scoped was copied from v6, so the scope id is the only difference the comparison can find.
	v6Scoped.address.ipv6.scope_id = 3;
	netadr_t loopA, loopB;
	NET_InitAddress( &loopA, NETADDR_LOOPBACK );
	NET_InitAddress( &loopB, NETADDR_LOOPBACK );

	EXPECT_TRUE( NET_CompareAddress( &a, &samePort ) );
	EXPECT_FALSE( NET_CompareAddress( &a, &otherPort ) );
	EXPECT_TRUE( NET_CompareBaseAddress( &a, &otherPort ) );
	EXPECT_FALSE( NET_CompareBaseAddress( &a, &otherHost ) );
	EXPECT_FALSE( NET_CompareBaseAddress( &a, &v6 ) );
	EXPECT_FALSE( NET_CompareBaseAddress( &v6, &v6Scoped ) );
	EXPECT_TRUE( NET_CompareAddress( &loopA, &loopB ) );
}

TEST( NetAddress, PortsAndTheBroadcastAddress ) {
	netadr_t b;
	NET_BroadcastAddress( &b, 44400 );
	EXPECT_STREQ( NET_AddressToString( &b ), "255.255.255.255:44400" );
	// The field is in network order: 44400 is 0xAD70, stored as bytes AD 70, so a little-endian
	// host must not expect the plain number here.
	EXPECT_EQ( b.address.ipv4.port, htons( 44400 ) );

	netadr_t v6 = Parse( "::1" );
	// The highest port; passing through a signed 16-bit value would turn it into -1.
	NET_SetAddressPort( &v6, 65535 );
	EXPECT_EQ( NET_GetAddressPort( &v6 ), 65535 );

	netadr_t loop;
	NET_InitAddress( &loop, NETADDR_LOOPBACK );
	// A loopback address carries no port, so setting one has no effect and reading gives 0.
	NET_SetAddressPort( &loop, 80 );
	EXPECT_EQ( NET_GetAddressPort( &loop ), 0 );
}

TEST( NetModule, ShowsTheLocalAddressesFoundAtStartAndForgetsTheErrorAtShutdown ) {
	std::string started, shown;
	{
		PrintCapture capture;
		NET_Init();
		started = capture.Text();
	}
	{
		PrintCapture capture;
		NET_ShowIP();
		shown = capture.Text();
	}
	// start-up names the host first, then the same address lines that the command shows
	if( !shown.empty() ) {
		// rfind with position 0 can match only at the start, which makes this a prefix test.
		EXPECT_EQ( started.rfind( "Hostname: ", 0 ), 0u ) << started;
		// Only the tail is compared, leaving room for the host lines before it.
		EXPECT_EQ( started.substr( started.size() - shown.size() ), shown );
		EXPECT_EQ( shown.rfind( "IP: ", 0 ), 0u ) << shown;
	}
	netadr_t a;
	// Leaves an error text behind, so the empty one after shutdown proves it was cleared.
	EXPECT_FALSE( NET_StringToAddress( "[::1", &a ) );
	NET_Shutdown();
	EXPECT_STREQ( NET_ErrorString(), "" );
}

} // namespace
