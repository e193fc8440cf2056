// Vertex-animated model entities through the view's culling, the draw list and the recording back
// end: frame interpolation, the static buffer of resting entities, tags, levels of detail and skins.
#include <cmath>

#include "ref_gl/models/r_model_alias.h"
#include "ref_gl/models/r_model_entity.h"
#include "ref_gl/scene/r_shadow.h"
#include "support/model_writer.h"
#include "support/ref_scene_env.h"

using namespace modelwriter;
using fakebackend::Pushes;
using fakebackend::Renders;

namespace {

// Three vertices at x = 0, 1, 2; frame 1 lifts them by 1 unit and translates them by 8 more.
Md3Model TwoFrameTriangle( const std::string &name = "body" ) {
	Md3Model m;
	m.frameOrigins = { { 0, 0, 0 }, { 0, 0, 8 } };
	// One list of tags per frame, so even a model without tags gives two empty ones.
	m.tags = { {}, {} };
	m.meshes = { LineMesh( 3, 1, 2, name ) };
	return m;
}

// Registers models written on the spot and takes their entities through the steps of a view: cull,
// add, sort and draw. Entry() and Entries() show the opaque half of the draw list before drawing,
// Pushes() and Renders() the result afterwards. Draw() does not empty the scene or the list, so a
// test that runs several cases clears them itself.
class RefAliasScene : public RefScene {
protected:
	void SetUp() override {
		RefScene::SetUp();
		SetUpView( View() );
	}

	model_t *Register( const std::string &path, const Md3Model &m ) {
		const std::vector<uint8_t> bytes = WriteMd3( m );
		// The file has to be in place before R_RegisterModel, which loads it by its path.
		PutGameFile( path, std::string( bytes.begin(), bytes.end() ) );
		return R_RegisterModel( path.c_str() );
	}

	// An entity 100 units ahead of the view with an identity axis.
	entity_t *Entity( model_t *mod, int frame = 0, int oldframe = 0, float backlerp = 0 ) {
		entity_t e{};
		e.rtype = ENTKIND_MODEL;
		e.model = mod;
		e.scale = 1;
		e.frame = frame;
		e.oldframe = oldframe;
		e.backlerp = backlerp;
		VectorSet( e.origin, 100, 0, 0 );
		VectorSet( e.axis[0], 1, 0, 0 );
		VectorSet( e.axis[1], 0, 1, 0 );
		VectorSet( e.axis[2], 0, 0, 1 );
		return AddEntity( e );
	}

