// The script API's global functions and properties.
#include <cstdlib>
#include <strings.h>

#include "game/scripting/g_as_api.h"
#include "game/g_traps.h"

// Binds the script engine to the game: small wrappers turn script strings, vectors and handles
// into the arguments the native functions take, and two tables at the end publish them with a few
// live variables. Script input is checked here before it goes on: numbers against array bounds,
// strings for a null buffer, entity and client handles through the G_asChecked functions, file
// names through G_asScriptPath. A refused call usually returns null, zero, false or an empty
// string, sometimes with a console warning, so the script has to test what it gets. A new call
// needs both its wrapper and a table row.
static edict_t *G_asSpawnEntity( const asstring_t &classname ) {
	// Callers get null, not an error, while the level does not yet allow spawning, so a script
	// must test the handle before it sets fields on it.
	if( !level.canSpawnEntities ) {
		G_Printf( "* WARNING: Spawning entities is disallowed during initialization. Returning null object\n" );
		return nullptr;
	}
	edict_t *ent = G_Spawn();
	// The name is registered as a level string instead of pointing the entity at the script's
	// buffer, whose lifetime belongs to the script string. With a null or empty name the classname
	// stays as G_Spawn left it.
	if( classname.buffer && classname.buffer[0] )
		ent->classname = G_RegisterLevelString( classname.buffer );
	// The flag tells entities made by a script from those made by native code. The behaviours are
	// cleared afterwards, so the script starts with an entity that has no callbacks attached and
	// sets its own.
	ent->scriptSpawned = true;
	G_asClearEntityBehavoirs( ent );
	return ent;
}

static asstring_t *G_asSpawnTempValue( const asstring_t &key ) {
	// Spawn keys are looked up for the entity now being spawned, so outside that process there is
	// nothing to read from. The refusal is an empty string, not a null handle, and the script can
	// use the result without a null test.
	if( !level.spawning_entity ) {
		G_Printf( "WARNING: G_SpawnTempValue: Spawn temp values can only be grabbed during the entity spawning process\n" );
		return G_asString( "" );
	}
	if( !key.buffer )
		return G_asString( "" );
	return G_asString( G_GetEntitySpawnKey( key.buffer, level.spawning_entity ) );
}

static edict_t *G_asGetEntity( int num ) {
	// The upper limit is numentities, the slots in use so far, and not maxentities. With
	// numentities at 40, numbers 0 to 39 give an entity, while -1 and 40 give null. Only the
	// number is tested, not the state of the slot.
	return num >= 0 && num < game.numentities ? &game.edicts[num] : nullptr;
}

static game_client_t *G_asGetClient( int num ) {
	// Client numbers start at 0, while the entity of a client is one higher: client 0 owns
	// edicts[1]. A script must not pass an entity number here.
	return num >= 0 && num < gs.maxclients ? &game.clients[num] : nullptr;
}

static teamlist_t *G_asGetTeam( int team ) {
	// The spectator team is the lowest valid number, and GS_MAX_TEAMS itself is already out of
	// range.
	return team >= TEAM_SPECTATOR && team < GS_MAX_TEAMS ? &teamlist[team] : nullptr;
}

// The item table is the game's; scripts only read it.
static itemdef_t *G_asGetItem( int tag ) {
	return const_cast<itemdef_t *>( GS_FindItemByTag( tag ) );
}

static itemdef_t *G_asGetItemByName( const asstring_t &name ) {
	// Null and empty names are answered with null before the item table is searched. The cast only
	// removes const to fit the handle type registered for scripts.
	return name.buffer && name.buffer[0] ? const_cast<itemdef_t *>( GS_FindItemByName( name.buffer ) ) : nullptr;
}

static itemdef_t *G_asGetItemByClassname( const asstring_t &name ) {
	return name.buffer && name.buffer[0] ? const_cast<itemdef_t *>( GS_FindItemByClassname( name.buffer ) ) : nullptr;
}

// Both entity handles go through the check, so a stale or foreign pointer from the script does not
// reach the search as it is. The script passes the previous result as the first argument to go on
// from there.
static edict_t *G_asFindEntityInRadius( edict_t *from, edict_t *to, const asvec3_t &origin, float radius ) {
	return G_FindBoxInRadius( G_asCheckedEntity( from ), G_asCheckedEntity( to ), origin.v, radius );
}

