// Snapshot frames from the server's side to the client's reader: what each viewer is sent
// (areas, server flags, multi-view), the choice of the delta frame, game commands, frames cut
// to fit, and refused maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "server/sv_snap.h"
#include "support/sv_unit_env.h"
#include "unit/qcommon/collision/cm_test_state.h"

using testsupport::SvTestEdict;
using testsupport::SvUnitEnv;
using cmtest::DropErrorOf;

namespace {

game_state_t &GameState() {
	static game_state_t state;
	return state;
}

// The room map: area 0 west of x = 0, area 1 east, a closed portal between them.
constexpr float WEST = -256, EAST = 256;

class SnapFixture {
public:
	SnapFixture( unsigned ringSlots = 4096 ) {
		cms_.Load( mapwriter::WriteMap( mapwriter::RoomMap() ) );
		svs.cms = cms_.get();
		svs.client_entities.num_entities = ringSlots;
		ring_.reset( new entity_state_t[ringSlots]() );
		svs.client_entities.entities = ring_.get();
		svs.client_entities.next_entities = 0;
		GameState() = game_state_t();
		ge->GetGameState = []() { return &GameState(); };
		for( int i = 0; i < SvUnitEnv::kClients; i++ ) {
			client_t *cl = env_.Client( i );
			cl->lastframe = -1;
			Place( i + 1, WEST, 0 );
			reinterpret_cast<player_state_t *>( env_.Edict( i + 1 )->r.client )->POVnum = (uint32_t)( i + 1 );
		}
		// Free entities are hidden, as a game leaves them.
		for( int n = 0; n < SvUnitEnv::kEdicts; n++ ) {
			env_.Edict( n )->s.number = n;
			if( !env_.Edict( n )->r.inuse )
				env_.Edict( n )->r.svflags = SVF_NOCLIENT;
		}
		sv.framenum = 0;
		for( int i = 0; i < SvUnitEnv::kClients; i++ )
			clients_[i].reset( new Viewer() );
	}
	~SnapFixture() {
		for( int i = 0; i < SvUnitEnv::kClients; i++ )
			SNAP_FreeClientFrames( &svs.clients[i] );
		svs.cms = nullptr;
		memset( &svs.client_entities, 0, sizeof( svs.client_entities ) );
	}

	// An entity with a model at (x, y) in the area of its side, seen by cluster from the root.
	SvTestEdict *Place( int num, float x, float y, uint32_t svflags = 0 ) {
		SvTestEdict *e = env_.Edict( num );
		e->r.inuse = 1;
		e->s.number = num;
		e->s.modelindex = e->s.modelindex ? e->s.modelindex : 1;
		e->s.origin[0] = x;
		e->s.origin[1] = y;
		e->s.origin[2] = 40;
		e->r.areanum = x < 0 ? 0 : 1;
		e->r.areanum2 = -1;
		e->r.num_clusters = -1;
		e->r.headnode = 0;
		e->r.svflags = svflags;
		return e;
	}
	SvTestEdict *Edict( int n ) { return env_.Edict( n ); }
	client_t *Client( int i ) { return &svs.clients[i]; }

	// One snapshot frame for client i: built, written and read back by its own reader.
	snapshot_t *Frame( int i, msg_t *into = nullptr ) {
		SV_BuildClientFrameSnap( Client( i ) );
		return Written( i, [&]( msg_t *msg ) { SV_WriteFrameSnapToClient( Client( i ), msg ); }, into );
	}
	// Client i's reading of what write puts into the message.
	snapshot_t *Written( int i, const std::function<void( msg_t * )> &write, msg_t *into = nullptr ) {
		uint8_t data[MAX_MSGLEN];
		msg_t msg;
		if( !into ) {
			MSG_Init( &msg, data, sizeof( data ) );
			into = &msg;
		}
		const size_t start = into->cursize;
		write( into );
		last_ = std::string( (const char *)into->data + start, into->cursize - start );
		// With ARDVEX_SNAP_SEEDS set, each fixture's frames are kept as one fuzz seed.
		if( const char *dir = getenv( "ARDVEX_SNAP_SEEDS" ) )
			std::ofstream( std::string( dir ) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
				std::ios::binary | std::ios::app ).write( last_.data(), (std::streamsize)last_.size() );
		into->readcount = start;
		EXPECT_EQ( MSG_ReadByte( into ), svc_frame );
		Viewer &v = *clients_[i];
		snapshot_t *frame = SNAP_ParseFrame( into, nullptr, nullptr, v.ring.get(), sv.baselines, 0 );
		EXPECT_EQ( into->readcount, into->cursize ) << "the reader takes the whole frame";
		return frame;
	}
	// Runs the next snapshot frame for everyone in the list.
	void NextFrame() { sv.framenum++; }

