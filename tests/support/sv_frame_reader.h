// The client's side of snapshots for process-level tests: reads the baselines and frames a
// scripted client receives, acknowledges each usable frame and follows the server's game time,
// and hands every frame it parsed to the test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qcommon/net/snap.h"
#include "support/sv_test_client.h"

namespace testsupport {

class SvFrameReader {
public:
	// Called for every frame parsed, usable (valid) or not.
	using FrameHandler = std::function<void( const snapshot_t *frame )>;
	// Called once when a frame or baseline could not be read; reading the message stops.
	using FaultHandler = std::function<void( const std::string &error )>;

	SvFrameReader( SvTestClient &client, FrameHandler onFrame, FaultHandler onFault );

private:
	bool Read( int opcode, msg_t *msg );

	SvTestClient &client_;
	FrameHandler onFrame_;
	FaultHandler onFault_;
	std::unique_ptr<snapshot_t[]> ring_{ new snapshot_t[SNAP_UPDATE_BACKUP]() };
	std::unique_ptr<entity_state_t[]> baselines_{ new entity_state_t[MAX_EDICTS]() };
	uint8_t areas_[SNAP_UPDATE_BACKUP][SNAP_MAX_AREABYTES] = {};
	snapshot_t *last_ = nullptr;
};

// The player states of the client's own usable frames (those that show one player), in order,
// and the first fault of the reading.
struct SvOwnStates {
	explicit SvOwnStates( SvTestClient &client )
		: reader_(
			  client,
			  [this]( const snapshot_t *frame ) {
				  if( frame->valid && frame->numplayers == 1 )
					  states.push_back( frame->playerState );
			  },
			  [this]( const std::string &error ) { fault = error; } ) {}

	std::vector<player_state_t> states;
	std::string fault;

private:
	SvFrameReader reader_;
};

}  // namespace testsupport
