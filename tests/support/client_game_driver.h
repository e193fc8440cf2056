// Drives the client's game bridge the way the client's frame does, for tests that cannot see the
// client's records beside the renderer's own headers (their constants clash): the records set up
// by hand, configstrings, one snapshot of a standing player, a user command's angles and views.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qcommon/collision/collision.h"

namespace testsupport {

struct DriverEntity {
	int number;
	int modelindex;
	float origin[3];
	int type = 0;           // entitytype_e
	float yaw = 0;
	int skinNum = 0;
	int weapon = 0;
	int solid = 0;          // packed box
};

struct DriverPlayer {
	float origin[3];
	float viewheight;
	float fov;
	unsigned int povnum;
	int16_t deltaAngles[3];
	// what the heads-up display shows
	std::vector<std::pair<int, int>> stats;       // stat index, value
	std::vector<std::pair<int, int>> inventory;   // item tag, count
};

class ClientGameDriver {
public:
	// The client's records for a connection to a map loaded in cms, with a window of that size.
	ClientGameDriver( cmodel_state_t *cms, int width, int height );
	~ClientGameDriver();
	ClientGameDriver( const ClientGameDriver & ) = delete;
	ClientGameDriver &operator=( const ClientGameDriver & ) = delete;

	// The configstrings of the world and of a model index.
	void SetWorldModel( const char *name );
	void SetModel( int modelindex, const char *name );
	void SetConfigString( int index, const char *text );
	// Loads the client game module; whether it is active afterwards.
	bool LoadModule();
	// A game command the next snapshot carries: to everyone, or to the one player slot given.
	void AddGameCommand( const char *text, bool all, int target );
	// Hands the snapshot of frame 1 at the server time, with every area visible.
	bool NewSnapshot( unsigned int serverTime, const DriverPlayer &player, const std::vector<DriverEntity> &entities );
	void RenderView( unsigned int serverTime );
	const uint8_t *AreaBits() const { return areabits_.data(); }

private:
	struct Records;
	Records *records_;
	struct Command {
		std::string text;
		bool all;
		int target;
	};
	std::vector<Command> commands_;
	std::vector<uint8_t> areabits_;
};

}  // namespace testsupport
