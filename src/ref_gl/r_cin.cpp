// Video textures: up to 256 videos opened through the client's cinematics wrappers, advanced once
// a frame and uploaded into an image of their own whenever a new frame arrives.
#include "client/client.h"
#include "ref_gl/r_local.h"

// Keeps playing videos in a fixed array of slots and turns their newest frames into images. A slot
// sits either on the free list, chained through next alone, or on a circular list around
// r_cinematics_headnode that uses both links. R_StartCinematic opens a video and hands out an id,
// R_RunAllCinematics fetches frames, and R_UploadCinematic creates or refreshes the image on
// request. R_TouchCinematic stamps a slot with the current registrationSequence, and
// R_FreeUnusedCinematics closes those with another stamp. R_InitCinematics must run before the
// rest.
struct cinematic_t {
	unsigned int id;          // slot index + 1
	int registrationSequence;
	char *name;
	char *uploadName;
	int cin;                  // the module's handle; 0 for a free slot
	image_t *image;
	int width, height;
	uint8_t *pic;             // the newest frame, RGBA, owned by the module
	bool new_frame;
	cinematic_t *prev, *next;
};

constexpr int CIN_UPLOAD_FLAGS = IT_NOCOMPRESS | IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP;

static mempool_t *r_cinMemPool;
static cinematic_t *r_cinematics;
static cinematic_t r_cinematics_headnode;
static cinematic_t *r_free_cinematics;

// Ids start at 1 so that 0 can mean "no video"; the range is checked by the assert alone, so
// callers must filter out 0 themselves.
static cinematic_t *R_CinematicById( unsigned int id ) {
	assert( id > 0 && id <= MAX_CINEMATICS );
	return &r_cinematics[id - 1];
}

static char *R_CinCopyString( const char *s ) {
	const size_t len = strlen( s ) + 1;
	char *copy = (char *)Mem_Alloc( r_cinMemPool, len );
	memcpy( copy, s, len );
	return copy;
}

// Names are compared without regard to case, and a video already open is shared rather than opened
// twice. Such a hit keeps its old registrationSequence. Returns 0 when no slot is free or the open
// fails.
unsigned int R_StartCinematic( const char *name ) {
	cinematic_t *head = &r_cinematics_headnode;
	for( cinematic_t *c = head->next; c != head; c = c->next )
		if( !strcasecmp( c->name, name ) )
			return c->id;
	if( !r_free_cinematics )
		return 0;
	// Opened before a slot is taken, so a failure leaves the free list as it was.
	const int handle = CIN_Open( name, Sys_Milliseconds(), 3 );
	if( !handle )
		return 0;

	cinematic_t *c = r_free_cinematics;
	r_free_cinematics = c->next;
	c->name = R_CinCopyString( name );
	// The slot index keeps the names apart: id 1 gives "***r_cinematic0***".
	c->uploadName = R_CinCopyString( va( "***r_cinematic%i***", c->id - 1 ) );
	c->cin = handle;
	c->image = nullptr;
	c->width = c->height = 0;
	c->pic = nullptr;
	c->new_frame = true;
	c->registrationSequence = r_front.registrationSequence;
	c->prev = head;
	c->next = head->next;
	head->next->prev = c;
	head->next = c;
	return c->id;
}

// True only if a frame was due and the module asked for a redraw; when none is due, pic and the
// size stay as they were.
static bool R_RunCin( cinematic_t *c ) {
	if( !CIN_NeedNextFrame( c->cin, Sys_Milliseconds() ) )
		return false;
	bool redraw = false;
	c->pic = CIN_ReadNextFrame( c->cin, &c->width, &c->height, nullptr, nullptr, &redraw );
	return redraw;
}

void R_RunAllCinematics( void ) {
	cinematic_t *head = &r_cinematics_headnode;
	for( cinematic_t *c = head->next; c != head; c = c->next )
		c->new_frame = R_RunCin( c );
}