	static std::set<int> Numbers( const snapshot_t *f ) {
		std::set<int> out;
		for( int i = 0; i < f->numEntities; i++ )
			out.insert( f->parsedEntities[i].number );
		return out;
	}
	const std::string &LastBytes() const { return last_; }

private:
	struct Viewer {
		std::unique_ptr<snapshot_t[]> ring{ new snapshot_t[SNAP_UPDATE_BACKUP]() };
		uint8_t areas[SNAP_UPDATE_BACKUP][SNAP_MAX_AREABYTES] = {};
		Viewer() {
			for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
				ring[i].areabits = areas[i];
				ring[i].areabytes = sizeof( areas[i] );
			}
		}
	};
	// Every test starts the memory pools afresh, so the collision pool is made anew each time.
	struct CollisionPool {
		CollisionPool() { cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" ); }
		~CollisionPool() { cmap_mempool = nullptr; }
	};
	SvUnitEnv env_;
	CollisionPool pool_;
	cmtest::State cms_;
	std::unique_ptr<entity_state_t[]> ring_;
	std::unique_ptr<Viewer> clients_[SvUnitEnv::kClients];
	std::string last_;
};

}  // namespace

TEST( SvSnapBuild, EachViewerGetsWhatItMaySeeAndHear ) {
	SnapFixture fx;
	fx.Place( 5, WEST + 50, 0 );                                  // same room
	fx.Place( 6, EAST, 0 );                                       // behind the closed portal
	fx.Place( 7, WEST, 50, SVF_NOCLIENT );
	fx.Place( 8, EAST, 50, SVF_BROADCAST );
	fx.Place( 9, WEST, 80, SVF_ONLYOWNER )->s.ownerNum = 2;       // client 1's
	fx.Place( 10, WEST, 90, SVF_FORCEOWNER )->s.ownerNum = 6;     // drags 6 along
	fx.Place( 11, WEST, 100, SVF_PROJECTILE )->s.solid = 1234;
	fx.Place( 12, WEST, 110, SVF_ONLYTEAM )->s.team = 2;
	SvTestEdict *nearSound = fx.Place( 13, WEST + 200, 0 );       // a sound and nothing else
	nearSound->s.modelindex = 0;
	nearSound->s.sound = 3;
	SvTestEdict *farSound = fx.Place( 14, WEST - 250, 0 );
	farSound->s.modelindex = 0;
	farSound->s.sound = 3;
	farSound->s.origin[2] = 8000;   // far above: out of hearing
	SvTestEdict *farEvent = fx.Place( 15, WEST, 20 );             // an event as far: seen, not heard
	farEvent->s.modelindex = 0;
	farEvent->s.events[0] = 1;
	farEvent->s.origin[2] = 8000;
	fx.Edict( 2 )->s.team = 2;
	fx.NextFrame();

	snapshot_t *f0 = fx.Frame( 0 );
	EXPECT_TRUE( f0->valid );
	EXPECT_FALSE( f0->delta );
	EXPECT_EQ( SnapFixture::Numbers( f0 ), ( std::set<int>{ 1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 15 } ) );
	for( int i = 0; i < f0->numEntities; i++ ) {
		if( f0->parsedEntities[i].number == 11 ) {
			EXPECT_EQ( f0->parsedEntities[i].solid, 0 ) << "projectiles go out without a box";
			EXPECT_EQ( f0->parsedEntities[i].svflags, (int)SVF_PROJECTILE );
		}
	}
	ASSERT_EQ( f0->numplayers, 1 );
	EXPECT_EQ( f0->playerState.playerNum, 0u );

	// Client 1 owns 9 and shares team 2 with 12.
	snapshot_t *f1 = fx.Frame( 1 );
	EXPECT_EQ( SnapFixture::Numbers( f1 ), ( std::set<int>{ 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15 } ) );
	EXPECT_EQ( f1->playerState.playerNum, 1u );

	// An open portal joins the rooms.
	CM_SetAreaPortalState( svs.cms, 0, 1, true );
	fx.NextFrame();
	fx.Edict( 10 )->r.svflags = 0;
	EXPECT_TRUE( SnapFixture::Numbers( fx.Frame( 0 ) ).count( 6 ) );
}

