// The client's records behind ClientGameDriver (see the header).
#include "support/client_game_driver.h"

#include "client/cl_local.h"

namespace testsupport {

// Stands in for a live connection by filling the globals cls, cl and viddef by hand and calling
// the game module bridge over them. The Records vectors own the command and snapshot rings that cl
// only points into, so they must live as long as the module may use them. Configstrings go into cl
// and on to the bridge, while game commands wait in a queue until the next snapshot carries them.
// As the globals are shared, only one driver can be in use at a time.
struct ClientGameDriver::Records {
	std::vector<usercmd_t> cmds = std::vector<usercmd_t>( CL_CMD_BACKUP );
	std::vector<snapshot_t> snapshots = std::vector<snapshot_t>( CL_SNAPSHOT_ALLOC );
};

ClientGameDriver::ClientGameDriver( cmodel_state_t *cms, int width, int height ) : records_( new Records ) {
	memset( &cls, 0, sizeof( cls ) );
	memset( (void *)&cl, 0, sizeof( cl ) );
	cl.cmds = records_->cmds.data();
	cl.snapshots = records_->snapshots.data();
	cl.cms = cms;
	viddef.width = width;
	viddef.height = height;
	cls.state = CLSTATE_CONNECTED;
	areabits_.assign( 32, 0xFF );
}

ClientGameDriver::~ClientGameDriver() {
	// The module is shut down while cl still points at the rings; the globals are cleared and the
	// rings freed only after that.
	CL_GameModule_Shutdown();
	memset( &cls, 0, sizeof( cls ) );
	memset( (void *)&cl, 0, sizeof( cl ) );
	delete records_;
}

static void ClientGameDriver_SetConfigString( int index, const char *text ) {
	Q_strncpyz( cl.configstrings[index], text, MAX_CONFIGSTRING_CHARS );
	CL_GameModule_ConfigString( index, text );
}

void ClientGameDriver::SetWorldModel( const char *name ) {
	ClientGameDriver_SetConfigString( CS_WORLDMODEL, name );
}

void ClientGameDriver::SetModel( int modelindex, const char *name ) {
	ClientGameDriver_SetConfigString( CS_MODELS + modelindex, name );
}

void ClientGameDriver::SetConfigString( int index, const char *text ) {
	ClientGameDriver_SetConfigString( index, text );
}

bool ClientGameDriver::LoadModule() {
	CL_GameModule_Init();
	return cls.cgame_active;
}

void ClientGameDriver::AddGameCommand( const char *text, bool all, int target ) {
	commands_.push_back( { text, all, target } );
}

// Each call refills slot 1 as frame 1. Stats and inventory entries that the player does not list
// keep what an earlier call left there.
bool ClientGameDriver::NewSnapshot( unsigned int serverTime, const DriverPlayer &player,
	const std::vector<DriverEntity> &entities ) {
	snapshot_t &snap = cl.snapshots[1];
	snap.valid = true;
	snap.serverFrame = 1;
	snap.serverTime = serverTime;
	// The snapshot borrows the driver's own bytes: 32 of 0xFF, so 256 area bits set.
	snap.areabits = areabits_.data();
	snap.areabytes = areabits_.size();
	player_state_t &ps = snap.playerState;
	VectorCopy( player.origin, ps.pmove.origin );
	ps.viewheight = player.viewheight;
	ps.fov = player.fov;
	ps.POVnum = player.povnum;
	for( int i = 0; i < 3; i++ )
		ps.pmove.delta_angles[i] = player.deltaAngles[i];
	for( const auto &stat : player.stats )
		ps.stats[stat.first] = (int16_t)stat.second;
	for( const auto &item : player.inventory )
		ps.inventory[item.first] = item.second;
	snap.numEntities = (int)entities.size();
	for( size_t i = 0; i < entities.size(); i++ ) {
		entity_state_t &state = snap.parsedEntities[i];
		// Clears what an earlier snapshot left in this entry.
		state = entity_state_t();
		state.number = entities[i].number;
		state.modelindex = entities[i].modelindex;
		VectorCopy( entities[i].origin, state.origin );
		state.type = entities[i].type;
		state.angles[YAW] = entities[i].yaw;
		state.skinNum = entities[i].skinNum;
		state.weapon = entities[i].weapon;
		state.solid = entities[i].solid;
	}
	snap.numgamecommands = 0;
	snap.gamecommandsDataHead = 0;
	for( const Command &command : commands_ ) {
		snap_gamecommand_t &gc = snap.gamecommands[snap.numgamecommands++];
		gc = snap_gamecommand_t();
		gc.all = command.all;
		// A targeted command sets one bit for its slot: target 10 puts 1 << 2 = 4 into byte 1.
		if( !command.all )
			gc.targets[command.target >> 3] = (uint8_t)( 1 << ( command.target & 7 ) );
		// Texts are packed end to end with their terminating zeros: after "ab" at offset 0 the
		// next starts at 3.
		gc.commandOffset = (int)snap.gamecommandsDataHead;
		memcpy( snap.gamecommandsData + snap.gamecommandsDataHead, command.text.c_str(), command.text.size() + 1 );
		snap.gamecommandsDataHead += command.text.size() + 1;
	}
	// The texts are already copied, so each command travels in one snapshot only.
	commands_.clear();
	return CL_GameModule_NewSnapshot( 1 );
}

void ClientGameDriver::RenderView( unsigned int serverTime ) {
	// The render call is not passed the server time, so it is set in cl first.
	cl.server_time = serverTime;
	CL_GameModule_RenderView( 0.0f );
}

}  // namespace testsupport
