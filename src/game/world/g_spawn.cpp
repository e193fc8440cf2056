// The map's entity string: blocks of keys parsed into entities and the spawn-only record, the
// game-type filters, the spawn functions by class name, team linking and the worldspawn.
#include <strings.h>

#include <cmath>

#include "game/g_traps.h"

// How ED_ParseField turns the text of a value into the field: a number, a copied string, three
// numbers, or for F_ANGLEHACK one number that becomes the yaw.
enum fieldtype_t { F_INT, F_FLOAT, F_LSTRING, F_VECTOR, F_ANGLEHACK };
// With this flag the offset counts from the record st, which lasts for one entity block, instead
// of from the entity.
constexpr int FFL_SPAWNTEMP = 1;

struct field_t {
	const char *name;
	size_t ofs;
	fieldtype_t type;
	int flags;
};

// Offsets from two different structures: a key listed with STOFS needs FFL_SPAWNTEMP as well, or
// its value would be written into the entity at a meaningless place.
#define FOFS( x ) offsetof( edict_t, x )
#define STOFS( x ) offsetof( spawn_temp_t, x )

// Keys are compared without regard to case. "angles", "mangle" and "angle" all write s.angles, so
// the last one in a block wins.
static const field_t fields[] = {
	{ "classname", FOFS( classname ), F_LSTRING, 0 },
	{ "origin", FOFS( s.origin ), F_VECTOR, 0 },
	{ "model", FOFS( model ), F_LSTRING, 0 },
	{ "model2", FOFS( model2 ), F_LSTRING, 0 },
	{ "spawnflags", FOFS( spawnflags ), F_INT, 0 },
	{ "speed", FOFS( speed ), F_FLOAT, 0 },
	{ "target", FOFS( target ), F_LSTRING, 0 },
	{ "targetname", FOFS( targetname ), F_LSTRING, 0 },
	{ "pathtarget", FOFS( pathtarget ), F_LSTRING, 0 },
	{ "killtarget", FOFS( killtarget ), F_LSTRING, 0 },
	{ "message", FOFS( message ), F_LSTRING, 0 },
	{ "team", FOFS( team ), F_LSTRING, 0 },
	{ "wait", FOFS( wait ), F_FLOAT, 0 },
	{ "delay", FOFS( delay ), F_FLOAT, 0 },
	{ "style", FOFS( style ), F_INT, 0 },
	{ "count", FOFS( count ), F_INT, 0 },
	{ "health", FOFS( health ), F_FLOAT, 0 },
	{ "sounds", FOFS( sounds ), F_LSTRING, 0 },
	{ "light", FOFS( light ), F_FLOAT, 0 },
	{ "color", FOFS( color ), F_VECTOR, 0 },
	{ "dmg", FOFS( dmg ), F_INT, 0 },
	{ "angles", FOFS( s.angles ), F_VECTOR, 0 },
	{ "mangle", FOFS( s.angles ), F_VECTOR, 0 },
	{ "angle", FOFS( s.angles ), F_ANGLEHACK, 0 },
	{ "mass", FOFS( mass ), F_INT, 0 },
	{ "attenuation", FOFS( attenuation ), F_FLOAT, 0 },
	{ "map", FOFS( map ), F_LSTRING, 0 },

	{ "lip", STOFS( lip ), F_INT, FFL_SPAWNTEMP },
	{ "distance", STOFS( distance ), F_INT, FFL_SPAWNTEMP },
	{ "radius", STOFS( radius ), F_FLOAT, FFL_SPAWNTEMP },
	{ "roll", STOFS( roll ), F_FLOAT, FFL_SPAWNTEMP },
	{ "height", STOFS( height ), F_INT, FFL_SPAWNTEMP },
	{ "phase", STOFS( phase ), F_FLOAT, FFL_SPAWNTEMP },
	{ "noise", STOFS( noise ), F_LSTRING, FFL_SPAWNTEMP },
	{ "noise_start", STOFS( noise_start ), F_LSTRING, FFL_SPAWNTEMP },
	{ "noise_stop", STOFS( noise_stop ), F_LSTRING, FFL_SPAWNTEMP },
	{ "pausetime", STOFS( pausetime ), F_FLOAT, FFL_SPAWNTEMP },
	{ "item", STOFS( item ), F_LSTRING, FFL_SPAWNTEMP },
	{ "gravity", STOFS( gravity ), F_LSTRING, FFL_SPAWNTEMP },
	{ "music", STOFS( music ), F_LSTRING, FFL_SPAWNTEMP },
	{ "fov", STOFS( fov ), F_FLOAT, FFL_SPAWNTEMP },
	{ "nextmap", STOFS( nextmap ), F_LSTRING, FFL_SPAWNTEMP },
	{ "notsingle", STOFS( notsingle ), F_INT, FFL_SPAWNTEMP },
	{ "notteam", STOFS( notteam ), F_INT, FFL_SPAWNTEMP },
	{ "notfree", STOFS( notfree ), F_INT, FFL_SPAWNTEMP },
	{ "notduel", STOFS( notduel ), F_INT, FFL_SPAWNTEMP },
	{ "notctf", STOFS( notctf ), F_INT, FFL_SPAWNTEMP },
	{ "notffa", STOFS( notffa ), F_INT, FFL_SPAWNTEMP },
	{ "noents", STOFS( noents ), F_INT, FFL_SPAWNTEMP },
	{ "gameteam", STOFS( gameteam ), F_INT, FFL_SPAWNTEMP },
	{ "weight", STOFS( weight ), F_INT, FFL_SPAWNTEMP },
	{ "scale", STOFS( scale ), F_FLOAT, FFL_SPAWNTEMP },
	{ "gametype", STOFS( gametype ), F_LSTRING, FFL_SPAWNTEMP },
	{ "debris1", STOFS( debris1 ), F_LSTRING, FFL_SPAWNTEMP },
	{ "debris2", STOFS( debris2 ), F_LSTRING, FFL_SPAWNTEMP },
	{ "shaderName", STOFS( shaderName ), F_LSTRING, FFL_SPAWNTEMP },
	{ "size", STOFS( size ), F_INT, FFL_SPAWNTEMP },
};
static_assert( sizeof( fields ) / sizeof( fields[0] ) == 57, "57 keys" );

