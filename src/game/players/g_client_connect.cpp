// A client's connection as the game sees it: admission or refusal, the validated fields of its
// userinfo, its name, clan, model and skin, the player-info configstring, entering and leaving.
#include "game/g_traps.h"
#include "gameshared/q_parse.h"

// Matched against the start of the colourless name, ignoring case, so "Console7" is refused just
// as "console" is. G_SetName turns such a name into "Player".
static const char *const invalid_prefixes[] = { "console", "[team]", "[spec]", "[bot]", "[coach]", "[tv]" };
// Compared as prefixes too: a clan of "Botany" begins with "bot" and is emptied by G_SetClan.
static const char *const invalid_values[] = { "console", "spec", "bot", "coach", "tv" };
static constexpr int COLOR_START_WHITE = 7;
static constexpr int DROP_TYPE_GENERAL = 0;

// The client being admitted: a drop asked for during its connection becomes the refusal.
static edict_t *g_connecting;
// Holds the caller's pointer and no copy. The texts handed to G_DropClientNow are string literals,
// so the pointer is still good when ClientConnect reads it; a text built in a temporary buffer
// would not be.
static const char *g_connectRefusal;
// The client being dropped or disconnected: further drops of it are not asked of the engine.
static edict_t *g_dropping;

static bool G_IsFakeClient( const edict_t *ent ) {
	return ( ent->r.svflags & SVF_FAKECLIENT ) != 0;
}

// Asks the engine to drop the client; the caller stops working on it whatever happens.
static void G_DropClientNow( edict_t *ent, const char *message ) {
	if( ent == g_connecting ) {
		g_connectRefusal = message;
		return;
	}
	// ClientDisconnect runs a ghost respawn, which validates the userinfo again; a second failure
	// there ends here without another request to the engine.
	if( ent == g_dropping )
		return;
	// Keeping the outer value lets drops nest: if dropping one client leads to dropping another,
	// the first one's guard comes back afterwards instead of being cleared.
	edict_t *const outer = g_dropping;
	g_dropping = ent;
	trap_DropClient( ent, DROP_TYPE_GENERAL, message );
	g_dropping = outer;
}

// Writes the three keys the engine sends back to a refused client. A buffer too full or too
// broken to take them holds nothing worth keeping of the refused client, so it starts over.
static bool G_RefuseConnection( char *userinfo, int type, const char *message ) {
	const char *typeText = va( "%i", type );
	// The chain stops at the first key that does not fit, so some keys may already be in place;
	// the fallback empties the buffer and writes all three again.
	if( !Info_SetValueForKey( userinfo, "rejtype", typeText ) || !Info_SetValueForKey( userinfo, "rejflag", "0" ) ||
		!Info_SetValueForKey( userinfo, "rejmsg", message ) ) {
		userinfo[0] = 0;
		Info_SetValueForKey( userinfo, "rejtype", typeText );
		Info_SetValueForKey( userinfo, "rejflag", "0" );
		Info_SetValueForKey( userinfo, "rejmsg", message );
	}
	// The constant false lets ClientConnect refuse and return in one statement.
	return false;
}

// Compacts the string in place: the write pointer can never pass the read pointer, so no second
// buffer is needed. Bytes from 127 up are dropped, so "a", 0xC3, 0xA9, "b" becomes "ab"; control
// characters below 32 stay.
void strip_highchars( char *in ) {
	char *out = in;
	for( ; *in; in++ ) {
		// Without the cast, a signed char would make high bytes negative, and they would pass the
		// test.
		if( (unsigned char)*in < 127 )
			*out++ = *in;
	}
	*out = 0;
}

// The colourless copy of the last user string, kept between calls and grown as needed.
static char *g_colorless;
// Allocated bytes, terminator included. Zero goes with a null buffer, so the first
// G_SanitizeUserString call allocates, as even an empty text needs 1 byte.
static size_t g_colorlessSize;

// Resetting both fields together lets this run twice in a row, and lets G_SanitizeUserString
// allocate afresh afterwards.
void G_FreeUserStringBuffer( void ) {
	if( g_colorless )
		trap_MemFree( g_colorless, __FILE__, __LINE__ );
	g_colorless = nullptr;
	g_colorlessSize = 0;
}

