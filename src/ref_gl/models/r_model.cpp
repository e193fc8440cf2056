// The model table: loading by name through the format table, registration sequences, the world
// model and the map's lighting configuration.
#include "ref_gl/models/r_model.h"
#include "ref_gl/world/r_bsp_old.h"
#include "ref_gl/models/r_model_alias.h"
#include "ref_gl/models/r_model_skeletal.h"
#include "ref_gl/scene/r_scene.h"

#include <cmath>

#include "qcommon/fs/files.h"

// Loads models by name into a fixed table, where a slot without a name is free and each loaded
// model owns a memory pool. Mod_ForName finds a slot, reads the file, picks the loader by its
// signature and then adds levels of detail. R_TouchModel stamps what the current registration
// sequence uses, and R_FreeUnusedModels releases the rest. R_RegisterWorldModel raises
// mod_isworldmodel around the load so that mapConfig is prepared and finished for that model only.
// R_InitModels must run before any of this.
model_t *r_worldmodel;
model_t *r_prevworldmodel;
brushmodel_t *r_worldbrushmodel;
bool mod_isworldmodel;
const uint8_t *mod_novis;
mapconfig_t mapConfig;

static mempool_t *mod_mempool;
static model_t mod_known[MAX_MOD_KNOWN];
// Runs parallel to mod_known: the configuration of the world in slot n is entry n.
static mapconfig_t mod_mapConfigs[MAX_MOD_KNOWN];
static int mod_numknown;
static uint8_t *mod_novisBuffer;
static size_t mod_novisSize;

// The table's loader form for the model loaders, which check every read against the file's size.
static void Mod_LoadAliasFormat( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	Mod_LoadAliasMD3Model( static_cast<model_t *>( model ), buffer, mod_filesize );
}
static void Mod_LoadSkeletalFormat( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	Mod_LoadSkeletalModel( static_cast<model_t *>( model ), buffer, mod_filesize );
}

// A row with a bspFormats list counts in Mod_ForName only if a BSP format was matched as well. A
// maxLods of 0 keeps brush models from searching for level-of-detail files.
static const modelformat_t mod_supportedformats[] = {
	{ "IDP3", 4, nullptr, MOD_MAX_LODS, Mod_LoadAliasFormat },
	{ "INTERQUAKEMODEL", 16, nullptr, MOD_MAX_LODS, Mod_LoadSkeletalFormat },
	{ "*", 4, q3BSPFormats, 0, Mod_LoadQ3BrushModel },
	{ "*", 4, q2BSPFormats, 0, Mod_LoadQ2BrushModel },
	{ "*", 0, q1BSPFormats, 0, Mod_LoadQ1BrushModel },
	{ nullptr, 0, nullptr, 0, nullptr },
};

// The memory belongs to the model's pool and goes when the slot is freed or prepared again, so
// loaders need not release it piece by piece.
void *Mod_Malloc( model_t *mod, size_t size ) {
	return Mem_Alloc( mod->mempool, size );
}

void R_InitModels( void ) {
	mod_mempool = Mem_AllocPool( nullptr, "Models" );
	memset( mod_known, 0, sizeof( mod_known ) );
	mod_numknown = 0;
	r_worldmodel = r_prevworldmodel = nullptr;
	r_worldbrushmodel = nullptr;
	mod_novisBuffer = nullptr;
	mod_novisSize = 0;
	mod_novis = nullptr;
}

// Takes only elements of mod_known, since the configuration index comes from the pointer. The name
// lives in the pool and is gone after this; the cleared name pointer is what marks the slot free.
static void Mod_Free( model_t *mod ) {
	if( mod->mempool )
		Mem_FreePool( &mod->mempool );
	memset( mod, 0, sizeof( *mod ) );
	mod_mapConfigs[mod - mod_known] = mapconfig_t();
}

void R_ShutdownModels( void ) {
	if( !mod_mempool )
		return;
	for( int i = 0; i < mod_numknown; i++ )
		Mod_Free( &mod_known[i] );
	mod_numknown = 0;
	r_worldmodel = r_prevworldmodel = nullptr;
	r_worldbrushmodel = nullptr;
	// Allocated from mod_mempool, so the buffer is released with that pool below.
	mod_novisBuffer = nullptr;
	mod_novis = nullptr;
	Mem_FreePool( &mod_mempool );
}

