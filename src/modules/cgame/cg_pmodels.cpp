// Player models: the three parts and the animation configuration of a model folder, and the
// drawing of players and corpses, animated by the shared animation channels, in their team's or
// their own colour, with the weapon in the hand and its muzzle flash.
#include <strings.h>

#include "modules/cgame/cg_local.h"

static const char *const CG_DEFAULT_PMODEL = "zoruda";
static const char *const cg_partNames[PMODEL_PARTS] = { "lower", "upper", "head" };
constexpr unsigned int CG_FLASH_MSEC = 60;

// A file of the game's file system as text; false when it cannot be read.
static bool CG_LoadTextFile( const char *name, char *buffer, size_t size ) {
	int file;
	const int length = cgi.FS_FOpenFile( name, &file, FS_READ );
	if( length < 0 || !file )
		return false;
	const size_t want = (size_t)length < size - 1 ? (size_t)length : size - 1;
	const int got = cgi.FS_Read( buffer, want, file );
	cgi.FS_FCloseFile( file );
	if( got < 0 )
		return false;
	buffer[got] = 0;
	return true;
}

static bool CG_ParseInt( const char *token, int *value ) {
	if( !token[0] )
		return false;
	char *end;
	const long v = strtol( token, &end, 10 );
	if( *end || v < -1000000 || v > 1000000 )
		return false;
	*value = (int)v;
	return true;
}

bool CG_ParseAnimationConfig( const char *text, pmodel_animset_t *set, const char *filename ) {
	memset( set, 0, sizeof( *set ) );
	const char *p = text;
	int anim = 1;
	for( ; anim < PMODEL_MAX_ANIMS; anim++ ) {
		int row[4];
		const char *first = COM_ParseExt( &p, true );
		if( !first[0] )
			break;
		bool ok = CG_ParseInt( first, &row[0] );
		for( int i = 1; i < 4 && ok; i++ )
			ok = CG_ParseInt( COM_ParseExt( &p, true ), &row[i] );
		const int frames = row[1] - row[0] + 1;
		if( !ok || row[0] < 0 || frames < 1 || row[2] < 0 || row[2] > frames || row[3] < 1 || row[3] > 1000 ) {
			CG_Printf( "%s: animation %i is not four numbers of a frame range (first, last, looping, fps)\n",
				filename, anim );
			return false;
		}
		set->firstframe[anim] = row[0];
		set->lastframe[anim] = row[1];
		set->loopingframes[anim] = row[2];
		set->frametime[anim] = 1000.0f / (float)row[3];
	}
	if( anim == 1 ) {
		CG_Printf( "%s: no animations\n", filename );
		return false;
	}
	// numbers the file does not reach stand still on its first row
	for( ; anim < PMODEL_MAX_ANIMS; anim++ ) {
		set->firstframe[anim] = set->lastframe[anim] = set->firstframe[1];
		set->loopingframes[anim] = 1;
		set->frametime[anim] = 100.0f;
	}
	return true;
}

static bool CG_LoadPlayerModel( cg_pmodel_t *pmodel, const char *name ) {
	memset( pmodel, 0, sizeof( *pmodel ) );
	Q_strncpyz( pmodel->name, name, sizeof( pmodel->name ) );
	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		pmodel->parts[part] = cgi.R_RegisterModel( va( "models/players/%s/%s.md3", name, cg_partNames[part] ) );
		if( !pmodel->parts[part] )
			return false;
	}
	pmodel->colorSkin = cgi.R_RegisterSkinFile( va( "models/players/%s/color", name ) );
	static char text[8192];
	const char *config = va( "models/players/%s/animation.cfg", name );
	if( !CG_LoadTextFile( config, text, sizeof( text ) ) ) {
		CG_Printf( "Player model %s has no %s\n", name, config );
		return false;
	}
	return CG_ParseAnimationConfig( text, &pmodel->animSet, config );
}

int CG_RegisterPlayerModel( const char *name ) {
	for( int i = 0; i < cgc.numPmodels; i++ ) {
		if( !strcasecmp( cgc.pmodelList[i].name, name ) )
			return i;
	}
	if( cgc.numPmodels < CG_MAX_PMODELS && CG_LoadPlayerModel( &cgc.pmodelList[cgc.numPmodels], name ) )
		return cgc.numPmodels++;
	if( strcasecmp( name, CG_DEFAULT_PMODEL ) )
		return CG_RegisterPlayerModel( CG_DEFAULT_PMODEL );
	return -1;
}

void CG_ResetPlayerAnimation( cg_entity_t *cent ) {
	memset( &cent->anim, 0, sizeof( cent->anim ) );
}