struct spawn_t {
	const char *name;
	void ( *spawn )( edict_t *ent );   // null: the class is known, its code comes with its kind
};

// Matched in this order.
static const spawn_t spawns[] = {
	{ "info_player_start", SP_info_player_start },
	{ "info_player_deathmatch", SP_info_player_deathmatch },
	{ "info_player_intermission", SP_info_player_intermission },
	{ "func_plat", SP_func_plat },
	{ "func_button", SP_func_button },
	{ "func_door", SP_func_door },
	{ "func_door_rotating", SP_func_door_rotating },
	{ "func_door_secret", SP_func_door_secret },
	{ "func_water", SP_func_water },
	{ "func_rotating", SP_func_rotating },
	{ "func_train", SP_func_train },
	{ "func_conveyor", SP_func_conveyor },
	{ "func_wall", SP_func_wall },
	{ "func_object", SP_func_object },
	{ "func_explosive", SP_func_explosive },
	{ "func_killbox", SP_func_killbox },
	{ "func_static", SP_func_static },
	{ "func_bobbing", SP_func_bobbing },
	{ "func_pendulum", SP_func_pendulum },
	{ "trigger_always", SP_trigger_always },
	{ "trigger_once", SP_trigger_once },
	{ "trigger_multiple", SP_trigger_multiple },
	{ "trigger_relay", SP_trigger_relay },
	{ "trigger_push", SP_trigger_push },
	{ "trigger_hurt", SP_trigger_hurt },
	{ "trigger_counter", SP_trigger_counter },
	{ "trigger_elevator", SP_trigger_elevator },
	{ "trigger_gravity", SP_trigger_gravity },
	{ "target_temp_entity", SP_target_temp_entity },
	{ "target_speaker", SP_target_speaker },
	{ "target_explosion", SP_target_explosion },
	{ "target_spawner", SP_target_spawner },
	{ "target_crosslevel_trigger", SP_target_crosslevel_trigger },
	{ "target_crosslevel_target", SP_target_crosslevel_target },
	{ "target_laser", SP_target_laser },
	{ "target_lightramp", SP_target_lightramp },
	{ "target_string", SP_target_string },
	{ "target_location", SP_target_location },
	{ "target_position", SP_target_position },
	{ "target_print", SP_target_print },
	{ "target_give", SP_target_give },
	{ "target_push", SP_info_notnull },
	{ "target_changelevel", SP_target_changelevel },
	{ "worldspawn", SP_worldspawn },
	{ "light", SP_light },
	{ "light_mine1", SP_light_mine },
	{ "info_null", SP_info_null },
	{ "func_group", SP_info_null },
	{ "info_notnull", SP_info_notnull },
	{ "info_camp", SP_info_camp },
	{ "path_corner", SP_path_corner },
	{ "misc_teleporter_dest", SP_misc_teleporter_dest },
	{ "trigger_teleport", SP_trigger_teleport },
	{ "info_teleport_destination", SP_info_teleport_destination },
	{ "misc_model", SP_misc_model },
	{ "misc_portal_surface", SP_misc_portal_surface },
	{ "misc_portal_camera", SP_misc_portal_camera },
	{ "misc_skyportal", SP_skyportal },
	{ "props_skyportal", SP_skyportal },
	{ "misc_particles", SP_misc_particles },
};
static_assert( sizeof( spawns ) / sizeof( spawns[0] ) == 60, "60 classes" );

