// Player reports gathered during play time and the match report ("smr") sent to the
// matchmaking service at the end of it; race games report their finished runs instead.
#include <string>

#include "game/g_traps.h"

// Collects a record per player as stints end, merges later stints of the same player into it, and
// turns the list into a query for the matchmaking service. The records hang on game.reportList:
// G_AddPlayerReport fills them, and G_Match_SendReport adds the players still in the game, builds
// the query through G_Match_GenerateReport, sends it and frees the list. Race games take another
// path, where G_Match_RaceReport sends the runs in game.raceruns. The query builders share sq_api,
// which G_Match_SendReport sets, so it has to be set before anything here creates a query.
stat_query_api_t *sq_api;

// The position matters: entry w names the weapon whose strong counters sit in slot w of the
// accuracy arrays and whose weak counters sit in slot w + REPORT_WEAPONS.
static constexpr const char *const g_reportWeapons[] = { "gb", "mg", "rg", "gl", "rl", "pg", "lg", "eb", "ig" };
constexpr int REPORT_WEAPONS = 9;
// In milliseconds: the header divides the same time difference by 1000 to get seconds, so a match
// must last longer than 66 seconds to be reported.
constexpr int64_t MIN_REPORTED_MATCH = 66000;

static int G_Flags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

// Whether a userinfo key names a secret whose value must never be printed.
static bool G_CredentialKey( const char *key ) {
	static const char *const parts[] = { "pass", "login", "session", "token", "secret", "auth", "key" };
	char lower[MAX_INFO_STRING];
	Q_strncpyz( lower, key, sizeof( lower ) );
	Q_strlwr( lower );
	for( const char *part : parts ) {
		if( strstr( lower, part ) )
			return true;
	}
	return false;
}

// The userinfo with the values of its credentials left out.
static std::string G_PrintableUserinfo( const char *userinfo ) {
	std::string out;
	const char *p = userinfo;
	// Text that does not start with a backslash yields an empty string, and a key with no
	// backslash after it ends the walk and is left out.
	while( *p == '\\' ) {
		const char *keyStart = p + 1;
		const char *keyEnd = strchr( keyStart, '\\' );
		if( !keyEnd )
			break;
		const char *valueEnd = strchr( keyEnd + 1, '\\' );
		// The last value has no closing backslash and runs to the terminator; p then lands on that
		// zero and the loop ends.
		if( !valueEnd )
			valueEnd = keyEnd + strlen( keyEnd );
		const std::string key( keyStart, keyEnd );
		out += '\\';
		out += key;
		out += '\\';
		if( !G_CredentialKey( key.c_str() ) )
			out.append( keyEnd + 1, valueEnd );
		p = valueEnd;
	}
	return out;
}

// A report without a list adopts the incoming one whole. Otherwise counts are added by name, so 2
// and 3 of the same award become 5, new names are copied over and the incoming list is freed.
// Either way the caller must drop its own pointer afterwards.
static void G_MergeAwards( score_stats_t &into, linear_allocator_t *from ) {
	if( !from )
		return;
	for( size_t i = 0; i < LA_Size( from ); i++ ) {
		const award_entry_t *entry = static_cast<award_entry_t *>( LA_Pointer( from, i ) );
		// This can hold on the first pass only, as nothing in the loop clears the pointer, so no
		// entry has been copied when the list is adopted.
		if( !into.awardAllocator ) {
			into.awardAllocator = from;
			return;
		}
		award_entry_t *found = nullptr;
		for( size_t j = 0; j < LA_Size( into.awardAllocator ); j++ ) {
			award_entry_t *mine = static_cast<award_entry_t *>( LA_Pointer( into.awardAllocator, j ) );
			if( !strcmp( mine->name, entry->name ) ) {
				found = mine;
				break;
			}
		}
		if( found ) {
			found->count += entry->count;
		} else {
			award_entry_t *added = static_cast<award_entry_t *>( LA_Alloc( into.awardAllocator ) );
			*added = *entry;
		}
	}
	// An empty incoming list skips the loop and is freed here, even if the report has no list of
	// its own.
	if( into.awardAllocator != from )
		LinearAllocator_Free( from );
}

// Frag entries are single events rather than totals, so they are appended in order without looking
// for equal ones. As with the awards, the incoming list is either adopted or freed.
static void G_MergeFragLog( score_stats_t &into, linear_allocator_t *from ) {
	if( !from )
		return;
	if( !into.fragAllocator ) {
		into.fragAllocator = from;
		return;
	}
	for( size_t i = 0; i < LA_Size( from ); i++ )
		*static_cast<frag_log_entry_t *>( LA_Alloc( into.fragAllocator ) ) =
			*static_cast<frag_log_entry_t *>( LA_Pointer( from, i ) );
	LinearAllocator_Free( from );
}

