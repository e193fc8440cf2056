// The game module's console variables, registered once by G_Init in this order.
#include "game/g_traps.h"

namespace gcvar {
// These pointers hold null until G_RegisterGameCvars assigns them, so code that runs earlier must
// not read through them. The header repeats the same names as extern inside gcvar and opens that
// namespace, so a variable added here needs its twin there.
cvar_t *g_maxvelocity, *g_gravity, *developer, *dedicated, *sv_cheats, *gamename, *gamedate, *password;
cvar_t *g_operator_password, *filterban, *cm_mapHeader, *cm_mapVersion;
cvar_t *g_ammo_respawn, *g_weapon_respawn, *g_health_respawn, *g_armor_respawn;
cvar_t *g_select_empty, *g_projectile_touch_owner, *g_projectile_prestep, *g_self_knockback;
cvar_t *g_knockback_scale, *g_allow_stun, *g_armor_degradation, *g_armor_protection;
cvar_t *g_respawn_delay_min, *g_respawn_delay_max, *g_numbots;
cvar_t *g_deadbody_followkiller, *g_deadbody_autogib_delay, *g_challengers_queue, *g_maxtimeouts;
cvar_t *g_antilag, *g_antilag_maxtimedelta, *g_antilag_timenudge, *g_allow_spectator_voting;
cvar_t *g_autorecord, *g_autorecord_maxdemos;
cvar_t *g_floodprotection_messages, *g_floodprotection_team, *g_floodprotection_seconds;
cvar_t *g_floodprotection_penalty, *g_inactivity_maxtime;
cvar_t *g_maplist, *g_maprotation, *g_enforce_map_pool, *g_map_pool;
cvar_t *g_instagib, *g_instajump, *g_instashield;
cvar_t *g_match_time, *g_match_score, *g_needpass, *g_gametypes_available, *g_disable_vote_gametype;
cvar_t *g_uploads_demos, *g_asGC_stats, *g_asGC_interval, *g_skillRating, *sv_maxentities;
}  // namespace gcvar

// Registered with its modified flag raised, so the first frame reacts to its value.
static cvar_t *G_CvarModified( const char *name, const char *value, cvar_flag_t flags ) {
	// An existing variable keeps its own value and takes the default only when it is new, so the
	// flag is raised by hand for both cases. The code that reacts to the variable lowers it again,
	// as G_CheckCvars does for the two antilag times.
	cvar_t *var = trap_Cvar_Get( name, value, flags );
	var->modified = true;
	return var;
}