// Copies a value into the level's block for parsed strings and returns the copy. Strings are
// placed one after another and none is freed singly, so a pointer stays good as long as that block
// does.
char *ED_NewString( const char *string ) {
	const size_t len = strlen( string );
	// every value is shorter than its place in the text; a caller outside the parse is refused
	if( !level.map_parsed_ents || level.map_parsed_len + len + 1 > level.mapStrlen + 1 )
		G_Error( "ED_NewString: no room for \"%s\"", string );
	char *newb = level.map_parsed_ents + level.map_parsed_len;
	char *out = newb;
	// Reserves the full length even if the copy turns out shorter, since each escaped newline
	// saves one character.
	level.map_parsed_len += len + 1;

	// No branch writes more characters than it reads, so the copy fits in len + 1. A backslash
	// with n becomes a newline; any other backslash becomes a slash and the character after it is
	// kept, so a\b turns into a/b.
	for( size_t i = 0; i < len; i++ ) {
		if( string[i] == '\\' ) {
			if( i + 1 < len && string[i + 1] == 'n' ) {
				*out++ = '\n';
				i++;
			} else {
				*out++ = '/';
				if( i + 1 < len )
					*out++ = string[++i];   // taken as it is
			}
		} else {
			*out++ = string[i];
		}
	}
	*out = 0;
	return newb;
}

// A map's numbers go into sums and products (an explosion's radius is its damage plus 100,
// its stun a hundred times the damage, a delay becomes milliseconds): whatever a map says is
// held to a range where none of them can overflow. The flags are bits, not amounts.
constexpr double MAX_MAP_NUMBER = 1 << 24;

// Holds a number to 16777216 either way, so 1e9 becomes 16777216 and -1e9 becomes -16777216. That
// bound is a power of two and therefore exact as a float as well.
static double ED_MapNumber( const char *key, const char *value, double number ) {
	double held = number;
	// Comes first because a NaN compares false with both limits and would pass through them
	// unchanged.
	if( !std::isfinite( number ) )
		held = 0;
	else if( number > MAX_MAP_NUMBER )
		held = MAX_MAP_NUMBER;
	else if( number < -MAX_MAP_NUMBER )
		held = -MAX_MAP_NUMBER;
	if( held != number && developer->integer )
		G_Printf( "WARNING: %s \"%s\" is out of range: it is now %.0f\n", key, value, held );
	return held;
}

// Text without a leading number reads as 0.
static int ED_MapInteger( const char *key, const char *value ) {
	// Read with 64 bits so that the limit sees the true amount: 3000000000 is held to 16777216
	// instead of wrapping to a negative int. In spawnflags the bits are kept, so 4294967295
	// becomes -1, all bits set.
	const long long number = strtoll( value, nullptr, 10 );
	if( !strcasecmp( key, "spawnflags" ) )
		return (int)(uint32_t)number;   // the low 32 bits, as always
	return (int)ED_MapNumber( key, value, (double)number );
}

