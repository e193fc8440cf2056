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

// The shipped map's surfaces: the base textures under the map's lightmaps (bricks on walls, floor
// and ceiling, tiles on the curved steps), flat colours for the rest.
textures/base/wall
{
	{
		map $lightmap
	}
	{
		map textures/ardvex/wall
		blendfunc filter
	}
}

textures/base/curve
{
	{
		map $lightmap
	}
	{
		map textures/ardvex/floor
		blendfunc filter
	}
}

textures/base/door
{
	{
		map $lightmap
	}
	{
		map $whiteimage
		rgbgen const ( 0.6 0.3 0.2 )
		blendfunc filter
	}
}

textures/base/water
{
	sort additive
	surfaceparm trans
	cull none
	{
		map $whiteimage
		rgbgen const ( 0.1 0.25 0.4 )
		blendfunc add
	}
}