void CG_PlayerEventAnimation( int entNum, int lower, int upper ) {
	if( entNum < 0 || entNum >= MAX_EDICTS )
		return;
	GS_PlayerModel_AddAnimation( &cg_entities[entNum].anim, lower, upper, 0, EVENT_CHANNEL );
}

bool CG_PlayerMuzzle( int entNum, vec3_t muzzle ) {
	if( entNum < 0 || entNum >= MAX_EDICTS )
		return false;
	const cg_entity_t *cent = &cg_entities[entNum];
	// only a muzzle drawn in the last few frames is where the weapon is now
	if( !cent->muzzleTime || cg.realTime - cent->muzzleTime > 200 )
		return false;
	VectorCopy( cent->muzzle, muzzle );
	return true;
}

// The vectors of a, given in the frame of b, in world terms.
static void CG_ConcatAxis( const vec3_t a[3], const vec3_t b[3], vec3_t out[3] ) {
	for( int j = 0; j < 3; j++ ) {
		for( int i = 0; i < 3; i++ )
			out[j][i] = a[j][0] * b[0][i] + a[j][1] * b[1][i] + a[j][2] * b[2][i];
	}
}

// Places child at a tag of parent's model; false when the model has no such tag.
static bool CG_PlaceAtTag( entity_t *child, const entity_t *parent, const char *tag ) {
	orientation_t o;
	if( !cgi.R_LerpTag( &o, parent->model, parent->oldframe, parent->frame, 1.0f - parent->backlerp, tag ) )
		return false;
	VectorCopy( parent->origin, child->origin );
	for( int i = 0; i < 3; i++ )
		VectorMA( child->origin, o.origin[i], parent->axis[i], child->origin );
	CG_ConcatAxis( o.axis, parent->axis, child->axis );
	VectorCopy( child->origin, child->origin2 );
	VectorCopy( parent->lightingOrigin, child->lightingOrigin );
	return true;
}

static void CG_PlayerPart( entity_t *ent, model_t *model, const pmodel_animstate_t *anim, int part,
	skinfile_t *skin ) {
	ent->model = model;
	ent->frame = anim->frame[part];
	ent->oldframe = anim->oldframe[part];
	ent->backlerp = 1.0f - anim->lerpFrac[part];
	ent->customSkin = skin;
}

// The packed base animations of a player, from its motion, or a corpse's pose.
static int CG_BaseAnimations( const cg_entity_t *cent ) {
	if( cent->current.type == ET_CORPSE )
		return cent->current.frame;
	entity_state_t state = cent->current;
	VectorCopy( cent->origin, state.origin );
	VectorCopy( cent->angles, state.angles );
	return GS_UpdateBaseAnims( &state, cent->velocity );
}

static void CG_AddWeaponInHand( cg_entity_t *cent, const entity_t *torso ) {
	const int weapon = cent->current.weapon & 0x7F;
	if( cent->current.type != ET_PLAYER || weapon <= WEAP_NONE || weapon >= WEAP_TOTAL || !cgm.weaponModels[weapon] )
		return;
	entity_t gun = *torso;
	gun.model = cgm.weaponModels[weapon];
	gun.customSkin = nullptr;
	Vector4Set( gun.shaderRGBA, 255, 255, 255, 255 );
	gun.frame = gun.oldframe = 0;
	gun.backlerp = 0;
	if( !CG_PlaceAtTag( &gun, torso, "tag_weapon" ) )
		return;
	cgi.R_AddEntityToScene( &gun );

	entity_t flash = gun;
	if( !CG_PlaceAtTag( &flash, &gun, "tag_flash" ) )
		VectorMA( gun.origin, 16, gun.axis[0], flash.origin );
	VectorCopy( flash.origin, cent->muzzle );
	cent->muzzleTime = cg.realTime ? cg.realTime : 1;
	if( cent->flashUntil > cg.realTime && cent->flashUntil - cg.realTime <= CG_FLASH_MSEC ) {
		static const float color[4] = { 1.0f, 0.8f, 0.4f, 1.0f };
		CG_ImpactFlare( flash.origin, cgm.flash, 10.0f, color, 1 );
		CG_TimedLight( flash.origin, 150.0f, color, 1 );
	}
}

static void CG_PowerupLights( const cg_entity_t *cent ) {
	const unsigned int fx = cent->current.effects;
	if( fx & EF_QUAD ) {
		static const float blue[3] = { 0.3f, 0.4f, 1.0f };
		CG_TimedLight( cent->origin, 200.0f, blue, 1 );
	}
	if( fx & EF_SHELL ) {
		static const float green[3] = { 0.3f, 1.0f, 0.4f };
		CG_TimedLight( cent->origin, 150.0f, green, 1 );
	}
}

