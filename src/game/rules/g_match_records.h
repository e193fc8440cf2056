// Records of the match rules that live inside the client, team and game records: score
// statistics with their award list, frag log and race run, and the per-client state of awards
// and team changes. Included by g_local.h before the client record.
#pragma once

#include "gameshared/q_alloc.h"
#include "gameshared/gamedefs/gs_enums.h"

// Accuracy counters per ammo item: 0..8 the strong ammo of gunblade to instagun, 9..17 the weak.
constexpr int ACCURACY_AMMO_COUNT = AMMO_TOTAL - AMMO_GUNBLADE;

struct award_entry_t {
	const char *name;           // a level copy of the award text
	int count;
};

struct frag_log_entry_t {
	int attacker;               // matchmaking session ids
	int victim;
	int weapon;                 // ammo tag of the means of death - 10; -10 without a weapon
	unsigned int time;          // seconds since the match start
};

// One race run: the sector times, then the final time (numSectors + 1 ints in level memory).
struct race_run_t {
	int owner;                  // the runner's matchmaking session id
	unsigned int timestamp;     // engine milliseconds when the run finished
	int numSectors;
	int *times;
};

struct score_stats_t {
	int score;
	int deaths, frags, suicides, teamFrags;
	int numrounds;
	int awards;

	int accuracyShots[ACCURACY_AMMO_COUNT];
	int accuracyHits[ACCURACY_AMMO_COUNT];
	int accuracyHitsDirect[ACCURACY_AMMO_COUNT];
	int accuracyHitsAir[ACCURACY_AMMO_COUNT];
	int accuracyDamage[ACCURACY_AMMO_COUNT];
	int accuracyFrags[ACCURACY_AMMO_COUNT];

	int totalDamageGiven, totalDamageReceived, totalTeamDamageGiven, totalTeamDamageReceived;
	int healthTaken, armorTaken;
	int ga_taken, ya_taken, ra_taken, mh_taken, uh_taken, quads_taken, shells_taken, regens_taken;
	int bombsPlanted, bombsDefused, flagsCaptured;

	linear_allocator_t *fragAllocator;   // frag_log_entry_t, made on first use
	linear_allocator_t *awardAllocator;  // award_entry_t, made on first use

	race_run_t currentRace;
	int raceRecordSectors;
	int *raceRecords;           // raceRecordSectors + 1 times, or null

	int asRefCount;
	bool asFactored;
};

// Per-client award state, cleared at every respawn.
struct client_awards_t {
	int accuracy_streak;
	int directrocket_streak, directgrenade_streak;
	int64_t lastfrag_time;      // server time
	int multifrag_count;
	int frag_spree;
	int accuracy_award, directrocket_award, directgrenade_award;
	int rocket_air_award, grenade_air_award;
	int mh_control_award, uh_control_award, ra_control_award;
	uint8_t combo[256];         // by victim's client slot: weapon class of the last hit
	struct edict_s *lasthit;
	int64_t lasthit_time;       // level time
};

// Per-client state cleared at every team change and level start.
struct client_teamreset_t {
	int64_t timeStamp;          // level time of the last team change
	int64_t readyUpWarningNext; // real time before which no ready-up reminder plays
	int readyUpWarningCount;
	const struct itemdef_t *last_drop_item;
	vec3_t last_drop_location;
	struct edict_s *last_pickup;
};