// The short script overload, which leaves out the second entity by passing null for it.
static edict_t *G_asFindEntityInRadiusNoLast( edict_t *from, const asvec3_t &origin, float radius ) {
	return G_asFindEntityInRadius( from, nullptr, origin, radius );
}

// The field to compare is chosen by a pointer to member, so G_Find matches on classname here. The
// table publishes this wrapper under two spellings, Classname and ClassName, and both must stay
// for scripts that use either.
static edict_t *G_asFindEntityWithClassname( edict_t *from, const asstring_t &classname ) {
	if( !classname.buffer )
		return nullptr;
	return G_Find( G_asCheckedEntity( from ), &edict_t::classname, classname.buffer );
}

static void G_asPrint( const asstring_t &text ) {
	// Script text is passed as an argument to "%s" and never as the format itself; otherwise a
	// percent sign in it would make the print read arguments that were not given.
	if( text.buffer )
		G_Printf( "%s", text.buffer );
}

static void G_asPrintMsg( edict_t *ent, const asstring_t &text ) {
	// A null entity is allowed and is handed on as null. A handle that is not null but fails the
	// check drops the message, so a bad handle is not mistaken for the null case.
	if( text.buffer && ( !ent || G_asCheckedEntity( ent ) ) )
		G_PrintMsg( ent, "%s", text.buffer );
}

static void G_asCenterPrintMsg( edict_t *ent, const asstring_t &text ) {
	// The same rule as in G_asPrintMsg: null passes through, a bad handle prints nothing.
	if( text.buffer && ( !ent || G_asCheckedEntity( ent ) ) )
		G_CenterPrintMsg( ent, "%s", text.buffer );
}

static void G_asSound( edict_t *ent, int channel, int soundindex, float attenuation ) {
	if( G_asCheckedEntity( ent ) )
		G_Sound( ent, channel, soundindex, attenuation );
}

static void G_asPositionedSound( const asvec3_t &origin, int channel, int soundindex, float attenuation ) {
	G_PositionedSound( origin.v, channel, soundindex, attenuation );
}

static void G_asLocalSound( game_client_t *client, int channel, int soundindex ) {
	// The checked pointer replaces the argument, because the index below is the distance from the
	// start of game.clients and means nothing for a pointer outside that array. The third client
	// has distance 2 and so entity 3.
	client = G_asCheckedClient( client );
	if( client )
		G_LocalSound( &game.edicts[client - game.clients + 1], channel, soundindex );
}

static void G_asAnnouncerSound( game_client_t *target, int soundindex, int team, bool queued, game_client_t *ignore ) {
	// Unlike in G_asLocalSound, a client that fails the check does not stop the call: it becomes
	// null, and the sound is still announced with a null target or with nobody to ignore.
	target = G_asCheckedClient( target );
	ignore = G_asCheckedClient( ignore );
	G_AnnouncerSound( target ? &game.edicts[target - game.clients + 1] : nullptr, soundindex, team, queued,
		ignore ? &game.edicts[ignore - game.clients + 1] : nullptr );
}

static bool G_asMLFilenameExists( const asstring_t &name ) {
	return name.buffer && GAME_IMPORT.ML_FilenameExists( name.buffer );
}

static asstring_t *G_asMLGetMapByNum( int num ) {
	char name[64];
	// Null, not an empty string, marks a number without a map, so a script can count upwards from
	// 0 until the handle is null.
	if( !GAME_IMPORT.ML_GetMapByNum( num, name, sizeof( name ) ) )
		return nullptr;
	return G_asString( name );
}

// Weapon fire for the script: the owner must be an entity of the world; minimum damage and
// knockback are the smaller of 1 and the given value; projectiles time out after 5000 ms.
static int G_asLeast( int value ) {
	// For example 40 gives 1, 0 stays 0 and -5 stays -5. A shot that the script fires with no
	// damage or knockback therefore does not gain a minimum of 1.
	return value < 1 ? value : 1;
}

static void G_asFireInstaShot( const asvec3_t &origin, const asvec3_t &angles, int range, int damage, int knockback,
	int stun, edict_t *owner ) {
	// The checked owner is stored back into the parameter, so the call uses the verified pointer.
	// A bad owner means that no shot is fired, and the script is not told.
	if( ( owner = G_asCheckedEntity( owner ) ) != nullptr )
		W_Fire_Instagun( owner, origin.v, angles.v, (float)damage, knockback, stun, 0, range, MOD_INSTAGUN_S, 0 );
}

