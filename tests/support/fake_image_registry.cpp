// The image registry and cinematics as the shader tests see them.
#include "support/fake_image_registry.h"

#include <deque>
#include <map>

// The linker's --wrap of a function's symbol sends its calls to "__wrap_" + symbol and makes the
// function itself "__real_" + symbol; the symbols are the functions' mangled names.
image_t *Fake_FindImage( const char *name, const char *suffix, int flags, float bumpScale )
	__asm__( "__wrap__Z11R_FindImagePKcS0_if" );
// The label must match the mangled signature exactly: if the parameters of the wrapped function
// change, so does its symbol, and the label has to follow.
void Fake_FreeImage( image_t *image ) __asm__( "__wrap__Z11R_FreeImageP7image_t" );
void Fake_TouchImage( image_t *image ) __asm__( "__wrap__Z12R_TouchImageP7image_t" );
unsigned int Fake_StartCinematic( const char *name ) __asm__( "__wrap__Z16R_StartCinematicPKc" );
void Fake_FreeCinematic( unsigned int id ) __asm__( "__wrap__Z15R_FreeCinematicj" );
void Fake_TouchCinematic( unsigned int id ) __asm__( "__wrap__Z16R_TouchCinematicj" );
image_t *Fake_UploadCinematic( unsigned int id ) __asm__( "__wrap__Z17R_UploadCinematicj" );
// These two have no body here; the linker resolves them to the functions that were wrapped.
void Real_FreeImage( image_t *image ) __asm__( "__real__Z11R_FreeImageP7image_t" );
void Real_TouchImage( image_t *image ) __asm__( "__real__Z12R_TouchImageP7image_t" );

namespace fakeimages {
namespace {

// Images and names sit in deques because byName and each image's name pointer refer into them, and
// a deque does not move its elements when it grows at the end.
struct State {
	std::deque<image_t> images;
	std::deque<std::string> names;
	std::map<std::string, image_t *> byName;
	std::vector<std::string> videos;
	std::vector<Lookup> lookups;
	std::vector<std::string> freed, touched;
	std::vector<int> freedCins, touchedCins;
};

State &S() {
	static State state;
	return state;
}

// Brings a name to the form used as key: one leading slash dropped, backslashes turned, lower
// case, extension cut. "\Textures\Wall.TGA" becomes "textures/wall". A dot before the last slash
// belongs to a directory and stays.
std::string Clean( const std::string &name ) {
	std::string out;
	for( size_t i = ( !name.empty() && ( name[0] == '/' || name[0] == '\\' ) ) ? 1 : 0; i < name.size(); i++ )
		out += name[i] == '\\' ? '/' : (char)tolower( (unsigned char)name[i] );
	const size_t dot = out.rfind( '.' ), slash = out.rfind( '/' );
	if( dot != std::string::npos && ( slash == std::string::npos || dot > slash ) )
		out.erase( dot );
	return out;
}

image_t *Make( const std::string &name, int flags ) {
	State &s = S();
	s.names.push_back( name );
	s.images.push_back( image_t{} );
	image_t *image = &s.images.back();
	image->name = &s.names.back()[0];
	image->flags = (imageflags_t)flags;
	image->width = 32;
	image->height = 16;
	image->depth = 1;
	return image;
}

}  // namespace

bool Owns( const image_t *image ) {
	// Compared by address, so an image of the same name made elsewhere does not count as the
	// fake's own.
	for( const image_t &i : S().images )
		if( &i == image )
			return true;
	return false;
}

void Reset() {
	// Destroys the images too, so pointers from an earlier Add() must not be used afterwards.
	S() = State();
}

image_t *Add( const std::string &name, int flags ) {
	image_t *image = Make( Clean( name ), flags );
	// Adding a name again makes lookups find the new image; the older one stays alive and owned.
	S().byName[image->name] = image;
	return image;
}

void AddVideo( const std::string &name ) {
	// Kept as given, so Fake_StartCinematic() finds it only under exactly the same spelling.
	S().videos.push_back( name );
}

const std::vector<Lookup> &Lookups() {
	return S().lookups;
}

std::vector<Lookup> LookupsOf( const std::string &name ) {
	std::vector<Lookup> out;
	for( const Lookup &l : S().lookups )
		if( l.name == name )
			out.push_back( l );
	return out;
}

const std::vector<std::string> &Freed() {
	return S().freed;
}
const std::vector<std::string> &Touched() {
	return S().touched;
}
const std::vector<int> &FreedCinematics() {
	return S().freedCins;
}
const std::vector<int> &TouchedCinematics() {
	return S().touchedCins;
}

}  // namespace fakeimages

using namespace fakeimages;

image_t *Fake_FindImage( const char *name, const char *suffix, int flags, float bumpScale ) {
	if( !name || !name[0] )
		return nullptr;
	// The suffix is joined on before cleaning: "Wall" with "_norm" is looked up as "wall_norm".
	const std::string full = Clean( std::string( name ) + ( suffix ? suffix : "" ) );
	auto it = S().byName.find( full );
	image_t *image = it == S().byName.end() ? nullptr : it->second;
	// Failed lookups are recorded as well, under the cleaned name; a null or empty name returns
	// earlier and leaves no trace.
	S().lookups.push_back( { full, flags, bumpScale, image != nullptr } );
	return image;
}

void Fake_FreeImage( image_t *image ) {
	S().freed.push_back( image->name ? image->name : "" );
	// The fake's images live in its deque and must not reach the real function; others are passed
	// on to it.
	if( !Owns( image ) )
		Real_FreeImage( image );
}

void Fake_TouchImage( image_t *image ) {
	S().touched.push_back( image->name ? image->name : "" );
	if( !Owns( image ) )
		Real_TouchImage( image );
}

unsigned int Fake_StartCinematic( const char *name ) {
	const auto &videos = S().videos;
	// The id is the index plus one, because 0 means that there is no such video.
	for( size_t i = 0; i < videos.size(); i++ )
		if( videos[i] == name )
			return (unsigned int)i + 1;
	return 0;
}

void Fake_FreeCinematic( unsigned int id ) {
	S().freedCins.push_back( (int)id );
}

void Fake_TouchCinematic( unsigned int id ) {
	S().touchedCins.push_back( (int)id );
}

image_t *Fake_UploadCinematic( unsigned int id ) {
	// Whatever the id, the frame is the renderer's own white texture, which Owns() does not count
	// as the fake's.
	return r_whitetexture;
}
