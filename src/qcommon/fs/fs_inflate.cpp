// The raw deflate inflater of pack entries, on the Intel storage library's inflate.
#include "qcommon/fs/fs_inflate.h"

void FS_InflateStart( fs_inflate_t *inflater ) {
	// the bare stream (the library's default): a pack keeps the CRC apart
	isal_inflate_init( &inflater->state );
}

void FS_InflateInput( fs_inflate_t *inflater, const uint8_t *data, uint32_t length ) {
	inflater->state.next_in = const_cast<uint8_t *>( data );   // read, never written
	inflater->state.avail_in = length;
}

uint32_t FS_InflateInputLeft( const fs_inflate_t *inflater ) {
	return inflater->state.avail_in;
}

fs_inflate_result_t FS_Inflate( fs_inflate_t *inflater, uint8_t *out, uint32_t length, uint32_t *written ) {
	inflate_state *state = &inflater->state;
	state->next_out = out;
	state->avail_out = length;
	const uint32_t inputBefore = state->avail_in;
	const int err = isal_inflate( state );
	*written = length - state->avail_out;
	if( err < 0 )
		return FS_INFLATE_FAULT;
	if( state->block_state == ISAL_BLOCK_FINISH )
		return FS_INFLATE_END;
	if( length && !*written && state->avail_in == inputBefore )
		return FS_INFLATE_FAULT;
	return FS_INFLATE_MORE;
}
