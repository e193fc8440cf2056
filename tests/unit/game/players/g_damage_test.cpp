// Damage: protections and armour, knockback and stun, kills and their bookkeeping, and the
// telefrag of the kill box.
#include "support/combat_fixture.h"

using testsupport::CombatTest;

namespace {

// Globals, because the pain and die callbacks are plain function pointers that know nothing of the
// fixture. They outlive a test, so SetUp clears them.
int painCalls, dieCalls;
float lastPainDamage;
void CountPain( edict_t *self, edict_t *other, float kick, int damage ) {
	painCalls++;
	lastPainDamage = (float)damage;
}
// Only counts. The victim stays where it is, solid and open to damage, so a test can go on hitting
// it after its death.
void CountDie( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	dieCalls++;
}

// The victim stands 100 units from the shooter along x, and hits push it along +x, away from him.
// Its own pain and die callbacks are replaced by counters, so a hit has no consequences beyond
// what G_Damage does itself.
class DamageTest : public CombatTest {
protected:
	void SetUp() override {
		CombatTest::SetUp();
		painCalls = dieCalls = 0;
		lastPainDamage = 0;
		victim = Player( 0, -300, 0, 0 );
		shooter = Player( 1, -400, 0, 0 );
		victim->pain = CountPain;
		victim->die = CountDie;
	}
	// One entity serves as both inflictor and attacker, the shooter unless another is named. The
	// stun is fixed at 0, so tests of stun call G_Damage themselves.
	void Hit( float damage, float knockback, int dflags, int mod = MOD_ROCKET_S, edict_t *attacker = nullptr ) {
		const vec3_t dir = { 1, 0, 0 };
		G_Damage( victim, attacker ? attacker : shooter, attacker ? attacker : shooter, dir, dir, victim->s.origin,
			damage, knockback, 0, dflags, mod );
	}
	edict_t *victim = nullptr, *shooter = nullptr;
};

// Each row sends the same hit, 100 damage and 100 knockback, through one combination of
// protections. Health lost, damage saved, armour left and the push are checked apart, since a
// protection may stop one and let another through.
TEST_F( DamageTest, ProtectionsAndArmourSplitTheHit ) {
	struct Case {
		const char *what;
		int matchFlags, entityFlags, dflags, shell, team;
		bool self;
		float armour;
		float lost, saved, armourLeft;   // of a 100-damage hit on 200 health
		bool pushed;
	};
	// With armour 200 the hit splits into 66 for the armour and 34 for health, leaving 134. What
	// armour takes is not counted as saved; only the plain shell's 75 is. Rows that block the
	// whole hit expect 0 saved as well.
	const Case cases[] = {
		{ "plain hit", 0, 0, 0, 0, TEAM_PLAYERS, false, 0, 100, 0, 0, true },
		{ "armour 200 absorbs 66 and loses 66", 0, 0, 0, 0, TEAM_PLAYERS, false, 200, 34, 0, 134, true },
		{ "no-armour hit skips the armour", 0, 0, DAMAGE_NO_ARMOR, 0, TEAM_PLAYERS, false, 200, 100, 0, 200, true },
		{ "shell keeps 75 away", 0, 0, 0, 1, TEAM_PLAYERS, false, 0, 25, 75, 0, true },
		{ "shell in instagib keeps all", MATCHFLAG_INSTAGIB, 0, 0, 1, TEAM_PLAYERS, false, 0, 0, 0, 0, true },
		{ "god mode", 0, FL_GODMODE, 0, 0, TEAM_PLAYERS, false, 0, 0, 0, 0, true },
		{ "paused match", MATCHFLAG_PAUSED, 0, 0, 0, TEAM_PLAYERS, false, 0, 0, 0, 0, true },
		{ "own splash without self damage still pushes", 0, 0, DAMAGE_RADIUS, 0, TEAM_PLAYERS, true, 200, 0, 0, 200,
			true },
		{ "own splash with self damage", MATCHFLAG_SELF_DAMAGE, 0, DAMAGE_RADIUS, 0, TEAM_PLAYERS, true, 0, 100, 0, 0,
			true },
		{ "forbidden team damage only pushes", MATCHFLAG_TEAM_BASED, 0, 0, 0, TEAM_ALPHA, false, 0, 0, 0, 0, true },
		{ "no protection beats god mode, team rules and armour", MATCHFLAG_TEAM_BASED, FL_GODMODE,
			DAMAGE_NO_PROTECTION, 0, TEAM_ALPHA, false, 200, 100, 0, 200, true },
		{ "race: clients never hurt or push clients", MATCHFLAG_RACE, 0, 0, 0, TEAM_PLAYERS, false, 0, 0, 0, 0,
			false },
	};
	// Needed by the row of forbidden team damage. The team rows also set MATCHFLAG_TEAM_BASED,
	// while in the other rows both players share TEAM_PLAYERS and still hurt each other.
	fake.SetCvar( "g_allow_teamdamage", "0" );
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		SetMatchFlags( c.matchFlags );
		painCalls = 0;
		victim->flags = c.entityFlags;
		victim->r.client->ps.inventory[POWERUP_SHELL] = c.shell;
		victim->r.client->spawnState.armor = c.armour;
		// Twice the damage of the hit, so no row can kill and end up in the die callback instead
		// of pain.
		victim->health = 200;
		// The same victim serves all rows, so the frame's record and the velocity are cleared to
		// hold this row's hit alone.
		victim->snap = {};
		VectorClear( victim->velocity );
		victim->s.team = shooter->s.team = c.team;
		edict_t *attacker = c.self ? victim : shooter;
		const vec3_t dir = { 1, 0, 0 };
		G_Damage( victim, attacker, attacker, dir, dir, victim->s.origin, 100, 100, 0, c.dflags, MOD_ROCKET_S );

		EXPECT_NEAR( 200 - victim->health, c.lost, 0.01 );
		EXPECT_NEAR( victim->snap.damageTaken, c.lost, 0.01 );
		EXPECT_NEAR( victim->snap.damageSaved, c.saved, 0.01 );
		EXPECT_NEAR( victim->r.client->spawnState.armor, c.armourLeft, 0.01 );
		// Only the fact of a push is compared here. Its exact speed belongs to the knockback test.
		EXPECT_EQ( victim->velocity[0] > 0, c.pushed );
		// Pain is called once when health is lost and not at all when the hit was fully stopped,
		// even if it pushed.
		EXPECT_EQ( painCalls, c.lost > 0 ? 1 : 0 );
	}
}