void R_TouchModel( model_t *model ) {
	if( !model )
		return;
	// Stamped before the levels of detail, which get the same treatment by recursion.
	model->registrationSequence = r_front.registrationSequence;
	if( model->touch )
		model->touch( model );
	// Every stored level of detail is counted in numlods, so touching those keeps all of them.
	for( int i = 0; i < model->numlods; i++ )
		R_TouchModel( model->lods[i] );
}

// Installed as the touch callback of brush models. It passes the current sequence on to the
// lightmaps, shaders and vertex buffers the map uses, so they count as in use along with the
// model. Without extradata both loops are skipped.
void Mod_TouchBrushModel( model_t *model ) {
	R_TouchLightmapImages( model );
	const brushmodel_t *bmodel = static_cast<const brushmodel_t *>( model->extradata );
	for( int i = 0; bmodel && i < bmodel->numsurfaces; i++ ) {
		const surface_t *surf = &bmodel->surfaces[i];
		if( surf->shader )
			R_TouchShader( surf->shader );
		if( surf->vbo )
			surf->vbo->registrationSequence = r_front.registrationSequence;
	}
	for( int i = 0; bmodel && i < bmodel->numfogs; i++ )
		if( bmodel->fogs[i].shader )
			R_TouchShader( bmodel->fogs[i].shader );
}

void R_FreeUnusedModels( void ) {
	for( int i = 0; i < mod_numknown; i++ ) {
		model_t *mod = &mod_known[i];
		if( !mod->name || mod->registrationSequence == r_front.registrationSequence )
			continue;
		// The globals are cleared before the slot they point to is wiped. Slots are not moved
		// together afterwards, because model pointers and Mod_Handle indexes refer to fixed
		// positions.
		if( mod == r_worldmodel ) {
			r_worldmodel = nullptr;
			r_worldbrushmodel = nullptr;
		}
		if( mod == r_prevworldmodel )
			r_prevworldmodel = nullptr;
		Mod_Free( mod );
	}
}

void Mod_Modellist_f( void ) {
	size_t total = 0;
	Com_Printf( "Loaded models:\n" );
	for( int i = 0; i < mod_numknown; i++ ) {
		const model_t *mod = &mod_known[i];
		if( !mod->name || mod->type == MODTYPE_FREE )
			continue;
		const size_t size = mod->mempool ? Mem_PoolTotalSize( mod->mempool ) : 0;
		Com_Printf( "%8i : %s\n", (int)size, mod->name );
		total += size;
	}
	Com_Printf( "Total: %i\n", mod_numknown );
	Com_Printf( "Total resident: %i\n", (int)total );
}

// "*N": an inline model of the current world.
static model_t *Mod_InlineModel( const char *name ) {
	// atoi gives 0 for text that is no number, so the lower bound refuses that as well as \"*0\";
	// valid numbers run from 1 to numsubmodels - 1.
	const int num = atoi( name + 1 );
	const brushmodel_t *world = r_worldbrushmodel;
	if( !r_worldmodel || !world || num < 1 || num >= world->numsubmodels )
		Com_Error( ERR_DROP, "bad inline model number" );
	return &world->inlines[num];
}

// Returns either the slot already holding this name, compared without case, or an unnamed one, so
// callers have to check which they got. The whole table is searched before a free slot is reused;
// stopping at the first gap could load the same model twice.
static model_t *Mod_FindSlot( const char *name ) {
	model_t *freeSlot = nullptr;
	for( int i = 0; i < mod_numknown; i++ ) {
		model_t *mod = &mod_known[i];
		if( !mod->name ) {
			if( !freeSlot )
				freeSlot = mod;
			continue;
		}
		if( !strcasecmp( mod->name, name ) )
			return mod;
	}
	if( freeSlot )
		return freeSlot;
	if( mod_numknown == MAX_MOD_KNOWN )
		Com_Error( ERR_DROP, "mod_numknown == MAX_MOD_KNOWN" );
	return &mod_known[mod_numknown++];
}

// Drops whatever an earlier failed attempt left in the slot. The name argument must not point into
// that old pool, which is freed first. The type stays MODTYPE_FREE until a loader sets it.
static void Mod_PrepareSlot( model_t *mod, const char *name ) {
	if( mod->mempool )
		Mem_FreePool( &mod->mempool );
	memset( mod, 0, sizeof( *mod ) );
	mod->type = MODTYPE_FREE;
	mod->mempool = _Mem_AllocPool( mod_mempool, name, 0, __FILE__, __LINE__ );
	mod->name = static_cast<char *>( Mod_Malloc( mod, strlen( name ) + 1 ) );
	strcpy( mod->name, name );
}

