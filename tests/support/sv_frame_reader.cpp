// Reads a scripted client's snapshots with the engine's own frame parser.
#include "support/sv_frame_reader.h"

namespace testsupport {

SvFrameReader::SvFrameReader( SvTestClient &client, FrameHandler onFrame, FaultHandler onFault )
	: client_( client ), onFrame_( std::move( onFrame ) ), onFault_( std::move( onFault ) ) {
	// The ring's snapshots have no area storage of their own; each borrows its row of areas_
	// before a frame is parsed.
	for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
		ring_[i].areabits = areas_[i];
		ring_[i].areabytes = sizeof( areas_[i] );
	}
	// The handler captures this, so the reader must stay in place while the client delivers
	// messages.
	client.SetOpcodeHandler( [this]( int opcode, void *msg ) { return Read( opcode, (msg_t *)msg ); } );
}

bool SvFrameReader::Read( int opcode, msg_t *msg ) {
	try {
		if( opcode == svc_spawnbaseline ) {
			SNAP_ParseBaseline( msg, baselines_.get() );
			return true;
		}
		snapshot_t *frame = SNAP_ParseFrame( msg, last_, nullptr, ring_.get(), baselines_.get(), 0 );
		if( onFrame_ )
			onFrame_( frame );
		if( frame->valid ) {
			// Only a valid frame becomes the base for the next parse and is acknowledged to the
			// server.
			last_ = frame;
			client_.AcknowledgeFrame( (int)frame->serverFrame );
			client_.KnowGameTime( frame->serverTime );
		}
	} catch( const ComDropError &e ) {
		if( onFault_ )
			onFault_( e.what() );
		return false;
	}
	return true;
}

}  // namespace testsupport
