// Loading maps of the main family for drawing: lumps, faces, lightmaps, grid, fogs, refusals.
#include <cmath>

#include "ref_gl/models/r_model.h"
#include "ref_gl/r_public.h"
#include "support/map_writer.h"
#include "support/ref_fake_env.h"

namespace {

class BspLoad : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		PutGameFile( "scripts/fog.shader", "fogs/thick\n{\nfogparms ( 0.5 0.5 0.5 ) 512\n}\n" );
		StartFull();
		R_BeginRegistration();
	}

	void PutMap( const std::vector<uint8_t> &map, const char *name = "maps/t.bsp" ) {
		PutGameFile( name, std::string( map.begin(), map.end() ) );
	}

	// Loads the map as the world; returns the drop message, or "" when it loaded.
	std::string Load( const std::vector<uint8_t> &map, const char *name = "maps/t.bsp" ) {
		PutMap( map, name );
		return DropOf( [name] { R_RegisterWorldModel( name, nullptr ); } );
	}

	// The drop error's message of a call, or "" when it returned.
	template<typename F> static std::string DropOf( F f ) {
		try {
			f();
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}
};

TEST_F( BspLoad, DrawableRoomLoadsInEveryLayout ) {
	struct Case { const char *magic; int version; int lightmapSide; };
	const Case cases[] = { { "IBSP", 46, 128 }, { "IBSP", 47, 128 }, { "RBSP", 1, 128 }, { "FBSP", 1, 512 } };
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.magic );
		R_BeginRegistration();
		const mapwriter::MapSpec spec = mapwriter::DrawableRoomMap( c.magic, c.version );
		const std::string name = std::string( "maps/" ) + c.magic + std::to_string( c.version ) + ".bsp";
		ASSERT_EQ( Load( mapwriter::WriteMap( spec ), name.c_str() ), "" );
		ASSERT_NE( r_worldmodel, nullptr );
		EXPECT_EQ( r_worldmodel->type, MODTYPE_BRUSH );
		const brushmodel_t *b = r_worldbrushmodel;
		ASSERT_GT( b->numsurfaces, 0 );
		EXPECT_EQ( b->numsubmodels, 2 );
		// Packing puts both lightmaps of a map into one texture.
		EXPECT_EQ( b->numlightmapimages, 1 );
		int planar = 0, flares = 0;
		for( int i = 0; i < b->numsurfaces; i++ ) {
			const surface_t *s = &b->surfaces[i];
			ASSERT_NE( s->shader, nullptr );
			if( s->facetype == FACETYPE_FLARE ) {
				flares++;
				EXPECT_EQ( s->mesh, nullptr );
				EXPECT_FLOAT_EQ( s->mins[2], 128 );
				EXPECT_FLOAT_EQ( s->maxs[1], 0.5f );
				continue;
			}
			ASSERT_NE( s->mesh, nullptr );
			if( !R_SurfPotentiallyVisible( s ) )
				continue;  // the area portal's faces are never drawn
			EXPECT_EQ( s->numVerts, 4 );
			EXPECT_EQ( s->numElems, 6 );
			ASSERT_NE( s->plane, nullptr );
			// Lightmap coordinates (0..1 in the file) moved into one half of the packed texture.
			float lo = 2, hi = -1;
			for( int v = 0; v < s->mesh->numVerts; v++ ) {
				lo = std::min( lo, s->mesh->lmstArray[0][v][0] );
				hi = std::max( hi, s->mesh->lmstArray[0][v][0] );
			}
			EXPECT_FLOAT_EQ( hi - lo, 0.5f );
			EXPECT_TRUE( lo == 0.0f || lo == 0.5f ) << lo;
			planar++;
		}
		EXPECT_EQ( flares, 1 );
		EXPECT_GT( planar, 0 );
		EXPECT_GT( b->numlightgridelems, 0 );
		EXPECT_EQ( b->numlightarrayelems, b->numlightgridelems );
		// No "gridsize" key: cells of 64 64 128.
		EXPECT_FLOAT_EQ( b->gridSize[2], 128 );
		// Node and leaf parents are linked up to the root.
		EXPECT_EQ( b->nodes[0].parent, nullptr );
		EXPECT_NE( b->leafs[1].parent, nullptr );
		R_EndRegistration();
	}
}