// Cleans the string in place and returns how many visible characters remain, colour codes and
// spaces not counted. Callers take 0 as "nothing usable". `size` is the full size of the caller's
// buffer.
int G_SanitizeUserString( char *string, size_t size ) {
	strip_highchars( string );
	char copy[MAX_INFO_STRING];
	Q_strncpyz( copy, string, sizeof( copy ) );
	// Reads from the copy because the result is written over `string`. No printable limit is
	// applied at this stage; G_SetName and G_SetClan shorten the text later with their own limits.
	COM_SanitizeColorString( copy, string, (int)size, -1, COLOR_START_WHITE );
	Q_trim( string );

	const char *text = COM_RemoveColorTokensExt( string, false );
	const size_t len = strlen( text );
	// The buffer only grows here. A text of 5 characters needs 6 bytes, so a 4-byte buffer is
	// replaced and an 8-byte one reused. The old content need not be carried over, since it is
	// overwritten at once.
	if( len + 1 > g_colorlessSize ) {
		G_FreeUserStringBuffer();
		g_colorlessSize = len + 1;
		g_colorless = (char *)trap_MemAlloc( g_colorlessSize, __FILE__, __LINE__ );
	}
	memcpy( g_colorless, text, len + 1 );

	int visible = 0;
	for( const char *p = g_colorless; *p; p++ ) {
		// "a b" counts as 2, and a text made of nothing but spaces or control characters counts as
		// 0.
		if( (unsigned char)*p > 32 && (unsigned char)*p != 127 )
			visible++;
	}
	return visible;
}

// The compared length is that of the list entry, so a longer text can match but a shorter one
// cannot. An empty entry in a list would match every text.
static bool G_StartsWithAny( const char *text, const char *const *list, size_t count ) {
	for( size_t i = 0; i < count; i++ ) {
		if( !strncasecmp( text, list[i], strlen( list[i] ) ) )
			return true;
	}
	return false;
}

// Putting the result in the caller's own buffer lets G_NameTaken hold two colourless names side by
// side.
static void G_ColorlessCopy( const char *in, char *out, size_t size ) {
	Q_strncpyz( out, COM_RemoveColorTokensExt( in, false ), size );
}

// Another player in use whose colourless name equals the candidate's, ignoring case.
static bool G_NameTaken( const edict_t *ent, const char *candidate ) {
	char wanted[MAX_NAME_BYTES], other[MAX_NAME_BYTES];
	G_ColorlessCopy( candidate, wanted, sizeof( wanted ) );
	for( int i = 0; i < gs.maxclients; i++ ) {
		const edict_t *e = PLAYERENT( i );
		// Skipping the player itself lets it keep its name when its userinfo is processed again;
		// otherwise it would clash with itself and gain a suffix.
		if( e == ent || !e->r.inuse || !e->r.client )
			continue;
		G_ColorlessCopy( e->r.client->connState.name, other, sizeof( other ) );
		if( !strcasecmp( other, wanted ) )
			return true;
	}
	return false;
}

// Shortens a name to at most `printable` characters with the sanitizer, so the cut falls at a
// character boundary and outside colour codes.
static void G_ShortenName( char *name, int printable ) {
	char copy[MAX_NAME_CHARS];
	Q_strncpyz( copy, name, sizeof( copy ) );
	// The limit less a suffix can fall below zero; it is raised to 0 so that it is not mistaken
	// for the -1 that G_SanitizeUserString passes for "no limit".
	COM_SanitizeColorString( copy, name, MAX_NAME_CHARS, printable < 0 ? 0 : printable, COLOR_START_WHITE );
}

