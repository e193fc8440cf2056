// Loading "IBSP" 38 and version-29 maps for drawing: generated shader text, animation chains,
// planes and leaves, lightmap blocks, extents, warp subdivision, side files and refusals.
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "ref_gl/world/r_bsp_old.h"
#include "ref_gl/r_public.h"
#include "support/image_writer.h"
#include "support/map_writer.h"
#include "support/ref_fake_env.h"

namespace {

using namespace mapwriter;

// Reads a file of the source tree whole. One that can't be opened adds nothing to the stream and
// raises no error, so a wrong path shows up later as a map or shader failure.
std::string ReadSource( const char *path ) {
	std::ifstream in( std::string( ARDVEX_SOURCE_DIR ) + "/" + path );
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class OldMaps : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		// The script is in the game folder before StartFull, so it is there when the renderer
		// starts. The generated shader texts name templates instead of spelling out their passes.
		PutGameFile( "scripts/oldmaps.shader", ReadSource( "basezvr/scripts/oldmaps.shader" ) );
		StartFull();
		// Leaves a registration round open for tests that load one map. Tests that load several
		// begin further rounds themselves.
		R_BeginRegistration();
	}

	// Writes the map as a game file and registers it as the world. The result is the text of the
	// drop, or an empty string when the load went through, so tests compare it with "" for
	// success.
	std::string Load( const std::vector<uint8_t> &map, const char *name = "maps/t.bsp" ) {
		PutGameFile( name, std::string( map.begin(), map.end() ) );
		return DropOf( [name] { R_RegisterWorldModel( name, nullptr ); } );
	}

	// Turns a ComDropError into its message. Other exceptions pass through and fail the test.
	template<typename F> static std::string DropOf( F f ) {
		try {
			f();
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}

	static std::vector<uint8_t> Write( bool q1, const MapSpec &spec ) {
		return q1 ? WriteQ1Map( spec ) : WriteQ2Map( spec );
	}

	// The surfaces whose shader has this name.
	static std::vector<const surface_t *> SurfacesOf( const char *shader ) {
		std::vector<const surface_t *> out;
		const brushmodel_t *b = r_worldbrushmodel;
		// Surfaces without a shader are skipped, since a loaded map may hold them, as the absent
		// texture in EmbeddedTexturesNamedAndFixedUp shows.
		for( int i = 0; i < b->numsurfaces; i++ )
			if( b->surfaces[i].shader && !strcmp( b->surfaces[i].shader->name, shader ) )
				out.push_back( &b->surfaces[i] );
		return out;
	}
};

TEST_F( OldMaps, RoomLoadsInBothFamilies ) {
	for( bool q1 : { false, true } ) {
		SCOPED_TRACE( q1 ? "version 29" : "IBSP 38" );
		R_BeginRegistration();
		const std::string name = q1 ? "maps/q1.bsp" : "maps/q2.bsp";
		ASSERT_EQ( Load( Write( q1, OlderRoomMap( q1 ) ), name.c_str() ), "" );
		ASSERT_NE( r_worldmodel, nullptr );
		const brushmodel_t *b = r_worldbrushmodel;
		EXPECT_EQ( b->format, nullptr );
		EXPECT_EQ( b->numsubmodels, 2 );
		EXPECT_EQ( b->numareas, q1 ? 1 : 2 );
		// Planes come in facing and flipped pairs in both families, so their number is even.
		// FaceSidesPickTheFlippedPlanes shows how the two layouts differ.
		EXPECT_EQ( b->numplanes % 2, 0 );
		ASSERT_GT( b->numsurfaces, 0 );
		EXPECT_GE( b->numlightmapimages, 1 );
		int drawn = 0, warps = 0, skies = 0;
		for( int i = 0; i < b->numsurfaces; i++ ) {
			const surface_t *s = &b->surfaces[i];
			ASSERT_NE( s->shader, nullptr );
			ASSERT_NE( s->mesh, nullptr ) << s->shader->name;
			EXPECT_EQ( s->facetype, FACETYPE_PLANAR );
			if( s->flags & SURF_SKY ) {
				skies++;
				EXPECT_TRUE( s->flags & SURF_NODLIGHT );
			}
			// Water is cut into pieces by the warp subdivision, so its vertex count is not fixed.
			// It is checked for whole triangles and for having no lightmap coordinates, then skips
			// the quad checks below.
			if( !strcmp( s->shader->name, q1 ? "textures/*water" : "textures/base/water" ) ) {
				warps++;
				EXPECT_TRUE( s->flags & SURF_NOMARKS );
				EXPECT_EQ( s->mesh->lmstArray[0], nullptr );
				EXPECT_EQ( s->mesh->numElems % 3, 0 );
				continue;
			}
			// The remaining faces of the room are plain quads: 4 vertices and two triangles, which
			// makes 6 elements.
			EXPECT_EQ( s->mesh->numVerts, 4 );
			EXPECT_EQ( s->mesh->numElems, 6 );
			if( !( s->flags & SURF_SKY ) ) {
				ASSERT_NE( s->mesh->lmstArray[0], nullptr );
				drawn++;
			}
		}
		EXPECT_GT( drawn, 0 );
		EXPECT_GT( warps, 0 );
		EXPECT_GT( skies, 0 );
		// Every lit floor has one colour and style: the dark element and that one.
		ASSERT_EQ( b->numlightgridelems, 2 );
		EXPECT_EQ( b->lightgrid[0].styles[0], 0 );
		EXPECT_EQ( b->lightgrid[0].ambient[0][0], 0 );
		EXPECT_EQ( b->lightgrid[1].ambient[0][0], 64 );
		EXPECT_EQ( b->lightgrid[1].diffuse[0][0], 12 );
		EXPECT_EQ( b->lightgrid[1].styles[1], 255 );
		// The grey ambient of the older families, as the map's lighting scales it.
		EXPECT_GT( mapConfig.ambient[0], 0 );
		EXPECT_FLOAT_EQ( mapConfig.ambient[0], mapConfig.ambient[2] );
		EXPECT_TRUE( mapConfig.writeSkyDepth );
		EXPECT_EQ( mapConfig.polygonOffsetSubmodels, q1 );
		// A cell in the west hall above the floor sees the floor's light.
		const vec3_t p = { -256, 0, 64 };
		// Finds the light cell as the offset from gridMins divided by the cell size and cut to an
		// integer. The index then steps by 1 in x, by gridBounds[0] in y and by gridBounds[3] in
		// z, so gridBounds[3] must hold the cells of one whole layer.
		int cell[3];
		for( int j = 0; j < 3; j++ )
			cell[j] = (int)( ( p[j] - b->gridMins[j] ) / b->gridSize[j] );
		const int index = cell[0] + cell[1] * b->gridBounds[0] + cell[2] * b->gridBounds[3];
		ASSERT_LT( index, b->numlightarrayelems );
		// The array holds pointers into lightgrid, so cells with the same light share one element
		// and can be compared by address.
		EXPECT_EQ( b->lightarray[index], &b->lightgrid[1] );
		const bspleaf_t *leaf = Mod_PointInLeaf( p, r_worldmodel );
		EXPECT_GE( leaf->cluster, 0 );
		ASSERT_NE( leaf->visSurfaces, nullptr );
		R_EndRegistration();
	}
}

TEST_F( OldMaps, Q2TemplateTexts ) {
	bsptexinfo_t frames[3] = {};
	const char *names[] = { "textures/a", "textures/b", "textures/c" };
	// The three frames form a ring, a to b to c and back to a. The ring has no end, so numframes
	// is what stops the walk that collects the names.
	for( int i = 0; i < 3; i++ ) {
		strcpy( frames[i].name, names[i] );
		frames[i].next = &frames[( i + 1 ) % 3];
	}
	struct Case { const char *what; int flags; int numframes; int first; const char *text; };
	const Case cases[] = {
		{ "plain", 0, 1, 0, "" },
		{ "flowing only", Q2SURF_FLOWING, 1, 0, "" },
		{ "two-frame warp", Q2SURF_WARP, 2, 0,
			"{\ntemplate quake2/WarpAnim_Template \" textures/a textures/b\" skip 1 \n}" },
		{ "one-third warp", Q2SURF_TRANS33 | Q2SURF_WARP, 1, 0,
			"{\ntemplate quake2/AlphaWarp_Template \" textures/a\" skip 0.33 \n}" },
		{ "two-thirds flowing", Q2SURF_TRANS66 | Q2SURF_FLOWING, 1, 0,
			"{\ntemplate quake2/Alpha_Template \" textures/a\" tcmod 0.66 \n}" },
		{ "three frames from the second", 0, 3, 1,
			"{\ntemplate quake2/BaseAnim_Template \" textures/b textures/c textures/a\" skip 1 \n}" },
	};
	std::string text;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// The case sets flags and count on the starting frame alone, and the template is chosen
		// from that frame. Starting at frame 1 with a count of 3 gives the order b, c, a.
		bsptexinfo_t *tex = &frames[c.first];
		tex->flags = c.flags;
		tex->numframes = c.numframes;
		// The same string is passed in for each case, so the function has to replace its content
		// and not append to it.
		ASSERT_TRUE( Mod_Q2ShaderText( tex, text ) );
		EXPECT_EQ( text, c.text );
	}
	// A quote or brace in a frame's name never enters the text.
	strcpy( frames[1].name, "textures/b\"}" );
	// The bad name sits in the second frame. A count of 2 makes the walk reach it, which shows
	// that the check covers the chained frames and not just the first.
	frames[0].numframes = 2;
	EXPECT_FALSE( Mod_Q2ShaderText( &frames[0], text ) );
}

