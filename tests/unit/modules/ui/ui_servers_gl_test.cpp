// The server browser's page: what reaches it through the bridge's server-list call fills the
// rows, servers a master named are pinged a few times at most, the searches ask the masters and
// the local network, and a picked row is joined.
#include "support/ui_layer_env.h"

namespace {

class ServersGL : public UILayerGL {
protected:
	void OpenServers() {
		Run( "menu_open servers" );
		Frame();
	}
	// The list's row (0 first) as drawn: under its header row, rows of 16 from y 52.
	static bool RowShows( const std::vector<RefPixel> &frame, int row, const std::string &text ) {
		return TextAt( frame, kColumnX + 6, kRowTop + 16 * ( row + 1 ) + 2, text );
	}
	static std::vector<std::string> Pings( const std::vector<std::string> &commands ) {
		std::vector<std::string> pings;
		for( const std::string &c : commands )
			if( c.rfind( "pingserver ", 0 ) == 0 )
				pings.push_back( c );
		return pings;
	}
	void FrameAt( unsigned int realtime ) {
		cls.realtime = realtime;
		Frame();
	}
};

constexpr const char *kInfo = "\\\\ping\\\\25\\\\n\\\\Foundry nights\\\\m\\\\ foundry\\\\u\\\\ 3/ 8\\\\g\\\\    dm\\\\b\\\\ 2\\\\EOT";

TEST_F( ServersGL, AnswersFillTheRowsAndListedServersArePingedAFewTimes ) {
	StartLayer();
	OpenServers();
	EXPECT_TRUE( CentredTextAt( Frame(), kRowTop + 32 + 6, "No servers yet" ) );

	// a master's listing: no info yet, so the page asks the server itself
	CL_UIModule_AddToServerList( "10.1.2.3:44400", "\\\\EOT" );
	FrameAt( 1000 );
	EXPECT_EQ( Pings( Commands() ), std::vector<std::string>{ "pingserver 10.1.2.3:44400" } );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( RowShows( frame, 0, "10.1.2.3:44400" ) );
	FrameAt( 1500 );
	EXPECT_TRUE( Pings( Commands() ).empty() ) << "a second ping waits a second";
	FrameAt( 2001 );
	FrameAt( 3002 );
	FrameAt( 4003 );
	EXPECT_EQ( Pings( Commands() ).size(), 2u ) << "three tries at most";

	// the answer to a ping: its figures in the row, padding taken off (40 characters fit here)
	CL_UIModule_AddToServerList( "10.1.2.3:44400", kInfo );
	frame = Frame();
	EXPECT_TRUE( RowShows( frame, 0, "Foundry nights              25 3/8     f" ) );
	// a local network's answer comes with its info and without a ping: it is not pinged
	CL_UIModule_AddToServerList( "127.0.0.1:44401", "\\\\n\\\\Here\\\\m\\\\halls\\\\u\\\\0/4\\\\p\\\\1\\\\EOT" );
	FrameAt( 9000 );
	EXPECT_TRUE( Pings( Commands() ).empty() );
	EXPECT_TRUE( RowShows( Frame(), 1, "Here                         - 0/4     h" ) );

	// text that would not stand as one argument is no address
	CL_UIModule_AddToServerList( "1.2.3.4;quit", "\\\\EOT" );
	FrameAt( 20000 );
	EXPECT_TRUE( Commands().empty() );
	EXPECT_FALSE( RowShows( Frame(), 2, "1.2.3.4" ) );
}

TEST_F( ServersGL, TheSearchesAskTheMastersAndTheLocalNetwork ) {
	Cvar_Get( "masterservers", "", 0 );
	StartLayer();
	OpenServers();
	// without masters the row says so and the selection passes it
	Keys( { K_DOWNARROW, K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "requestservers local full empty" } );

	Key( K_ESCAPE );
	Cvar_Set( "masterservers", "master.example.org dpmaster.example.net" );
	OpenServers();
	CL_UIModule_AddToServerList( "10.1.2.3:44400", kInfo );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), ( std::vector<std::string>{ "requestservers global master.example.org Ardvex full empty",
							   "requestservers global dpmaster.example.net Ardvex full empty" } ) );
	EXPECT_FALSE( RowShows( Frame(), 0, "Foundry nights" ) ) << "a new search starts an empty list";
}

TEST_F( ServersGL, APickedRowIsJoinedByKeysOrByClicks ) {
	StartLayer();
	OpenServers();
	for( const char *address : { "10.0.0.1:44400", "10.0.0.2:44400", "10.0.0.3:44400" } )
		CL_UIModule_AddToServerList( address, kInfo );
	Frame();
	Keys( { K_DOWNARROW, K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 10.0.0.3:44400" } );
	Keys( { K_PGUP, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 10.0.0.1:44400" } ) << "a page up, held at the top";
	Keys( { K_PGDN, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 10.0.0.3:44400" } );
	Keys( { K_UPARROW, K_TAB, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 10.0.0.2:44400" } ) << "Tab to Connect under the list";

	// a click picks a row, a second click on it joins
	const int secondRowY = kRowTop + 16 * 2 + 8;
	Click( 100, secondRowY - 16 );
	EXPECT_TRUE( Commands().empty() );
	Click( 100, secondRowY );
	EXPECT_TRUE( Commands().empty() );
	Click( 100, secondRowY );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 10.0.0.2:44400" } );
}

}  // namespace
