// Weapon fire dispatch: fire modes, quad multipliers, the gunblade's charge, prestep, seeds and
// shots counted; and the use and drop of weapons.
#include "support/combat_fixture.h"

using testsupport::CombatTest;

namespace {

// Player 0 stands at x -450 and fires through G_FireWeapon. Each test then looks at the projectile
// Newest finds, or at the client's inventory, stats and commands, without running a frame in
// between. So whatever is checked has happened within the call itself.
class WeaponTest : public CombatTest {
protected:
	void SetUp() override {
		CombatTest::SetUp();
		shooter = Player( 0, -450, 0, 0 );
		client = shooter->r.client;
	}
	// The newest entity of the class, or null.
	static edict_t *Newest( const char *classname ) {
		// The highest slot in use counts as the newest, so an older projectile of the same class
		// in a higher slot would be returned instead. A test that fires repeatedly frees each
		// projectile first. Slot 0 is not looked at.
		for( int i = game.numentities - 1; i > 0; i-- ) {
			edict_t *e = &game.edicts[i];
			if( e->r.inuse && e->classname && !strcmp( e->classname, classname ) )
				return e;
		}
		return nullptr;
	}
	edict_t *shooter = nullptr;
	game_client_t *client = nullptr;
};

TEST_F( WeaponTest, QuadRocketIsPresteppedByDistanceAndLag ) {
	// Against the strong rocket's plain 75 damage and 100 knockback, quad gives 75 x 4 = 300 and
	// 100 x 3 = 300. The minimum damage stays at 8.
	client->ps.inventory[POWERUP_QUAD] = 1;
	client->connState.timeDelta = -50;
	G_FireWeapon( shooter, WEAP_ROCKETLAUNCHER | FIREWEAPON_STRONG_BIT );
	edict_t *rocket = Newest( "rocket" );
	ASSERT_NE( rocket, nullptr );
	EXPECT_EQ( rocket->projectileMaxDamage, 300 );
	EXPECT_EQ( rocket->projectileMaxKnockback, 300 );
	EXPECT_EQ( rocket->projectileMinDamage, 8 );
	EXPECT_EQ( rocket->style, MOD_ROCKET_S );
	EXPECT_TRUE( rocket->s.effects & EF_STRONG_WEAPON );
	// 100 units of prestep, then the 50 ms of lag at 1200 units/s
	EXPECT_NEAR( rocket->s.origin2[0], shooter->s.origin[0] + 100, 1e-3 );
	// The lag step is 1200 x 0.05 = 60 units on top of the 100, while origin2 keeps the point
	// before it. The time delta of 0 below shows that the lag is used up by this step.
	EXPECT_NEAR( rocket->s.origin[0], shooter->s.origin[0] + 160, 1e-3 );
	EXPECT_NEAR( rocket->s.origin[2], shooter->s.origin[2] + 30, 1e-3 );
	EXPECT_EQ( rocket->timeDelta, 0 );
	EXPECT_EQ( rocket->s.modelindex2, 0 );
	// The stats arrays start at the gunblade's ammo, so an ammo tag has to be reduced by
	// AMMO_GUNBLADE to index them.
	EXPECT_EQ( client->levelState.stats.accuracyShots[AMMO_ROCKETS - AMMO_GUNBLADE], 1 );
}

TEST_F( WeaponTest, QuadGrenadeRaisesItsEdgeDamageToo ) {
	client->ps.inventory[POWERUP_QUAD] = 1;
	G_FireWeapon( shooter, WEAP_GRENADELAUNCHER );
	edict_t *grenade = Newest( "grenade" );
	ASSERT_NE( grenade, nullptr );
	EXPECT_EQ( grenade->projectileMaxDamage, 240 );
	// Unlike the rocket's, the grenade's minimum damage is multiplied too, so even a victim at the
	// edge of the blast feels the quad.
	EXPECT_EQ( grenade->projectileMinDamage, 60 );
	EXPECT_EQ( grenade->projectileMaxKnockback, 270 );
	EXPECT_EQ( grenade->style, MOD_GRENADE_W );
	EXPECT_FALSE( grenade->s.effects & EF_STRONG_WEAPON );
}

TEST_F( WeaponTest, GunbladeBlastScalesWithItsCharge ) {
	struct Case {
		int charge;
		float damage, knockback;
		int radius;
	};
	// Everything scales with charge / 10: charge 5 gives half of 45, 78 and 90. Charge 1 would
	// give 4.5 damage, which is lifted to 8, and 7.8 knockback, which is cut to 7.
	const Case cases[] = {
		{ 10, 45, 78, 90 },
		{ 5, 22.5f, 39, 45 },
		{ 1, 8, 7, 9 },   // the damage is raised to the minimum
	};
	for( const Case &c : cases ) {
		// Set anew for each case, since the shot before left 4 in the inventory.
		client->ps.inventory[AMMO_GUNBLADE] = c.charge;
		G_FireWeapon( shooter, WEAP_GUNBLADE | FIREWEAPON_STRONG_BIT );
		edict_t *blast = Newest( "gunblade_blast" );
		ASSERT_NE( blast, nullptr );
		EXPECT_FLOAT_EQ( blast->projectileMaxDamage, c.damage ) << c.charge;
		EXPECT_EQ( blast->projectileMaxKnockback, c.knockback ) << c.charge;
		EXPECT_EQ( blast->projectileSplashRadius, c.radius ) << c.charge;
		EXPECT_EQ( client->ps.inventory[AMMO_GUNBLADE], 4 ) << "recharged before the shot's ammo is taken";
		EXPECT_EQ( client->spawnState.gunbladeChargeTimeStamp, level.time );
		// Without this the next round could find this blast again instead of its own.
		G_FreeEdict( blast );
	}
}

TEST_F( WeaponTest, OtherShootersUseTheirOwnAimAndNoQuad ) {
	edict_t *turret = G_Spawn();
	VectorSet( turret->s.origin, -300, -200, 100 );
	// Yaw 90 aims along +y, so the plasma's speed shows on axis 1 and its 100 units of prestep
	// lead from y -200 to -100. The turret has no client to take view angles, lag or a powerup
	// from.
	VectorSet( turret->s.angles, 0, 90, 0 );
	G_FireWeapon( turret, WEAP_PLASMAGUN | FIREWEAPON_STRONG_BIT );
	edict_t *plasma = Newest( "plasma" );
	ASSERT_NE( plasma, nullptr );
	EXPECT_EQ( plasma->projectileMaxDamage, 15 );
	EXPECT_NEAR( plasma->velocity[1], 2600, 0.1 );
	EXPECT_NEAR( plasma->s.origin[1], -100, 1e-3 ) << "stepped ahead along its own aim";
	EXPECT_EQ( plasma->timeDelta, 0 );
}

TEST_F( WeaponTest, PresteppedPlasmaCatchesPlayersBesideItsFirstStretch ) {
	// one unit beside the line: the point trace of the prestep misses, the backtrace's box does not
	edict_t *victim = Player( 1, shooter->s.origin[0] + 60, 17, 0 );
	G_FireWeapon( shooter, WEAP_PLASMAGUN | FIREWEAPON_STRONG_BIT );
	// The plasma has already hit and is gone when the call returns.
	EXPECT_EQ( Newest( "plasma" ), nullptr );
	EXPECT_LT( victim->health, 100 );
}

TEST_F( WeaponTest, NoWeaponFiresNothingAndCountsNoShot ) {
	const int before = game.numentities;
	G_FireWeapon( shooter, WEAP_NONE | FIREWEAPON_STRONG_BIT );
	G_FireWeapon( shooter, WEAP_NONE );
	EXPECT_EQ( game.numentities, before );
	for( int shots : client->levelState.stats.accuracyShots )
		EXPECT_EQ( shots, 0 );

	G_FireWeapon( shooter, WEAP_RIOTGUN | FIREWEAPON_STRONG_BIT );
	// One shot adds 25 to the counter, not 1.
	EXPECT_EQ( client->levelState.stats.accuracyShots[AMMO_SHELLS - AMMO_GUNBLADE], 25 );
	// The event carries the low 8 bits of the command's time, which is as much of a seed as
	// G_LocalSpread uses.
	EXPECT_EQ( EventOf( EV_FIRE_RIOTGUN )->s.eventParms[0], (int)( client->connState.ucmd.serverTime & 0xff ) );
}

TEST_F( WeaponTest, LocalSpreadStaysWithinItsOffset ) {
	vec3_t angles = { 10, 20, 0 };
	G_LocalSpread( angles, 0, 5 );
	EXPECT_TRUE( VectorCompare( angles, vec3_t{ 10, 20, 0 } ) );

	const vec3_t aim = { 10, 20, 0 };
	vec3_t forward;
	AngleVectors( aim, forward, nullptr, nullptr );
	// Steps of 17 give 16 seeds and include both ends of the range, 0 and 255.
	for( int seed = 0; seed < 256; seed += 17 ) {
		vec3_t a = { 10, 20, 0 }, b = { 10, 20, 0 }, dir;
		G_LocalSpread( a, 90, seed );
		G_LocalSpread( b, 90, seed + 256 );
		EXPECT_TRUE( VectorCompare( a, b ) ) << "only the low 8 bits of the seed count";
		AngleVectors( a, dir, nullptr, nullptr );
		// The angle between the two directions is turned into a sideways distance at 8192 units.
		// Rounding can lift the dot product just above 1, where acosf gives NaN, hence the min.
		// The limit leaves half a unit for float error.
		const float offset = 8192 * tanf( acosf( std::min( 1.0f, DotProduct( dir, forward ) ) ) );
		EXPECT_LE( offset, 90.5f ) << seed;
	}
}

TEST_F( WeaponTest, UsingAWeaponNeedsItAndItsAmmo ) {
	const itemdef_t *launcher = GS_FindItemByTag( WEAP_ROCKETLAUNCHER );
	// A reference into the client's stats, so it shows what Use_Weapon writes there.
	int16_t &pending = client->ps.stats[STAT_PENDING_WEAPON];
	pending = WEAP_GUNBLADE;

	Use_Weapon( shooter, launcher );
	EXPECT_EQ( pending, WEAP_GUNBLADE ) << "not held";

	client->ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	Use_Weapon( shooter, launcher );
	EXPECT_EQ( pending, WEAP_GUNBLADE ) << "no rockets of either kind";
	fake.SetCvar( "g_select_empty", "1" );
	Use_Weapon( shooter, launcher );
	EXPECT_EQ( pending, WEAP_ROCKETLAUNCHER );

	fake.SetCvar( "g_select_empty", "0" );
	// Put back to the gunblade, or the last check would pass on the choice made with
	// g_select_empty on.
	pending = WEAP_GUNBLADE;
	client->ps.inventory[AMMO_WEAK_ROCKETS] = 1;
	Use_Weapon( shooter, launcher );
	EXPECT_EQ( pending, WEAP_ROCKETLAUNCHER ) << "weak rockets are enough";
}

TEST_F( WeaponTest, PickingUpAWeaponStopsAtItsMaximum ) {
	edict_t *item = G_Spawn();
	item->item = GS_FindItemByTag( WEAP_ROCKETLAUNCHER );
	EXPECT_TRUE( Pickup_Weapon( item, shooter ) );
	// The second pickup is still accepted; only the count stays at 1.
	EXPECT_TRUE( Pickup_Weapon( item, shooter ) );
	EXPECT_EQ( client->ps.inventory[WEAP_ROCKETLAUNCHER], 1 );
	EXPECT_FALSE( Pickup_Weapon( item, G_Spawn() ) ) << "only players pick weapons up";
}

TEST_F( WeaponTest, DroppingAnUnknownWeaponIsRefused ) {
	Drop_Weapon( shooter, GS_FindItemByTag( AMMO_ROCKETS ) );
	const auto sent = CommandsTo( ENTNUM( shooter ) );
	// Ends the test here when nothing was sent, as back() on an empty vector is undefined.
	ASSERT_FALSE( sent.empty() );
	EXPECT_NE( sent.back().find( "Can't drop unknown weapon" ), std::string::npos );
}

}  // namespace