TEST_F( BspLoad, IbspGridTakesAmbientAndDirectedFromTheirOwnBytes ) {
	mapwriter::MapSpec spec = mapwriter::DrawableRoomMap();
	ASSERT_EQ( Load( mapwriter::WriteMap( spec ) ), "" );
	const lightgridelem_t &e = r_worldbrushmodel->lightgrid[0];
	EXPECT_EQ( e.ambient[0][0], 32 );
	EXPECT_EQ( e.diffuse[0][0], 200 );
	EXPECT_EQ( e.diffuse[0][1], 100 );
	EXPECT_EQ( e.styles[1], 255 );
}

TEST_F( BspLoad, PointInLeafFindsTheRoomsAreas ) {
	ASSERT_EQ( Load( mapwriter::WriteMap( mapwriter::DrawableRoomMap() ) ), "" );
	const vec3_t west = { -256, 0, 64 }, east = { 256, 0, 64 };
	const bspleaf_t *a = Mod_PointInLeaf( west, r_worldmodel );
	const bspleaf_t *b = Mod_PointInLeaf( east, r_worldmodel );
	EXPECT_EQ( a->area, 0 );
	EXPECT_EQ( b->area, 1 );
	EXPECT_GE( a->cluster, 0 );
	EXPECT_EQ( Mod_ClusterPVS( -1, r_worldmodel ), mod_novis );
	EXPECT_EQ( DropOf( [&] { Mod_PointInLeaf( west, nullptr ); } ), "Mod_PointInLeaf: bad model" );
}

TEST_F( BspLoad, InlineModelsFollowTheWorld ) {
	ASSERT_EQ( Load( mapwriter::WriteMap( mapwriter::DrawableRoomMap() ) ), "" );
	model_t *door = R_RegisterModel( "*1" );
	ASSERT_NE( door, nullptr );
	EXPECT_EQ( door->type, MODTYPE_BRUSH );
	EXPECT_FLOAT_EQ( door->maxs[2], 97 );
	for( const char *bad : { "*0", "*2", "*-1" } ) {
		SCOPED_TRACE( bad );
		EXPECT_EQ( DropOf( [bad] { R_RegisterModel( bad ); } ), "bad inline model number" );
	}
}

