// The menu over a match takes the keys from the game and gives them back (resume, Escape, ready in
// the warmup, disconnect) and offers what applies to the player (joining, a team, spectating, or
// nothing over a demo), and the boxes that say why a connection failed or what a message is, with
// the reconnect and the password they offer.
#include "support/ui_layer_env.h"
#include "gameshared/gamedefs/gs_enums.h"
#include "qcommon/net/snap.h"

namespace {

class GamePagesGL : public UILayerGL {
protected:
	// The layer in a match, the game having the keys, one frame drawn.
	void StartInMatch() {
		StartLayer();
		CL_UIModule_ForceMenuOff();   // as the client does when the match begins
		SetState( CLSTATE_ACTIVE );
		cls.key_dest = KEYDEST_GAME;
		Frame();
	}
	// A box's line, centred, from its first row (lines of 14 with half a line between them).
	static int BoxLine( int line ) { return kRowTop + line * 20 + 6; }
};

TEST_F( GamePagesGL, EscapeInAMatchOpensTheSmallMenuWhichGivesTheKeysBack ) {
	StartInMatch();
	EXPECT_EQ( SelectedRow( Frame() ), -1 ) << "over the match nothing is drawn";
	Run( "menu_open game" );   // what the client game's Escape runs
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Menu" ) );
	EXPECT_TRUE( CentredTextAt( frame, RowCentre( 0 ), "Resume" ) );
	Key( K_ESCAPE );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	EXPECT_EQ( SelectedRow( Frame() ), -1 );

	// resume by Enter; settings and back to this menu, not to the game
	Run( "menu_open game" );
	Key( K_ENTER );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	Run( "menu_open game" );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_ENTER } );
	EXPECT_TRUE( TitleIs( Frame(), "Settings" ) );
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Menu" ) );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );

	Keys( { K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "disconnect" } );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME ) << "the menu closed before the disconnect";
	Run( "menu_open game" );
	Keys( { K_UPARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "quit" } );
}

// The client game says who the player is; the menu offers what applies to him, and each offer
// runs the game's own command and gives the keys back.
TEST_F( GamePagesGL, TheMenuOffersWhatAppliesToThePlayer ) {
	StartInMatch();
	Run( "menu_open game" );
	MoveTo( 4, kH - 4 );   // the cursor off the rows
	Key( K_ESCAPE );
	Q_strncpyz( cl.configstrings[CS_TEAM_ALPHA_NAME], "Red", sizeof( cl.configstrings[0] ) );
	Q_strncpyz( cl.configstrings[CS_TEAM_BETA_NAME], "Blue", sizeof( cl.configstrings[0] ) );
	struct Item {
		const char *label, *command;   // the command the item runs, or null for one of its own
	};
	const struct {
		const char *what, *opened;
		std::vector<Item> items;
	} cases[] = {
		{ "a spectator", "menu_open game team 0",
			{ { "Resume", nullptr }, { "Join the match", "cmd join" }, { "Settings", nullptr } } },
		{ "a player", "menu_open game team 1",
			{ { "Resume", nullptr }, { "Spectate", "cmd spec" }, { "Settings", nullptr } } },
		{ "a player in the warmup", "menu_open game team 1 ready 1",
			{ { "Resume", nullptr }, { "Ready", "cmd ready" }, { "Spectate", "cmd spec" }, { "Settings", nullptr } } },
		{ "a spectator of a team game", "menu_open game team 0 teams 1",
			{ { "Resume", nullptr }, { "Join Red", "cmd join ALPHA" }, { "Join Blue", "cmd join BETA" },
				{ "Settings", nullptr } } },
		{ "a team player", "menu_open game team 2 teams 1",
			{ { "Resume", nullptr }, { "Spectate", "cmd spec" }, { "Settings", nullptr } } },
		{ "a demo", "menu_open game demo 1 team 1 ready 1",
			{ { "Resume", nullptr }, { "Settings", nullptr }, { "Disconnect", "disconnect" } } },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Run( c.opened );
		const std::vector<RefPixel> frame = Frame();
		for( size_t row = 0; row < c.items.size(); row++ )
			EXPECT_TRUE( CentredTextAt( frame, RowCentre( (int)row ), c.items[row].label ) ) << c.items[row].label;
		Key( K_ESCAPE );
		for( size_t row = 0; row < c.items.size(); row++ ) {
			if( !c.items[row].command )
				continue;
			Run( c.opened );
			for( size_t down = 0; down < row; down++ )
				Key( K_DOWNARROW );
			Key( K_ENTER );
			EXPECT_EQ( Commands(), std::vector<std::string>{ c.items[row].command } ) << c.items[row].label;
			EXPECT_EQ( cls.key_dest, KEYDEST_GAME ) << c.items[row].label << ": the menu closed";
		}
	}
	cl.configstrings[CS_TEAM_ALPHA_NAME][0] = cl.configstrings[CS_TEAM_BETA_NAME][0] = 0;
}

