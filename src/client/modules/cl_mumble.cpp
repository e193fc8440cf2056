// The Mumble link: while cl_mumble is set the listener's place and identity go to Mumble's shared
// block, so that other players' voices are placed in space.
#include "client/cl_local.h"
#include "unix/sys_mumble.h"

static cvar_t *cl_mumble;
static cvar_t *cl_mumble_scale;

void CL_Mumble_Init( void ) {
	cl_mumble = Cvar_Get( "cl_mumble", "0", CVAR_ARCHIVE | CVAR_LATCH );
	cl_mumble_scale = Cvar_Get( "cl_mumble_scale", "0.0254", CVAR_ARCHIVE );
}

void CL_Mumble_Link( void ) {
	if( !cl_mumble || !cl_mumble->integer || mumble_islinked() )
		return;
	const int result = mumble_link( APPLICATION );
	Com_Printf( "Mumble: Linking to Mumble application %s\n", result == 0 ? "ok" : "failed" );
}

void CL_Mumble_Unlink( void ) {
	if( !cl_mumble || !cl_mumble->integer || !mumble_islinked() )
		return;
	Com_Printf( "Mumble: Unlinking from Mumble application\n" );
	mumble_unlink();
}

void CL_Mumble_Shutdown( void ) {
}

void CL_Mumble_Update( const vec3_t origin, const vec3_t forward, const vec3_t right, const vec3_t up,
	const char *identity ) {
	if( !cl_mumble || !cl_mumble->integer || !identity || !mumble_islinked() )
		return;

	// Mumble's vertical axis is its second: the direction vectors swap their last two axes
	vec3_t position, front, top;
	VectorScale( origin, cl_mumble_scale->value, position );
	VectorSet( front, forward[0], forward[2], forward[1] );
	VectorSet( top, up[0], up[2], up[1] );

	if( cl_mumble->integer == 2 )
		Com_Printf( "MumbleUpdate:\n%f, %f, %f\n%f, %f, %f\n%f, %f, %f", position[0], position[1], position[2],
			front[0], front[1], front[2], top[0], top[1], top[2] );

	mumble_update_coordinates( position, front, top );
	mumble_set_identity( identity );

	char context[MUMBLE_CONTEXT_BYTES];
	Q_strncpyz( context, NET_AddressToString( &cls.serveraddress ), sizeof( context ) );
	const size_t length = strlen( context ) + 1;   // the terminator counts, within the 256 bytes
	mumble_set_context( (const unsigned char *)context, length );
}