// Who a hit counts for: the statistics of both sides and their teams' twins, the accuracy of
// weapons, the frame's damage record that the view and the HUD are drawn from, and falls.
TEST_F( DamageTest, EachHitIsCountedWhereItBelongs ) {
	enum From { OTHER, MATE, SELF, WORLD };
	struct Case {
		const char *what;
		From from;
		int matchFlags, dflags, mod;
		bool takesDamage;
		float lost, given, teamGiven, received, teamReceived;
		int accuracyHits;
		float fall, indicator;
		vec3_t at, dir;   // the frame's damage record: the point from the origin, the direction
	};
	const Case cases[] = {
		{ "another player's shot", OTHER, 0, 0, MOD_ROCKET_S, true, 40, 40, 0, 40, 0, 1, 0, 40, { 10, 0, 0 }, { 1, 0, 0 } },
		{ "a team mate's shot where team damage is allowed", MATE, MATCHFLAG_TEAM_BASED, 0, MOD_ROCKET_S, true, 40, 40,
			40, 40, 40, 0, 0, 40, { 10, 0, 0 }, { 1, 0, 0 } },
		{ "one's own splash", SELF, MATCHFLAG_SELF_DAMAGE, DAMAGE_RADIUS, MOD_ROCKET_SPLASH_S, true, 40, 0, 0, 0, 0, 0,
			0, 40, { 10, 0, 0 }, { 1, 0, 0 } },
		{ "a fall, at no point and from no direction", WORLD, 0, 0, MOD_FALLING, true, 40, 0, 0, 40, 0, 0, 40, 0,
			{ 0, 0, 30 }, { 0, 0, 0 } },
		{ "a hurting trigger's", WORLD, 0, 0, MOD_TRIGGER_HURT, true, 40, 0, 0, 40, 0, 0, 0, 40, { 0, 0, 30 }, { 0, 0, 0 } },
		{ "a target that takes no damage", OTHER, 0, 0, MOD_ROCKET_S, false, 0, 0, 0, 0, 0, 0, 0, 0, { 0, 0, 0 },
			{ 0, 0, 0 } },
	};
	fake.SetCvar( "g_allow_teamdamage", "1" );
	// The accuracy arrays start at the gunblade's ammunition, so the index is the distance from
	// there. Rocket splash counts as the same ammunition, which lets the row of one's own splash
	// look at this slot too.
	const int slot = AMMO_ROCKETS - AMMO_GUNBLADE;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// c refers into the array, so its address tells the first case, for which the framework
		// has already called SetUp. Later cases rebuild the level, and SetUp fetches victim and
		// shooter anew.
		if( &c != cases ) {   // each case in a fresh level
			TearDown();
			SetUp();
		}
		SetMatchFlags( c.matchFlags );
		victim->s.team = shooter->s.team = c.from == MATE ? TEAM_ALPHA : TEAM_PLAYERS;
		victim->takeDamage = c.takesDamage ? DAMAGE_AIM : DAMAGE_NO;
		edict_t *attacker = c.from == SELF ? victim : c.from == WORLD ? game.edicts : shooter;
		// Two units long on purpose: the recorded direction is expected to be 1, so it must have
		// been normalised.
		const vec3_t dir = { 2, 0, 0 };
		vec3_t point;
		VectorAdd( victim->s.origin, vec3_t{ 10, 0, 0 }, point );
		// The world gives no directions. The fall passes no point and the trigger passes the zero
		// vector, yet both expect { 0, 0, 30 }: either way the hit is placed at the victim's view
		// height.
		if( c.from == WORLD )
			G_Damage( victim, game.edicts, game.edicts, nullptr, nullptr, c.mod == MOD_FALLING ? nullptr : vec3_origin,
				40, 0, 0, c.dflags, c.mod );
		else
			G_Damage( victim, attacker, attacker, dir, dir, point, 40, 0, 0, c.dflags, c.mod );

		// The world has no client and no statistics. The shooter is looked at in its place, and
		// his counters must stay at 0.
		const edict_t *counted = attacker->r.client ? attacker : shooter;
		// For one's own splash both names refer to the same statistics, so neither given nor
		// received damage may have been counted there.
		const client_levelstats_t &by = counted->r.client->levelState.stats, &on = victim->r.client->levelState.stats;
		EXPECT_NEAR( 100 - victim->health, c.lost, 0.01 );
		EXPECT_EQ( by.totalDamageGiven, c.given );
		EXPECT_EQ( by.totalTeamDamageGiven, c.teamGiven );
		EXPECT_EQ( teamlist[counted->s.team].stats.totalTeamDamageGiven, c.teamGiven );
		EXPECT_EQ( on.totalDamageReceived, c.received );
		EXPECT_EQ( on.totalTeamDamageReceived, c.teamReceived );
		// Adding both sides catches a hit credited to the wrong player. Only the shot at another
		// player counts, not the team mate's.
		EXPECT_EQ( by.accuracyHits[slot] + on.accuracyHits[slot], c.accuracyHits );
		// The frame's record keeps team damage apart, while the level statistics include it in the
		// total. For the team mate's shot that is 40 - 40 = 0 here, against 40 in
		// totalDamageGiven.
		EXPECT_EQ( shooter->snap.damageGiven, c.given - c.teamGiven );
		EXPECT_EQ( shooter->snap.damageTeamGiven, c.teamGiven );
		// A fall goes into its own field and leaves the indicator at 0. The hurting trigger does
		// the reverse.
		EXPECT_EQ( victim->snap.damageFall, c.fall );
		EXPECT_EQ( victim->r.client->indicatorDamage, c.indicator );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_NEAR( victim->snap.damageAt[i], c.at[i], 1e-4 ) << i;
			EXPECT_NEAR( victim->snap.damageDir[i], c.dir[i], 1e-4 ) << i;
		}
	}
}

