// The effect sprites, the crosshair and the simple items of the shipped game. Sprites take
// their colour and opacity from the vertices the client game gives them.
// Made by make_shipped_data from tests/support/shipped_pictures.cpp.

gfx/effects/explosion
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/explosion
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/smoke
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/smoke
		blendfunc blend
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/flare
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/flare
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/spark
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/spark
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/blood
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/blood
		blendfunc blend
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/ring
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/ring
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/flash
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/flash
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/shadow
{
	nopicmip
	cull none
	sort additive
	{
		clampmap gfx/effects/shadow
		blendfunc blend
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/beam_electro
{
	nopicmip
	cull none
	sort additive
	{
		map gfx/effects/beam_electro
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/beam_laser
{
	nopicmip
	cull none
	sort additive
	{
		map gfx/effects/beam_laser
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/effects/beam_insta
{
	nopicmip
	cull none
	sort additive
	{
		map gfx/effects/beam_insta
		blendfunc add
		rgbgen vertex
		alphagen vertex
	}
}

gfx/hud/crosshair
{
	nomipmaps
	nopicmip
	{
		clampmap gfx/hud/crosshair
		blendfunc blend
		rgbgen vertex
		alphagen vertex
	}
}

gfx/simpleitems/weapon/machinegun
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/machinegun
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/riot
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/riot
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/grenade
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/grenade
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/rocket
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/rocket
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/plasma
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/plasma
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/laser
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/laser
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/electro
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/electro
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/weapon/instagun
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/weapon/instagun
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/armor/ga
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/armor/ga
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/armor/ya
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/armor/ya
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/armor/ra
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/armor/ra
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/armor/shard
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/armor/shard
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/health/5
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/health/5
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/health/25
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/health/25
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/health/50
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/health/50
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/health/100
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/health/100
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/health/100ultra
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/health/100ultra
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/powerup/quad
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/powerup/quad
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/powerup/ardshell
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/powerup/ardshell
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/powerup/regen
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/powerup/regen
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}

gfx/simpleitems/ammo/pack
{
	nopicmip
	cull none
	{
		clampmap gfx/hud/icons/ammo/pack
		blendfunc blend
		rgbgen identity
		alphagen identity
	}
}