TEST_F( BspLoad, WorldKeysSetGridAmbientAndOutline ) {
	struct Case { const char *what; const char *keys; float grid2; float ambient0; int outline0; };
	const Case cases[] = {
		{ "gridsize 0 0 0 falls back", "\"gridsize\" \"0 0 0\"", 128, 0, 0 },
		{ "gridsize read", "\"gridsize\" \"32 32 64\"", 64, 0, 0 },
		{ "integer colour", "\"_color\" \"255 128 0\" \"_ambient\" \"1\"", 128, 1, 0 },
		{ "outline scaled from bytes", "\"_outlinecolor\" \"255 0 0\"", 128, 0, 255 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		R_BeginRegistration();
		mapwriter::MapSpec spec = mapwriter::DrawableRoomMap();
		spec.entities = std::string( "{\n\"classname\" \"worldspawn\"\n" ) + c.keys + "\n}\n";
		const std::string name = std::string( "maps/keys" ) + std::to_string( &c - cases ) + ".bsp";
		ASSERT_EQ( Load( mapwriter::WriteMap( spec ), name.c_str() ), "" );
		EXPECT_FLOAT_EQ( r_worldbrushmodel->gridSize[2], c.grid2 );
		EXPECT_EQ( mapConfig.outlineColor[0], c.outline0 );
		EXPECT_EQ( mapConfig.outlineColor[3], 255 );
		if( c.ambient0 ) {
			EXPECT_GT( mapConfig.ambient[0], 0 );
		}
		R_EndRegistration();
	}
}

TEST_F( BspLoad, FogBrushGivesBoxAndGlobalFog ) {
	mapwriter::MapSpec spec = mapwriter::DrawableRoomMap();
	spec.shaders.push_back( { "fogs/thick" } );
	spec.fogs.push_back( { "fogs/thick", 0, -1 } );
	ASSERT_EQ( Load( mapwriter::WriteMap( spec ) ), "" );
	const brushmodel_t *b = r_worldbrushmodel;
	ASSERT_EQ( b->numfogs, 1 );
	ASSERT_NE( b->fogs[0].shader, nullptr );
	// The fog brush's faces lie in the fog; the rest of the room does not, so no global fog.
	for( int i = 0; i < 6; i++ )
		EXPECT_EQ( b->surfaces[i].fog, &b->fogs[0] ) << i;
	EXPECT_EQ( b->surfaces[6].fog, nullptr );
	EXPECT_EQ( b->globalfog, nullptr );
	// No visible side: a plane of its own above the world.
	ASSERT_NE( b->fogs[0].visibleplane, nullptr );
	EXPECT_EQ( b->fogs[0].visibleplane->type, PLANE_Z );
}

// Breaks one field of a written map; the load must end with the loader's message.
struct Breakage {
	const char *what;
	void ( *breakIt )( std::vector<uint8_t> &map );
	const char *message;
};

using namespace mapwriter;

const Breakage breakages[] = {
	{ "lump past the file", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_PLANES, (int32_t)m.size() - 8, 64 ); },
		"Mod_LoadPlanes: lump outside the file" },
	{ "negative lump offset", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_VERTEXES, -4, 44 ); },
		"Mod_LoadVertexes: lump outside the file" },
	{ "models lump", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_MODELS, LumpOffset( m, LUMP_MODELS ), 41 ); },
		"Mod_LoadSubmodels: funny lump size" },
	{ "no models", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_MODELS, LumpOffset( m, LUMP_MODELS ), 0 ); },
		"Mod_LoadSubmodels: no models" },
	{ "vertices lump", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_VERTEXES, LumpOffset( m, LUMP_VERTEXES ), 45 ); },
		"Mod_LoadVertexes: funny lump size" },
	{ "indices lump", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_INDEXES, LumpOffset( m, LUMP_INDEXES ), 7 ); },
		"Mod_LoadElems: funny lump size" },
	{ "lighting lump", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_LIGHTING, LumpOffset( m, LUMP_LIGHTING ), 300 ); },
		"Mod_LoadLighting: funny lump size" },
	{ "light grid", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_LIGHTGRID, LumpOffset( m, LUMP_LIGHTGRID ), 9 ); },
		"Mod_LoadLightgrid: funny lump size" },
	{ "shaders", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_SHADERS, LumpOffset( m, LUMP_SHADERS ), 73 ); },
		"Mod_LoadShaderrefs: funny lump size" },
	{ "planes", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_PLANES, LumpOffset( m, LUMP_PLANES ), 17 ); },
		"Mod_LoadPlanes: funny lump size" },
	{ "brushes", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_BRUSHES, LumpOffset( m, LUMP_BRUSHES ), 13 ); },
		"Mod_LoadBrushes: funny lump size" },
	{ "brush sides", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_BRUSHSIDES, LumpOffset( m, LUMP_BRUSHSIDES ), 9 ); },
		"Mod_LoadBrushsides: funny lump size" },
	{ "fogs", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_FOGS, LumpOffset( m, LUMP_FOGS ), 71 ); },
		"Mod_LoadFogs: funny lump size" },
	{ "faces", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_FACES, LumpOffset( m, LUMP_FACES ), 105 ); },
		"Mod_LoadFaces: funny lump size" },
	{ "leaf faces", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_LEAFFACES, LumpOffset( m, LUMP_LEAFFACES ), 5 ); },
		"Mod_LoadMarksurfaces: funny lump size" },
	{ "leafs", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_LEAFS, LumpOffset( m, LUMP_LEAFS ), 47 ); },
		"Mod_LoadLeafs: funny lump size" },
	{ "nodes", []( std::vector<uint8_t> &m ) { SetLump( m, LUMP_NODES, LumpOffset( m, LUMP_NODES ), 37 ); },
		"Mod_LoadNodes: funny lump size" },
	{ "shader number", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_FACES, 0, 0 ), 99 ); },
		"MOD_LoadBmodel: bad shader number" },
	{ "face vertex range", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_FACES, 0, 12 ), 1 << 20 ); },
		"Mod_LoadFaces: bad vertex range" },
	{ "face index range", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_FACES, 0, 20 ), -1 ); },
		"Mod_LoadFaces: bad index range" },
	{ "face index", []( std::vector<uint8_t> &m ) { SetInt( m, LumpOffset( m, LUMP_INDEXES ), 4 ); },
		"Mod_LoadFaces: bad index in face" },
	{ "face counts", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_FACES, 0, 16 ), 70000 ); },
		"Mod_LoadFaces: bad counts" },
	{ "even patch", []( std::vector<uint8_t> &m ) {
		SetInt( m, FieldOffset( m, LUMP_FACES, 0, 8 ), 2 );
		SetInt( m, FieldOffset( m, LUMP_FACES, 0, 96 ), 2 );
		SetInt( m, FieldOffset( m, LUMP_FACES, 0, 100 ), 2 ); }, "Mod_LoadFaces: bad patch size" },
	{ "leaf face range", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_LEAFS, 1, 32 ), 1 << 20 ); },
		"MOD_LoadBmodel: bad marksurfaces in leaf 1" },
	{ "leaf face number", []( std::vector<uint8_t> &m ) { SetInt( m, LumpOffset( m, LUMP_LEAFFACES ), 1 << 20 ); },
		"MOD_LoadBmodel: bad marksurfaces in leaf" },
	{ "node plane", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_NODES, 0, 0 ), 1 << 20 ); },
		"Mod_LoadNodes: bad plane in node 0" },
	{ "node child back to the root", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_NODES, 0, 4 ), 0 ); },
		"Mod_LoadNodes: bad child in node 0" },
	{ "node named by two parents", []( std::vector<uint8_t> &m ) {
		SetInt( m, FieldOffset( m, LUMP_NODES, 0, 4 ), 1 );
		SetInt( m, FieldOffset( m, LUMP_NODES, 0, 8 ), 1 ); },
		"Mod_LoadNodes: bad child in node 0" },
	{ "node leaf", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_NODES, 0, 8 ), -100000 ); },
		"Mod_LoadNodes: bad leaf in node 0" },
	{ "leaf cluster", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_LEAFS, 1, 0 ), -7 ); },
		"Mod_LoadLeafs: bad cluster or area in leaf 1" },
	{ "model faces", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, LUMP_MODELS, 0, 28 ), 1 << 20 ); },
		"Mod_LoadSubmodels: bad face range in model 0" },
};