// Three hits of the electrobolt in a row are an accuracy award.
TEST_F( DamageTest, HitsFeedTheAwards ) {
	// Ten damage each, 30 in all, so the victim outlives the row of hits.
	for( int i = 0; i < 3; i++ )
		Hit( 10, 0, 0, MOD_ELECTROBOLT_S );
	EXPECT_EQ( shooter->r.client->spawnState.awardInfo.accuracy_award, 1 );
}

TEST_F( DamageTest, FullyAbsorbedHitLeavesNoTrace ) {
	victim->r.client->spawnState.armor = 300;
	// The whole hit is now absorbed, but wear still follows the degradation: 50 * 0.66 = 33, which
	// leaves 267. A hit absorbed in full adds nothing to the statistics and calls no pain.
	g_armor_protection->value = 1.0f;
	Hit( 50, 0, 0 );
	EXPECT_EQ( victim->health, 100 );
	EXPECT_EQ( painCalls, 0 );
	EXPECT_EQ( shooter->r.client->levelState.stats.totalDamageGiven, 0 );
	EXPECT_EQ( victim->snap.damageTaken, 0 );
	EXPECT_NEAR( victim->r.client->spawnState.armor, 300 - 50 * 0.66f, 0.01 );
}

// Degradation decides what the armour loses, protection what it absorbs. With no wear it still
// takes 0.66 of the 40, so 13.6 reach the health and 86.4 are left, while the armour and its stat
// on the client stay at 50.
TEST_F( DamageTest, ArmourCvarsAtZeroOrBelowStayFinite ) {
	for( float degradation : { 0.0f, -1.0f } ) {
		victim->health = 100;
		victim->r.client->spawnState.armor = 50;
		g_armor_degradation->value = degradation;
		Hit( 40, 0, 0 );
		EXPECT_TRUE( std::isfinite( victim->r.client->spawnState.armor ) );
		EXPECT_EQ( victim->r.client->spawnState.armor, 50 ) << "nothing wears away at " << degradation;
		EXPECT_NEAR( victim->health, 100 - 40 * ( 1 - 0.66f ), 0.01 );
		EXPECT_EQ( victim->r.client->ps.stats[STAT_ARMOR], 50 );
	}
}

