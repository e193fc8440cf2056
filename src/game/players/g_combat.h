// Weapons and what they do: fire dispatch and weapon items, projectiles, instant-hit shots and
// laser beams, damage, knockback and splash, and the movement of entities by their move types.
#pragma once

//
// g_physics.cpp: entity physics
//
struct pushed_entry_t {
	edict_t *ent;
	vec3_t origin;
	vec3_t angles;
	float deltaYaw;             // the client's delta_angles yaw before the move
};
// Has room for one entry per edict. Code that records the same entity twice within one push could
// run past the end.
extern pushed_entry_t pushed[MAX_EDICTS];
extern pushed_entry_t *pushed_p;
extern edict_t *obstacle;

void G_RunEntity( edict_t *ent );
void SV_RunThink( edict_t *ent );
void SV_Physics_None( edict_t *ent );
void SV_Physics_Pusher( edict_t *ent );
bool SV_Push( edict_t *pusher, const vec3_t move, const vec3_t amove );
void SV_Physics_Toss( edict_t *ent );
trace_t SV_PushEntity( edict_t *ent, const vec3_t push );
edict_t *SV_TestEntityPosition( edict_t *ent );
void SV_Physics_LinearProjectile( edict_t *ent );
void SV_Impact( edict_t *e1, trace_t *trace );
void SV_CheckVelocity( edict_t *ent );
void SV_AddGravity( edict_t *ent );
void G_AddGroundFriction( edict_t *ent, float friction );
int G_BoxSlideMove( edict_t *ent, int contentmask, float slideBounce, float friction );

//
// g_damage.cpp: damage, knockback, armour and kills
//
extern int meansOfDeath;
// pushdir moves the target, while dmgdir goes into the damage record; the two may differ. A null
// attacker becomes the world and replaces mod with MOD_TRIGGER_HURT. A null point means the
// target's view height. Knockback and stun are cut to whole numbers before use.
void G_Damage( edict_t *targ, edict_t *inflictor, edict_t *attacker, const vec3_t pushdir, const vec3_t dmgdir,
	const vec3_t point, float damage, float knockback, float stun, int dflags, int mod );
// G_Damage calls this once the rounded health is 0 or below. A target whose deadflag is already 2
// is left as it is, apart from the health floor of -999.
void G_Killed( edict_t *targ, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point, int mod );
// The direction need not have unit length, as it is normalized inside. With a null basedir nothing
// is pushed, but another player's hit still sets the target's knockback time.
void G_KnockBackPush( edict_t *targ, edict_t *attacker, const vec3_t basedir, int knockback, int dflags );
// Returns the part of the damage that is kept away, not what is left, and wears the armour down as
// it does so. It is therefore no query: calling it twice for one hit charges the armour twice.
float G_CheckArmor( edict_t *ent, float damage, int dflags );
// old_damage, old_point and old_dir are read and written, and old_point is relative to the
// entity's origin. An old_damage of 0 marks an empty record. Both point and basedir may be null.
void G_BlendFrameDamage( edict_t *ent, float damage, float *old_damage, const vec3_t point, const vec3_t basedir,
	vec3_t old_point, vec3_t old_dir );
// Direct and splash hits of one fire mode give the same tag, and 0 stands for a means of death
// without ammunition.
int G_ModToAmmo( int mod );
// The slot of an ammunition tag in the per-weapon statistics, -1 for a tag that has none.
int G_AccuracySlot( int ammoTag );

//
// g_splash.cpp: splash damage
//
void G_RadiusDamage( edict_t *inflictor, edict_t *attacker, plane_t *plane, edict_t *ignore, int mod );
// The last three parameters are outputs: the push direction and the two fractions, for knockback
// and for damage.
void G_SplashFrac( const vec3_t origin, const vec3_t mins, const vec3_t maxs, const vec3_t point, float maxradius,
	vec3_t pushdir, float *kickFrac, float *dmgFrac );
bool G_CanSplashDamage( edict_t *targ, edict_t *inflictor, plane_t *plane );

//
// g_projectiles.cpp: shots that fly
//
edict_t *W_Fire_LinearProjectile( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int maxKnockback, int stun, int minDamage, int radius, int timeout, int timeDelta );
// Has the same parameter list as W_Fire_LinearProjectile. Neither takes a means of death, unlike
// the weapon-specific functions below.
edict_t *W_Fire_TossProjectile( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int maxKnockback, int stun, int minDamage, int radius, int timeout, int timeDelta );
// Here speed comes after radius, as in W_Fire_Plasma, but W_Fire_Rocket takes it before damage.
// All three have the same number of arguments, and numbers convert silently, so a call with the
// wrong order still compiles.
edict_t *W_Fire_GunbladeBlast( edict_t *self, const vec3_t start, const vec3_t angles, float damage,
	int minKnockback, int knockback, int stun, int minDamage, int radius, int speed, int timeout, int mod,
	int timeDelta );
edict_t *W_Fire_Rocket( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int knockback, int stun, int minDamage, int radius, int timeout, int mod, int timeDelta );
edict_t *W_Fire_Plasma( edict_t *self, const vec3_t start, const vec3_t angles, float damage, int minKnockback,
	int knockback, int stun, int minDamage, int radius, int speed, int timeout, int mod, int timeDelta );
// Follows the rocket's order with speed first, but radius is a float and aimUp is added at the
// end.
edict_t *W_Fire_Grenade( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int knockback, int stun, int minDamage, float radius, int timeout, int mod, int timeDelta,
	bool aimUp );