// Sums counters only; the award and frag lists are left alone and have to be merged separately, as
// G_AddPlayerReport does after this call.
static void G_AddStats( score_stats_t &into, const score_stats_t &from ) {
	into.score += from.score;
	into.deaths += from.deaths;
	into.frags += from.frags;
	into.suicides += from.suicides;
	into.teamFrags += from.teamFrags;
	into.awards += from.awards;
	into.totalDamageGiven += from.totalDamageGiven;
	into.totalDamageReceived += from.totalDamageReceived;
	into.totalTeamDamageGiven += from.totalTeamDamageGiven;
	into.totalTeamDamageReceived += from.totalTeamDamageReceived;
	into.healthTaken += from.healthTaken;
	into.armorTaken += from.armorTaken;
	into.ga_taken += from.ga_taken;
	into.ya_taken += from.ya_taken;
	into.ra_taken += from.ra_taken;
	into.mh_taken += from.mh_taken;
	into.uh_taken += from.uh_taken;
	into.quads_taken += from.quads_taken;
	into.shells_taken += from.shells_taken;
	into.regens_taken += from.regens_taken;
	into.bombsPlanted += from.bombsPlanted;
	into.bombsDefused += from.bombsDefused;
	into.flagsCaptured += from.flagsCaptured;
	// Raw hits and shots are summed and the percentage is worked out when reporting, so stints
	// weigh by their shots: 1 of 2 and 0 of 8 give 10 percent, not the average of 25.
	for( int i = 0; i < ACCURACY_AMMO_COUNT; i++ ) {
		into.accuracyShots[i] += from.accuracyShots[i];
		into.accuracyHits[i] += from.accuracyHits[i];
		into.accuracyHitsDirect[i] += from.accuracyHitsDirect[i];
		into.accuracyHitsAir[i] += from.accuracyHitsAir[i];
		into.accuracyDamage[i] += from.accuracyDamage[i];
		into.accuracyFrags[i] += from.accuracyFrags[i];
	}
}

// An equal session id is enough for a match. Two negative ids also match by name, so a player
// whose negative id changed between stints still ends up in one report; a positive id is not
// matched by name.
static player_report_t *G_FindReport( int sessionId, const char *name ) {
	for( player_report_t *r = game.reportList; r; r = r->next ) {
		if( r->sessionId == sessionId )
			return r;
		if( r->sessionId < 0 && sessionId < 0 && !strcmp( r->name, name ) )
			return r;
	}
	return nullptr;
}

void G_AddPlayerReport( edict_t *ent, bool final ) {
	// In a race the finished runs are sent right away, whoever ent is; it is not looked at here.
	if( G_Flags() & MATCHFLAG_RACE ) {
		G_Match_SendReport();
		return;
	}
	if( !( G_Flags() & MATCHFLAG_MM_COMPATIBLE ) || !ent || !ent->r.inuse || !ent->r.client )
		return;
	if( ( ent->r.svflags & SVF_FAKECLIENT ) && !( sv_mm_debug_reportbots && sv_mm_debug_reportbots->integer ) )
		return;
	game_client_t *client = ent->r.client;
	if( client->connState.team == TEAM_SPECTATOR )
		return;

	const int sessionId = G_ClientMMSession( client );
	// Zero means no session, and a report without one could not be tied to a player, so the stint
	// is only logged.
	if( !sessionId ) {
		G_Printf( "G_AddPlayerReport: Client without session-id (%s) %d\n\t(%s)\n", client->connState.name, 0,
			G_PrintableUserinfo( client->connState.userinfo ).c_str() );
		return;
	}

	char name[16];
	// Cut to 14 characters and a terminator before the search, because stored names were cut the
	// same way and a longer one would not compare equal.
	Q_strncpyz( name, client->connState.name, 15 );
	player_report_t *report = G_FindReport( sessionId, name );
	G_Printf( "G_AddPlayerReport %s, session %d\n", client->connState.name, sessionId );

	// Whole seconds of this stint, with the rest dropped. Each stint is cut on its own, so two of
	// 1900 ms add up to 2 and not 3.
	const unsigned int seconds = (unsigned int)( ( level.time - client->teamState.timeStamp ) / 1000 );
	score_stats_t &stats = client->levelState.stats;
	if( !report ) {
		report = static_cast<player_report_t *>( G_Malloc( sizeof( player_report_t ) ) );
		if( !report )
			return;
		Q_strncpyz( report->name, name, sizeof( report->name ) );
		report->team = client->connState.team;
		report->timePlayed = seconds;
		report->final = final;
		report->sessionId = sessionId;
		// This copies the two list pointers along with the counters, so report and client share
		// the lists until the client's pointers are cleared below.
		report->stats = stats;
		report->next = game.reportList;
		game.reportList = report;
	} else {
		// The latest stint decides name, team and the final flag, while time and counters
		// accumulate.
		Q_strncpyz( report->name, name, sizeof( report->name ) );
		report->team = client->connState.team;
		report->final = final;
		report->timePlayed += seconds;
		G_AddStats( report->stats, stats );
		G_MergeAwards( report->stats, stats.awardAllocator );
		G_MergeFragLog( report->stats, stats.fragAllocator );
	}
	// the report owns the lists now
	stats.awardAllocator = nullptr;
	// If the pointers stayed set, the next merge could run a list into itself: award counts would
	// double, and the frag list would grow while it is walked and then be freed while the report
	// still uses it.
	stats.fragAllocator = nullptr;
}

