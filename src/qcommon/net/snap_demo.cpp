// Writing and reading demo files: the metadata record, the opening records a connecting client
// would receive, the message records and the end marker. Demo files are outside input when read.
#include <cassert>
#include <cstring>
#include <strings.h>

#include "qcommon/net/demo.h"
#include "qcommon/qcommon.h"
#include "qcommon/net/snap.h"

// Writes a demo as length-prefixed records and reads them back one message per call.
// SNAP_BeginDemoRecording puts out a metadata record with a zeroed text block, then server data,
// configstrings and baselines packed together, and last the precache command.
// SNAP_StopDemoRecording ends the stream with a length of -1, then seeks back to fill in the
// metadata. That seek uses meta_data_ofs, which the begin call sets, so begin has to come before
// stop. The metadata is a run of key and value strings that SNAP_SetDemoMetaKeyValue edits in
// memory.
static_assert( APP_PROTOCOL_VERSION == 15, "the demo extension names the protocol" );

// Layout of the first record: opcode, block length, offset of the size field, base time,
// size, capacity, then the metadata block.
constexpr int DEMOINFO_BLOCK_LEN = 4 + 4 + 4 + 4 + (int)SNAP_MAX_DEMO_META_DATA_SIZE;   // 16400
constexpr int DEMOINFO_RECORD_LEN = 1 + 4 + DEMOINFO_BLOCK_LEN;                         // 16405
// Positions within the record, counted from its opcode byte. In the file they lie four bytes
// further on, behind the record's length.
constexpr int DEMOINFO_BLOCKLEN_OFS = 1;
constexpr int DEMOINFO_METAOFS_OFS = 5;
constexpr int DEMO_RECORD_FLUSH_SIZE = 16384;   // opening messages go out once they pass this
constexpr int DEMO_RECORD_LENGTH_BYTES = 4;     // the length in front of every record

// Distance from the end of the offset field to the size field: 4, the width of the base time
// between them.
static int meta_data_ofs;
static const char dummy_meta_data[SNAP_MAX_DEMO_META_DATA_SIZE] = { 0 };

//
// Writing
//

static void SNAP_WriteDemoLong( int demofile, int32_t value ) {
	uint8_t bytes[4];
	for( int i = 0; i < 4; i++ )
		bytes[i] = (uint8_t)( (uint32_t)value >> ( 8 * i ) );
	FS_Write( bytes, sizeof( bytes ), demofile );
}

static void SNAP_PatchLong( msg_t *msg, size_t at, int32_t value ) {
	assert( at + 4 <= msg->cursize );
	for( int i = 0; i < 4; i++ )
		msg->data[at + i] = (uint8_t)( (uint32_t)value >> ( 8 * i ) );
}

void SNAP_RecordDemoMessage( int demofile, const msg_t *msg, size_t offset ) {
	if( !demofile || !msg || offset >= msg->cursize )
		return;
	const size_t length = msg->cursize - offset;
	assert( length <= MAX_MSGLEN );
	SNAP_WriteDemoLong( demofile, (int32_t)length );
	FS_Write( msg->data + offset, length, demofile );
}

static void SNAP_WriteDemoInfoRecord( int demofile, msg_t *msg, unsigned int baseTime ) {
	MSG_Clear( msg );
	MSG_WriteByte( msg, svc_demoinfo );
	MSG_WriteLong( msg, 0 );
	MSG_WriteLong( msg, 0 );
	// This is 9, one opcode byte and two longs: the end of the offset field, from which the reader
	// counts the offset.
	const size_t sizeFieldEnd = msg->cursize;
	MSG_WriteLong( msg, (int)baseTime );
	meta_data_ofs = (int)( msg->cursize - sizeFieldEnd );
	MSG_WriteLong( msg, 0 );
	MSG_WriteLong( msg, (int)SNAP_MAX_DEMO_META_DATA_SIZE );
	MSG_WriteData( msg, dummy_meta_data, sizeof( dummy_meta_data ) );
	// Counts what lies behind the length field, the offset field included: 16405 - 5 = 16400.
	SNAP_PatchLong( msg, DEMOINFO_BLOCKLEN_OFS, (int32_t)( msg->cursize - DEMOINFO_METAOFS_OFS ) );
	SNAP_PatchLong( msg, DEMOINFO_METAOFS_OFS, meta_data_ofs );
	assert( msg->cursize == DEMOINFO_RECORD_LEN );
	SNAP_RecordDemoMessage( demofile, msg, 0 );
}