static float ED_MapFloat( const char *key, const char *value, float number ) {
	return (float)ED_MapNumber( key, value, number );
}

// Stores one value in the first field whose name matches. An unknown key is no error: it is
// reported to developers and skipped, so maps may carry keys the game does not use.
void ED_ParseField( const char *key, const char *value, edict_t *ent ) {
	for( const field_t &f : fields ) {
		if( strcasecmp( f.name, key ) )
			continue;
		uint8_t *b = f.flags & FFL_SPAWNTEMP ? reinterpret_cast<uint8_t *>( &st ) : reinterpret_cast<uint8_t *>( ent );
		vec3_t vec = { 0, 0, 0 };
		switch( f.type ) {
			case F_LSTRING:
				*reinterpret_cast<const char **>( b + f.ofs ) = ED_NewString( value );
				break;
			case F_VECTOR:
				// Numbers missing from the text keep the 0 set above: "10 20" gives (10, 20, 0).
				sscanf( value, "%f %f %f", &vec[0], &vec[1], &vec[2] );
				for( int i = 0; i < 3; i++ )
					vec[i] = ED_MapFloat( key, value, vec[i] );
				memcpy( b + f.ofs, vec, sizeof( vec ) );
				break;
			case F_INT:
				*reinterpret_cast<int *>( b + f.ofs ) = ED_MapInteger( key, value );
				break;
			case F_FLOAT:
				*reinterpret_cast<float *>( b + f.ofs ) = ED_MapFloat( key, value, (float)atof( value ) );
				break;
			case F_ANGLEHACK:
				// "angle" is a turn about the vertical axis, so 90 is stored as (0, 90, 0).
				vec[1] = ED_MapFloat( key, value, (float)atof( value ) );
				memcpy( b + f.ofs, vec, sizeof( vec ) );
				break;
		}
		return;
	}
	if( developer->integer )
		G_Printf( "%s is not a field\n", key );
}

// Reads one key and value of a block; false at its closing brace. The value is the
// tokenizer's own buffer, valid until the next token.
static bool G_ParseSpawnPair( const char **data, char *key, size_t keysize, const char **value, const char *who ) {
	// The brace is tested before the end of the text, so a block that closes with the last
	// character is still accepted.
	const char *token = COM_Parse( data );
	if( !strcmp( token, "}" ) )
		return false;
	if( !*data )
		G_Error( "%s: EOF without closing brace", who );
	// Copied out before the next token is parsed, since that call reuses the buffer.
	Q_strncpyz( key, token, keysize );

	token = COM_Parse( data );
	if( !*data )
		G_Error( "%s: EOF without closing brace", who );
	if( !strcmp( token, "}" ) )
		G_Error( "%s: closing brace without data", who );
	*value = token;
	return true;
}

// Parses one block whose opening brace has already been read, and returns the place after its
// closing brace so that the caller can go on from there.
const char *ED_ParseEdict( const char *data, edict_t *ent ) {
	bool init = false;
	char keyname[256];

	// Cleared for each entity, so no key leaks from one block into the next. The filters and spawn
	// functions that read st must therefore run before the next block is parsed.
	memset( &st, 0, sizeof( st ) );
	level.spawning_entity = ent;

	const char *token;
	while( G_ParseSpawnPair( &data, keyname, sizeof( keyname ), &token, "ED_ParseEntity" ) ) {
		// Set even for the editor's own keys: only a block without any pair counts as empty.
		init = true;
		// keys of the map editor's own
		if( keyname[0] == '_' )
			continue;
		ED_ParseField( keyname, token, ent );
	}

	// Without a class name G_CallSpawn refuses the entity.
	if( !init )
		ent->classname = nullptr;
	return data;
}

// Compares whole words separated by spaces, with case: "dm" is found in "ctf dm" but not in "tdm".
// An empty word is never found.
static bool G_WordInList( const char *word, const char *list ) {
	const size_t len = strlen( word );
	if( !len )
		return false;
	for( const char *p = list; *p; ) {
		while( *p == ' ' )
			p++;
		const char *end = p;
		while( *end && *end != ' ' )
			end++;
		if( (size_t)( end - p ) == len && !strncmp( p, word, len ) )
			return true;
		p = end;
	}
	return false;
}

