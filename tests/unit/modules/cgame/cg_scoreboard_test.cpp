// The scoreboard text and its column layout as the game types write them.
#include <gtest/gtest.h>

#include "support/fake_cgame_imports.h"

namespace {

// A valid layout yields one column per pair, in text order, so the fifth pair lands in columns[4].
// Anything malformed yields 0 columns rather than a partial layout: in "%n -5 %i 64" the sound
// second pair does not rescue the first.
TEST( CgScoreboard, TheLayoutIsPairsOfKindAndWidth ) {
	cg_scb_column_t columns[CG_SCB_MAX_VALUES];
	ASSERT_EQ( CG_ParseScoreboardLayout( "%n 164 %i 64 %l 48 %p 18 %p 18", columns, CG_SCB_MAX_VALUES ), 5 );
	EXPECT_EQ( columns[0].kind, 'n' );
	EXPECT_EQ( columns[0].width, 164 );
	EXPECT_EQ( columns[2].kind, 'l' );
	EXPECT_EQ( columns[4].kind, 'p' );
	for( const char *bad : { "", "Name Score", "%n", "%n 0", "%n -5 %i 64", "%nn 100" } )
		EXPECT_EQ( CG_ParseScoreboardLayout( bad, columns, CG_SCB_MAX_VALUES ), 0 ) << "'" << bad << "'";
	// The text holds three pairs but the room given is 2, so the third is dropped and the count
	// returned is 2, not 3.
	EXPECT_EQ( CG_ParseScoreboardLayout( "%n 10 %i 10 %i 10", columns, 2 ), 2 ) << "never more than the room";
}

TEST( CgScoreboard, RowsTakeOneValuePerColumnAndTheListsRunToTheNextRow ) {
	cg_scb_column_t columns[CG_SCB_MAX_VALUES];
	const int numColumns = CG_ParseScoreboardLayout( "%n 164 %i 64 %l 48 %p 18 %p 18", columns, CG_SCB_MAX_VALUES );
	cg_scb_row_t rows[8];
	// The column count sets how many numbers a &p row takes, five here. &t, &s and &w rows do not
	// follow the layout.
	const int n = CG_ParseScoreboard( "&t 1 0 0 &p 0 5 48 0 3 &p 1 -100000 999 0 0 &s 2 40 3 50 &w 4 12 ",
		columns, numColumns, rows, 8 );
	ASSERT_EQ( n, 5 );
	EXPECT_EQ( rows[0].kind, 't' );
	EXPECT_EQ( rows[0].numValues, 3 );
	EXPECT_EQ( rows[1].kind, 'p' );
	ASSERT_EQ( rows[1].numValues, 5 );
	EXPECT_EQ( rows[1].values[1], 5 );
	EXPECT_EQ( rows[1].values[4], 3 );
	EXPECT_EQ( rows[2].values[1], -100000 ) << "very low scores are kept";
	EXPECT_EQ( rows[3].kind, 's' );
	ASSERT_EQ( rows[3].numValues, 4 );
	// Spectators come in pairs, so index 2 begins the second pair, "3 50".
	EXPECT_EQ( rows[3].values[2], 3 );
	EXPECT_EQ( rows[4].kind, 'w' );
	EXPECT_EQ( rows[4].numValues, 2 );

	// rows the text cuts short keep what they have; unknown markers are skipped
	ASSERT_EQ( CG_ParseScoreboard( "&t 2 5 &p 0 5 &p 1", columns, 2, rows, 8 ), 3 );
	// Only the first two columns are passed now, so "&p 0 5" is a full row and "&p 1" a short one.
	EXPECT_EQ( rows[0].numValues, 2 ) << "a team row without a ping";
	EXPECT_EQ( rows[1].numValues, 2 );
	EXPECT_EQ( rows[2].numValues, 1 );
	// The numbers after &x go with it, so the &p row becomes row 0 and starts with 3.
	ASSERT_EQ( CG_ParseScoreboard( "&x 1 2 &p 3 4", columns, 2, rows, 8 ), 1 );
	EXPECT_EQ( rows[0].values[0], 3 );
	EXPECT_EQ( CG_ParseScoreboard( "&s 1 40 2", columns, 2, rows, 8 ), 1 );
	EXPECT_EQ( rows[0].numValues, 2 ) << "only whole pairs of spectators";
	EXPECT_EQ( CG_ParseScoreboard( "&p 0 1 &p 1 2 &p 2 3", columns, 2, rows, 2 ), 2 ) << "never more rows than room";
}

// Each board runs through both parsers and then the result line. Equal scores share a place: with
// 9, 4, 4 and 1, player 0 is listed third but placed 2nd. In team games the place counts players
// of both teams, so a 4 behind 8 and 9 is 3rd.
TEST( CgScoreboard, TheIntermissionSaysWhoWonAndThePlayersPlace ) {
	testsupport::FakeCgameImports fake;
	fake.configstrings[CS_PLAYERINFOS + 1] = "\\name\\Ember";
	fake.configstrings[CS_TEAM_ALPHA_NAME] = "RED";
	std::string eleven;
	// n % 11 lists players 1 to 10 with scores 19 down to 10, then player 0 with 9, which puts him
	// eleventh and checks for "11th", not "11st".
	for( int n = 1; n <= 11; n++ )
		eleven += "&p " + std::to_string( n % 11 ) + " " + std::to_string( 20 - n ) + " 0 ";
	struct Case {
		const char *what;
		std::string board;
		// The number looked up in the &p rows; 7 appears only as a spectator, so that line names
		// no place.
		int own;
		const char *expected;
		// Kept last so that most cases can leave it out and take this default.
		const char *layout = "%n 164 %i 64 %l 48";
	} cases[] = {
		{ "the player won", "&p 0 9 10 &p 1 4 10 &p 2 4 10 ", 0, "You won!" },
		{ "another player won", "&p 1 9 10 &p 2 4 10 &p 0 4 10 &p 3 1 0 ", 0, "Ember^7 won. You placed 2nd of 4." },
		{ "two share the top", "&p 1 5 10 &p 0 5 10 ", 0, "A draw for first place. You placed 1st of 2." },
		{ "a spectator sees the winner", "&p 1 9 10 &p 2 4 10 &s 7 0 ", 7, "Ember^7 won." },
		{ "a team won", "&t 2 12 &p 1 8 10 &p 0 4 10 &t 3 9 &p 2 9 10 ", 0, "RED^7 won 12 to 9. You placed 3rd of 3." },
		{ "the teams drew", "&t 2 7 &p 0 7 0 &t 3 7 &p 1 7 0 ", 0, "The teams drew 7 to 7. You placed 1st of 2." },
		{ "the second team won", "&t 2 3 &p 0 3 0 &t 3 9 &p 1 9 0 ", 0, "BETA^7 won 9 to 3. You placed 2nd of 2." },
		{ "the eleventh place", eleven, 0, "Ember^7 won. You placed 11th of 11." },
		{ "nobody played", "&s 0 10 ", 0, "" },
		{ "no score column", "&p 1 9 10 &p 0 4 10 ", 0, "", "%n 200 %l 48" },
		{ "the score first", "&p 9 1 10 &p 4 0 10 ", 0, "Ember^7 won. You placed 2nd of 2.", "%i 64 %n 164 %l 48" },
	};
	for( const Case &c : cases ) {
		cg_scb_column_t columns[CG_SCB_MAX_VALUES];
		const int numColumns = CG_ParseScoreboardLayout( c.layout, columns, CG_SCB_MAX_VALUES );
		cg_scb_row_t rows[16];
		const int numRows = CG_ParseScoreboard( c.board.c_str(), columns, numColumns, rows, 16 );
		char line[256];
		CG_ScoreboardResult( rows, numRows, columns, numColumns, c.own, line, sizeof( line ) );
		EXPECT_STREQ( line, c.expected ) << c.what;
	}
}

}  // namespace
