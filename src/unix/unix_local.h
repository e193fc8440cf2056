// Private to the platform layer.
#pragma once

#include "qcommon/qcommon.h"

extern cvar_t *nostdout;          // registered by the platform entry after start-up
extern bool nostdout_backup_val;  // nostdout's value kept through the shutdown

// Installs the handlers; Sys_CheckSignals acts on what they recorded (from the frame loop).
void Sys_InitSignals( void );
void Sys_CheckSignals( void );
