// A client's stream of baselines and frames from an untrusted server or demo: every input must
// be read or refused with a drop error, never read or written outside the frame records.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qcommon/net/snap.h"
#include "support/modules/module_test_env.h"

namespace {

// One client's parse state, allocated once and reused for each input; Reset must run before
// parsing so that no frame or baseline of an earlier input counts as current.
struct Client {
	std::unique_ptr<snapshot_t[]> ring{ new snapshot_t[SNAP_UPDATE_BACKUP]() };
	std::unique_ptr<entity_state_t[]> baselines{ new entity_state_t[MAX_EDICTS]() };
	uint8_t areas[SNAP_UPDATE_BACKUP][SNAP_MAX_AREABYTES];

	void Reset() {
		memset( baselines.get(), 0, sizeof( entity_state_t ) * MAX_EDICTS );
		for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
			ring[i].valid = false;
			ring[i].numEntities = 0;
			ring[i].numplayers = 0;
			// Each slot gets its own row of areas, and areabytes holds that row's full size, which
			// CheckFrame expects to find unchanged after a parse.
			ring[i].areabits = areas[i];
			ring[i].areabytes = sizeof( areas[i] );
		}
	}
};

void CheckFrame( const snapshot_t *f ) {
	if( f->numplayers < 0 || f->numplayers > MAX_SNAP_PLAYERSTATES || f->numgamecommands > MAX_PARSE_GAMECOMMANDS ||
		f->gamecommandsDataHead > (size_t)MAX_GAMECOMMANDS_DATA || f->areabytes != SNAP_MAX_AREABYTES )
		abort();
	// The offset must lie strictly below the data head: with a head of 0 even offset 0 aborts, so
	// a listed command needs stored bytes.
	for( int i = 0; i < f->numgamecommands; i++ )
		if( f->gamecommands[i].commandOffset < 0 || (size_t)f->gamecommands[i].commandOffset >= f->gamecommandsDataHead )
			abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::ModuleTestEnv *env = [] {
		auto *e = new testsupport::ModuleTestEnv();
		e->Start();
		return e;
	}();
	static Client *client = new Client();
	(void)env;
	// Longer input is cut, not skipped, so the copy below fits the buffer.
	if( size > MAX_MSGLEN )
		size = MAX_MSGLEN;
	static uint8_t buffer[MAX_MSGLEN];
	memcpy( buffer, data, size );
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	msg.cursize = size;

	client->Reset();
	snapshot_t *last = nullptr;
	try {
		while( msg.readcount < msg.cursize ) {
			const int opcode = MSG_ReadByte( &msg );
			if( opcode == svc_spawnbaseline ) {
				SNAP_ParseBaseline( &msg, client->baselines.get() );
			} else if( opcode == svc_frame ) {
				snapshot_t *frame = SNAP_ParseFrame( &msg, last, nullptr, client->ring.get(), client->baselines.get(), 0 );
				CheckFrame( frame );
				// Only a valid frame becomes the one passed to the next parse; after an invalid
				// frame the earlier one stays, or null if there was none.
				if( frame->valid )
					last = frame;
			} else {
				// The body length of another opcode is unknown here, so reading cannot resume
				// after it.
				break;
			}
		}
	} catch( const ComDropError & ) {
	}
	return 0;
}