// The speed is 1000 * knockback / mass, with the mass counted as at least 75: 100 on 200 gives
// 500, and 15 on 10 gives 15000 / 75 = 200. The times in the table fit 3 ms per point of scaled
// knockback, held between 100 and 250: 50 gives 150, 15 gives 100, 100 gives 250.
TEST_F( DamageTest, KnockbackPushesByMassAndSetsTheKnockbackTime ) {
	struct Case {
		const char *what;
		int mass, knockback, moveType;
		float scale;
		float speed;
		int knockbackTime;
		// Has a default, so only the row about FL_NO_KNOCKBACK has to name it.
		int flags = 0;
	};
	// A push too weak to matter is dropped, speed and time alike: 1 on mass 1000 would give a
	// speed of 1. On a light mass it gives 1000 / 75 = 13.3, which is kept as the whole number 13.
	const Case cases[] = {
		{ "100 on mass 200", 200, 100, MOVETYPE_PLAYER, 1, 500, 250 },
		{ "light mass counts as 75", 10, 15, MOVETYPE_PLAYER, 1, 200, 100 },
		{ "1 on mass 1000 is below 2.5", 1000, 1, MOVETYPE_PLAYER, 1, 0, 0 },
		{ "scaled by g_knockback_scale", 200, 100, MOVETYPE_PLAYER, 0.5f, 250, 150 },
		{ "bouncing bodies are never pushed", 200, 100, MOVETYPE_BOUNCE, 1, 0, 0 },
		{ "1 on a light mass still pushes", 10, 1, MOVETYPE_PLAYER, 1, 13, 100 },
		{ "a body that takes no knockback", 200, 100, MOVETYPE_PLAYER, 1, 0, 0, FL_NO_KNOCKBACK },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		victim->flags = c.flags;
		// Speed and time are compared exactly, so nothing may be left over from the row before.
		VectorClear( victim->velocity );
		victim->r.client->ps.pmove.stats[PM_STAT_KNOCKBACK] = 0;
		victim->mass = c.mass;
		victim->moveType = c.moveType;
		g_knockback_scale->value = c.scale;
		// Twice the unit length, yet the speeds are those of a unit vector: the push must not
		// depend on the length of the direction.
		const vec3_t dir = { 2, 0, 0 };
		G_KnockBackPush( victim, shooter, dir, c.knockback, 0 );
		EXPECT_EQ( victim->velocity[0], c.speed );
		EXPECT_EQ( victim->r.client->ps.pmove.stats[PM_STAT_KNOCKBACK], c.knockbackTime );
	}
}

TEST_F( DamageTest, StunAddsOrClampsUpToTwoSeconds ) {
	const vec3_t dir = { 1, 0, 0 };
	// A reference to the live stat, so each check sees the newest value and the test can also
	// clear it.
	int16_t &stun = victim->r.client->ps.pmove.stats[PM_STAT_STUN];
	G_Damage( victim, shooter, shooter, dir, dir, vec3_origin, 1, 0, 300, 0, MOD_ROCKET_S );
	G_Damage( victim, shooter, shooter, dir, dir, vec3_origin, 1, 0, 300, 0, MOD_ROCKET_S );
	EXPECT_EQ( stun, 600 );
	// With the clamp flag the stun is not added on top: 400 is less than the 600 already there, so
	// 600 stays.
	G_Damage( victim, shooter, shooter, dir, dir, vec3_origin, 1, 0, 400, DAMAGE_STUN_CLAMP, MOD_ROCKET_S );
	EXPECT_EQ( stun, 600 );
	// 600 + 5000 would be 5600, and the cap brings it down to 2000.
	G_Damage( victim, shooter, shooter, dir, dir, vec3_origin, 1, 0, 5000, 0, MOD_ROCKET_S );
	EXPECT_EQ( stun, 2000 );
	// At the cap a further 300 would not show, so the check of one's own stun has to start from 0.
	stun = 0;
	G_Damage( victim, victim, victim, dir, dir, vec3_origin, 1, 0, 300, 0, MOD_ROCKET_S );
	EXPECT_EQ( stun, 0 ) << "no stun from oneself";
}