TEST_F( OldMaps, Q1TemplateTexts ) {
	bspmiptex_t a{}, b{};
	strcpy( a.name, "textures/+0lava" );
	strcpy( b.name, "textures/+1lava" );
	a.next = &b;
	b.next = &a;
	struct Case { const char *what; const char *name; int flags; bool fullbright; int numframes; const char *text; };
	// Cases without a name use the linked pair a and b; the others use a fresh texture. Luma names
	// are the frame names with "_luma" added, listed in the same order as the frames.
	const Case cases[] = {
		{ "plain", "textures/wall", 0, false, 1, "" },
		{ "warp", "textures/*water", Q2SURF_WARP, false, 1, "{\ntemplate quake1/Warp_Template \" textures/*water\" \n}" },
		{ "sky, bare name", "textures/sky1", Q2SURF_SKY, false, 1, "{\ntemplate quake1/Sky_Template textures/sky1\n}" },
		{ "full-bright", "textures/glow", 0, true, 1,
			"{\ntemplate quake1/Glow_Template \" textures/glow\" \" textures/glow_luma\" \n}" },
		{ "animation", nullptr, 0, false, 2, "{\ntemplate quake1/BaseAnim_Template \" textures/+0lava textures/+1lava\" \n}" },
		{ "glowing animation", nullptr, 0, true, 2,
			"{\ntemplate quake1/GlowAnim_Template \" textures/+0lava textures/+1lava\" \" textures/+0lava_luma textures/+1lava_luma\" \n}" },
	};
	std::string text;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		bspmiptex_t one{};
		bspmiptex_t *tex = &a;
		if( c.name ) {
			strcpy( one.name, c.name );
			tex = &one;
		}
		tex->flags = c.flags;
		tex->fullbright = c.fullbright;
		tex->numframes = c.numframes;
		ASSERT_TRUE( Mod_Q1ShaderText( *tex, text ) );
		EXPECT_EQ( text, c.text );
	}
	// The sky template takes its name without quotes, so a brace in it would be read as part of
	// the script's structure. The name is refused instead.
	bspmiptex_t sky{};
	strcpy( sky.name, "textures/sky{" );
	sky.flags = Q2SURF_SKY;
	sky.numframes = 1;
	EXPECT_FALSE( Mod_Q1ShaderText( sky, text ) );
}

