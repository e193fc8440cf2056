// Every hurt of the game: knockback and stun, the protections and armour, damage statistics and
// the per-snapshot damage record, and the kill bookkeeping.
#include "game/g_traps.h"

// Set by G_Damage for each hurt that reaches a target able to take damage, after a null attacker
// has replaced mod. A hurt dealt from within a die or pain callback overwrites it.
int meansOfDeath;

static int G_MatchFlags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

int G_ModToAmmo( int mod ) {
	switch( mod ) {
		case MOD_GUNBLADE_W: return AMMO_WEAK_GUNBLADE;
		case MOD_GUNBLADE_S: return AMMO_GUNBLADE;
		case MOD_MACHINEGUN_W: return AMMO_WEAK_BULLETS;
		case MOD_MACHINEGUN_S: return AMMO_BULLETS;
		case MOD_RIOTGUN_W: return AMMO_WEAK_SHELLS;
		case MOD_RIOTGUN_S: return AMMO_SHELLS;
		case MOD_GRENADE_W: case MOD_GRENADE_SPLASH_W: return AMMO_WEAK_GRENADES;
		case MOD_GRENADE_S: case MOD_GRENADE_SPLASH_S: return AMMO_GRENADES;
		case MOD_ROCKET_W: case MOD_ROCKET_SPLASH_W: return AMMO_WEAK_ROCKETS;
		case MOD_ROCKET_S: case MOD_ROCKET_SPLASH_S: return AMMO_ROCKETS;
		case MOD_PLASMA_W: case MOD_PLASMA_SPLASH_W: return AMMO_WEAK_PLASMA;
		case MOD_PLASMA_S: case MOD_PLASMA_SPLASH_S: return AMMO_PLASMA;
		case MOD_ELECTROBOLT_W: return AMMO_WEAK_BOLTS;
		case MOD_ELECTROBOLT_S: return AMMO_BOLTS;
		case MOD_INSTAGUN_W: return AMMO_WEAK_INSTAS;
		case MOD_INSTAGUN_S: return AMMO_INSTAS;
		case MOD_LASERGUN_W: return AMMO_WEAK_LASERS;
		case MOD_LASERGUN_S: return AMMO_LASERS;
		// Falls, telefrags and other hurts without ammunition end here, and G_Damage then leaves
		// the accuracy figures alone.
		default: return 0;
	}
}

int G_AccuracySlot( int ammoTag ) {
	// Slots count from AMMO_GUNBLADE, which is slot 0.
	const int slot = ammoTag - AMMO_GUNBLADE;
	return slot >= 0 && slot < ACCURACY_AMMO_COUNT ? slot : -1;
}

client_levelstats_t *G_TeamStats( int team ) {
	return team >= 0 && team < GS_MAX_TEAMS ? &teamlist[team].stats : nullptr;
}

// Applies one change to a client's statistics and to its team's, which are kept alongside.
template<typename Change>
static void G_ChangeStats( edict_t *ent, Change change ) {
	// The world and other entities without a client are passed over, so callers need not test for
	// them. The change runs twice, on the client's record and on its present team's, and should
	// touch only the record it is given.
	if( !ent || !ent->r.client )
		return;
	change( ent->r.client->levelState.stats );
	if( client_levelstats_t *team = G_TeamStats( ent->s.team ) )
		change( *team );
}

void G_BlendFrameDamage( edict_t *ent, float damage, float *old_damage, const vec3_t point, const vec3_t basedir,
	vec3_t old_point, vec3_t old_dir ) {
	vec3_t offset, dir;
	if( point )
		VectorSubtract( point, ent->s.origin, offset );
	else
		VectorSet( offset, 0, 0, ent->viewHeight );
	if( basedir )
		VectorNormalize2( basedir, dir );
	else
		VectorClear( dir );

	// The first hurt is taken as it is, which also avoids dividing 0 by 0 below.
	if( *old_damage == 0 ) {
		VectorCopy( offset, old_point );
		VectorCopy( dir, old_dir );
		*old_damage = damage;
		return;
	}
	// Each hurt weighs by its damage: after 30 points, a new hit of 10 gets the weight 0.25 and
	// the earlier mean keeps 0.75.
	const float frac = damage / ( damage + *old_damage );
	for( int i = 0; i < 3; i++ ) {
		old_point[i] = offset[i] * frac + old_point[i] * ( 1 - frac );
		old_dir[i] = dir[i] * frac + old_dir[i] * ( 1 - frac );
	}
	*old_damage += damage;
}