// Bytes the server data message takes, so that a pure list too long for one record is
// refused instead of overflowing the buffer.
static size_t SNAP_ServerDataSize( const char *sv_name, const purelist_t *purelist ) {
	// The terms follow the writes in SNAP_WriteDemoServerData, so a field added there must be
	// added here. A pure file with a name of 10 characters counts 10 + 1 + 4 = 15 bytes.
	size_t size = 1 + 4 + 4 + 2 + strlen( FS_BaseGameDirectory() ) + 1 + strlen( FS_GameDirectory() ) + 1 +
		2 + strlen( sv_name ) + 1 + 1 + 2;
	for( const purelist_t *p = purelist; p; p = p->next )
		size += strlen( p->filename ) + 1 + 4;
	return size;
}

static void SNAP_WriteDemoServerData( msg_t *msg, unsigned int spawncount, unsigned int snapFrameTime,
	const char *sv_name, unsigned int sv_bitflags, const purelist_t *purelist ) {
	const unsigned numpure = Com_CountPureListFiles( purelist );
	if( numpure > (unsigned)DEMO_MAX_PURE_FILES )
		Com_Error( ERR_DROP, "Error: Too many pure files." );
	// The size is compared with the whole buffer, so msg must be empty on entry.
	if( SNAP_ServerDataSize( sv_name, purelist ) > msg->maxsize )
		Com_Error( ERR_DROP, "Error: Too many pure files." );

	MSG_WriteByte( msg, svc_serverdata );
	MSG_WriteLong( msg, APP_PROTOCOL_VERSION );
	MSG_WriteLong( msg, (int)spawncount );
	MSG_WriteShort( msg, (int)snapFrameTime );
	MSG_WriteString( msg, FS_BaseGameDirectory() );
	MSG_WriteString( msg, FS_GameDirectory() );
	MSG_WriteShort( msg, -1 );
	MSG_WriteString( msg, sv_name );
	MSG_WriteByte( msg, (int)sv_bitflags );
	MSG_WriteShort( msg, (int)numpure );
	for( const purelist_t *p = purelist; p; p = p->next ) {
		MSG_WriteString( msg, p->filename );
		MSG_WriteLong( msg, (int)p->checksum );
	}
}

// Without force, messages collect until they pass 16384 bytes. With it the remainder goes out, but
// an empty message still writes no record.
static void SNAP_FlushDemoOpening( int demofile, msg_t *msg, bool force ) {
	if( msg->cursize > DEMO_RECORD_FLUSH_SIZE || ( force && msg->cursize ) ) {
		SNAP_RecordDemoMessage( demofile, msg, 0 );
		MSG_Clear( msg );
	}
}

void SNAP_BeginDemoRecording( int demofile, unsigned int spawncount, unsigned int snapFrameTime,
	const char *sv_name, unsigned int sv_bitflags, const purelist_t *purelist,
	const char ( *configstrings )[DEMO_CONFIGSTRING_CHARS], const entity_state_t *baselines,
	unsigned int baseTime ) {
	static uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );

	SNAP_WriteDemoInfoRecord( demofile, &msg, baseTime );

	// The metadata record is already written but still fills the message.
	MSG_Clear( &msg );
	SNAP_WriteDemoServerData( &msg, spawncount, snapFrameTime, sv_name, sv_bitflags, purelist );
	SNAP_FlushDemoOpening( demofile, &msg, false );

	for( int i = 0; i < DEMO_CONFIGSTRINGS; i++ ) {
		char text[DEMO_CONFIGSTRING_CHARS];
		Q_strncpyz( text, configstrings[i], sizeof( text ) );   // a full row may lack its zero
		if( !text[0] )
			continue;
		MSG_WriteByte( &msg, svc_servercs );
		MSG_WriteString( &msg, va( "cs %i \"%s\"", i, text ) );
		SNAP_FlushDemoOpening( demofile, &msg, false );
	}

	entity_state_t nullstate;
	memset( &nullstate, 0, sizeof( nullstate ) );
	for( int i = 0; i < DEMO_BASELINES; i++ ) {
		const entity_state_t *base = &baselines[i];
		if( !base->modelindex && !base->sound && !base->effects )
			continue;
		MSG_WriteByte( &msg, svc_spawnbaseline );
		// Coded against a zero state because SNAP_ParseBaseline decodes against one; the two must
		// agree.
		MSG_WriteDeltaEntity( &nullstate, base, &msg, true, true );
		SNAP_FlushDemoOpening( demofile, &msg, false );
	}
	// Forces out the rest so that the precache command gets a record of its own, behind the
	// configstrings and baselines.
	SNAP_FlushDemoOpening( demofile, &msg, true );

	MSG_WriteByte( &msg, svc_servercs );
	MSG_WriteString( &msg, "precache" );
	SNAP_FlushDemoOpening( demofile, &msg, true );
}

