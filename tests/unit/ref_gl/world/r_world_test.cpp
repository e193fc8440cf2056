// The world walk over the recording GL: leaf marking through visibility and areas, the walk into
// the draw list with its culls and vertex-buffer merging, the visible-set walks of boxes, the
// surface query keys, a map whose clusters the collision map's rows do not cover, and the shipped
// textures the map's shaders name.
#include "qcommon/collision/collision.h"
#include "ref_gl/backend/r_backend.h"
#include "ref_gl/backend/r_program.h"
#include "ref_gl/models/r_model.h"
#include "ref_gl/r_public.h"
#include "ref_gl/world/r_sky.h"
#include "support/map_writer.h"
#include "support/ref_fake_env.h"
#include "support/ref_world_view.h"
#include "support/shipped_textures.h"
#include "support/zip_writer.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

class WorldWalk : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
		// the shipped halls, each hall's clusters seeing only their own hall, so that visibility
		// alone splits the world
		mapwriter::MapSpec spec = mapwriter::ShippedMap();
		spec.visSameAreaOnly = true;
		const std::vector<uint8_t> map = mapwriter::WriteMap( spec );
		PutGameFile( "maps/halls.bsp", std::string( map.begin(), map.end() ) );
		CM_Init();
		cms_ = CM_New( nullptr );
		unsigned checksum;
		CM_LoadMap( cms_, "maps/halls.bsp", true, &checksum );
		R_BeginRegistration();
		R_RegisterWorldModel( "maps/halls.bsp", Vis() );
		R_EndRegistration();
		ASSERT_NE( r_worldbrushmodel, nullptr );
	}
	void TearDown() override {
		if( cms_ ) {
			CM_Free( cms_ );
			CM_Shutdown();
		}
		RefFakeGL::TearDown();
	}
	const dvis_t *Vis() const { return reinterpret_cast<const dvis_t *>( CM_PVSData( cms_ ) ); }

	// In the west hall looking east, or in the east hall looking west.
	static refdef_t West() {
		const vec3_t origin = { -300, 0, 64 }, forward = { 1, 0, 0 }, left = { 0, 1, 0 };
		return testsupport::WorldViewFrom( origin, forward, left, 640, 480 );
	}
	static refdef_t East() {
		const vec3_t origin = { 300, 0, 64 }, forward = { -1, 0, 0 }, left = { 0, -1, 0 };
		return testsupport::WorldViewFrom( origin, forward, left, 640, 480 );
	}

	// Marks and walks one view; the numbers of the visible leaves by hall (x below or above 0).
	struct Marked {
		int west = 0, east = 0;
	};
	static Marked MarkAndWalk( const refdef_t &rd, unsigned int params = 0 ) {
		testsupport::SetUpWorldView( rd, params );
		R_MarkLeaves();
		R_DrawWorld();
		Marked m;
		for( bspleaf_t **l = r_worldbrushmodel->visleafs; *l; l++ )
			if( ( *l )->pvsframe == r_pvsframecount )
				( ( *l )->mins[0] + ( *l )->maxs[0] < 0 ? m.west : m.east )++;
		return m;
	}

	// The door slab, unturned, in the west hall before the eye of West().
	static void AddDoor( model_t *door ) {
		entity_t e{};
		e.rtype = ENTKIND_MODEL;
		e.model = door;
		e.scale = 1;
		VectorSet( e.origin, -200, 0, 0 );
		for( int i = 0; i < 3; i++ )
			e.axis[i][i] = 1;
		R_AddEntityToScene( &e );
	}

	cmodel_state_t *cms_ = nullptr;
};

TEST_F( WorldWalk, LeavesAreMarkedThroughVisibilityAreasAndNovis ) {
	// the west hall's cluster sees only its own hall
	Marked west = MarkAndWalk( West() );
	EXPECT_GT( west.west, 0 );
	EXPECT_EQ( west.east, 0 );
	Marked east = MarkAndWalk( East() );
	EXPECT_EQ( east.west, 0 );
	EXPECT_GT( east.east, 0 );

	// r_novis marks everything
	Marked all = MarkAndWalk( West(), PASS_NOVIS );
	EXPECT_GT( all.east, 0 );
	EXPECT_GT( all.west, 0 );

	// unchanged cluster and area bits: no new marking; the novis view before forces one now
	MarkAndWalk( West() );
	const int stamp = r_pvsframecount;
	refdef_t same = West();
	same.rdflags |= SCENEFLAG_AREASUNCHANGED;
	MarkAndWalk( same );
	EXPECT_EQ( r_pvsframecount, stamp );
	MarkAndWalk( same, PASS_NOVIS );
	EXPECT_EQ( r_pvsframecount, stamp + 1 );

	// area bits without the view's own area hide its hall too
	uint8_t areabits[2] = { 0, 0 };
	refdef_t closed = West();
	closed.areabits = areabits;
	Marked none = MarkAndWalk( closed );
	EXPECT_EQ( none.west + none.east, 0 );
	EXPECT_EQ( c_brush_polys, 0 );
}

