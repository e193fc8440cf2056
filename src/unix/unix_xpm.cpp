// The XPM icon parser: a header line, one line per colour, then pixel rows. XPM text is outside
// input: every number and every read is bounded by its line.
#include "unix/sys_xpm.h"
#include "qcommon/qcommon.h"

#include <cstdint>
#include <cstdlib>

enum xpm_phase_t { XPM_PHASE_META = 0, XPM_PHASE_COLORS = 1, XPM_PHASE_PIXELS = 2, XPM_PHASE_REFUSED = 3 };

struct xpm_state_t {
	int phase;
	int width, height, ncolors, cpp;
	char *symbols;          // ncolors x cpp characters, zero-padded
	uint32_t *values;       // one pixel value per colour
	int colorsRead;
	size_t nextSlot;        // starts at 2, past the size
	size_t lastSlot;        // one past the last pixel
	int *result;
};

// One header number: the text up to the next space (at most 31 characters), read with atoi; false
// when the token is too long or there is none.
static bool parse_xpm_meta_elem( const char **line, int *value ) {
	const char *p = *line;
	size_t len = 0;
	while( p[len] && p[len] != ' ' )
		len++;
	if( !len || len > XPM_MAX_TOKEN_CHARS )
		return false;
	char token[XPM_MAX_TOKEN_CHARS + 1];
	memcpy( token, p, len );
	token[len] = '\0';
	*value = atoi( token );
	*line = p[len] ? p + len + 1 : p + len;
	return true;
}

static bool parse_xpm_meta( const char *line, xpm_state_t *state ) {
	int *fields[] = { &state->width, &state->height, &state->ncolors, &state->cpp };
	for( int *field : fields ) {
		if( !parse_xpm_meta_elem( &line, field ) || *field <= 0 )
			return false;
	}
	const size_t pixels = (size_t)state->width * (size_t)state->height;
	if( (size_t)state->width > XPM_MAX_PIXELS || (size_t)state->height > XPM_MAX_PIXELS || pixels > XPM_MAX_PIXELS )
		return false;
	if( (size_t)state->ncolors > XPM_MAX_PIXELS || (size_t)state->cpp > XPM_MAX_PIXELS ||
		(size_t)state->ncolors * (size_t)state->cpp > XPM_MAX_PIXELS )
		return false;

	state->symbols = (char *)Mem_ZoneMalloc( (size_t)state->ncolors * (size_t)state->cpp );
	state->values = (uint32_t *)Mem_ZoneMalloc( (size_t)state->ncolors * sizeof( uint32_t ) );
	state->result = (int *)Mem_ZoneMalloc( ( pixels + 2 ) * sizeof( int ) );
	state->result[0] = state->height;
	state->result[1] = state->width;
	state->nextSlot = 2;
	state->lastSlot = pixels + 2;
	state->phase = XPM_PHASE_COLORS;
	return true;
}

// Only "0"-"9" and upper-case "A"-"F" count; anything else is 0.
static uint32_t parse_xpm_hex_digit( char c ) {
	if( c >= '0' && c <= '9' )
		return (uint32_t)( c - '0' );
	if( c >= 'A' && c <= 'F' )
		return (uint32_t)( c - 'A' + 10 );
	return 0;
}

static void parse_xpm_color( const char *line, xpm_state_t *state ) {
	const size_t len = strlen( line );
	const size_t cpp = (size_t)state->cpp;
	char *symbol = state->symbols + (size_t)state->colorsRead * cpp;
	memcpy( symbol, line, len < cpp ? len : cpp );

	uint32_t value = 0;
	if( len >= 7 && line[len - 7] == '#' ) {
		uint32_t rgb = 0;
		for( size_t i = len - 6; i < len; i++ )
			rgb = rgb << 4 | parse_xpm_hex_digit( line[i] );
		value = 0xFF000000u + rgb;
	}
	state->values[state->colorsRead] = value;
	if( ++state->colorsRead == state->ncolors )
		state->phase = XPM_PHASE_PIXELS;
}

static void parse_xpm_data( const char *line, xpm_state_t *state ) {
	const size_t len = strlen( line );
	const size_t cpp = (size_t)state->cpp;
	for( size_t at = 0; at + cpp <= len && state->nextSlot < state->lastSlot; at += cpp ) {
		for( int c = 0; c < state->ncolors; c++ ) {
			if( !memcmp( state->symbols + (size_t)c * cpp, line + at, cpp ) ) {
				state->result[state->nextSlot++] = (int)state->values[c];
				break;
			}
		}
	}
}

static void parse_xpm_elem( const char *line, xpm_state_t *state ) {
	switch( state->phase ) {
	case XPM_PHASE_META:
		if( !parse_xpm_meta( line, state ) )
			state->phase = XPM_PHASE_REFUSED;
		break;
	case XPM_PHASE_COLORS:
		parse_xpm_color( line, state );
		break;
	case XPM_PHASE_PIXELS:
		parse_xpm_data( line, state );
		break;
	default:
		break;
	}
}

int *parse_xpm_icon( int num_xpm_elements, const char *const *xpm_data ) {
	xpm_state_t state = {};
	for( int i = 0; i < num_xpm_elements && xpm_data && state.phase != XPM_PHASE_REFUSED; i++ ) {
		if( xpm_data[i] )
			parse_xpm_elem( xpm_data[i], &state );
	}
	if( state.symbols )
		Mem_Free( state.symbols );
	if( state.values )
		Mem_Free( state.values );
	return state.result;
}
