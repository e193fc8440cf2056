// The weapon before the eye: the player's own, or in a chase view the chased player's, and none
// for a spectator flying free, whatever weapon the last player he chased left in his state.
#include <gtest/gtest.h>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

class CgViewWeapon : public ::testing::Test {
protected:
	void SetUp() override {
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
	}
	void TearDown() override { exports->Shutdown(); }

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
};

// The second and last cases share a real team of spectator and the same weapon. They differ in
// movement type, shown team, health and view number, so neither the weapon nor the real team alone
// can decide whether a gun is drawn.
TEST_F( CgViewWeapon, TheViewIsOfThePlayerWhoseWeaponStandsBeforeIt ) {
	struct Case {
		const char *what;
		unsigned int povnum;
		int pmType, team, realTeam, health, weapon;
		bool drawn;
	} cases[] = {
		{ "the player's own", 1, PM_NORMAL, TEAM_PLAYERS, TEAM_PLAYERS, 100, WEAP_ROCKETLAUNCHER, true },
		{ "a spectator chasing a player in first person", 3, PM_CHASECAM, TEAM_PLAYERS, TEAM_SPECTATOR, 100,
		  WEAP_PLASMAGUN, true },
		{ "a dead player watching a team mate", 3, PM_CHASECAM, TEAM_ALPHA, TEAM_ALPHA, 40, WEAP_GUNBLADE, true },
		{ "a spectator flying free after a chase", 1, PM_SPECTATOR, TEAM_SPECTATOR, TEAM_SPECTATOR, STAT_NOTSET,
		  WEAP_PLASMAGUN, false },
	};
	unsigned int frame = 0;
	for( const Case &c : cases ) {
		// Counted up first, so snapshots are numbered from 1 and their server times run 1050,
		// 1100, 1150, 1200.
		frame++;
		FakeSnapshot s( frame, 1000 + 50 * frame );
		player_state_t &ps = s.snap.playerState;
		ps.POVnum = c.povnum;
		ps.pmove.pm_type = c.pmType;
		ps.pmove.pm_flags = PMF_NO_PREDICTION;
		ps.stats[STAT_TEAM] = (int16_t)c.team;
		ps.stats[STAT_REALTEAM] = (int16_t)c.realTeam;
		ps.stats[STAT_HEALTH] = (int16_t)c.health;
		ps.stats[STAT_WEAPON] = (int16_t)c.weapon;
		// The chosen weapon is also put in the inventory, so the state agrees with STAT_WEAPON.
		ps.inventory[c.weapon] = 1;
		exports->NewSnapshot( &s.snap, nullptr );
		// Cleared before rendering, so that a gun drawn for an earlier case cannot be found in
		// this one.
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, 5000 + 1000 * (int)frame, s.snap.serverTime, 0, 0 );
		// Stays null when no entity carries the weapon model flag, which is what the undrawn case
		// expects.
		const entity_t *gun = nullptr;
		for( const entity_t &e : fake.entities )
			if( e.renderfx & ENTFX_WEAPONMODEL )
				gun = &e;
		if( !c.drawn ) {
			EXPECT_EQ( gun, nullptr ) << c.what;
			continue;
		}
		// Stops the test here on null, since the checks below read through the pointer.
		ASSERT_NE( gun, nullptr ) << c.what;
		EXPECT_EQ( gun->model, cgm.viewModels[c.weapon] ) << c.what << ": " << fake.ModelName( gun->model );
		EXPECT_LT( Distance( gun->origin, fake.lastView.vieworg ), 0.01f ) << c.what << ": at the eye";
	}
}

}  // namespace