TEST_F( WorldWalk, AtTheWaterSurfaceTheClusterBelowIsSeen ) {
	// just above the pool in the east hall, and just below its surface
	const vec3_t eye = { 192, 0, 36 }, below = { 192, 0, 27 };
	const int viewCluster = Mod_PointInLeaf( eye, r_worldmodel )->cluster;
	bspleaf_t *water = Mod_PointInLeaf( below, r_worldmodel );
	ASSERT_GE( viewCluster, 0 );
	ASSERT_GE( water->cluster, 0 );
	ASSERT_NE( water->cluster, viewCluster );

	// rows in which the view's cluster does not see the water's, under another name (a new slot)
	const cvis_t *rows = CM_PVSData( cms_ );
	const size_t size = sizeof( dvis_t ) + (size_t)rows->numclusters * rows->rowsize;
	std::vector<uint8_t> copy( (const uint8_t *)rows, (const uint8_t *)rows + size );
	copy[sizeof( dvis_t ) + (size_t)viewCluster * rows->rowsize + ( water->cluster >> 3 )] &=
		(uint8_t)~( 1 << ( water->cluster & 7 ) );
	const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::ShippedMap() );
	PutGameFile( "maps/pool.bsp", std::string( map.begin(), map.end() ) );
	R_BeginRegistration();
	R_RegisterWorldModel( "maps/pool.bsp", reinterpret_cast<const dvis_t *>( copy.data() ) );
	R_EndRegistration();
	water = Mod_PointInLeaf( below, r_worldmodel );
	mapConfig.checkWaterCrossing = true;

	const vec3_t forward = { 1, 0, 0 }, left = { 0, 1, 0 };
	refdef_t rd = testsupport::WorldViewFrom( eye, forward, left, 640, 480 );
	MarkAndWalk( rd );
	EXPECT_NE( water->pvsframe, r_pvsframecount );
	rd.rdflags |= SCENEFLAG_CROSSINGWATER;
	MarkAndWalk( rd );
	EXPECT_EQ( water->pvsframe, r_pvsframecount );
	// without the map's consent nothing is merged
	mapConfig.checkWaterCrossing = false;
	MarkAndWalk( rd );
	EXPECT_NE( water->pvsframe, r_pvsframecount );
}

TEST_F( WorldWalk, TheWalkFillsTheSurfaceTableAndMergesVertexBufferRuns ) {
	MarkAndWalk( West() );
	ASSERT_GT( c_brush_polys, 0 );
	ASSERT_GT( c_world_leafs, 0 );
	const brushmodel_t *b = r_worldbrushmodel;
	int drawn = 0;
	for( int i = 0; i < b->numsurfaces; i++ ) {
		const surface_t *s = &b->surfaces[i];
		const meshbuffer_t *mb = r_worldlist.surfmbuffers[i];
		// (the first surface of a vertex buffer's run holds the run's buffer even when not seen)
		if( !mb || s->visframe != r_framecount )
			continue;
		drawn++;
		if( !s->vbo ) {
			EXPECT_EQ( mb->infokey, i + 1 );
			continue;
		}
		// the buffer's range covers the surface inside its vertex buffer
		EXPECT_EQ( mb->vboIndex, s->vbo->index );
		EXPECT_LE( mb->firstVBOVert, (uint32_t)s->firstVboVert );
		EXPECT_GE( mb->firstVBOVert + mb->numVerts, (uint32_t)( s->firstVboVert + s->numVerts ) );
		EXPECT_LE( mb->firstVBOElem, (uint32_t)s->firstVboElem );
		EXPECT_GE( mb->firstVBOElem + mb->numElems, (uint32_t)( s->firstVboElem + s->numElems ) );
	}
	EXPECT_EQ( drawn, c_brush_polys );
	// every wall of the hall shares one vertex buffer, so one mesh buffer draws them all
	EXPECT_LT( r_worldlist.num_opaque_meshes, c_brush_polys );
	EXPECT_EQ( r_worldlist.num_opaque_meshes, c_world_vbos );

	// r_drawworld 2: every world surface with the occlusion shader
	Cvar_ForceSet( "r_drawworld", "2" );
	MarkAndWalk( West() );
	Cvar_ForceSet( "r_drawworld", "1" );
	ASSERT_NE( R_OcclusionShader(), nullptr );
	ASSERT_GT( r_worldlist.num_opaque_meshes + r_worldlist.num_translucent_meshes, 0 );
	for( int i = 0; i < r_worldlist.num_opaque_meshes; i++ )
		EXPECT_EQ( r_worldlist.meshbuffer_opaque[i].shaderkey, (uint32_t)R_OcclusionShader()->sortkey );
	for( int i = 0; i < r_worldlist.num_translucent_meshes; i++ )
		EXPECT_EQ( r_worldlist.meshbuffer_translucent[i].shaderkey, (uint32_t)R_OcclusionShader()->sortkey );
}

