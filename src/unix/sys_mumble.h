// The Mumble link block: the shared-memory record through which the voice-chat program Mumble
// reads the listener's place and identity. Mumble creates it; the client maps it read-write.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MUMBLE_LINK_SIZE = 10580;
constexpr int MUMBLE_WIDE_CHARS = 256;
constexpr int MUMBLE_CONTEXT_BYTES = 256;
constexpr int MUMBLE_DESCRIPTION_CHARS = 2048;

// Little-endian; wide characters are 4 bytes.
struct mumble_linkedmem_t {
	uint32_t uiVersion;
	uint32_t uiTick;
	float fAvatarPosition[3];
	float fAvatarFront[3];
	float fAvatarTop[3];
	uint32_t name[MUMBLE_WIDE_CHARS];
	float fCameraPosition[3];
	float fCameraFront[3];
	float fCameraTop[3];
	uint32_t identity[MUMBLE_WIDE_CHARS];
	uint32_t context_len;
	uint8_t context[MUMBLE_CONTEXT_BYTES];
	uint32_t description[MUMBLE_DESCRIPTION_CHARS];
};
static_assert( offsetof( mumble_linkedmem_t, name ) == 44, "Mumble reads the name at 44" );
static_assert( offsetof( mumble_linkedmem_t, fCameraPosition ) == 1068, "Mumble reads the camera at 1068" );
static_assert( offsetof( mumble_linkedmem_t, identity ) == 1104, "Mumble reads the identity at 1104" );
static_assert( offsetof( mumble_linkedmem_t, context_len ) == 2128, "Mumble reads the context at 2128" );
static_assert( offsetof( mumble_linkedmem_t, description ) == 2388, "Mumble reads the description at 2388" );
static_assert( sizeof( mumble_linkedmem_t ) == MUMBLE_LINK_SIZE, "the Mumble block is 10580 bytes" );

// Maps "/MumbleLink.<uid>" and writes the application name; 0, or -1 when Mumble runs not.
int mumble_link( const char *name );
// The same with the shared object's name given (tests use an object of their own).
int mumble_link_object( const char *object, const char *name );
void mumble_unlink( void );
bool mumble_islinked( void );
// The block while linked, else null.
mumble_linkedmem_t *mumble_block( void );
void mumble_update_coordinates( const float fPosition[3], const float fFront[3], const float fTop[3] );
void mumble_update_coordinates2( const float fAvatarPosition[3], const float fAvatarFront[3],
	const float fAvatarTop[3], const float fCameraPosition[3], const float fCameraFront[3],
	const float fCameraTop[3] );
// UTF-8 text as wide characters; it always ends within the field.
void mumble_set_identity( const char *identity );
void mumble_set_context( const unsigned char *context, size_t len );
// The wall clock in ms truncated to 32 bits, as the tick field counts.
uint32_t GetTickCount( void );
