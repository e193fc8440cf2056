// The server browser's known servers (the master list and the favourites) and the cache of
// resolved master-server addresses: start-up, shutdown, adding, finding and freeing.
#include "client/browser/cl_serverlist_local.h"

// Keeps each list as a chain that owns its entries and a trie that finds them by address text,
// filled and emptied together. Master hosts are held in the same way, with names that failed to
// resolve kept too. CL_InitServerList empties and rebuilds all of it.
cl_serverlist_t masterList, favoritesList;
// Copied into an entry when a server is announced; only read here.
unsigned int masterServerUpdateSeq;

// A resolved master host; a name that did not resolve is kept with the no-transmit type.
struct cl_master_address_t {
	netadr_t address;
	bool queried;                       // the client asked it: its replies are heard
	cl_master_address_t *next;
};

// The trie finds a record by host name; the chain owns the records and is what frees them.
static trie_t *serverlist_masters_trie;
static cl_master_address_t *serverlist_masters_head;

//
// The lists
//

static void CL_InitServerSet( cl_serverlist_t *list ) {
	// Does not free entries, so a filled list has to go through CL_FreeServerlist first.
	list->head = nullptr;
	list->count = 0;
	if( !list->index )
		Trie_Create( TRIE_CASE_INSENSITIVE, &list->index );
}

void CL_FreeServerlist( cl_serverlist_t *list ) {
	while( serverlist_t *entry = list->head ) {
		list->head = entry->pnext;
		Mem_Free( entry );
	}
	list->count = 0;
	if( list->index ) {
		Trie_Destroy( list->index );
		// With a null index a search finds nothing, and the next CL_AddServerToList creates a new
		// one.
		list->index = nullptr;
	}
}

serverlist_t *CL_ServerFindInList( cl_serverlist_t *list, const char *adr ) {
	void *value = nullptr;
	if( !list->index || !adr || !adr[0] )
		return nullptr;
	if( Trie_Find( list->index, adr, TRIE_EXACT_MATCH, &value ) != TRIE_OK )
		return nullptr;
	return (serverlist_t *)value;
}

// True only for a new entry; a known, refused or surplus server gives false. Zero days means last
// seen today.
bool CL_AddServerToList( cl_serverlist_t *list, const char *adr, unsigned int days ) {
	netadr_t address;
	// The address is parsed only as a check; the text is the key, so two spellings of one address
	// make two entries. Text that is too long is refused, since a cut one would name another
	// server.
	if( !adr || !adr[0] || strlen( adr ) >= CL_SERVER_ADDRESS_SIZE || !NET_StringToAddress( adr, &address ) )
		return false;
	if( !list->index )
		CL_InitServerSet( list );

	const unsigned int now = CL_Milliseconds();
	if( serverlist_t *known = CL_ServerFindInList( list, adr ) ) {
		// a master that repeats a server within a second announces it once
		if( !known->masterServerUpdateSeq || now - known->lastUpdatedByMasterServer > CL_RELIST_MSEC ) {
			// For a server announced at 5000, a repeat at 5400 changes nothing and one at 6500
			// renews both values.
			known->lastUpdatedByMasterServer = now;
			known->masterServerUpdateSeq = masterServerUpdateSeq;
		}
		return false;
	}
	// Tested after the search, so a full list still renews the servers it knows.
	if( list->count >= CL_MAX_LISTED_SERVERS ) {
		Com_DPrintf( "CL_AddServerToList: list full, %s left out\n", adr );
		return false;
	}

	serverlist_t *entry = (serverlist_t *)Mem_ZoneMalloc( sizeof( *entry ) );
	Q_strncpyz( entry->address, adr, sizeof( entry->address ) );
	entry->pingTimeStamp = 0;
	entry->lastValidPing = days ? days : Com_DaysSince1900();
	entry->lastUpdatedByMasterServer = now;
	entry->masterServerUpdateSeq = masterServerUpdateSeq;
	// Chain and trie must both get the entry: freeing walks the chain, searching uses the trie.
	entry->pnext = list->head;
	list->head = entry;
	list->count++;
	Trie_Insert( list->index, entry->address, entry );
	return true;
}

//
// Master addresses
//