// Rounds to the nearest percent but keeps 100 for a perfect record: 2 of 3 gives 67, while 199 of
// 200 would round up to 100 and is held at 99.
int G_ReportAccuracy( int hits, int shots ) {
	if( hits < 1 )
		return 0;
	if( hits == shots )
		return 100;
	const int accuracy = (int)floor( (double)hits * 100.0 / shots + 0.5 );
	return accuracy > 99 ? 99 : accuracy;
}

// Both the match report and the race report start with this section, so a key changed here changes
// in both.
static void g_mm_writeHeader( stat_query_t *query, bool teamGame ) {
	stat_query_section_t *match = sq_api->CreateSection( query, sq_api->GetRoot( query ), "match" );
	const int64_t played = game.serverTime - gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART];
	sq_api->SetString( match, "gametype", gs.gametypeName );
	sq_api->SetString( match, "map", level.mapname );
	sq_api->SetString( match, "hostname", trap_Cvar_String( "sv_hostname" ) );
	// The integer division comes before the conversion to double, so the value is in whole
	// seconds.
	sq_api->SetNumber( match, "timeplayed", (double)( played / 1000 ) );
	sq_api->SetNumber( match, "timelimit", (double)( (uint32_t)gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] / 1000 ) );
	sq_api->SetNumber( match, "scorelimit", g_scorelimit ? g_scorelimit->integer : 0 );
	sq_api->SetNumber( match, "instagib", ( G_Flags() & MATCHFLAG_INSTAGIB ) ? 1 : 0 );
	sq_api->SetNumber( match, "teamgame", teamGame ? 1 : 0 );
	sq_api->SetNumber( match, "racegame", ( G_Flags() & MATCHFLAG_RACE ) ? 1 : 0 );
	sq_api->SetString( match, "gamedir", trap_Cvar_String( "fs_game" ) );
	sq_api->SetNumber( match, "timestamp", trap_Milliseconds() );
	if( g_autorecord->integer )
		sq_api->SetString( match, "demo_filename", va( "%s.ad%i", level.autorecord_name, game.protocol ) );
}

// A player who fired nothing gets no "weapons" section at all, rather than an empty one.
static void G_ReportWeapons( stat_query_section_t *player, stat_query_t *query, const score_stats_t &stats ) {
	bool any = false;
	for( int i = 0; i < ACCURACY_AMMO_COUNT; i++ )
		any = any || stats.accuracyShots[i] >= 1;
	if( !any )
		return;
	stat_query_section_t *weapons = sq_api->CreateSection( query, player, "weapons" );
	for( int w = 0; w < REPORT_WEAPONS; w++ ) {
		// For "mg" w is 1, so the strong counters come from slot 1 and the weak ones from slot 10.
		const int strong = w, weak = w + REPORT_WEAPONS;
		// One fired mode is enough for a section; the other mode is then written with its zeros.
		if( !stats.accuracyShots[strong] && !stats.accuracyShots[weak] )
			continue;
		stat_query_section_t *weapon = sq_api->CreateSection( query, weapons, g_reportWeapons[w] );
		sq_api->SetNumber( weapon, "strong_hits", stats.accuracyHits[strong] );
		sq_api->SetNumber( weapon, "strong_shots", stats.accuracyShots[strong] );
		sq_api->SetNumber( weapon, "strong_acc", G_ReportAccuracy( stats.accuracyHits[strong], stats.accuracyShots[strong] ) );
		sq_api->SetNumber( weapon, "strong_dmg", stats.accuracyDamage[strong] );
		sq_api->SetNumber( weapon, "strong_frags", stats.accuracyFrags[strong] );
		sq_api->SetNumber( weapon, "weak_hits", stats.accuracyHits[weak] );
		sq_api->SetNumber( weapon, "weak_shots", stats.accuracyShots[weak] );
		sq_api->SetNumber( weapon, "weak_acc", G_ReportAccuracy( stats.accuracyHits[weak], stats.accuracyShots[weak] ) );
		sq_api->SetNumber( weapon, "weak_dmg", stats.accuracyDamage[weak] );
		sq_api->SetNumber( weapon, "weak_frags", stats.accuracyFrags[weak] );
	}
}

