// Team chat: the message's tokens ("%h", "%l" and the like) are replaced with the speaker's
// health, location, weapons and what he points at, picked up or dropped.
#include "game/g_traps.h"

// Expands a team message into a fixed buffer and sends it to the speaker's team. G_Say_Team first
// calls UpdatePoint, which stores what the speaker aims at in point and point_location, then walks
// the text and lets G_Say_Team_Token pick a writer for each token. The writers share one signature
// and fill a buffer that G_Say_Team_Append adds to the output. Since the aim is kept in statics,
// it has to be refreshed for each message before a token reads it.
static edict_t *point;
// Set even when point is null; it then holds the spot where the line of sight ends.
static vec3_t point_location;

constexpr size_t TOKEN_SIZE = 256;
constexpr size_t WEAPON_TEXT_SIZE = 20;
constexpr size_t OUTPUT_MAX = 253;   // characters of text before the ending

// The tag is checked against the range before it indexes the inventory; tag 0 counts as not owned.
static bool HasItem( const edict_t *ent, int tag ) {
	return ent->r.client && tag > 0 && tag < MAX_ITEMS && ent->r.client->ps.inventory[tag] != 0;
}

static const char *G_ItemColor( const itemdef_t *item ) {
	return item && item->colorToken ? item->colorToken : "";
}

// Ends with the speaker's current colour, because a location name may carry colour codes that
// would otherwise run on into the rest of the message.
static void Say_Team_LocationName( const vec3_t origin, char *buf, size_t buflen, const char *current_color ) {
	char name[MAX_CONFIGSTRING_CHARS];
	name[0] = 0;
	G_MapLocationNameForTAG( G_MapLocationTAGForOrigin( origin ), name, sizeof( name ) );
	Q_snprintfz( buf, buflen, "%s%s", name, current_color );
}

static void Say_Team_Location( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	Say_Team_LocationName( who->s.origin, buf, buflen, current_color );
}

static void Say_Team_Armor( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	const float armor = who->r.client->spawnState.armor;
	const int tag = GS_Armor_TagForCount( armor );
	if( tag == ARMOR_NONE ) {
		Q_snprintfz( buf, buflen, "%s0%s", S_COLOR_GREEN, current_color );
		return;
	}
	Q_snprintfz( buf, buflen, "%s%i%s", G_ItemColor( GS_FindItemByTag( tag ) ), G_RoundedHealth( armor ),
		current_color );
}

// The bounds work on the rounded value: 50 is yellow, 51 to 100 white, 101 and above green, and
// anything below 1 is shown as a red 0.
static void Say_Team_Health( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	const int health = G_RoundedHealth( who->health );
	if( health < 1 )
		Q_snprintfz( buf, buflen, "%s0%s", S_COLOR_RED, current_color );
	else if( health < 51 )
		Q_snprintfz( buf, buflen, "%s%i%s", S_COLOR_YELLOW, health, current_color );
	else if( health < 101 )
		Q_snprintfz( buf, buflen, "%s%i%s", S_COLOR_WHITE, health, current_color );
	else
		Q_snprintfz( buf, buflen, "%s%i%s", S_COLOR_GREEN, health, current_color );
}

// Writes the short name and then the ammo. With 10 strong and 50 weak the ending is ":10/50"; with
// no strong ammo it is ":50". The gunblade shows its strong count alone, even at 0.
static void WeaponString( edict_t *who, int weapon, char *buf, size_t buflen, const char *current_color ) {
	const itemdef_t *item = GS_FindItemByTag( weapon );
	if( !item ) {
		buf[0] = 0;
		return;
	}
	Q_snprintfz( buf, buflen, "%s%s%s", G_ItemColor( item ), item->shortName ? item->shortName : "", current_color );
	const int *inventory = who->r.client->ps.inventory;
	// An ammo tag outside the inventory counts as no ammo instead of being used as an index.
	const int strong = item->ammoTag > 0 && item->ammoTag < MAX_ITEMS ? inventory[item->ammoTag] : 0;
	const int weak = item->weakAmmoTag > 0 && item->weakAmmoTag < MAX_ITEMS ? inventory[item->weakAmmoTag] : 0;
	if( weapon == WEAP_GUNBLADE )
		Q_strncatz( buf, va( ":%i", strong ), buflen );
	else if( !strong )
		Q_strncatz( buf, va( ":%i", weak ), buflen );
	else
		Q_strncatz( buf, va( ":%i/%i", strong, weak ), buflen );
}