// A vertex-buffer run draws the elements of the surfaces the view gave it, not every surface of
// its buffer between the lowest and the highest of them: from the west hall the east hall's
// walls, which lie between the west hall's in the walls' buffer, are not drawn.
TEST_F( WorldWalk, AVertexBufferRunDrawsOnlyTheSurfacesItTook ) {
	MarkAndWalk( West() );
	const brushmodel_t *b = r_worldbrushmodel;
	std::vector<int> chained;
	bool gap = false;
	for( int m = 0; m < r_worldlist.num_opaque_meshes; m++ ) {
		const meshbuffer_t *mb = &r_worldlist.meshbuffer_opaque[m];
		if( !mb->vboIndex )
			continue;
		std::vector<int> chain, taken;
		for( int s = mb->infokey - 1; s >= 0; s = r_worldlist.surfchain[s] )
			chain.push_back( s );
		for( int i = 0; i < b->numsurfaces; i++ )
			if( r_worldlist.surfmbuffers[i] == mb && b->surfaces[i].visframe == r_framecount )
				taken.push_back( i );
		std::sort( chain.begin(), chain.end() );
		EXPECT_EQ( chain, taken );
		int elems = 0;
		for( int s : chain )
			elems += b->surfaces[s].numElems;
		chained.push_back( elems );
		gap = gap || elems < (int)mb->numElems;
	}
	EXPECT_TRUE( gap ) << "a run with surfaces of its buffer out of view between its own";

	R_SortMeshes();
	fakegl::ClearCalls();
	R_DrawMeshes();
	std::vector<int> drawn;
	for( const fakegl::Call &c : fakegl::CallsOf( "glDrawRangeElementsEXT" ) )
		drawn.push_back( (int)c.args[3] );
	std::sort( chained.begin(), chained.end() );
	std::sort( drawn.begin(), drawn.end() );
	EXPECT_EQ( drawn, chained );
}

// The opaque world reaches the driver front to back from either end of the halls: the walk takes
// the eye's side of every plane first, each vertex-buffer run keeps its surfaces in the walk's
// order, and the runs sort by their first surface. Few pairs of drawn surfaces are then the wrong
// way round by their distance from the eye (drawn the other way, nearly all would be).
TEST_F( WorldWalk, TheOpaqueWorldIsDrawnFrontToBack ) {
	const brushmodel_t *b = r_worldbrushmodel;
	for( const refdef_t &rd : { West(), East() } ) {
		MarkAndWalk( rd );
		R_SortMeshes();
		std::vector<float> distances;
		for( int r = 0; r < r_worldlist.num_opaque_meshes; r++ ) {
			const meshbuffer_t *mb = &r_worldlist.meshbuffer_opaque[r_worldlist.sort_opaque[r].index];
			if( !mb->vboIndex )
				continue;
			for( int s = mb->infokey - 1; s >= 0 && (int)distances.size() <= b->numsurfaces; s = r_worldlist.surfchain[s] ) {
				vec3_t centre, d;
				for( int i = 0; i < 3; i++ )
					centre[i] = ( b->surfaces[s].mins[i] + b->surfaces[s].maxs[i] ) / 2;
				VectorSubtract( centre, rd.vieworg, d );
				distances.push_back( VectorLength( d ) );
			}
		}
		ASSERT_GT( distances.size(), 10u );
		int wrong = 0, pairs = 0;
		for( size_t i = 0; i < distances.size(); i++ )
			for( size_t j = i + 1; j < distances.size(); j++, pairs++ )
				wrong += distances[j] < distances[i];
		EXPECT_LT( wrong * 4, pairs ) << rd.vieworg[0];
	}
}