TEST_F( OldMaps, Q1AnimationSequences ) {
	// The order is the lump order and matters: "+alava" stands between frames 1 and 2, "+2gap" has
	// no frame 1 before it, and "+1late" comes before its frame 0.
	const char *names[] = { "textures/+0lava", "textures/+1lava", "textures/+alava", "textures/+2lava",
		"textures/+0gap", "textures/+2gap", "textures/+1late", "textures/+0late" };
	// The sequences link these elements by address, so the vector must keep its size once they are
	// built.
	std::vector<bspmiptex_t> tex( 8 );
	for( int i = 0; i < 8; i++ ) {
		strcpy( tex[i].name, names[i] );
		tex[i].numframes = 1;
	}
	// Frame 2 alone is full-bright. The first frame of the sequence must take this over, because
	// the shader text for the whole chain is made from that first frame.
	tex[3].fullbright = true;
	Mod_Q1AnimationSequences( tex );
	// One sequence of 3 from the first in lump order; the letter joins the walk but no slot.
	EXPECT_EQ( tex[0].numframes, 3 );
	EXPECT_EQ( tex[0].next, &tex[1] );
	EXPECT_EQ( tex[1].next, &tex[3] );
	EXPECT_EQ( tex[3].next, &tex[0] );
	EXPECT_TRUE( tex[0].fullbright );
	EXPECT_EQ( tex[2].next, nullptr );
	EXPECT_EQ( tex[2].numframes, 1 );
	// A gap shortens the chain to the frames before it: a chain never holds an empty slot.
	EXPECT_EQ( tex[4].numframes, 1 );
	EXPECT_EQ( tex[4].next, nullptr );
	EXPECT_EQ( tex[5].next, nullptr );
	// A sequence whose first texture is not frame 0 starts at it all the same.
	EXPECT_EQ( tex[6].numframes, 2 );
	EXPECT_EQ( tex[6].next, &tex[7] );
	EXPECT_EQ( tex[7].next, &tex[6] );
}