	// What the view does with a model entity: cull it, add it when visible; true when added.
	static bool CullAndAdd( entity_t *e ) {
		// R_AddMeshToList takes the entity number from this global, so it must be set before
		// anything is added.
		ri.currententity = e;
		if( R_CullModelEntity( e ) )
			return false;
		R_AddModelEntityToList( e );
		return true;
	}
	static void Draw() {
		// The sort comes first, as it sets the order in which R_DrawMeshes walks and batches the
		// entries.
		R_SortMeshes();
		R_DrawMeshes();
	}
	static const meshbuffer_t &Entry( int i ) { return r_worldlist.meshbuffer_opaque[i]; }
	static int Entries() { return r_worldlist.num_opaque_meshes; }
};

TEST_F( RefAliasScene, FramesAreInterpolatedAndOnlyARestingEntityDrawsTheStaticBuffer ) {
	model_t *mod = Register( "models/tri.md3", TwoFrameTriangle() );
	ASSERT_NE( mod, nullptr );
	// If the mesh had no static buffer, the staticBuffer column below could not hold, so this is
	// checked beforehand.
	ASSERT_NE( static_cast<aliasmodel_t *>( mod->extradata )->meshes[0].vbo, nullptr );
	// constant colours: a shader that may draw from a static buffer
	shader_t *plain = Shader( "t/plain", "{\n{\nmap $whiteimage\n}\n}" );
	ASSERT_TRUE( plain->features & MF_STATIC_MESH );
	// backlerp is the weight of the old frame, and frame 1 lies at z = 1 + 8 = 9: going from frame
	// 0 to 1 at 0.25 gives 0.75 * 9 = 6.75. The static buffer serves entities whose two frames
	// both come to 0; one resting at frame 1 is still computed.
	const struct {
		int frame, oldframe;
		float backlerp;
		bool lerpmodels;
		float z;            // of every vertex
		bool staticBuffer;  // the entry carries the mesh's buffer
		int frameAfter;
	} cases[] = {
		{ 0, 0, 0.5f, true, 0, true, 0 },
		{ 1, 0, 0.25f, true, 0.75f * 9, false, 1 },
		{ 0, 1, 0.25f, true, 0.25f * 9, false, 0 },
		{ 1, 1, 0.5f, true, 9, false, 1 },
		{ 1, 0, 0.25f, false, 9, false, 1 },   // r_lerpmodels 0 draws the frame itself
		{ 7, 0, 0.5f, true, 0, true, 0 },      // past the last frame: frame 0
		{ 1, -3, 0.5f, true, 4.5f, false, 1 },  // a negative old frame is frame 0 too
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.frame << "/" << c.oldframe << " lerp " << c.lerpmodels );
		// Scene, list and recording are emptied for each case, or the counts of one would include
		// the entity and entry of the case before.
		R_ClearScene();
		R_ClearMeshList( &r_worldlist );
		fakebackend::Reset();
		Cvar_ForceSet( "r_lerpmodels", c.lerpmodels ? "1" : "0" );
		entity_t *e = Entity( mod, c.frame, c.oldframe, c.backlerp );
		e->customShader = plain;
		ASSERT_TRUE( CullAndAdd( e ) );
		ASSERT_EQ( Entries(), 1 );
		EXPECT_EQ( Entry( 0 ).vboIndex != 0, c.staticBuffer );
		// A frame out of range is corrected in the entity itself: 7 has become 0 by now.
		EXPECT_EQ( e->frame, c.frameAfter );
		Draw();
		ASSERT_EQ( Pushes().size(), 1u );
		const fakebackend::Push &p = Pushes()[0];
		EXPECT_EQ( p.vbo, c.staticBuffer );
		ASSERT_EQ( p.numVerts, 3 );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_FLOAT_EQ( p.xyz[i * 3], (float)i );
			EXPECT_FLOAT_EQ( p.xyz[i * 3 + 2], c.z ) << i;
		}
		EXPECT_EQ( p.numElems, 3 );
		ASSERT_EQ( Renders().size(), 1u );
		EXPECT_FLOAT_EQ( Renders()[0].objectMatrix[12], 100 ) << "drawn in the entity's place";
		// With interpolation off the weight is cleared in the entity too, not just ignored for
		// this draw.
		if( !c.lerpmodels ) {
			EXPECT_EQ( e->backlerp, 0 );
		}
	}
}

TEST_F( RefAliasScene, TagsLerpByNameIgnoringCase ) {
	Md3Model m = TwoFrameTriangle();
	Md3Tag still{ "Tag_Weapon", { 0, 0, 0 } };
	Md3Tag turned{ "Tag_Weapon", { 10, 0, 4 }, { 0, 1, 0, -1, 0, 0, 0, 0, 1 } };  // a quarter turn about up
	// tag_head stands first in both frames, so a lookup that simply took the first tag would fail.
	m.tags = { { Md3Tag{ "tag_head" }, still }, { Md3Tag{ "tag_head" }, turned } };
	model_t *mod = Register( "models/tagged.md3", m );
	ASSERT_NE( mod, nullptr );

	// Halfway through the quarter turn forward points at 45 degrees, with both parts about 0.707;
	// averaging the two axes would give 0.5 each.
	const float h = std::sqrt( 0.5f );
	const struct {
		int oldframe, frame;
		// The weight of the new frame, the opposite of an entity's backlerp: 0 gives the old frame
		// and 1 the new one.
		float lerp;
		float origin[3], forward[3];
	} cases[] = {
		{ 0, 1, 0, { 0, 0, 0 }, { 1, 0, 0 } },
		{ 0, 1, 1, { 10, 0, 4 }, { 0, 1, 0 } },
		{ 0, 1, 0.5f, { 5, 0, 2 }, { h, h, 0 } },
		{ 1, 0, 0.5f, { 5, 0, 2 }, { h, h, 0 } },
		{ 9, 1, 1, { 10, 0, 4 }, { 0, 1, 0 } },  // an old frame past the last is frame 0
		{ 1, -1, 1, { 0, 0, 0 }, { 1, 0, 0 } },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.oldframe << " -> " << c.frame << " by " << c.lerp );
		orientation_t o;
		ASSERT_TRUE( R_LerpTag( &o, mod, c.oldframe, c.frame, c.lerp, "TAG_weapon" ) );
		for( int k = 0; k < 3; k++ ) {
			// the library's spherical interpolation is good to about a thousandth
			EXPECT_NEAR( o.origin[k], c.origin[k], 1e-4f );
			EXPECT_NEAR( o.axis[0][k], c.forward[k], 2e-3f );
		}
		EXPECT_NEAR( o.axis[2][2], 1, 2e-3f ) << "up stays up";
	}

	orientation_t o;
	// The failed lookup still has to write its result: o is uninitialised here, so the checks
	// below depend on R_LerpTag filling it.
	EXPECT_FALSE( R_LerpTag( &o, mod, 0, 1, 0.5f, "tag_missing" ) );
	EXPECT_EQ( o.axis[0][0], 1 ) << "identity is left";
	EXPECT_EQ( o.origin[0], 0 );
}

