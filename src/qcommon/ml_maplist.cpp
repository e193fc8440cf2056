// The map list: records, the two name tries, lookups and enumeration.
#include "qcommon/maplist.h"

void ML_Init( void ) {
	fprintf( stderr, "ML_Init: not built yet\n" );
}
void ML_Shutdown( void ) {
}
void ML_Restart( bool forcemaps ) {
	fprintf( stderr, "ML_Restart: not built yet\n" );
}
bool ML_Update( void ) {
	return false;
}
bool ML_ValidateFilename( const char *filename ) {
	return false;
}
bool ML_ValidateFullname( const char *fullname ) {
	return false;
}
bool ML_FilenameExists( const char *filename ) {
	return false;
}
const char *ML_GetFilename( const char *fullname ) {
	return "";
}
const char *ML_GetFullname( const char *filename ) {
	return "";
}
size_t ML_GetMapByNum( int num, char *out, size_t size ) {
	return 0;
}
char **ML_CompleteBuildList( const char *partial ) {
	fprintf( stderr, "ML_CompleteBuildList: not built yet\n" );
	return nullptr;
}