TEST_F( OldMaps, Q2AnimationChainsFromNextNumbers ) {
	// The south wall's texture has a record per axis, 18..20 (6 x 3 + axis), then 21..23 and
	// 24..26; each case changes the next numbers of one of those groups (next + axis).
	struct Case { const char *what; int record; int next; int frames; };
	// A record of -1 leaves the map unpatched. A frame count of -1 means that the length is not
	// fixed, and the chain just has to stay within MAX_SHADER_ANIM_FRAMES.
	const Case cases[] = {
		{ "a chain of three", -1, 0, 3 },
		{ "next number 0 is no successor", 18, 0, 1 },
		{ "a record naming itself", 18, 18, 1 },
		{ "a successor past the records", 18, 1000, 1 },
		{ "a loop elsewhere ends", 24, 21, -1 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		R_BeginRegistration();
		// Shaders live by name: each case gets names of its own.
		MapSpec spec = OlderRoomMap( false );
		// The suffix is the case's index in the array, taken from the distance between the
		// pointers. It goes into the three frame names and the map name.
		const std::string suffix = "_" + std::to_string( &c - cases );
		for( int k = 6; k <= 8; k++ )
			spec.shaders[k].name += suffix;
		std::vector<uint8_t> map = WriteQ2Map( spec );
		// Patches the next number, at byte 72 of the record, for the three axes. A next of 0 is
		// written as a plain 0 for each axis, since 0 + 1 would name record 1 and be a real
		// successor.
		for( int axis = 0; c.record >= 0 && axis < 3; axis++ )
			SetInt( map, FieldOffset( map, q2::LUMP_TEXINFO, c.record + axis, 72 ), c.next ? c.next + axis : 0 );
		ASSERT_EQ( Load( map, ( "maps/chain" + suffix + ".bsp" ).c_str() ), "" );
		const std::vector<const surface_t *> walls = SurfacesOf( ( "textures/base/anim0" + suffix ).c_str() );
		ASSERT_FALSE( walls.empty() );
		// Takes the longest animation over all passes of the wall's shader. A pass without
		// animation may report 0 or 1, which is why a single frame is tested as at most 1.
		int most = 0;
		for( const surface_t *s : walls )
			for( int p = 0; p < s->shader->numpasses; p++ )
				most = std::max<int>( most, s->shader->passes[p].anim_numframes );
		if( c.frames == 1 )
			EXPECT_LE( most, 1 );
		else if( c.frames > 0 )
			EXPECT_EQ( most, c.frames );
		else
			EXPECT_LE( most, MAX_SHADER_ANIM_FRAMES );
		R_EndRegistration();
	}
}

TEST_F( OldMaps, FaceSidesPickTheFlippedPlanes ) {
	{
		std::vector<uint8_t> map = WriteQ2Map( OlderRoomMap( false ) );
		// In this format the file itself stores both planes of a pair next to each other, so plane
		// 6 with side 1 must give plane 7.
		SetShort( map, FieldOffset( map, q2::LUMP_FACES, 0, 0 ), 6 );
		SetShort( map, FieldOffset( map, q2::LUMP_FACES, 0, 2 ), 1 );
		ASSERT_EQ( Load( map, "maps/q2.bsp" ), "" );
		EXPECT_EQ( r_worldbrushmodel->surfaces[0].plane, &r_worldbrushmodel->planes[7] );
	}
	R_BeginRegistration();
	{
		std::vector<uint8_t> map = WriteQ1Map( OlderRoomMap( true ) );
		// A version-29 file stores one plane per pair in 20-byte records. The loader appends the
		// flipped ones behind them, so the partner of plane i is at fileplanes + i, here
		// fileplanes + 3.
		const int fileplanes = LumpLength( map, q1::LUMP_PLANES ) / 20;
		SetShort( map, FieldOffset( map, q1::LUMP_FACES, 0, 0 ), 3 );
		SetShort( map, FieldOffset( map, q1::LUMP_FACES, 0, 2 ), 1 );
		ASSERT_EQ( Load( map, "maps/q1.bsp" ), "" );
		const brushmodel_t *b = r_worldbrushmodel;
		EXPECT_EQ( b->numplanes, 2 * fileplanes );
		const plane_t *flipped = &b->planes[fileplanes + 3];
		EXPECT_EQ( b->surfaces[0].plane, flipped );
		EXPECT_FLOAT_EQ( flipped->dist, -b->planes[3].dist );
		// The type of an axial plane is the index of its axis, so it picks the one component that
		// is 1 in the original and must be -1 in the flipped plane.
		EXPECT_FLOAT_EQ( flipped->normal[b->planes[3].type], -1 );
		// A negative normal needs sign bits of its own. Copied from the original plane they would
		// be 0 here.
		EXPECT_NE( flipped->signbits, 0 );
	}
}

TEST_F( OldMaps, LeafClustersAndBadBounds ) {
	std::vector<uint8_t> map = WriteQ1Map( OlderRoomMap( true ) );
	ASSERT_GT( LumpLength( map, q1::LUMP_LEAFS ) / 28, 8 );
	// Gives the world model 5 visible leaves. Leaf 0 is the solid one with cluster -1, leaves 1 to
	// 5 get clusters 0 to 4, and leaf 6 lies past the count and gets -1 again.
	SetInt( map, FieldOffset( map, q1::LUMP_MODELS, 0, 52 ), 5 );
	// The field at byte 4 gets the same value in the first eight leaves, so the clusters checked
	// below can differ by leaf number alone.
	for( int i = 0; i < 8; i++ )
		SetInt( map, FieldOffset( map, q1::LUMP_LEAFS, i, 4 ), 0 );
	ASSERT_EQ( Load( map, "maps/q1.bsp" ), "" );
	// Leaves keep their order in the record (the finishing only compacts their surface lists).
	const bspleaf_t *leafs = r_worldbrushmodel->leafs;
	EXPECT_EQ( leafs[0].cluster, -1 );
	EXPECT_EQ( leafs[5].cluster, 4 );
	EXPECT_EQ( leafs[6].cluster, -1 );
	EXPECT_EQ( leafs[1].area, 0 );

	R_BeginRegistration();
	std::vector<uint8_t> q2 = WriteQ2Map( OlderRoomMap( false ) );
	// Looks for the first leaf after leaf 0 with a cluster of its own. The signed 16-bit number at
	// byte 4 is put together from its low and high bytes.
	int open = -1;
	for( int i = 1; i < LumpLength( q2, q2::LUMP_LEAFS ) / 28 && open < 0; i++ )
		if( (int16_t)( q2[FieldOffset( q2, q2::LUMP_LEAFS, i, 4 )] | q2[FieldOffset( q2, q2::LUMP_LEAFS, i, 5 )] << 8 ) >= 0 )
			open = i;
	ASSERT_GT( open, 0 );
	// Copies the lower bounds at bytes 8 to 13 over the upper bounds at 14 to 19; for j = 1, bytes
	// 10 and 11 go to 16 and 17. The box then has no volume, and the leaf must lose its cluster.
	for( int j = 0; j < 3; j++ )
		SetShort( q2, FieldOffset( q2, q2::LUMP_LEAFS, open, 14 + 2 * j ), (int16_t)( q2[FieldOffset( q2, q2::LUMP_LEAFS, open, 8 + 2 * j )] |
			q2[FieldOffset( q2, q2::LUMP_LEAFS, open, 9 + 2 * j )] << 8 ) );
	ASSERT_EQ( Load( q2, "maps/q2.bsp" ), "" );
	EXPECT_EQ( r_worldbrushmodel->leafs[open].cluster, -1 );
}

TEST_F( OldMaps, LightmapBlocksFillColumnsLikeASkyline ) {
	LM_Init();
	// 25 blocks of width 10 fill columns 0 to 249 in one row, each starting where the one before
	// ended.
	for( int i = 0; i < 25; i++ ) {
		int s = -1, t = -1;
		ASSERT_TRUE( LM_AllocBlock( 10, 4, &s, &t ) );
		EXPECT_EQ( s, 10 * i );
		EXPECT_EQ( t, 0 );
	}
	// The start column 246 is never tried: the 26th goes on top of the first.
	int s = -1, t = -1;
	ASSERT_TRUE( LM_AllocBlock( 10, 4, &s, &t ) );
	EXPECT_EQ( s, 0 );
	EXPECT_EQ( t, 4 );
	// A start column must be less than 256 minus the width. A block of 256 columns therefore has
	// no start to try, and one of 257 rows is taller than the whole image.
	EXPECT_FALSE( LM_AllocBlock( 256, 1, &s, &t ) );
	EXPECT_FALSE( LM_AllocBlock( 1, 257, &s, &t ) );
	// The lowest span wins: the untouched columns past 249.
	ASSERT_TRUE( LM_AllocBlock( 1, 252, &s, &t ) );
	EXPECT_EQ( s, 250 );
	EXPECT_EQ( t, 0 );
	EXPECT_EQ( LM_Columns()[250], 252 );
	// Each span of 10 columns that may be tried covers at least one already filled to row 4. The
	// best place would end at 4 + 253 = 257, one row too far.
	EXPECT_FALSE( LM_AllocBlock( 10, 253, &s, &t ) );
}

TEST_F( OldMaps, TwoStylesGiveTwoLightmapsPerFace ) {
	MapSpec spec = OlderRoomMap( false );
	spec.lightStyles = 2;
	ASSERT_EQ( Load( WriteQ2Map( spec ) ), "" );
	const brushmodel_t *b = r_worldbrushmodel;
	int lit = 0;
	for( int i = 0; i < b->numsurfaces; i++ ) {
		const surface_t *s = &b->surfaces[i];
		// Sky and water have no lightmap coordinates, so they are left out. The count afterwards
		// makes sure that some surfaces were tested.
		if( !s->mesh || !s->mesh->lmstArray[0] )
			continue;
		lit++;
		ASSERT_NE( s->mesh->lmstArray[1], nullptr );
		EXPECT_EQ( s->mesh->lmstArray[2], nullptr );
		// The surface refers to its styles by an index into superstyles. Slots past the styles in
		// use hold 255.
		const superlightstyle_t *style = &b->superstyles[s->superLightStyle];
		EXPECT_EQ( style->lightmapStyles[0], 0 );
		EXPECT_EQ( style->lightmapStyles[1], 1 );
		EXPECT_EQ( style->vertexStyles[1], 1 );
		EXPECT_EQ( style->lightmapStyles[2], 255 );
	}
	EXPECT_GT( lit, 0 );
	// The grid element of a lit floor carries both styles with their levels.
	bool found = false;
	for( int i = 0; i < b->numlightgridelems; i++ )
		if( b->lightgrid[i].styles[1] == 1 ) {
			found = true;
			EXPECT_EQ( b->lightgrid[i].ambient[1][0], 80 );
		}
	EXPECT_TRUE( found );
}

// The loading state of one face over a few vertices, for the helpers that read it.
class FaceState : public OldMaps {
protected:
	// The helpers take their model from the global oldload_model, so it gets a name and a memory
	// pool before any of them is called.
	void SetUp() override {
		OldMaps::SetUp();
		mod_.name = name_;
		mod_.mempool = Mem_AllocPool( nullptr, "face state" );
		oldload_model = &mod_;
	}
	// The globals point into this object's vectors and must not outlive it. The model is unhooked
	// before its pool is freed, and the base fixture is taken down last.
	void TearDown() override {
		loadmodel_vertexes = nullptr;
		loadmodel_edges = nullptr;
		loadmodel_surfedges = nullptr;
		loadmodel_numvertexes = loadmodel_numedges = loadmodel_numsurfedges = 0;
		oldload_model = nullptr;
		Mem_FreePool( &mod_.mempool );
		OldMaps::TearDown();
	}
	// A polygon over the points: edge k from point k to k + 1, every other one walked backwards.
	void Polygon( const std::vector<std::array<float, 3>> &points ) {
		verts_.assign( points.size(), {} );
		// Edge 0 stays unused, because the sign of a surface edge gives its direction and 0 has no
		// negative. Point i therefore uses edge i + 1.
		edges_.assign( points.size() + 1, {} );
		surfedges_.assign( points.size(), 0 );
		const int n = (int)points.size();
		for( int i = 0; i < n; i++ ) {
			VectorCopy( points[i].data(), verts_[i].v );
			const uint16_t a = (uint16_t)i, b = (uint16_t)( ( i + 1 ) % n );
			// For i = 1 in a triangle, edge 2 is stored as { 2, 1 } and named as -2. Walked
			// backwards it starts at vertex 1, just as a forward edge would.
			if( i & 1 ) {
				edges_[i + 1] = { { b, a } };
				surfedges_[i] = -( i + 1 );
			} else {
				edges_[i + 1] = { { a, b } };
				surfedges_[i] = i + 1;
			}
		}
		// vec3_t is an array and can't be a vector element, so the points sit in a struct holding
		// nothing else and are passed on by a cast.
		loadmodel_vertexes = reinterpret_cast<vec3_t *>( verts_.data() );
		loadmodel_numvertexes = n;
		loadmodel_edges = reinterpret_cast<uint16_t( * )[2]>( edges_.data() );
		loadmodel_numedges = n + 1;
		loadmodel_surfedges = surfedges_.data();
		loadmodel_numsurfedges = n;
		// A fresh face drops the extents of an earlier polygon. The texinfo is kept, so texture
		// vectors set by a test hold for its later polygons.
		face_ = bspface_t{};
		face_.numedges = n;
		face_.texinfo = &tex_;
	}
	struct V { vec3_t v; };
	std::vector<V> verts_;
	std::vector<std::array<uint16_t, 2>> edges_;
	std::vector<int> surfedges_;
	bsptexinfo_t tex_{};
	bspface_t face_{};
	model_t mod_{};
	char name_[16] = "face state";
};

TEST_F( FaceState, ExtentsRoundOutToWholeSamples ) {
	// With these vectors s is x and t is y, so the extents can be read straight from the points.
	tex_.vecs[0][0] = 1;
	tex_.vecs[1][1] = 1;
	Polygon( { { 3.5f, 0, 0 }, { 70, 0, 0 }, { 70, 33, 0 } } );
	Mod_CalcSurfaceExtents( &face_ );
	// In s the points run from 3.5 to 70. Rounded out to multiples of 16 that is 0 to 80, and 80 /
	// 16 + 1 gives 6 samples. In t, 0 to 33 becomes 0 to 48.
	EXPECT_EQ( face_.texturemins[0], 0 );
	EXPECT_EQ( face_.extents[0], 80 );
	EXPECT_EQ( face_.extents[0] / 16 + 1, 6 );
	EXPECT_EQ( face_.texturemins[1], 0 );
	EXPECT_EQ( face_.extents[1], 48 );
	// Edge 0 is walked forwards in the extents as in the meshes.
	EXPECT_EQ( Mod_SurfEdgeVertex( 0 ), 0 );
	EXPECT_EQ( Mod_SurfEdgeVertex( 1 ), 1 );
	EXPECT_EQ( Mod_SurfEdgeVertex( 2 ), 2 );
	// Projections no block can hold refuse the lightmap instead of overflowing.
	Polygon( { { 3e9f, 0, 0 }, { -3e9f, 0, 0 }, { 0, 1, 0 } } );
	Mod_CalcSurfaceExtents( &face_ );
	// A refused face reports more samples than a block has columns, so LM_AllocBlock can't find a
	// place for it.
	EXPECT_GT( face_.extents[0] / 16 + 1, LM_BLOCK_SIZE );
	// So do projections that are no number, which the minimum and maximum alone let pass.
	Polygon( { { 3.5f, 0, 0 }, { NAN, 0, 0 }, { 70, 33, 0 } } );
	Mod_CalcSurfaceExtents( &face_ );
	EXPECT_GT( face_.extents[0] / 16 + 1, LM_BLOCK_SIZE );
}

TEST_F( FaceState, WarpSubdivisionCutsOnTheGrid ) {
	struct Case { float xmax; int pieces; };
	for( const Case c : { Case{ 128, 2 }, Case{ 70, 1 } } ) {
		SCOPED_TRACE( c.xmax );
		// The strip is 16 units high and so is cut in x alone. At 128 it splits into 0 to 64 and
		// 64 to 128; at 70 a cut at 64 would leave a sliver of 6 units, and the strip stays whole.
		const vec3_t square[4] = { { 0, 0, 0 }, { c.xmax, 0, 0 }, { c.xmax, 16, 0 }, { 0, 16, 0 } };
		Mod_SubdividePolygon( 4, square );
		int pieces = 0;
		float cut = 0;
		// Takes the pieces off the global list and frees them, so the next case starts with an
		// empty one.
		while( loadbmodel_warppoly ) {
			warppoly_t *p = loadbmodel_warppoly;
			vec3_t mins, maxs;
			Mod_BoundPoly( p->numverts, p->verts, mins, maxs );
			// Of the two pieces just the right one begins past 0, so its lower bound is the place
			// of the cut, whatever order the list has.
			if( mins[0] > 0 )
				cut = mins[0];
			pieces++;
			loadbmodel_warppoly = p->next;
			Mem_Free( p );
		}
		EXPECT_EQ( pieces, c.pieces );
		if( c.pieces == 2 ) {
			EXPECT_FLOAT_EQ( cut, 64 );
		}
	}
	std::vector<std::array<float, 3>> many;
	// The angles run from 0 to 6 radians, short of a full turn, so the 61 points are distinct.
	for( int i = 0; i < 61; i++ )
		many.push_back( { 32 * cosf( i * 0.1f ), 32 * sinf( i * 0.1f ), 0 } );
	Polygon( many );
	tex_.flags = Q2SURF_WARP;
	tex_.width = tex_.height = 64;
	EXPECT_EQ( DropOf( [&] { Mod_BuildMeshForWarpSurface( &face_ ); } ), "numverts = 61" );
	// The drop has to come before a piece is put on the list, or the next face would pick up what
	// was left there.
	EXPECT_EQ( loadbmodel_warppoly, nullptr );
}

TEST_F( OldMaps, SurfaceFlagsOfTexinfoFlags ) {
	struct Case { int flags, surf; };
	// Sky wins over no-draw: with both flags set the result equals that of sky alone, and
	// SURF_NODRAW is not added.
	const Case cases[] = {
		{ 0, 0 },
		{ Q2SURF_SKY, SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS | SURF_NODLIGHT },
		{ Q2SURF_WARP, SURF_NOMARKS },
		{ Q2SURF_NODRAW, SURF_NODRAW },
		{ Q2SURF_NODRAW | Q2SURF_SKY, SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS | SURF_NODLIGHT },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Mod_SurfaceFlags( c.flags ), c.surf ) << c.flags;
}

// The first face record whose texinfo number lies in [lo, hi].
int FaceWithTexinfo( const std::vector<uint8_t> &map, int lump, int lo, int hi ) {
	for( int i = 0; i < LumpLength( map, lump ) / 20; i++ ) {
		// The texinfo number is a signed 16-bit value at byte 10 of the 20-byte face record, low
		// byte first. Both families have it at the same place.
		const int t = (int16_t)( map[FieldOffset( map, lump, i, 10 )] | map[FieldOffset( map, lump, i, 11 )] << 8 );
		if( t >= lo && t <= hi )
			return i;
	}
	return -1;
}

TEST_F( OldMaps, MalformedMapsAreRefused ) {
	using Patch = void ( * )( std::vector<uint8_t> & );
	// The patches capture nothing, so they convert to plain function pointers and the table can
	// stay a simple array.
	struct Case { bool q1; const char *what; Patch patch; const char *message; };
	// Each case breaks an otherwise good map, and its message names the loading step that must
	// notice it. Both families check the leaf face lists in the same code, so a version-29 case
	// expects a Mod_Q2LoadBmodel message.
	const Case cases[] = {
		{ false, "short header", []( std::vector<uint8_t> &m ) { m.resize( 100 ); },
			"Mod_LoadQ2BrushModel: maps/t.bsp is too short" },
		{ false, "lump past the file", []( std::vector<uint8_t> &m ) { SetLump( m, q2::LUMP_EDGES, (int32_t)m.size(), 8 ); },
			"Mod_Q2LoadEdges: lump outside the file" },
		{ false, "texinfo lump", []( std::vector<uint8_t> &m ) { SetLump( m, q2::LUMP_TEXINFO, LumpOffset( m, q2::LUMP_TEXINFO ), 77 ); },
			"Mod_Q2LoadTexinfo: funny lump size" },
		{ false, "faces lump", []( std::vector<uint8_t> &m ) { SetLump( m, q2::LUMP_FACES, LumpOffset( m, q2::LUMP_FACES ), 21 ); },
			"Mod_Q2LoadFaces: funny lump size" },
		{ false, "leaf faces lump", []( std::vector<uint8_t> &m ) { SetLump( m, q2::LUMP_LEAFFACES, LumpOffset( m, q2::LUMP_LEAFFACES ), 3 ); },
			"Mod_Q2LoadMarksurfaces: funny lump size" },
		{ false, "no models", []( std::vector<uint8_t> &m ) { SetLump( m, q2::LUMP_MODELS, LumpOffset( m, q2::LUMP_MODELS ), 0 ); },
			"Mod_Q2LoadSubmodels: no models" },
		{ false, "model face range", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, q2::LUMP_MODELS, 0, 44 ), 1 << 20 ); },
			"Mod_Q2LoadSubmodels: bad face range in model 0" },
		{ false, "texinfo number", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_FACES, 0, 10 ), 9999 ); },
			"Mod_Q2LoadFaces: bad texinfo number" },
		{ false, "face plane", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_FACES, 0, 0 ), -2 ); },
			"Mod_Q2LoadFaces: bad plane in face 0" },
		{ false, "face edges", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, q2::LUMP_FACES, 0, 4 ), 1 << 20 ); },
			"Mod_Q2LoadFaces: bad surface edges in face 0" },
		{ false, "negative edge count", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_FACES, 0, 8 ), -3 ); },
			"Mod_Q2LoadFaces: bad surface edges in face 0" },
		{ false, "edge vertex", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_EDGES, 1, 2 ), -1 ); },
			"Mod_Q2LoadEdges: bad vertex in edge 1" },
		{ false, "surface edge", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, q2::LUMP_SURFEDGES, 2, 0 ), -( 1 << 20 ) ); },
			"Mod_Q2LoadSurfedges: bad edge in surface edge 2" },
		{ false, "leaf face entry", []( std::vector<uint8_t> &m ) { SetShort( m, LumpOffset( m, q2::LUMP_LEAFFACES ), 32000 ); },
			"Mod_Q2LoadBmodel: bad marksurfaces in leaf" },
		{ false, "negative leaf face entry", []( std::vector<uint8_t> &m ) { SetShort( m, LumpOffset( m, q2::LUMP_LEAFFACES ), -1 ); },
			"Mod_Q2LoadBmodel: bad marksurfaces in leaf" },
		{ false, "leaf face range", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_LEAFS, 1, 20 ), -100 ); },
			"Mod_Q2LoadBmodel: bad marksurfaces in leaf 1" },
		{ false, "leaf cluster", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_LEAFS, 1, 4 ), -7 ); },
			"Mod_Q2LoadLeafs: bad cluster in leaf 1" },
		{ false, "node face range", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q2::LUMP_NODES, 0, 24 ), -100 ); },
			"Mod_Q2LoadNodes: bad face range in node 0" },
		{ false, "node child", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, q2::LUMP_NODES, 1, 4 ), 0 ); },
			"Mod_Q2LoadNodes: bad child in node 1" },
		{ false, "lightmap larger than a block", []( std::vector<uint8_t> &m ) {
			// Sets the whole s vector to 1000 in each texinfo, so a face is hit whatever its axis.
			// A face 16 units wide then spans 16000 texels, or about 1000 samples, far more than a
			// block holds.
			for( int i = 0; i < LumpLength( m, q2::LUMP_TEXINFO ) / 76; i++ )
				for( int j = 0; j < 3; j++ )
					SetInt( m, FieldOffset( m, q2::LUMP_TEXINFO, i, 4 * j ), 0x447a0000 );  // 1000.0f
		}, "Consecutive calls to LM_AllocBlock(" },
		{ false, "warp face of 61 vertices", []( std::vector<uint8_t> &m ) {
			// Records 3 to 5 are the three axis records of texture 1, the water. Starting at
			// surface edge 0 keeps the 61 edges inside their lump, so the range check passes and
			// the vertex count is what gets refused.
			const int face = FaceWithTexinfo( m, q2::LUMP_FACES, 3, 5 );
			SetInt( m, FieldOffset( m, q2::LUMP_FACES, face, 4 ), 0 );
			SetShort( m, FieldOffset( m, q2::LUMP_FACES, face, 8 ), 61 );
		}, "numverts = 61" },
		{ true, "short header", []( std::vector<uint8_t> &m ) { m.resize( 64 ); },
			"Mod_LoadQ1BrushModel: maps/t.bsp is too short" },
		{ true, "nodes lump", []( std::vector<uint8_t> &m ) { SetLump( m, q1::LUMP_NODES, LumpOffset( m, q1::LUMP_NODES ), 25 ); },
			"Mod_Q1LoadNodes: funny lump size" },
		{ true, "texinfo lump", []( std::vector<uint8_t> &m ) { SetLump( m, q1::LUMP_TEXINFO, LumpOffset( m, q1::LUMP_TEXINFO ), 41 ); },
			"Mod_Q1LoadTexinfo: funny lump size" },
		{ true, "miptex number", []( std::vector<uint8_t> &m ) { SetInt( m, FieldOffset( m, q1::LUMP_TEXINFO, 0, 32 ), 999 ); },
			"Mod_Q1LoadTexinfo: bad miptex num in maps/t.bsp" },
		{ true, "texture count", []( std::vector<uint8_t> &m ) { SetInt( m, LumpOffset( m, q1::LUMP_TEXTURES ), 1 << 20 ); },
			"Mod_Q1LoadMiptex: bad texture count" },
		{ true, "texture offset", []( std::vector<uint8_t> &m ) {
			// The offsets follow the 4-byte texture count. This one leaves 20 bytes before the end
			// of the lump, too few for a texture header.
			SetInt( m, LumpOffset( m, q1::LUMP_TEXTURES ) + 4, LumpLength( m, q1::LUMP_TEXTURES ) - 20 );
		}, "Mod_Q1LoadMiptex: bad offset of texture 0" },
		{ true, "texture size past the lump", []( std::vector<uint8_t> &m ) {
			// Follows the offset of texture 0 to its header and overwrites the width, which comes
			// after the 16-byte name. The pixels would then run past the lump.
			const int32_t first = GetInt( m, LumpOffset( m, q1::LUMP_TEXTURES ) + 4 );
			SetInt( m, LumpOffset( m, q1::LUMP_TEXTURES ) + first + 16, 4096 );
		}, "Mod_Q1LoadMiptex: bad size of texture 0" },
		{ true, "face plane", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q1::LUMP_FACES, 0, 0 ), -1 ); },
			"Mod_Q1LoadFaces: bad plane in face 0" },
		{ true, "texinfo number", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q1::LUMP_FACES, 0, 10 ), -1 ); },
			"Mod_Q1LoadFaces: bad texinfo number" },
		{ true, "node on a flipped plane", []( std::vector<uint8_t> &m ) {
			// The number equals the file's plane count. It is valid in the loaded table, where the
			// flipped planes begin, but a node may refer only to planes of the file.
			SetInt( m, FieldOffset( m, q1::LUMP_NODES, 0, 0 ), LumpLength( m, q1::LUMP_PLANES ) / 20 );
		}, "Mod_Q1LoadNodes: bad plane in node 0" },
		{ true, "leaf face range", []( std::vector<uint8_t> &m ) { SetShort( m, FieldOffset( m, q1::LUMP_LEAFS, 1, 22 ), 30000 ); },
			"Mod_Q2LoadBmodel: bad marksurfaces in leaf 1" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		R_BeginRegistration();
		std::vector<uint8_t> map = Write( c.q1, OlderRoomMap( c.q1 ) );
		c.patch( map );
		const std::string name = "maps/bad" + std::to_string( &c - cases ) + ".bsp";
		std::string message = Load( map, name.c_str() );
		std::string expected = c.message;
		// The messages are written with the default map name. Its 10 characters are replaced by
		// the name this case loads under.
		const size_t at = expected.find( "maps/t.bsp" );
		if( at != std::string::npos )
			expected.replace( at, 10, name );
		// Compares the beginning only, since some of the expected texts stop before a number that
		// the loader adds.
		EXPECT_EQ( message.compare( 0, expected.size(), expected ), 0 ) << message;
		// A failed load must not leave a half-built world behind.
		EXPECT_EQ( r_worldmodel, nullptr );
		// The slot is free again: the unbroken map loads under the same name.
		EXPECT_EQ( Load( Write( c.q1, OlderRoomMap( c.q1 ) ), name.c_str() ), "" );
		R_EndRegistration();
	}
}