static edict_t *G_asFireWeakBolt( const asvec3_t &origin, const asvec3_t &angles, int speed, int damage, int knockback,
	int stun, edict_t *owner ) {
	// The functions that fire a projectile return it as an entity, so here a bad owner shows up as
	// a null handle that the script has to test.
	if( !( owner = G_asCheckedEntity( owner ) ) )
		return nullptr;
	return W_Fire_Electrobolt_Weak( owner, origin.v, angles.v, (float)speed, (float)damage, G_asLeast( knockback ),
		knockback, stun, 5000, MOD_ELECTROBOLT_W, 0 );
}

static void G_asFireStrongBolt( const asvec3_t &origin, const asvec3_t &angles, int range, int damage, int knockback,
	int stun, edict_t *owner ) {
	// Damage, knockback and range are each passed twice, which makes both values of every pair
	// equal; the script has no way to give them separately.
	if( ( owner = G_asCheckedEntity( owner ) ) != nullptr )
		W_Fire_Electrobolt_FullInstant( owner, origin.v, angles.v, (float)damage, (float)damage, knockback, knockback,
			stun, range, range, MOD_ELECTROBOLT_S, 0 );
}

static edict_t *G_asFirePlasma( const asvec3_t &origin, const asvec3_t &angles, int speed, int radius, int damage,
	int knockback, int stun, edict_t *owner ) {
	if( !( owner = G_asCheckedEntity( owner ) ) )
		return nullptr;
	// The native order differs from the script's: radius comes before speed here, while the script
	// gives speed first. Both are int, so the compiler would not report a swap. Check the order
	// against each weapon function when changing one of these calls.
	return W_Fire_Plasma( owner, origin.v, angles.v, (float)damage, G_asLeast( knockback ), knockback, stun,
		G_asLeast( damage ), radius, speed, 5000, MOD_PLASMA_S, 0 );
}

static edict_t *G_asFireRocket( const asvec3_t &origin, const asvec3_t &angles, int speed, int radius, int damage,
	int knockback, int stun, edict_t *owner ) {
	if( !( owner = G_asCheckedEntity( owner ) ) )
		return nullptr;
	// Here speed comes straight after the angles, unlike in the plasma call, and radius follows
	// the minimum damage.
	return W_Fire_Rocket( owner, origin.v, angles.v, speed, (float)damage, G_asLeast( knockback ), knockback, stun,
		G_asLeast( damage ), radius, 5000, MOD_ROCKET_S, 0 );
}

static edict_t *G_asFireGrenade( const asvec3_t &origin, const asvec3_t &angles, int speed, int radius, int damage,
	int knockback, int stun, edict_t *owner ) {
	if( !( owner = G_asCheckedEntity( owner ) ) )
		return nullptr;
	return W_Fire_Grenade( owner, origin.v, angles.v, speed, (float)damage, G_asLeast( knockback ), knockback, stun,
		G_asLeast( damage ), (float)radius, 5000, MOD_GRENADE_S, 0, false );
}

static void G_asFireRiotgun( const asvec3_t &origin, const asvec3_t &angles, int range, int spread, int count,
	int damage, int knockback, int stun, edict_t *owner ) {
	// Each call draws a fresh number from 0 to 255, so two shots with the same arguments need not
	// spread alike. G_asFireBullet does the same.
	if( ( owner = G_asCheckedEntity( owner ) ) != nullptr )
		W_Fire_Riotgun( owner, origin.v, angles.v, rand() & 255, range, spread, count, (float)damage, knockback, stun,
			MOD_RIOTGUN_S, 0 );
}

static void G_asFireBullet( const asvec3_t &origin, const asvec3_t &angles, int range, int spread, int damage,
	int knockback, int stun, edict_t *owner ) {
	if( ( owner = G_asCheckedEntity( owner ) ) != nullptr )
		W_Fire_Bullet( owner, origin.v, angles.v, rand() & 255, range, spread, (float)damage, knockback, stun,
			MOD_MACHINEGUN_S, 0 );
}

static edict_t *G_asFireBlast( const asvec3_t &origin, const asvec3_t &angles, int speed, int radius, int damage,
	int knockback, int stun, edict_t *owner ) {
	if( !( owner = G_asCheckedEntity( owner ) ) )
		return nullptr;
	// The arguments run in the plasma order, with radius before speed.
	return W_Fire_GunbladeBlast( owner, origin.v, angles.v, (float)damage, G_asLeast( knockback ), knockback, stun,
		G_asLeast( damage ), radius, speed, 5000, MOD_SPLASH, 0 );
}

