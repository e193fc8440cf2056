// The weapon and fire-mode records of the shared weapon table.
#pragma once

#include "gameshared/gamedefs/gs_public.h"

enum firemode_t {
	FIRE_MODE_WEAK = 0,
	FIRE_MODE_STRONG = 1,
};

// One fire mode: 22 values of 32 bits; times in ms, distances in world units.
struct firedef_t {
	int32_t fireMode;          // firemode_t
	int32_t ammoTag;           // ammo_tag_e, 0 none
	int32_t ammoPerShot;
	int32_t projectileCount;
	int32_t activationTime;
	int32_t dropTime;
	int32_t refireTime;
	int32_t cooldownTime;
	int32_t timeout;
	int32_t smoothRefire;
	float damage;
	float selfDamage;
	int32_t knockback;
	int32_t stun;
	int32_t splashRadius;
	int32_t minDamage;
	int32_t minKnockback;
	int32_t speed;
	int32_t spread;
	int32_t weaponPickup;
	int32_t ammoPickup;
	int32_t ammoMax;
};
static_assert( sizeof( firedef_t ) == 22 * 4, "a fire mode is 22 values" );

struct weapondef_t {
	const char *name;
	int tag;                   // weapon_tag_e, equal to the row
	firedef_t firedef;         // strong
	firedef_t firedefWeak;
};

// Constant rows by weapon number, WEAP_NONE to WEAP_INSTAGUN.
extern const weapondef_t gs_weaponDefs[WEAP_TOTAL];

// Fatal assertion for a number outside 0..WEAP_TOTAL - 1.
const weapondef_t *GS_GetWeaponDef( int weapon );
// Fills the ammunition rows of the item table from the weapon table; run once after start-up.
void GS_InitWeapons( void );
// The strong mode while the player holds a strong shot, else the weak one.
const firedef_t *GS_FiredefForPlayerState( const player_state_t *playerState, int checkweapon );
bool GS_CheckAmmoInWeapon( const player_state_t *playerState, int checkweapon );
int GS_SelectBestWeapon( const player_state_t *playerState );

//
// Weapon state machine (gs_weapon_state.cpp)
//
enum weapon_state_t {
	WEAPON_STATE_READY = 0,
	WEAPON_STATE_ACTIVATING = 1,
	WEAPON_STATE_DROPPING = 2,
	WEAPON_STATE_POWERING = 3,      // named only
	WEAPON_STATE_COOLDOWN = 4,      // named only
	WEAPON_STATE_FIRING = 5,        // transient within one call
	WEAPON_STATE_RELOADING = 6,
	WEAPON_STATE_NOAMMOCLICK = 7,
	WEAPON_STATE_REFIRE = 8,
	WEAPON_STATE_REFIRESTRONG = 9,
	WEAPON_STATE_TOTAL = 10,
};
extern const char *const gs_weaponStateNames[WEAPON_STATE_TOTAL];

constexpr int FIREWEAPON_STRONG_BIT = 0x80;     // added to the weapon number of a strong shot's event

// Advances the machine by one user command; returns the weapon in hand.
int GS_ThinkPlayerWeapon( player_state_t *playerState, int buttons, int msecs, int timeDelta );
bool GS_CheckBladeAutoAttack( const player_state_t *playerState, int timeDelta );

//
// Shot traces (gs_weapon_traces.cpp)
//
constexpr int LASERGUN_TRAIL_POINTS = 32;
constexpr int LASERGUN_TRAIL_MASK = LASERGUN_TRAIL_POINTS - 1;
constexpr unsigned int LASERGUN_TRAIL_DELAY = 60;   // ms the curved beam looks back

// Recent aim points of one player, for the curved laser.
struct gs_laserbeamtrail_t {
	vec3_t points[LASERGUN_TRAIL_POINTS];
	unsigned int timeStamps[LASERGUN_TRAIL_POINTS];   // 0: empty entry
	int teleported[LASERGUN_TRAIL_POINTS];
	unsigned int head;                                  // points ever added
};

// Called for every hit of a laser beam with its trace and the beam's forward vector.
typedef void ( *gs_laser_impact_t )( const trace_t *trace, const vec3_t dir );

// Returns the water trace (a static overwritten by every call) or null.
trace_t *GS_TraceBullet( trace_t *trace, const vec3_t start, vec3_t dir, float r, float u, int range, int ignore,
	int timeDelta );
void GS_TraceLaserBeam( trace_t *trace, const vec3_t origin, const vec3_t angles, float range, int ignore,
	int timeDelta, gs_laser_impact_t impact );
void GS_TraceCurveLaserBeam( trace_t *trace, const vec3_t origin, const vec3_t angles, const vec3_t blendPoint,
	int ignore, int timeDelta, gs_laser_impact_t impact );
void GS_AddLaserbeamPoint( gs_laserbeamtrail_t *trail, const player_state_t *playerState, unsigned int timeStamp );
bool G_GetLaserbeamPoint( const gs_laserbeamtrail_t *trail, const player_state_t *playerState,
	unsigned int timeStamp, vec3_t out );
