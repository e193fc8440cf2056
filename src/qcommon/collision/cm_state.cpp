// Collision states: start-up, creation and freeing, loading a map file into a state by its
// format row, and the simple queries on the loaded map.
#include "qcommon/collision/cm_local.h"

mempool_t *cmap_mempool;
cvar_t *cm_noAreas;
cvar_t *cm_noCurves;
static cvar_t *cm_mapHeader;
static cvar_t *cm_mapVersion;
static bool cm_initialized;

// The format table's loaders take the state as an untyped model slot.
static void CM_LoadQ3Row( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	CM_LoadQ3BrushModel( static_cast<cmodel_state_t *>( model ), parent, buffer, format );
}
static void CM_LoadQ2Row( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	CM_LoadQ2BrushModel( static_cast<cmodel_state_t *>( model ), parent, buffer, format );
}
static void CM_LoadQ1Row( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	CM_LoadQ1BrushModel( static_cast<cmodel_state_t *>( model ), parent, buffer, format );
}

const modelformat_t cm_supportedformats[] = {
	{ "*", 4, q3BSPFormats, 0, CM_LoadQ3Row },
	{ "*", 4, q2BSPFormats, 0, CM_LoadQ2Row },
	{ "*", 0, q1BSPFormats, 0, CM_LoadQ1Row },
	{ nullptr, 0, nullptr, 0, nullptr },
};

// The directory layout of each row of cm_supportedformats, in the same order.
static const cm_headerlayout_t *const cm_headerlayouts[] = {
	&cm_q3HeaderLayout, &cm_q2HeaderLayout, &cm_q1HeaderLayout,
};

void CM_Init( void ) {
	assert( !cm_initialized );
	cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" );
	cm_noAreas = Cvar_Get( "cm_noAreas", "0", CVAR_CHEAT );
	cm_noCurves = Cvar_Get( "cm_noCurves", "0", CVAR_CHEAT );
	cm_mapHeader = Cvar_Get( "cm_mapHeader", "", CVAR_READONLY );
	cm_mapVersion = Cvar_Get( "cm_mapVersion", "0", CVAR_READONLY );
	cm_initialized = true;
}

void CM_Shutdown( void ) {
	if( !cm_initialized )
		return;
	Mem_FreePool( &cmap_mempool );
	cm_noAreas = cm_noCurves = cm_mapHeader = cm_mapVersion = nullptr;  // the cvar system may go next
	cm_initialized = false;
}

static void CM_SetMapCvars( const char *header, const char *version ) {
	if( cm_mapHeader )
		Cvar_ForceSet( "cm_mapHeader", header );
	if( cm_mapVersion )
		Cvar_ForceSet( "cm_mapVersion", version );
}

void CM_ResetEmptyRecords( cmodel_state_t *cms ) {
	memset( &cms->leaf_empty, 0, sizeof( cms->leaf_empty ) );
	cms->leaf_empty.cluster = -1;
	cms->leaf_empty.area = -1;
	memset( &cms->cmodel_empty, 0, sizeof( cms->cmodel_empty ) );
	memset( &cms->area_empty, 0, sizeof( cms->area_empty ) );
	memset( cms->entitystring_empty, 0, sizeof( cms->entitystring_empty ) );
	cms->leafs = &cms->leaf_empty;
	cms->cmodels = &cms->cmodel_empty;
	cms->areas = &cms->area_empty;
	cms->entitystring = cms->entitystring_empty;
}

// What every state holds even without a map: usable built-in models and the all-visible row.
static void CM_InitEmptyQueries( cmodel_state_t *cms ) {
	CM_InitBoxHull( cms );
	CM_InitOctagonHull( cms );
	memset( cms->nullrow, 0xFF, sizeof( cms->nullrow ) );
}

cmodel_state_t *CM_New( mempool_t *mempool ) {
	if( !mempool )
		mempool = cmap_mempool;
	cmodel_state_t *cms = static_cast<cmodel_state_t *>( Mem_Alloc( mempool, sizeof( cmodel_state_t ) ) );
	cms->mempool = mempool;
	CM_ResetEmptyRecords( cms );
	ClearBounds( cms->world_mins, cms->world_maxs );
	CM_InitEmptyQueries( cms );
	return cms;
}