static float G_asRandom( void ) {
	// The mask keeps 0 to 32767 whatever RAND_MAX is, so the result runs from 0.0 to 1.0 with both
	// ends possible. A script that computes an index as random() * n can therefore reach n and has
	// to limit it.
	return ( rand() & 0x7fff ) / 32767.0f;
}

static float G_asBRandom( float min, float max ) {
	// With min -2 and max 2, a random value of 0.25 gives -2 + 4 * 0.25 = -1. Both limits can be
	// returned.
	return min + ( max - min ) * G_asRandom();
}

static int G_asDirToByte( const asvec3_t &dir ) {
	return DirToByte( dir.v );
}

static int G_asPointContents( const asvec3_t &origin ) {
	return G_PointContents( origin.v );
}

static bool G_asInPVS( const asvec3_t &a, const asvec3_t &b ) {
	return trap_inPVS( a.v, b.v );
}

// Scripts read and write only files under the game's folders, by validated relative names.
static bool G_asScriptPath( const asstring_t &path ) {
	// The null and empty tests must come first, since the later ones read the buffer. Two dots in
	// a row are refused anywhere in the name, so "a..b" fails as well as "../a". Reading,
	// measuring and writing files all pass through this check.
	if( !path.buffer || !path.buffer[0] || !COM_ValidateRelativeFilename( path.buffer ) || strstr( path.buffer, ".." ) ) {
		G_Printf( "* WARNING: the script used the invalid file name '%s'\n", G_asText( &path ) );
		return false;
	}
	return true;
}

// What a script writes must never be run or loaded by the engine later: a configuration script
// runs at the next start, a pack joins the search paths, a module is native code.
static const char *const asForbiddenWriteSuffixes[] = { ".cfg", ".pk3", ".pk2", ".pak", LIB_SUFFIX };

static bool G_asWritablePath( const asstring_t &path ) {
	if( !G_asScriptPath( path ) )
		return false;
	// The path is known to be non-null and non-empty here, because G_asScriptPath has accepted it.
	const size_t len = strlen( path.buffer );
	for( const char *suffix : asForbiddenWriteSuffixes ) {
		const size_t slen = strlen( suffix );
		// The length test keeps the pointer from landing before the start of a short name. For
		// "saves/run.CFG", 13 characters long, the last 4 are compared from offset 9; case is
		// ignored, so it matches ".cfg" and is refused.
		if( len >= slen && !strcasecmp( path.buffer + len - slen, suffix ) ) {
			G_Printf( "* WARNING: the script may not write '%s': configuration scripts, packs and modules are never "
				"written by scripts\n", path.buffer );
			return false;
		}
	}
	return true;
}

static bool G_asWriteToFile( const asstring_t &path, const asstring_t &data, int mode ) {
	// The name is checked before the file is opened, as opening for writing can already create or
	// change a file. Both public write functions come through here and differ only in the mode.
	if( !G_asWritablePath( path ) )
		return false;
	int file;
	// A negative result is tested first, so the handle is not read when the open has failed and
	// may have left it unset.
	if( GAME_IMPORT.FS_FOpenFile( path.buffer, &file, mode ) < 0 || !file )
		return false;
	// Empty data skips the write but still opens and closes the file, and the call reports
	// success.
	if( data.buffer && data.len )
		GAME_IMPORT.FS_Write( data.buffer, data.len, file );
	GAME_IMPORT.FS_FCloseFile( file );
	return true;
}

static bool G_asWriteFile( const asstring_t &path, const asstring_t &data ) {
	return G_asWriteToFile( path, data, FS_WRITE );
}

static bool G_asAppendToFile( const asstring_t &path, const asstring_t &data ) {
	return G_asWriteToFile( path, data, FS_APPEND );
}