TEST_F( RefAliasScene, LevelOfDetailByDistanceFieldOfViewAndRadius ) {
	// The lower levels are files of their own, named after the model with _1 and _2. They are
	// written first because registering the base model is what finds them.
	for( int i = 1; i <= 2; i++ ) {
		const std::vector<uint8_t> bytes = WriteMd3( TwoFrameTriangle( "body_" + std::to_string( i ) ) );
		PutGameFile( "models/lod_" + std::to_string( i ) + ".md3", std::string( bytes.begin(), bytes.end() ) );
	}
	model_t *mod = Register( "models/lod.md3", TwoFrameTriangle() );
	ASSERT_NE( mod, nullptr );
	ASSERT_EQ( mod->numlods, 2 );
	// Set by hand to get simple numbers in the table, in place of the tiny triangle's own radius.
	mod->radius = 32;
	ri.lod_dist_scale_for_fov = 1;  // fov_x 90
	VectorClear( ri.viewOrigin );
	// The level is the distance over the radius, divided by r_lodscale, plus r_lodbias, and kept
	// within 0 and 2. Distance 200 gives 200 / 32 = 6, and 6 / 5 = 1. A bias of -3 stops at 0 and
	// one of 9 at 2. A scale of 0 skips the division, so 40 / 32 gives level 1 directly.
	const struct {
		float distance;
		const char *lodscale, *lodbias;
		int renderfx;
		int level;  // 0 the model, n its nth level of detail
	} cases[] = {
		{ 100, "5", "0", 0, 0 },     // 3 / 5
		{ 200, "5", "0", 0, 1 },     // 6 / 5
		{ 1000, "5", "0", 0, 2 },    // 31 / 5 = 6, past the last
		{ 100, "0", "0", 0, 2 },     // no division: 3
		{ 40, "0", "0", 0, 1 },
		{ 100, "5", "1", 0, 1 },     // bias
		{ 100, "5", "-3", 0, 0 },
		{ 1000, "5", "0", ENTFX_NOLOD, 0 },
		{ 0, "5", "9", 0, 2 },       // at the eye
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.distance << " scale " << c.lodscale << " bias " << c.lodbias );
		Cvar_ForceSet( "r_lodscale", c.lodscale );
		Cvar_ForceSet( "r_lodbias", c.lodbias );
		entity_t e{};
		e.model = mod;
		e.renderfx = c.renderfx;
		VectorSet( e.origin, 0, c.distance, 0 );
		EXPECT_EQ( R_AliasModelLOD( &e ), c.level ? mod->lods[c.level - 1] : mod );
	}
	// The bias of 9 from the last case is still set, so a radius of 0 has to override both it and
	// the distance of 5000.
	mod->radius = 0;
	entity_t e{};
	e.model = mod;
	VectorSet( e.origin, 5000, 0, 0 );
	EXPECT_EQ( R_AliasModelLOD( &e ), mod ) << "a model of radius 0 takes its base level";
}