static void Say_Team_Best_Weapons( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	// Ranked from best to worst; the search stops at the second weapon found, so changing the
	// order changes what teammates are told.
	static const int order[] = {
		WEAP_INSTAGUN, WEAP_ELECTROBOLT, WEAP_LASERGUN, WEAP_ROCKETLAUNCHER, WEAP_PLASMAGUN,
		WEAP_GRENADELAUNCHER, WEAP_RIOTGUN, WEAP_MACHINEGUN,
	};
	char found[2][WEAPON_TEXT_SIZE];
	int count = 0;
	for( int weapon : order ) {
		if( count == 2 )
			break;
		if( HasItem( who, weapon ) )
			WeaponString( who, weapon, found[count++], sizeof( found[0] ), current_color );
	}
	if( count == 2 ) {
		// The better weapon is found[0] and is written last.
		Q_snprintfz( buf, buflen, "%s%s %s%s", found[1], current_color, found[0], current_color );
	} else if( count == 1 ) {
		Q_snprintfz( buf, buflen, "%s%s", found[0], current_color );
	} else {
		// With none of the listed weapons owned, the gunblade is reported without checking that
		// the speaker has it.
		char gunblade[WEAPON_TEXT_SIZE];
		WeaponString( who, WEAP_GUNBLADE, gunblade, sizeof( gunblade ), current_color );
		Q_snprintfz( buf, buflen, "%s%s", gunblade, current_color );
	}
}

static void Say_Team_Current_Weapon( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	const int weapon = who->r.client->ps.stats[STAT_WEAPON];
	// The stat is checked first, so an empty or out of range weapon gives an empty text.
	if( weapon <= WEAP_NONE || weapon >= WEAP_TOTAL ) {
		buf[0] = 0;
		return;
	}
	char text[WEAPON_TEXT_SIZE];
	WeaponString( who, weapon, text, sizeof( text ), current_color );
	Q_snprintfz( buf, buflen, "%s%s", text, current_color );
}

static void Say_Team_ItemName( const itemdef_t *item, char *buf, size_t buflen, const char *current_color ) {
	Q_snprintfz( buf, buflen, "%s%s%s", G_ItemColor( item ), item->shortName ? item->shortName : "", current_color );
}

static void Say_Team_Point( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	if( !point ) {
		Q_strncpyz( buf, "nothing", buflen );
		return;
	}
	const char *classname = point->classname ? point->classname : "";
	// Items are shown by short name and colour, falling back to the raw classname if no definition
	// is found; a player is shown by classname.
	if( point->s.type == ET_ITEM ) {
		const itemdef_t *item = GS_FindItemByClassname( classname );
		if( item )
			Say_Team_ItemName( item, buf, buflen, current_color );
		else
			Q_strncpyz( buf, classname, buflen );
		return;
	}
	Q_snprintfz( buf, buflen, "%s%s", classname, current_color );
}

static void Say_Team_Point_Location( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	Say_Team_LocationName( point_location, buf, buflen, current_color );
}

static void Say_Team_Pickup( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	const edict_t *pickup = who->r.client->teamState.last_pickup;
	const itemdef_t *item = pickup ? GS_FindItemByClassname( pickup->classname ) : nullptr;
	if( !item ) {
		buf[0] = 0;
		return;
	}
	Say_Team_ItemName( item, buf, buflen, current_color );
}

static void Say_Team_Pickup_Location( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	const edict_t *pickup = who->r.client->teamState.last_pickup;
	if( !pickup ) {
		buf[0] = 0;
		return;
	}
	// Uses where the entity is now, not a position saved at the pickup.
	Say_Team_LocationName( pickup->s.origin, buf, buflen, current_color );
}

static void Say_Team_Drop( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	const itemdef_t *item = who->r.client->teamState.last_drop_item;
	if( !item ) {
		buf[0] = 0;
		return;
	}
	Say_Team_ItemName( item, buf, buflen, current_color );
}

static void Say_Team_Drop_Location( edict_t *who, char *buf, size_t buflen, const char *current_color ) {
	// The drop location means something only once an item was dropped, so the item is tested
	// first.
	if( !who->r.client->teamState.last_drop_item ) {
		buf[0] = 0;
		return;
	}
	Say_Team_LocationName( who->r.client->teamState.last_drop_location, buf, buflen, current_color );
}

static void UpdatePoint( edict_t *who ) {
	vec3_t forward, eye;
	AngleVectors( who->r.client->ps.viewangles, forward, nullptr, nullptr );
	VectorCopy( who->s.origin, eye );
	eye[2] += who->viewHeight;

	// Largest allowed distance between the unit vectors of the view and of the direction to the
	// entity. 0.35 is an angle of about 20 degrees, and lower means closer to the crosshair.
	float best = 0.35f;
	point = nullptr;
	for( int i = 0; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || !e->s.modelindex || e == who )
			continue;
		if( e->s.type != ET_PLAYER && e->s.type != ET_ITEM )
			continue;
		vec3_t dir, diff;
		VectorSubtract( e->s.origin, eye, dir );
		VectorNormalize( dir );
		for( int k = 0; k < 3; k++ )
			diff[k] = fabsf( forward[k] - dir[k] );
		const float d = VectorLength( diff );
		// Tested before the traces, so entities further off the crosshair than the best so far
		// cost none of them.
		if( d >= best )
			continue;
		vec3_t absmins, absmaxs, corners[8];
		VectorAdd( e->s.origin, e->r.mins, absmins );
		VectorAdd( e->s.origin, e->r.maxs, absmaxs );
		BuildBoxPoints( corners, vec3_origin, absmins, absmaxs );
		// One corner with a clear line from the eye is enough. best shrinks only then, so a hidden
		// entity nearer the crosshair does not push out a visible one.
		for( const vec3_t &corner : corners ) {
			trace_t trace;
			G_Trace( &trace, eye, vec3_origin, vec3_origin, corner, who, MASK_OPAQUE );
			if( trace.fraction == 1.0f ) {
				point = e;
				best = d;
				break;
			}
		}
	}

	if( point ) {
		VectorCopy( point->s.origin, point_location );
		return;
	}
	vec3_t end;
	// With nothing aimed at, the location is the first opaque surface along the view, or the end
	// of the 8192 units.
	VectorMA( eye, 8192, forward, end );
	trace_t trace;
	G_Trace( &trace, eye, vec3_origin, vec3_origin, end, who, MASK_OPAQUE );
	VectorCopy( trace.endpos, point_location );
}