// The end of the map's registration builds the programs its surfaces draw with, without lights
// and under up to four and up to eight dynamic lights: views of the map with and without lights
// then build none, and the client's scene and last views are as they were before the build.
TEST_F( WorldWalk, TheMapsProgramsAreBuiltWhileItLoads ) {
	auto programs = [] {
		std::vector<uint64_t> features;
		for( const glsl_program_t &p : r_glslprograms )
			if( p.name )
				features.push_back( p.features );
		return features;
	};
	const std::vector<uint64_t> built = programs();
	int lightmapped = 0;
	for( uint64_t f : built )
		lightmapped += ( f & GLSL_Q3A_LIGHTMAPPED ) != 0;
	EXPECT_EQ( lightmapped, 3 ) << "without lights, with four and with eight";
	EXPECT_EQ( r_numDlights, 0 );
	EXPECT_EQ( r_numEntities, 1 );
	EXPECT_TRUE( glState.warmupPending ) << "the first scene still warms up as before";
	EXPECT_FALSE( glState.in2DMode ) << "outside a frame, as the registration was";

	for( int lights : { 0, 3, 7 } ) {
		SCOPED_TRACE( lights );
		R_BeginFrame( 0, 0 );
		R_ClearScene();
		const refdef_t rd = West();
		for( int l = 0; l < lights; l++ )
			R_AddLightToScene( rd.vieworg, 400, 1, 0.5f, 0, nullptr );
		R_RenderScene( &rd );
		R_Set2DMode( false );
		EXPECT_EQ( programs(), built );
	}
}

// The build at the end of a registration draws scenes of its own in between the client's: the
// client's scene (its entities, polys and lights, their contents too) and both last views (the
// last scene's and the last world scene's) are as the client left them, and his next scene is
// drawn as his view.
TEST_F( WorldWalk, TheProgramsBuildLeavesTheClientsSceneAndLastViewsAsTheyWere ) {
	model_t *door = R_RegisterModel( "*1" );
	ASSERT_NE( door, nullptr );
	R_BeginFrame( 0, 0 );
	R_ClearScene();
	AddDoor( door );
	vec3_t verts[3] = { { -200, -8, 48 }, { -200, 8, 48 }, { -200, 0, 64 } };
	vec2_t st[3] = {};
	byte_vec4_t colors[3] = {};
	poly_t poly{};
	poly.numverts = 3;
	poly.verts = verts;
	poly.stcoords = st;
	poly.colors = colors;
	poly.shader = r_worldbrushmodel->surfaces[0].shader;
	poly.fognum = -1;
	R_AddPolyToScene( &poly );
	const vec3_t warm = { -250, 40, 80 }, cold = { -150, -40, 60 };
	R_AddLightToScene( warm, 200, 1, 0.5f, 0, nullptr );
	R_AddLightToScene( cold, 120, 0, 0.5f, 1, nullptr );
	const refdef_t rd = West();
	R_RenderScene( &rd );
	R_Set2DMode( false );
	ASSERT_EQ( r_numEntities, 2 );
	ASSERT_EQ( r_numPolys, 1 );
	ASSERT_EQ( r_numDlights, 2 );
	dlight_t lights[2];
	memcpy( lights, r_dlights, sizeof( lights ) );
	const r_lastview_t last = r_lastRefdef;
	const refdef_t lastWorld = r_lastWorldRefdef;

	R_WarmUpPrograms();
	EXPECT_EQ( r_numEntities, 2 );
	EXPECT_EQ( r_numPolys, 1 );
	ASSERT_EQ( r_numDlights, 2 );
	for( int i = 0; i < 2; i++ ) {
		SCOPED_TRACE( i );
		EXPECT_TRUE( VectorCompare( r_dlights[i].origin, lights[i].origin ) );
		EXPECT_TRUE( VectorCompare( r_dlights[i].color, lights[i].color ) );
		EXPECT_EQ( r_dlights[i].intensity, lights[i].intensity );
		EXPECT_TRUE( VectorCompare( r_dlights[i].mins, lights[i].mins ) );
		EXPECT_TRUE( VectorCompare( r_dlights[i].maxs, lights[i].maxs ) );
	}
	EXPECT_EQ( r_lastRefdef.x, last.x );
	EXPECT_EQ( r_lastRefdef.y, last.y );
	EXPECT_EQ( r_lastRefdef.width, 640 );
	EXPECT_EQ( r_lastRefdef.height, 480 );
	EXPECT_TRUE( VectorCompare( r_lastRefdef.vieworg, last.vieworg ) );
	EXPECT_EQ( r_lastWorldRefdef.width, 640 );
	EXPECT_EQ( r_lastWorldRefdef.height, 480 );
	EXPECT_EQ( r_lastWorldRefdef.fov_x, lastWorld.fov_x );
	EXPECT_EQ( r_lastWorldRefdef.rdflags, lastWorld.rdflags );
	EXPECT_TRUE( VectorCompare( r_lastWorldRefdef.vieworg, lastWorld.vieworg ) );
	for( int i = 0; i < 3; i++ )
		EXPECT_TRUE( VectorCompare( r_lastWorldRefdef.viewaxis[i], lastWorld.viewaxis[i] ) ) << i;

	// the client's next scene is his view again, not the whole world: the east hall stays unseen
	R_BeginFrame( 0, 0 );
	R_RenderScene( &rd );
	R_Set2DMode( false );
	int east = 0;
	for( bspleaf_t **l = r_worldbrushmodel->visleafs; *l; l++ )
		east += ( *l )->pvsframe == r_pvsframecount && ( *l )->mins[0] + ( *l )->maxs[0] > 0;
	EXPECT_EQ( east, 0 );
}