// Settles the name in a fixed order: clean, refuse reserved prefixes, shorten, make unique, store.
// The result may therefore differ from the request, and G_ClientUserinfoChanged writes it back to
// the userinfo. A null or invisible name becomes "Player", which then goes through the same
// uniqueness search.
void G_SetName( edict_t *ent, const char *original_name ) {
	if( !ent || !ent->r.client )
		return;
	char name[MAX_NAME_CHARS];
	Q_strncpyz( name, original_name ? original_name : "", sizeof( name ) );
	if( !G_SanitizeUserString( name, sizeof( name ) ) )
		Q_strncpyz( name, "Player", sizeof( name ) );
	// The test sees the name without colours, so a colour code inside "[team]" does not hide it.
	// Fake clients are exempt and may carry such a prefix.
	if( !G_IsFakeClient( ent ) &&
		G_StartsWithAny( COM_RemoveColorTokensExt( name, false ), invalid_prefixes, std::size( invalid_prefixes ) ) )
		Q_strncpyz( name, "Player", sizeof( name ) );

	const int limit = ent->r.client->connState.tv ? MAX_NAME_PRINTABLE_TV : MAX_NAME_PRINTABLE;
	G_ShortenName( name, limit );

	char suffix[16] = "";
	for( int t = 1; t < 257 && G_NameTaken( ent, name ); t++ ) {
		// From the second try on, the previous suffix is cut off by its length before the next is
		// added, so "Ann" with (1) becomes "Ann" with (2) and not "Ann" with (1)(2). This relies
		// on the earlier suffix having been appended whole.
		if( t > 1 ) {
			const size_t len = strlen( name ), cut = strlen( suffix );
			name[len >= cut ? len - cut : 0] = 0;
		}
		Q_snprintfz( suffix, sizeof( suffix ), "%s(%i)", S_COLOR_WHITE, t );
		const int suffixLen = (int)strlen( suffix );
		// suffixLen counts the bytes of the colour code as well, so slightly more room is reserved
		// than is visible. Were the limit 20 and the suffix 5 bytes, a name of 16 visible
		// characters would be cut to 15.
		if( suffixLen + (int)strlen( COM_RemoveColorTokensExt( name, false ) ) > limit )
			G_ShortenName( name, limit - suffixLen );
		// the whole suffix must fit, or the name would end in a broken colour code
		for( int printable = limit - suffixLen; strlen( name ) + suffixLen >= sizeof( name ) && printable > 0; printable-- )
			G_ShortenName( name, printable );
		Q_strncatz( name, suffix, sizeof( name ) );
	}

	Q_strncpyz( ent->r.client->connState.name, name, sizeof( ent->r.client->connState.name ) );
}

void G_SetClan( edict_t *ent, const char *original_clan ) {
	if( !ent || !ent->r.client )
		return;
	const bool fake = G_IsFakeClient( ent );
	char clan[MAX_CLAN_BYTES];
	// A fake client gets the clan "BOT" whatever it asked for. That text would fail the
	// invalid_values test below, which is why that test leaves fake clients out.
	Q_strncpyz( clan, fake ? "BOT" : ( original_clan ? original_clan : "" ), sizeof( clan ) );
	COM_Compress( clan );
	if( !G_SanitizeUserString( clan, sizeof( clan ) ) )
		clan[0] = 0;
	if( !fake && G_StartsWithAny( COM_RemoveColorTokensExt( clan, false ), invalid_values, std::size( invalid_values ) ) )
		clan[0] = 0;
	// Runs after the sanitizer has trimmed the ends, so only inner spaces turn into underscores.
	Q_chrreplace( clan, ' ', '_' );
	// Leading ampersands are removed: "&&abc" gives skip 2, and the 4 bytes of "abc" with its
	// terminator move to the front. The ranges overlap, hence memmove. A clan of ampersands alone
	// ends up empty.
	size_t skip = 0;
	while( clan[skip] == '&' )
		skip++;
	memmove( clan, clan + skip, strlen( clan + skip ) + 1 );

	// This second pass is the one that applies the clan's printable limit, and it writes the
	// result straight into the client's record.
	COM_SanitizeColorString( va( "%s", clan ), ent->r.client->connState.clan, MAX_CLAN_BYTES, MAX_CLAN_PRINTABLE,
		COLOR_START_WHITE );
}