TEST_F( OldMaps, LitSideFileColoursTheLight ) {
	const std::vector<uint8_t> map = WriteQ1Map( OlderRoomMap( true ) );
	// The side file scales red by 255, green by 128 and blue by 0 out of 255. An ambient of 64
	// therefore becomes 64, 32 and 0, while a file that is not used leaves it grey at 64.
	const uint8_t scale[3] = { 255, 128, 0 };
	const std::vector<uint8_t> lit = WriteLitFile( map, scale );
	// Changes one byte of the good file: byte 0 belongs to the magic and byte 4 is the low byte of
	// the version.
	auto variant = [&]( size_t at, uint8_t value ) {
		std::vector<uint8_t> v = lit;
		v[at] = value;
		return std::string( v.begin(), v.end() );
	};
	struct Case { const char *what; std::string file; bool used; };
	// An unusable side file is no error. The map still loads, with the grey light of its own lump.
	const Case cases[] = {
		{ "proper", std::string( lit.begin(), lit.end() ), true },
		{ "no file", "", false },
		{ "header only", std::string( lit.begin(), lit.begin() + 8 ), false },
		{ "wrong magic", variant( 0, 'X' ), false },
		{ "version 2", variant( 4, 2 ), false },
		{ "short by a sample", std::string( lit.begin(), lit.end() - 3 ), false },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		R_BeginRegistration();
		// The side file has the map's name with the last four characters replaced, so
		// maps/lit_0.bsp goes with maps/lit_0.lit.
		const std::string name = std::string( "maps/lit_" ) + std::to_string( &c - cases ) + ".bsp";
		if( !c.file.empty() )
			PutGameFile( ( name.substr( 0, name.size() - 4 ) + ".lit" ).c_str(), c.file );
		ASSERT_EQ( Load( map, name.c_str() ), "" );
		const lightgridelem_t &e = r_worldbrushmodel->lightgrid[1];
		EXPECT_EQ( e.ambient[0][0], 64 );
		EXPECT_EQ( e.ambient[0][1], c.used ? 32 : 64 );
		EXPECT_EQ( e.ambient[0][2], c.used ? 0 : 64 );
		R_EndRegistration();
	}
}