TEST_F( BspLoad, RefusesBrokenMapsWithTheLoadersMessage ) {
	const std::vector<uint8_t> good = WriteMap( DrawableRoomMap() );
	for( const Breakage &b : breakages ) {
		SCOPED_TRACE( b.what );
		R_BeginRegistration();
		std::vector<uint8_t> map = good;
		b.breakIt( map );
		const std::string message = Load( map );
		EXPECT_NE( message.find( b.message ), std::string::npos ) << message;
		EXPECT_EQ( r_worldmodel, nullptr );
		// The slot of the refused map holds no model: asking again reads the file again.
		EXPECT_NE( Load( map ), "" );
		R_EndRegistration();
	}
}

TEST_F( BspLoad, RefusesTooManyFogsAndBadLightArrayEntries ) {
	mapwriter::MapSpec spec = DrawableRoomMap();
	for( int i = 0; i < 255; i++ )
		spec.fogs.push_back( { "fogs/none", -1, -1 } );
	EXPECT_NE( Load( WriteMap( spec ) ).find( "Mod_LoadFogs: too many fogs (255)" ), std::string::npos );

	R_BeginRegistration();
	std::vector<uint8_t> rbsp = WriteMap( DrawableRoomMap( "RBSP", 1 ) );
	const int grid = LumpLength( rbsp, LUMP_LIGHTGRID ) / 30;
	SetShort( rbsp, LumpOffset( rbsp, LUMP_LIGHTARRAY ), (int16_t)grid );
	EXPECT_NE( Load( rbsp ).find( "Mod_LoadLightArray_RBSP: funny grid index(0):" + std::to_string( grid ) ),
		std::string::npos );
}