// Past the areas, an entity is seen by the clusters it touches, or, when it touches too many for
// a list, by the leaves below its head node. (A cluster of the test map sees the clusters of its
// own area; the viewer stands in the area of cluster 0, which is found by looking.)
TEST( SvSnapBuild, EntitiesAreSeenByTheirClustersOrTheirHeadNode ) {
	SnapFixture fx;
	int zeroArea = -1;
	for( float x = -540; x < 540 && zeroArea < 0; x += 8 )
		for( float y = -280; y < 280 && zeroArea < 0; y += 8 )
			for( float z = -20; z < 280 && zeroArea < 0; z += 8 ) {
				const vec3_t at = { x, y, z };
				const int leaf = CM_PointLeafnum( svs.cms, at );
				if( CM_LeafCluster( svs.cms, leaf ) == 0 )
					zeroArea = CM_LeafArea( svs.cms, leaf );
			}
	ASSERT_GE( zeroArea, 0 );
	const float near = zeroArea == 0 ? WEST : EAST, far = zeroArea == 0 ? EAST : WEST;
	fx.Place( 1, near, 0 );
	const vec3_t nearPoint = { near, 0, 40 }, farPoint = { far, 0, 40 };
	const int nearLeaf = CM_PointLeafnum( svs.cms, nearPoint ), farLeaf = CM_PointLeafnum( svs.cms, farPoint );
	struct Case { const char *what; int num, clusters, cluster, headnode; bool seen; };
	const Case cases[] = {
		{ "in a cluster of the viewer's area", 5, 1, 0, 0, true },
		{ "in a cluster of the other room", 6, 1, CM_LeafCluster( svs.cms, farLeaf ), 0, false },
		{ "below a head node in view", 7, -1, 0, -1 - nearLeaf, true },
		{ "below a head node out of view", 8, -1, 0, -1 - farLeaf, false },
	};
	for( const Case &c : cases ) {
		SvTestEdict *e = fx.Place( c.num, near, 10.0f * c.num );   // in the viewer's area either way
		e->r.num_clusters = c.clusters;
		e->r.clusternums[0] = c.cluster;
		e->r.headnode = c.headnode;
	}
	fx.NextFrame();
	const std::set<int> seen = SnapFixture::Numbers( fx.Frame( 0 ) );
	for( const Case &c : cases )
		EXPECT_EQ( seen.count( c.num ), c.seen ? 1u : 0u ) << c.what;
}

TEST( SvSnapBuild, SkyAndPortalCamerasAddTheirViews ) {
	SnapFixture fx;
	fx.Place( 6, EAST, 0 );
	const struct {
		const char *what;
		const char *sky;
		bool seen;
	} skies[] = {
		{ "no sky portal", "", false },
		{ "a sky portal in the east room", "256 0 40 0 0", true },
		{ "one with its sixth number set", "256 0 40 0 0 1", false },
		{ "fewer than three numbers", "256 0", false },
	};
	for( const auto &c : skies ) {
		SCOPED_TRACE( c.what );
		Q_strncpyz( sv.configstrings[CS_SKYBOX], c.sky, sizeof( sv.configstrings[0] ) );
		fx.NextFrame();
		EXPECT_EQ( SnapFixture::Numbers( fx.Frame( 0 ) ).count( 6 ), c.seen ? 1u : 0u );
		EXPECT_EQ( svs.fatvis.skyorg, nullptr ) << "the sky's origin lasts one build";
	}
	sv.configstrings[CS_SKYBOX][0] = 0;

	// A portal camera in the west room that looks into the east one.
	SvTestEdict *portal = fx.Place( 5, WEST + 40, 0, SVF_PORTAL );
	VectorSet( portal->s.origin2, EAST, 0, 40 );
	fx.NextFrame();
	EXPECT_TRUE( SnapFixture::Numbers( fx.Frame( 0 ) ).count( 6 ) );
	VectorCopy( portal->s.origin, portal->s.origin2 );
	fx.NextFrame();
	EXPECT_FALSE( SnapFixture::Numbers( fx.Frame( 0 ) ).count( 6 ) ) << "a camera at its own place adds nothing";

	// a viewer in the east room, a camera there that looks west: the view joins the viewer's own
	// area's row
	fx.Place( 2, EAST - 40, 0 );
	fx.Place( 7, WEST, 50 );
	SvTestEdict *back = fx.Place( 8, EAST - 20, 0, SVF_PORTAL );
	VectorSet( back->s.origin2, WEST, 0, 40 );
	fx.NextFrame();
	EXPECT_TRUE( SnapFixture::Numbers( fx.Frame( 1 ) ).count( 7 ) );
}

