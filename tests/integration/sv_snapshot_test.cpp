// Snapshots end to end on loopback: the fake game moves entities, scripted clients acknowledge
// the frames they read, and every frame they can use holds exactly what the game set, also when
// packets are lost and arrive out of order; the game commands arrive each once, in order.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "qcommon/net/snap.h"
#include "support/modules/fakegame/fakegame_movers.h"
#include "support/sv_frame_reader.h"
#include "support/sv_test_client.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;

namespace {

constexpr int kClients = 4;
constexpr int kMovers = 200;
constexpr int kFirstMover = kClients + 2;   // after the clients and the fake game's door
constexpr int kHidden = kFirstMover + kMovers, kEast = kHidden + 1;

// The client's side of snapshots, checking each usable frame against the fake game's rule.
class SnapReader {
public:
	SnapReader( SvTestClient &client, unsigned entity )
		: entity_( entity ),
		  reader_( client, [this]( const snapshot_t *f ) { Read( f ); },
			  [this]( const std::string &error ) { faults.push_back( "drop error: " + error ); } ) {}

	int frames = 0, usable = 0, deltas = 0;
	std::vector<unsigned> gameCommands;     // the n of each "fg n", in arrival order
	std::vector<std::string> faults;

private:
	void Read( const snapshot_t *frame ) {
		frames++;
		if( frame->valid )
			Check( frame );
	}

	void Fault( const snapshot_t *f, const std::string &what ) {
		if( faults.size() < 20 )
			faults.push_back( "frame " + std::to_string( f->serverFrame ) + ": " + what );
	}

	void Check( const snapshot_t *f ) {
		usable++;
		if( f->delta )
			deltas++;
		const unsigned n = (unsigned)f->gameState.longstats[0];
		if( f->numplayers != 1 || f->playerState.stats[0] != (int16_t)( n & 0x7fff ) || f->playerState.POVnum != entity_ )
			Fault( f, "player state does not match the game's" );

		std::set<int> movers;
		for( int i = 0; i < f->numEntities; i++ ) {
			const entity_state_t &e = f->parsedEntities[i];
			if( e.number == kHidden || e.number == kEast )
				Fault( f, "entity " + std::to_string( e.number ) + " must not be sent" );
			if( e.number < kFirstMover || e.number >= kHidden )
				continue;
			movers.insert( e.number );
			const int k = e.number - kFirstMover;
			if( e.frame != fakegame::MoverFrame( n ) || e.origin[2] != fakegame::MoverZ( n ) ||
				e.origin[0] != fakegame::MoverX( k ) || e.origin[1] != fakegame::MoverY( k ) ||
				e.light != fakegame::MoverNoise( k, n, 1 ) || e.counterNum != fakegame::MoverNoise( k, n, 2 ) )
				Fault( f, "mover " + std::to_string( e.number ) + " is not where the game put it" );
		}
		if( (int)movers.size() != kMovers )
			Fault( f, std::to_string( movers.size() ) + " movers instead of " + std::to_string( kMovers ) );

		for( int i = 0; i < f->numgamecommands; i++ ) {
			const char *text = f->gamecommandsData + f->gamecommands[i].commandOffset;
			if( !strncmp( text, "fg ", 3 ) )
				gameCommands.push_back( (unsigned)strtoul( text + 3, nullptr, 10 ) );
		}
	}