TEST_F( BspLoad, LightStyleCombinationsAreSharedSortedAndLimited ) {
	ASSERT_EQ( Load( WriteMap( DrawableRoomMap() ) ), "" );
	model_t *world = r_worldmodel;
	const int before = r_worldbrushmodel->numsuperstyles;
	const int lm[4] = { 3, -1, -1, -1 }, lst[4] = { 0, 255, 255, 255 }, vst[4] = { 0, 255, 255, 255 };
	const int a = R_AddSuperLightStyle( world, lm, lst, vst, nullptr );
	EXPECT_EQ( R_AddSuperLightStyle( world, lm, lst, vst, nullptr ), a );
	R_SortSuperLightStyles( world );
	EXPECT_EQ( r_worldbrushmodel->superstyles[0].lightmapNum[0], 3 );
	int made = before + 1;
	const std::string message = DropOf( [&] {
		for( int i = 0; i < 200; i++, made++ ) {
			const int l[4] = { 100 + i, -1, -1, -1 };
			R_AddSuperLightStyle( world, l, lst, vst, nullptr );
		}
	} );
	EXPECT_EQ( made, MAX_SUPER_STYLES );
	EXPECT_EQ( message, "R_AddSuperLightStyle: r_numSuperLightStyles == MAX_SUPER_STYLES" );
}

TEST_F( BspLoad, LightmapsUnpackedGiveOneTextureEach ) {
	Cvar_ForceSet( "r_lighting_packlightmaps", "0" );
	mapwriter::MapSpec spec = DrawableRoomMap();
	spec.lightmaps = 5;
	ASSERT_EQ( Load( WriteMap( spec ) ), "" );
	EXPECT_EQ( r_worldbrushmodel->numlightmapimages, 5 );
	EXPECT_FALSE( mapConfig.lightmapsPacking );
}

TEST_F( BspLoad, WorldStaysLoadedAcrossSequencesAndModellistCountsIt ) {
	ASSERT_EQ( Load( WriteMap( DrawableRoomMap() ) ), "" );
	model_t *first = r_worldmodel;
	R_EndRegistration();
	R_BeginRegistration();
	ASSERT_EQ( Load( WriteMap( DrawableRoomMap() ) ), "" );
	EXPECT_EQ( r_worldmodel, first );
	EXPECT_NE( Run( "modellist\n" ).find( "maps/t.bsp" ), std::string::npos );
	R_EndRegistration();
}

} // namespace

namespace {

// The room with the ramp patch and a flat patch beside it; both faces have the same (zero)
// lightmap vectors, so they are one patch group.
mapwriter::MapSpec TwoPatchMap() {
	mapwriter::MapSpec m = mapwriter::PatchMap();
	mapwriter::Patch flat;
	flat.shader = 3;
	for( float y : { 96.0f, 128.0f, 160.0f } )
		for( float x : { -448.0f, -384.0f, -320.0f } )
			flat.controls.push_back( { x, y, 0 } );
	m.patches.push_back( flat );
	return m;
}

TEST_F( BspLoad, PatchesShareTheirGroupsLevelsAndSubdivisionsAreBounded ) {
	// r_subdivisions is bounded to 3..16: 1 tessellates as 3, 40 as 16.
	struct Case { const char *subdivisions; const char *same; };
	const Case cases[] = { { "1", "3" }, { "40", "16" } };
	int mapNumber = 0;
	auto patchVerts = [&]( const char *subdivisions, int *second ) {
		Cvar_ForceSet( "r_subdivisions", subdivisions );
		R_BeginRegistration();
		const std::string name = "maps/patch" + std::to_string( mapNumber++ ) + ".bsp";
		EXPECT_EQ( Load( mapwriter::WriteMap( TwoPatchMap() ), name.c_str() ), "" );
		const surface_t *ramp = &r_worldbrushmodel->surfaces[0], *flat = &r_worldbrushmodel->surfaces[1];
		EXPECT_EQ( ramp->facetype, FACETYPE_PATCH );
		if( !ramp->mesh || !flat->mesh )
			return -1;
		*second = flat->mesh->numVerts;
		EXPECT_EQ( ramp->mesh->numElems % 6, 0 );
		return (int)ramp->mesh->numVerts;
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.subdivisions );
		int flatA = 0, flatB = 0;
		const int a = patchVerts( c.subdivisions, &flatA ), b = patchVerts( c.same, &flatB );
		EXPECT_EQ( a, b );
		// The flat patch needs no subdivision but is tessellated as finely as the ramp.
		EXPECT_EQ( flatA, a );
		EXPECT_GT( a, 4 );
	}
}

} // namespace
