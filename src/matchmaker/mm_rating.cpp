// Skill-rating lists and win chances. Uses the shared library only, so the game module can
// compile this file into itself.
#include "matchmaker/mm_rating.h"
#include "gameshared/q_math.h"

#include <string.h>

// The comparison is exact and case-sensitive, and the first match wins; an empty list gives null.
rating_t *Rating_Find( rating_t *list, const char *gametype ) {
	for( ; list; list = list->next ) {
		if( !strcmp( list->gametype, gametype ) )
			return list;
	}
	return nullptr;
}

rating_t *Rating_FindId( rating_t *list, int id ) {
	for( ; list; list = list->next ) {
		if( list->id == id )
			return list;
	}
	return nullptr;
}

template<typename Match>
static rating_t *Rating_DetachMatching( rating_t **list, Match match ) {
	// Walks the addresses of the links instead of the nodes, so removing the head rewrites the
	// owner's list pointer with no special case.
	for( rating_t **link = list; *link; link = &( *link )->next ) {
		rating_t *r = *link;
		if( match( r ) ) {
			*link = r->next;
			// The node leaves without a tail, so the caller can link it elsewhere; nothing is
			// freed here.
			r->next = nullptr;
			return r;
		}
	}
	return nullptr;
}

rating_t *Rating_Detach( rating_t **list, const char *gametype ) {
	return Rating_DetachMatching( list, [gametype]( const rating_t *r ) { return !strcmp( r->gametype, gametype ); } );
}

rating_t *Rating_DetachId( rating_t **list, int id ) {
	return Rating_DetachMatching( list, [id]( const rating_t *r ) { return r->id == id; } );
}

float Rating_GetProbabilitySingle( const rating_t *a, const rating_t *b ) {
	const float d = a->rating - b->rating;
	// The constant 4 keeps the divisor above zero for deviations of zero or more. Ratings 10 and 5
	// with deviations of 1 give d = 5, s = 12 and x of about 0.69.
	const float s = (float)( 4.0 * a->deviation + 4.0 + 4.0 * b->deviation );
	const float x = 1.6666666f * d / s;
	return LogisticCDF( x );
}

float Rating_GetProbability( const rating_t *a, const rating_t *list ) {
	float sum = 0.0f;
	int count = 0;
	for( ; list; list = list->next, count++ )
		sum += Rating_GetProbabilitySingle( a, list );
	// The mean of the single chances; an empty list gives 0.
	return count ? sum / (float)count : 0.0f;
}

rating_t *Rating_AverageRating( rating_t *out, const rating_t *list ) {
	float rating = 0.0f, deviation = 0.0f;
	int count = 0;
	for( ; list; list = list->next, count++ ) {
		rating += list->rating;
		deviation += list->deviation;
	}
	out->rating = count ? rating / (float)count : 0.0f;
	// An empty list yields rating 0 and deviation 1. The other fields of out stay untouched.
	out->deviation = count ? deviation / (float)count : 1.0f;
	return out;
}