static asstring_t *G_asLoadFile( const asstring_t &path ) {
	// A refused name, a file that cannot be opened and an empty file all give an empty string. A
	// script that must tell them apart can ask G_FileLength, which returns -1 for a refused name.
	if( !G_asScriptPath( path ) )
		return G_asString( "" );
	int file;
	const int length = GAME_IMPORT.FS_FOpenFile( path.buffer, &file, FS_READ );
	if( length < 0 )
		return G_asString( "" );
	// An empty file has been opened all the same, so its handle must be closed before this early
	// return.
	if( !length ) {
		GAME_IMPORT.FS_FCloseFile( file );
		return G_asString( "" );
	}
	char *text = static_cast<char *>( trap_MemAlloc( (size_t)length + 1, __FILE__, __LINE__ ) );
	GAME_IMPORT.FS_Read( text, (size_t)length, file );
	GAME_IMPORT.FS_FCloseFile( file );
	// The string is built from the temporary buffer with an explicit length, and the buffer is
	// freed only afterwards. The file is already closed by then, so neither resource outlives the
	// call.
	asstring_t *str = angelExport->asStringFactoryBuffer( text, (unsigned int)length );
	trap_MemFree( text, __FILE__, __LINE__ );
	return str;
}

static int G_asFileLength( const asstring_t &path ) {
	if( !G_asScriptPath( path ) )
		return -1;
	// With a null handle pointer only the length is asked for, and there is nothing to close
	// afterwards. G_asLoadFile treats a negative length from the same call as a failure.
	return GAME_IMPORT.FS_FOpenFile( path.buffer, nullptr, FS_READ );
}

static void G_asCmdExecute( const asstring_t &text ) {
	// The text is appended to the command buffer, so it runs later and not inside this call; a
	// script cannot rely on its effect in the next statement. No line end is added here.
	if( text.buffer && text.buffer[0] )
		trap_Cmd_ExecuteText( EXEC_APPEND, text.buffer );
}

static asstring_t *G_asLocationNameForOrigin( const asvec3_t &origin ) {
	char name[MAX_CONFIGSTRING_CHARS];
	// The name is found in two steps, origin to tag and tag to name. The script sees this and
	// G_asLocationNameForTag as two overloads of one function.
	G_MapLocationNameForTAG( G_MapLocationTAGForOrigin( origin.v ), name, sizeof( name ) );
	return G_asString( name );
}

static int G_asLocationTag( const asstring_t &name ) {
	return G_MapLocationTAGForName( G_asText( &name ) );
}

static asstring_t *G_asLocationNameForTag( int tag ) {
	char name[64];
	G_MapLocationNameForTAG( tag, name, sizeof( name ) );
	return G_asString( name );
}

// The native dispatchers: the default callbacks of entities that the script did not make.
static void G_asCallThink( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_CallThink( ent );
}
// The normal is taken by value because the script declaration passes it without a reference; the
// two must be changed together.
static void G_asCallTouch( edict_t *ent, edict_t *other, asvec3_t normal, int surfFlags ) {
	if( !G_asCheckedEntity( ent ) )
		return;
	// Only the normal comes from the script. The other plane fields stay zero, so a touch callback
	// that reads the distance sees 0 and not that of a real surface.
	plane_t plane = {};
	VectorCopy( normal.v, plane.normal );
	// A failed check on the touched entity stops the call, but a failed check on the other one
	// only turns it into null. The use, pain and die dispatchers follow the same rule.
	G_CallTouch( ent, G_asCheckedEntity( other ), &plane, surfFlags );
}
static void G_asCallUse( edict_t *ent, edict_t *other, edict_t *activator ) {
	if( G_asCheckedEntity( ent ) )
		G_CallUse( ent, G_asCheckedEntity( other ), G_asCheckedEntity( activator ) );
}
static void G_asCallStop( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_CallStop( ent );
}
static void G_asCallPain( edict_t *ent, edict_t *other, float kick, float damage ) {
	if( G_asCheckedEntity( ent ) )
		G_CallPain( ent, G_asCheckedEntity( other ), kick, damage );
}
static void G_asCallDie( edict_t *ent, edict_t *inflicter, edict_t *attacker ) {
	// The script declaration has no damage or hit point, so the native callback gets 0 and the
	// zero vector in their place.
	if( G_asCheckedEntity( ent ) )
		G_CallDie( ent, G_asCheckedEntity( inflicter ), G_asCheckedEntity( attacker ), 0, vec3_origin );
}

