// The collision history: entities placed where they were a number of milliseconds ago.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

class HistoryTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		const vec3_t origin = { 0, 0, 0 }, mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
		mover = SpawnBox( origin, mins, maxs );
	}

	// Stores frames every 16 ms up to `last` with the mover's x equal to the time.
	void RunFrames( unsigned int last, unsigned int solidFrom = 0 ) {
		for( unsigned int t = 0; t <= last; t += 16 ) {
			game.serverTime = t;
			mover->s.origin[0] = (float)t;
			mover->r.solid = t >= solidFrom ? SOLID_YES : SOLID_NOT;
			GClip_LinkEntity( mover );
			GClip_BackUpCollisionFrame();
		}
	}

	float XAgo( int delta ) { return GClip_GetClipEdictForDeltaTime( ENTNUM( mover ), delta )->s.origin[0]; }

	edict_t *mover = nullptr;
};

TEST_F( HistoryTest, LooksBackAndInterpolatesBetweenFrames ) {
	RunFrames( 160 );
	const clip_edict_t *past = GClip_GetClipEdictForDeltaTime( ENTNUM( mover ), -50 );
	EXPECT_FLOAT_EQ( past->s.origin[0], 110 );
	EXPECT_FLOAT_EQ( past->r.absmin[0], 96 - 16 - 1 );   // the older frame's box is kept
	EXPECT_EQ( XAgo( -64 ), 96 );
	EXPECT_EQ( XAgo( 0 ), 160 );
	EXPECT_EQ( XAgo( 30 ), 160 );   // the future is now
	EXPECT_EQ( G_GetEntityStateForDeltaTime( -1, -50 ), nullptr );
	EXPECT_EQ( G_GetEntityStateForDeltaTime( ENTNUM( mover ), -50 )->origin[0], 110 );
}

TEST_F( HistoryTest, LookBackIsCappedAndBoundedByTheRing ) {
	RunFrames( 16 * 80 );
	EXPECT_FLOAT_EQ( XAgo( -500 ), 1280 - 200 );   // the default cap is 200 ms
	fake.SetCvar( "g_antilag_maxtimedelta", "0" );
	EXPECT_EQ( XAgo( -5000 ), 1280 - 62 * 16 );   // the oldest frame the ring walks back to
	fake.SetCvar( "g_antilag_maxtimedelta", "-100" );
	EXPECT_EQ( XAgo( -500 ), 1280 - 100 );
	EXPECT_EQ( fake.Cvar( "g_antilag_maxtimedelta" )->integer, 100 );
}

TEST_F( HistoryTest, OnlySolidEntitiesThatStayedSoAreMovedBack ) {
	RunFrames( 1280, 1200 );
	EXPECT_EQ( XAgo( -100 ), 1200 );   // the oldest frame in which it was already solid

	mover->r.solid = SOLID_TRIGGER;   // a trigger that is not a player
	GClip_LinkEntity( mover );
	EXPECT_EQ( XAgo( -100 ), 1280 );
	EXPECT_EQ( GClip_GetClipEdictForDeltaTime( 0, -100 )->s.number, 0 );

	mover->r.solid = SOLID_YES;
	fake.SetCvar( "g_antilag", "0" );
	EXPECT_EQ( XAgo( -100 ), 1280 );
	GClip_BackUpCollisionFrame();   // switched off: nothing stored
	fake.SetCvar( "g_antilag", "1" );
	EXPECT_EQ( XAgo( -16 ), 1264 );
}

TEST_F( HistoryTest, ANewLevelForgetsThePreviousOne ) {
	RunFrames( 160 );
	StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	const vec3_t origin = { 500, 0, 0 }, mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	mover = SpawnBox( origin, mins, maxs );
	game.serverTime = 170;
	EXPECT_EQ( XAgo( -50 ), 500 );
}

TEST_F( HistoryTest, AnEntitySpawnedLaterGoesBackNoFurtherThanItsFirstFrame ) {
	RunFrames( 160 );
	const vec3_t origin = { 0, 0, 0 }, mins = { -8, -8, -8 }, maxs = { 8, 8, 8 };
	edict_t *late = nullptr;
	for( int i = 0; i < 100; i++ )   // past what the earlier frames held
		late = SpawnBox( origin, mins, maxs );
	for( unsigned int t = 176; t <= 320; t += 16 ) {
		game.serverTime = t;
		late->s.origin[0] = (float)t;
		GClip_LinkEntity( late );
		GClip_BackUpCollisionFrame();
	}
	EXPECT_FLOAT_EQ( GClip_GetClipEdictForDeltaTime( ENTNUM( late ), -100 )->s.origin[0], 220 );
	EXPECT_FLOAT_EQ( GClip_GetClipEdictForDeltaTime( ENTNUM( late ), -190 )->s.origin[0], 176 );
	EXPECT_EQ( XAgo( -100 ), 160 ) << "the first entity kept still since its last move";
}

}  // namespace
