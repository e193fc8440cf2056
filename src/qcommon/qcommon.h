// The engine core's interface: everything the other engine areas may call. The core owns
// start-up, the frame and quit, printing and errors, memory pools, cvars, commands, dynamic
// variables, tries, map lists, MD5 and the loading of modules; its subfolders fs/, collision/ and
// net/ are areas of their own. Called by every engine area; the game module reaches its services
// only through its import table.
#pragma once

#include "gameshared/q_shared.h"

#include "qcommon/common.h"
#include "qcommon/mem.h"
#include "qcommon/sys.h"
#include "qcommon/trie.h"
#include "qcommon/cmd.h"
#include "qcommon/cvar.h"
#include "qcommon/dynvar.h"
#include "qcommon/com_utils.h"
#include "qcommon/md5.h"
#include "qcommon/wildcard.h"
#include "qcommon/fs/files.h"
#include "qcommon/mapformats.h"
#include "qcommon/modules.h"
#include "qcommon/maplist.h"