typedef void ( *say_team_token_f )( edict_t *who, char *buf, size_t buflen, const char *current_color );

// Letter case matters: 'x' is what the speaker points at, 'X' what he picked up. Null tells the
// caller that the letter is no token.
static say_team_token_f G_Say_Team_Token( char letter ) {
	switch( letter ) {
	case 'l': return Say_Team_Location;
	case 'a': return Say_Team_Armor;
	case 'h': return Say_Team_Health;
	case 'b': return Say_Team_Best_Weapons;
	case 'w': return Say_Team_Current_Weapon;
	case 'x': return Say_Team_Point;
	case 'y': return Say_Team_Point_Location;
	case 'X': return Say_Team_Pickup;
	case 'Y': return Say_Team_Pickup_Location;
	case 'd': return Say_Team_Drop;
	case 'D': return Say_Team_Drop_Location;
	default: return nullptr;
	}
}

// Appends text while the output stays below its bound; the bound keeps room for the end.
static void G_Say_Team_Append( char *out, size_t &len, const char *text, size_t textlen ) {
	// A piece that does not fit is dropped whole, so a colour code is never split. At length 250
	// two more characters fit and three do not; a shorter piece later on may still get in.
	if( len + textlen >= OUTPUT_MAX )
		return;
	memcpy( out + len, text, textlen );
	len += textlen;
	out[len] = 0;
}

void G_Say_Team( edict_t *who, const char *inmsg, bool checkflood ) {
	// Players in a game without teams, or with one player a side, have no one to address, so the
	// message goes out as ordinary chat.
	if( who->s.team != TEAM_SPECTATOR && ( !( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) ||
		gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] == 1 ) ) {
		Cmd_Say_f( who, false, true );
		return;
	}
	if( checkflood && CheckFlood( who, true ) )
		return;

	char msgbuf[256];
	Q_strncpyz( msgbuf, inmsg ? inmsg : "", sizeof( msgbuf ) );
	char *msg = msgbuf;
	if( msg[0] == '"' ) {
		const size_t len = strlen( msg );
		if( len >= 2 )
			msg[len - 1] = 0;
		msg++;
	}

	if( who->s.team == TEAM_SPECTATOR ) {
		if( checkflood && CheckFlood( who, false ) )
			return;
		// A spectator's text is sent as it stands, with its tokens not expanded.
		G_ChatMsg( nullptr, who, true, "%s", msg );
		return;
	}

	// Follows the colour codes in the message. Token writers append it, so in "^1hp %h now" the
	// word after the health is red again.
	char current_color[3] = S_COLOR_WHITE;
	UpdatePoint( who );

	char outmsg[256];
	size_t len = 0;
	outmsg[0] = 0;
	for( const char *p = msg; *p && len < OUTPUT_MAX; ) {
		// Requiring a second character keeps a trailing '%' an ordinary one; stepping over two
		// there would skip the terminator.
		if( *p == '%' && p[1] ) {
			const say_team_token_f token = G_Say_Team_Token( p[1] );
			if( token ) {
				char buf[TOKEN_SIZE];
				buf[0] = 0;
				token( who, buf, sizeof( buf ), current_color );
				G_Say_Team_Append( outmsg, len, buf, strlen( buf ) );
			} else if( p[1] == '%' ) {
				G_Say_Team_Append( outmsg, len, "%", 1 );
			} else {
				// An unknown token stays in the text with its percent sign.
				G_Say_Team_Append( outmsg, len, p, 2 );
			}
			p += 2;
		} else if( *p == '^' && p[1] ) {
			current_color[0] = p[0];
			current_color[1] = p[1];
			current_color[2] = 0;
			G_Say_Team_Append( outmsg, len, p, 2 );
			p += 2;
		} else {
			G_Say_Team_Append( outmsg, len, p, 1 );
			p++;
		}
	}

	// The text is passed as an argument and not as the format, since it may still contain percent
	// signs.
	G_ChatMsg( nullptr, who, true, "%s", outmsg );
}