// The order matters in one place at least: dedicated has to be registered before the demo
// recording defaults are chosen from it.
void G_RegisterGameCvars( void ) {
	g_maxvelocity = trap_Cvar_Get( "g_maxvelocity", "16000", 0 );
	// A configured value under the floor is replaced: 5 becomes 20, while 20 itself stays. The
	// test reads the float value, so 19.5 is raised too.
	if( g_maxvelocity->value < 20 )
		trap_Cvar_SetValue( "g_maxvelocity", 20 );
	g_gravity = trap_Cvar_Get( "g_gravity", "850", 0 );
	developer = trap_Cvar_Get( "developer", "0", 0 );
	dedicated = trap_Cvar_Get( "dedicated", "0", CVAR_NOSET );
	sv_cheats = trap_Cvar_Get( "sv_cheats", "0", CVAR_SERVERINFO | CVAR_LATCH );
	// The engine's value stays; the flag is what the game adds.
	char name[MAX_STRING_CHARS];
	// The current text is copied to a local buffer first, because the next call works on the very
	// variable that owns the string. Longer text is cut to fit the buffer and stays terminated.
	Q_strncpyz( name, trap_Cvar_String( "gamename" ), sizeof( name ) );
	gamename = trap_Cvar_Get( "gamename", name, CVAR_SERVERINFO );
	gamedate = trap_Cvar_Get( "gamedate", "Oct  3 2020", CVAR_SERVERINFO | CVAR_LATCH );
	password = G_CvarModified( "password", "", CVAR_USERINFO );
	g_operator_password = trap_Cvar_Get( "g_operator_password", "", CVAR_ARCHIVE | CVAR_CREDENTIAL );
	filterban = trap_Cvar_Get( "filterban", "1", 0 );
	cm_mapHeader = trap_Cvar_Get( "cm_mapHeader", "", 0 );
	cm_mapVersion = trap_Cvar_Get( "cm_mapVersion", "", 0 );

	g_ammo_respawn = trap_Cvar_Get( "g_ammo_respawn", "0", CVAR_ARCHIVE );
	g_weapon_respawn = trap_Cvar_Get( "g_weapon_respawn", "0", CVAR_ARCHIVE );
	g_health_respawn = trap_Cvar_Get( "g_health_respawn", "0", CVAR_ARCHIVE );
	g_armor_respawn = trap_Cvar_Get( "g_armor_respawn", "0", CVAR_ARCHIVE );
	// The tuning values marked CVAR_DEVELOPER lack CVAR_ARCHIVE, so unlike the server's rule
	// settings around them they are not kept in the saved configuration.
	g_select_empty = trap_Cvar_Get( "g_select_empty", "0", CVAR_DEVELOPER );
	g_projectile_touch_owner = trap_Cvar_Get( "g_projectile_touch_owner", "0", CVAR_DEVELOPER );
	g_projectile_prestep = trap_Cvar_Get( "g_projectile_prestep", "100", CVAR_DEVELOPER );
	g_self_knockback = trap_Cvar_Get( "g_self_knockback", "1.18", CVAR_DEVELOPER );
	g_knockback_scale = trap_Cvar_Get( "g_knockback_scale", "1.0", CVAR_ARCHIVE );
	g_allow_stun = trap_Cvar_Get( "g_allow_stun", "1", CVAR_ARCHIVE );
	g_armor_degradation = trap_Cvar_Get( "g_armor_degradation", "0.66", CVAR_DEVELOPER );
	g_armor_protection = trap_Cvar_Get( "g_armor_protection", "0.66", CVAR_DEVELOPER );
	g_respawn_delay_min = trap_Cvar_Get( "g_respawn_delay_min", "600", CVAR_DEVELOPER );
	g_respawn_delay_max = trap_Cvar_Get( "g_respawn_delay_max", "6000", CVAR_DEVELOPER );
	g_numbots = trap_Cvar_Get( "g_numbots", "0", CVAR_ARCHIVE );
	g_deadbody_followkiller = trap_Cvar_Get( "g_deadbody_followkiller", "1", CVAR_DEVELOPER );
	g_deadbody_autogib_delay = trap_Cvar_Get( "g_deadbody_autogib_delay", "2000", CVAR_DEVELOPER );
	g_challengers_queue = trap_Cvar_Get( "g_challengers_queue", "1", CVAR_ARCHIVE );
	g_maxtimeouts = trap_Cvar_Get( "g_maxtimeouts", "2", CVAR_ARCHIVE );
	g_antilag = trap_Cvar_Get( "g_antilag", "1", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH );
	// Both flags start raised, so the first G_CheckCvars makes the limit non-negative and then
	// holds the nudge within it. The defaults, 200 and 0, pass unchanged.
	g_antilag_maxtimedelta = G_CvarModified( "g_antilag_maxtimedelta", "200", CVAR_ARCHIVE );
	g_antilag_timenudge = G_CvarModified( "g_antilag_timenudge", "0", CVAR_ARCHIVE );
	g_allow_spectator_voting = trap_Cvar_Get( "g_allow_spectator_voting", "1", CVAR_ARCHIVE );

	// The choice affects defaults only: a dedicated server starts with recording on and 20 demos,
	// any other with 0 and 0. An archived setting still wins over either.
	const bool onDedicated = dedicated->integer != 0;
	g_autorecord = trap_Cvar_Get( "g_autorecord", onDedicated ? "1" : "0", CVAR_ARCHIVE );
	g_autorecord_maxdemos = trap_Cvar_Get( "g_autorecord_maxdemos", onDedicated ? "20" : "0", CVAR_ARCHIVE );

	g_floodprotection_messages = G_CvarModified( "g_floodprotection_messages", "4", 0 );
	g_floodprotection_team = G_CvarModified( "g_floodprotection_team", "0", 0 );
	g_floodprotection_seconds = G_CvarModified( "g_floodprotection_seconds", "4", 0 );
	// The pointer and the console disagree on the name: code reads g_floodprotection_penalty, but
	// configurations must set g_floodprotection_delay.
	g_floodprotection_penalty = G_CvarModified( "g_floodprotection_delay", "10", 0 );
	g_inactivity_maxtime = G_CvarModified( "g_inactivity_maxtime", "90.0", 0 );

	g_maplist = trap_Cvar_Get( "g_maplist", "", CVAR_ARCHIVE );
	g_maprotation = trap_Cvar_Get( "g_maprotation", "1", CVAR_ARCHIVE );
	g_enforce_map_pool = trap_Cvar_Get( "g_enforce_map_pool", "0", CVAR_ARCHIVE );
	g_map_pool = trap_Cvar_Get( "g_map_pool", "", CVAR_ARCHIVE );

	g_instagib = trap_Cvar_Get( "g_instagib", "0", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH );
	g_instajump = trap_Cvar_Get( "g_instajump", "1", CVAR_ARCHIVE );
	g_instashield = trap_Cvar_Get( "g_instashield", "1", CVAR_ARCHIVE );

	// CVAR_READONLY keeps console users from changing these four, and CVAR_SERVERINFO makes them
	// part of the server info.
	g_match_time = trap_Cvar_Get( "g_match_time", "", CVAR_SERVERINFO | CVAR_READONLY );
	g_match_score = trap_Cvar_Get( "g_match_score", "", CVAR_SERVERINFO | CVAR_READONLY );
	g_needpass = trap_Cvar_Get( "g_needpass", "", CVAR_SERVERINFO | CVAR_READONLY );
	g_gametypes_available = trap_Cvar_Get( "g_gametypes_available", "", CVAR_SERVERINFO | CVAR_READONLY );
	g_disable_vote_gametype = trap_Cvar_Get( "g_disable_vote_gametype", "0", CVAR_ARCHIVE );
	g_uploads_demos = trap_Cvar_Get( "g_uploads_demos", "1", CVAR_ARCHIVE );
	g_asGC_stats = trap_Cvar_Get( "g_asGC_stats", "0", CVAR_ARCHIVE );
	g_asGC_interval = trap_Cvar_Get( "g_asGC_interval", "10", CVAR_ARCHIVE );
	// Here too the console name differs from the pointer: it is sv_skillRating. The format yields
	// the text 0, without decimals.
	g_skillRating = trap_Cvar_Get( "sv_skillRating", va( "%.0f", 0.0 ), CVAR_SERVERINFO | CVAR_READONLY );

	// The escaped quotes belong to the value, which is a whole console command with a quoted
	// argument. Forcing it replaces whatever an earlier run or a configuration left there.
	trap_Cvar_ForceSet( "nextmap", "match \"advance\"" );

	sv_maxentities = trap_Cvar_Get( "sv_maxentities", "1024", CVAR_LATCH );
}
