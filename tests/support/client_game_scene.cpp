// The known scene of the client game layer's bridge tests (see the header).
#include "support/client_game_scene.h"

#include "gameshared/gamedefs/gs_public.h"

namespace testsupport {

// Builds fixed test data for a driver: configstrings sent straight through it, and plain player
// and entity records that the caller hands to NewSnapshot. The model and skin indexes given here
// must match those given to StandingPlayer, since the entity carries only the numbers.
void SetPlayerMedia( ClientGameDriver &driver, int modelindex, int skinNum ) {
	driver.SetModel( modelindex, "$models/players/zoruda" );
	driver.SetConfigString( CS_SKINFILES + skinNum, "models/players/zoruda/default" );
	driver.SetConfigString( CS_PLAYERINFOS + 1, "\\name\\Target" );
}

// The yaw becomes a 16-bit angle with 65536 steps to the turn, so 90 degrees gives 16384; yaws
// from -180 to just under 180 fit the int16_t.
DriverPlayer ArmedViewer( const float origin[3], float yaw ) {
	DriverPlayer p = { { origin[0], origin[1], origin[2] }, (float)playerbox_stand_viewheight, 90, 1,
		{ 0, (int16_t)( yaw * 65536 / 360 ), 0 }, {}, {} };
	p.stats = { { STAT_HEALTH, 100 }, { STAT_ARMOR, 50 }, { STAT_SCORE, 3 }, { STAT_WEAPON, WEAP_ROCKETLAUNCHER },
		{ STAT_TEAM, TEAM_PLAYERS }, { STAT_REALTEAM, TEAM_PLAYERS }, { STAT_TEAM_ALPHA_SCORE, STAT_NOTSET },
		{ STAT_TEAM_BETA_SCORE, STAT_NOTSET } };
	p.inventory = { { WEAP_GUNBLADE, 1 }, { AMMO_GUNBLADE, 10 }, { WEAP_ROCKETLAUNCHER, 1 }, { AMMO_ROCKETS, 7 } };
	return p;
}

// The box packs to 2 | 96 | 9216 = 9314, its top stored as (40 + 32) / 8 = 9.
DriverEntity StandingPlayer( int number, int modelindex, int skinNum, const float origin[3], float yaw ) {
	DriverEntity e = { number, modelindex, { origin[0], origin[1], origin[2] } };
	e.type = ET_PLAYER;
	e.yaw = yaw;
	e.skinNum = skinNum;
	e.weapon = WEAP_ROCKETLAUNCHER;
	// the standing box packed as 8-unit steps: half width 16, 24 below, 40 above
	e.solid = 2 | ( 3 << 5 ) | ( ( ( 40 + 32 ) / 8 ) << 10 );
	return e;
}

}  // namespace testsupport
