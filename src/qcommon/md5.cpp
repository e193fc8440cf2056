// First failing bodies; replaced as the area is built.
#include "qcommon/md5.h"
#include "qcommon/common.h"

void md5_init( md5_state_t *pms ) { Com_Printf( "md5_init: not built yet\n" ); }
void md5_append( md5_state_t *pms, const md5_byte_t *data, int32_t nbytes ) { Com_Printf( "md5_append: not built yet\n" ); }
void md5_finish( md5_state_t *pms, md5_byte_t digest[16] ) { Com_Printf( "md5_finish: not built yet\n" ); }
void md5_digest( const void *data, int32_t length, md5_byte_t digest[16] ) { Com_Printf( "md5_digest: not built yet\n" ); }
uint32_t md5_reduce( const md5_byte_t digest[16] ) { Com_Printf( "md5_reduce: not built yet\n" ); return (uint32_t)0; }
uint32_t md5_digest32( const void *data, int32_t length ) { Com_Printf( "md5_digest32: not built yet\n" ); return (uint32_t)0; }
