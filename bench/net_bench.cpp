// Hot paths of the network area: a snapshot-sized batch of entity deltas written and read,
// and the sequenced channel's throughput over the loopback pair.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qcommon/net/network.h"

namespace {

constexpr int SNAPSHOT_ENTITIES = 256;     // a busy frame's visible entities

// Two frames of moving entities: positions, angles, frames and the odd event change.
struct Frames {
	std::vector<entity_state_t> before, after;
	Frames() : before( SNAPSHOT_ENTITIES ), after( SNAPSHOT_ENTITIES ) {
		// The fixed seed gives the write and read benchmarks the same entities in every run, so
		// their figures can be compared.
		std::mt19937 rng( 5 );
		// Coordinates fall on a grid of eighths from -4096 to 4095.875. The cast to int comes
		// before the subtraction because the generator's result is unsigned and would wrap below
		// zero.
		auto coord = [&]() { return (float)( (int)( rng() % 65536 ) - 32768 ) * 0.125f; };
		for( int i = 0; i < SNAPSHOT_ENTITIES; i++ ) {
			entity_state_t &a = before[i], &b = after[i];
			memset( &a, 0, sizeof( a ) );
			// Numbers ascend with gaps, 1, 4, 7 up to 766, and none is zero.
			a.number = 1 + i * 3;
			a.type = 1 + (int)( rng() % 20 );
			a.solid = i % 8 == 0 ? SOLID_BMODEL : (int)( rng() % 30000 );
			a.modelindex = (int)( rng() % 200 );
			for( int k = 0; k < 3; k++ ) {
				a.origin[k] = coord();
				a.angles[k] = (float)( rng() % 360 );
			}
			a.frame = (int)( rng() % 200 );
			a.effects = rng() % 4 ? 0 : 0x100;
			// Starting from a full copy means only the fields changed below differ between the
			// frames, and so only they need a place in the delta.
			b = a;
			// Each axis moves by 0 to 15.75 units in quarter steps, so now and then an axis stays
			// where it was.
			for( int k = 0; k < 3; k++ )
				b.origin[k] += (float)( rng() % 64 ) * 0.25f;
			b.angles[1] += 5;
			b.frame++;
			if( rng() % 10 == 0 )
				b.events[0] = 1 + (int)( rng() % 100 );
		}
	}
};

void BM_WriteEntityDeltas( benchmark::State &state ) {
	Frames f;
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	for( auto _ : state ) {
		// Rewinding the buffer makes each iteration write one snapshot from the start. It also
		// leaves cursize at the size of a single snapshot for the counter after the loop.
		MSG_Clear( &msg );
		for( int i = 0; i < SNAPSHOT_ENTITIES; i++ )
			MSG_WriteDeltaEntity( &f.before[i], &f.after[i], &msg, false, false );
		benchmark::DoNotOptimize( msg.cursize );
	}
	state.SetItemsProcessed( state.iterations() * SNAPSHOT_ENTITIES );
	state.counters["bytes_per_snapshot"] = (double)msg.cursize;
}
BENCHMARK( BM_WriteEntityDeltas );

void BM_ReadEntityDeltas( benchmark::State &state ) {
	Frames f;
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	// The message is encoded once, outside the timed loop, so only decoding is measured.
	for( int i = 0; i < SNAPSHOT_ENTITIES; i++ )
		MSG_WriteDeltaEntity( &f.before[i], &f.after[i], &msg, false, false );
	std::vector<entity_state_t> out( SNAPSHOT_ENTITIES );
	for( auto _ : state ) {
		MSG_BeginReading( &msg );
		for( int i = 0; i < SNAPSHOT_ENTITIES; i++ ) {
			unsigned bits;
			// The number and the field bits precede each entity's fields and must be read first,
			// as the bits tell the next call which fields follow. The baseline has to be the same
			// before[i] that the writer used.
			int number = MSG_ReadEntityBits( &msg, &bits );
			MSG_ReadDeltaEntity( &msg, &f.before[i], &out[i], number, bits );
		}
		benchmark::DoNotOptimize( out.data() );
	}
	state.SetItemsProcessed( state.iterations() * SNAPSHOT_ENTITIES );
}
BENCHMARK( BM_ReadEntityDeltas );

void BM_UsercmdDeltas( benchmark::State &state ) {
	static uint8_t data[256];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	usercmd_t cmds[3] = {};
	// The commands differ in yaw, buttons and time stamp (0, 0, 1000, then 1000, 1, 1016, then
	// 2000, 2, 1032). The forward fraction stays at 1, so it changes only against the zero
	// command.
	for( int i = 0; i < 3; i++ ) {
		cmds[i].angles[1] = (int16_t)( 1000 * i );
		cmds[i].forwardfrac = 1.0f;
		cmds[i].buttons = (uint8_t)i;
		cmds[i].serverTimeStamp = 1000u + 16u * i;
	}
	usercmd_t zero = {}, out;
	for( auto _ : state ) {
		// a client move message: three commands, each against the one before
		MSG_Clear( &msg );
		MSG_WriteDeltaUsercmd( &msg, &zero, &cmds[0] );
		MSG_WriteDeltaUsercmd( &msg, &cmds[0], &cmds[1] );
		MSG_WriteDeltaUsercmd( &msg, &cmds[1], &cmds[2] );
		MSG_BeginReading( &msg );
		// Each read names the baseline its write used, in the same order. The baselines come from
		// cmds rather than from out, which every read overwrites.
		MSG_ReadDeltaUsercmd( &msg, &zero, &out );
		MSG_ReadDeltaUsercmd( &msg, &cmds[0], &out );
		MSG_ReadDeltaUsercmd( &msg, &cmds[1], &out );
		benchmark::DoNotOptimize( out );
	}
	state.SetItemsProcessed( state.iterations() * 3 );
}
BENCHMARK( BM_UsercmdDeltas );

// One message through Netchan_Transmit, the loopback pair and Netchan_Process per iteration.
void BM_ChannelLoopback( benchmark::State &state ) {
	const size_t length = (size_t)state.range( 0 );
	const bool compress = state.range( 1 ) != 0;
	netadr_t lb;
	NET_InitAddress( &lb, NETADDR_LOOPBACK );
	socket_t serverSocket = {}, clientSocket = {};
	if( !NET_OpenSocket( &serverSocket, SOCKET_LOOPBACK, &lb, true )
		|| !NET_OpenSocket( &clientSocket, SOCKET_LOOPBACK, &lb, false ) ) {
		state.SkipWithError( "loopback sockets unavailable" );
		return;
	}
	// The channels are static and outlive a call, so both are set up again before each run.
	static netchan_t server, client;
	Netchan_Setup( &server, &serverSocket, &lb, 0 );
	Netchan_Setup( &client, &clientSocket, &lb, 0 );

	std::vector<uint8_t> body( length );
	std::mt19937 rng( 1 );
	// Sixteen equally likely letters carry four bits of information per byte, so compression can
	// at best roughly halve the body.
	for( auto &c : body )
		c = (uint8_t)( 'a' + rng() % 16 );  // roughly as compressible as a snapshot
	static uint8_t out[MAX_MSGLEN], in[MAX_MSGLEN];

	size_t received = 0;
	for( auto _ : state ) {
		msg_t msg;
		MSG_Init( &msg, out, sizeof( out ) );
		MSG_WriteData( &msg, body.data(), body.size() );
		if( compress )
			Netchan_CompressMessage( &msg );
		bool more = Netchan_Transmit( &server, &msg );
		// Drain what has reached the client, then send the next fragment, until the server has
		// none left or a send fails. A message that fits one packet takes a single pass.
		for( ;; ) {
			msg_t packet;
			MSG_Init( &packet, in, sizeof( in ) );
			netadr_t from;
			while( NET_GetPacket( &clientSocket, &from, &packet ) == 1 ) {
				// Only a packet that Netchan_Process accepts adds to the count. Decompression
				// comes first, so that cursize less readcount is the length of the original body
				// and the delivered ratio comes to 1 when nothing is lost.
				if( Netchan_Process( &client, &packet ) ) {
					if( packet.compressed )
						Netchan_DecompressMessage( &packet );
					received += packet.cursize - packet.readcount;
				}
				// The receive buffer is set up afresh, since the last packet left its size and
				// read position in it.
				MSG_Init( &packet, in, sizeof( in ) );
			}
			if( !more || !server.unsentFragments )
				break;
			more = Netchan_TransmitNextFragment( &server );
		}
	}
	// The rate rests on bytes received, not sent, so a lost message lowers it.
	state.SetBytesProcessed( (int64_t)received );
	state.SetItemsProcessed( state.iterations() );
	// every message must arrive whole for the figure to mean anything
	state.counters["delivered"] = (double)received / ( (double)state.iterations() * (double)length );
	NET_CloseSocket( &clientSocket );
	NET_CloseSocket( &serverSocket );
}
BENCHMARK( BM_ChannelLoopback )
	->Args( { 1000, 0 } )->Args( { 1000, 1 } )->Args( { 16000, 0 } )->Args( { 16000, 1 } );

} // namespace

BENCHMARK_MAIN();