static void G_ReportPlayer( stat_query_t *query, stat_query_section_t *players, const player_report_t *r,
	bool teamGame ) {
	stat_query_section_t *player = sq_api->CreateSection( query, players, nullptr );
	const score_stats_t &s = r->stats;
	sq_api->SetString( player, "name", r->name );
	const struct {
		const char *key;
		double value;
	} numbers[] = {
		{ "score", (double)s.score }, { "timeplayed", (double)r->timePlayed }, { "final", r->final ? 1.0 : 0.0 },
		{ "frags", (double)s.frags }, { "deaths", (double)s.deaths }, { "suicides", (double)s.suicides },
		{ "numrounds", (double)s.numrounds }, { "teamfrags", (double)s.teamFrags },
		{ "dmg_given", (double)s.totalDamageGiven }, { "dmg_taken", (double)s.totalDamageReceived },
		{ "health_taken", (double)s.healthTaken }, { "armor_taken", (double)s.armorTaken },
		{ "ga_taken", (double)s.ga_taken }, { "ya_taken", (double)s.ya_taken }, { "ra_taken", (double)s.ra_taken },
		{ "mh_taken", (double)s.mh_taken }, { "uh_taken", (double)s.uh_taken },
		{ "quads_taken", (double)s.quads_taken }, { "shells_taken", (double)s.shells_taken },
		{ "regens_taken", (double)s.regens_taken }, { "bombs_planted", (double)s.bombsPlanted },
		{ "bombs_defused", (double)s.bombsDefused }, { "flags_capped", (double)s.flagsCaptured },
	};
	for( const auto &n : numbers )
		sq_api->SetNumber( player, n.key, n.value );
	// Counted from zero like "index" in the "teams" array, so a player can be matched to his
	// team's entry.
	if( teamGame )
		sq_api->SetNumber( player, "team", r->team - TEAM_ALPHA );

	if( s.awardAllocator && LA_Size( s.awardAllocator ) ) {
		stat_query_section_t *awards = sq_api->CreateArray( query, player, "awards" );
		for( size_t i = 0; i < LA_Size( s.awardAllocator ); i++ ) {
			const award_entry_t *a = static_cast<award_entry_t *>( LA_Pointer( s.awardAllocator, i ) );
			stat_query_section_t *award = sq_api->CreateSection( query, awards, nullptr );
			sq_api->SetString( award, "name", a->name );
			sq_api->SetNumber( award, "count", a->count );
		}
	}

	G_ReportWeapons( player, query, s );

	if( s.fragAllocator && LA_Size( s.fragAllocator ) ) {
		stat_query_section_t *frags = sq_api->CreateArray( query, player, "log_frags" );
		for( size_t i = 0; i < LA_Size( s.fragAllocator ); i++ ) {
			const frag_log_entry_t *f = static_cast<frag_log_entry_t *>( LA_Pointer( s.fragAllocator, i ) );
			stat_query_section_t *frag = sq_api->CreateSection( query, frags, nullptr );
			sq_api->SetNumber( frag, "victim", f->victim );
			sq_api->SetNumber( frag, "weapon", f->weapon );
			sq_api->SetNumber( frag, "time", f->time );
		}
	}
	sq_api->SetNumber( player, "sessionid", r->sessionId );
}