void G_KnockBackPush( edict_t *targ, edict_t *attacker, const vec3_t basedir, int knockback, int dflags ) {
	// Lighter targets are treated as mass 75, which limits how far a hit can throw them.
	const float mass = targ->mass < 75 ? 75.0f : (float)targ->mass;
	if( targ->flags & FL_NO_KNOCKBACK )
		knockback = 0;
	knockback = (int)( knockback * g_knockback_scale->value );
	if( knockback < 1 )
		return;
	switch( targ->moveType ) {
		case MOVETYPE_NONE: case MOVETYPE_PUSH: case MOVETYPE_STOP: case MOVETYPE_BOUNCE:
			return;
		default:
			break;
	}

	// Knockback 50 on mass 75 adds a speed of 666. The check below matters for heavy targets:
	// knockback 1 on mass 400 gives 2 and is dropped.
	const int push = (int)( (float)knockback / mass * 1000.0f );
	if( push < 2.5f )
		return;

	// Three times the knockback, kept within 100 to 250: 20 gives 100, 50 gives 150 and 100 gives
	// 250. A player's push on himself leaves the stat alone. This comes before the direction test,
	// so a hit without direction sets it too.
	if( targ->r.client && targ != attacker && !( dflags & DAMAGE_NO_KNOCKBACK_TIME ) ) {
		int time = 3 * knockback;
		time = time < 100 ? 100 : time > 250 ? 250 : time;
		targ->r.client->ps.pmove.stats[PM_STAT_KNOCKBACK] = (int16_t)time;
	}

	if( !basedir )
		return;
	vec3_t dir;
	VectorNormalize2( basedir, dir );
	// Only the entity's velocity changes; ClientThink takes it into the player state with the next
	// command.
	VectorMA( targ->velocity, (float)push, dir, targ->velocity );
	GS_SnapVelocity( targ->velocity );
}

float G_CheckArmor( edict_t *ent, float damage, int dflags ) {
	game_client_t *client = ent->r.client;
	if( !client || ( dflags & ( DAMAGE_NO_ARMOR | DAMAGE_NO_PROTECTION ) ) )
		return 0;

	// A degradation of 0 or below wears nothing away: the armour then covers every hit whole.
	const float degradation = g_armor_degradation->value > 0 ? g_armor_degradation->value : 0.0f;
	// covered is the part of the hit that the armour can pay for. With degradation 0.5, protection
	// 0.6 and 20 armour, a hit of 100 has 40 covered: the armour drops to 0 and 24 points are
	// saved. With 100 armour the whole hit is covered, 50 armour remains and 60 points are saved.
	float covered = damage;
	if( degradation > 0 && client->spawnState.armor / degradation < covered )
		covered = client->spawnState.armor / degradation;
	if( covered <= 0 )
		return 0;

	client->spawnState.armor -= covered * degradation;
	// A remainder that rounds to nothing is removed, so no invisible armour stays behind a
	// displayed 0.
	if( G_RoundedHealth( client->spawnState.armor ) <= 0 )
		client->spawnState.armor = 0;
	client->ps.stats[STAT_ARMOR] = (int16_t)G_RoundedHealth( client->spawnState.armor );
	return covered * g_armor_protection->value;
}

void G_Killed( edict_t *targ, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point, int mod ) {
	if( targ->health < -999 )
		targ->health = -999;
	if( targ->deadflag == 2 )
		return;

	// Set before the callbacks at the end, so a further deadly hurt from inside them returns above
	// and the death is not counted twice.
	targ->deadflag = 2;
	targ->enemy = attacker;

	if( targ->r.client ) {
		const bool teamDamage = attacker && GS_IsTeamDamage( &targ->s, &attacker->s );
		if( attacker && attacker != targ ) {
			if( teamDamage )
				attacker->snap.teamkill = true;
			else
				attacker->snap.kill = true;
		}
		if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] == MATCH_STATE_PLAYTIME ) {
			G_ChangeStats( targ, []( client_levelstats_t &s ) { s.deaths++; } );
			// Deaths without another player behind them, such as a fall with the world as
			// attacker, count as both a death and a suicide.
			if( !attacker || !attacker->r.client || attacker == targ || attacker == game.edicts )
				G_ChangeStats( targ, []( client_levelstats_t &s ) { s.suicides++; } );
			else if( teamDamage )
				G_ChangeStats( attacker, []( client_levelstats_t &s ) { s.teamFrags++; } );
			else {
				G_ChangeStats( attacker, []( client_levelstats_t &s ) { s.frags++; } );
				G_AwardPlayerKilled( targ, inflictor, attacker, mod );
			}
		}
	}

	// Sent in every match state and for targets that are not players, unlike the statistics above.
	// The text holds target, inflictor and attacker numbers, with -1 for a missing inflictor or
	// the world.
	if( attacker && attacker->r.client ) {
		const int inflictorNum = ( inflictor && inflictor != game.edicts ) ? ENTNUM( inflictor ) : -1;
		G_Gametype_ScoreEvent( attacker->r.client, "kill",
			va( "%i %i %i", ENTNUM( targ ), inflictorNum, attacker ? ENTNUM( attacker ) : -1 ) );
	}

	G_CallDie( targ, inflictor, attacker, damage, point );
}