void CM_Free( cmodel_state_t *cms ) {
	CM_Clear( cms );
	Mem_Free( cms );
	CM_SetMapCvars( "", "0" );
}

template<typename T>
static void CM_FreeArray( T *&array, int &count ) {
	if( array )
		Mem_Free( array );
	array = nullptr;
	count = 0;
}

void CM_Clear( cmodel_state_t *cms ) {
	if( cms->shaderrefs && cms->shaderrefs[0].name )
		Mem_Free( cms->shaderrefs[0].name );
	CM_FreeArray( cms->shaderrefs, cms->numshaderrefs );

	for( int i = 0; i < cms->numfaces; i++ ) {
		if( cms->faces[i].facets )
			Mem_Free( cms->faces[i].facets );
	}
	CM_FreeArray( cms->faces, cms->numfaces );

	if( cms->cmodels != &cms->cmodel_empty ) {
		for( int i = 0; i < cms->numcmodels; i++ ) {
			if( cms->cmodels[i].faces )
				Mem_Free( cms->cmodels[i].faces );
			if( cms->cmodels[i].brushes )
				Mem_Free( cms->cmodels[i].brushes );
		}
		Mem_Free( cms->cmodels );
	}
	cms->cmodels = &cms->cmodel_empty;
	cms->numcmodels = 0;

	CM_FreeArray( cms->nodes, cms->numnodes );
	CM_FreeArray( cms->markfaces, cms->nummarkfaces );
	if( cms->leafs != &cms->leaf_empty )
		Mem_Free( cms->leafs );
	cms->numleafs = 0;
	if( cms->areas != &cms->area_empty )
		Mem_Free( cms->areas );
	cms->numareas = 0;
	if( cms->areaportals )
		Mem_Free( cms->areaportals );
	cms->areaportals = nullptr;
	CM_FreeArray( cms->planes, cms->numplanes );
	if( cms->leafbrushes )
		Mem_Free( cms->leafbrushes );
	cms->leafbrushes = nullptr;
	CM_FreeArray( cms->markbrushes, cms->nummarkbrushes );
	CM_FreeArray( cms->brushsides, cms->numbrushsides );
	CM_FreeArray( cms->brushes, cms->numbrushes );
	CM_FreeArray( cms->pvs, cms->visdatasize );
	if( cms->entitystring != cms->entitystring_empty )
		Mem_Free( cms->entitystring );
	cms->numentitychars = 0;
	CM_FreeArray( cms->clipnodes, cms->numclipnodes );
	CM_FreeArray( cms->hulls, cms->numhulls );
	CM_FreeArray( cms->verts, cms->numvertexes );  // left behind by a load that failed

	CM_ResetEmptyRecords( cms );
	cms->name[0] = '\0';
	cms->base = nullptr;
	cms->base_size = 0;
	ClearBounds( cms->world_mins, cms->world_maxs );
	cms->trace_hook = nullptr;
	cms->contents_hook = nullptr;
	cms->hullsize_hook = nullptr;
}

void CM_LoadMapBuffer( cmodel_state_t *cms, uint8_t *buffer, size_t length, unsigned *checksum ) {
	cms->checksum = Com_MD5Digest32( buffer, length );
	*checksum = cms->checksum;

	const bspformat_t *bspFormat = nullptr;
	const modelformat_t *descr = length >= 8 ? Com_FindFormatDescriptor( cm_supportedformats, buffer, &bspFormat ) : nullptr;
	if( !descr )
		Com_Error( ERR_DROP, "CM_LoadMap: unknown fileid for %s", cms->name );
	if( !bspFormat )
		Com_Error( ERR_DROP, "CM_LoadMap: %s: unknown bsp format", cms->name );

	char header[8];
	memcpy( header, buffer, (size_t)descr->magicLength );
	header[descr->magicLength] = '\0';
	int32_t version;
	memcpy( &version, buffer + descr->magicLength, sizeof( version ) );
	CM_SetMapCvars( header, va( "%i", version ) );

	cms->base = buffer;
	cms->base_size = length;
	descr->loader( cms, nullptr, buffer, bspFormat );
	cms->base = nullptr;
	cms->base_size = 0;
	CM_BuildLeafBrushes( cms );

	CM_InitEmptyQueries( cms );
	if( cms->numareas > 0 ) {
		cms->areas = static_cast<carea_t *>( Mem_Alloc( cms->mempool, (size_t)cms->numareas * sizeof( carea_t ) ) );
		cms->areaportals = static_cast<int *>(
			Mem_Alloc( cms->mempool, (size_t)cms->numareas * (size_t)cms->numareas * sizeof( int ) ) );
		CM_FloodAreaConnections( cms );
	}
}