static int G_asImageIndex( const asstring_t &name ) {
	return name.buffer ? trap_ImageIndex( name.buffer ) : 0;
}
static int G_asSkinIndex( const asstring_t &name ) {
	return name.buffer ? trap_SkinIndex( name.buffer ) : 0;
}
static int G_asModelIndexPure( const asstring_t &name, bool pure ) {
	if( !name.buffer )
		return 0;
	const int index = trap_ModelIndex( name.buffer );
	// The file is put on the pure list only if the script asks for it and the model got a non-zero
	// index. The one-argument overload passes false and so never does this.
	if( index && pure )
		G_PureModel( name.buffer );
	return index;
}
static int G_asModelIndex( const asstring_t &name ) {
	return G_asModelIndexPure( name, false );
}
static int G_asSoundIndexPure( const asstring_t &name, bool pure ) {
	if( !name.buffer )
		return 0;
	const int index = trap_SoundIndex( name.buffer );
	// The same rule as for models: no index, no pure entry.
	if( index && pure )
		G_PureSound( name.buffer );
	return index;
}
static int G_asSoundIndex( const asstring_t &name ) {
	return G_asSoundIndexPure( name, false );
}

// Script commands have no handler: the client command goes to GT_Command.
static void G_asRegisterCommand( const asstring_t &name ) {
	if( !name.buffer || !name.buffer[0] )
		return;
	G_AddCommand( name.buffer, nullptr );
}
static const char *G_asOptionalText( const asstring_t &str ) {
	// Turns an empty string into null, so the vote registration sees an omitted argument format or
	// help text as absent rather than as blank text.
	return str.buffer && str.buffer[0] ? str.buffer : nullptr;
}
static void G_asRegisterCallvote( const asstring_t &name, const asstring_t &argsFormat, const asstring_t &help ) {
	if( !name.buffer || !name.buffer[0] )
		return;
	G_RegisterGametypeScriptCallvote( name.buffer, G_asOptionalText( argsFormat ), G_asOptionalText( help ) );
}

static void G_asConfigString( int index, const asstring_t &text ) {
	if( !text.buffer )
		return;
	// The engine's own entries are refused before anything else. Negative indexes also end here,
	// since they are below 10, and so get this message instead of the range warning.
	if( index <= 10 || index == 15 || index == 30 || index == 31 ) {
		G_Printf( "WARNING: ConfigString %i is write protected\n", index );
		return;
	}
	// The subtraction turns the index into a team number for the warning: 18 gives team 0 and 19
	// gives team 1.
	if( index == 18 || index == 19 ) {
		G_Printf( "WARNING: %s team name is write protected\n", GS_DefaultTeamName( index - 18 ) );
		return;
	}
	// The names of these two teams may be changed, but not to nothing and not to the default name
	// of a different team.
	if( index == CS_TEAM_ALPHA_NAME || index == CS_TEAM_BETA_NAME ) {
		if( !text.buffer[0] ) {
			G_Printf( "WARNING: empty team names are not allowed\n" );
			return;
		}
		for( int team = TEAM_SPECTATOR; team < GS_MAX_TEAMS; team++ ) {
			// The first test skips the team being renamed, so it can take back its own default
			// name. For CS_TEAM_ALPHA_NAME the expression gives 0 + TEAM_ALPHA. Case is ignored,
			// so another team's name in capitals is refused too.
			if( team != index - CS_TEAM_ALPHA_NAME + TEAM_ALPHA && !strcasecmp( text.buffer, GS_DefaultTeamName( team ) ) ) {
				G_Printf( "WARNING: %s team name is write protected\n", GS_DefaultTeamName( team ) );
				return;
			}
		}
	}
	// This must stay ahead of the engine call, as the index comes from the script unchecked;
	// MAX_CONFIGSTRINGS itself is already too high.
	if( index < 0 || index >= MAX_CONFIGSTRINGS ) {
		G_Printf( "WARNING: ConfigString %i is out of range\n", index );
		return;
	}
	trap_ConfigString( index, text.buffer );
}