// The name becomes a single directory or file part of a path under models/players, so a slash is
// refused even in an otherwise valid relative path.
static bool G_UsableModelName( const char *name ) {
	return name && name[0] && COM_ValidateRelativeFilename( name ) && !strchr( name, '/' );
}

// Picks model and skin separately, then requires both. The team's skin wins over the user's, while
// the model is the user's choice on a team as well.
void G_Client_AssignTeamSkin( edict_t *ent, char *userinfo ) {
	char skin[MAX_INFO_VALUE] = "", model[MAX_INFO_VALUE] = "";
	const char *teamSkin = GS_TeamSkinName( ent->s.team );
	if( teamSkin ) {
		Q_strncpyz( skin, teamSkin, sizeof( skin ) );
	} else {
		const char *userSkin = Info_ValueForKey( userinfo, "skin" );
		// The word is refused anywhere in the skin name, not just as the whole name.
		if( G_UsableModelName( userSkin ) && !strstr( userSkin, "invisibility" ) )
			Q_strncpyz( skin, userSkin, sizeof( skin ) );
	}
	const char *userModel = Info_ValueForKey( userinfo, "model" );
	if( G_UsableModelName( userModel ) )
		Q_strncpyz( model, userModel, sizeof( model ) );

	char modelPath[MAX_QPATH], skinPath[MAX_QPATH];
	// One missing half discards the other: a valid model without a usable skin still gives the
	// default pair, so a model is not combined with a skin it was not asked to wear.
	if( !skin[0] || !model[0] ) {
		Q_snprintfz( modelPath, sizeof( modelPath ), "$models/players/%s", "zoruda" );
		Q_snprintfz( skinPath, sizeof( skinPath ), "models/players/%s/%s", "zoruda", "default" );
	} else {
		Q_snprintfz( modelPath, sizeof( modelPath ), "$models/players/%s", model );
		Q_snprintfz( skinPath, sizeof( skinPath ), "models/players/%s/%s", model, skin );
	}
	// A dead entity keeps the model index it has; only its skin is refreshed.
	if( !ent->deadflag )
		ent->s.modelindex = trap_ModelIndex( modelPath );
	ent->s.skinNum = trap_SkinIndex( skinPath );
}

// Publishes what the client's record holds, so it must run after the fields have been updated. The
// userinfo itself is not read here.
void G_UpdatePlayerInfoString( int playerNum ) {
	assert( playerNum >= 0 && playerNum < gs.maxclients );
	const game_client_t *client = &game.clients[playerNum];
	char info[MAX_INFO_STRING] = "";
	Info_SetValueForKey( info, "name", client->connState.name );
	Info_SetValueForKey( info, "hand", va( "%i", client->connState.hand ) );
	Info_SetValueForKey( info, "fov", va( "%i %i", client->connState.fov, client->connState.zoomFov ) );
	Info_SetValueForKey( info, "color",
		va( "%i %i %i", client->connState.color[0], client->connState.color[1], client->connState.color[2] ) );
	// Cuts the text to what a configstring can hold. The write stays inside the buffer only while
	// MAX_INFO_STRING is at least MAX_CONFIGSTRING_CHARS.
	info[MAX_CONFIGSTRING_CHARS - 1] = 0;
	trap_ConfigString( CS_PLAYERINFOS + playerNum, info );
}

// The stamp lives in levelState, so ClientBegin has to set it again after wiping that block.
void G_Client_UpdateActivity( game_client_t *client ) {
	if( client )
		client->levelState.lastActivity = level.time;
}

void G_ClientClearStats( edict_t *ent ) {
	if( ent && ent->r.client )
		memset( &ent->r.client->levelState.stats, 0, sizeof( ent->r.client->levelState.stats ) );
}

// The number a userinfo key reads as; `fallback` when the key is absent.
static int G_UserinfoInt( const char *userinfo, const char *key, int fallback ) {
	const char *value = Info_ValueForKey( userinfo, key );
	return value ? atoi( value ) : fallback;
}

