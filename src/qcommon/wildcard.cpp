// Shell-style wildcard matching for the listings, the folder search and download filters.
// A trailing backslash with nothing to escape matches nothing.
#include "qcommon/wildcard.h"

#include <cctype>

static inline int Glob_Fold( char c, int casecmp ) {
	return casecmp ? (unsigned char)c : tolower( (unsigned char)c );
}

// Matches one set at p (just after the '['); returns the pattern after its ']' when the text
// character is accepted, or null when it is not or the pattern ends inside the set.
static const char *Glob_MatchSet( const char *p, char t ) {
	bool invert = false;
	if( *p == '!' || *p == '^' ) {
		invert = true;
		p++;
	}

	bool matched = false;
	bool first = true;
	for( ;; ) {
		if( !*p )
			return nullptr;
		if( *p == ']' && !first )
			break;
		first = false;

		char lo = *p++;
		if( lo == '\\' ) {
			if( !*p )
				return nullptr;
			lo = *p++;
		}
		char hi = lo;
		if( p[0] == '-' && p[1] && p[1] != ']' ) {
			p++;
			hi = *p++;
			if( hi == '\\' ) {
				if( !*p )
					return nullptr;
				hi = *p++;
			}
		}
		// Bounds compare as signed bytes, whatever the case flag says.
		if( (signed char)t >= (signed char)lo && (signed char)t <= (signed char)hi )
			matched = true;
	}

	if( matched == invert )
		return nullptr;
	return p + 1;
}

int glob_match( const char *pattern, const char *text, int casecmp ) {
	const char *p = pattern, *t = text;

	for( ;; ) {
		char c = *p++;
		switch( c ) {
			case 0:
				return *t == 0;
			case '?':
				if( !*t )
					return 0;
				t++;
				break;
			case '*':
				return glob_match_after_star( p, t, casecmp );
			case '\\':
				if( !*p || *p != *t )
					return 0;
				p++;
				t++;
				break;
			case '[':
				if( !*t )
					return 0;
				p = Glob_MatchSet( p, *t );
				if( !p )
					return 0;
				t++;
				break;
			default:
				if( Glob_Fold( c, casecmp ) != Glob_Fold( *t, casecmp ) )
					return 0;
				t++;
				break;
		}
	}
}

int glob_match_after_star( const char *pattern, const char *text, int casecmp ) {
	const char *p = pattern, *t = text;
	char c;

	while( ( c = *p ) == '?' || c == '*' ) {
		p++;
		if( c == '?' ) {
			if( !*t )
				return 0;
			t++;
		}
	}
	if( !c )
		return 1;

	char c1 = c;
	if( c == '\\' ) {
		c1 = p[1];
		if( !c1 )
			return 0;
	}

	for( ;; ) {
		if( ( c == '[' || ( c == '\\' ? *t == c1 : Glob_Fold( *t, casecmp ) == Glob_Fold( c1, casecmp ) ) )
			&& glob_match( p, t, casecmp ) )
			return 1;
		if( !*t++ )
			return 0;
	}
}