// Two players of the game's own entry points: one shoots the other through his user commands.
#include "support/players_fixture.h"

namespace {

// Runs a whole level with two clients, so that a shot passes from ClientThink through weapon,
// damage and scoring to the obituary. Ann at x -300 faces Bob at x -100.
class DuelTest : public testsupport::PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		LoadMap( mapwriter::RoomMap() );
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
		ann = Play( 0, "Ann" );
		Place( ann, -300 );   // off the spawn spot before Bob enters there
		bob = Play( 1, "Bob" );
		Place( bob, -100 );
	}
	static void Place( edict_t *ent, float x ) {
		VectorSet( ent->s.origin, x, 0, 24 );
		// Both origins must agree, as player movement works on the one in pmove. Zero angles look
		// along +x, and linking makes collision see the new place.
		VectorCopy( ent->s.origin, ent->r.client->ps.pmove.origin );
		VectorClear( ent->r.client->ps.viewangles );
		GClip_LinkEntity( ent );
	}
	edict_t *ann = nullptr, *bob = nullptr;
};

TEST_F( DuelTest, AShotThroughTheUserCommandsKillsAndIsAnnounced ) {
	player_state_t *ps = &ann->r.client->ps;
	ps->inventory[WEAP_INSTAGUN] = 1;
	ps->inventory[AMMO_INSTAS] = 5;
	// Current and pending weapon are the same, the state is ready and the timer is zero, so no
	// weapon change delays the shot.
	ps->stats[STAT_WEAPON] = ps->stats[STAT_PENDING_WEAPON] = WEAP_INSTAGUN;
	ps->weaponState = WEAPON_STATE_READY;
	ps->stats[STAT_WEAPON_TIME] = 0;

	usercmd_t cmd = {};
	cmd.msec = 16;
	cmd.buttons = BUTTON_ATTACK;
	// the fire is held from the respawn on; it goes off once the respawn's no-control time ran out
	for( int i = 0; i < 40 && !bob->deadflag; i++ ) {
		// Time advances by the command's own msec, up to 40 x 16 = 640 ms. The loop ends with
		// Bob's death, before a second shot could spoil the counts below.
		cmd.serverTime += 16;
		ge->ClientThink( ann, &cmd, 0 );
	}
	EXPECT_EQ( bob->deadflag, 2 );
	EXPECT_EQ( ps->inventory[AMMO_INSTAS], 4 );
	EXPECT_EQ( ann->r.client->levelState.stats.frags, 1 );
	EXPECT_EQ( bob->r.client->levelState.stats.deaths, 1 );
	EXPECT_EQ( ann->r.client->levelState.stats.accuracyShots[AMMO_INSTAS - AMMO_GUNBLADE], 1 );
	EXPECT_EQ( ann->r.client->levelState.stats.accuracyHits[AMMO_INSTAS - AMMO_GUNBLADE], 1 );
	// Victim first, then attacker, as entity numbers: client slot plus one, so Bob is 2 and Ann 1.
	const std::string obituary = "obry 2 1 " + std::to_string( MOD_INSTAGUN_S );
	bool announced = false;
	for( const std::string &command : CommandsTo( -1 ) )
		announced |= command == obituary;
	EXPECT_TRUE( announced ) << obituary;
}

}  // namespace