static void G_ApplyColor( game_client_t *client, const char *userinfo ) {
	const int rgb = COM_ReadColorRGBString( Info_ValueForKey( userinfo, "color" ) );
	// -1 marks a colour that could not be read and gives white; a readable one passes through
	// COM_ValidatePlayerColor first.
	const int color = rgb == -1 ? COLOR_RGB( 255, 255, 255 ) : COM_ValidatePlayerColor( rgb );
	client->connState.color[0] = (uint8_t)COLOR_R( color );
	client->connState.color[1] = (uint8_t)COLOR_G( color );
	client->connState.color[2] = (uint8_t)COLOR_B( color );
	client->connState.color[3] = 255;
}

// Before the client has spawned, a new style applies at once. Afterwards it is only latched, and a
// helper entity puts it into force ten seconds later. Equal values in movestyle and
// movestyleLatched mean that no change is pending.
static void G_ApplyMovestyle( edict_t *ent, const char *userinfo ) {
	game_client_t *client = ent->r.client;
	const char *value = Info_ValueForKey( userinfo, "cg_oldMovement" );
	if( !value )
		return;
	const int style = std::max( atoi( value ), 0 );
	if( trap_GetClientState( PLAYERNUM( ent ) ) < CS_SPAWNED ) {
		if( style != client->connState.movestyle )
			client->connState.movestyle = client->connState.movestyleLatched = style;
		return;
	}
	if( client->connState.movestyleLatched != client->connState.movestyle ) {
		G_PrintMsg( ent, "A movement style change is already in progress. Please wait.\n" );
		return;
	}
	if( style == client->connState.movestyle )
		return;
	// With style 0 in force and 1 requested, the latch holds 1 while movestyle stays 0, and this
	// difference blocks further requests until think_MoveTypeSwitcher makes the two equal.
	client->connState.movestyleLatched = style;
	edict_t *switcher = G_Spawn();
	switcher->think = think_MoveTypeSwitcher;
	switcher->nextThink = level.time + 10000;
	switcher->s.ownerNum = ENTNUM( ent );
	G_PrintMsg( ent, "Movement style will change in 10 seconds.\n" );
}

// ClientConnect and G_GhostClient leave an entity in this state. A player just respawned has no
// model yet either, but it is already solid, so it does not count as a ghost and gets its skin.
static bool G_IsGhost( const edict_t *ent ) {
	return !ent->s.modelindex && !ent->r.solid;
}

static void G_ApplySettings( edict_t *ent, const char *userinfo ) {
	game_client_t *client = ent->r.client;
	int16_t *features = &client->ps.pmove.stats[PM_STAT_FEATURES];

	// Ghosts, and players on a server where bunny hopping is off, keep the feature bits that
	// G_ClientRespawn gave them.
	if( !G_IsGhost( ent ) && G_AllowBunny() ) {
		if( client->connState.movestyle == 1 )
			*features &= ~PMFEAT_FWDBUNNY;
		else
			*features |= PMFEAT_FWDBUNNY;
	}

	// The key is phrased as a negative: "0" turns continuous jumping on and "1" turns it off. An
	// absent or empty value leaves the bit as it is.
	const char *noAutohop = Info_ValueForKey( userinfo, "cg_noAutohop" );
	if( noAutohop && noAutohop[0] ) {
		if( atoi( noAutohop ) == 0 )
			*features |= PMFEAT_CONTINOUSJUMP;
		else
			*features &= ~PMFEAT_CONTINOUSJUMP;
	}

	// An absent key gives 100, but text that is not a number reads as 0 and is raised to 60; "200"
	// is lowered to 140.
	client->connState.fov = std::clamp( G_UserinfoInt( userinfo, "fov", 100 ), 60, 140 );
	client->connState.zoomFov = std::clamp( G_UserinfoInt( userinfo, "zoomfov", 30 ), 3, 60 );
	client->connState.mmSession = G_UserinfoInt( userinfo, "cl_mm_session", 0 );
}