// Takes neither a minimum damage nor a radius, and its speed is a float where the other
// projectiles use an int.
edict_t *W_Fire_Electrobolt_Weak( edict_t *self, const vec3_t start, const vec3_t angles, float speed, float damage,
	int minKnockback, int knockback, int stun, int timeout, int mod, int timeDelta );
int G_Projectile_HitStyle( edict_t *projectile, edict_t *target );
// An inline model of the map moved as an entity (doors, plats).
bool G_IsBrushModel( const edict_t *ent );
// This and the touch functions below share one signature. G_TouchMoveEntities hands G_CallTouch a
// null plane and surface flags of 0, so a touch that starts with a player's move brings no plane
// to read.
void W_Touch_Projectile( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_Touch_GunbladeBlast( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_Touch_Rocket( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_Touch_Grenade( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_Touch_Plasma( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_AutoTouch_Plasma( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_Touch_Bolt( edict_t *self, edict_t *other, plane_t *plane, int surfFlags );
void W_Grenade_Explode( edict_t *ent );
void W_Grenade_ExplodeDir( edict_t *ent, const vec3_t normal );
void W_Think_Plasma( edict_t *ent );
void W_Plasma_Explosion( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void W_Plasma_Backtrace( edict_t *ent, const vec3_t start );

//
// g_hitscan.cpp: instant-hit shots and laser beams
//
void W_Fire_Blade( edict_t *self, int range, const vec3_t start, const vec3_t angles, float damage, int knockback,
	int stun, int mod, int timeDelta );
void W_Fire_Bullet( edict_t *self, const vec3_t start, const vec3_t angles, int seed, int range, int spread,
	float damage, int knockback, int stun, int mod, int timeDelta );
// Differs from W_Fire_Bullet by the count after spread.
void W_Fire_Riotgun( edict_t *self, const vec3_t start, const vec3_t angles, int seed, int range, int spread,
	int count, float damage, int knockback, int stun, int mod, int timeDelta );
// seed is a pointer, so the function can change the caller's value; the other shots here take
// theirs by value. It also wants a direction instead of angles, and its order is count, spread,
// range.
void G_Fire_SpiralPattern( edict_t *self, const vec3_t start, const vec3_t dir, int *seed, int count, int spread,
	int range, float damage, int kick, int stun, int dflags, int mod, int timeDelta );
// The maximum comes before the minimum for both damage and knockback, while the projectile
// functions put the minimum knockback first.
void W_Fire_Electrobolt_FullInstant( edict_t *self, const vec3_t start, const vec3_t angles, float maxdamage,
	float mindamage, int maxknockback, int minknockback, int stun, int range, int minDamageRange, int mod,
	int timeDelta );
void W_Fire_Electrobolt_Combined( edict_t *self, const vec3_t start, const vec3_t angles, float maxdamage,
	float mindamage, int maxknockback, int minknockback, int stun, int range, int mod, int timeDelta );
void W_Fire_Instagun( edict_t *self, const vec3_t start, const vec3_t angles, float damage, int knockback, int stun,
	int radius, int range, int mod, int timeDelta );
edict_t *W_Fire_Lasergun( edict_t *self, const vec3_t start, const vec3_t angles, float damage, int knockback,
	int stun, int range, int mod, int timeDelta );
// The third vector is the end point of the beam, not angles as in W_Fire_Lasergun. Both are
// vec3_t, so the compiler does not notice a mix-up.
edict_t *W_Fire_Lasergun_Weak( edict_t *self, const vec3_t start, const vec3_t end, float damage, int knockback,
	int stun, int range, int mod, int timeDelta );
edict_t *_FindOrSpawnLaser( edict_t *owner, int entType, bool *newLaser );
void G_Laser_Think( edict_t *ent );
void G_HideLaser( edict_t *ent );

//
// g_weapon.cpp: fire dispatch and weapon items
//
// Spawn flags of items that were dropped rather than placed by the map.
constexpr int SPAWNFLAG_ITEM_DROPPED = 0x10000;
// A separate bit from SPAWNFLAG_ITEM_DROPPED, so one item can carry both (0x30000). Test each with
// a mask and not by equality.
constexpr int SPAWNFLAG_ITEM_DROPPED_BY_PLAYER = 0x20000;
extern int is_quad;
// Reached from G_PredictedEvent for both a normal and a smooth refire event. g_clients.h declares
// it as well, so a changed signature must be changed in both headers.
void G_FireWeapon( edict_t *ent, int parm );
// angles is not const, and an array parameter is a pointer, so changes reach the caller's vector.
// Pass a copy where the original is still needed.
void G_LocalSpread( vec3_t angles, int spread, int seed );
void G_ProjectileDistancePrestep( edict_t *projectile, float distance );
void G_ProjectileTimePrestep( edict_t *projectile, int timeOffset );
// The G_Fire functions take origin and angles as plain arrays, so whatever one of them writes
// there is seen by the caller. All but the gunblade knife also take a seed.
edict_t *G_Fire_Gunblade_Blast( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Gunblade_Knife( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner );
edict_t *G_Fire_Machinegun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Riotgun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Grenade( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Rocket( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Plasma( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Lasergun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_StrongBolt( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
edict_t *G_Fire_Instagun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed );
void Use_Weapon( edict_t *ent, const itemdef_t *item );
bool Pickup_Weapon( edict_t *ent, edict_t *other );
void Drop_Weapon( edict_t *ent, const itemdef_t *item );

// The team's statistics, kept beside each client's; null for a team outside the list.
client_levelstats_t *G_TeamStats( int team );

// Items in the world (g_items_world.cpp) that the weapons and damage call.
bool Add_Ammo( game_client_t *client, const itemdef_t *item, int count, bool add_it );
