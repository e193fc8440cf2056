// Shared by the shipped game types: the scoreboard text, the points of a kill and the spawn
// point choice.

// The columns of the rows below, for the client's scoreboard: name, score, ping.
void Scoreboard_SetLayout() {
	G_ConfigString( CS_SCB_PLAYERTAB_LAYOUT, "%n 164 %i 64 %l 48" );
	G_ConfigString( CS_SCB_PLAYERTAB_TITLES, "Name Score Ping" );
}

// A name as it reads, without colour codes and in lower case: the order of equal scores.
String @Scoreboard_PlainName( const String &in text ) {
	String name = text;
	String plain = "";
	uint i = 0;
	while( i < name.length() ) {
		if( name[i] == 94 && i + 1 < name.length() ) {   // '^' starts a colour code; "^^" is a caret
			uint8 next = name[i + 1];
			if( next >= 48 && next <= 57 ) {
				i += 2;
				continue;
			}
			if( next == 94 )
				i++;
		}
		plain += name.substr( i, 1 );
		i++;
	}
	return plain.tolower();
}

// Whether player a is listed before player b: the higher score first, then by name.
bool Scoreboard_Before( cClient @a, cClient @b ) {
	if( a.stats.score != b.stats.score )
		return a.stats.score > b.stats.score;
	return Scoreboard_PlainName( a.name ) < Scoreboard_PlainName( b.name );
}

// One row per connected player of the team, by score and then by name: "&p <player number>
// <score> <ping>", within the room the game gives.
String @Scoreboard_Players( uint maxlen, int team ) {
	array<cClient @> players;
	for( int i = 0; i < maxClients; i++ ) {
		cClient @client = G_GetClient( i );
		if( client is null || client.state() < CS_SPAWNED || client.getEnt().team != team )
			continue;
		uint at = players.length();
		while( at > 0 && Scoreboard_Before( client, players[at - 1] ) )
			at--;
		players.insertAt( at, client );
	}
	String board = "";
	for( uint i = 0; i < players.length(); i++ ) {
		cClient @client = players[i];
		String row = "&p " + client.playerNum + " " + client.stats.score + " " + client.ping + " ";
		if( board.length() + row.length() > maxlen )
			break;
		board += row;
	}
	return board;
}

// The points a kill gives its killer ("kill" event arguments: the target's entity number first):
// one for a frag, minus one for killing oneself or, in a team game, a team mate; none outside
// play time, when frags do not count.
int Scoreboard_KillPoints( cClient @client, String &in args ) {
	if( client is null || match.getState() != MATCH_STATE_PLAYTIME )
		return 0;
	cEntity @target = G_GetEntity( args.getToken( 0 ).toInt() );
	if( target is null || target.client is null )
		return 0;
	if( target.client is client )
		return -1;
	if( gametype.isTeamBased && target.team == client.getEnt().team )
		return -1;
	return 1;
}

// A random spawn point of the class, or null for the game's own choice.
cEntity @Scoreboard_RandomSpawn( const String &in classname ) {
	int count = 0;
	for( cEntity @spot = G_FindEntityWithClassname( null, classname ); spot !is null;
		@spot = G_FindEntityWithClassname( spot, classname ) )
		count++;
	if( count == 0 )
		return null;
	int pick = int( brandom( 0, count - 0.001f ) );
	cEntity @spot = G_FindEntityWithClassname( null, classname );
	while( pick-- > 0 )
		@spot = G_FindEntityWithClassname( spot, classname );
	return spot;
}