// A small light beside the west face of the divider reaches that face alone: the walls' run
// draws its other surfaces without the light sum as when the light reaches nothing, and the lit
// face apart with it, each element once. A door beside the light is lit as a whole.
TEST_F( WorldWalk, ALightsSumIsDrawnOnlyOnTheSurfacesItReaches ) {
	std::map<double, uint64_t> features;  // program object -> its features
	for( const glsl_program_t &p : r_glslprograms )
		if( p.name )
			features[(double)p.object] = p.features;
	struct Drawn {
		int lit = 0, unlit = 0, elements = 0, litElements = 0;
	};
	auto draw = [&]( const vec3_t light, model_t *door = nullptr ) {
		R_BeginFrame( 0, 0 );
		R_ClearScene();
		if( door )
			AddDoor( door );
		const refdef_t rd = West();
		R_AddLightToScene( light, 96, 1, 0.5f, 0, nullptr );
		fakegl::ClearCalls();
		R_RenderScene( &rd );
		R_Set2DMode( false );
		Drawn d;
		double program = 0;
		for( const fakegl::Call &c : fakegl::Calls() ) {
			if( c.name == "glUseProgramObjectARB" )
				program = c.args[0];
			if( c.name != "glDrawRangeElementsEXT" )
				continue;
			const bool lit = ( features[program] & 0x18000 ) != 0;  // a program with the light sum
			( lit ? d.lit : d.unlit )++;
			d.elements += (int)c.args[3];
			d.litElements += lit ? (int)c.args[3] : 0;
		}
		return d;
	};
	const vec3_t nowhere = { -300, 0, 128 }, byTheDivider = { -40, 160, 128 };
	draw( nowhere );  // the first scene's warm-up draws more
	const Drawn dark = draw( nowhere ), lit = draw( byTheDivider );
	EXPECT_EQ( dark.lit, 0 );
	ASSERT_EQ( lit.lit, 1 );
	EXPECT_EQ( lit.unlit, dark.unlit );
	EXPECT_EQ( lit.elements, dark.elements );
	EXPECT_EQ( lit.litElements, 6 ) << "one quad";

	// a brush entity's surfaces are not in the world's light table: its run draws whole, lit
	model_t *door = R_RegisterModel( "*1" );
	ASSERT_NE( door, nullptr );
	const vec3_t byTheDoor = { -168, -30, 60 };
	EXPECT_EQ( draw( nowhere, door ).lit, 0 );
	EXPECT_GE( draw( byTheDoor, door ).lit, 1 );
}

TEST_F( WorldWalk, FacePlaneCullDropsFacesSeenFromBehind ) {
	MarkAndWalk( West() );
	const int all = c_brush_polys;
	MarkAndWalk( West(), PASS_FACEPLANECULL );
	EXPECT_GT( c_brush_polys, 0 );
	EXPECT_LT( c_brush_polys, all );
	// what is kept faces the eye
	const brushmodel_t *b = r_worldbrushmodel;
	for( int i = 0; i < b->numsurfaces; i++ ) {
		const surface_t *s = &b->surfaces[i];
		if( !r_worldlist.surfmbuffers[i] || s->visframe != r_framecount || s->facetype != FACETYPE_PLANAR ||
			!( s->shader->flags & SHADER_CULL_FRONT ) )
			continue;
		EXPECT_GT( DotProduct( ri.viewOrigin, s->plane->normal ) - s->plane->dist, 0 ) << i;
	}
}

