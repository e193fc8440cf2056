// The weapon in front of the eye (the player's own, or the chased player's in a chase view): the
// view model of the weapon in hand, lowered while weapons change, swaying as the player runs,
// kicked back by a shot, with its muzzle flash; its muzzle is where that player's beams start.
#include "modules/cgame/cg_local.h"

constexpr unsigned int CG_KICK_MSEC = 120;
constexpr float CG_KICK_UNITS = 3.0f;
constexpr unsigned int CG_FLASH_MSEC = 60;
constexpr float CG_SWITCH_DROP_UNITS = 10.0f;

void CG_ViewWeaponFired( void ) {
	cg.weaponKickTime = cg.realTime ? cg.realTime : 1;
}

// The chase view is the chased player's own eye: his weapon stands before it as it stands before
// his.
static bool CG_ViewWeaponShown( const player_state_t *ps ) {
	if( ( ps->pmove.pm_type != PM_NORMAL && ps->pmove.pm_type != PM_CHASECAM ) ||
		CG_MatchState() >= MATCH_STATE_POSTMATCH )
		return false;
	if( ps->stats[STAT_HEALTH] <= 0 || ps->stats[STAT_HEALTH] == STAT_NOTSET )
		return false;
	const int weapon = ps->stats[STAT_WEAPON];
	return weapon > WEAP_NONE && weapon < WEAP_TOTAL && cgm.viewModels[weapon];
}

// How far the weapon sits below its place while one weapon goes down and the next comes up.
static float CG_SwitchDrop( const player_state_t *ps ) {
	if( ps->weaponState != WEAPON_STATE_ACTIVATING && ps->weaponState != WEAPON_STATE_DROPPING )
		return 0.0f;
	const weapondef_t *def = GS_GetWeaponDef( ps->stats[STAT_WEAPON] );
	const int total = ps->weaponState == WEAPON_STATE_DROPPING ? def->firedef.dropTime : def->firedef.activationTime;
	if( total <= 0 )
		return 0.0f;
	const float left = std::clamp( (float)ps->stats[STAT_WEAPON_TIME] / (float)total, 0.0f, 1.0f );
	return CG_SWITCH_DROP_UNITS * ( ps->weaponState == WEAPON_STATE_DROPPING ? 1.0f - left : left );
}

void CG_AddViewWeapon( void ) {
	const player_state_t *ps = &cg.predictedPs;
	const int own = (int)ps->POVnum;
	if( !CG_ViewWeaponShown( ps ) )
		return;
	const int weapon = ps->stats[STAT_WEAPON];

	entity_t gun;
	memset( &gun, 0, sizeof( gun ) );
	gun.rtype = ENTKIND_MODEL;
	gun.model = cgm.viewModels[weapon];
	gun.renderfx = ENTFX_WEAPONMODEL | ENTFX_MINLIGHT | ENTFX_NOSHADOW;
	gun.scale = 1.0f;
	Vector4Set( gun.shaderRGBA, 255, 255, 255, 255 );
	memcpy( gun.axis, cg.view.viewaxis, sizeof( gun.axis ) );

	// sway with the running feet, kick back with a shot
	const float speed = sqrtf( ps->pmove.velocity[0] * ps->pmove.velocity[0] + ps->pmove.velocity[1] * ps->pmove.velocity[1] );
	const float phase = (float)( cg.time % 10000 ) * 0.008f;
	const float sway = ( ps->pmove.pm_flags & PMF_ON_GROUND ) ? std::min( speed / 320.0f, 1.0f ) : 0.0f;
	float kick = 0.0f;
	if( cg.weaponKickTime && cg.realTime - cg.weaponKickTime < CG_KICK_MSEC )
		kick = CG_KICK_UNITS * ( 1.0f - (float)( cg.realTime - cg.weaponKickTime ) / CG_KICK_MSEC );
	VectorCopy( cg.view.vieworg, gun.origin );
	VectorMA( gun.origin, -kick, gun.axis[0], gun.origin );
	VectorMA( gun.origin, sinf( phase ) * 0.6f * sway, gun.axis[1], gun.origin );
	VectorMA( gun.origin, -fabsf( cosf( phase ) ) * 0.6f * sway - CG_SwitchDrop( ps ), gun.axis[2], gun.origin );
	VectorCopy( gun.origin, gun.origin2 );
	VectorCopy( cg.view.vieworg, gun.lightingOrigin );
	cgi.R_AddEntityToScene( &gun );

	orientation_t tag;
	vec3_t muzzle;
	VectorCopy( gun.origin, muzzle );
	if( cgi.R_LerpTag( &tag, gun.model, 0, 0, 0, "tag_flash" ) ) {
		for( int i = 0; i < 3; i++ )
			VectorMA( muzzle, tag.origin[i], gun.axis[i], muzzle );
	} else {
		VectorMA( muzzle, 24.0f, gun.axis[0], muzzle );
	}
	if( own > 0 && own < MAX_EDICTS ) {
		cg_entity_t *cent = &cg_entities[own];
		VectorCopy( muzzle, cent->muzzle );
		cent->muzzleTime = cg.realTime ? cg.realTime : 1;
		if( cent->flashUntil > cg.realTime && cent->flashUntil - cg.realTime <= CG_FLASH_MSEC ) {
			static const float color[4] = { 1.0f, 0.8f, 0.4f, 1.0f };
			CG_ImpactFlare( muzzle, cgm.flash, 6.0f, color, 1 );
			CG_TimedLight( muzzle, 150.0f, color, 1 );
		}
	}
}
