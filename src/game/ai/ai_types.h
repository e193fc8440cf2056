// Records of the bots that live inside every entity: the AI kind, the per-bot state, its
// personality and its current path. Included by the game's own header.
#pragma once

#include <cstdint>

struct edict_s;

enum ai_type_t {
	AI_TYPE_NONE = 0,
	AI_TYPE_BOT = 1,
	AI_TYPE_OTHER = 2,          // AI-driven, no client; moves with MASK_MONSTERSOLID
};

constexpr int MAX_NODES = 2048;
constexpr int MAX_GOALENTS = 1024;
constexpr int AI_WEAPON_AFFINITIES = 10;
constexpr int AI_STATUS_WEIGHTS = 64;

struct bot_personality_t {
	const char *name;
	float turnSpeed;            // degrees per second
	float reactionTime;         // ms
	float combatTime;           // ms
	float turnAccel;
	float offensiveness;
	float campiness;
	float firerate;
	float armorWeight;
	float spare;
	float weaponAffinity[AI_WEAPON_AFFINITIES];
};

struct astar_path_t {
	int numNodes;               // index of the last entry: steps minus one
	int16_t nodes[MAX_NODES];   // nodes[0] is the goal, nodes[numNodes] the first node after the origin
	int originNode;
	int goalNode;
	int totalDistance;
};

struct ai_goalentity_t {
	struct edict_s *ent;
	int node;                   // -1 for players
};

typedef void ( *ai_botfunc_f )( struct edict_s *self );

struct ai_botstate_t {
	const char *name;
	float skill;                // 0.1..1
	int classMoveTypes;
	float statusWeights[AI_STATUS_WEIGHTS];
	ai_botfunc_f UpdateStatus, RunFrame, BlockedTimeout;
	bot_personality_t pers;
	uint32_t moveTypesMask;
	float goalWeights[MAX_GOALENTS];
	int type;                   // ai_type_t

	int64_t combatMoveTimeout;
	float move_vector[3];
	int64_t blocked_timeout;
	int64_t changeweapon_timeout;
	int64_t statusUpdateTimeout;
	int64_t combatmove_timer;
	int combatmove_forward, combatmove_side, combatmove_up;

	int currentNode, goal_node, next_node;
	int64_t node_timeout;
	ai_goalentity_t *goalEnt;
	int64_t longRangeGoalTimeout, shortRangeGoalTimeout;
	int tries;
	astar_path_t path;
	int closestNodeTries;
	int64_t vsay_timeout;
	int vsay_goalent;
	int vsayTeamDamage;         // the damage to team mates the bot last answered for
	struct edict_s *latched_enemy;
	int enemyReactionDelay;
	int notarget;
	int rj_triggered, is_crouched, dont_jump, special_unused;
	float turnSpeed[2];         // current yaw and pitch turn speeds
	int specialMove;

	// position flags
	int is_swim, is_step, is_ladder, was_swim, was_step;
	struct edict_s *goal_ent;   // the short-range goal entity
	float yawSpeed;             // maximum turn rate, degrees per second

	// the script's words: set on a state the script made itself; the game's own carry 0
	int asFactored;
	int asRefCount;
};
