// Private state of the IRC module layer: the engine's table, the connection and the history.
#pragma once

#include "modules/irc/irc_public.h"

extern irc_imports_t *IRC_IMPORT;
extern char irc_error[256];

#define IRC_Alloc( size ) IRC_IMPORT->MemAlloc( size, __FILE__, __LINE__ )
#define IRC_Free( data ) IRC_IMPORT->MemFree( data, __FILE__, __LINE__ )

// Sets the text that the engine shows after a failed connect.
void Irc_SetError( const char *format, ... ) __attribute__( ( format( printf, 1, 2 ) ) );

bool Irc_Net_Connect( void );
bool Irc_Net_Disconnect( void );
bool Irc_Net_IsConnected( void );

void Irc_History_Add( const char *line );
void Irc_History_Clear( void );
size_t Irc_History_Size( void );
size_t Irc_History_TotalSize( void );
const irc_chat_history_node_t *Irc_History_Head( void );
const irc_chat_history_node_t *Irc_History_Next( const irc_chat_history_node_t *node );
const irc_chat_history_node_t *Irc_History_Prev( const irc_chat_history_node_t *node );
const char *Irc_History_Line( const irc_chat_history_node_t *node );