TEST( SvSnapBuild, MultiviewSeesEverythingButHiddenEntitiesAndGetsEveryPlayer ) {
	SnapFixture fx;
	fx.Place( 5, EAST, 0 );
	fx.Place( 6, EAST, 10, SVF_NOCLIENT );
	fx.Place( 7, WEST, 10, SVF_ONLYOWNER )->s.ownerNum = 3;
	fx.Edict( 3 )->r.svflags = SVF_NOCLIENT;   // a hidden player
	client_t *mv = fx.Client( 0 );
	mv->mv = true;
	fx.NextFrame();
	snapshot_t *f = fx.Frame( 0 );
	EXPECT_TRUE( f->allentities );
	EXPECT_TRUE( f->multipov );
	EXPECT_EQ( SnapFixture::Numbers( f ), ( std::set<int>{ 1, 2, 4, 5, 7 } ) );
	ASSERT_EQ( f->numplayers, 3 );
	EXPECT_EQ( f->playerStates[0].playerNum, 0u );
	EXPECT_EQ( f->playerStates[1].playerNum, 1u );
	EXPECT_EQ( f->playerStates[2].playerNum, 3u );
}

// A client's frames hold their area rows and player states in the server's pool; freed, they
// leave nothing there, also after growing for a multi-view.
TEST( SvSnapBuild, FreedFramesLeaveNothingInThePool ) {
	SnapFixture fx;
	const size_t before = Mem_PoolTotalSize( sv_mempool );
	sv.framenum = 1;
	fx.Frame( 0 );
	fx.Client( 0 )->mv = true;
	sv.framenum = 1 + UPDATE_BACKUP;   // the same slot of the ring, grown for every player
	fx.Frame( 0 );
	ASSERT_GT( fx.Client( 0 )->snapshots[1].ps_size, 1 );
	SNAP_FreeClientFrames( fx.Client( 0 ) );
	EXPECT_EQ( Mem_PoolTotalSize( sv_mempool ), before );
}

TEST( SvSnapBuild, AViewerOutsideTheMapSeesOnlyItself ) {
	SnapFixture fx;
	fx.Place( 5, WEST, 0, SVF_BROADCAST );
	fx.Place( 1, WEST, 0 )->s.origin[2] = -8;   // inside the floor
	fx.Edict( 1 )->s.number = 9;   // repaired on the way
	fx.NextFrame();
	testing::internal::CaptureStdout();
	snapshot_t *f = fx.Frame( 0 );
	EXPECT_NE( testing::internal::GetCapturedStdout().find( "FIXING CLENT->S.NUMBER: 9 1!!!" ), std::string::npos );
	EXPECT_EQ( SnapFixture::Numbers( f ), ( std::set<int>{ 1 } ) );
}

