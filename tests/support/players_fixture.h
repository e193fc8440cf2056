// Players on the fake import table: clients connected, begun and respawned through the game's
// own entry points, with the engine's side (slot states, drops) played by the fake. Include only
// in tests/unit/game.
#pragma once

#include <string>

#include "support/game_world_fixture.h"

namespace testsupport {

class PlayersTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		// the engine disconnects a dropped client at once
		fake.onDrop = [this]( edict_t *ent ) { ge->ClientDisconnect( ent, "dropped" ); };
	}

	// A userinfo with the keys the engine always adds, then the test's own.
	static std::string Userinfo( const std::string &extra = "\\name\\Player" ) {
		return "\\ip\\127.0.0.1:27950\\socket\\udp" + extra;
	}

	// Connects player number n; the buffer keeps what the game wrote into it.
	bool Connect( int n, const std::string &userinfo, bool fakeClient = false, bool tvClient = false ) {
		Q_strncpyz( buffer, userinfo.c_str(), sizeof( buffer ) );
		const bool ok = ge->ClientConnect( PLAYERENT( n ), buffer, fakeClient, tvClient );
		if( ok )
			fake.clientStates[n] = CS_CONNECTED;
		return ok;
	}

	// Connects and enters the game as a spectator; the entity.
	edict_t *Join( int n, const std::string &name, bool fakeClient = false ) {
		EXPECT_TRUE( Connect( n, Userinfo( "\\name\\" + name ), fakeClient ) ) << name;
		fake.clientStates[n] = CS_SPAWNED;
		ge->ClientBegin( PLAYERENT( n ) );
		return PLAYERENT( n );
	}

	// Joins and respawns as a playing body on a team.
	edict_t *Play( int n, const std::string &name, int team = TEAM_PLAYERS ) {
		edict_t *ent = Join( n, name );
		ent->r.client->connState.team = team;
		G_ClientRespawn( ent, false );
		return ent;
	}

	static game_client_t *Client( int n ) { return &game.clients[n]; }

	std::string Value( const char *key ) const {
		const char *v = Info_ValueForKey( buffer, key );
		return v ? v : "(none)";
	}

	char buffer[MAX_INFO_STRING];
};

}  // namespace testsupport
