// The weapon and fire-mode records of the shared weapon table.
#pragma once

#include "gameshared/gs_public.h"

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

// Builds the weapon table from the item table.
void GS_InitWeapons( void );