TEST_F( RefAliasScene, CullingByViewBoundsAndMeshes ) {
	model_t *mod = Register( "models/tri.md3", TwoFrameTriangle() );
	entity_t *ahead = Entity( mod, 1, 0, 0.5f );
	entity_t *behind = Entity( mod );
	VectorSet( behind->origin, -100, 0, 0 );
	entity_t *far = Entity( mod );
	// At 100 units ahead a 90 degree view reaches 100 units to each side, so 300 is far outside
	// for a model this small.
	VectorSet( far->origin, 100, 300, 0 );  // outside the 90 degree view to the left
	EXPECT_FALSE( R_CullModelEntity( ahead ) );
	EXPECT_TRUE( R_CullModelEntity( behind ) );
	EXPECT_TRUE( R_CullModelEntity( far ) );

	// the interpolated bounds: both frames' boxes, the current frame's radius
	R_AliasModelLerpBBox( ahead, mod );
	// The box joins both frames, from 0 to 9 in z. It does not follow the blend, which at 0.5
	// would put the vertices at 4.5.
	EXPECT_FLOAT_EQ( alias_mins[2], 0 );
	EXPECT_FLOAT_EQ( alias_maxs[2], 9 );
	vec3_t fmins, fmaxs;
	R_AliasModelFrameBounds( mod, 1, fmins, fmaxs );
	EXPECT_FLOAT_EQ( alias_radius, RadiusFromBounds( fmins, fmaxs ) );
	vec3_t rmins, rmaxs;
	R_ModelFrameBounds( mod, 1, rmins, rmaxs );
	EXPECT_TRUE( VectorCompare( rmins, fmins ) && VectorCompare( rmaxs, fmaxs ) ) << "the registry asks the same";
	R_AliasModelFrameBounds( mod, 2, fmins, fmaxs );
	EXPECT_GT( fmins[2], fmaxs[2] ) << "no such frame: an empty box";
	// rmaxs still holds the 9 of frame 1 from the call above, which shows whether this call writes
	// to it.
	R_ModelFrameBounds( nullptr, 0, rmins, rmaxs );
	EXPECT_FLOAT_EQ( rmaxs[2], 9 ) << "nothing written for no model";

	Md3Model tagsOnly;
	tagsOnly.frameOrigins = { { 0, 0, 0 } };
	tagsOnly.tags = { { Md3Tag{ "tag" } } };
	model_t *tags = Register( "models/tags.md3", tagsOnly );
	ASSERT_NE( tags, nullptr );
	EXPECT_TRUE( R_CullModelEntity( Entity( tags ) ) ) << "nothing to draw";

	char name[] = "models/freed.md3";
	model_t freed{};
	freed.name = name;
	entity_t *e = Entity( &freed );
	// The error arrives as an exception, so ADD_FAILURE is reached only if the call returns
	// normally.
	try {
		R_CategorizeModelEntity( e );
		ADD_FAILURE() << "a model of no type was categorised";
	} catch( const ComDropError &err ) {
		EXPECT_STREQ( err.what(), "models/freed.md3: bad modeltype" );
	}
}

TEST_F( RefAliasScene, SkinsCustomSkinsAndCustomShadersChooseTheEntries ) {
	Md3Model m = TwoFrameTriangle();
	// Each skin of a mesh makes an entry of its own: two for the body and one for the head, three
	// in all.
	m.meshes[0].skins = { "skins/red", "skins/glow" };
	m.meshes.push_back( LineMesh( 3, 1, 2, "head" ) );
	m.meshes[1].skins = { "skins/head" };
	model_t *mod = Register( "models/two.md3", m );
	ASSERT_NE( mod, nullptr );
	PutGameFile( "models/blue.skin", "body,skins/blue\n" );
	skinfile_t *skin = R_RegisterSkinFile( "models/blue" );
	ASSERT_NE( skin, nullptr );
	shader_t *custom = Shader( "t/custom" );

	// Turns infokey, which is -(mesh + 1), back into the mesh number and pairs it with the
	// shader's name. The pairs are sorted because the order of adding is not what is tested.
	auto shaders = []() {
		std::vector<std::pair<int, std::string>> out;
		for( int i = 0; i < Entries(); i++ )
			out.push_back( { -Entry( i ).infokey - 1, r_shaders[MB_ShaderNum( Entry( i ).shaderkey )].name } );
		std::sort( out.begin(), out.end() );
		return out;
	};
	using Want = std::vector<std::pair<int, std::string>>;

	entity_t *e = Entity( mod );
	ASSERT_TRUE( CullAndAdd( e ) );
	EXPECT_EQ( shaders(), ( Want{ { 0, "skins/glow" }, { 0, "skins/red" }, { 1, "skins/head" } } ) );
	EXPECT_EQ( Entry( 0 ).dlightbits, Mod_Handle( mod ) ) << "batched by model";

	R_ClearMeshList( &r_worldlist );
	e->customShader = custom;
	ASSERT_TRUE( CullAndAdd( e ) );
	EXPECT_EQ( shaders(), ( Want{ { 0, "t/custom" }, { 1, "t/custom" } } ) );

	R_ClearMeshList( &r_worldlist );
	e->customSkin = skin;  // wins over the custom shader; the head has no pair and is left out
	ASSERT_TRUE( CullAndAdd( e ) );
	EXPECT_EQ( shaders(), ( Want{ { 0, "skins/blue" } } ) );

	// a weapon model sorts as the nearest, other entities by their distance
	R_ClearMeshList( &r_worldlist );
	e->renderfx = ENTFX_WEAPONMODEL;
	ASSERT_TRUE( CullAndAdd( e ) );
	// 0x3FFF is the top of the distance field, the value that a distance of 0 or 1 packs to.
	EXPECT_EQ( ( Entry( 0 ).shaderkey >> MB_DISTANCE_SHIFT ) & 0x3FFF, 0x3FFFu );
	R_ClearMeshList( &r_worldlist );
	e->renderfx = 0;
	ASSERT_TRUE( CullAndAdd( e ) );
	// The entity is 100 units away and the field comes to 0x4000 - 101, so one unit is added
	// before packing.
	EXPECT_EQ( ( Entry( 0 ).shaderkey >> MB_DISTANCE_SHIFT ) & 0x3FFF, 0x4000u - 101 );
}