TEST( SvSnapWrite, DeltaFramesOnlyAgainstAcknowledgedFramesStillAtHand ) {
	SnapFixture fx( 64 );   // room for a few frames' states only
	for( int n = 5; n < 12; n++ )
		fx.Place( n, WEST + (float)n, 0 );
	client_t *cl = fx.Client( 0 );

	fx.NextFrame();
	snapshot_t *f1 = fx.Frame( 0 );
	EXPECT_FALSE( f1->delta ) << "nothing acknowledged";

	cl->lastframe = 1;
	fx.Edict( 5 )->s.origin[1] = 32;
	fx.NextFrame();
	snapshot_t *f2 = fx.Frame( 0 );
	EXPECT_TRUE( f2->delta );
	EXPECT_TRUE( f2->valid );
	EXPECT_EQ( f2->deltaFrameNum, 1 );
	EXPECT_EQ( f2->parsedEntities[4].number, 5 );
	EXPECT_EQ( f2->parsedEntities[4].origin[1], 32 );
	EXPECT_EQ( f2->numEntities, 11 );

	// An acknowledgement of a frame not sent yet (a forged one) gets a whole frame.
	cl->lastframe = (int)sv.framenum + 30;
	fx.NextFrame();
	EXPECT_FALSE( fx.Frame( 0 )->delta );

	// Each frame adds 11 states to a ring of 64: frame 2's are gone by frame 8.
	for( int i = 0; i < 5; i++ ) {
		fx.NextFrame();
		fx.Frame( 1 );
	}
	cl->lastframe = 2;
	fx.NextFrame();
	snapshot_t *late = fx.Frame( 0 );
	EXPECT_FALSE( late->delta ) << "the acknowledged frame's states were overwritten";
	EXPECT_EQ( late->numEntities, 11 );

	// An acknowledgement 31 frames old is too old.
	cl->lastframe = (int)sv.framenum;
	sv.framenum += 31;
	EXPECT_FALSE( fx.Frame( 0 )->delta );

	// A request for whole frames holds until one of them is acknowledged.
	cl->nodelta = true;
	cl->nodelta_frame = 0;
	cl->lastframe = (int)sv.framenum;
	fx.NextFrame();
	const unsigned requested = sv.framenum;
	EXPECT_FALSE( fx.Frame( 0 )->delta );
	cl->lastframe = (int)requested - 1;
	fx.NextFrame();
	EXPECT_FALSE( fx.Frame( 0 )->delta );
	cl->lastframe = (int)requested;
	fx.NextFrame();
	EXPECT_TRUE( fx.Frame( 0 )->delta ) << "the acknowledgement of a whole frame clears the request";

	// The demo's client acknowledges nothing: a request gives it exactly one whole frame.
	cl->reliable = true;
	cl->nodelta = true;
	cl->nodelta_frame = 0;
	cl->lastframe = (int)sv.framenum;
	fx.NextFrame();
	EXPECT_FALSE( fx.Frame( 0 )->delta );
	EXPECT_FALSE( cl->nodelta );
	cl->lastframe = (int)sv.framenum;
	fx.NextFrame();
	EXPECT_TRUE( fx.Frame( 0 )->delta );
}

TEST( SvSnapWrite, EntitiesThatLeaveAreRemovedWhateverTheirNumber ) {
	SvUnitEnv env;
	entity_state_t ring[4] = {};
	ring[0].number = 5;
	ring[1].number = 300;
	ring[2].number = 5;
	client_snapshot_t before = {}, after = {};
	before.first_entity = 0;
	before.num_entities = 2;
	after.first_entity = 2;
	after.num_entities = 1;
	uint8_t data[256];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	EXPECT_TRUE( SNAP_EmitPacketEntities( &sv.gi, &before, &after, &msg, sv.baselines, ring, 4 ) );
	const uint8_t expected[] = { svc_packetentities, 0xC0, 0x01, 0x2C, 0x01, 0, 0 };
	ASSERT_EQ( msg.cursize, sizeof( expected ) ) << "5 is unchanged, 300 is removed";
	EXPECT_EQ( memcmp( data, expected, sizeof( expected ) ), 0 );

	// The client's old frame holds both; the new one keeps 5 only.
	std::unique_ptr<snapshot_t> old( new snapshot_t() ), now( new snapshot_t() );
	old->numEntities = 2;
	old->parsedEntities[0] = ring[0];
	old->parsedEntities[1] = ring[1];
	MSG_ReadByte( &msg );
	SNAP_ParsePacketEntities( &msg, old.get(), now.get(), sv.baselines, 0 );
	ASSERT_EQ( now->numEntities, 1 );
	EXPECT_EQ( now->parsedEntities[0].number, 5 );

	// numbers on either side of the one-byte limit leave as well
	for( int number : { 255, 256 } ) {
		ring[1].number = number;
		MSG_Init( &msg, data, sizeof( data ) );
		ASSERT_TRUE( SNAP_EmitPacketEntities( &sv.gi, &before, &after, &msg, sv.baselines, ring, 4 ) );
		old->parsedEntities[1] = ring[1];
		MSG_BeginReading( &msg );
		MSG_ReadByte( &msg );
		SNAP_ParsePacketEntities( &msg, old.get(), now.get(), sv.baselines, 0 );
		ASSERT_EQ( now->numEntities, 1 ) << number;
		EXPECT_EQ( now->parsedEntities[0].number, 5 ) << number;
	}
}