static void CL_MasterAddressCache_Init( void ) {
	// Must come first, as CL_ResolveMasterAddress refuses to work without the trie.
	Trie_Create( TRIE_CASE_INSENSITIVE, &serverlist_masters_trie );
	// the names of masterservers are resolved once, here
	char *list = TempCopyString( Cvar_String( "masterservers" ) );
	const char *ptr = list;
	while( ptr ) {
		const char *master = COM_Parse( &ptr );
		if( !master[0] )
			break;
		CL_ResolveMasterAddress( master, nullptr );
	}
	Mem_Free( list );
}

static void CL_MasterAddressCache_Shutdown( void ) {
	if( serverlist_masters_trie ) {
		Trie_Destroy( serverlist_masters_trie );
		serverlist_masters_trie = nullptr;
	}
	// Destroying the trie does not replace this walk. Both heads end null, so a second call, or
	// one before the first start-up, does nothing.
	while( cl_master_address_t *record = serverlist_masters_head ) {
		serverlist_masters_head = record->next;
		Mem_Free( record );
	}
}

static bool CL_UsableMasterAddress( const netadr_t *address ) {
	return address->type == NETADDR_IPV4 || address->type == NETADDR_IPV6;
}

bool CL_ResolveMasterAddress( const char *master, netadr_t *adrout ) {
	if( !master || !master[0] || !serverlist_masters_trie )
		return false;

	void *value = nullptr;
	cl_master_address_t *record = nullptr;
	if( Trie_Find( serverlist_masters_trie, master, TRIE_EXACT_MATCH, &value ) == TRIE_OK ) {
		record = (cl_master_address_t *)value;
	} else {
		record = (cl_master_address_t *)Mem_ZoneMalloc( sizeof( *record ) );
		// A failure is cached as well, so a bad name is not looked up again until
		// CL_InitServerList rebuilds the cache.
		if( !NET_StringToAddress( master, &record->address ) )
			NET_InitAddress( &record->address, NETADDR_NOTRANSMIT );
		record->next = serverlist_masters_head;
		serverlist_masters_head = record;
		Trie_Insert( serverlist_masters_trie, master, record );
	}
	// Filled in even when the result is false because the name did not resolve; untouched on the
	// early return above.
	if( adrout )
		*adrout = record->address;
	return CL_UsableMasterAddress( &record->address );
}

static cl_master_address_t *CL_FindMasterRecord( const netadr_t *address ) {
	for( cl_master_address_t *record = serverlist_masters_head; record; record = record->next ) {
		// Works on a copy: a master given without a port has port 0 and is compared as if it had
		// CL_MASTER_PORT, while its record keeps the 0.
		netadr_t cached = record->address;
		if( CL_UsableMasterAddress( &cached ) && !NET_GetAddressPort( &cached ) )
			NET_SetAddressPort( &cached, CL_MASTER_PORT );
		if( NET_CompareAddress( &cached, address ) )
			return record;
	}
	return nullptr;
}

void CL_MarkMasterQueried( const netadr_t *address ) {
	// An address that belongs to no cached master is ignored. If two names share an address, the
	// same first match is marked here and read in CL_MasterWasQueried.
	if( cl_master_address_t *record = CL_FindMasterRecord( address ) )
		record->queried = true;
}

bool CL_MasterWasQueried( const netadr_t *address ) {
	const cl_master_address_t *record = CL_FindMasterRecord( address );
	return record && record->queried;
}

//
// Start-up and shutdown
//

void CL_InitServerList( void ) {
	// Freeing first makes a repeated start-up begin with empty lists instead of losing the old
	// entries.
	CL_FreeServerlist( &masterList );
	CL_FreeServerlist( &favoritesList );
	CL_InitServerSet( &masterList );
	CL_InitServerSet( &favoritesList );
	// Dropping the old cache makes the names in masterservers resolve afresh.
	CL_MasterAddressCache_Shutdown();
	CL_MasterAddressCache_Init();
}

void CL_ShutDownServerList( void ) {
	CL_FreeServerlist( &masterList );
	CL_FreeServerlist( &favoritesList );
	CL_MasterAddressCache_Shutdown();
}