void SNAP_StopDemoRecording( int demofile, const char *meta_data, size_t meta_data_realsize ) {
	// The end marker has to go first, while the file position is still behind the last record.
	SNAP_WriteDemoLong( demofile, -1 );

	if( !meta_data || !meta_data[0] || !meta_data_realsize )
		return;
	if( meta_data_realsize > SNAP_MAX_DEMO_META_DATA_SIZE )
		meta_data_realsize = SNAP_MAX_DEMO_META_DATA_SIZE;

	// Adds up to 4 + 5 + 4 + 4 = 17, the size field's place in the file: behind the record length,
	// opcode and block length, offset field and base time.
	if( FS_Seek( demofile, DEMO_RECORD_LENGTH_BYTES + DEMOINFO_METAOFS_OFS + 4 + meta_data_ofs, FS_SEEK_SET ) < 0 ) {
		Com_Printf( "SNAP_StopDemoRecording: couldn't seek to the demo's metadata\n" );
		return;
	}
	SNAP_WriteDemoLong( demofile, (int32_t)meta_data_realsize );
	SNAP_WriteDemoLong( demofile, (int32_t)SNAP_MAX_DEMO_META_DATA_SIZE );
	// The last counted byte is written as zero, so the stored text is terminated even when it was
	// cut to the capacity.
	FS_Write( meta_data, meta_data_realsize - 1, demofile );
	FS_Write( "", 1, demofile );
}

//
// Reading
//

// False when fewer than four bytes remain.
static bool SNAP_ReadDemoLong( int demofile, int32_t *value ) {
	uint8_t bytes[4];
	if( FS_Read( bytes, sizeof( bytes ), demofile ) != (int)sizeof( bytes ) )
		return false;
	*value = (int32_t)( (uint32_t)bytes[0] | ( (uint32_t)bytes[1] << 8 ) | ( (uint32_t)bytes[2] << 16 ) |
		( (uint32_t)bytes[3] << 24 ) );
	return true;
}

// The end marker and a file that stops before a full length field both give -1. Other bad lengths
// and a short body are drop errors.
int SNAP_ReadDemoMessage( int demofile, msg_t *msg ) {
	int32_t msglen = -1;
	if( !SNAP_ReadDemoLong( demofile, &msglen ) || msglen == -1 )
		return -1;

	if( msglen < 0 )
		Com_Error( ERR_DROP, "Error reading demo file: msglen < 0" );
	if( (size_t)msglen > MAX_MSGLEN )
		Com_Error( ERR_DROP, "Error reading demo file: msglen > MAX_MSGLEN" );
	if( (size_t)msglen > msg->maxsize )
		Com_Error( ERR_DROP, "Error reading demo file: msglen > msg->maxsize" );

	if( FS_Read( msg->data, (size_t)msglen, demofile ) != msglen )
		Com_Error( ERR_DROP, "Error reading demo file: End of file" );

	msg->cursize = (size_t)msglen;
	msg->readcount = 0;
	msg->compressed = false;
	return msglen;
}