TEST_F( RefAliasScene, NormalsAreInterpolatedWithoutRenormalising ) {
	Md3Model m = TwoFrameTriangle();
	for( auto &v : m.meshes[0].frames[1] )
		v.lat = 64;  // a quarter turn from up: along x
	model_t *mod = Register( "models/turn.md3", m );
	shader_t *lit = Shader( "t/lit", "{\n{\nmap $whiteimage\nrgbgen lightingDiffuse\n}\n}" );
	// This shader has to ask for normals; otherwise the array read below need not have been filled
	// for this draw.
	ASSERT_TRUE( lit->features & MF_NORMALS );
	// A blend of 0.75 and 0.25 gives (0.75, 0, 0.25), whose length is about 0.79, and it is
	// expected to stay that short.
	const struct {
		int frame, oldframe;
		float backlerp;
		float x, z;
	} cases[] = {
		{ 1, 0, 0.25f, 0.75f, 0.25f },
		{ 0, 1, 0.25f, 0.25f, 0.75f },
		{ 1, 1, 0.5f, 1, 0 },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.frame << "/" << c.oldframe );
		R_ClearScene();
		R_ClearMeshList( &r_worldlist );
		entity_t *e = Entity( mod, c.frame, c.oldframe, c.backlerp );
		e->customShader = lit;
		ASSERT_TRUE( CullAndAdd( e ) );
		Draw();
		// the byte table's quarter turn is 64 of 255 steps, a little over 90 degrees
		for( int i = 0; i < 3; i++ ) {
			EXPECT_NEAR( inNormalsArray[i][0], c.x, 0.02f );
			EXPECT_NEAR( inNormalsArray[i][1], 0, 1e-3f );
			EXPECT_NEAR( inNormalsArray[i][2], c.z, 0.02f );
		}
	}
}

TEST_F( RefAliasScene, WeaponDepthRangeAndFlippedFacesLastOnlyWhileDrawn ) {
	model_t *mod = Register( "models/tri.md3", TwoFrameTriangle() );
	entity_t *e = Entity( mod );
	e->renderfx = ENTFX_WEAPONMODEL | ENTFX_FLIPFACES;
	// A range and a face order set by hand give the restored values below something definite to
	// match.
	GL_DepthRange( 0.2f, 0.7f );
	GL_FrontFace( 0 );
	ASSERT_TRUE( CullAndAdd( e ) );
	// Cleared after the add, so the calls counted below are those made while drawing.
	fakegl::ClearCalls();
	Draw();
	const std::vector<fakegl::Call> ranges = fakegl::CallsOf( "glDepthRange" );
	// The weapon gets the nearest 30 percent of the current range, from 0.2 to 0.2 + 0.3 * 0.5 =
	// 0.35, which keeps it in front of the scene. The second call brings back 0.7.
	ASSERT_EQ( ranges.size(), 2u );
	EXPECT_NEAR( ranges[0].args[0], 0.2, 1e-6 );
	EXPECT_NEAR( ranges[0].args[1], 0.2 + 0.3 * 0.5, 1e-6 );
	EXPECT_NEAR( ranges[1].args[1], 0.7, 1e-6 );
	const std::vector<fakegl::Call> faces = fakegl::CallsOf( "glFrontFace" );
	ASSERT_EQ( faces.size(), 2u );
	// State 0 is GL_CCW, so the flip shows as GL_CW first and the way back as GL_CCW.
	EXPECT_EQ( faces[0].args[0], GL_CW );
	EXPECT_EQ( faces[1].args[0], GL_CCW );
	EXPECT_EQ( glState.frontFace, 0 );
}

