// The media of the layer: the effect sprites, icons, weapon models and event sounds it names
// itself, and the models, sounds, pictures and skins the server's configstrings name.
#include "modules/cgame/cg_local.h"

// Fills two global tables of media handles that the layer draws and plays from. CG_RegisterMedia
// clears both and loads into cgm what the client names itself; CG_RegisterConfigString loads into
// cgc what a single configstring names, at that string's offset within its range. Since the first
// wipes cgc too, it has to run before the configstrings are registered, or their entries are lost.
// The two ForIndex lookups turn an index into a handle, or null.
cg_media_t cgm;
cg_configmedia_t cgc;

// The order must match the SND_ numbers, because CG_RegisterMedia pairs name i with cgm.sounds[i].
// A name too few leaves a null pointer at the end of the array and shifts the sounds after the
// gap.
static const char *const cg_soundNames[SND_TOTAL] = {
	"sounds/players/jump", "sounds/players/dash", "sounds/players/walljump", "sounds/players/fall",
	"sounds/players/falldeath", "sounds/world/jumppad",
	"sounds/players/pain25", "sounds/players/pain50", "sounds/players/pain75", "sounds/players/pain100",
	"sounds/players/death", "sounds/players/gasp", "sounds/misc/gib",
	"sounds/players/footstep1", "sounds/players/footstep2", "sounds/players/footstep3", "sounds/players/footstep4",
	"sounds/weapons/weapon_activate", "sounds/weapons/weapon_drop", "sounds/weapons/weapon_noammo",
	"sounds/weapons/gunblade_slash", "sounds/weapons/gunblade_blast", "sounds/weapons/machinegun_fire",
	"sounds/weapons/riotgun_fire", "sounds/weapons/grenadelauncher_fire",
	"sounds/weapons/rocketlauncher_fire", "sounds/weapons/plasmagun_fire", "sounds/weapons/electrobolt_fire",
	"sounds/weapons/instagun_fire",
	"sounds/weapons/blade_hit", "sounds/weapons/bullet_hit", "sounds/weapons/gunblade_blast_hit",
	"sounds/weapons/grenade_bounce", "sounds/weapons/grenade_explosion",
	"sounds/weapons/rocket_explosion", "sounds/weapons/plasma_hit", "sounds/weapons/bolt_hit",
	"sounds/weapons/insta_hit",
	"sounds/world/teleport", "sounds/world/respawn", "sounds/items/item_respawn", "sounds/misc/hit",
	"sounds/misc/talk", "sounds/items/quad_fire",
};

// The view model of a weapon sits beside its world model: "<name>_view.md3".
static model_t *CG_RegisterViewModel( const char *worldModel ) {
	char name[MAX_QPATH];
	Q_strncpyz( name, worldModel, sizeof( name ) );
	// The extension goes first, so "a/gun.md3" becomes "a/gun" and then "a/gun_view.md3", not
	// "a/gun.md3_view.md3".
	COM_StripExtension( name );
	Q_strncatz( name, "_view.md3", sizeof( name ) );
	return cgi.R_RegisterModel( name );
}

static void CG_RegisterWeaponMedia( void ) {
	for( int tag = WEAP_GUNBLADE; tag < WEAP_TOTAL; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		// A tag without an item keeps the null handles left by the memset in CG_RegisterMedia;
		// CG_AddWeaponInHand tests for them.
		if( !item )
			continue;
		if( item->model ) {
			cgm.weaponModels[tag] = cgi.R_RegisterModel( item->model );
			cgm.viewModels[tag] = CG_RegisterViewModel( item->model );
		}
		if( item->icon )
			cgm.weaponIcons[tag] = cgi.R_RegisterPic( item->icon );
		// An ammoTag of 0 means the weapon has no ammunition item. The icon is stored under the
		// weapon's tag, not the ammunition's.
		const itemdef_t *ammo = item->ammoTag ? GS_FindItemByTag( item->ammoTag ) : nullptr;
		if( ammo && ammo->icon )
			cgm.ammoIcons[tag] = cgi.R_RegisterPic( ammo->icon );
	}
}