// Validates and applies a userinfo, editing it in place: the password goes and the final name is
// written in. False means a drop was requested, and the caller must stop using the client, whose
// record may have been wiped.
bool G_ClientUserinfoChanged( edict_t *ent, char *userinfo ) {
	assert( ent && ent->r.client && userinfo );
	game_client_t *client = ent->r.client;

	if( !Info_Validate( userinfo ) ) {
		G_DropClientNow( ent, "Error: Invalid userinfo" );
		return false;
	}
	const char *ip = Info_ValueForKey( userinfo, "ip" );
	if( !ip ) {
		G_DropClientNow( ent, "Error: Server didn't provide client IP" );
		return false;
	}
	Q_strncpyz( client->connState.ip, ip, sizeof( client->connState.ip ) );
	const char *socket = Info_ValueForKey( userinfo, "socket" );
	if( !socket ) {
		G_DropClientNow( ent, "Error: Server didn't provide client socket" );
		return false;
	}
	Q_strncpyz( client->connState.socket, socket, sizeof( client->connState.socket ) );
	// the join password is checked once, at connection, and never kept
	Info_RemoveKey( userinfo, "password" );

	G_ApplyColor( client, userinfo );

	char oldname[MAX_NAME_BYTES];
	Q_strncpyz( oldname, client->connState.name, sizeof( oldname ) );
	G_SetName( ent, Info_ValueForKey( userinfo, "name" ) );
	// A new connection has an empty old name and is not announced as a rename, nor is a change of
	// case alone. CheckFlood comes last so that it is consulted only for a rename that would
	// otherwise be announced.
	if( oldname[0] && strcasecmp( oldname, client->connState.name ) && !client->connState.tv && !CheckFlood( ent, false ) )
		G_PrintMsg( nullptr, "%s%s is now known as %s%s\n", oldname, S_COLOR_WHITE, client->connState.name, S_COLOR_WHITE );
	if( !Info_SetValueForKey( userinfo, "name", client->connState.name ) ) {
		G_DropClientNow( ent, "Error: Couldn't set userinfo (name)" );
		return false;
	}

	G_SetClan( ent, Info_ValueForKey( userinfo, "clan" ) );

	const char *hand = Info_ValueForKey( userinfo, "hand" );
	// Without the key the value is 2; a negative number becomes 0.
	client->connState.hand = hand ? std::max( atoi( hand ), 0 ) : 2;

	const char *handicap = Info_ValueForKey( userinfo, "handicap" );
	// An absent key keeps the current handicap, while a value out of range, such as 91, resets it
	// to 0.
	if( handicap ) {
		const int value = atoi( handicap );
		if( value < 0 || value > 90 ) {
			G_PrintMsg( ent, "Handicap must be defined in the [0-90] range.\n" );
			client->connState.handicap = 0;
		} else {
			client->connState.handicap = value;
		}
	}

	// The movement style goes first because G_ApplySettings derives the forward-bunny bit from the
	// style now in force.
	G_ApplyMovestyle( ent, userinfo );
	G_ApplySettings( ent, userinfo );

	if( !G_IsGhost( ent ) && trap_GetClientState( PLAYERNUM( ent ) ) == CS_SPAWNED )
		G_Client_AssignTeamSkin( ent, userinfo );

	// G_ClientRespawn and think_MoveTypeSwitcher pass the client's own stored userinfo, which must
	// not be copied onto itself.
	if( userinfo != client->connState.userinfo )
		Q_strncpyz( client->connState.userinfo, userinfo, sizeof( client->connState.userinfo ) );
	G_UpdatePlayerInfoString( PLAYERNUM( ent ) );
	G_Gametype_ScoreEvent( client, "userinfochanged", oldname );
	return true;
}

void ClientUserinfoChanged( edict_t *ent, char *userinfo ) {
	G_ClientUserinfoChanged( ent, userinfo );
}

// Runs once, ten seconds after the request. The owner is looked up again by number, since the
// player may have left meanwhile, and the helper frees itself in either case.
void think_MoveTypeSwitcher( edict_t *self ) {
	const int owner = self->s.ownerNum;
	if( owner >= 1 && owner <= gs.maxclients && game.edicts[owner].r.client ) {
		edict_t *ent = &game.edicts[owner];
		game_client_t *client = ent->r.client;
		// Must precede the userinfo pass: that pass would otherwise still see a pending change,
		// and would set the movement features from the old style.
		client->connState.movestyle = client->connState.movestyleLatched;
		if( G_ClientUserinfoChanged( ent, client->connState.userinfo ) )
			G_PrintMsg( ent, "Your movement style has been updated to %i\n", client->connState.movestyle );
	}
	G_FreeEdict( self );
}

