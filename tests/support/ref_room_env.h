// A small closed world in a window: a room x, y -256..256, z 0..256 with grey walls, a red box
// behind the eye and, on the east wall (the plane x = 256, facing west), the shader chosen; the
// eye stands in the middle at height 128 looking east. The mirror and portal tests and the
// frame benchmarks draw it.
#pragma once

#include <string>
#include <vector>

#include "ref_gl/models/r_model.h"
#include "ref_gl/r_public.h"
#include "ref_gl/scene/r_scene.h"
#include "support/map_writer.h"
#include "support/ref_window_env.h"

class RefRoomWindow : public RefWindow {
protected:
	// Writes the room with the east wall's shader, starts the renderer and loads the room; true
	// when the world is in.
	bool StartRoom( const std::string &eastShader, int width = kWidth, int height = kHeight ) {
		PutGameFile( "scripts/room.shader",
			"textures/test/grey\n{\n{\nmap $whiteimage\nrgbgen const ( 0.3 0.3 0.3 )\n}\n}\n"
			"textures/test/red\n{\n{\nmap $whiteimage\nrgbgen const ( 1 0 0 )\n}\n}\n"
			"textures/test/mirror\n{\nportal\n{\nmap $whiteimage\nblendfunc gl_zero gl_one\n}\n}\n"
			"textures/test/camera\n{\nportal\n{\nmap $portalmap\n}\n}\n"
			"textures/test/sky\n{\nsurfaceparm sky\nskyparms env/room 512 -\n}\n" );
		mapwriter::MapSpec m;
		m.shaders = { { "textures/test/grey", 0, 1 }, { eastShader, 0, 1 }, { "textures/test/red", 0, 1 } };
		m.brushes = {
			{ { -272, -272, -16 }, { 272, 272, 0 }, 0 },   // floor
			{ { -272, -272, 256 }, { 272, 272, 272 }, 0 }, // ceiling
			{ { -272, -272, 0 }, { -256, 272, 256 }, 0 },  // west wall
			{ { 256, -272, 0 }, { 272, 272, 256 }, 1 },    // east wall
			{ { -256, -272, 0 }, { 256, -256, 256 }, 0 },  // south wall
			{ { -256, 256, 0 }, { 256, 272, 256 }, 0 },    // north wall
			{ { -200, -40, 88 }, { -150, 40, 168 }, 2 },   // the red box behind the eye
		};
		m.withBrushFaces = true;
		m.drawable = true;
		m.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
		const std::vector<uint8_t> bytes = mapwriter::WriteMap( m );
		PutGameFile( "maps/room.bsp", std::string( bytes.begin(), bytes.end() ) );
		if( StartVideo( width, height ) != 0 )
			return false;
		R_BeginRegistration();
		R_RegisterWorldModel( "maps/room.bsp", nullptr );
		R_EndRegistration();
		return r_worldmodel != nullptr;
	}

	// The eye in the middle of the room at height 128, looking east.
	static refdef_t View( int width = kWidth, int height = kHeight ) {
		refdef_t rd{};
		rd.width = width;
		rd.height = height;
		rd.fov_x = 90;
		rd.fov_y = CalcFov( 90, (float)width, (float)height );
		VectorSet( rd.vieworg, 0, 0, 128 );
		VectorSet( rd.viewaxis[0], 1, 0, 0 );
		VectorSet( rd.viewaxis[1], 0, 1, 0 );
		VectorSet( rd.viewaxis[2], 0, 0, 1 );
		rd.rdflags = SCENEFLAG_NOFOVADJUST;
		return rd;
	}

	// One frame of the room; with `mirror` a portal entity on the east wall.
	static void DrawRoom( bool mirror, int flags = 0, int width = kWidth, int height = kHeight ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		if( mirror ) {
			entity_t e{};
			e.rtype = ENTKIND_PORTALSURFACE;
			VectorSet( e.origin, 250, 0, 128 );
			VectorCopy( e.origin, e.origin2 );
			e.scale = 1;
			Matrix_Copy( axis_identity, &e.axis[0][0] );
			R_AddEntityToScene( &e );
		}
		refdef_t rd = View( width, height );
		rd.rdflags |= flags;
		R_RenderScene( &rd );
	}
};