// Only builds the query; sending it and freeing the reports are left to the caller. Null means
// that the match was too short or that no query could be created.
stat_query_t *G_Match_GenerateReport( void ) {
	if( game.serverTime - gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] <= MIN_REPORTED_MATCH )
		return nullptr;
	stat_query_t *query = sq_api->CreateQuery( "smr", false );
	if( !query )
		return nullptr;

	// A team gametype limited to one player a side is reported as an individual game, without the
	// "teams" array and without team numbers on the players.
	const bool teamGame = ( G_Flags() & MATCHFLAG_TEAM_BASED ) &&
		gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] != 1;
	g_mm_writeHeader( query, teamGame );
	stat_query_section_t *root = sq_api->GetRoot( query );

	if( teamGame && teamlist[TEAM_ALPHA].numplayers ) {
		stat_query_section_t *teams = sq_api->CreateArray( query, root, "teams" );
		for( int team = TEAM_ALPHA; team <= TEAM_BETA; team++ ) {
			stat_query_section_t *section = sq_api->CreateSection( query, teams, nullptr );
			sq_api->SetString( section, "name", trap_GetConfigString( CS_TEAM_NAMES_BASE + team ) );
			sq_api->SetNumber( section, "index", team - TEAM_ALPHA );
			sq_api->SetNumber( section, "score", teamlist[team].stats.score );
		}
	}

	stat_query_section_t *players = sq_api->CreateArray( query, root, "players" );
	// New records are put at the head of the list, so the player recorded last comes first, and
	// those who left earlier are included.
	for( const player_report_t *r = game.reportList; r; r = r->next )
		G_ReportPlayer( query, players, r, teamGame );
	return query;
}

static void G_FreeReports( void ) {
	while( game.reportList ) {
		// The link has to be read before the record that holds it is freed.
		player_report_t *next = game.reportList->next;
		G_Free( game.reportList );
		game.reportList = next;
	}
}

// At a level start the level memory that held the reports' lists is already gone: the reports
// of the previous level cannot be sent any more.
void G_Match_ForgetReports( void ) {
	G_FreeReports();
	game.raceruns = nullptr;
}

// Needs sq_api to be set already. If no query can be created the runs are kept, so a later call
// can still report them.
void G_Match_RaceReport( void ) {
	if( !( G_Flags() & MATCHFLAG_RACE ) ) {
		G_Printf( "G_Match_RaceReport.. not race gametype\n" );
		return;
	}
	if( !game.raceruns || !LA_Size( game.raceruns ) ) {
		G_Printf( "G_Match_RaceReport.. no runs to report\n" );
		return;
	}
	stat_query_t *query = sq_api->CreateQuery( "smr", false );
	if( !query ) {
		G_Printf( "G_Match_RaceReport.. failed to create query object\n" );
		return;
	}
	g_mm_writeHeader( query, false );
	stat_query_section_t *runs = sq_api->CreateArray( query, sq_api->GetRoot( query ), "runs" );
	for( size_t i = 0; i < LA_Size( game.raceruns ); i++ ) {
		const race_run_t *run = static_cast<race_run_t *>( LA_Pointer( game.raceruns, i ) );
		stat_query_section_t *section = sq_api->CreateSection( query, runs, nullptr );
		sq_api->SetNumber( section, "session_id", run->owner );
		sq_api->SetNumber( section, "timestamp", run->timestamp );
		stat_query_section_t *times = sq_api->CreateArray( query, section, "times" );
		// The bound is inclusive: with numSectors at 3, four numbers are written, times[0] to
		// times[3].
		for( int j = 0; j <= run->numSectors; j++ )
			sq_api->AddArrayNumber( times, run->times[j] );
	}
	trap_MM_SendQuery( query );
	LinearAllocator_Free( game.raceruns );
	// Clearing the pointer makes a second call stop at the "no runs" check instead of reading
	// freed memory.
	game.raceruns = nullptr;
}

void G_Match_SendReport( void ) {
	sq_api = trap_GetStatQueryAPI();
	if( !sq_api )
		return;
	// The race case must leave before the loop below: G_AddPlayerReport answers a race by calling
	// this method, and the two would call each other without end.
	if( G_Flags() & MATCHFLAG_RACE ) {
		G_Match_RaceReport();
		return;
	}
	if( G_Flags() & MATCHFLAG_MM_COMPATIBLE ) {
		// Closes the current stint of those still playing, with final set. It has to come before
		// the count, which would otherwise miss players who never left.
		for( int i = 0; i < gs.maxclients; i++ )
			G_AddPlayerReport( PLAYERENT( i ), true );
		int count = 0;
		for( const player_report_t *r = game.reportList; r; r = r->next )
			count++;
		// With fewer than two recorded players there is no match to report, and the records are
		// dropped unsent.
		if( count >= 2 ) {
			stat_query_t *query = G_Match_GenerateReport();
			if( query )
				trap_MM_SendQuery( query );
		}
	}
	// Reached whether or not a query went out, so that these records do not leak into the next
	// match's report.
	G_FreeReports();
}
