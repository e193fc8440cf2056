// Binding of the IRC module: its import table, loading on first connect, the IRC commands.
#include "qcommon/qcommon.h"

static int32_t connected_b;

void Irc_Connect_f( void ) {
	Com_Printf( "irc_connect: not built yet\n" );
}
void Irc_Disconnect_f( void ) {
	Com_Printf( "IRC module not loaded. Connect first.\n" );
}
dynvar_get_status_t Irc_GetConnected_f( void **connected ) {
	*connected = &connected_b;
	return DYNVAR_GET_OK;
}
dynvar_set_status_t Irc_SetConnected_f( void *connected ) {
	connected_b = *(int32_t *)connected;
	return DYNVAR_SET_OK;
}
void Irc_LoadLibrary( void ) {
	Com_Printf( "Irc_LoadLibrary: not built yet\n" );
}
void Irc_UnloadLibrary( void ) {
}
bool Irc_IsConnected( void ) {
	return false;
}
size_t Irc_HistorySize( void ) {
	return 0;
}
size_t Irc_HistoryTotalSize( void ) {
	return 0;
}
const void *Irc_GetHistoryHeadNode( void ) {
	return nullptr;
}
const void *Irc_GetNextHistoryNode( const void *node ) {
	return nullptr;
}
const void *Irc_GetPrevHistoryNode( const void *node ) {
	return nullptr;
}
const char *Irc_GetHistoryNodeLine( const void *node ) {
	return nullptr;
}