TEST_F( OldMaps, WalHeaderGivesTheTextureSize ) {
	for( bool wal : { false, true } ) {
		SCOPED_TRACE( wal ? "with a .wal" : "without" );
		R_BeginRegistration();
		if( wal ) {
			const testsupport::Bytes file = testsupport::WriteWal( 128, 32, testsupport::Bytes( 128 * 32, 5 ) );
			PutGameFile( "textures/base/wall.wal", std::string( file.begin(), file.end() ) );
		}
		ASSERT_EQ( Load( WriteQ2Map( OlderRoomMap( false ) ), wal ? "maps/wal.bsp" : "maps/nowal.bsp" ), "" );
		// Texture coordinates follow the file's size whatever image stands for the texture.
		const std::vector<const surface_t *> walls = SurfacesOf( "textures/base/wall" );
		ASSERT_FALSE( walls.empty() );
		// Mod_GetBaseImage is given a texinfo with nothing but the shader filled in. The image's
		// size is what the coordinates are divided by when there is no .wal file.
		bsptexinfo_t probe{};
		probe.shader = walls[0]->shader;
		const image_t *base = Mod_GetBaseImage( &probe );
		const float w = wal ? 128.0f : (float)base->width, h = wal ? 32.0f : (float)base->height;
		for( const surface_t *s : walls ) {
			// Finds the axis the wall faces. The search relies on the walls being axial; on a
			// slanted plane it would run past the normal.
			int axis = 0;
			while( fabsf( s->plane->normal[axis] ) != 1 )
				axis++;
			const int u = ( axis + 1 ) % 3, v = ( axis + 2 ) % 3;
			for( int i = 0; i < s->mesh->numVerts; i++ ) {
				// The room's textures lie at one texel per unit without an offset, so a coordinate
				// times the texture size gives back the position. For a wall facing x, s follows y
				// and t follows z.
				EXPECT_FLOAT_EQ( s->mesh->stArray[i][0] * w, s->mesh->xyzArray[i][u] );
				EXPECT_FLOAT_EQ( s->mesh->stArray[i][1] * h, s->mesh->xyzArray[i][v] );
			}
		}
		R_EndRegistration();
	}
}