void CG_RegisterMedia( void ) {
	memset( &cgm, 0, sizeof( cgm ) );
	// This also sets numPmodels to 0, so CG_RegisterPlayerModel loads each model afresh instead of
	// finding it in the list.
	memset( &cgc, 0, sizeof( cgc ) );
	// 0 is a valid place in pmodelList, so the zeros of the memset would make every model index
	// look like the first player model.
	for( int &pmodel : cgc.pmodels )
		pmodel = -1;

	cgm.white = cgi.R_RegisterPic( "$whiteimage" );
	cgm.explosion = cgi.R_RegisterPic( "gfx/effects/explosion" );
	cgm.smoke = cgi.R_RegisterPic( "gfx/effects/smoke" );
	cgm.flare = cgi.R_RegisterPic( "gfx/effects/flare" );
	cgm.spark = cgi.R_RegisterPic( "gfx/effects/spark" );
	cgm.blood = cgi.R_RegisterPic( "gfx/effects/blood" );
	cgm.ring = cgi.R_RegisterPic( "gfx/effects/ring" );
	cgm.flash = cgi.R_RegisterPic( "gfx/effects/flash" );
	cgm.shadow = cgi.R_RegisterPic( "gfx/effects/shadow" );
	cgm.beamElectro = cgi.R_RegisterPic( "gfx/effects/beam_electro" );
	cgm.beamLaser = cgi.R_RegisterPic( "gfx/effects/beam_laser" );
	cgm.beamInsta = cgi.R_RegisterPic( "gfx/effects/beam_insta" );
	cgm.crosshair = cgi.R_RegisterPic( "gfx/hud/crosshair" );
	cgm.healthIcon = cgi.R_RegisterPic( "gfx/hud/icons/health/100" );
	cgm.armorIcon = cgi.R_RegisterPic( "gfx/hud/icons/armor/ya" );
	cgm.gib = cgi.R_RegisterModel( "models/objects/gibs/gib1/gib1.md3" );
	CG_RegisterWeaponMedia();
	for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		if( item && item->icon )
			cgm.itemIcons[tag] = cgi.R_RegisterPic( item->icon );
	}

	for( int i = 0; i < SND_TOTAL; i++ )
		cgm.sounds[i] = cgi.S_RegisterSound( cg_soundNames[i] );

	cgm.fontSmall = cgi.SCR_RegisterFont( cgi.Cvar_String( "con_fontSystemSmall" ) );
	cgm.fontBig = cgi.SCR_RegisterFont( cgi.Cvar_String( "con_fontSystemBig" ) );
	// Centre prints use the big font; they fall back to the small one when the big one cannot be
	// loaded.
	if( !cgm.fontBig )
		cgm.fontBig = cgm.fontSmall;
}

// "$models/players/<name>" is a player model; "*<n>" an inline model of the map; the rest are
// model files.
static void CG_RegisterModelString( int index, const char *name ) {
	// Both entries are reset first, so a slot whose string changes from a player model to a plain
	// one, or to nothing, keeps no trace of the old one.
	cgc.pmodels[index] = -1;
	cgc.models[index] = nullptr;
	if( !name[0] )
		return;
	if( name[0] == '$' ) {
		const char *base = COM_FileBase( name + 1 );
		// An unknown or broken model yields the default one, so -1 comes back only when that fails
		// as well.
		cgc.pmodels[index] = CG_RegisterPlayerModel( base );
		// The legs stand in for the whole model, which gives CG_ModelForIndex something to return
		// for a player model.
		if( cgc.pmodels[index] >= 0 )
			cgc.models[index] = cgc.pmodelList[cgc.pmodels[index]].parts[LOWER];
		return;
	}
	if( name[0] == '#' ) {
		// a view weapon: its world model in models/weapons/, the view model beside it
		char path[MAX_QPATH];
		Q_snprintfz( path, sizeof( path ), "models/weapons/%s", name + 1 );
		cgc.models[index] = cgi.R_RegisterModel( path );
		return;
	}
	cgc.models[index] = cgi.R_RegisterModel( name );
}

// The game names a player's own sounds "*name"; they live in sounds/players/.
static sfx_s *CG_RegisterSoundString( const char *name ) {
	if( !name[0] )
		return nullptr;
	// "*death" becomes "sounds/players/death".
	if( name[0] == '*' )
		return cgi.S_RegisterSound( va( "sounds/players/%s", name + 1 ) );
	return cgi.S_RegisterSound( name );
}

void CG_RegisterConfigString( int index ) {
	char name[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( index, name, sizeof( name ) );
	if( index == CS_WORLDMODEL ) {
		if( name[0] ) {
			cgi.R_RegisterWorldModel( name );
			cg.worldRegistered = true;
		}
	} else if( index == CS_MAXCLIENTS ) {
		const int maxclients = atoi( name );
		// Text that is no number reads as 0 and fails this test, leaving the earlier count in
		// place. CG_PlayerModelColor checks owners against that count.
		if( maxclients >= 1 && maxclients <= GS_MAX_CLIENTS )
			gs.maxclients = maxclients;
	} else if( index >= CS_MODELS && index < CS_MODELS + MAX_MODELS ) {
		// String CS_MODELS + 3 fills slot 3.
		CG_RegisterModelString( index - CS_MODELS, name );
	} else if( index >= CS_SOUNDS && index < CS_SOUNDS + MAX_SOUNDS ) {
		cgc.sounds[index - CS_SOUNDS] = CG_RegisterSoundString( name );
	} else if( index >= CS_IMAGES && index < CS_IMAGES + MAX_IMAGES ) {
		// An emptied string clears its slot.
		cgc.images[index - CS_IMAGES] = name[0] ? cgi.R_RegisterPic( name ) : nullptr;
	} else if( index >= CS_LIGHTS && index < CS_LIGHTS + MAX_LIGHTSTYLES ) {
		Q_strncpyz( cgc.lightStyles[index - CS_LIGHTS], name, MAX_CONFIGSTRING_CHARS );
	} else if( index >= CS_SKINFILES && index < CS_SKINFILES + MAX_SKINFILES ) {
		cgc.skins[index - CS_SKINFILES] = name[0] ? cgi.R_RegisterSkinFile( name ) : nullptr;
	}
}

model_t *CG_ModelForIndex( int index ) {
	// Slot 0 means no model: registration would fill it, but this lookup refuses it, along with
	// negative and too large indices.
	return index > 0 && index < MAX_MODELS ? cgc.models[index] : nullptr;
}

sfx_s *CG_SoundForIndex( int index ) {
	return index > 0 && index < MAX_SOUNDS ? cgc.sounds[index] : nullptr;
}
