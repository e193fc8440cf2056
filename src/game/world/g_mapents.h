// The map's own entities: movers and their motion, triggers, targets, gibs and debris, props,
// portals and emitters, items in the world, and the level exit with its map rotation.
// Included at the end of g_local.h, after the world's interface.
#pragma once

// Mover states of moveinfo.state (plats, doors, buttons, trains).
enum {
	STATE_TOP = 0,
	STATE_BOTTOM = 1,
	STATE_UP = 2,
	STATE_DOWN = 3,
};

// Spawn flags of items (the dropped ones beside the weapon items' code).
constexpr int SPAWNFLAG_ITEM_SUSPENDED = 0x1;
constexpr int SPAWNFLAG_ITEM_TARGETS_USED = 0x40000;

// Health item styles (style of an item entity).
constexpr int ITEMSTYLE_IGNORE_MAX = 1;
constexpr int ITEMSTYLE_TIMED = 2;

// The speed a mover gets when its map key would never bring it to its end.
constexpr float G_MOVER_FALLBACK_SPEED = 100.0f;

//
// g_mover_motion.cpp
//
void Move_Calc( edict_t *ent, const vec3_t dest, void ( *endfunc )( edict_t * ) );
void Move_Begin( edict_t *ent );
void Move_Watch( edict_t *ent );
bool Move_AdjustFinalStep( edict_t *ent );
void Move_Done( edict_t *ent );
void AngleMove_Calc( edict_t *ent, const vec3_t destangles, void ( *endfunc )( edict_t * ) );
void AngleMove_Begin( edict_t *ent );
void AngleMove_Watch( edict_t *ent );
bool AngleMove_AdjustFinalStep( edict_t *ent );
void AngleMove_Done( edict_t *ent );
void G_AssignMoverSounds( edict_t *ent, const char *startSound, const char *moveSound, const char *stopSound );
// A speed that reaches its end: zero, negative or not a number gives the fallback.
float G_MoverSpeed( float speed, float fallback );
// A wait of seconds as a deadline of the level time.
int64_t G_LevelTimeAfter( float seconds );
void G_MoverStartSound( edict_t *ent, int event, bool loop );
void G_MoverStopSound( edict_t *ent, int event );
// Problems in map data: printed only with the cvar developer set.
void G_DevPrintf( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
// A crushed obstacle that is no client: killed and, if it may go, turned into an explosion.
void G_CrushObstacle( edict_t *mover, edict_t *other );

//
// g_func_doors.cpp: plats, doors, buttons
//
void SP_func_plat( edict_t *ent );
void SP_func_door( edict_t *ent );
void SP_func_door_rotating( edict_t *ent );
void SP_func_door_secret( edict_t *ent );
void SP_func_water( edict_t *ent );
void SP_func_button( edict_t *ent );
void door_use( edict_t *self, edict_t *other, edict_t *activator );
bool G_EntIsADoor( const edict_t *ent );

//
// g_func_movers.cpp: trains, rotating, bobbing and pendulum movers, conveyors, kill boxes, elevators
//
void SP_func_train( edict_t *ent );
void SP_trigger_elevator( edict_t *ent );
void SP_func_rotating( edict_t *ent );
void SP_func_bobbing( edict_t *ent );
void SP_func_pendulum( edict_t *ent );
void SP_func_conveyor( edict_t *ent );
void SP_func_killbox( edict_t *ent );
void train_use( edict_t *self, edict_t *other, edict_t *activator );

//
// g_triggers.cpp
//
void InitTrigger( edict_t *ent );
bool G_TriggerWait( edict_t *ent, edict_t *activator );
void multi_trigger( edict_t *ent );
void G_JumpPadSound( edict_t *ent );
void SP_trigger_multiple( edict_t *ent );
void SP_trigger_once( edict_t *ent );
void SP_trigger_relay( edict_t *ent );
void SP_trigger_counter( edict_t *ent );
void SP_trigger_always( edict_t *ent );
void SP_trigger_push( edict_t *ent );
void SP_trigger_hurt( edict_t *ent );
void SP_trigger_gravity( edict_t *ent );
void SP_trigger_teleport( edict_t *ent );
void SP_info_teleport_destination( edict_t *ent );
// The team filter of a trigger from the spawn key gameteam.
int G_TriggerTeamFromKey( void );

//
// g_targets.cpp
//
void SP_target_temp_entity( edict_t *ent );
void SP_target_speaker( edict_t *ent );
void SP_target_explosion( edict_t *ent );
void SP_target_changelevel( edict_t *ent );
void SP_target_spawner( edict_t *ent );
void SP_target_crosslevel_trigger( edict_t *ent );
void SP_target_crosslevel_target( edict_t *ent );
void SP_target_laser( edict_t *ent );
void SP_target_lightramp( edict_t *ent );
void SP_target_string( edict_t *ent );
void SP_target_position( edict_t *ent );
void SP_target_location( edict_t *ent );
void SP_target_print( edict_t *ent );
void SP_target_give( edict_t *ent );
// The splash fields of an exploding target or prop from dmg and the spawn key radius.
void G_SetExplosionSplash( edict_t *ent );

//
// g_misc_gibs.cpp
//
void ThrowSmallPileOfGibs( edict_t *self, int damage );
void ThrowClientHead( edict_t *self, int damage );
void VelocityForDamage( int damage, vec3_t v );
void ThrowDebris( edict_t *self, int modelindex, float speed, const vec3_t origin );
void BecomeExplosion1( edict_t *self );
// The explosion event's parameter for a radius (at least 1).
int G_ExplosionParm( int radius, int divisor );

//
// g_misc_props.cpp
//
void SP_info_null( edict_t *ent );
void SP_info_notnull( edict_t *ent );
void SP_info_camp( edict_t *ent );
void SP_path_corner( edict_t *ent );
void SP_light( edict_t *ent );
void SP_light_mine( edict_t *ent );
void SP_func_wall( edict_t *ent );
void SP_func_static( edict_t *ent );
void SP_func_object( edict_t *ent );
void SP_func_explosive( edict_t *ent );
void SP_misc_teleporter_dest( edict_t *ent );
void SP_misc_model( edict_t *ent );
// Writes a light style configstring when the style is in range.
void G_SetLightStyle( int style, const char *value );

//
// g_misc_portals.cpp
//
void SP_misc_portal_surface( edict_t *ent );
void SP_misc_portal_camera( edict_t *ent );
void SP_skyportal( edict_t *ent );
void SP_misc_particles( edict_t *ent );

//
// g_items_world.cpp
//
void G_PrecacheItems( void );
void PrecacheItem( const itemdef_t *it );
void SpawnItem( edict_t *ent, const itemdef_t *item );
void G_Items_FinishSpawningItems( void );
bool G_ItemIsPickable( const itemdef_t *item );
const char *G_ItemClassname( const itemdef_t *item );
void Touch_Item( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void Touch_ItemSound( edict_t *other, const itemdef_t *item );
bool G_PickupItem( edict_t *ent, edict_t *other );
bool Add_Ammo( game_client_t *client, const itemdef_t *item, int count, bool add );
bool Add_Armor( edict_t *ent, edict_t *other, bool add );
void SetRespawn( edict_t *ent, int delay );
void DoRespawn( edict_t *ent );
void G_Items_RespawnByType( unsigned int typeMask, int item_tag, float delay );
edict_t *Drop_Item( edict_t *ent, const itemdef_t *item );
void G_DropItem( edict_t *ent, const itemdef_t *item );
void G_UseItem( edict_t *ent, const itemdef_t *item );
edict_t *G_ClosestFlagBase( edict_t *ent );
// Forgets the per-level caches of the items (the flag bases).
void G_Items_ClearLevelCaches( void );

//
// g_level_exit.cpp
//
void G_ExitLevel( void );
void G_RestartLevel( void );
const char *G_SelectNextMapName( void );
edict_t *G_ChooseNextMap( void );
edict_t *CreateTargetChangeLevel( const char *map );
const char *G_MapRotationNormal( void );
const char *G_MapRotationRandom( void );
void G_UpdateMapRotation( void );
bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname );
// Frees the rotation's game memory (module shutdown).
void G_FreeMapRotation( void );

//
// Bot services that the map's items call (built in ai/)
//
void AI_AddGoalEntity( edict_t *ent );