// Each row holds the script declaration, the native function and, for the entity dispatchers, the
// address of a variable for the registered function. The compiler cannot compare the declaration
// string with the C++ signature, so types and order must be kept equal by hand. Overloads share a
// script name but need separate C++ functions. The row of nulls ends the table and must stay last,
// as in the property table below. Properties are bound by address, so scripts read current values,
// and const in the declaration is what keeps them from writing.
const as_global_function_t asGlobFuncs[] = {
	{ "cEntity @G_SpawnEntity( const String &in )", ASFUNC( G_asSpawnEntity ), nullptr },
	{ "String @G_SpawnTempValue( const String &in )", ASFUNC( G_asSpawnTempValue ), nullptr },
	{ "cEntity @G_GetEntity( int entNum )", ASFUNC( G_asGetEntity ), nullptr },
	{ "cClient @G_GetClient( int clientNum )", ASFUNC( G_asGetClient ), nullptr },
	{ "cTeam @G_GetTeam( int team )", ASFUNC( G_asGetTeam ), nullptr },
	{ "cItem @G_GetItem( int tag )", ASFUNC( G_asGetItem ), nullptr },
	{ "cItem @G_GetItemByName( const String &in name )", ASFUNC( G_asGetItemByName ), nullptr },
	{ "cItem @G_GetItemByClassname( const String &in name )", ASFUNC( G_asGetItemByClassname ), nullptr },
	{ "cEntity @G_FindEntityInRadius( cEntity @, cEntity @, const Vec3 &in, float radius )", ASFUNC( G_asFindEntityInRadius ), nullptr },
	{ "cEntity @G_FindEntityInRadius( cEntity @, const Vec3 &in, float radius )", ASFUNC( G_asFindEntityInRadiusNoLast ), nullptr },
	{ "cEntity @G_FindEntityWithClassname( cEntity @, const String &in )", ASFUNC( G_asFindEntityWithClassname ), nullptr },
	{ "cEntity @G_FindEntityWithClassName( cEntity @, const String &in )", ASFUNC( G_asFindEntityWithClassname ), nullptr },
	{ "void G_Print( const String &in )", ASFUNC( G_asPrint ), nullptr },
	{ "void G_PrintMsg( cEntity @, const String &in )", ASFUNC( G_asPrintMsg ), nullptr },
	{ "void G_CenterPrintMsg( cEntity @, const String &in )", ASFUNC( G_asCenterPrintMsg ), nullptr },
	{ "void G_Sound( cEntity @, int channel, int soundindex, float attenuation )", ASFUNC( G_asSound ), nullptr },
	{ "void G_PositionedSound( const Vec3 &in, int channel, int soundindex, float attenuation )", ASFUNC( G_asPositionedSound ), nullptr },
	{ "void G_RemoveAllProjectiles()", ASFUNC( G_Match_RemoveAllProjectiles ), nullptr },
	{ "void G_RemoveDeadBodies()", ASFUNC( G_Match_FreeBodyQueue ), nullptr },
	{ "void G_Items_RespawnByType( uint typeMask, int item_tag, float delay )", ASFUNC( G_Items_RespawnByType ), nullptr },
	{ "void G_GlobalSound( int channel, int soundindex )", ASFUNC( G_GlobalSound ), nullptr },
	{ "void G_LocalSound( cClient @, int channel, int soundIndex )", ASFUNC( G_asLocalSound ), nullptr },
	{ "void G_AnnouncerSound( cClient @, int soundIndex, int team, bool queued, cClient @ )", ASFUNC( G_asAnnouncerSound ), nullptr },
	{ "float random()", ASFUNC( G_asRandom ), nullptr },
	{ "float brandom( float min, float max )", ASFUNC( G_asBRandom ), nullptr },
	{ "int G_DirToByte( const Vec3 &in origin )", ASFUNC( G_asDirToByte ), nullptr },
	{ "int G_PointContents( const Vec3 &in origin )", ASFUNC( G_asPointContents ), nullptr },
	{ "bool G_InPVS( const Vec3 &in origin1, const Vec3 &in origin2 )", ASFUNC( G_asInPVS ), nullptr },
	{ "bool G_WriteFile( const String &, const String & )", ASFUNC( G_asWriteFile ), nullptr },
	{ "bool G_AppendToFile( const String &, const String & )", ASFUNC( G_asAppendToFile ), nullptr },
	{ "String @G_LoadFile( const String & )", ASFUNC( G_asLoadFile ), nullptr },
	{ "int G_FileLength( const String & )", ASFUNC( G_asFileLength ), nullptr },
	{ "void G_CmdExecute( const String & )", ASFUNC( G_asCmdExecute ), nullptr },
	{ "String @G_LocationName( const Vec3 &in origin )", ASFUNC( G_asLocationNameForOrigin ), nullptr },
	{ "int G_LocationTag( const String & )", ASFUNC( G_asLocationTag ), nullptr },
	{ "String @G_LocationName( int tag )", ASFUNC( G_asLocationNameForTag ), nullptr },
	{ "void __G_CallThink( cEntity @ent )", ASFUNC( G_asCallThink ), &asEntityCallThinkFuncPtr },
	{ "void __G_CallTouch( cEntity @ent, cEntity @other, const Vec3 planeNormal, int surfFlags )", ASFUNC( G_asCallTouch ), &asEntityCallTouchFuncPtr },
	{ "void __G_CallUse( cEntity @ent, cEntity @other, cEntity @activator )", ASFUNC( G_asCallUse ), &asEntityCallUseFuncPtr },
	{ "void __G_CallStop( cEntity @ent )", ASFUNC( G_asCallStop ), &asEntityCallStopFuncPtr },
	{ "void __G_CallPain( cEntity @ent, cEntity @other, float kick, float damage )", ASFUNC( G_asCallPain ), &asEntityCallPainFuncPtr },
	{ "void __G_CallDie( cEntity @ent, cEntity @inflicter, cEntity @attacker )", ASFUNC( G_asCallDie ), &asEntityCallDieFuncPtr },
	{ "int G_ImageIndex( const String &in )", ASFUNC( G_asImageIndex ), nullptr },
	{ "int G_SkinIndex( const String &in )", ASFUNC( G_asSkinIndex ), nullptr },
	{ "int G_ModelIndex( const String &in )", ASFUNC( G_asModelIndex ), nullptr },
	{ "int G_SoundIndex( const String &in )", ASFUNC( G_asSoundIndex ), nullptr },
	{ "int G_ModelIndex( const String &in, bool pure )", ASFUNC( G_asModelIndexPure ), nullptr },
	{ "int G_SoundIndex( const String &in, bool pure )", ASFUNC( G_asSoundIndexPure ), nullptr },
	{ "void G_RegisterCommand( const String &in )", ASFUNC( G_asRegisterCommand ), nullptr },
	{ "void G_RegisterCallvote( const String &in, const String &in, const String &in )", ASFUNC( G_asRegisterCallvote ), nullptr },
	{ "void G_ConfigString( int index, const String &in )", ASFUNC( G_asConfigString ), nullptr },
	{ "void G_FireInstaShot( const Vec3 &in origin, const Vec3 &in angles, int range, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireInstaShot ), nullptr },
	{ "cEntity @G_FireWeakBolt( const Vec3 &in origin, const Vec3 &in angles, int speed, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireWeakBolt ), nullptr },
	{ "void G_FireStrongBolt( const Vec3 &in origin, const Vec3 &in angles, int range, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireStrongBolt ), nullptr },
	{ "cEntity @G_FirePlasma( const Vec3 &in origin, const Vec3 &in angles, int speed, int radius, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFirePlasma ), nullptr },
	{ "cEntity @G_FireRocket( const Vec3 &in origin, const Vec3 &in angles, int speed, int radius, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireRocket ), nullptr },
	{ "cEntity @G_FireGrenade( const Vec3 &in origin, const Vec3 &in angles, int speed, int radius, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireGrenade ), nullptr },
	{ "void G_FireRiotgun( const Vec3 &in origin, const Vec3 &in angles, int range, int spread, int count, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireRiotgun ), nullptr },
	{ "void G_FireBullet( const Vec3 &in origin, const Vec3 &in angles, int range, int spread, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireBullet ), nullptr },
	{ "cEntity @G_FireBlast( const Vec3 &in origin, const Vec3 &in angles, int speed, int radius, int damage, int knockback, int stun, cEntity @owner )",
		ASFUNC( G_asFireBlast ), nullptr },
	{ "bool ML_FilenameExists( String & )", ASFUNC( G_asMLFilenameExists ), nullptr },
	{ "String @ML_GetMapByNum( int num )", ASFUNC( G_asMLGetMapByNum ), nullptr },
	{ nullptr, nullptr, nullptr },
};

// 32-bit script views of the 64-bit times read their low word.
const as_global_property_t asGlobProps[] = {
	{ "const uint levelTime", &level.time },
	{ "const uint frameTime", &game.frametime },
	{ "const uint realTime", &game.realtime },
	{ "const uint64 localTime", &game.localTime },
	{ "const int maxEntities", &game.maxentities },
	{ "const int numEntities", &game.numentities },
	{ "const int maxClients", &gs.maxclients },
	{ "cGametypeDesc gametype", &level.gametype },
	{ "cMatch match", &level.gametype },
	// The match clock runs on the server time, which the level time falls behind whenever a
	// frame drops the time beyond one game step: what is timed by the clock reads this one.
	{ "const uint serverTime", &game.serverTime },
	{ nullptr, nullptr },
};