TEST_F( WorldWalk, ABrushEntityAddsItsSurfacesUnderItsOwnNumber ) {
	MarkAndWalk( West() );
	model_t *door = R_RegisterModel( "*1" );
	ASSERT_NE( door, nullptr );
	AddDoor( door );
	entity_t *added = &r_entities[r_numEntities - 1];
	const int before = r_worldlist.num_opaque_meshes;
	ri.currententity = added;
	ri.currentmodel = door;
	EXPECT_FALSE( R_CullBrushModel( added ) );
	R_AddBrushModelToList( added );
	ASSERT_GT( r_worldlist.num_opaque_meshes, before );
	for( int i = before; i < r_worldlist.num_opaque_meshes; i++ )
		EXPECT_EQ( MB_EntityNum( r_worldlist.meshbuffer_opaque[i].sortkey ), r_numEntities - 1 );

	// behind the eye it is culled, as a box and, turned, as a sphere
	VectorSet( added->origin, -600, 0, 0 );
	EXPECT_TRUE( R_CullBrushModel( added ) );
	VectorSet( added->axis[0], 0, 1, 0 );
	VectorSet( added->axis[1], -1, 0, 0 );
	EXPECT_TRUE( R_CullBrushModel( added ) );
	VectorSet( added->origin, -200, 0, 0 );
	EXPECT_FALSE( R_CullBrushModel( added ) );
}

// With r_drawworld 0 the walk is skipped, but the surface table still starts empty in every view:
// a brush entity of the next view does not merge into the buffers of the one before.
TEST_F( WorldWalk, WithTheWorldOffABrushEntityIsDrawnFrameAfterFrame ) {
	model_t *door = R_RegisterModel( "*1" );
	ASSERT_NE( door, nullptr );
	AddDoor( door );
	Cvar_ForceSet( "r_drawworld", "0" );
	for( int frame = 0; frame < 2; frame++ ) {
		SCOPED_TRACE( frame );
		MarkAndWalk( West() );
		ri.currententity = &r_entities[r_numEntities - 1];
		ri.currentmodel = door;
		R_AddBrushModelToList( ri.currententity );
		EXPECT_GT( r_worldlist.num_opaque_meshes, 0 );
	}
	Cvar_ForceSet( "r_drawworld", "1" );
}

// Two entities of one brush model add its surfaces twice; each chain still holds a surface once.
TEST_F( WorldWalk, SurfacesAddedTwiceAreChainedOnce ) {
	model_t *door = R_RegisterModel( "*1" );
	ASSERT_NE( door, nullptr );
	MarkAndWalk( West() );
	for( int k = 0; k < 2; k++ ) {
		AddDoor( door );
		ri.currententity = &r_entities[r_numEntities - 1];
		ri.currentmodel = door;
		R_AddBrushModelToList( ri.currententity );
	}
	const int surfaces = r_worldbrushmodel->numsurfaces;
	for( int m = 0; m < r_worldlist.num_opaque_meshes; m++ ) {
		const meshbuffer_t *mb = &r_worldlist.meshbuffer_opaque[m];
		if( !mb->vboIndex )
			continue;
		std::vector<int> chain;
		for( int s = mb->infokey - 1; s >= 0 && (int)chain.size() <= surfaces; s = r_worldlist.surfchain[s] )
			chain.push_back( s );
		std::vector<int> once = chain;
		std::sort( once.begin(), once.end() );
		once.erase( std::unique( once.begin(), once.end() ), once.end() );
		EXPECT_EQ( once.size(), chain.size() );
	}
}

TEST_F( WorldWalk, BoxesAndSpheresOutsideTheVisibleSetAreCulled ) {
	MarkAndWalk( West() );
	const vec3_t wmins = { -300, -50, 16 }, wmaxs = { -280, -30, 40 };
	const vec3_t emins = { 280, 30, 16 }, emaxs = { 300, 50, 40 };
	const vec3_t wcentre = { -290, -40, 28 }, ecentre = { 290, 40, 28 };
	EXPECT_FALSE( R_WorldVisCullBox( wmins, wmaxs ) );
	EXPECT_TRUE( R_WorldVisCullBox( emins, emaxs ) );
	EXPECT_FALSE( R_WorldVisCullSphere( wcentre, 16 ) );
	EXPECT_TRUE( R_WorldVisCullSphere( ecentre, 16 ) );
	// a sphere reaching across the doorway touches the west hall
	const vec3_t door = { 40, 0, 64 };
	EXPECT_FALSE( R_WorldVisCullSphere( door, 80 ) );
}

