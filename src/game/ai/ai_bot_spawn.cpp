// Bots join as fake clients with a generated character, a personality and a skill; the
// deathmatch class's start values; what a bot resets at every respawn; removing bots.
#include "game/ai/ai_local.h"

#include "gameshared/q_info.h"

// turn speed, reaction, combat time, turn acceleration, offensiveness, campiness, firerate,
// armour weight, spare, weapon affinities (index 0 unused)
const bot_personality_t bot_personalities[BOT_PERSONALITIES] = {
	{ "balanced", 750, 600, 800, 95, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
	{ "sprinter", 950, 700, 600, 95, 1.2f, 4.0f, 0.6f, 1.0f, 1.0f, { 1, 1, 1, 1.4f, 1, 1, 1.4f, 1, 1, 1 } },
	{ "bombardier", 800, 500, 1200, 100, 0.7f, 4.0f, 0.4f, 1.0f, 1.0f, { 1, 1, 1.2f, 2.0f, 1, 1, 1.2f, 1.6f, 1.2f, 1 } },
	{ "turtle", 600, 600, 300, 90, 0.8f, 4.0f, 1.0f, 1.2f, 1.2f, { 1, 1, 1.2f, 1.6f, 1, 1, 1.2f, 1.2f, 1.2f, 1 } },
	{ "sniper", 700, 500, 800, 95, 0.9f, 0.1f, 0.5f, 1.0f, 1.0f, { 1, 1, 1, 1.2f, 1, 1, 1, 1.2f, 1.6f, 1 } },
	{ "lobber", 650, 800, 700, 90, 0.8f, 0.1f, 1.2f, 1.0f, 1.0f, { 1, 1, 1, 1.2f, 1.2f, 1, 1, 1, 1, 1 } },
	{ "dancer", 750, 650, 800, 110, 0.9f, 2.5f, 0.1f, 1.0f, 1.0f, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
	{ "rocketeer", 650, 500, 600, 90, 1.1f, 1.5f, 1.0f, 1.0f, 1.1f, { 1, 1, 1, 1.2f, 1.6f, 1.2f, 1, 1.2f, 1, 1 } },
	{ "brawler", 700, 800, 600, 115, 1.3f, 1.5f, 1.0f, 1.0f, 1.0f, { 1, 1, 1, 1, 1, 1.6f, 1, 1, 1, 1 } },
	{ "hunter", 600, 500, 600, 85, 1.2f, 1.5f, 0.6f, 1.0f, 1.0f, { 1, 1, 1, 1, 1.2f, 1, 1, 1, 1.6f, 1 } },
	{ "wanderer", 900, 800, 1300, 110, 0.8f, 2.0f, 1.0f, 0.9f, 0.9f, { 1, 1, 1, 1.6f, 1, 1.2f, 1.2f, 1.2f, 1, 1 } },
	{ "plasmid", 650, 500, 400, 95, 0.8f, 2.0f, 0.7f, 1.0f, 1.0f, { 1, 1, 1, 1, 1.2f, 1.6f, 1, 1, 1, 1 } },
	{ "duelist", 800, 400, 200, 90, 1.2f, 1.0f, 1.0f, 1.0f, 1.0f, { 1, 1, 1, 1.2f, 1.2f, 1.2f, 1, 1.6f, 1.6f, 1 } },
};

// Entry c belongs with entry c of LocalBotNames. Each string must have the form model/skin,
// because BOT_GetUnusedSkin splits it at the slash without testing that there is one, and the
// model part has to fit 64 bytes with its terminator.
const char *const LocalBotSkins[] = {
	"zoruda/default", "zoruda/default2", "zoruda/default3", "zoruda/default4", "zoruda/default5",
	"monada/default", "monada/default1", "monada/default2", "monada/default3", "monada/default4",
	"silverclaw/default", "silverclaw/default1", "silverclaw/default2", "silverclaw/default3", "silverclaw/default4",
	"padpork/default", "padpork/default1", "padpork/default2", "padpork/default3", "padpork/default4",
	"bobot/default", "bobot/default1", "bobot/default2", "bobot/default3", "bobot/default4",
	nullptr,
};

// Parallel to the skins: index 7 pairs "Dusk" with "monada/default2". A name longer than 31 bytes
// would be cut when it is handed out.
const char *const LocalBotNames[] = {
	"Vex", "Morrow", "Quill", "Tarn", "Ixa",
	"Brine", "Cobalt", "Dusk", "Ember", "Fen",
	"Gale", "Harrow", "Iris", "Jolt", "Kestrel",
	"Lumen", "Mire", "Nox", "Onyx", "Pike",
	"Rook", "Sable", "Thistle", "Umber", "Wisp",
	nullptr,
};
// The number of entries in both tables without the closing nullptr. The loops below run to this
// count and not to the terminator, so a new character needs an entry in both tables and a higher
// count here.
static constexpr int kBotCharacters = 25;

// Zero asks for a random row; other values wrap around the table. BOT_PERSONALITIES itself gives
// row 0, and -1 gives the last row.
int BOT_PersonalityIndex( int wanted ) {
	if( wanted ) {
		// a negative setting counts from the end of the table
		const int idx = wanted % BOT_PERSONALITIES;
		return idx < 0 ? idx + BOT_PERSONALITIES : idx;
	}
	// The modulo keeps the index inside the table even if the draw comes out at its upper limit.
	return (int)AI_Random( BOT_PERSONALITIES ) % BOT_PERSONALITIES;
}

static bool BOT_IsFakeBot( const edict_t *e ) {
	return e->r.inuse && e->ai.type == AI_TYPE_BOT && ( e->r.svflags & SVF_FAKECLIENT );
}

// Marks the characters worn by fake clients, then draws one of the rest. Returns false with the
// outputs unwritten when none is free. The caller must supply at least 512 bytes for the model,
// 512 for the skin and 32 for the name, since those sizes are fixed in the copies below.
bool BOT_GetUnusedSkin( char *bot_model, char *bot_skin, char *bot_name ) {
	bool taken[kBotCharacters] = {};
	// Client slots are edicts 1 to maxclients, so edict 0 is skipped here as in the other loops
	// over clients.
	for( int i = 1; i <= gs.maxclients; i++ ) {
		const edict_t *e = &game.edicts[i];
		// Only fake clients occupy a character; a human wearing the same skin does not block it.
		if( !e->r.inuse || !e->r.client || !( e->r.svflags & SVF_FAKECLIENT ) )
			continue;
		char userinfo[MAX_INFO_STRING];
		Q_strncpyz( userinfo, e->r.client->connState.userinfo, sizeof( userinfo ) );
		char model[MAX_INFO_VALUE], joined[2 * MAX_INFO_VALUE + 2];
		const char *m = Info_ValueForKey( userinfo, "model" );
		// Copied out before the next lookup, so the model does not depend on how long the returned
		// string stays valid.
		Q_strncpyz( model, m ? m : "", sizeof( model ) );
		const char *s = Info_ValueForKey( userinfo, "skin" );
		Q_snprintfz( joined, sizeof( joined ), "%s/%s", model, s ? s : "" );
		for( int c = 0; c < kBotCharacters; c++ ) {
			// The comparison ignores case. Missing keys leave just "/", which matches no
			// character.
			if( !strcasecmp( joined, LocalBotSkins[c] ) )
				taken[c] = true;
		}
	}

	struct freeskin_t {
		char model[64], skin[64];
		const char *name;
		int index;
	};
	int numFree = 0;
	for( int c = 0; c < kBotCharacters; c++ )
		numFree += !taken[c];
	// Leaves before an allocation of zero entries.
	if( !numFree )
		return false;
	// Sized for exactly the free characters; the loop below skips by the same test, so n ends at
	// numFree. The block has to be freed on each way out from here on.
	freeskin_t *list = (freeskin_t *)trap_MemAlloc( sizeof( freeskin_t ) * numFree, __FILE__, __LINE__ );
	int n = 0;
	for( int c = 0; c < kBotCharacters; c++ ) {
		if( taken[c] )
			continue;
		freeskin_t &f = list[n++];
		const char *slash = strchr( LocalBotSkins[c], '/' );
		// For "monada/default2" the slash is at offset 6, which gives the model "monada" and the
		// skin "default2".
		const size_t len = (size_t)( slash - LocalBotSkins[c] );
		memcpy( f.model, LocalBotSkins[c], len );
		f.model[len] = 0;
		Q_strncpyz( f.skin, slash + 1, sizeof( f.skin ) );
		f.name = LocalBotNames[c];
		f.index = c;
		if( nav.debugMode )
			G_Printf( "Free skin: %i: %s %s\n", c, f.skin, f.name );
	}
	int pick = (int)AI_Random( (float)numFree );
	// Guards the index against a draw equal to the upper limit.
	if( pick >= numFree )
		pick = numFree - 1;
	Q_strncpyz( bot_model, list[pick].model, 512 );
	Q_strncpyz( bot_skin, list[pick].skin, 512 );
	Q_strncpyz( bot_name, list[pick].name, 32 );
	if( nav.debugMode )
		G_Printf( "Assigned bot character: %i: %s %s %s\n", list[pick].index, bot_model, bot_skin, bot_name );
	trap_MemFree( list, __FILE__, __LINE__ );
	return true;
}

// Fills the info string a connecting client would send: a free character if there is one,
// otherwise a numbered name with a default skin. The buffer must be as large as len says, since
// all of it is cleared.
void BOT_CreateUserinfo( char *userinfo, size_t len, int bot_pers ) {
	char model[512], skin[512], name[MAX_NAME_BYTES];
	if( !BOT_GetUnusedSkin( model, skin, name ) ) {
		int bots = 0;
		for( int i = 1; i <= gs.maxclients; i++ )
			bots += BOT_IsFakeBot( &game.edicts[i] );
		// The number is the count of bots already in plus one: with 25 bots the next is "Bot26".
		Q_snprintfz( name, sizeof( name ), "Bot%d", bots + 1 );
		const float r = AI_Random( 1 );
		// One draw is cut into five bands of 0.2: 0.5 fails the tests for 0.8 and 0.6, passes 0.4
		// and gives "silverclaw".
		const char *m = r > 0.8f ? "zoruda" : r > 0.6f ? "padpork" : r > 0.4f ? "silverclaw" : r > 0.2f ? "bobot" : "monada";
		Q_strncpyz( model, m, sizeof( model ) );
		Q_strncpyz( skin, "default", sizeof( skin ) );
	}
	// Must come before the keys are set, because Info_SetValueForKey edits the string already in
	// the buffer.
	memset( userinfo, 0, len );
	Info_SetValueForKey( userinfo, "name", name );
	Info_SetValueForKey( userinfo, "model", model );
	Info_SetValueForKey( userinfo, "skin", skin );
	// Cutting a draw up to 2.5 to an integer makes 0 and 1 twice as likely as 2.
	Info_SetValueForKey( userinfo, "hand", va( "%i", (int)AI_Random( 2.5f ) ) );
	Info_SetValueForKey( userinfo, "color", va( "%i %i %i", (int)AI_Random( 255 ) & 255, (int)AI_Random( 255 ) & 255,
		(int)AI_Random( 255 ) & 255 ) );
}

static bool BOT_CanSpawnNow( void ) {
	if( !nav.loaded ) {
		G_Printf( "AI: Can't spawn bots without a valid navigation file\n" );
		if( g_numbots && g_numbots->integer )
			trap_Cvar_Set( "g_numbots", "0" );
		return false;
	}
	return true;
}

// Runs once: the spawner exists only to delay the join and is freed after it, whether or not the
// bot got in.
void BOT_SpawnerThink( edict_t *spawner ) {
	BOT_DoSpawnBot();
	G_FreeEdict( spawner );
}

// Does not create the bot itself but an invisible, non-solid entity whose think does so later.
// Requests in the first five seconds after the level's spawn time are dropped, not queued.
void BOT_SpawnBot( const char *teamName ) {
	if( game.realtime < level.spawnedTimeStamp + 5000 || !level.canSpawnEntities )
		return;
	if( !BOT_CanSpawnNow() )
		return;
	edict_t *spawner = G_Spawn();
	spawner->think = BOT_SpawnerThink;
	// A delay of up to three seconds spreads out the joins when several bots are asked for at
	// once.
	spawner->nextThink = level.time + (int64_t)AI_Random( 3000 );
	spawner->moveType = MOVETYPE_NONE;
	spawner->r.solid = SOLID_NOT;
	spawner->r.svflags |= SVF_NOCLIENT;
	if( teamName && teamName[0] ) {
		const int team = GS_Teams_TeamFromName( teamName );
		// An unknown team name leaves the entity's team as it was.
		if( team != -1 )
			spawner->s.team = team;
	}
	GClip_LinkEntity( spawner );
	// Counted at the request, so bots still waiting to join are included; BOT_DoSpawnBot takes the
	// count back when the join fails.
	game.numBots++;
}

void BOT_DoSpawnBot( void ) {
	// Tested again because up to three seconds may have passed since the request.
	if( !BOT_CanSpawnNow() ) {
		if( game.numBots > 0 )
			game.numBots--;
		return;
	}
	const int pers = BOT_PersonalityIndex( sv_botpersonality ? sv_botpersonality->integer : 0 );
	char userinfo[MAX_INFO_STRING];
	BOT_CreateUserinfo( userinfo, sizeof( userinfo ), pers );
	const int entNum = trap_FakeClientConnect( userinfo, "loopback", "127.0.0.1" );
	if( entNum < 1 || entNum > gs.maxclients ) {
		G_Printf( "AI: Can't spawn the fake client\n" );
		// the spawner counted this bot; one that never joined is not counted
		if( game.numBots > 0 )
			game.numBots--;
		return;
	}
	edict_t *ent = &game.edicts[entNum];
	G_SpawnAI( ent );
	// The personality must be in place before BOT_InitPersistant, which derives the turn speed and
	// the item weights from it.
	ent->ai.pers = bot_personalities[pers];
	BOT_InitPersistant( ent );
	BOT_Respawn( ent );
}

void BOT_InitPersistant( edict_t *self ) {
	self->think = nullptr;
	self->nextThink = level.time + 1;
	self->ai.type = AI_TYPE_BOT;
	self->classname = "bot";
	self->die = player_die;

	// The random part varies bots on one server. Level 1 with a draw of 0.5 gives 1.5 and a skill
	// of 0.5; a sum of 3 or more gives full skill.
	float s = trap_Cvar_Value( "sv_skilllevel" ) + AI_Random( 1 );
	s = std::clamp( s, 0.1f, 3.0f );
	// Skill stays within 0.1 to 1. The later formulas use 1 - skill and rely on it not going
	// negative.
	self->ai.skill = std::max( s / 3, 0.1f );
	// Skill costs little turn speed: 750 at skill 0.5 becomes 750 - 0.5 * 20 = 740.
	self->ai.yawSpeed = self->ai.pers.turnSpeed - ( 1 - self->ai.skill ) * 20;

	const char *clientName = self->r.client ? self->r.client->connState.name : "";
	self->ai.name = clientName[0] ? clientName : "SomeBot";
	G_Printf( "%s skill %i\n", self->ai.name, (int)( self->ai.skill * 100 ) );
	BOT_DMclass_InitPersistant( self );
}

void BOT_DMclass_InitPersistant( edict_t *self ) {
	ai_botstate_t &ai = self->ai;
	self->classname = "dmbot";
	ai.name = self->r.client ? self->r.client->connState.name : "dmBot";
	ai.RunFrame = BOT_DMclass_RunFrame;
	ai.UpdateStatus = BOT_DMclass_UpdateStatus;
	ai.BlockedTimeout = BOT_DMClass_BlockedTimeout;
	ai.classMoveTypes = 0xFF7;

	// Indexed by item tag, with weapons, ammo, armour, health and powerups sharing one array.
	// Items not listed below keep 0, which the scaling pass cannot raise.
	float *w = ai.statusWeights;
	for( int i = 0; i < AI_STATUS_WEIGHTS; i++ )
		w[i] = 0;
	w[WEAP_MACHINEGUN] = 0.75f;
	w[WEAP_RIOTGUN] = 0.75f;
	w[WEAP_GRENADELAUNCHER] = 0.7f;
	w[WEAP_ROCKETLAUNCHER] = 0.8f;
	w[WEAP_PLASMAGUN] = 0.75f;
	w[WEAP_LASERGUN] = 0.8f;
	w[WEAP_ELECTROBOLT] = 0.8f;
	// Relies on the ammo tags from AMMO_BULLETS to AMMO_BOLTS being consecutive.
	for( int tag = AMMO_BULLETS; tag <= AMMO_BOLTS; tag++ )
		w[tag] = 0.6f;
	// An armour weight of 1.2 turns these factors into 0.9, 1.2, 2.4 and 0.72.
	w[ARMOR_GA] = ai.pers.armorWeight * 0.75f;
	w[ARMOR_YA] = ai.pers.armorWeight * 1.0f;
	w[ARMOR_RA] = ai.pers.armorWeight * 2.0f;
	w[ARMOR_SHARD] = ai.pers.armorWeight * 0.6f;
	w[HEALTH_SMALL] = 0.6f;
	w[HEALTH_MEDIUM] = 0.9f;
	w[HEALTH_LARGE] = 1.0f;
	w[HEALTH_MEGA] = 2.0f;
	w[HEALTH_ULTRA] = 2.0f;
	w[POWERUP_QUAD] = ai.pers.offensiveness * 2;
	w[POWERUP_SHELL] = ai.pers.offensiveness * 2;
	w[AMMO_PACK_WEAK] = 0.4f;

	// Multiplies the base weights by the personality's taste, so it has to run after they are set.
	for( int tag = 1; tag < AI_STATUS_WEIGHTS; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		if( !item )
			continue;
		if( item->type & IT_WEAPON ) {
			if( tag < AI_WEAPON_AFFINITIES )
				w[tag] *= ai.pers.weaponAffinity[tag];
		} else if( item->type & IT_AMMO ) {
			// Ammo takes the affinity of the first weapon that uses it, as strong or weak ammo. At
			// an affinity of 1.6 its 0.6 becomes 0.96; the break keeps a second weapon from
			// scaling it again.
			for( int weapon = WEAP_GUNBLADE; weapon < WEAP_TOTAL; weapon++ ) {
				const itemdef_t *wi = GS_FindItemByTag( weapon );
				if( wi && ( wi->ammoTag == tag || wi->weakAmmoTag == tag ) ) {
					w[tag] *= ai.pers.weaponAffinity[weapon];
					break;
				}
			}
		}
	}
}

// Clears what belongs to the last life only; skill, personality and item weights stay. The type
// test makes the call do nothing for other entities.
void BOT_Respawn( edict_t *self ) {
	if( self->ai.type != AI_TYPE_BOT )
		return;
	self->enemy = nullptr;
	self->ai.goal_ent = nullptr;
	self->ai.statusUpdateTimeout = 0;
	self->ai.changeweapon_timeout = 0;
	self->ai.combatmove_timer = 0;
	self->ai.combatMoveTimeout = 0;
	self->ai.enemyReactionDelay = 0;
	// BOT_DMclass_RunFrame subtracts these offsets from the aim, so one left from the last life
	// would turn the first command.
	if( self->r.client )
		VectorClear( self->r.client->ps.pmove.delta_angles );
	AI_ResetNavigation( self );
}

void BOT_RemoveBot( const char *name ) {
	const bool all = name && !strcasecmp( name, "all" );
	bool dropped = false;
	for( int i = 1; i <= gs.maxclients; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || e->ai.type != AI_TYPE_BOT || !e->r.client )
			continue;
		// There is no early exit, so each bot of that name is dropped. A null name matches none
		// and ends in the message below.
		if( all || ( name && !strcasecmp( e->r.client->connState.name, name ) ) ) {
			trap_DropClient( e, 0, nullptr );
			dropped = true;
		}
	}
	// Removing "all" when no bot is present is not reported.
	if( !dropped && !all )
		G_Printf( "BOT: %s not found\n", name ? name : "" );
}