TEST( SvSnapWrite, GameCommandsRepeatUntilAcknowledgedForAtMost256Frames ) {
	SnapFixture fx;
	client_t *cl = fx.Client( 0 );
	auto commands = [&]() {
		snapshot_t *f = fx.Frame( 0 );
		EXPECT_TRUE( f->valid );
		return f->numgamecommands;
	};
	sv.framenum = 99;
	EXPECT_EQ( commands(), 0 );
	sv.framenum = 100;
	SV_AddGameCommand( cl, "pr hello" );
	EXPECT_EQ( cl->gameCommands[1].framenum, 100u ) << "due with the next frame sent";
	EXPECT_EQ( commands(), 1 );
	sv.framenum = 101;
	cl->lastframe = 99;
	EXPECT_EQ( commands(), 1 ) << "frame 100 is not acknowledged yet";
	sv.framenum = 102;
	cl->lastframe = 100;
	EXPECT_EQ( commands(), 0 ) << "acknowledged";
	sv.framenum = 356;
	cl->lastframe = -1;
	EXPECT_EQ( commands(), 1 );
	sv.framenum = 357;
	EXPECT_EQ( commands(), 0 ) << "older than 256 frames";
}

TEST( SvSnapWrite, MultiviewCommandsGoOutOnceWithTheirReceivers ) {
	SnapFixture fx;
	client_t *mv = fx.Client( 0 );
	mv->mv = true;
	sv.framenum = 10;
	for( int i = 0; i < SvUnitEnv::kClients; i++ ) {
		fx.Client( i )->lastSentFrameNum = 9;
		SV_AddGameCommand( fx.Client( i ), "pr all" );
	}
	SV_AddGameCommand( fx.Client( 0 ), "pr some" );
	SV_AddGameCommand( fx.Client( 2 ), "pr some" );
	// a hidden player's commands are his: the multi-view sees neither them nor him
	fx.Edict( 4 )->r.svflags = SVF_NOCLIENT;
	SV_AddGameCommand( fx.Client( 3 ), "pr hidden" );

	snapshot_t *f = fx.Frame( 0 );
	EXPECT_EQ( f->numgamecommands, 0 ) << "a multi-view client that acknowledged nothing gets none";
	mv->lastframe = 5;
	f = fx.Frame( 0 );
	ASSERT_EQ( f->numgamecommands, 2 );
	EXPECT_STREQ( f->gamecommandsData + f->gamecommands[0].commandOffset, "pr all" );
	EXPECT_TRUE( f->gamecommands[0].all );
	EXPECT_STREQ( f->gamecommandsData + f->gamecommands[1].commandOffset, "pr some" );
	EXPECT_FALSE( f->gamecommands[1].all );
	EXPECT_EQ( f->gamecommands[1].targets[0], 0x05 );
}

TEST( SvSnapWrite, RelayedCommandsKeepTheLast64WithTheirReceivers ) {
	SnapFixture fx;
	client_t *mv = fx.Client( 0 );
	mv->mv = true;
	fx.NextFrame();
	SNAP_BuildClientFrameSnap( svs.cms, &sv.gi, sv.framenum, svs.gametime, &svs.fatvis, mv, &GameState(),
		&svs.client_entities, true, sv_mempool );

	std::vector<snap_gamecommand_t> commands( 70 );
	std::string texts;
	for( size_t i = 0; i < commands.size(); i++ ) {
		commands[i].all = i % 2 == 0;
		commands[i].targets[1] = 0x02;   // slot 9
		commands[i].commandOffset = (int)texts.size();
		texts += "relay " + std::to_string( i );
		texts.push_back( 0 );
	}
	snapshot_t *f = fx.Written( 0, [&]( msg_t *msg ) {
		SNAP_WriteFrameSnapToClient( &sv.gi, mv, msg, sv.framenum, svs.gametime, sv.baselines, &svs.client_entities,
			(int)commands.size(), commands.data(), texts.data() );
	} );
	ASSERT_EQ( f->numgamecommands, 64 );
	EXPECT_STREQ( f->gamecommandsData + f->gamecommands[0].commandOffset, "relay 6" );
	EXPECT_TRUE( f->gamecommands[0].all );
	EXPECT_FALSE( f->gamecommands[1].all );
	EXPECT_EQ( f->gamecommands[1].targets[0], 0 );
	EXPECT_EQ( f->gamecommands[1].targets[1], 0x02 );
}

