// The server browser's own records: the known servers of the master list and the favourites,
// the master address cache, and the texts the browser sends. Only the browser's files (and its
// tests) include this header.
#pragma once

#include "client/cl_local.h"
#include "qcommon/trie.h"

constexpr size_t CL_SERVER_ADDRESS_SIZE = 48;
constexpr int CL_MASTER_PORT = 27950;
constexpr int CL_LAN_PORTS = 5;                     // broadcast to 44400 and the four above it
constexpr unsigned int CL_PING_INTERVAL_MSEC = 50;  // at most one ping per server in this time
constexpr unsigned int CL_RELIST_MSEC = 1000;       // a master repeating a server sooner is not heard
constexpr unsigned int CL_SERVER_CACHE_DAYS = 7;
// A master's list larger than this is cut: no real master lists more, and each entry costs memory.
constexpr unsigned int CL_MAX_LISTED_SERVERS = 4096;
// Answers of servers no master listed are taken for this long after a local-network query.
constexpr unsigned int CL_LAN_ANSWER_MSEC = 5000;
constexpr char CL_SERVER_CACHE_FILE[] = "serverscache.txt";

// One known server.
struct serverlist_t {
	char address[CL_SERVER_ADDRESS_SIZE];
	unsigned int pingTimeStamp;         // CL_Milliseconds of the ping out; 0 when none is
	unsigned int lastValidPing;         // days since 1900 when last seen
	unsigned int lastUpdatedByMasterServer;   // CL_Milliseconds of the last listing
	unsigned int masterServerUpdateSeq; // the reply batch that listed it last; 0 for none
	serverlist_t *pnext;
};

// A list of known servers, newest first, with a case-insensitive set of its addresses.
struct cl_serverlist_t {
	serverlist_t *head;
	trie_t *index;
	unsigned int count;
};

extern cl_serverlist_t masterList, favoritesList;
extern unsigned int masterServerUpdateSeq;

// True only when a new entry was made.
bool CL_AddServerToList( cl_serverlist_t *list, const char *adr, unsigned int days );
serverlist_t *CL_ServerFindInList( cl_serverlist_t *list, const char *adr );
void CL_FreeServerlist( cl_serverlist_t *list );

// The cached (or newly resolved) address of a master host; false when it does not resolve.
bool CL_ResolveMasterAddress( const char *master, netadr_t *adrout );
// Marks a master as asked, so that its replies are heard; true for an address the client asked.
void CL_MarkMasterQueried( const netadr_t *address );
bool CL_MasterWasQueried( const netadr_t *address );

// Notes a local-network query: answers of unlisted local servers are heard for a while.
void CL_MarkLocalNetworkQuery( void );

// The texts of the queries (without the leading -1).
void CL_MasterQueryText( char *out, size_t size, bool extended, const char *gamename, bool full, bool empty );
void CL_InfoQueryText( char *out, size_t size, bool full, bool empty );

void CL_WriteServerCache( void );
void CL_ReadServerCache( void );