	const unsigned entity_;   // the client's own entity, its point of view
	testsupport::SvFrameReader reader_;
};

// Loses every fifth datagram and delivers every seventh after the one that follows it.
SvTestClient::PacketFilter LossyLink() {
	auto count = std::make_shared<int>( 0 );
	auto held = std::make_shared<std::string>();
	return [count, held]( const std::string &packet ) -> std::vector<std::string> {
		const int n = ++*count;
		if( n % 5 == 0 )
			return {};
		if( n % 7 == 0 && held->empty() ) {
			*held = packet;
			return {};
		}
		std::vector<std::string> out = { packet };
		if( !held->empty() ) {
			out.push_back( *held );
			held->clear();
		}
		return out;
	};
}

// Passes every datagram, counting the fragments of messages larger than one packet.
SvTestClient::PacketFilter CountFragments( int *fragments ) {
	return [fragments]( const std::string &packet ) -> std::vector<std::string> {
		if( packet.size() >= 4 && ( (uint8_t)packet[3] & 0x80 ) )   // the sequence's fragment bit
			++*fragments;
		return { packet };
	};
}

// Each n at most once and rising: the first ones may precede the client's spawn, gaps none.
void ExpectEachOnceInOrder( const std::vector<unsigned> &commands ) {
	ASSERT_FALSE( commands.empty() );
	for( size_t i = 1; i < commands.size(); i++ )
		ASSERT_EQ( commands[i], commands[i - 1] + 1 ) << "game command " << i;
}

// The game times the fake game announced in configstring 1824, in the order they arrived.
std::vector<unsigned> AnnouncedTimes( const SvTestClient &client ) {
	std::vector<unsigned> times;
	for( const std::string &command : client.ServerCommands() ) {
		for( size_t p = command.find( "1824 \"time " ); p != std::string::npos; p = command.find( "1824 \"time ", p + 1 ) )
			times.push_back( (unsigned)strtoul( command.c_str() + p + 11, nullptr, 10 ) );
	}
	return times;
}

}  // namespace

TEST( SvSnapshot, ClientsReadWhatTheGameSetThroughLossAndReordering ) {
	SvTestServer server( { "+set", "sv_maxclients", std::to_string( kClients ), "+set", "fakegame_movers",
		std::to_string( kMovers ) } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	SvTestClient clean, lossy;
	SnapReader cleanReader( clean, 1 ), lossyReader( lossy, 2 );
	ASSERT_EQ( clean.Connect( server.Port(), "\\name\\Clean", 4301 ), "client_connect" );
	ASSERT_TRUE( clean.Handshake() ) << server.Process().Stdout();
	ASSERT_EQ( lossy.Connect( server.Port(), "\\name\\Lossy", 4302 ), "client_connect" );
	ASSERT_TRUE( lossy.Handshake() ) << server.Process().Stdout();
	EXPECT_EQ( clean.Baselines(), kMovers + 3 ) << "the door, the movers, the hidden and the east entity";
	lossy.SetPacketFilter( LossyLink() );
	int fragments = 0;
	clean.SetPacketFilter( CountFragments( &fragments ) );

	// At least 60 turns; on a loaded machine more, until both have seen three announcements.
	for( int i = 0; i < 60 || ( i < 240 && ( AnnouncedTimes( clean ).size() < 3 || AnnouncedTimes( lossy ).size() < 3 ) ); i++ ) {
		clean.Pump( 25 );
		lossy.Pump( 25 );
		clean.SendMoves( 1 );
		lossy.SendMoves( 1 );
	}

	for( SnapReader *r : { &cleanReader, &lossyReader } ) {
		for( const std::string &fault : r->faults )
			ADD_FAILURE() << fault;
		EXPECT_GT( r->usable, 15 );
		EXPECT_GT( r->deltas, 5 ) << "acknowledged frames are the base of later ones";
		ExpectEachOnceInOrder( r->gameCommands );
	}
	EXPECT_LT( lossyReader.frames, cleanReader.frames ) << "the lossy link lost frames";
	EXPECT_GT( fragments, 0 ) << "frames larger than a packet travel in fragments";
	for( SvTestClient *c : { &clean, &lossy } ) {
		const std::vector<unsigned> times = AnnouncedTimes( *c );
		EXPECT_GE( times.size(), 3u ) << "reliable commands reach the client";
		for( size_t i = 1; i < times.size(); i++ )
			// A value broadcast while the client loads may come again in its configstrings batch.
			EXPECT_GE( times[i], times[i - 1] ) << "in the order they were sent";
	}
	EXPECT_FALSE( clean.Disconnected() );
	EXPECT_FALSE( lossy.Disconnected() );
}