// Moves the file position and does not restore it, so a caller that wants the messages next has to
// seek.
size_t SNAP_ReadDemoMetaData( int demofile, char *meta_data, size_t meta_data_size ) {
	if( !meta_data || !meta_data_size )
		return 0;
	meta_data[0] = '\0';

	if( FS_Seek( demofile, DEMO_RECORD_LENGTH_BYTES, FS_SEEK_SET ) < 0 )
		return 0;
	uint8_t opcode = 0;
	if( FS_Read( &opcode, 1, demofile ) != 1 || opcode != svc_demoinfo )
		return 0;

	int32_t blocklen, offset, size, capacity;
	if( !SNAP_ReadDemoLong( demofile, &blocklen ) || !SNAP_ReadDemoLong( demofile, &offset ) )
		return 0;
	// The size and capacity fields must lie inside the record; the stored size inside the block.
	if( offset < 0 || offset > DEMOINFO_BLOCK_LEN - 4 - 4 - 4 ) {
		Com_Printf( "Error reading demo file: bad metadata offset %i\n", (int)offset );
		return 0;
	}
	// The position is now just behind the offset field, where the offset counts from. The 4
	// written by SNAP_WriteDemoInfoRecord steps over the base time.
	if( FS_Seek( demofile, offset, FS_SEEK_CUR ) < 0 )
		return 0;
	if( !SNAP_ReadDemoLong( demofile, &size ) || !SNAP_ReadDemoLong( demofile, &capacity ) )
		return 0;
	if( size < 0 || (size_t)size > SNAP_MAX_DEMO_META_DATA_SIZE || capacity < size ) {
		Com_Printf( "Error reading demo file: bad metadata size %i\n", (int)size );
		return 0;
	}

	const size_t wanted = (size_t)size < meta_data_size ? (size_t)size : meta_data_size;
	const int got = FS_Read( meta_data, wanted, demofile );
	size_t end = got > 0 ? (size_t)got : 0;
	// A full buffer gives up its last byte to the terminator. With room for 100 and 300 stored,
	// 100 bytes are read, byte 99 becomes zero and 100 is returned.
	if( end > meta_data_size - 1 )
		end = meta_data_size - 1;
	meta_data[end] = '\0';
	return got > 0 ? (size_t)got : 0;   // what the buffer holds, which may be less than the stored size
}

//
// The metadata block
//

size_t SNAP_ClearDemoMeta( char *meta_data, size_t meta_data_max_size ) {
	memset( meta_data, 0, meta_data_max_size );
	return 0;
}

// True when the text of length len at s equals str, ignoring case.
static bool SNAP_MetaTextEquals( const char *s, size_t len, const char *str ) {
	return strlen( str ) == len && !strncasecmp( s, str, len );
}

// The block holds key, zero, value, zero, pair after pair, and the result is the number of bytes
// in use. Setting map to x in an empty block gives 3 + 1 + 2 = 6; setting map to yy then removes
// those 6 bytes and appends 7.
size_t SNAP_SetDemoMetaKeyValue( char *meta_data, size_t meta_data_max_size, size_t meta_data_realsize,
	const char *key, const char *value ) {
	assert( key );
	assert( value );
	if( !key[0] || !value[0] )
		return meta_data_realsize;
	if( meta_data_realsize > meta_data_max_size )
		meta_data_realsize = meta_data_max_size;

	size_t used = meta_data_realsize;
	for( size_t i = 0; i < used && meta_data[i]; ) {
		const size_t keylen = strnlen( meta_data + i, used - i );
		const size_t valueofs = i + keylen + 1;
		// A key with no value behind it means a broken block, which is left as it is.
		if( valueofs >= used )
			return meta_data_realsize;
		const size_t valuelen = strnlen( meta_data + valueofs, used - valueofs );
		size_t next = valueofs + valuelen + 1;
		if( next > used )
			next = used;

		if( SNAP_MetaTextEquals( meta_data + i, keylen, key ) ) {
			if( SNAP_MetaTextEquals( meta_data + valueofs, valuelen, value ) )
				return meta_data_realsize;
			// Closes the gap and zeroes the freed tail. The new pair goes to the end, so a changed
			// key loses its place in the order.
			memmove( meta_data + i, meta_data + next, used - next );
			memset( meta_data + used - ( next - i ), 0, next - i );
			used -= next - i;
			break;
		}
		i = next;
	}

	const size_t keylen = strlen( key ), valuelen = strlen( value );
	const size_t newsize = used + keylen + valuelen + 2;
	if( newsize > meta_data_max_size ) {
		Com_Printf( "SNAP_SetDemoMetaValue: omitting value '%s' key '%s'\n", value, key );
		// An old pair with this key may be gone by now, so the size still in use is returned, not
		// the one passed in.
		return used;
	}
	memcpy( meta_data + used, key, keylen + 1 );
	memcpy( meta_data + used + keylen + 1, value, valuelen + 1 );
	// A pair takes at least 4 bytes, so the capacity cannot be zero here. If the pair fills the
	// block exactly, this is the value's own terminator.
	meta_data[meta_data_max_size - 1] = '\0';
	return newsize;
}
