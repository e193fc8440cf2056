// The main menu's pages for playing: a local match starts the chosen map with its game type,
// bots and their level, joining connects to a typed address (and refuses text that is no
// address), and the player's name, colour and help reach their settings.
#include "support/ui_layer_env.h"

namespace {

using MainPagesGL = UILayerGL;

TEST_F( MainPagesGL, ALocalMatchStartsTheChosenMapWithItsGameTypeAndBots ) {
	Cvar_Get( "sv_maxclients", "4", 0 );
	StartLayer();
	Key( K_ENTER );
	std::vector<RefPixel> frame = Frame();
	ASSERT_TRUE( TitleIs( frame, "Local match" ) );
	// the shipped arena, the first game type and three bots unless chosen before
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 11 * 7, RowCentre( 0 ) - 6, "< foundry >" ) );
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 10 * 7, RowCentre( 1 ) - 6, "Deathmatch" ) );
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 7, RowCentre( 2 ) - 6, "3" ) );
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 6 * 7, RowCentre( 3 ) - 6, "Normal" ) )
		<< "the server's own level while none is set";

	Keys( { K_RIGHTARROW, K_DOWNARROW, K_RIGHTARROW, K_DOWNARROW, K_RIGHTARROW, K_RIGHTARROW, K_DOWNARROW,
		K_LEFTARROW, K_DOWNARROW } );
	frame = Frame();
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 5 * 7, RowCentre( 0 ) - 6, "halls" ) );
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 15 * 7, RowCentre( 1 ) - 6, "Team deathmatch" ) );
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 8 * 7, RowCentre( 3 ) - 6, "Beginner" ) );
	EXPECT_TRUE( Commands().empty() ) << "nothing starts before Start";
	Key( K_ENTER );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "map halls" } );
	EXPECT_EQ( std::string( Cvar_String( "g_gametype" ) ), "tdm" );
	EXPECT_EQ( std::string( Cvar_String( "g_numbots" ) ), "5" );
	EXPECT_EQ( std::string( Cvar_String( "sv_skilllevel" ) ), "0" ) << "the bots' level, as the server counts it";
	EXPECT_EQ( std::string( Cvar_String( "sv_maxclients" ) ), "6" ) << "room for the player beside the bots";

	// the page opens on the last map played and the level set; a server with room for the bots
	// keeps its slots
	Keys( { K_ESCAPE, K_ENTER } );
	frame = Frame();
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 9 * 7, RowCentre( 0 ) - 6, "< halls >" ) );
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 8 * 7, RowCentre( 3 ) - 6, "Beginner" ) );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_LEFTARROW, K_LEFTARROW, K_DOWNARROW, K_RIGHTARROW, K_RIGHTARROW,
		K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "map halls" } );
	EXPECT_EQ( std::string( Cvar_String( "g_numbots" ) ), "3" );
	EXPECT_EQ( std::string( Cvar_String( "sv_skilllevel" ) ), "2" );
	EXPECT_EQ( std::string( Cvar_String( "sv_maxclients" ) ), "6" );

	// a level set by hand outside the server's range shows as the server takes it
	for( const auto &level : { std::pair<const char *, const char *>{ "7", "Hard" }, { "-3", "Beginner" } } ) {
		Cvar_Set( "sv_skilllevel", level.first );
		Keys( { K_ESCAPE, K_ENTER } );
		EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - (int)strlen( level.second ) * 7, RowCentre( 3 ) - 6,
			level.second ) ) << level.first;
	}
}

TEST_F( MainPagesGL, JoiningConnectsToTheTypedAddressAndRefusesOtherText ) {
	StartLayer();
	Run( "menu_open join" );
	Type( "127.0.0.1:44400;quit" );
	Key( K_ENTER );
	EXPECT_TRUE( Commands().empty() ) << "a separator would end the connect command";
	EXPECT_TRUE( CentredTextAt( Frame(), RowY( 0 ) + 6, "Type an address such as 192.168.0.2:44400" ) )
		<< "the page says why";

	for( int i = 0; i < 5; i++ )
		Key( K_BACKSPACE );
	Keys( { K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 127.0.0.1:44400" } );
	EXPECT_EQ( std::string( Cvar_String( "ui_lastserver" ) ), "127.0.0.1:44400" );

	// the address typed last is there the next time
	Keys( { K_ESCAPE } );
	Run( "menu_open join" );
	Key( K_ENTER );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 127.0.0.1:44400" } );
}

TEST_F( MainPagesGL, ThePlayersNameIsSetOnLeavingAndTheColourAtOnce ) {
	Cvar_Get( "name", "player", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "color", "", CVAR_ARCHIVE | CVAR_USERINFO );
	StartLayer();
	Run( "menu_open player" );
	for( int i = 0; i < 6; i++ )
		Key( K_BACKSPACE );
	Type( "Zed" );
	EXPECT_EQ( std::string( Cvar_String( "name" ) ), "player" ) << "each change would reach the server";

	Keys( { K_DOWNARROW, K_RIGHTARROW } );
	EXPECT_EQ( std::string( Cvar_String( "color" ) ), "255 140 0" ) << "the second preset";
	const RefPixel swatch = Frame()[(size_t)( kRowTop + 12 ) * kW + kW / 2];
	EXPECT_TRUE( ColourNear( swatch, 1.0f, 140 / 255.0f, 0.0f ) ) << "the swatch shows it";
	Key( K_LEFTARROW );
	EXPECT_EQ( std::string( Cvar_String( "color" ) ), "230 40 40" );
	Key( K_ESCAPE );
	EXPECT_EQ( std::string( Cvar_String( "name" ) ), "Zed" );

	// a field holds what fits and drops the rest
	Cvar_Set( "name", "" );
	Run( "menu_open player" );
	Type( std::string( 80, 'n' ).c_str() );
	Key( K_ESCAPE );
	EXPECT_EQ( std::string( Cvar_String( "name" ) ), std::string( 63, 'n' ) );

	// the page opens on the preset nearest the colour set, its swatch (24 high) above the rows
	Cvar_Set( "color", "60 90 230" );
	Run( "menu_open player" );
	Key( K_DOWNARROW );
	EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - 8 * 7, RowCentre( 1 ) + 32 - 6, "< Blue >" ) );
}

// The match's help text (how to join, the spectator's mouse buttons) is the player's to turn off
// and on again; the page shows what is set.
TEST_F( MainPagesGL, ThePlayerPageTurnsTheMatchHelpOffAndOn ) {
	StartLayer();
	Run( "menu_open player" );
	Keys( { K_DOWNARROW, K_DOWNARROW } );
	EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - 7 * 7, RowCentre( 2 ) + 32 - 6, "< Yes >" ) )
		<< "help is shown until turned off";
	Key( K_LEFTARROW );
	EXPECT_EQ( std::string( Cvar_String( "cg_showHelp" ) ), "0" );
	EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - 6 * 7, RowCentre( 2 ) + 32 - 6, "< No >" ) );
	Key( K_ESCAPE );
	Run( "menu_open player" );
	Keys( { K_DOWNARROW, K_DOWNARROW } );
	EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - 6 * 7, RowCentre( 2 ) + 32 - 6, "< No >" ) );
	Key( K_RIGHTARROW );
	EXPECT_EQ( std::string( Cvar_String( "cg_showHelp" ) ), "1" );
}

}  // namespace
