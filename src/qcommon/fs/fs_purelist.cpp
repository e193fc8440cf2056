// Pure lists: pack names with their checksums, newest first; each node carries its name in
// the same block, so freeing the node frees the name.
#include "qcommon/fs/files.h"
#include "qcommon/mem.h"

purelist_t *Com_AddPakToPureList( purelist_t **purelist, const char *pakname, uint32_t checksum, mempool_t *mempool ) {
	const size_t len = strlen( pakname ) + 1;
	purelist_t *node = (purelist_t *)Mem_Alloc( mempool ? mempool : zoneMemPool, sizeof( purelist_t ) + len );
	node->filename = (char *)( node + 1 );
	memcpy( node->filename, pakname, len );
	node->checksum = checksum;
	node->next = *purelist;
	*purelist = node;
	return node;
}

unsigned Com_CountPureListFiles( const purelist_t *purelist ) {
	unsigned count = 0;
	for( ; purelist; purelist = purelist->next )
		count++;
	return count;
}

purelist_t *Com_FindPakInPureList( purelist_t *purelist, const char *pakname ) {
	for( ; purelist; purelist = purelist->next )
		if( !strcmp( purelist->filename, pakname ) )
			return purelist;
	return nullptr;
}

void Com_FreePureList( purelist_t **purelist ) {
	purelist_t *node = *purelist;
	while( node ) {
		purelist_t *next = node->next;
		Mem_Free( node );
		node = next;
	}
	*purelist = nullptr;
}