TEST( SvSnapWrite, FramesThatDoNotFitAreSentWholeAndCutNeverOverflowing ) {
	SnapFixture fx;
	for( int n = 5; n < SvUnitEnv::kEdicts; n++ ) {
		SvTestEdict *e = fx.Place( n, WEST + (float)n, (float)n );
		e->s.effects = 0x12345678;
		e->s.light = 0x7f7f7f7f;
	}
	client_t *cl = fx.Client( 0 );
	fx.NextFrame();
	snapshot_t *whole = fx.Frame( 0 );
	ASSERT_EQ( whole->numEntities, SvUnitEnv::kEdicts - 1 );
	const size_t fullSize = fx.LastBytes().size();

	// The next delta changes everything but the message has less room than the frame needs.
	cl->lastframe = (int)sv.framenum;
	for( int n = 5; n < SvUnitEnv::kEdicts; n++ ) {
		SvTestEdict *e = fx.Edict( n );
		e->s.origin[1] += 100;
		e->s.effects = 0x23456789;
		e->s.light = 0x6f6f6f6f;
		e->s.angles[1] = 45;
	}
	fx.NextFrame();
	std::vector<uint8_t> small( fullSize * 2 / 3 );
	msg_t msg;
	MSG_Init( &msg, small.data(), small.size() );
	snapshot_t *cut = fx.Frame( 0, &msg );
	EXPECT_FALSE( cut->delta ) << "a delta that does not fit goes out whole";
	EXPECT_TRUE( cut->valid );
	EXPECT_GT( cut->numEntities, 0 );
	EXPECT_LT( cut->numEntities, SvUnitEnv::kEdicts - 1 );
	EXPECT_EQ( cl->snapshots[sv.framenum & UPDATE_MASK].num_entities, cut->numEntities )
		<< "the server keeps what the client got";

	// The following delta against the cut frame rebuilds the full list.
	cl->lastframe = (int)sv.framenum;
	fx.NextFrame();
	snapshot_t *next = fx.Frame( 0 );
	EXPECT_TRUE( next->delta );
	EXPECT_TRUE( next->valid );
	EXPECT_EQ( next->numEntities, SvUnitEnv::kEdicts - 1 );
	EXPECT_EQ( next->parsedEntities[10].number, 11 );
	EXPECT_EQ( next->parsedEntities[10].origin[1], 111 );

	// A message with no room for a frame at all gets none, and nothing overflows.
	uint8_t tiny[40];
	MSG_Init( &msg, tiny, sizeof( tiny ) );
	SV_BuildClientFrameSnap( cl );
	SV_WriteFrameSnapToClient( cl, &msg );
	EXPECT_EQ( msg.cursize, 0u );
}

