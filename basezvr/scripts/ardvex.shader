// Shaders of the base game: the console and menu pictures and the shipped map's surfaces.
// Image names are those of the base folder; a missing image shows the no-texture pattern.

gfx/ui/console
{
	nomipmaps
	nopicmip
	{
		clampmap gfx/ui/console
		blendfunc blend
		rgbgen vertex
		alphagen vertex
	}
}

textures/ardvex/floor
{
	{
		map $lightmap
	}
	{
		map textures/ardvex/floor
		blendfunc filter
	}
}

textures/ardvex/wall
{
	{
		map $lightmap
	}
	{
		map textures/ardvex/wall
		blendfunc filter
	}
}

textures/ardvex/glow
{
	sort additive
	{
		map textures/ardvex/glow
		blendfunc add
		rgbgen wave sin 0.75 0.25 0 0.5
	}
}

textures/ardvex/sky
{
	skyparms env/ardvex 512 -
	{
		map $whiteimage
		rgbgen const ( 0.35 0.45 0.6 )
		depthwrite
	}
}