// A refused client leaves nothing behind: its slot is as before the attempt.
static void G_ClearClientSlot( edict_t *ent ) {
	const int playerNum = PLAYERNUM( ent );
	game_client_t *client = &game.clients[playerNum];
	ent->r.inuse = 0;
	ent->r.svflags = SVF_NOCLIENT;
	// The wipe also clears the player number, which belongs to the slot and not to the client, so
	// it is put back.
	memset( client, 0, sizeof( *client ) );
	client->ps.playerNum = playerNum;
	trap_ConfigString( CS_PLAYERINFOS + playerNum, "" );
	GClip_UnlinkEntity( ent );
}

// Returns true when the client is admitted; on false, the userinfo carries the reason. The early
// checks refuse before the slot is touched, and a later failure has to clear it. Type 1 goes with
// the two password refusals, type 0 with the others.
bool ClientConnect( edict_t *ent, char *userinfo, bool fakeClient, bool tvClient ) {
	assert( ent && userinfo );

	if( !Info_Validate( userinfo ) )
		return G_RefuseConnection( userinfo, 0, "Invalid userinfo" );
	const char *ip = Info_ValueForKey( userinfo, "ip" );
	if( !ip )
		return G_RefuseConnection( userinfo, 0, "Error: Server didn't provide client IP" );
	if( !Info_ValueForKey( userinfo, "socket" ) )
		return G_RefuseConnection( userinfo, 0, "Error: Server didn't provide client socket" );
	if( SV_FilterPacket( ip ) )
		return G_RefuseConnection( userinfo, 0, "You're banned from this server" );
	// An empty password cvar turns the check off, and fake clients are not asked for one.
	if( !fakeClient && password->string[0] ) {
		const char *given = Info_ValueForKey( userinfo, "password" );
		if( !given || !given[0] )
			return G_RefuseConnection( userinfo, 1, "Password required" );
		if( strcmp( given, password->string ) )
			return G_RefuseConnection( userinfo, 1, "Incorrect password" );
	}
	Info_RemoveKey( userinfo, "password" );

	const int playerNum = PLAYERNUM( ent );
	game_client_t *client = &game.clients[playerNum];
	G_InitEdict( ent );
	// No model and not solid is what G_IsGhost tests for, so the userinfo pass below leaves the
	// skin and the bunny bit alone.
	ent->s.modelindex = 0;
	ent->r.solid = SOLID_NOT;
	ent->r.client = client;
	ent->r.svflags = SVF_NOCLIENT | ( fakeClient ? (int)SVF_FAKECLIENT : 0 );
	// This also empties the stored name, which keeps G_ClientUserinfoChanged from announcing the
	// first name as a rename.
	memset( client, 0, sizeof( *client ) );
	client->ps.playerNum = playerNum;
	client->connState.connecting = true;
	client->connState.tv = tvClient;
	client->connState.team = TEAM_SPECTATOR;
	G_Client_UpdateActivity( client );

	edict_t *const outer = g_connecting;
	// Set around this one call only, so that a failure inside it is recorded for the refusal
	// instead of reaching the engine as a drop.
	g_connecting = ent;
	g_connectRefusal = nullptr;
	const bool kept = G_ClientUserinfoChanged( ent, userinfo );
	g_connecting = outer;
	if( !kept ) {
		const char *reason = g_connectRefusal ? g_connectRefusal : "Invalid userinfo";
		G_ClearClientSlot( ent );
		return G_RefuseConnection( userinfo, 0, reason );
	}

	char message[1024];
	Q_snprintfz( message, sizeof( message ), "%s%s connected", client->connState.name, S_COLOR_WHITE );
	G_PrintMsg( nullptr, "%s\n", message );
	// The address goes to the console line alone; the message to the players leaves it out.
	G_Printf( "%s%s connected from %s\n", client->connState.name, S_COLOR_WHITE, client->connState.ip );

	G_Gametype_ScoreEvent( client, "connect", nullptr );
	return true;
}