TEST_F( OldMaps, EmbeddedTexturesNamedAndFixedUp ) {
	ASSERT_EQ( Load( WriteQ1Map( OlderRoomMap( true ) ) ), "" );
	// The lintel's texture has no name: it is called by its number.
	EXPECT_FALSE( SurfacesOf( "textures/unnamed10" ).empty() );
	// Full-bright pixels give the glow template: lightmap, base and luma passes, the embedded
	// images standing in where no image file was found.
	const std::vector<const surface_t *> glow = SurfacesOf( "textures/glow" );
	ASSERT_FALSE( glow.empty() );
	const shader_t *shader = glow[0]->shader;
	ASSERT_EQ( shader->numpasses, 3 );
	EXPECT_NE( shader->passes[1].images[0], r_notexture );
	EXPECT_NE( shader->passes[2].images[0], r_notexture );
	EXPECT_NE( shader->passes[1].images[0], shader->passes[2].images[0] );
	// The animated wall cycles through its three embedded frames.
	const std::vector<const surface_t *> anim = SurfacesOf( "textures/+0anim" );
	ASSERT_FALSE( anim.empty() );
	// Pass 0 is the lightmap, so the frames are in pass 1.
	const shaderpass_t &frames = anim[0]->shader->passes[1];
	ASSERT_EQ( frames.anim_numframes, 3 );
	for( int f = 0; f < 3; f++ )
		EXPECT_NE( frames.images[f], r_notexture );
	// Sky faces take both halves of the sky texture.
	const std::vector<const surface_t *> sky = SurfacesOf( "textures/sky1" );
	ASSERT_FALSE( sky.empty() );
	// The two halves are separate images in separate passes, so the passes must not share one.
	ASSERT_EQ( sky[0]->shader->numpasses, 2 );
	EXPECT_NE( sky[0]->shader->passes[0].images[0], r_notexture );
	EXPECT_NE( sky[0]->shader->passes[1].images[0], sky[0]->shader->passes[0].images[0] );
	// A face of a texture the lump does not hold loads without a mesh.
	R_BeginRegistration();
	MapSpec spec = OlderRoomMap( true );
	// Entry 9 is the glow texture, so no surface may carry its name afterwards although the map
	// still loads.
	spec.shaders[9].absent = true;
	ASSERT_EQ( Load( WriteQ1Map( spec ), "maps/absent.bsp" ), "" );
	EXPECT_TRUE( SurfacesOf( "textures/glow" ).empty() );
}

} // namespace