// Returns null until a first frame has been read. The first upload creates the image, later ones
// refill it, and without a new frame the existing image comes back untouched.
image_t *R_UploadCinematic( unsigned int id ) {
	cinematic_t *c = R_CinematicById( id );
	if( !c->pic )
		return nullptr;
	if( !c->image ) {
		c->image = R_LoadPic( c->uploadName, &c->pic, c->width, c->height, CIN_UPLOAD_FLAGS, 4 );
		c->new_frame = false;
		return c->image;
	}
	if( !c->new_frame )
		return c->image;
	c->new_frame = false;
	image_t *image = c->image;
	GL_Bind( 0, image );
	// Compared before the image takes over the new size below; afterwards the two would match
	// every time.
	const bool sameSize = image->width == c->width && image->height == c->height;
	R_Upload32( &c->pic, c->width, c->height, CIN_UPLOAD_FLAGS, &image->upload_width, &image->upload_height,
		&image->samples, image->samples, sameSize );
	image->width = c->width;
	image->height = c->height;
	return image;
}

void R_TouchCinematic( unsigned int id ) {
	R_CinematicById( id )->registrationSequence = r_front.registrationSequence;
}

// A slot with no handle is already free, so a repeated call does nothing. The image is only
// forgotten here, not released.
void R_FreeCinematic( unsigned int id ) {
	cinematic_t *c = R_CinematicById( id );
	if( !c->cin )
		return;
	assert( c->name );
	assert( c->uploadName );
	CIN_Close( c->cin );
	c->cin = 0;
	Mem_Free( c->name );
	Mem_Free( c->uploadName );
	c->name = c->uploadName = nullptr;
	c->image = nullptr;
	c->width = c->height = 0;
	c->pic = nullptr;
	c->prev->next = c->next;
	c->next->prev = c->prev;
	c->prev = nullptr;
	// The slot goes to the front of the free list and keeps its id, so the next video started gets
	// the same number.
	c->next = r_free_cinematics;
	r_free_cinematics = c;
}

void R_FreeUnusedCinematics( void ) {
	cinematic_t *head = &r_cinematics_headnode;
	for( cinematic_t *c = head->next, *next; c != head; c = next ) {
		// Read before the call, because R_FreeCinematic points c->next into the free list.
		next = c->next;
		if( c->registrationSequence != r_front.registrationSequence )
			R_FreeCinematic( c->id );
	}
}

void R_CinList_f( void ) {
	Com_Printf( "Active cintematics:" );
	cinematic_t *head = &r_cinematics_headnode;
	if( head->next == head ) {
		Com_Printf( " none\n" );
		return;
	}
	Com_Printf( "\n" );
	// New videos are inserted right after the head, so walking backwards lists the oldest first.
	for( cinematic_t *c = head->prev; c != head; c = c->prev ) {
		assert( c->cin );
		const image_t *image = c->image;
		if( !image || ( image->upload_width == c->width && image->upload_height == c->height ) )
			Com_Printf( "%s %ix%i\n", c->name, c->width, c->height );
		else
			Com_Printf( "%s %i(%i)x%i(%i)\n", c->name, c->width, image->upload_width, c->height,
				image->upload_height );
	}
}

void R_InitCinematics( void ) {
	r_cinMemPool = Mem_AllocPool( nullptr, "Cinematics" );
	r_cinematics = (cinematic_t *)Mem_Alloc( r_cinMemPool, sizeof( cinematic_t ) * MAX_CINEMATICS );
	memset( r_cinematics, 0, sizeof( cinematic_t ) * MAX_CINEMATICS );
	for( int i = 0; i < MAX_CINEMATICS; i++ ) {
		r_cinematics[i].id = (unsigned)i + 1;
		r_cinematics[i].next = i + 1 < MAX_CINEMATICS ? &r_cinematics[i + 1] : nullptr;
	}
	r_free_cinematics = r_cinematics;
	// An empty ring points at itself, which spares insertion and removal any null checks.
	r_cinematics_headnode.next = r_cinematics_headnode.prev = &r_cinematics_headnode;
	Cmd_AddCommand( "cinlist", R_CinList_f );
}

void R_ShutdownCinematics( void ) {
	if( !r_cinMemPool )
		return;
	cinematic_t *head = &r_cinematics_headnode;
	// Closes the videos while their slots and the pool holding their names still exist.
	while( head->next != head )
		R_FreeCinematic( head->next->id );
	Mem_Free( r_cinematics );
	r_cinematics = nullptr;
	r_free_cinematics = nullptr;
	Mem_FreePool( &r_cinMemPool );
	r_cinMemPool = nullptr;
	Cmd_RemoveCommand( "cinlist" );
}
