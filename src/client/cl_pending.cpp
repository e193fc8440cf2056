// Stand-ins for the client services that other work builds (matchmaking, the browser and
// demos). Each says once that it is missing and returns a failure or nothing.
#include "client/cl_local.h"

// Says once per service that it is missing, so a caller in a loop does not flood the console.
static void CL_NotBuilt( bool *said, const char *what ) {
	// The flag is the caller's static variable, so the notice appears once per service for the
	// life of the process, not once per connection.
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: not built yet\n", what );
}

// Each use declares its own static flag, so one service's notice does not silence another's. The
// do-while wrapper makes the macro a single statement that takes a semicolon.
#define CL_PENDING( name ) \
	do { \
		static bool said; \
		CL_NotBuilt( &said, name ); \
	} while( 0 )

// The buffer is left untouched, so a caller must go by the returned 0 and not read meta_data.
size_t CL_ReadDemoMetaData( const char *demo, char *meta_data, size_t meta_data_size ) {
	static bool said;
	CL_NotBuilt( &said, "CL_ReadDemoMetaData" );
	return 0;
}

// Neither the user name nor the password is read, stored or printed; the result is false for every
// input.
bool CL_MM_Login( const char *user, const char *password ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_Login" );
	return false;
}

bool CL_MM_Logout( bool force ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_Logout" );
	return false;
}

// Unlike its neighbours this one prints no notice; the state is a constant 0, whatever CL_MM_Login
// was asked to do.
int CL_MM_GetLoginState( void ) {
	return 0;
}

int CL_MM_GetLastErrorMessage( char *buffer, size_t buffer_size ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_GetLastErrorMessage" );
	// The buffer becomes an empty string, so a caller that prints it without checking the result
	// reads no leftover bytes. A null buffer or zero size is skipped.
	if( buffer && buffer_size )
		buffer[0] = '\0';
	return 0;
}

int CL_MM_GetProfileURL( char *buffer, size_t buffer_size, bool rml ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_GetProfileURL" );
	if( buffer && buffer_size )
		buffer[0] = '\0';
	return 0;
}

int CL_MM_GetBaseWebURL( char *buffer, size_t buffer_size ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_GetBaseWebURL" );
	if( buffer && buffer_size )
		buffer[0] = '\0';
	return 0;
}

//
// Matchmaking login
//

void CL_MM_Init( void ) {
	CL_PENDING( "CL_MM_Init" );
}

// Nothing to undo: CL_MM_Init only prints its notice and acquires nothing, so either value of
// logout has the same effect.
void CL_MM_Shutdown( bool logout ) {
}

void CL_MM_Frame( void ) {
	CL_PENDING( "CL_MM_Frame" );
}

bool CL_MM_WaitForLogin( void ) {
	CL_PENDING( "CL_MM_WaitForLogin" );
	return false;
}

bool CL_MM_Initialized( void ) {
	CL_PENDING( "CL_MM_Initialized" );
	return false;
}

bool CL_MM_Connect( const netadr_t *address ) {
	CL_PENDING( "CL_MM_Connect" );
	return false;
}

//
// Server browser
//

void CL_InitServerList( void ) {
	CL_PENDING( "CL_InitServerList" );
}

void CL_ShutDownServerList( void ) {
}

// The message is not read, so its read position stays where the caller left it.
void CL_ParseGetServersResponse( const socket_t *socket, const netadr_t *address, msg_t *msg, bool extended ) {
	CL_PENDING( "CL_ParseGetServersResponse" );
}

void CL_ParseStatusMessage( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	CL_PENDING( "CL_ParseStatusMessage" );
}

void CL_ParseGetInfoResponse( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	CL_PENDING( "CL_ParseGetInfoResponse" );
}

void CL_ParseGetStatusResponse( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	CL_PENDING( "CL_ParseGetStatusResponse" );
}

// The notice carries the word passed here, not the function's name: "requestservers: not built
// yet".
void CL_GetServers_f( void ) {
	CL_PENDING( "requestservers" );
}

void CL_QueryGetInfoMessage_f( void ) {
	CL_PENDING( "getinfo" );
}

void CL_QueryGetStatusMessage_f( void ) {
	CL_PENDING( "getstatus" );
}

void CL_PingServer_f( void ) {
	CL_PENDING( "pingserver" );
}

//
// Demos
//

void CL_Record_f( void ) {
	CL_PENDING( "record" );
}

void CL_Stop_f( void ) {
	CL_PENDING( "stop" );
}

void CL_PlayDemo_f( void ) {
	CL_PENDING( "demo" );
}

void CL_PlayDemoToAvi_f( void ) {
	CL_PENDING( "demoavi" );
}

void CL_PauseDemo_f( void ) {
	CL_PENDING( "demopause" );
}

void CL_DemoJump_f( void ) {
	CL_PENDING( "demojump" );
}

void CL_ReadDemoPackets( void ) {
	CL_PENDING( "CL_ReadDemoPackets" );
}

void CL_DemoCompleted( void ) {
	CL_PENDING( "CL_DemoCompleted" );
}

// The message is neither read nor changed, and nothing is written to a demo file here.
void CL_WriteDemoMessage( msg_t *msg ) {
	CL_PENDING( "CL_WriteDemoMessage" );
}

void CL_BeginDemoAviDump( void ) {
	CL_PENDING( "CL_BeginDemoAviDump" );
}
