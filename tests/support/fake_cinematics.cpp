// The test cinematics module: frames are made on demand and kept until the next read. The
// wrapped loader hands the bridge this module's entry for "libs/cin_x86_64.so".
#include "support/fake_cinematics.h"

#include <strings.h>

#include <cstring>

#include "client/client.h"
#include "modules/cin/cin_public.h"

// The linker's --wrap of a function's symbol sends its calls to "__wrap_" + symbol and makes the
// function itself "__real_" + symbol; the symbols are the functions' mangled names.
void *Fake_LoadLibrary( const char *name, library_import_t *imports ) __asm__(
	"__wrap__Z15Com_LoadLibraryPKcP16library_import_t" );
void *Real_LoadLibrary( const char *name, library_import_t *imports ) __asm__(
	"__real__Z15Com_LoadLibraryPKcP16library_import_t" );
void Fake_UnloadLibrary( void **lib ) __asm__( "__wrap__Z17Com_UnloadLibraryPPv" );
void Real_UnloadLibrary( void **lib ) __asm__( "__real__Z17Com_UnloadLibraryPPv" );

namespace fakecin {

namespace {

// A playing video: its own copy of the frames, the index of the next one, and whether a read is
// due. It owns the pixels, so a returned picture lasts until the next read or the close.
struct Video {
	std::vector<Frame> frames;
	size_t next = 0;
	bool due = false;
	std::vector<uint8_t> pixels;
};

std::map<std::string, std::vector<Frame>> catalogue;
std::map<int, Video> open;
// Handles start at 1 because Open returns 0 for a name it does not know.
int opens, nextHandle = 1;
bool installed;
// Only its address matters; the value is not read.
int libraryToken;   // the handle the wrapped loader gives out

int API( void ) {
	return CIN_API_VERSION;
}

bool Init( bool ) {
	return true;
}

void Shutdown( bool ) {
	open.clear();
}

int Open( const char *name, unsigned int, int ) {
	// A scan instead of a map lookup, because names match without regard to case.
	for( const auto &entry : catalogue ) {
		if( !strcasecmp( entry.first.c_str(), name ) ) {
			opens++;
			Video v;
			v.frames = entry.second;
			// The first frame is ready at once; each later one waits for Advance.
			v.due = true;
			open[nextHandle] = v;
			return nextHandle++;
		}
	}
	return 0;
}

// The time argument is ignored, so playback moves only when the test says so.
bool NeedNextFrame( int handle, unsigned int ) {
	auto it = open.find( handle );
	return it != open.end() && it->second.due;
}

uint8_t *ReadNextFrame( int handle, int *width, int *height, int *aspectNumerator, int *aspectDenominator,
	bool *redraw ) {
	// An unknown or closed handle throws here, while NeedNextFrame just answers false for it.
	Video &v = open.at( handle );
	v.due = false;
	// Past the last frame the result is null and the size outputs are left as they were.
	if( v.next >= v.frames.size() )
		return nullptr;
	const Frame &f = v.frames[v.next++];
	v.pixels.clear();
	// Fills the picture with one opaque RGBA colour: a 2x2 frame gives 16 bytes.
	for( int i = 0; i < f.width * f.height; i++ )
		v.pixels.insert( v.pixels.end(), { f.r, f.g, f.b, 255 } );
	*width = f.width;
	*height = f.height;
	if( aspectNumerator )
		*aspectNumerator = f.aspectNumerator;
	if( aspectDenominator )
		*aspectDenominator = f.aspectDenominator;
	*redraw = true;
	return v.pixels.data();
}

void Close( int handle ) {
	open.erase( handle );
}

cin_exports_t exports = { API, Init, Shutdown, Open, NeedNextFrame, ReadNextFrame, Close };

cin_exports_t *Entry( cin_imports_t * ) {
	return &exports;
}

}  // namespace

void Install( const std::map<std::string, std::vector<Frame>> &videos ) {
	// Any module already loaded goes first. `installed` must be set before the load below, or the
	// wrapped loader would pass the request to the real one.
	CIN_UnloadLibrary( false );
	catalogue = videos;
	open.clear();
	opens = 0;
	installed = true;
	CIN_LoadLibrary( false );
}

void Remove() {
	CIN_UnloadLibrary( false );
	installed = false;
	catalogue.clear();
}

int Opens() { return opens; }
int OpenNow() { return (int)open.size(); }

void Advance() {
	for( auto &entry : open )
		entry.second.due = true;
}

bool Installed() { return installed; }
void *Token() { return &libraryToken; }
cin_exports_t *( *EntryFunction() )( cin_imports_t * ) { return Entry; }

}  // namespace fakecin

void *Fake_LoadLibrary( const char *name, library_import_t *imports ) {
	if( !fakecin::Installed() || !name || strcmp( name, "libs/cin" LIB_SUFFIX ) )
		return Real_LoadLibrary( name, imports );
	// The table ends at a null name. Imports other than the entry point are set to null.
	for( library_import_t *imp = imports; imp->name; imp++ )
		*imp->funcPointer = !strcmp( imp->name, CIN_ENTRY_NAME ) ? (void *)fakecin::EntryFunction() : nullptr;
	return fakecin::Token();
}

void Fake_UnloadLibrary( void **lib ) {
	// The token is no real library handle, so it must not reach the real unloader.
	if( lib && *lib == fakecin::Token() ) {
		*lib = nullptr;
		return;
	}
	Real_UnloadLibrary( lib );
}
