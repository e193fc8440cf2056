// The image registry and cinematics as the shader tests see them.
#include "support/fake_image_registry.h"

#include <deque>
#include <map>

image_t *r_whitetexture, *r_blacktexture, *r_greytexture, *r_blankbumptexture, *r_particletexture;

namespace fakeimages {
namespace {

struct State {
	std::deque<image_t> images;
	std::deque<std::string> names;
	std::map<std::string, image_t *> byName;
	std::vector<std::string> videos;
	std::vector<Lookup> lookups;
	std::vector<std::string> freed, touched, loaded;
	std::vector<int> freedCins, touchedCins;
};

State &S() {
	static State state;
	return state;
}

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

void Reset() {
	State &s = S();
	s = State();
	r_notexture = Make( "***r_notexture***", 0 );
	r_whitetexture = Make( "***r_whitetexture***", 0 );
	r_blacktexture = Make( "***r_blacktexture***", 0 );
	r_greytexture = Make( "***r_greytexture***", 0 );
	r_blankbumptexture = Make( "***r_blankbumptexture***", 0 );
	r_particletexture = Make( "***r_particletexture***", 0 );
}

image_t *Add( const std::string &name, int flags ) {
	image_t *image = Make( Clean( name ), flags );
	S().byName[image->name] = image;
	return image;
}

void AddVideo( const std::string &name ) {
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
const std::vector<std::string> &Loaded() {
	return S().loaded;
}
const std::vector<int> &FreedCinematics() {
	return S().freedCins;
}
const std::vector<int> &TouchedCinematics() {
	return S().touchedCins;
}

}  // namespace fakeimages

using namespace fakeimages;

image_t *R_FindImage( const char *name, const char *suffix, int flags, float bumpScale ) {
	if( !name || !name[0] )
		return nullptr;
	const std::string full = Clean( std::string( name ) + ( suffix ? suffix : "" ) );
	auto it = S().byName.find( full );
	image_t *image = it == S().byName.end() ? nullptr : it->second;
	S().lookups.push_back( { full, flags, bumpScale, image != nullptr } );
	return image;
}

image_t *R_LoadPic( const char *name, uint8_t **pic, int width, int height, int flags, int samples ) {
	S().loaded.push_back( name );
	image_t *image = Make( name, flags );
	image->width = width;
	image->height = height;
	return image;
}

void R_FreeImage( image_t *image ) {
	S().freed.push_back( image->name );
}

void R_TouchImage( image_t *image ) {
	S().touched.push_back( image->name );
}

int R_StartCinematic( const char *name ) {
	const auto &videos = S().videos;
	for( size_t i = 0; i < videos.size(); i++ )
		if( videos[i] == name )
			return (int)i + 1;
	return 0;
}

void R_FreeCinematic( int id ) {
	S().freedCins.push_back( id );
}

void R_TouchCinematic( int id ) {
	S().touchedCins.push_back( id );
}

image_t *R_UploadCinematic( int id ) {
	return r_whitetexture;
}
