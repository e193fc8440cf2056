// The server browser and the matchmaking login as the rest of the client sees them: the master,
// info and status queries with their answers, and the login that a connection may wait for.
#pragma once

#include "client/client.h"

struct msg_t;
struct socket_t;
struct netadr_t;

void CL_InitServerList( void );
void CL_ShutDownServerList( void );
void CL_ParseGetServersResponse( const socket_t *socket, const netadr_t *address, msg_t *msg, bool extended );
void CL_ParseStatusMessage( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_ParseGetInfoResponse( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_ParseGetStatusResponse( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_GetServers_f( void );
void CL_QueryGetInfoMessage_f( void );
void CL_QueryGetStatusMessage_f( void );
void CL_PingServer_f( void );

void CL_MM_Init( void );
void CL_MM_Shutdown( bool logout );
void CL_MM_Frame( void );
bool CL_MM_WaitForLogin( void );
// True when logged in, so that a connection asks for a ticket.
bool CL_MM_Initialized( void );
// True when a ticket request for the server went out.
bool CL_MM_Connect( const netadr_t *address );
// True while no login is in progress.
bool CL_MM_CanConnect( void );
bool CL_MM_Login( const char *user, const char *password );
// Step one of a login with the given user and password; false when it did not go out.
bool CL_MM_LoginReal( const char *user, const char *password );
bool CL_MM_Logout( bool force );
int CL_MM_GetLoginState( void );
int CL_MM_GetLastErrorMessage( char *buffer, size_t buffer_size );
int CL_MM_GetProfileURL( char *buffer, size_t buffer_size, bool rml );
int CL_MM_GetBaseWebURL( char *buffer, size_t buffer_size );