// A handicap of 30 leaves 70 percent: 50 becomes 35. The statistics of both sides, the accuracy
// damage and the frame's record all use the lowered figure, so it has to be applied before they
// are counted.
TEST_F( DamageTest, HandicapLowersTheAttackersDamage ) {
	shooter->r.client->connState.handicap = 30;
	Hit( 50, 0, 0 );
	EXPECT_NEAR( victim->health, 65, 0.01 );
	EXPECT_EQ( shooter->r.client->levelState.stats.totalDamageGiven, 35 );
	EXPECT_EQ( victim->r.client->levelState.stats.totalDamageReceived, 35 );
	const int slot = AMMO_ROCKETS - AMMO_GUNBLADE;
	EXPECT_EQ( shooter->r.client->levelState.stats.accuracyHits[slot], 1 );
	EXPECT_EQ( shooter->r.client->levelState.stats.accuracyDamage[slot], 35 );
	EXPECT_NEAR( shooter->snap.damageGiven, 35, 0.01 );
}

TEST_F( DamageTest, AKillCountsOnceAndLaterHitsOnlyLowerHealth ) {
	SetMatchState( MATCH_STATE_PLAYTIME );
	// 120 on 100 health. The killing hit calls die and not pain, and the whole 120 is counted as
	// given, not just the health that was left.
	Hit( 120, 0, 0 );
	EXPECT_EQ( victim->deadflag, 2 );
	EXPECT_EQ( victim->enemy, shooter );
	EXPECT_TRUE( victim->flags & FL_NO_KNOCKBACK );
	EXPECT_EQ( dieCalls, 1 );
	EXPECT_EQ( painCalls, 0 );
	EXPECT_TRUE( shooter->snap.kill );
	EXPECT_EQ( shooter->r.client->levelState.stats.frags, 1 );
	EXPECT_EQ( victim->r.client->levelState.stats.deaths, 1 );
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.frags, 1 ) << "the team's twin counts alongside";
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.deaths, 1 );
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.totalDamageGiven, 120 );

	victim->health = -20;
	// The victim is already dead, so the hit only takes 30 more health. Another die call or frag
	// here would count the same kill twice.
	Hit( 30, 0, 0 );
	EXPECT_NEAR( victim->health, -50, 0.01 );
	EXPECT_EQ( dieCalls, 1 );
	EXPECT_EQ( painCalls, 0 );
	EXPECT_EQ( shooter->r.client->levelState.stats.frags, 1 );

	// -50 - 5000 would be -5050, but health never falls below -999.
	Hit( 5000, 0, 0 );
	EXPECT_EQ( victim->health, -999 );
}

TEST_F( DamageTest, SuicidesAndWorldDamage ) {
	SetMatchState( MATCH_STATE_PLAYTIME );
	const vec3_t dir = { 0, 0, 1 };
	// With neither inflictor nor attacker the world takes both parts, and the means of death
	// passed in gives way to MOD_TRIGGER_HURT. The victim's own record gets a suicide as well as a
	// death.
	G_Damage( victim, nullptr, nullptr, dir, dir, vec3_origin, 150, 0, 0, 0, MOD_ROCKET_S );
	EXPECT_EQ( meansOfDeath, MOD_TRIGGER_HURT );
	EXPECT_EQ( victim->enemy, game.edicts );
	EXPECT_EQ( victim->r.client->levelState.stats.suicides, 1 );
	EXPECT_EQ( victim->r.client->levelState.stats.deaths, 1 );
	EXPECT_EQ( dieCalls, 1 );
}

// 150 damage takes a spectator below zero, but the hit ends in the pain callback: no die call, and
// deadflag stays 0.
TEST_F( DamageTest, SpectatorsAreNeverKilled ) {
	victim->s.team = TEAM_SPECTATOR;
	Hit( 150, 0, 0 );
	EXPECT_EQ( victim->deadflag, 0 );
	EXPECT_EQ( dieCalls, 0 );
	EXPECT_EQ( painCalls, 1 );
}

