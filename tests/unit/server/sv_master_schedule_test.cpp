// The heartbeat countdown and the rules for adding masters, without sockets.
#include <gtest/gtest.h>

#include "support/print_capture.h"
#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

TEST( SvMasterSchedule, CountsDownBySnapshotFramesAndKeepsCountingWhenNotPublic ) {
	SvUnitEnv env;
	Cvar_ForceSet( "sv_public", "1" );
	SV_InitMaster();
	EXPECT_EQ( svc.nextHeartbeat, 300000 ) << "the first heartbeat waits five minutes";

	svc.snapFrameTime = 50;   // sv_pps 20
	SV_MasterHeartbeat();
	SV_MasterHeartbeat();
	EXPECT_EQ( svc.nextHeartbeat, 299900 );

	// Not public any more: nothing is sent, but the countdown still runs out and starts again.
	Cvar_ForceSet( "sv_public", "0" );
	svc.nextHeartbeat = 50;
	PrintCapture capture;
	SV_MasterHeartbeat();
	EXPECT_EQ( svc.nextHeartbeat, 300000 );
	EXPECT_EQ( capture.Text(), "" );
}

TEST( SvMasterSchedule, OnlyPublicServersTakeMasters ) {
	SvUnitEnv env;
	Cvar_ForceSet( "sv_public", "0" );
	SV_InitMaster();
	{
		PrintCapture capture;
		SV_AddMaster_f( "127.0.0.1" );
		EXPECT_EQ( capture.Text(), "'SV_AddMaster_f' Only public servers use masters.\n" );
	}
	Cvar_ForceSet( "sv_public", "1" );
	PrintCapture capture;
	SV_AddMaster_f( "" );
	SV_AddMaster_f( nullptr );
	SV_AddMaster_f( "[::1]:27951" );
	EXPECT_EQ( capture.Text(), "Added new master server #0 at [0000:0000:0000:0000:0000:0000:0000:0001]:27951\n" );
}