// Decides from the keys still held in st, so it belongs between ED_ParseEdict and G_CallSpawn for
// the same entity. The world itself is exempt from the filters.
bool G_CanSpawnEntity( edict_t *ent ) {
	if( ent == game.edicts )
		return true;

	const char *gametype = gs.gametypeName;
	if( ( !strcasecmp( gametype, "dm" ) && st.notfree ) || ( !strcasecmp( gametype, "duel" ) && st.notduel ) ||
		( !strcasecmp( gametype, "tdm" ) && st.notteam ) || ( !strcasecmp( gametype, "ctf" ) && st.notctf ) )
		return false;

	// On a map with an empty header this flag limits the entity to "sp" and "coop". It replaces a
	// filter the block may have set itself.
	if( !cm_mapHeader->string[0] && ( ent->spawnflags & 0x800 ) )
		st.gametype = "sp coop";

	// the current game type must be one of the words of the filter
	if( st.gametype && !G_WordInList( gametype, st.gametype ) )
		return false;

	// An item must also be pickable and wanted by the game type; for anything else the filters
	// above are enough.
	const itemdef_t *item = G_ItemForEntity( ent );
	if( item )
		return G_ItemIsPickable( item ) && G_Gametype_CanSpawnItem( item );
	return true;
}

const itemdef_t *G_ItemForEntity( const edict_t *ent ) {
	if( !ent->classname )
		return nullptr;
	return GS_FindItemByClassname( ent->classname );
}

// Tries items first, then the table, then the game type's script, so a script cannot replace a
// class that has a spawn function. Returns false when nobody took the entity.
bool G_CallSpawn( edict_t *ent ) {
	if( !ent->classname ) {
		if( developer->integer )
			G_Printf( "G_CallSpawn: NULL classname\n" );
		return false;
	}

	const itemdef_t *item = G_ItemForEntity( ent );
	if( item ) {
		SpawnItem( ent, item );
		return true;
	}

	for( const spawn_t &s : spawns ) {
		if( strcasecmp( s.name, ent->classname ) )
			continue;
		if( s.spawn ) {
			s.spawn( ent );
			return true;
		}
		break;   // known class whose code is not here yet: as any class without a function
	}

	// Kept on the entity, so it can be told later that a script made it.
	ent->scriptSpawned = G_asCallMapEntitySpawnScript( ent->classname, ent );
	if( ent->scriptSpawned )
		return true;

	if( sv_cheats->integer || developer->integer )
		G_Printf( "%s doesn't have a spawn function\n", ent->classname );
	return false;
}

// Looks up a key in the entity's own text, including keys that have no field. The result lies in a
// static buffer that the next call overwrites, so a caller that keeps it must copy it; it is empty
// when the key is not found.
const char *G_GetEntitySpawnKey( const char *key, const edict_t *self ) {
	static char value[1024];
	value[0] = 0;
	if( !self || !self->spawnString || !key || !key[0] )
		return value;

	char keyname[1024];
	const char *data = self->spawnString;
	const char *token;
	while( G_ParseSpawnPair( &data, keyname, sizeof( keyname ), &token, "G_GetEntitySpawnKey" ) ) {
		// Keys starting with an underscore are passed over here too, even when asked for by name.
		if( keyname[0] != '_' && !strcasecmp( keyname, key ) ) {
			// The token is only valid until the next parse, and a value of more than 1023
			// characters is cut.
			Q_strncpyz( value, token, sizeof( value ) );
			break;
		}
	}
	return value;
}

// Boxes that share just a face count as meeting, which is what doors set side by side need. The
// origins are not added.
static bool G_BoxesMeet( const edict_t *a, const edict_t *b ) {
	for( int i = 0; i < 3; i++ ) {
		if( a->r.mins[i] > b->r.maxs[i] || a->r.maxs[i] < b->r.mins[i] )
			return false;
	}
	return true;
}

