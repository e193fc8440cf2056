// Shared by the shipped game types: what the announcer says as the match moves from state to
// state, and when it reminds players to ready up and tells them of the lead (the same as the
// game says without a game-type script), and the last seconds of the countdown.

// Sounds recorded twice are named with a two-digit variant; either one plays.
void Announcer_ToAll( const String &in name, bool queued ) {
	int variant = random() < 0.5f ? 1 : 2;
	G_AnnouncerSound( null, G_SoundIndex( name + "0" + variant ), GS_MAX_TEAMS, queued, null );
}

// The countdown: the recording its last seconds are said in, and the last second said.
int countdownVariant = 1;
int countdownSaid = 0;

// On entry to each match state.
void Announcer_MatchStateStarted() {
	int state = match.getState();
	gametype.readyAnnouncementEnabled = state == MATCH_STATE_WARMUP;
	gametype.scoreAnnouncementEnabled = state == MATCH_STATE_PLAYTIME;
	if( state == MATCH_STATE_COUNTDOWN ) {
		Announcer_ToAll( "sounds/announcer/countdown/get_ready_to_fight", true );
		countdownVariant = random() < 0.5f ? 1 : 2;
		countdownSaid = 0;
	} else if( state == MATCH_STATE_PLAYTIME ) {
		Announcer_ToAll( "sounds/announcer/countdown/fight", false );
		G_CenterPrintMsg( null, "FIGHT!\n" );
	} else if( state == MATCH_STATE_POSTMATCH ) {
		Announcer_ToAll( "sounds/announcer/postmatch/game_over", true );
	}
}

// Every frame: the countdown's last three seconds are said as the match clock shows them. The
// clock is the server time's: the level time falls behind it in frames that run long, and a
// countdown counted on it would say its seconds late, or not before FIGHT!.
void Announcer_Think() {
	if( match.getState() != MATCH_STATE_COUNTDOWN || match.duration() == 0 )
		return;
	int left = int( match.endTime() - serverTime );
	if( left <= 0 )
		return;
	int seconds = ( left + 999 ) / 1000;
	if( seconds > 3 || seconds == countdownSaid )
		return;
	countdownSaid = seconds;
	G_AnnouncerSound( null, G_SoundIndex( "sounds/announcer/countdown/" + seconds + "_0" + countdownVariant ),
		GS_MAX_TEAMS, false, null );
}