// The share of a hit that the protections keep away: none, all of it, or the shell's part.
static void G_ProtectedDamage( edict_t *targ, edict_t *attacker, float damage, int dflags, bool teamDamage,
	float *take, float *save ) {
	*take = damage;
	*save = 0;
	if( dflags & DAMAGE_NO_PROTECTION )
		return;
	const int flags = G_MatchFlags();
	// The first matching case wins. God mode and the shell report what they keep away in save,
	// while the pause, self-damage and team cases simply drop the hit.
	if( targ->flags & FL_GODMODE ) {
		*take = 0;
		*save = damage;
	} else if( flags & MATCHFLAG_PAUSED ) {
		*take = 0;
	} else if( ( dflags & DAMAGE_RADIUS ) && attacker == targ && !( flags & MATCHFLAG_SELF_DAMAGE ) ) {
		*take = 0;
	} else if( teamDamage && !G_Gametype_CanTeamDamage( dflags ) ) {
		*take = 0;
	} else if( targ->r.client && targ->r.client->ps.inventory[POWERUP_SHELL] > 0 ) {
		// In instagib the shell stops everything. Otherwise a quarter gets through: of 80 points
		// 20 are taken and 60 saved.
		if( flags & MATCHFLAG_INSTAGIB ) {
			*take = 0;
			*save = damage;
		} else {
			*take = damage * 0.25f;
			*save = damage - *take;
		}
	}
}

static void G_StunTarget( edict_t *targ, edict_t *attacker, float stun, int dflags, bool teamDamage ) {
	const int ms = (int)stun;
	if( !g_allow_stun->integer || ( dflags & DAMAGE_NO_STUN ) || ms <= 0 || !targ->r.client ||
		!targ->r.client->spawnState.takeStun || teamDamage || attacker == targ )
		return;
	int16_t *value = &targ->r.client->ps.pmove.stats[PM_STAT_STUN];
	// With 300 left and a new stun of 500, the clamp flag gives 500 and plain adding gives 800.
	// Either way the result stays within 0 to 2000.
	int next = ( dflags & DAMAGE_STUN_CLAMP ) ? ( *value < ms ? ms : *value ) : *value + ms;
	next = next < 0 ? 0 : next > 2000 ? 2000 : next;
	*value = (int16_t)next;
}