// Runs a loader; the slot is typed only when the loader got to its end, so a dropped load leaves
// a free slot (with its pool, released on the next try or at the end of the sequence).
static void Mod_RunLoader( const modelformat_t *row, model_t *mod, model_t *parent, void *buffer,
	const bspformat_t *bspFormat ) {
	try {
		row->loader( mod, parent, buffer, bspFormat );
	} catch( ... ) {
		mod->type = MODTYPE_FREE;
		mod->registrationSequence = 0;
		// Passed on so that the callers can release the file buffer, which they own.
		throw;
	}
}

static void Mod_LoadLods( model_t *mod, const modelformat_t *row, const char *name ) {
	const char *ext = COM_FileExtension( name );
	char base[MAX_QPATH];
	Q_strncpyz( base, name, sizeof( base ) );
	// Cuts the extension so the number goes before it: with \".md3\" as the extension,
	// \"tree.md3\" leads to \"tree_1.md3\", \"tree_2.md3\" and so on.
	if( ext )
		base[strlen( name ) - strlen( ext )] = 0;
	mod->lodnum = mod->numlods = 0;
	for( int i = 0; i < row->maxLods && i < MOD_MAX_LODS; i++ ) {
		char lodname[MAX_QPATH];
		Q_snprintfz( lodname, sizeof( lodname ), "%s_%i%s", base, i + 1, ext ? ext : "" );
		void *buf = nullptr;
		const int len = FS_LoadFile( lodname, &buf, nullptr, 0 );
		// The first file that is missing or has another signature ends the search, so a gap hides
		// the higher numbers. The signature must be the parent's because the same row's loader is
		// used.
		if( !buf || len < row->magicLength || memcmp( buf, row->magic, row->magicLength ) ) {
			if( buf )
				FS_FreeFile( buf );
			return;
		}
		model_t *lod = Mod_FindSlot( lodname );
		// A level that is already loaded is shared, and the file just read is not needed.
		if( lod->name && !strcmp( lod->name, lodname ) && lod->type != MODTYPE_FREE ) {
			FS_FreeFile( buf );
		} else {
			Mod_PrepareSlot( lod, lodname );
			lod->lodnum = i + 1;
			mod_filesize = (size_t)len;  // the loaders check the LOD file against its own size
			try {
				Mod_RunLoader( row, lod, mod, buf, nullptr );
			} catch( ... ) {
				FS_FreeFile( buf );
				throw;
			}
			FS_FreeFile( buf );
		}
		// Stored only after a successful load, so the first numlods entries are the ones
		// R_TouchModel can follow.
		mod->lods[mod->numlods++] = lod;
	}
}

unsigned int Mod_Handle( const model_t *mod ) {
	// The handle is the table index, so mod has to point into mod_known.
	return (unsigned int)( mod - mod_known );
}

// A handle beyond the table gives no model rather than a slot past it.
model_t *Mod_ForHandle( unsigned int handle ) {
	return handle < (unsigned int)MAX_MOD_KNOWN ? &mod_known[handle] : nullptr;
}

// Returns an already loaded model at once. For a new one, a missing file is an error if crash is
// set and gives null otherwise; an unrecognised file gives null in both cases.
model_t *Mod_ForName( const char *name, bool crash ) {
	if( !name || !name[0] )
		Com_Error( ERR_DROP, "Mod_ForName: NULL name" );
	if( name[0] == '*' )
		return Mod_InlineModel( name );

	model_t *mod = Mod_FindSlot( name );
	if( mod->name && mod->type != MODTYPE_FREE && !strcasecmp( mod->name, name ) )
		return mod;

	// Small files can be read without a heap allocation. Whether buf still equals stackbuf decides
	// later if it must be given back to FS_FreeFile.
	uint8_t stackbuf[16384];
	void *buf = nullptr;
	// names come from maps, models and the modules: an address, an absolute path or ".." is no model
	const int len = COM_ValidateRelativeFilename( name ) ? FS_LoadFile( name, &buf, stackbuf, sizeof( stackbuf ) ) : -1;
	if( !buf && crash )
		Com_Error( ERR_DROP, "Mod_NumForName: %s not found", name );

	// Done even when no file was found: the slot then keeps the name but stays MODTYPE_FREE, so a
	// later request tries the file again.
	Mod_PrepareSlot( mod, name );
	if( !buf )
		return nullptr;

	const bspformat_t *bspFormat = nullptr;
	const modelformat_t *row = len >= 8 ? Com_FindFormatDescriptor( mod_supportedformats, buf, &bspFormat ) : nullptr;
	if( !row || ( row->bspFormats && !bspFormat ) ) {
		Com_DPrintf( S_COLOR_YELLOW "Mod_NumForName: unknown fileid for %s", name );
		if( buf != stackbuf )
			FS_FreeFile( buf );
		return nullptr;
	}

	mod_filesize = (size_t)len;
	// The reset has to come before the loader, as a later one would wipe out anything the loader
	// stored in mapConfig.
	if( mod_isworldmodel )
		R_InitMapConfig( name );
	try {
		Mod_RunLoader( row, mod, nullptr, buf, bspFormat );
	} catch( ... ) {
		if( buf != stackbuf )
			FS_FreeFile( buf );
		throw;
	}
	if( buf != stackbuf )
		FS_FreeFile( buf );
	if( mod_isworldmodel )
		R_FinishMapConfig( mod );

	if( mod->type == MODTYPE_BRUSH ) {
		Mod_FinalizeBrushModel( mod );
		mod->touch = Mod_TouchBrushModel;
	}
	// Comes last because each level of detail overwrites mod_filesize, which the parent's loader
	// needed.
	if( row->maxLods )
		Mod_LoadLods( mod, row, name );
	return mod;
}

