// Skill ratings: win chances, list averages and the detaching of records by game type and id.
#include <gtest/gtest.h>

#include <cmath>

#include "matchmaker/mm_rating.h"

// The records live on the test's stack and are linked by hand through next, so the list functions
// run on nodes they do not own. Zeroing the whole record first leaves next null, which makes each
// one a complete list until a test links it.
static rating_t Rating( const char *gametype, float rating, float deviation, int id = 0 ) {
	rating_t r = {};
	snprintf( r.gametype, sizeof( r.gametype ), "%s", gametype );
	r.rating = rating;
	r.deviation = deviation;
	r.id = id;
	return r;
}

TEST( Rating, WinChanceFollowsTheLeadAndTheDeviations ) {
	struct Case { const char *what; float ra, da, rb, db, chance; };
	// The last case has the same lead of 2.4 but x = 1/3, so deviations of 1 and 1 stretch the
	// divisor from 2.4 to 7.2.
	const Case cases[] = {
		{ "equal ratings", 10, 0, 10, 0, 0.5f },
		{ "equal ratings, any deviations", 25, 3, 25, 0.5f, 0.5f },
		{ "a lead of 2.4 with no deviation gives x = 1", 12.4f, 0, 10, 0, 1.0f / ( 1.0f + std::exp( -1.0f ) ) },
		{ "the same lead behind", 10, 0, 12.4f, 0, 1.0f / ( 1.0f + std::exp( 1.0f ) ) },
		{ "deviations pull towards one half", 12.4f, 1, 10, 1, 1.0f / ( 1.0f + std::exp( -1.0f / 3.0f ) ) },
	};
	for( const Case &c : cases ) {
		const rating_t a = Rating( "dm", c.ra, c.da ), b = Rating( "dm", c.rb, c.db );
		EXPECT_NEAR( Rating_GetProbabilitySingle( &a, &b ), c.chance, 1e-5 ) << c.what;
	}
}

TEST( Rating, MeansOverAListAndItsEmptyCase ) {
	// Game types differ on purpose, since the averages ignore them: (10 + 20 + 30) / 3 = 20 and (1
	// + 2 + 6) / 3 = 3.
	rating_t r[3] = { Rating( "dm", 10, 1 ), Rating( "ctf", 20, 2 ), Rating( "duel", 30, 6 ) };
	r[0].next = &r[1];
	r[1].next = &r[2];
	rating_t out = {};
	EXPECT_EQ( Rating_AverageRating( &out, r ), &out );
	EXPECT_FLOAT_EQ( out.rating, 20.0f );
	EXPECT_FLOAT_EQ( out.deviation, 3.0f );
	// Reusing out shows that an empty list overwrites the earlier 20 and 3.
	Rating_AverageRating( &out, nullptr );
	EXPECT_FLOAT_EQ( out.rating, 0.0f );
	EXPECT_FLOAT_EQ( out.deviation, 1.0f );

	const rating_t me = Rating( "dm", 20, 0 );
	// The mean of the single chances, not the chance against the mean rating, which would be
	// exactly one half here.
	const float expected = ( Rating_GetProbabilitySingle( &me, &r[0] ) + Rating_GetProbabilitySingle( &me, &r[1] ) +
		Rating_GetProbabilitySingle( &me, &r[2] ) ) / 3.0f;
	EXPECT_FLOAT_EQ( Rating_GetProbability( &me, r ), expected );
	EXPECT_FLOAT_EQ( Rating_GetProbability( &me, nullptr ), 0.0f );
}

TEST( Rating, FindAndDetachByGametypeAndId ) {
	// Two "dm" records with different ids tell a match by name from one by id.
	rating_t r[3] = { Rating( "dm", 1, 1, 7 ), Rating( "ctf", 2, 1, 8 ), Rating( "dm", 3, 1, 9 ) };
	r[0].next = &r[1];
	r[1].next = &r[2];
	rating_t *list = &r[0];

	EXPECT_EQ( Rating_Find( list, "dm" ), &r[0] ) << "the first of its name";
	EXPECT_EQ( Rating_Find( list, "DM" ), nullptr ) << "names are case-sensitive";
	EXPECT_EQ( Rating_FindId( list, 9 ), &r[2] );
	EXPECT_EQ( Rating_Detach( &list, "tdm" ), nullptr );
	EXPECT_EQ( list, &r[0] ) << "a missing name leaves the list";

	EXPECT_EQ( Rating_Detach( &list, "dm" ), &r[0] );
	EXPECT_EQ( list, &r[1] ) << "detaching the first record moves the head";
	// A detached record must not still lead into the list.
	EXPECT_EQ( r[0].next, nullptr );
	EXPECT_EQ( Rating_DetachId( &list, 9 ), &r[2] );
	// Removing the tail ends the list at its predecessor.
	EXPECT_EQ( r[1].next, nullptr );
	EXPECT_EQ( Rating_DetachId( &list, 9 ), nullptr );
	EXPECT_EQ( list, &r[1] );
}
