// Collision records shared by the engine, the game module and the client game: contents bits,
// masks, surface flags and the trace result. One numbering for every map family.
#pragma once

#include "gameshared/q_math.h"

// Contents bits of brushes, leaves and patch faces (contents_e).
enum contents_e : uint32_t {
	CONTENTS_SOLID = 0x1,
	CONTENTS_LAVA = 0x8,
	CONTENTS_SLIME = 0x10,
	CONTENTS_WATER = 0x20,
	CONTENTS_FOG = 0x40,
	CONTENTS_AREAPORTAL = 0x8000,
	CONTENTS_PLAYERCLIP = 0x10000,
	CONTENTS_MONSTERCLIP = 0x20000,
	CONTENTS_TELEPORTER = 0x40000,
	CONTENTS_JUMPPAD = 0x80000,
	CONTENTS_CLUSTERPORTAL = 0x100000,
	CONTENTS_DONOTENTER = 0x200000,
	CONTENTS_ORIGIN = 0x1000000,
	CONTENTS_BODY = 0x2000000,
	CONTENTS_CORPSE = 0x4000000,
	CONTENTS_DETAIL = 0x8000000,
	CONTENTS_STRUCTURAL = 0x10000000,
	CONTENTS_TRANSLUCENT = 0x20000000,
	CONTENTS_TRIGGER = 0x40000000,
	CONTENTS_NODROP = 0x80000000,
};

// Contents masks handed to traces (signed: they travel as int through the function tables).
constexpr int MASK_ALL = -1;
constexpr int MASK_SOLID = 0x1;
constexpr int MASK_PLAYERSOLID = 0x2010001;
constexpr int MASK_DEADSOLID = 0x10001;
constexpr int MASK_MONSTERSOLID = 0x2020001;
constexpr int MASK_WATER = 0x38;
constexpr int MASK_OPAQUE = 0x19;
constexpr int MASK_SHOT = 0x6000001;

// Surface flags of brush sides and shaders (surfaceflags_e).
enum surfaceflags_e : int {
	SURF_NODAMAGE = 0x1,
	SURF_SLICK = 0x2,
	SURF_SKY = 0x4,
	SURF_LADDER = 0x8,
	SURF_NOIMPACT = 0x10,
	SURF_NOMARKS = 0x20,
	SURF_FLESH = 0x40,
	SURF_NODRAW = 0x80,
	SURF_HINT = 0x100,
	SURF_SKIP = 0x200,
	SURF_NOLIGHTMAP = 0x400,
	SURF_POINTLIGHT = 0x800,
	SURF_METALSTEPS = 0x1000,
	SURF_NOSTEPS = 0x2000,
	SURF_NONSOLID = 0x4000,
	SURF_LIGHTFILTER = 0x8000,
	SURF_ALPHASHADOW = 0x10000,
	SURF_NODLIGHT = 0x20000,
	SURF_DUST = 0x40000,
};

// The result of a box trace. The game module and its scripts read this layout directly.
struct trace_t {
	int allsolid;     // the whole sweep lies in solid
	int startsolid;   // the start lies in solid
	float fraction;   // part of the sweep done, 1 when nothing was hit
	vec3_t endpos;
	plane_t plane;    // the plane hit; all zero when nothing was hit
	int surfFlags;
	int contents;
	int ent;          // set by the callers: -1 none, 0 the world
};
static_assert( sizeof( plane_t ) == 20 && offsetof( plane_t, type ) == 16, "plane_t layout is shared" );
static_assert( sizeof( trace_t ) == 56 && offsetof( trace_t, plane ) == 24 && offsetof( trace_t, ent ) == 52,
	"trace_t layout is shared with the game module and its scripts" );