void G_Damage( edict_t *targ, edict_t *inflictor, edict_t *attacker, const vec3_t pushdir, const vec3_t dmgdir,
	const vec3_t point, float damage, float knockback, float stun, int dflags, int mod ) {
	if( !targ || !targ->takeDamage )
		return;
	if( !attacker ) {
		attacker = game.edicts;
		mod = MOD_TRIGGER_HURT;
	}
	meansOfDeath = mod;

	// In a race no player hurts a player, himself included, and not even the push happens. The
	// world still hurts.
	if( ( G_MatchFlags() & MATCHFLAG_RACE ) && attacker->r.client && targ->r.client )
		return;

	const bool teamDamage = GS_IsTeamDamage( &targ->s, &attacker->s );
	// Push and stun come before the protections, so a target that loses no health can still be
	// thrown or stunned.
	if( !( dflags & DAMAGE_NO_KNOCKBACK ) )
		G_KnockBackPush( targ, attacker, pushdir, (int)knockback, dflags );
	G_StunTarget( targ, attacker, stun, dflags, teamDamage );

	const bool counts = attacker != targ && mod != MOD_TELEFRAG;
	// A handicap of 25 leaves 75 percent of the damage. Hurting oneself, telefrags and instagib
	// are not reduced.
	if( counts && attacker->r.client && !( G_MatchFlags() & MATCHFLAG_INSTAGIB ) &&
		attacker->r.client->connState.handicap )
		damage *= 1.0f - attacker->r.client->connState.handicap * 0.01f;

	float take, save;
	G_ProtectedDamage( targ, attacker, damage, dflags, teamDamage, &take, &save );
	// The armour is charged only for what the protections let through.
	const float asave = G_CheckArmor( targ, take, dflags );
	take -= asave;
	const float totalSaved = asave + save;
	// A hit that is absorbed completely ends here, with no statistics, score event, damage record
	// or pain.
	if( take <= 0 )
		return;

	const float whole = take + totalSaved;
	if( counts && attacker->r.client ) {
		G_ChangeStats( attacker, [&]( client_levelstats_t &s ) {
			s.totalDamageGiven += (int)whole;
			if( teamDamage )
				s.totalTeamDamageGiven += (int)whole;
		} );
	}
	// Reports the damage after the handicap but before protections and armour, and includes hurts
	// to oneself.
	if( attacker->r.client )
		G_Gametype_ScoreEvent( attacker->r.client, "dmg",
			va( "%i %f %i", ENTNUM( targ ), damage, ENTNUM( attacker ) ) );
	if( counts && targ->r.client ) {
		G_ChangeStats( targ, [&]( client_levelstats_t &s ) {
			s.totalDamageReceived += (int)whole;
			if( teamDamage )
				s.totalTeamDamageReceived += (int)whole;
		} );
	}

	if( inflictor == game.edicts && mod == MOD_FALLING )
		targ->snap.damageFall += take + save;

	vec3_t at;
	// A point of all zeros counts as not given, and the view height is used instead.
	if( !point || VectorCompare( point, vec3_origin ) ) {
		VectorCopy( targ->s.origin, at );
		at[2] += targ->viewHeight;
	} else
		VectorCopy( point, at );
	G_BlendFrameDamage( targ, take, &targ->snap.damageTaken, at, dmgdir, targ->snap.damageAt, targ->snap.damageDir );
	G_BlendFrameDamage( targ, save, &targ->snap.damageSaved, at, dmgdir, targ->snap.damageAt, targ->snap.damageDir );

	if( targ->r.client && mod != MOD_FALLING && mod != MOD_TELEFRAG && mod != MOD_SUICIDE ) {
		const vec3_t *dir = nullptr;
		// Splash shows the direction of the push, other hits that of the damage. Hurts from the
		// world are passed on without a direction.
		if( inflictor != game.edicts && attacker != game.edicts )
			dir = ( dflags & DAMAGE_RADIUS ) ? (const vec3_t *)pushdir : (const vec3_t *)dmgdir;
		G_ClientAddDamageIndicatorImpact( targ->r.client, (int)( take + save ), dir ? *dir : nullptr );
	}

	targ->health -= take;

	const int ammoTag = G_ModToAmmo( mod );
	// Only hits with ammunition on another player who is not a teammate count for accuracy.
	if( !teamDamage && counts && ammoTag && targ->r.client && attacker->r.client ) {
		const int slot = G_AccuracySlot( ammoTag );
		G_ChangeStats( attacker, [&]( client_levelstats_t &s ) {
			s.accuracyHits[slot]++;
			s.accuracyDamage[slot] += (int)damage;
		} );
		G_AwardPlayerHit( targ, attacker, mod );
	}

	// deadflag is still unset for the killing hit, so that one counts, while later hits on the
	// body do not.
	if( whole != 0 && targ->r.client && !targ->deadflag && targ != attacker ) {
		if( teamDamage )
			attacker->snap.damageTeamGiven += whole;
		else
			attacker->snap.damageGiven += whole;
	}

	if( ( !targ->r.client || targ->s.team != TEAM_SPECTATOR ) && G_RoundedHealth( targ->health ) <= 0 ) {
		// The deadly hit has already pushed the target above; from now on G_KnockBackPush ignores
		// it.
		if( targ->r.client )
			targ->flags |= FL_NO_KNOCKBACK;
		G_Killed( targ, inflictor, attacker, G_RoundedHealth( take ), point, mod );
	} else
		G_CallPain( targ, attacker, knockback, take );
}