model_t *R_RegisterModel( const char *name ) {
	// A missing model gives null here, which R_TouchModel accepts.
	model_t *mod = Mod_ForName( name, false );
	R_TouchModel( mod );
	return mod;
}

void R_InitMapConfig( const char *model ) {
	mapConfig = mapconfig_t();
	mapConfig.overbrightBits = std::max( 0, r_mapoverbrightbits->integer );
	if( !r_lighting_packlightmaps->integer )
		return;
	mapConfig.lightmapsPacking = true;

	char lightmapsPath[MAX_QPATH];
	Q_strncpyz( lightmapsPath, model, sizeof( lightmapsPath ) );
	char *p = strrchr( lightmapsPath, '.' );
	// A name without an extension keeps packing on, as no lightmap path can be derived from it.
	if( !p )
		return;
	*p = 0;
	Q_strncatz( lightmapsPath, "/lm_0000.tga", sizeof( lightmapsPath ) );
	int file;
	// For \"maps/a.bsp\" this looks for \"maps/a/lm_0000.tga\"; if that exists, the map brings its
	// own lightmap images and packing is turned off.
	if( FS_FOpenFile( lightmapsPath, &file, FS_READ ) != -1 ) {
		FS_FCloseFile( file );
		Com_DPrintf( S_COLOR_YELLOW "External lightmap stage: lightmaps packing is disabled\n" );
		mapConfig.lightmapsPacking = false;
	}
}

void R_FinishMapConfig( const model_t *mod ) {
	if( r_fullbright->integer ) {
		VectorSet( mapConfig.ambient, 1, 1, 1 );
		return;
	}
	// Scales the ambient light in place, so it must run once per load: a component of 51 with a
	// colour scale of 1 becomes 0.2. The result is limited to 0..1 only when lightingIntensity is
	// zero.
	const float s = mapConfig.mapLightColorScale / 255.0f;
	for( int i = 0; i < 3; i++ ) {
		if( mapConfig.lightingIntensity )
			mapConfig.ambient[i] *= s;
		else
			mapConfig.ambient[i] = R_Bound( 0.0f, mapConfig.ambient[i] * s, 1.0f );
	}
}

// The all-visible row, sized from the map's own row size.
static void Mod_SizeNovis( const dvis_t *vis ) {
	size_t size = vis && vis->rowsize > 0 ? (size_t)vis->rowsize : 1;
	// The buffer only grows, and smaller maps reuse it. Without visibility data one byte is
	// enough.
	if( size > mod_novisSize ) {
		if( mod_novisBuffer )
			Mem_Free( mod_novisBuffer );
		mod_novisBuffer = static_cast<uint8_t *>( Mem_Alloc( mod_mempool, size ) );
		mod_novisSize = size;
	}
	memset( mod_novisBuffer, 0xff, mod_novisSize );
	mod_novis = mod_novisBuffer;
}

// The world keeps its own copy of the rows: the client may free its collision map first.
static const dvis_t *Mod_CopyVis( model_t *world, const dvis_t *vis ) {
	if( !vis || vis->numclusters <= 0 || vis->rowsize <= 0 )
		return nullptr;
	// Header and rows are one contiguous block, so a single copy takes both. It lies in the
	// world's pool and is freed with it.
	const size_t size = sizeof( dvis_t ) + (size_t)vis->numclusters * (size_t)vis->rowsize;
	void *copy = Mod_Malloc( world, size );
	memcpy( copy, vis, size );
	return static_cast<const dvis_t *>( copy );
}