TEST_F( RefAliasScene, PlanarShadowEntriesCarryTheStaticBufferOnlyAtRest ) {
	model_t *mod = Register( "models/tri.md3", TwoFrameTriangle() );
	const shader_t *shadow = R_PlanarShadowShader();
	ASSERT_NE( shadow, nullptr );
	ASSERT_TRUE( shadow->features & MF_STATIC_MESH ) << "the ruling is only seen with a shader that allows buffers";
	shader_t *plain = Shader( "t/plain", "{\n{\nmap $whiteimage\n}\n}" );
	Cvar_ForceSet( "cg_shadows", "2" );
	r_worldmodel = mod;  // any world: planar shadows need one
	// A failed ASSERT returns from the test at once, so a destructor does the reset; otherwise
	// r_worldmodel would still point to this model in later tests.
	struct NoWorldAfter {
		~NoWorldAfter() { r_worldmodel = nullptr; }
	} noWorldAfter;
	ri.refdef.rdflags = 0;
	// Frame 0 is at rest and may use the static buffer; frame 1 is blended with old frame 0 and
	// must be computed. The shadow has to make the same choice as the mesh, or it would show
	// another pose.
	for( const int frame : { 0, 1 } ) {
		SCOPED_TRACE( frame );
		R_ClearScene();
		R_ClearMeshList( &r_worldlist );
		entity_t *e = Entity( mod, frame, 0, 0.5f );
		e->customShader = plain;
		ASSERT_TRUE( CullAndAdd( e ) );
		EXPECT_EQ( Entries(), 1 ) << "the mesh itself";
		ASSERT_EQ( r_worldlist.num_translucent_meshes, 1 ) << "its shadow, blended";
		const meshbuffer_t &mb = r_worldlist.meshbuffer_translucent[0];
		EXPECT_EQ( MB_ShaderNum( mb.shaderkey ), MB_ShaderNum( shadow->sortkey ) );
		EXPECT_EQ( mb.vboIndex != 0, frame == 0 );
		EXPECT_EQ( Entry( 0 ).vboIndex != 0, frame == 0 );
	}
}

TEST_F( RefAliasScene, ShadowMapViewsMarkCastersFirstAndDrawThemOnTheSecondPass ) {
	model_t *mod = Register( "models/tri.md3", TwoFrameTriangle() );
	shader_t *plain = Shader( "t/plain", "{\n{\nmap $whiteimage\n}\n}" );
	shadowgroup_t group{};
	group.bit = 4;
	ri.params |= PASS_SHADOWMAP;
	ri.shadowGroup = &group;
	entity_t *e = Entity( mod, 1, 0, 0.5f );
	e->customShader = plain;
	const int n = (int)( e - r_entities );
	ri.currententity = e;

	// The same call does two jobs, told apart by r_entShadowBits: the first sets the group's bit
	// on the entity, and the second finds it, adds the mesh and clears the bit.
	R_AddModelEntityToList( e );
	EXPECT_EQ( Entries(), 0 ) << "marked only";
	EXPECT_EQ( r_entShadowBits[n], 4u );
	R_AddModelEntityToList( e );
	ASSERT_EQ( Entries(), 1 );
	EXPECT_EQ( Entry( 0 ).vboIndex, 0 ) << "an animated caster is computed";
	EXPECT_EQ( r_entShadowBits[n], 0u ) << "no self-shadowing";

	R_ClearMeshList( &r_worldlist );
	e->renderfx = ENTFX_WEAPONMODEL;
	R_AddModelEntityToList( e );
	// The second call matters, since the first adds no entry even for an entity that does cast a
	// shadow.
	R_AddModelEntityToList( e );
	EXPECT_EQ( Entries(), 0 ) << "a weapon casts no shadow-map shadow";
	// group is a local while ri is global, so the pointer must be dropped before group goes out of
	// scope.
	ri.shadowGroup = nullptr;
}

}  // namespace