// Feet sound while the legs walk or run.
static void CG_PlayerFootsteps( cg_entity_t *cent, int lower ) {
	if( cent->current.type != ET_PLAYER || lower < LEGS_WALK_FORWARD || lower > LEGS_RUN_RIGHT ||
		(int)( cg.time - cent->nextFootstep ) < 0 )
		return;
	const bool running = lower >= LEGS_RUN_FORWARD;
	cent->nextFootstep = cg.time + ( running ? 330 : 450 );
	CG_StartSound( cgm.sounds[SND_FOOTSTEP1 + ( cent->current.number + cg.time / 330 ) % 4], cent->current.number,
		CHAN_BODY, running ? 0.5f : 0.3f, ATTN_NORM );
}

// The teams' colours: the shipped team game names its teams RED and BLUE.
static const uint8_t cg_teamColors[2][3] = { { 220, 50, 40 }, { 40, 90, 230 } };

// The colour a player's model (or his corpse) wears: his team's in a team game, else his own from
// his player info; false when there is none.
static bool CG_PlayerModelColor( const entity_state_t *state, uint8_t out[4] ) {
	out[3] = 255;
	const bool teams = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) != 0;
	if( teams && ( state->team == TEAM_ALPHA || state->team == TEAM_BETA ) ) {
		memcpy( out, cg_teamColors[state->team - TEAM_ALPHA], 3 );
		return true;
	}
	const int owner = state->type == ET_CORPSE ? state->modelindex2 : state->number;
	if( owner < 1 || owner > gs.maxclients || owner > CG_MAX_PLAYERINFOS )
		return false;
	char info[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( CS_PLAYERINFOS + owner - 1, info, sizeof( info ) );
	const int rgb = COM_ReadColorRGBString( Info_ValueForKey( info, "color" ) );
	if( rgb == -1 )
		return false;
	out[0] = (uint8_t)COLOR_R( rgb );
	out[1] = (uint8_t)COLOR_G( rgb );
	out[2] = (uint8_t)COLOR_B( rgb );
	return true;
}

void CG_AddPlayerEntity( cg_entity_t *cent ) {
	const entity_state_t *state = &cent->current;
	const int pm = state->modelindex > 0 && state->modelindex < MAX_MODELS ? cgc.pmodels[state->modelindex] : -1;
	if( pm < 0 )
		return;
	const cg_pmodel_t *pmodel = &cgc.pmodelList[pm];

	const int packed = CG_BaseAnimations( cent );
	CG_PlayerFootsteps( cent, packed & 63 );
	GS_PlayerModel_AddAnimation( &cent->anim, packed & 63, ( packed >> 6 ) & 63, ( packed >> 12 ) & 15, BASE_CHANNEL );
	GS_PModel_AnimToFrame( cg.time, &pmodel->animSet, &cent->anim );

	skinfile_t *skin = state->skinNum > 0 && state->skinNum < MAX_SKINFILES ? cgc.skins[state->skinNum] : nullptr;
	entity_t legs = CG_ModelEntity( cent, nullptr );
	// the team, or in a game without teams the player, is told apart by the colour of the suit
	if( pmodel->colorSkin && CG_PlayerModelColor( state, legs.shaderRGBA ) )
		skin = pmodel->colorSkin;
	const vec3_t yaw = { 0, cent->angles[YAW], 0 };
	AnglesToAxis( yaw, (vec_t *)legs.axis );
	CG_PlayerPart( &legs, pmodel->parts[LOWER], &cent->anim, LOWER, skin );

	entity_t torso = legs;
	CG_PlayerPart( &torso, pmodel->parts[UPPER], &cent->anim, UPPER, skin );
	if( !CG_PlaceAtTag( &torso, &legs, "tag_torso" ) )
		return;
	if( state->type == ET_PLAYER ) {
		// the upper body leans with half the view's pitch
		const vec3_t lean = { cent->angles[PITCH] * 0.5f, 0, 0 };
		vec3_t local[3], bent[3];
		AnglesToAxis( lean, (vec_t *)local );
		CG_ConcatAxis( local, torso.axis, bent );
		memcpy( torso.axis, bent, sizeof( bent ) );
	}

	entity_t head = torso;
	CG_PlayerPart( &head, pmodel->parts[HEAD], &cent->anim, HEAD, skin );
	const bool headPlaced = CG_PlaceAtTag( &head, &torso, "tag_head" );

	cgi.R_AddEntityToScene( &legs );
	cgi.R_AddEntityToScene( &torso );
	if( headPlaced )
		cgi.R_AddEntityToScene( &head );
	CG_AddWeaponInHand( cent, &torso );
	CG_PowerupLights( cent );
}
