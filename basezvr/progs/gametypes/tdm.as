// Team deathmatch: two teams; a frag scores for the player and his team, a team kill or a
// suicide costs both a point. A flag base entity per team marks its half of the arena.

void teambase_die( cEntity @self, cEntity @inflicter, cEntity @attacker ) {
	self.freeEntity();
}

cEntity @SpawnTeamBase( int team, const Vec3 &in origin ) {
	cEntity @base = G_SpawnEntity( "tdm_teambase" );
	if( base is null )
		return null;
	base.type = ET_FLAG_BASE;
	base.team = team;
	base.solid = SOLID_TRIGGER;
	base.origin = origin;
	base.setSize( Vec3( -16, -16, -16 ), Vec3( 16, 16, 40 ) );
	@base.die = teambase_die;
	base.linkEntity();
	return base;
}

void GT_InitGametype() {
	gametype.isTeamBased = true;
	gametype.isRace = false;
	gametype.hasChallengersQueue = false;
	gametype.maxPlayersPerTeam = 0;
	gametype.countdownEnabled = true;
	gametype.canShowMinimap = true;
	gametype.teamOnlyMinimap = true;
	gametype.spawnpointRadius = 256;
	G_ConfigString( CS_GAMETYPETITLE, "Team Deathmatch" );
	G_ConfigString( CS_GAMETYPEVERSION, "1.0" );
	G_ConfigString( CS_GAMETYPEAUTHOR, "Ardvex" );
	Scoreboard_SetLayout();
	G_ConfigString( CS_TEAM_ALPHA_NAME, "RED" );
	G_ConfigString( CS_TEAM_BETA_NAME, "BLUE" );
	G_Print( "Gametype 'Team Deathmatch' initialized\n" );
}

void GT_SpawnGametype() {
	SpawnTeamBase( TEAM_ALPHA, Vec3( -256, 0, 24 ) );
	SpawnTeamBase( TEAM_BETA, Vec3( 256, 0, 24 ) );
}

void GT_MatchStateStarted() {
	Announcer_MatchStateStarted();
}

bool GT_MatchStateFinished( int incomingMatchState ) {
	return true;
}

// Every state with a clock moves on when it runs out: warm-up, countdown and play (at the
// score limit too), the end of the match. The gunblade recharges all along.
void GT_ThinkRules() {
	if( match.scoreLimitHit() || match.timeLimitHit() || match.suddenDeathFinished() )
		match.launchState( match.getState() + 1 );
	Announcer_Think();
	Gunblade_Recharge();
}

void GT_playerRespawn( cEntity @ent, int old_team, int new_team ) {
	if( ent.isGhosting() )
		return;
	ent.health = 100;
	// the loadout: the instagun in instagib, the gunblade otherwise
	cClient @client = ent.client;
	if( client is null )
		return;
	if( gametype.isInstagib ) {
		client.inventorySetCount( WEAP_INSTAGUN, 1 );
		client.inventorySetCount( AMMO_INSTAS, 1 );
		client.inventorySetCount( AMMO_WEAK_INSTAS, 1 );
		client.selectWeapon( WEAP_INSTAGUN );
	} else {
		client.inventorySetCount( WEAP_GUNBLADE, 1 );
		client.inventorySetCount( AMMO_GUNBLADE, 10 );
		client.selectWeapon( WEAP_GUNBLADE );
	}
}

// The team score is the sum of the frags its players made for it.
void GT_scoreEvent( cClient @client, String &score_event, String &args ) {
	if( score_event != "kill" || client is null )
		return;
	int points = Scoreboard_KillPoints( client, args );
	client.stats.addScore( points );
	int team = client.getEnt().team;
	if( points != 0 && ( team == TEAM_ALPHA || team == TEAM_BETA ) )
		G_GetTeam( team ).stats.addScore( points );
}

String @GT_ScoreboardMessage( uint maxlen ) {
	String board = "&t " + TEAM_ALPHA + " " + G_GetTeam( TEAM_ALPHA ).stats.score + " ";
	board += Scoreboard_Players( maxlen / 2, TEAM_ALPHA );
	board += "&t " + TEAM_BETA + " " + G_GetTeam( TEAM_BETA ).stats.score + " ";
	board += Scoreboard_Players( maxlen / 2, TEAM_BETA );
	if( board.length() > maxlen )
		return board.substr( 0, maxlen );
	return board;
}

cEntity @GT_SelectSpawnPoint( cEntity @ent ) {
	cEntity @spot = null;
	if( ent.team == TEAM_ALPHA )
		@spot = Scoreboard_RandomSpawn( "info_player_team1" );
	else if( ent.team == TEAM_BETA )
		@spot = Scoreboard_RandomSpawn( "info_player_team2" );
	if( spot is null )
		@spot = Scoreboard_RandomSpawn( "info_player_deathmatch" );
	return spot;
}

bool GT_Command( cClient @client, String &cmdString, String &argsString, int argc ) {
	if( cmdString == "gametype" ) {
		if( client !is null )
			client.execGameCommand( "pr \"Team Deathmatch 1.0\n\"" );
		return true;
	}
	return false;
}

bool GT_UpdateBotStatus( cEntity @ent ) {
	return false;
}

void GT_Shutdown() {
}
