// The glowing parts of the shipped models: their own palette colours, added to the scene and
// pulsing a little. Then the player's colour skin: the suit in the colour the client game
// gives the model (the entity's colour), through the mask's opaque part.
// Made by make_shipped_data from tests/support/shipped_*.cpp.

models/weapons/plasmagun/plasmagun_glow
{
	cull none
	sort additive
	{
		map models/weapons/plasmagun/plasmagun
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/weapons/lasergun/lasergun_glow
{
	cull none
	sort additive
	{
		map models/weapons/lasergun/lasergun
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/weapons/electrobolt/electrobolt_glow
{
	cull none
	sort additive
	{
		map models/weapons/electrobolt/electrobolt
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/weapons/instagun/instagun_glow
{
	cull none
	sort additive
	{
		map models/weapons/instagun/instagun
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/items/armor/shard/shard_glow
{
	cull none
	sort additive
	{
		map models/items/armor/shard/shard
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/items/health/mega/mega_health_glow
{
	cull none
	sort additive
	{
		map models/items/health/mega/mega_health
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/items/health/ultra/ultra_health_glow
{
	cull none
	sort additive
	{
		map models/items/health/ultra/ultra_health
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/powerups/instant/quad_glow
{
	cull none
	sort additive
	{
		map models/powerups/instant/quad
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/powerups/instant/ardshell_glow
{
	cull none
	sort additive
	{
		map models/powerups/instant/ardshell
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/powerups/instant/regen_glow
{
	cull none
	sort additive
	{
		map models/powerups/instant/regen
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/objects/projectile/rlauncher/rocket_glow
{
	cull none
	sort additive
	{
		map models/objects/projectile/rlauncher/rocket
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/objects/projectile/glauncher/grenade_glow
{
	cull none
	sort additive
	{
		map models/objects/projectile/glauncher/grenade
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/objects/projectile/plasmagun/proj_plasmagun_glow
{
	cull none
	sort additive
	{
		map models/objects/projectile/plasmagun/proj_plasmagun
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/objects/projectile/electrobolt/proj_electrobolt_glow
{
	cull none
	sort additive
	{
		map models/objects/projectile/electrobolt/proj_electrobolt
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/objects/projectile/gunblade/proj_gunbladeblast_glow
{
	cull none
	sort additive
	{
		map models/objects/projectile/gunblade/proj_gunbladeblast
		blendfunc add
		rgbgen wave sin 0.55 0.15 0 0.8
	}
}

models/players/zoruda/color
{
	{
		material models/players/zoruda/color $blankbumpimage - - models/players/zoruda/color_mask
	}
}