// Frees the file and forgets the state's name unless the load got through: a state named after
// a map it failed to load would be taken as loaded by the next reload of that name.
struct CM_LoadGuard {
	cmodel_state_t *cms;
	void *buffer;
	bool done = false;
	~CM_LoadGuard() {
		if( buffer )
			FS_FreeFile( buffer );
		if( !done )
			cms->name[0] = '\0';
	}
};

// Refuses, with the message a load would give, a map file of fileSize bytes whose first
// headerLength bytes show no known format, or a directory whose read lumps leave the file.
static bool CM_CheckMapHeader( const char *name, const uint8_t *header, size_t headerLength, size_t fileSize,
	char *reason, size_t reasonSize ) {
	if( fileSize > CM_MAX_MAP_FILE_SIZE ) {
		Q_snprintfz( reason, reasonSize, "CM_LoadMap: %s is %zu bytes, more than the %zu a map may hold", name,
			fileSize, CM_MAX_MAP_FILE_SIZE );
		return false;
	}
	const bspformat_t *bspFormat = nullptr;
	const modelformat_t *descr = headerLength >= 8 ? Com_FindFormatDescriptor( cm_supportedformats, header, &bspFormat ) : nullptr;
	if( !descr ) {
		Q_snprintfz( reason, reasonSize, "CM_LoadMap: unknown fileid for %s", name );
		return false;
	}
	if( !bspFormat ) {
		Q_snprintfz( reason, reasonSize, "CM_LoadMap: %s: unknown bsp format", name );
		return false;
	}

	const cm_headerlayout_t &layout = *cm_headerlayouts[descr - cm_supportedformats];
	if( headerLength < layout.lumpsOffset + (size_t)layout.numlumps * sizeof( cm_lump_t ) ) {
		Q_snprintfz( reason, reasonSize, "%s: %s is too short for its header", layout.loader, name );
		return false;
	}
	for( const int *lump = layout.readLumps; *lump >= 0; lump++ ) {
		cm_lump_t l;
		memcpy( &l, header + layout.lumpsOffset + (size_t)*lump * sizeof( cm_lump_t ), sizeof( l ) );
		if( !CM_LumpFitsFile( l, fileSize ) ) {
			Q_snprintfz( reason, reasonSize, "%s: lump runs past the end of the file (map %s, lump %i)", layout.loader,
				name, *lump );
			return false;
		}
	}
	return true;
}

// Opens a map file and checks its start; false with the reason when it is missing or refused,
// and the file closed. On success the file is open with its first *headerLength bytes read.
static bool CM_OpenMapFile( const char *name, int *file, size_t *fileSize, uint8_t *header, size_t *headerLength,
	char *reason, size_t reasonSize ) {
	const int length = FS_FOpenFile( name, file, FS_READ );
	if( !*file || length < 0 ) {
		Q_snprintfz( reason, reasonSize, "Couldn't load %s", name );
		return false;
	}
	*fileSize = (size_t)length;
	*headerLength = *fileSize < CM_MAX_HEADER_BYTES ? *fileSize : CM_MAX_HEADER_BYTES;
	if( FS_Read( header, *headerLength, *file ) != (int)*headerLength ) {
		Q_snprintfz( reason, reasonSize, "Couldn't load %s", name );
	} else if( CM_CheckMapHeader( name, header, *headerLength, *fileSize, reason, reasonSize ) ) {
		return true;
	}
	FS_FCloseFile( *file );
	*file = 0;
	return false;
}

bool CM_CheckMapFile( const char *name, char *reason, size_t reasonSize ) {
	int file;
	size_t fileSize, headerLength;
	uint8_t header[CM_MAX_HEADER_BYTES];
	if( !CM_OpenMapFile( name, &file, &fileSize, header, &headerLength, reason, reasonSize ) )
		return false;
	FS_FCloseFile( file );
	return true;
}