// A chain of nodes that all straddle the box, each with an unmarked leaf in front: the walk
// pushes one front child per node; when the pending stack overflows the box is kept.
TEST_F( WorldWalk, ABoxWhoseWalkFilledItsStackIsKept ) {
	struct Case { int nodes; bool culled; };
	for( const Case c : { Case{ 100, true }, Case{ 2048, true }, Case{ 2049, false }, Case{ 3000, false } } ) {
		SCOPED_TRACE( c.nodes );
		std::vector<bspnode_t> nodes( (size_t)c.nodes );
		std::vector<bspleaf_t> leafs( (size_t)c.nodes + 1 );
		plane_t plane{};
		plane.normal[0] = 1;
		plane.type = PLANE_X;
		for( int i = 0; i < c.nodes; i++ ) {
			nodes[i].plane = &plane;
			nodes[i].pvsframe = r_pvsframecount;
			leafs[i].pvsframe = r_pvsframecount - 1;
			nodes[i].children[0] = reinterpret_cast<bspnode_t *>( &leafs[i] );
			nodes[i].children[1] = i + 1 < c.nodes ? &nodes[i + 1] : reinterpret_cast<bspnode_t *>( &leafs[c.nodes] );
		}
		leafs[c.nodes].pvsframe = r_pvsframecount - 1;
		brushmodel_t *world = r_worldbrushmodel;
		bspnode_t *saved = world->nodes;
		world->nodes = nodes.data();
		const vec3_t mins = { -10, -10, -10 }, maxs = { 10, 10, 10 };
		EXPECT_EQ( R_WorldVisCullBox( mins, maxs ), c.culled );
		world->nodes = saved;
	}
}

// A tree as deep as a big map may make it (a chain of 300000 nodes, each front child the next):
// the walk ends and reaches every leaf.
TEST_F( WorldWalk, AWalkDeeperThanTheCallStackReachesEveryLeaf ) {
	const int n = 300000;
	std::vector<bspnode_t> nodes( (size_t)n );
	std::vector<bspleaf_t> leafs( (size_t)n + 1 );
	plane_t plane{};
	plane.normal[0] = 1;
	plane.type = PLANE_X;
	for( int i = 0; i <= n; i++ )
		leafs[i].pvsframe = r_pvsframecount;
	for( int i = 0; i < n; i++ ) {
		nodes[i].plane = &plane;
		nodes[i].pvsframe = r_pvsframecount;
		nodes[i].children[0] = i + 1 < n ? &nodes[i + 1] : reinterpret_cast<bspnode_t *>( &leafs[n] );
		nodes[i].children[1] = reinterpret_cast<bspnode_t *>( &leafs[i] );
	}
	c_world_leafs = 0;
	R_RecursiveWorldNode( nodes.data(), 0, 0 );
	EXPECT_EQ( c_world_leafs, n + 1 );
	EXPECT_EQ( leafs[n].visframe, r_framecount );
	EXPECT_EQ( leafs[0].visframe, r_framecount );
}

TEST_F( WorldWalk, SurfaceQueryKeysHold480WorldSurfaces ) {
	R_ClearSurfOcclusionQueryKeys();
	const brushmodel_t *b = r_worldbrushmodel;
	ASSERT_GE( b->numsurfaces, 2 );
	EXPECT_EQ( R_SurfOcclusionQueryKey( r_worldent, &b->surfaces[1] ), 0 );
	EXPECT_EQ( R_SurfOcclusionQueryKey( r_worldent, &b->surfaces[0] ), 1 );
	EXPECT_EQ( R_SurfOcclusionQueryKey( r_worldent, &b->surfaces[1] ), 0 );
	EXPECT_EQ( R_SurfOcclusionQueryKey( &r_entities[1], &b->surfaces[0] ), -1 );
	// slots are taken by surface number; fill the rest with numbers past the map's (no surface is read)
	for( int i = 2; i < MAX_SURF_QUERIES; i++ )
		EXPECT_EQ( R_SurfOcclusionQueryKey( r_worldent, &b->surfaces[0] + 1000 + i ), i );
	EXPECT_EQ( R_SurfOcclusionQueryKey( r_worldent, &b->surfaces[0] + 5000 ), -1 );
	EXPECT_EQ( R_SurfOcclusionQueryKey( r_worldent, &b->surfaces[0] ), 1 );
	R_ClearSurfOcclusionQueryKeys();
}

