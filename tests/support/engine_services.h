// The engine services that the tests' own peers (a scripted client, a fake server) need in the
// test's process: memory, the command buffer, commands, cvars, the network and its channel.
#pragma once

#include "qcommon/qcommon.h"

namespace testsupport {

// Started once per test program.
inline void StartPeerEngineServices() {
	static bool started;
	if( started )
		return;
	started = true;
	Memory_Init();
	Cbuf_Init();
	Cmd_PreInit();
	Cvar_PreInit();
	Cmd_Init();
	Cvar_Init();
	NET_Init();
	Netchan_Init();
}

}  // namespace testsupport
