// Demo files: the recorded server-to-client message stream of one game, as records of a
// 32-bit length and message bytes, opened by a metadata record and closed by an end marker.
#pragma once

#include "qcommon/net/network.h"
#include "qcommon/fs/files.h"

constexpr char DEMO_EXTENSION[] = ".ad15";      // ".ad" and the protocol number
constexpr int DEMO_CONFIGSTRINGS = 2080;
constexpr int DEMO_CONFIGSTRING_CHARS = 64;
constexpr int DEMO_BASELINES = MAX_EDICTS;
constexpr size_t SNAP_MAX_DEMO_META_DATA_SIZE = 16384;
constexpr int DEMO_MAX_PURE_FILES = 32767;      // their count travels as a short

// Writes the metadata record and the opening records (server data, configstrings, baselines,
// "precache") to an open file. configstrings holds DEMO_CONFIGSTRINGS rows, baselines
// DEMO_BASELINES states.
void SNAP_BeginDemoRecording( int demofile, unsigned int spawncount, unsigned int snapFrameTime,
	const char *sv_name, unsigned int sv_bitflags, const purelist_t *purelist,
	const char ( *configstrings )[DEMO_CONFIGSTRING_CHARS], const entity_state_t *baselines,
	unsigned int baseTime );
// Appends one record of the message bytes from offset to cursize; nothing when none remain.
void SNAP_RecordDemoMessage( int demofile, const msg_t *msg, size_t offset );
// Writes the end marker and, when given, the metadata into the first record.
void SNAP_StopDemoRecording( int demofile, const char *meta_data, size_t meta_data_realsize );
// Reads the next record into msg and returns its length; -1 at the end. Bad records are drop errors.
int SNAP_ReadDemoMessage( int demofile, msg_t *msg );

// The metadata block: pairs of zero-terminated keys and values, compared without case.
size_t SNAP_ClearDemoMeta( char *meta_data, size_t meta_data_max_size );
size_t SNAP_SetDemoMetaKeyValue( char *meta_data, size_t meta_data_max_size, size_t meta_data_realsize,
	const char *key, const char *value );
// Reads the metadata of a demo file into buffer (always terminated) and returns the bytes it
// copied, at most the buffer's size; 0 when the file has none or its block is damaged.
size_t SNAP_ReadDemoMetaData( int demofile, char *meta_data, size_t meta_data_size );