TEST_F( WorldWalk, AMapWithClustersPastTheCollisionRowsIsRefused ) {
	// rows for one cluster only, while the map's leaves name more
	struct {
		dvis_t head;
		uint8_t row[1];
	} small = { { 1, 1 }, { 1 } };
	const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::ShippedMap() );
	PutGameFile( "maps/other.bsp", std::string( map.begin(), map.end() ) );
	std::string message;
	try {
		R_BeginRegistration();
		R_RegisterWorldModel( "maps/other.bsp", &small.head );
	} catch( const ComDropError &e ) {
		message = e.what();
	}
	EXPECT_NE( message.find( "R_RegisterWorldModel: leaf" ), std::string::npos ) << message;
	EXPECT_NE( message.find( "maps/other.bsp" ), std::string::npos ) << message;
	EXPECT_EQ( r_worldmodel, nullptr );
	// the slot was freed: with the right rows it loads again
	R_RegisterWorldModel( "maps/other.bsp", Vis() );
	EXPECT_NE( r_worldmodel, nullptr );
	R_EndRegistration();
}

TEST_F( WorldWalk, FogVolumesHoldTheEyeAndSpheresThatReachThem ) {
	mapwriter::MapSpec spec = mapwriter::DrawableRoomMap( "RBSP", 1 );
	spec.shaders.push_back( { "fogs/pool" } );
	// a water cube around the origin, seen through its top (side 4 of the writer's +x, -x, +y, -y,
	// +z, -z); centred so that the fog box reads the same whichever way the axial sides are listed
	spec.brushes.push_back( { { -32, -32, -32 }, { 32, 32, 32 }, 1 } );
	spec.fogs.push_back( { "fogs/pool", (int)spec.brushes.size() - 1, 4 } );
	PutGameFile( "scripts/fog.shader", "fogs/pool\n{\nfogparms ( 0.2 0.3 0.4 ) 256\n}\n" );
	const std::vector<uint8_t> map = mapwriter::WriteMap( spec );
	PutGameFile( "maps/fogged.bsp", std::string( map.begin(), map.end() ) );
	R_BeginRegistration();
	R_RegisterWorldModel( "maps/fogged.bsp", nullptr );
	R_EndRegistration();
	const brushmodel_t *b = r_worldbrushmodel;
	ASSERT_EQ( b->numfogs, 1 );
	fog_t *fog = &b->fogs[0];
	ASSERT_NE( fog->visibleplane, nullptr );
	ASSERT_EQ( fog->visibleplane->normal[2], 1 );
	EXPECT_EQ( R_FogNum( fog ), 0 );

	struct Case { vec3_t eye; bool inFog; float distance; };
	const Case cases[] = {
		{ { 0, 0, 16 }, true, -16 },     // under the surface, inside the box
		{ { 0, 0, 64 }, false, 32 },     // above the surface
		{ { -300, 0, 16 }, false, -16 }, // below its plane but outside the box
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.eye[0] + c.eye[2] );
		const vec3_t forward = { 1, 0, 0 }, left = { 0, 1, 0 };
		testsupport::SetUpWorldView( testsupport::WorldViewFrom( c.eye, forward, left, 640, 480 ) );
		R_CalcDistancesToFogVolumes();
		EXPECT_EQ( ri.fog_eye, c.inFog ? fog : nullptr );
		EXPECT_FLOAT_EQ( ri.fog_dist_to_eye[0], c.distance );
	}

	// a sphere whose box overlaps the pool's is in its fog; one that only touches it is not
	const vec3_t near = { 0, 0, 40 }, touching = { 0, 0, 42 };
	EXPECT_EQ( R_WorldFogForSphere( near, 10 ), fog );
	EXPECT_EQ( R_WorldFogForSphere( touching, 10 ), nullptr );
}

TEST( ShippedTextures, CommittedFilesEqualTheFixtureToolsOutput ) {
	for( const testsupport::ShippedTexture &t : testsupport::kShippedTextures ) {
		SCOPED_TRACE( t.path );
		const std::string committed = testsupport::ReadFileBytes( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + t.path );
		EXPECT_EQ( committed, testsupport::AsString( testsupport::ShippedTextureFile( t ) ) )
			<< "run make_fixture_images --textures " ARDVEX_SOURCE_DIR "/basezvr";
	}
}

} // namespace
