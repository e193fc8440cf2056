// The console machinery (memory pools, command buffer, commands, cvars, dynamic variables)
// started and stopped in the engine's order, for fixtures that need it without the engine.
#pragma once

#include "qcommon/qcommon.h"

namespace testsupport {

inline void StartConsoleCore() {
	Memory_Init();
	Cbuf_Init();
	Cmd_PreInit();
	Cvar_PreInit();
	Dynvar_PreInit();
	Cmd_Init();
	Cvar_Init();
	Dynvar_Init();
}

inline void StopConsoleCore() {
	Dynvar_Shutdown();
	Cvar_Shutdown();
	Cmd_Shutdown();
	Cbuf_Shutdown();
	Memory_Shutdown();
}

}  // namespace testsupport