// The client draws the match with its heads-up display first and the menu over it: a centre line
// of the match ("COUNTDOWN ABORTED", a third down in the big font as the client game draws it)
// does not read through between the menu's items.
TEST_F( GamePagesGL, TheMenuStandsAboveTheMatchsCentreLine ) {
	StartInMatch();
	const int lineTop = kH / 3, lineHeight = testsupport::kShippedFonts[kBig].cellHeight;
	const auto centreLine = [] {
		static const float white[4] = { 1, 1, 1, 1 };
		SCR_DrawString( kW / 2, kH / 3, 1, "COUNTDOWN ABORTED", cls.fontSystemBig, white );
	};
	// the brightest channel in the line's rows across the column, beside the labels at its centre
	const auto brightestBeside = [&]( const std::vector<RefPixel> &frame ) {
		int brightest = 0;
		for( int y = lineTop; y < lineTop + lineHeight; y++ )
			for( int x = kColumnX; x < kColumnX + kColumnW; x++ ) {
				if( abs( x - kW / 2 ) < 40 )
					continue;
				const RefPixel &p = frame[(size_t)y * kW + x];
				brightest = std::max( { brightest, (int)p.r, (int)p.g, (int)p.b } );
			}
		return brightest;
	};
	ASSERT_GT( brightestBeside( Frame( centreLine ) ), 200 ) << "the line shows over the match";

	Run( "menu_open game team 1" );
	MoveTo( 4, kH - 4 );   // the cursor off the rows
	const std::vector<RefPixel> frame = Frame( centreLine );
	EXPECT_LT( brightestBeside( frame ), 64 ) << "the line reads through the menu";
	int row = 0;
	for( const char *label : { "Resume", "Spectate", "Settings", "Disconnect", "Quit" } )
		EXPECT_TRUE( CentredTextAt( frame, RowCentre( row++ ), label ) ) << label;
}

TEST_F( GamePagesGL, EscapeInTheMatchsFirstFrameTakesTheKeysToo ) {
	StartLayer();
	CL_UIModule_ForceMenuOff();
	SetState( CLSTATE_ACTIVE );   // and no frame drawn since
	cls.key_dest = KEYDEST_GAME;
	Run( "menu_open game" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	Key( K_ESCAPE );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
}

TEST_F( GamePagesGL, AMatchThatEndsUnderTheMenuLeavesTheMainMenu ) {
	StartInMatch();
	Run( "menu_open game" );
	SetState( CLSTATE_DISCONNECTED );
	cls.key_dest = KEYDEST_MENU;
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Ardvex" ) );
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "no match to resume";
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
}

TEST_F( GamePagesGL, TheErrorBoxSaysWhyAndOffersAReconnect ) {
	StartLayer();
	char server[] = "127.0.0.1:44400";
	cls.servername = server;
	CL_ConnectFailedMenu( 0, DROP_TYPE_GENERAL, "Server is full" );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Connection" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 0 ), "Could not connect to 127.0.0.1:44400" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 1 ), "Server is full" ) );
	Key( K_ENTER );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "reconnect" } );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// a server that wants no reconnect offers only OK
	CL_ConnectFailedMenu( 1, DROP_TYPE_NORECONNECT, "Kicked" );
	frame = Frame();
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 0 ), "Disconnected from 127.0.0.1:44400" ) );
	Key( K_ENTER );
	EXPECT_TRUE( Commands().empty() );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// a password is asked for, set and sent with the reconnect
	Cvar_Get( "password", "", CVAR_USERINFO );
	CL_ConnectFailedMenu( 0, DROP_TYPE_PASSWORD, "Incorrect password" );
	Type( "s3cret" );
	Key( K_ENTER );
	EXPECT_EQ( std::string( Cvar_String( "password" ) ), "s3cret" );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "reconnect" } );
	cls.servername = nullptr;
}

TEST_F( GamePagesGL, TheMessageBoxShowsItsLinesUntilOk ) {
	StartLayer();
	Run( "menu_msgbox \"Version 1.01 of Ardvex is available\" \"See the web site\"" );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Message" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 0 ), "Version 1.01 of Ardvex is available" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 1 ), "See the web site" ) );
	Key( K_ENTER );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// over a match the box closes into the game
	CL_UIModule_ForceMenuOff();
	SetState( CLSTATE_ACTIVE );
	cls.key_dest = KEYDEST_GAME;
	Frame();
	Run( "menu_msgbox \"A line\"" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	Key( K_ENTER );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
}

}  // namespace
