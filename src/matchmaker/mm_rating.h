// Skill ratings per game type, kept in singly linked lists by their owner, and the chance that
// one side beats another. Needs only the shared library, so the game module compiles it too.
#pragma once

constexpr int MM_RATING_GAMETYPE_SIZE = 32;

struct rating_t {
	char gametype[MM_RATING_GAMETYPE_SIZE];
	float rating;
	float deviation;
	int id;
	rating_t *next;
};

rating_t *Rating_Find( rating_t *list, const char *gametype );
rating_t *Rating_FindId( rating_t *list, int id );
rating_t *Rating_Detach( rating_t **list, const char *gametype );
rating_t *Rating_DetachId( rating_t **list, int id );
float Rating_GetProbabilitySingle( const rating_t *a, const rating_t *b );
float Rating_GetProbability( const rating_t *a, const rating_t *list );
rating_t *Rating_AverageRating( rating_t *out, const rating_t *list );