// Reads a map file whose start has been checked: a file the size limit lets through is read
// whole, NUL-terminated, into a temporary block.
static void *CM_ReadMapFile( const char *name, size_t *length ) {
	char reason[MAX_PRINTMSG];
	int file;
	size_t headerLength;
	uint8_t header[CM_MAX_HEADER_BYTES];
	if( !CM_OpenMapFile( name, &file, length, header, &headerLength, reason, sizeof( reason ) ) )
		Com_Error( ERR_DROP, "%s", reason );

	uint8_t *buffer = static_cast<uint8_t *>( Mem_TempMalloc( *length + 1 ) );
	memcpy( buffer, header, headerLength );
	buffer[*length] = 0;
	const size_t rest = *length - headerLength;
	const bool read = FS_Read( buffer + headerLength, rest, file ) == (int)rest;
	FS_FCloseFile( file );
	if( !read ) {
		Mem_Free( buffer );
		Com_Error( ERR_DROP, "Couldn't load %s", name );
	}
	return buffer;
}

cmodel_t *CM_LoadMap( cmodel_state_t *cms, const char *name, bool clientload, unsigned *checksum ) {
	assert( cms );
	assert( name );
	assert( checksum );
	// Names reach here from commands and configstrings: a long one is refused, not asserted.
	if( strlen( name ) >= sizeof( cms->name ) )
		Com_Error( ERR_DROP, "CM_LoadMap: map name too long: %s", name );

	cms->client_load = clientload;
	// The empty name always rebuilds the empty map, so a fresh state gets its two models too.
	if( name[0] && !strcmp( name, cms->name ) && ( clientload || !Cvar_Value( "flushmap" ) ) ) {
		*checksum = cms->checksum;
		if( !clientload ) {
			if( cms->areaportals )
				memset( cms->areaportals, 0, (size_t)cms->numareas * (size_t)cms->numareas * sizeof( int ) );
			CM_FloodAreaConnections( cms );
		}
		return cms->cmodels;
	}

	CM_Clear( cms );
	if( !name[0] ) {
		cms->numleafs = 1;
		cms->numcmodels = 2;
		cms->checksum = 0;
		*checksum = 0;
		CM_InitEmptyQueries( cms );
		return cms->cmodels;
	}

	size_t length;
	void *buffer = CM_ReadMapFile( name, &length );
	CM_LoadGuard guard{ cms, buffer };
	Q_strncpyz( cms->name, name, sizeof( cms->name ) );
	CM_LoadMapBuffer( cms, static_cast<uint8_t *>( buffer ), length, checksum );
	guard.done = true;
	return cms->cmodels;
}

int CM_ClientLoad( cmodel_state_t *cms ) {
	return cms && cms->client_load;
}

int CM_NumInlineModels( cmodel_state_t *cms ) {
	return cms->numcmodels;
}

cmodel_t *CM_InlineModel( cmodel_state_t *cms, int num ) {
	if( num < 0 || num >= cms->numcmodels )
		Com_Error( ERR_DROP, "CM_InlineModel: bad number %i (%i)", num, cms->numcmodels );
	// An empty map reports two models but has only the embedded one: both names mean it.
	if( cms->cmodels == &cms->cmodel_empty )
		return &cms->cmodel_empty;
	return &cms->cmodels[num];
}

void CM_InlineModelBounds( cmodel_state_t *cms, cmodel_t *cmodel, vec3_t mins, vec3_t maxs ) {
	if( cmodel == cms->cmodels ) {
		VectorCopy( cms->world_mins, mins );
		VectorCopy( cms->world_maxs, maxs );
		return;
	}
	VectorCopy( cmodel->mins, mins );
	VectorCopy( cmodel->maxs, maxs );
}

const char *CM_ShaderrefName( cmodel_state_t *cms, int ref ) {
	if( ref < 0 || ref >= cms->numshaderrefs )
		return nullptr;
	return cms->shaderrefs[ref].name;
}

char *CM_EntityString( cmodel_state_t *cms ) {
	return cms->entitystring;
}

int CM_EntityStringLen( cmodel_state_t *cms ) {
	return cms->numentitychars;
}