// Older maps leave touching doors without a team: they open together all the same.
static void G_FindDoorTeams( void ) {
	for( int i = 1; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || !G_EntIsADoor( e ) || e->team )
			continue;
		for( int j = i + 1; j < game.numentities; j++ ) {
			edict_t *e2 = &game.edicts[j];
			if( !e2->r.inuse || !G_EntIsADoor( e2 ) || e2->team || !e->classname || !e2->classname )
				continue;
			// Only doors of the same class are joined, so a sliding door does not pull in a
			// rotating one.
			if( strcmp( e->classname, e2->classname ) || !G_BoxesMeet( e, e2 ) )
				continue;
			// The model name of the first door serves as the team name; G_FindTeams then links
			// these doors like any team named in the map.
			if( !e->team )
				e->team = e->model;
			e2->team = e->team;
		}
	}
}

// Links the entities with the same team string in slot order. With slots 5, 8 and 9 in one team, 5
// is the master, the chain runs 5, 8, 9, and the last two get FL_TEAMSLAVE, which makes the
// physics leave them to the master.
void G_FindTeams( void ) {
	if( !cm_mapHeader->string[0] )
		G_FindDoorTeams();

	int c = 0, c2 = 0;
	for( int i = 1; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		// A slave already hangs in the chain of an earlier master, so it must not start a team of
		// its own.
		if( !e->r.inuse || !e->team || ( e->flags & FL_TEAMSLAVE ) )
			continue;
		edict_t *chain = e;
		// Set also for a team with a single member, so whoever has a team string has a master.
		e->teammaster = e;
		c++;
		c2++;
		for( int j = i + 1; j < game.numentities; j++ ) {
			edict_t *e2 = &game.edicts[j];
			if( !e2->r.inuse || !e2->team || ( e2->flags & FL_TEAMSLAVE ) )
				continue;
			if( !strcmp( e->team, e2->team ) ) {
				c2++;
				chain->teamchain = e2;
				e2->teammaster = e;
				chain = e2;
				e2->flags |= FL_TEAMSLAVE;
			}
		}
	}
	if( developer->integer )
		G_Printf( "%i teams with %i entities\n", c, c2 );
}

// Accepts only names that stay one plain word in a console command. Length and characters are
// checked before the path is.
bool G_ValidMapName( const char *name ) {
	if( !name || !name[0] || strlen( name ) >= MAX_CONFIGSTRING_CHARS )
		return false;
	for( const char *p = name; *p; p++ ) {
		// Where char is signed, bytes from 128 up would be negative; as unsigned they fall under
		// the test for 127 and above.
		const unsigned char c = (unsigned char)*p;
		// A space or quote would break the argument apart and a semicolon would begin another
		// command.
		if( c <= ' ' || c == '"' || c == ';' || c == '\\' || c == '$' || c >= 127 )
			return false;
	}
	return COM_ValidateRelativeFilename( name );
}

// Sets up the world from its block. It reads st for the next map, the music and the gravity, so it
// has to run before another block is parsed.
void SP_worldspawn( edict_t *ent ) {
	ent->moveType = MOVETYPE_PUSH;
	ent->r.solid = SOLID_YES;
	ent->r.inuse = 1;
	VectorClear( ent->s.origin );
	VectorClear( ent->s.angles );
	// "*0" is the first inline brush model, the body of the map itself.
	GClip_SetBrushModel( ent, "*0" );
	G_PureModel( "*0" );

	if( st.nextmap ) {
		// the next map's name ends up in a console command
		if( G_ValidMapName( st.nextmap ) )
			Q_strncpyz( level.nextmap, st.nextmap, sizeof( level.nextmap ) );
		else if( developer->integer )
			G_Printf( "worldspawn: ignoring invalid nextmap \"%s\"\n", st.nextmap );
	}

	// The message key serves as the level's title; without one, or with an empty one, the map name
	// takes its place.
	if( ent->message && ent->message[0] ) {
		trap_ConfigString( CS_MESSAGE, ent->message );
		Q_strncpyz( level.level_name, ent->message, sizeof( level.level_name ) );
	} else {
		trap_ConfigString( CS_MESSAGE, level.mapname );
		Q_strncpyz( level.level_name, level.mapname, sizeof( level.level_name ) );
	}

	if( st.music ) {
		trap_ConfigString( CS_AUDIOTRACK, st.music );
		G_PureSound( st.music );
	}

	// The key is kept as a string in st because it goes to the cvar as text. Without the key the
	// cvar keeps its present value.
	if( st.gravity )
		trap_Cvar_Set( "g_gravity", st.gravity );
}
