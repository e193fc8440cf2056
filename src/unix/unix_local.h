// Private to the platform layer.
#pragma once

#include "qcommon/qcommon.h"

extern cvar_t *nostdout;          // registered by the platform entry after start-up
extern bool nostdout_backup_val;  // nostdout's value kept through the shutdown

// Installs the handlers; Sys_CheckSignals acts on what they recorded (from the frame loop).
void Sys_InitSignals( void );
void Sys_CheckSignals( void );

// Between these (they nest), the first Ctrl-C or SIGTERM ends the process at once, the module
// copies removed: the window's start waits on the X server for as long as that takes, and the
// frame loop that acts on signals does not run meanwhile. A quit signal already pending at the
// beginning ends it too.
void Sys_BeginQuitAtOnce( void );
void Sys_EndQuitAtOnce( void );
