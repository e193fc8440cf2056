// Deathmatch: every player for himself; a beacon above the arena pulses while the match runs.

cEntity @beacon;

void beacon_think( cEntity @self ) {
	self.effects = self.effects ^ EF_ROTATE_AND_BOB;
	self.nextThink = levelTime + 1000;
}

void GT_InitGametype() {
	gametype.isTeamBased = false;
	gametype.isRace = false;
	gametype.hasChallengersQueue = false;
	gametype.maxPlayersPerTeam = 0;
	gametype.countdownEnabled = true;
	gametype.canShowMinimap = false;
	gametype.spawnpointRadius = 256;
	G_ConfigString( CS_GAMETYPETITLE, "Deathmatch" );
	G_ConfigString( CS_GAMETYPEVERSION, "1.0" );
	G_ConfigString( CS_GAMETYPEAUTHOR, "Ardvex" );
	Scoreboard_SetLayout();
	G_RegisterCommandsOfDeathmatch();
	G_Print( "Gametype 'Deathmatch' initialized\n" );
}

void G_RegisterCommandsOfDeathmatch() {
	G_SoundIndex( "sounds/announcer/fight", true );
}

void GT_SpawnGametype() {
	@beacon = G_SpawnEntity( "dm_beacon" );
	if( beacon is null )
		return;
	cEntity @world = G_GetEntity( 0 );
	beacon.type = ET_GENERIC;
	beacon.solid = SOLID_NOT;
	beacon.origin = Vec3( 0, 0, 128 );
	beacon.setSize( Vec3( -8, -8, -8 ), Vec3( 8, 8, 8 ) );
	@beacon.think = beacon_think;
	beacon.nextThink = levelTime + 1000;
	beacon.linkEntity();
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

void GT_scoreEvent( cClient @client, String &score_event, String &args ) {
	if( score_event == "kill" && client !is null )
		client.stats.addScore( Scoreboard_KillPoints( client, args ) );
}

String @GT_ScoreboardMessage( uint maxlen ) {
	return Scoreboard_Players( maxlen, TEAM_PLAYERS );
}

cEntity @GT_SelectSpawnPoint( cEntity @ent ) {
	return Scoreboard_RandomSpawn( "info_player_deathmatch" );
}

bool GT_Command( cClient @client, String &cmdString, String &argsString, int argc ) {
	if( cmdString == "gametype" ) {
		if( client !is null )
			client.execGameCommand( "pr \"Deathmatch 1.0\n\"" );
		return true;
	}
	return false;
}

bool GT_UpdateBotStatus( cEntity @ent ) {
	return false;
}

void GT_Shutdown() {
	@beacon = null;
}