void ClientBegin( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	// G_ClientPlaceAtSpawnPoint subtracts the angles of the last command, so stale ones would
	// enter the view offset of the first spawn.
	memset( &client->connState.ucmd, 0, sizeof( client->connState.ucmd ) );
	memset( &client->levelState, 0, sizeof( client->levelState ) );
	client->levelState.enterTime = level.time;
	G_Client_UpdateActivity( client );

	// a map change keeps the connection, and a player of the last map stays in the match
	G_Teams_NoteReturnTeam( client );
	// Must follow G_Teams_NoteReturnTeam, as it overwrites the team the client held on the last
	// map.
	client->connState.team = TEAM_SPECTATOR;
	G_ClientRespawn( ent, true );
	if( !ent->r.inuse || ent->r.client != client )
		return;   // dropped while respawning
	ent->moveType = MOVETYPE_NOCLIP;

	G_UpdatePlayerMatchMsg( ent );
	G_PrintMsg( nullptr, "%s%s entered the game\n", client->connState.name, S_COLOR_WHITE );

	// G_ClientRespawn has just counted the spectator spawn above; the count restarts so that it is
	// left out.
	client->levelState.respawnCount = 0;
	client->connState.connecting = false;
	const unsigned int realtime = (unsigned int)game.realtime;
	// Rounds up to the next multiple of the interval, strictly after now. With an interval of
	// 1000, a time of 2300 gives 3000, and 3000 gives 4000.
	client->levelState.scoreboardTime = realtime + SCOREBOARD_INTERVAL - realtime % SCOREBOARD_INTERVAL;

	AI_EnemyAdded( ent );
	G_ClientEndSnapFrame( ent );
	G_Gametype_ScoreEvent( client, "enterGame", nullptr );
}

bool ClientMultiviewChanged( edict_t *ent, bool multiview ) {
	ent->r.client->connState.multiview = multiview;
	return true;
}

void ClientDisconnect( edict_t *ent, const char *reason ) {
	// G_ClearClientSlot resets inuse, so a second disconnect of the same client ends here.
	if( !ent || !ent->r.client || !ent->r.inuse )
		return;
	game_client_t *client = ent->r.client;
	const int matchState = gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];

	// The report is taken before the team changes to spectator and the record is wiped. A race
	// reports whoever leaves; other modes report only non-spectators during play time.
	if( ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_RACE ) ||
		( client->connState.team != TEAM_SPECTATOR && matchState == MATCH_STATE_PLAYTIME ) )
		G_AddPlayerReport( ent, false );
	for( int team = TEAM_PLAYERS; team < GS_MAX_TEAMS; team++ )
		G_Teams_UnInvitePlayer( team, ent );

	if( reason )
		G_PrintMsg( nullptr, "%s%s disconnected (%s%s)\n", client->connState.name, S_COLOR_WHITE, reason, S_COLOR_WHITE );
	else
		G_PrintMsg( nullptr, "%s%s disconnected\n", client->connState.name, S_COLOR_WHITE );

	if( ent->s.team > TEAM_SPECTATOR )
		G_TeleportEffect( ent, false );

	edict_t *const outer = g_dropping;
	g_dropping = ent;   // the ghost respawn below must not ask for another drop
	client->connState.team = TEAM_SPECTATOR;
	G_ClientRespawn( ent, true );
	ent->moveType = MOVETYPE_NOCLIP;
	g_dropping = outer;
	// The script event, like the messages above, still needs the client's record, so the slot is
	// cleared only after it.
	G_Gametype_ScoreEvent( client, "disconnect", nullptr );
	G_FreeAI( ent );
	AI_EnemyRemoved( ent );

	G_ClearClientSlot( ent );
	// Comes last, when the slot is no longer in use, so the check sees the remaining players.
	G_Match_CheckReadys();
}