// Each hit counts by its share of the total so far. The 30 and the 10 weigh 3/4 and 1/4, so the
// point is 10 * 0.75 = 7.5 along x and 40 * 0.25 = 10 along y, measured from the victim's origin.
// The directions are made unit length first and then blended the same way, so the result may be
// shorter than 1.
TEST_F( DamageTest, FrameDamageBlendsByWeight ) {
	float total = 0;
	vec3_t at = {}, dir = {};
	const vec3_t east = { 10, 0, 0 }, north = { 0, 5, 0 };
	vec3_t point1, point2;
	VectorAdd( victim->s.origin, vec3_t{ 10, 0, 0 }, point1 );
	VectorAdd( victim->s.origin, vec3_t{ 0, 40, 0 }, point2 );
	G_BlendFrameDamage( victim, 30, &total, point1, east, at, dir );
	G_BlendFrameDamage( victim, 10, &total, point2, north, at, dir );
	EXPECT_EQ( total, 40 );
	EXPECT_NEAR( at[0], 7.5f, 1e-4 );
	EXPECT_NEAR( at[1], 10, 1e-4 );
	EXPECT_NEAR( dir[0], 0.75f, 1e-4 );
	EXPECT_NEAR( dir[1], 0.25f, 1e-4 );

	// A total of 0 starts afresh: the new hit has the full weight, and what at and dir held before
	// no longer counts. Without a point the view height is used.
	total = 0;
	G_BlendFrameDamage( victim, 5, &total, nullptr, east, at, dir );
	EXPECT_EQ( at[2], victim->viewHeight );
}

// Splash maps to the same ammunition as the direct hit, and strong and weak shots map to separate
// kinds. A telefrag belongs to no weapon and gives 0.
TEST_F( DamageTest, MeansOfDeathMapToAmmunition ) {
	EXPECT_EQ( G_ModToAmmo( MOD_GUNBLADE_W ), AMMO_WEAK_GUNBLADE );
	EXPECT_EQ( G_ModToAmmo( MOD_ROCKET_SPLASH_S ), AMMO_ROCKETS );
	EXPECT_EQ( G_ModToAmmo( MOD_PLASMA_SPLASH_W ), AMMO_WEAK_PLASMA );
	EXPECT_EQ( G_ModToAmmo( MOD_LASERGUN_S ), AMMO_LASERS );
	EXPECT_EQ( G_ModToAmmo( MOD_TELEFRAG ), 0 );
}

// Unlike CountDie this takes the body out of the way, as a real death does. The entity is linked
// again because the change of solidity has to reach the collision world.
void BecomeCorpse( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	dieCalls++;
	self->r.solid = SOLID_NOT;
	GClip_LinkEntity( self );
}

TEST_F( DamageTest, KillBoxTelefragsEveryoneWhoStandsThere ) {
	// This is slot 1, the shooter's, placed on the victim's spot. It is made non-solid so that the
	// arriving player does not count as an obstacle himself.
	edict_t *arriving = Player( 1, -300, 0, 0 );
	arriving->r.solid = SOLID_NOT;
	GClip_LinkEntity( arriving );
	// Stands at the same x and z as the victim, so a single call has two bodies to clear.
	edict_t *second = Target( victim->s.origin[0], 0, victim->s.origin[2] );
	victim->die = second->die = BecomeCorpse;
	// Armour and god mode would both stop an ordinary hit. The telefrag has to kill through them
	// and leave the armour untouched.
	victim->r.client->spawnState.armor = 100;
	victim->flags |= FL_GODMODE;

	EXPECT_TRUE( KillBox( arriving ) );
	EXPECT_EQ( victim->deadflag, 2 );
	EXPECT_EQ( second->deadflag, 2 );
	EXPECT_EQ( dieCalls, 2 );
	EXPECT_EQ( meansOfDeath, MOD_TELEFRAG );
	EXPECT_EQ( victim->r.client->spawnState.armor, 100 ) << "a telefrag goes past the armour";

	// Moving the origin alone does not move the linked box, hence the new link. Nobody stands
	// here, so there is nothing to kill and the result is false.
	VectorSet( arriving->s.origin, 300, 0, 24 );
	GClip_LinkEntity( arriving );
	EXPECT_FALSE( KillBox( arriving ) );
}

}  // namespace