// The collision map's rows must cover every cluster the leaves name: the leaf marking reads a row
// at each leaf's cluster bit. A map that disagrees with its collision map is refused.
static void Mod_CheckLeafClusters( model_t *world, const dvis_t *vis ) {
	if( !vis || vis->numclusters <= 0 || vis->rowsize <= 0 )
		return;
	const brushmodel_t *b = static_cast<const brushmodel_t *>( world->extradata );
	// A row holds one bit per cluster, so 4 bytes cover 32 clusters. Negative cluster numbers pass
	// the check below.
	const bool rowsFit = (int64_t)vis->rowsize * 8 >= vis->numclusters;
	for( int i = 0; i < b->numleafs; i++ ) {
		const int cluster = b->leafs[i].cluster;
		if( !rowsFit || cluster >= vis->numclusters ) {
			// Copied first because world->name is in the pool that Mod_Free releases, and the
			// message still needs it.
			char name[256];
			Q_strncpyz( name, world->name, sizeof( name ) );
			Mod_Free( world );
			Com_Error( ERR_DROP, "R_RegisterWorldModel: leaf %i of %s has cluster %i outside the visibility data",
				i, name, cluster );
		}
	}
}

void R_RegisterWorldModel( const char *name, const dvis_t *visData ) {
	r_framecount = 1;
	r_viewcluster = r_oldviewcluster = r_viewarea = -1;
	r_farclip_min = 4;

	// The current world is cleared before loading, so a failed load leaves none set while the
	// previous one stays known.
	r_prevworldmodel = r_worldmodel;
	r_worldmodel = nullptr;
	r_worldbrushmodel = nullptr;

	mod_isworldmodel = true;
	model_t *world;
	try {
		world = Mod_ForName( name, true );
	} catch( ... ) {
		// If the flag stayed set, the next ordinary model would reset mapConfig.
		mod_isworldmodel = false;
		throw;
	}
	mod_isworldmodel = false;
	if( !world || world->type != MODTYPE_BRUSH )
		return;

	const int slot = (int)( world - mod_known );
	// Must be tested before R_TouchModel below, which makes the stamps equal. With an older stamp
	// the world came from the table, and its saved configuration replaces the current one.
	if( world->registrationSequence == r_front.registrationSequence )
		mod_mapConfigs[slot] = mapConfig;
	else
		mapConfig = mod_mapConfigs[slot];
	brushmodel_t *bmodel = static_cast<brushmodel_t *>( world->extradata );
	// A world that already has its copy from an earlier registration keeps it. The check comes
	// first so that rows which do not fit the leaves are never attached.
	if( !bmodel->pvs ) {
		Mod_CheckLeafClusters( world, visData );
		bmodel->pvs = Mod_CopyVis( world, visData );
	}
	R_TouchModel( world );

	r_worldmodel = world;
	r_worldbrushmodel = bmodel;
	Mod_SizeNovis( r_worldbrushmodel->pvs );

	entity_t *e = r_worldent;
	e->scale = 1;
	e->model = world;
	e->rtype = ENTKIND_MODEL;
	// An identity rotation: the world is drawn unrotated and at scale 1.
	for( int i = 0; i < 3; i++ )
		for( int j = 0; j < 3; j++ )
			e->axis[i][j] = i == j ? 1.0f : 0.0f;
	R_AllocWorldMeshLists();
}

void R_ModelBounds( const model_t *model, vec3_t mins, vec3_t maxs ) {
	// No model gives an empty box at the origin, whereas R_ModelFrameBounds below leaves the
	// caller's vectors untouched.
	if( !model ) {
		VectorClear( mins );
		VectorClear( maxs );
		return;
	}
	VectorCopy( model->mins, mins );
	VectorCopy( model->maxs, maxs );
}

void R_ModelFrameBounds( const model_t *model, int frame, vec3_t mins, vec3_t maxs ) {
	if( !model )
		return;
	// Other types have no per-frame bounds here, so mins and maxs keep the values the caller put
	// in.
	if( model->type == MODTYPE_ALIAS )
		R_AliasModelFrameBounds( model, frame, mins, maxs );
	else if( model->type == MODTYPE_SKELETAL )
		R_SkeletalModelFrameBounds( model, frame, mins, maxs );
}