// A frame whose game state and player state change in every field, written into a message of
// every size from none to more than it needs: it is cut or left out, it never overflows, and
// what is written reads back whole.
TEST( SvSnapWrite, AFullFrameNeverOverflowsAMessageOfAnySize ) {
	SnapFixture fx;
	fx.Place( 5, WEST + 10, 0 );
	game_state_t &gs = GameState();
	for( int i = 0; i < MAX_GAME_STATS; i++ )
		gs.stats[i] = (int16_t)( 1000 + i );
	for( int i = 0; i < MAX_GAME_LONGSTATS; i++ )
		gs.longstats[i] = 100000 + i;
	player_state_t *ps = reinterpret_cast<player_state_t *>( fx.Edict( 1 )->r.client );
	ps->pmove.pm_type = 1;
	VectorSet( ps->pmove.origin, 100, 200, 300 );
	VectorSet( ps->pmove.velocity, 10, 20, 30 );
	ps->pmove.pm_flags = 0x1234;
	ps->pmove.pm_time = 5;
	for( int i = 0; i < PM_STAT_SIZE; i++ )
		ps->pmove.stats[i] = (int16_t)( 300 + i );
	ps->pmove.gravity = 800;
	for( int i = 0; i < 3; i++ )
		ps->pmove.delta_angles[i] = (int16_t)( 1000 * ( i + 1 ) );
	VectorSet( ps->viewangles, 10, 20, 30 );
	for( int i = 0; i < MAX_PS_EVENTS; i++ ) {
		ps->event[i] = 1 + i;
		ps->eventparm[i] = 3 + i;
	}
	ps->viewheight = 30;
	ps->fov = 90;
	ps->weaponState = 2;
	for( int i = 0; i < MAX_ITEMS; i++ )
		ps->inventory[i] = 1 + i;
	for( int i = 0; i < PS_MAX_STATS; i++ )
		ps->stats[i] = (int16_t)( 500 + i );
	ps->plrkeys = 3;
	client_t *cl = fx.Client( 0 );
	fx.NextFrame();
	fx.Frame( 0 );
	const size_t whole = fx.LastBytes().size();

	std::vector<uint8_t> buffer( whole + 8 );
	for( size_t room = 0; room <= buffer.size(); room++ ) {
		SCOPED_TRACE( room );
		msg_t msg;
		MSG_Init( &msg, buffer.data(), room );
		SV_BuildClientFrameSnap( cl );
		SV_WriteFrameSnapToClient( cl, &msg );
		ASSERT_LE( msg.cursize, room );
		if( !msg.cursize )
			continue;
		const std::string bytes( (const char *)buffer.data(), msg.cursize );
		fx.Written( 0, [&]( msg_t *into ) { MSG_WriteData( into, bytes.data(), bytes.size() ); } );
	}
}

TEST( SvSnapWrite, ReliableCommandsLeaveRoomForTheFrame ) {
	SnapFixture fx;
	client_t *cl = fx.Client( 0 );
	const std::string text( 1000, 'x' );
	for( int i = 0; i < MAX_RELIABLE_COMMANDS; i++ )
		SV_AddServerCommand( cl, ( "print " + std::to_string( i ) + text ).c_str() );
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	SV_InitClientMessage( cl, &msg, data, sizeof( data ) );
	SV_AddReliableCommandsToMessage( cl, &msg );
	EXPECT_LE( msg.cursize, MAX_MSGLEN / 2 );
	EXPECT_GT( cl->reliableSent, 0u );
	EXPECT_LT( cl->reliableSent, (unsigned)MAX_RELIABLE_COMMANDS ) << "the rest waits for the next message";
	fx.NextFrame();
	SV_BuildClientFrameSnap( cl );
	SV_WriteFrameSnapToClient( cl, &msg );
	EXPECT_EQ( cl->lastSentFrameNum, sv.framenum );

	// As the first ones are acknowledged, the rest follows.
	for( int round = 0; round < 4 && cl->reliableSent < (unsigned)MAX_RELIABLE_COMMANDS; round++ ) {
		cl->reliableAcknowledge = cl->reliableSent;
		SV_InitClientMessage( cl, &msg, data, sizeof( data ) );
		SV_AddReliableCommandsToMessage( cl, &msg );
	}
	EXPECT_EQ( cl->reliableSent, (unsigned)MAX_RELIABLE_COMMANDS );
}

TEST( SvSnapMaps, MapsWithMoreAreaRowsThanAFrameCarriesAreRefused ) {
	SnapFixture fx;
	cmodel_state_t *cms = svs.cms;
	EXPECT_EQ( DropErrorOf( [&] { SV_CheckSnapAreas( cms, "room" ); } ), "" );
	cms->numareas = 42;   // 42 rows of 6 bytes
	EXPECT_EQ( DropErrorOf( [&] { SV_CheckSnapAreas( cms, "room" ); } ), "" );
	cms->numareas = 43;
	EXPECT_NE( DropErrorOf( [&] { SV_CheckSnapAreas( cms, "big" ); } ).find( "Map big has too many areas" ),
		std::string::npos );
	cms->numareas = 2;
}
