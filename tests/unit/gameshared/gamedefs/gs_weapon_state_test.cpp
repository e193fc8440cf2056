// The weapon state machine run command by command: its events with their times, its timers and
// the ammunition it spends.
#include <functional>

#include <gtest/gtest.h>

#include "gameshared/gamedefs/gs_weapons.h"
#include "support/fake_movement_host.h"

namespace {

// The player under test carries this number both as POVnum and as his entity, and Play() requires
// it on each event the weapon code raises.
constexpr int kSelf = 1;

// Equality and the stream operator let a whole expected sequence be compared as one vector, with
// readable times and parameters when a comparison fails.
struct TimedEvent {
	int time, ev, parm;
	bool operator==( const TimedEvent &o ) const { return time == o.time && ev == o.ev && parm == o.parm; }
};

std::ostream &operator<<( std::ostream &os, const TimedEvent &e ) {
	return os << "{t " << e.time << " ev " << e.ev << " parm " << e.parm << "}";
}

// One player and his host; the fixtures and the table tests build on it.
struct WeaponRig {
	static constexpr int kEnemy = 2;
	// The type must be PM_NORMAL, since any other type puts the weapon away. The blade's auto
	// attack is masked out of the default features so that shots come from the button alone;
	// ArmBlade() switches it back on.
	WeaponRig() {
		memset( &ps, 0, sizeof( ps ) );
		ps.POVnum = kSelf;
		ps.pmove.pm_type = PM_NORMAL;
		ps.pmove.stats[PM_STAT_FEATURES] = PMFEAT_DEFAULT & ~PMFEAT_GUNBLADEAUTOATTACK;
		ps.viewheight = playerbox_stand_viewheight;
	}
	// Pending and current weapon are set equal, so no change is under way. The weapon timer and
	// the ammunition are left as they were: a second Hold() in the same test inherits whatever
	// delay is still running.
	void Hold( int weapon ) {
		ps.inventory[weapon] = 1;
		ps.stats[STAT_WEAPON] = ps.stats[STAT_PENDING_WEAPON] = (int16_t)weapon;
		ps.weaponState = WEAPON_STATE_READY;
	}
	// Runs commands of msec each for the given time; events are stamped with the time of the
	// command that raised them, counted from the first command at 0.
	std::vector<TimedEvent> Play( int duration, int buttons, int msec = 10 ) {
		// The host's list is cleared before each command, so an event gets the time of its own
		// command and host.events afterwards holds just the last command's. Commands run at 0,
		// msec, 2 * msec and so on below duration: Play( 50, 0 ) runs five, the last at 40.
		std::vector<TimedEvent> out;
		for( int t = 0; t < duration; t += msec ) {
			host.events.clear();
			GS_ThinkPlayerWeapon( &ps, buttons, msec, 0 );
			for( const testsupport::FakePredictedEvent &e : host.events ) {
				EXPECT_EQ( e.entNum, kSelf );
				out.push_back( { clock + t, e.ev, e.parm } );
			}
		}
		// The clock carries over between calls, so expected times count from the first Play() of
		// the test. Keep duration a multiple of msec, or the stamps drift from the time actually
		// simulated. Direct calls of GS_ThinkPlayerWeapon do not advance it.
		clock += duration;
		return out;
	}
	// The gunblade in hand with its auto attack, an enemy player 40 units in front of the eye.
	void ArmBlade() {
		// The enemy is centred at x 56 with a half width of 16, so his near face is at 40 while
		// the player stands at the origin. The player's own entity needs a type and a team too,
		// for the team rule to have something to compare.
		Hold( WEAP_GUNBLADE );
		ps.pmove.stats[PM_STAT_FEATURES] |= PMFEAT_GUNBLADEAUTOATTACK;
		AddPlayer( kEnemy, 56, TEAM_BETA );
		host.EntityState( kSelf ).type = ET_PLAYER;
		host.EntityState( kSelf ).team = TEAM_ALPHA;
	}
	void AddPlayer( int entNum, float x, int team ) {
		const vec3_t mins = { x - 16, -16, -24 }, maxs = { x + 16, 16, 40 };
		host.AddBox( mins, maxs, CONTENTS_BODY, 0, entNum );
		entity_state_t &s = host.EntityState( entNum );
		s.type = ET_PLAYER;
		s.effects = EF_TAKEDAMAGE;
		s.team = team;
	}
	testsupport::FakeMovementHost host;
	player_state_t ps;
	int clock = 0;
};

// The rig is kept apart from the gtest base so that a table test can build a fresh one for each
// row inside a single test body.
class GsWeaponState : public ::testing::Test, public WeaponRig {};

TEST_F( GsWeaponState, ChangingWeaponDropsThenRaisesTheNewOneAndLetsItFire ) {
	Hold( WEAP_MACHINEGUN );
	ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	ps.inventory[AMMO_ROCKETS] = 5;
	ps.stats[STAT_PENDING_WEAPON] = WEAP_ROCKETLAUNCHER;

	// Lowering takes 50 ms: the timer set at 0 runs out in the command at 50, which swaps the
	// weapon and starts 50 ms of raising. That ends at 100, where the held button fires at once.
	EXPECT_EQ( Play( 50, 0 ), ( std::vector<TimedEvent>{ { 0, EV_WEAPONDROP, 0 } } ) );
	EXPECT_EQ( ps.stats[STAT_WEAPON], WEAP_MACHINEGUN );
	EXPECT_EQ( ps.weaponState, WEAPON_STATE_DROPPING );
	EXPECT_EQ( Play( 10, 0 ), ( std::vector<TimedEvent>{ { 50, EV_WEAPONACTIVATE, WEAP_ROCKETLAUNCHER } } ) );
	EXPECT_EQ( ps.stats[STAT_WEAPON], WEAP_ROCKETLAUNCHER );
	EXPECT_EQ( ps.weaponState, WEAPON_STATE_ACTIVATING );
	EXPECT_EQ( Play( 40, BUTTON_ATTACK ), ( std::vector<TimedEvent>{} ) );
	EXPECT_EQ( Play( 10, BUTTON_ATTACK ),
		( std::vector<TimedEvent>{ { 100, EV_FIREWEAPON, WEAP_ROCKETLAUNCHER | FIREWEAPON_STRONG_BIT } } ) );
}

TEST_F( GsWeaponState, AWeaponComingUpIsLoweredAtOnceOnAnotherRequest ) {
	Hold( WEAP_MACHINEGUN );
	ps.inventory[WEAP_RIOTGUN] = 1;
	ps.weaponState = WEAPON_STATE_ACTIVATING;
	ps.stats[STAT_WEAPON_TIME] = 40;
	ps.stats[STAT_PENDING_WEAPON] = WEAP_RIOTGUN;
	EXPECT_EQ( Play( 10, 0 ), ( std::vector<TimedEvent>{ { 0, EV_WEAPONDROP, 0 } } ) );
	// The drop's 50 ms are added to the timer instead of replacing it: 40 - 10 + 50.
	EXPECT_EQ( ps.stats[STAT_WEAPON_TIME], 80 );    // 30 of activation left, plus the drop
}

TEST_F( GsWeaponState, AChangeWaitsForTheRefireDelayToEnd ) {
	Hold( WEAP_ROCKETLAUNCHER );
	ps.inventory[AMMO_ROCKETS] = 5;
	ps.inventory[WEAP_GUNBLADE] = 1;
	Play( 100, BUTTON_ATTACK );
	ps.stats[STAT_PENDING_WEAPON] = WEAP_GUNBLADE;
	// The rocket fired at 0 blocks until 850. The change then wins over the held button, so just
	// one of the five rockets is spent. The window ends at 890, before the new weapon would come
	// up at 900.
	EXPECT_EQ( Play( 800, BUTTON_ATTACK ), ( std::vector<TimedEvent>{ { 850, EV_WEAPONDROP, 0 } } ) );
	EXPECT_EQ( ps.inventory[AMMO_ROCKETS], 4 );
}

TEST_F( GsWeaponState, HeldFireSpendsStrongThenWeakAmmoWithoutLosingAShot ) {
	Hold( WEAP_ROCKETLAUNCHER );
	ps.inventory[AMMO_ROCKETS] = 3;
	ps.inventory[AMMO_WEAK_ROCKETS] = 5;
	const int strong = WEAP_ROCKETLAUNCHER | FIREWEAPON_STRONG_BIT, weak = WEAP_ROCKETLAUNCHER;
	// The commands end at 4240, just short of a sixth shot at 4250. The final state is the weak
	// refire one because the last shot used weak ammunition.
	EXPECT_EQ( Play( 5 * 850, BUTTON_ATTACK ), ( std::vector<TimedEvent>{
		{ 0, EV_FIREWEAPON, strong }, { 850, EV_FIREWEAPON, strong }, { 1700, EV_FIREWEAPON, strong },
		{ 2550, EV_FIREWEAPON, weak }, { 3400, EV_FIREWEAPON, weak } } ) ) ;
	EXPECT_EQ( ps.inventory[AMMO_ROCKETS], 0 );
	EXPECT_EQ( ps.inventory[AMMO_WEAK_ROCKETS], 3 );
	EXPECT_EQ( ps.weaponState, WEAPON_STATE_REFIRE );
}

TEST_F( GsWeaponState, HeldFireRepeatsEveryRefireTimeWhateverTheCommandLength ) {
	// 75 ms refire in 16 ms commands: the overshoot carries, so shots average out exactly.
	Hold( WEAP_MACHINEGUN );
	ps.inventory[AMMO_BULLETS] = 100;
	// 1200 ms are 75 commands of 16 ms. If the overshoot were dropped, each shot would wait five
	// commands, or 80 ms, and only 15 would fit.
	const std::vector<TimedEvent> shots = Play( 75 * 16, BUTTON_ATTACK, 16 );
	EXPECT_EQ( shots.size(), 16u );
	EXPECT_EQ( ps.inventory[AMMO_BULLETS], 100 - 16 );
}

TEST_F( GsWeaponState, TheTimerGoesBelowZeroAndTheNextShotAddsToTheRemainder ) {
	Hold( WEAP_MACHINEGUN );
	ps.inventory[AMMO_BULLETS] = 10;
	ps.weaponState = WEAPON_STATE_REFIRESTRONG;
	ps.stats[STAT_WEAPON_TIME] = 10;
	GS_ThinkPlayerWeapon( &ps, 0, 16, 0 );
	EXPECT_EQ( ps.stats[STAT_WEAPON_TIME], -6 );
	ps.weaponState = WEAPON_STATE_REFIRESTRONG;
	ps.stats[STAT_WEAPON_TIME] = 10;
	GS_ThinkPlayerWeapon( &ps, BUTTON_ATTACK, 16, 0 );
	EXPECT_EQ( ps.stats[STAT_WEAPON_TIME], -6 + 75 );
}

TEST_F( GsWeaponState, AnEmptyWeaponClicksThenReloadsAndAsksForTheBestOneLeft ) {
	Hold( WEAP_MACHINEGUN );
	ps.inventory[WEAP_GUNBLADE] = 1;
	// The click lasts 100 ms and leaves the pending weapon alone. The command at 100 enters the
	// reload and picks the gunblade, and 50 ms later the drop begins, at 150.
	EXPECT_EQ( Play( 100, BUTTON_ATTACK ), ( std::vector<TimedEvent>{ { 0, EV_NOAMMOCLICK, 0 } } ) );
	EXPECT_EQ( ps.weaponState, WEAPON_STATE_NOAMMOCLICK );
	EXPECT_EQ( ps.stats[STAT_PENDING_WEAPON], WEAP_MACHINEGUN );
	EXPECT_EQ( Play( 10, BUTTON_ATTACK ), ( std::vector<TimedEvent>{} ) );
	EXPECT_EQ( ps.weaponState, WEAPON_STATE_RELOADING );
	EXPECT_EQ( ps.stats[STAT_PENDING_WEAPON], WEAP_GUNBLADE );
	EXPECT_EQ( Play( 40, BUTTON_ATTACK ), ( std::vector<TimedEvent>{} ) );
	EXPECT_EQ( Play( 10, BUTTON_ATTACK ), ( std::vector<TimedEvent>{ { 150, EV_WEAPONDROP, 0 } } ) );
}

TEST_F( GsWeaponState, AWeaponAskedForDuringTheClickStands ) {
	Hold( WEAP_MACHINEGUN );
	ps.inventory[WEAP_GUNBLADE] = 1;
	ps.inventory[WEAP_RIOTGUN] = 1;
	Play( 50, BUTTON_ATTACK );
	ps.stats[STAT_PENDING_WEAPON] = WEAP_RIOTGUN;
	// With a request already pending, the drop comes right at the click's end, at 100, without the
	// 50 ms of reloading. The automatic choice does not replace the riotgun with the gunblade,
	// though no ammunition was given for it.
	EXPECT_EQ( Play( 60, BUTTON_ATTACK ), ( std::vector<TimedEvent>{ { 100, EV_WEAPONDROP, 0 } } ) );
	EXPECT_EQ( ps.stats[STAT_PENDING_WEAPON], WEAP_RIOTGUN );
}

TEST_F( GsWeaponState, MatchFlagsStopTheSpendingOrTheShootingButNotTheChange ) {
	Hold( WEAP_PLASMAGUN );
	ps.inventory[AMMO_PLASMA] = 3;
	host.SetMatchFlags( MATCHFLAG_INFINITE_AMMO );
	// Five shots from a stock of three show that the ammunition is neither spent nor used up as a
	// limit.
	EXPECT_EQ( Play( 500, BUTTON_ATTACK ).size(), 5u );
	EXPECT_EQ( ps.inventory[AMMO_PLASMA], 3 );

	Hold( WEAP_PLASMAGUN );
	host.SetMatchFlags( MATCHFLAG_NO_SHOOTING );
	EXPECT_EQ( Play( 500, BUTTON_ATTACK ), ( std::vector<TimedEvent>{} ) );
	ps.inventory[WEAP_GUNBLADE] = 1;
	ps.stats[STAT_PENDING_WEAPON] = WEAP_GUNBLADE;
	// The button stays down to 1190, past the end of the raising at 1100, and still nothing fires.
	EXPECT_EQ( Play( 200, BUTTON_ATTACK ), ( std::vector<TimedEvent>{
		{ 1000, EV_WEAPONDROP, 0 }, { 1050, EV_WEAPONACTIVATE, WEAP_GUNBLADE } } ) );
	EXPECT_EQ( ps.inventory[AMMO_PLASMA], 3 );
}

TEST_F( GsWeaponState, PauseZeroMsecAndLostControlLeaveTheMachineAlone ) {
	Hold( WEAP_MACHINEGUN );
	ps.inventory[AMMO_BULLETS] = 10;
	ps.stats[STAT_WEAPON_TIME] = 30;
	ps.weaponState = WEAPON_STATE_REFIRESTRONG;

	host.SetMatchFlags( MATCHFLAG_PAUSED );
	// A pause returns the weapon in hand, not WEAP_NONE, and freezes the timer.
	EXPECT_EQ( GS_ThinkPlayerWeapon( &ps, BUTTON_ATTACK, 50, 0 ), WEAP_MACHINEGUN );
	EXPECT_EQ( ps.stats[STAT_WEAPON_TIME], 30 );
	host.SetMatchFlags( 0 );
	GS_ThinkPlayerWeapon( &ps, BUTTON_ATTACK, 0, 0 );
	EXPECT_EQ( ps.stats[STAT_WEAPON_TIME], 30 );

	ps.pmove.stats[PM_STAT_NOUSERCONTROL] = 100;
	// 200 ms outlast both the 30 ms on the timer and the 100 in the stat. Play() runs the weapon
	// code alone, which does not count that stat down, so control stays lost throughout.
	EXPECT_EQ( Play( 200, BUTTON_ATTACK ), ( std::vector<TimedEvent>{} ) );
	EXPECT_EQ( ps.inventory[AMMO_BULLETS], 10 );
}

TEST_F( GsWeaponState, AnyMovementTypeButNormalPutsTheWeaponAway ) {
	// The setup is halfway through a change with time on the timer, so that each field has
	// something to be reset from.
	Hold( WEAP_MACHINEGUN );
	ps.stats[STAT_PENDING_WEAPON] = WEAP_GUNBLADE;
	ps.stats[STAT_WEAPON_TIME] = 30;
	ps.weaponState = WEAPON_STATE_DROPPING;
	ps.pmove.pm_type = PM_GIB;
	EXPECT_EQ( GS_ThinkPlayerWeapon( &ps, BUTTON_ATTACK, 10, 0 ), WEAP_NONE );
	EXPECT_EQ( ps.weaponState, WEAPON_STATE_READY );
	EXPECT_EQ( ps.stats[STAT_WEAPON], WEAP_NONE );
	EXPECT_EQ( ps.stats[STAT_PENDING_WEAPON], WEAP_NONE );
	EXPECT_EQ( ps.stats[STAT_WEAPON_TIME], 0 );
	EXPECT_TRUE( host.events.empty() );
}

TEST_F( GsWeaponState, TheLasergunSmoothsHeldFireUntilItsModeChanges ) {
	Hold( WEAP_LASERGUN );
	ps.inventory[AMMO_LASERS] = 2;
	ps.inventory[AMMO_WEAK_LASERS] = 3;
	const int strong = WEAP_LASERGUN | FIREWEAPON_STRONG_BIT, weak = WEAP_LASERGUN;
	// Each command is one shot. Running out of strong lasers at 100 changes the mode, which raises
	// a full fire event again before the smooth ones resume.
	EXPECT_EQ( Play( 300, BUTTON_ATTACK, 50 ), ( std::vector<TimedEvent>{
		{ 0, EV_FIREWEAPON, strong }, { 50, EV_SMOOTHREFIREWEAPON, strong }, { 100, EV_FIREWEAPON, weak },
		{ 150, EV_SMOOTHREFIREWEAPON, weak }, { 200, EV_SMOOTHREFIREWEAPON, weak }, { 250, EV_NOAMMOCLICK, 0 } } ) );
	// a released button ends the burst: the next shot starts a new one
	ps.inventory[AMMO_LASERS] = 5;
	// The last command above left the gun clicking empty; this skips the click so that the next
	// shot depends only on the button having been up.
	ps.weaponState = WEAPON_STATE_READY;
	ps.stats[STAT_WEAPON_TIME] = 0;
	Play( 100, 0, 50 );
	EXPECT_EQ( Play( 50, BUTTON_ATTACK, 50 ), ( std::vector<TimedEvent>{ { 400, EV_FIREWEAPON, strong } } ) );
}

class GsBladeAutoAttack : public GsWeaponState {
protected:
	GsBladeAutoAttack() { ArmBlade(); }
};

TEST_F( GsBladeAutoAttack, StrikesAnEnemyInReachEveryBladeRefireWithoutTheButton ) {
	EXPECT_TRUE( GS_CheckBladeAutoAttack( &ps, 0 ) );
	// The strikes carry no strong bit, and the blade's refire of 800 ms sets their spacing.
	EXPECT_EQ( Play( 1700, 0 ), ( std::vector<TimedEvent>{
		{ 0, EV_FIREWEAPON, WEAP_GUNBLADE }, { 800, EV_FIREWEAPON, WEAP_GUNBLADE },
		{ 1600, EV_FIREWEAPON, WEAP_GUNBLADE } } ) );
}

TEST( GsBladeAutoAttackRules, LeavesAloneWhatItMayNotStrike ) {
	struct Case { const char *what; std::function<void( WeaponRig & )> change; };
	// Each row spoils one condition of a rig that would otherwise strike at 0. For the reach,
	// moving the player to x -40 doubles the distance to the enemy's near face from 40 to 80.
	const Case cases[] = {
		{ "a team mate in a team game", []( WeaponRig &t ) {
			t.host.SetMatchFlags( MATCHFLAG_TEAM_BASED );
			t.host.EntityState( WeaponRig::kEnemy ).team = TEAM_ALPHA; } },
		{ "a player that takes no damage", []( WeaponRig &t ) { t.host.EntityState( WeaponRig::kEnemy ).effects = 0; } },
		{ "something that is not a player", []( WeaponRig &t ) {
			t.host.EntityState( WeaponRig::kEnemy ).type = ET_CORPSE; } },
		{ "out of reach", []( WeaponRig &t ) { t.ps.pmove.origin[0] = -40; } },
		{ "no auto attack feature", []( WeaponRig &t ) {
			t.ps.pmove.stats[PM_STAT_FEATURES] &= ~PMFEAT_GUNBLADEAUTOATTACK; } },
		{ "just respawned", []( WeaponRig &t ) { t.ps.pmove.stats[PM_STAT_NOAUTOATTACK] = 1000; } },
		{ "a viewer that is no client", []( WeaponRig &t ) { t.ps.POVnum = 9; } },
		{ "an entity past the clients", []( WeaponRig &t ) { gs.maxclients = 1; } },
		{ "a wall in between", []( WeaponRig &t ) { t.host.boxes.clear(); t.AddPlayer( 3, 56, TEAM_BETA );
			// The enemy is put back as entity 3 at the same place, and a box of entity 0 at x 20
			// to 24 stands before his near face at 40.
			t.host.boxes.insert( t.host.boxes.begin(), testsupport::FakeBox{ { 20, -64, -64 }, { 24, 64, 64 }, CONTENTS_BODY, 0, 0 } ); } },
	};
	// A new rig for each row keeps the changes from adding up. The row that lowers gs.maxclients
	// writes to a global, and the check after the loop needs enemy 2 to count as a client again.
	for( const Case &c : cases ) {
		WeaponRig t;
		t.ArmBlade();
		c.change( t );
		EXPECT_EQ( t.Play( 1000, 0 ), ( std::vector<TimedEvent>{} ) ) << c.what;
	}
	// the team rule holds only in team games
	WeaponRig t;
	t.ArmBlade();
	t.host.EntityState( WeaponRig::kEnemy ).team = TEAM_ALPHA;
	EXPECT_TRUE( GS_CheckBladeAutoAttack( &t.ps, 0 ) );
}

}  // namespace
