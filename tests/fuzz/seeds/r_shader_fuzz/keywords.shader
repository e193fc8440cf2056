tpl/body
{
	{
		map $1
		blendfunc $2
		rgbgen colorwave ( 1 0.5 0 ) sin 0 1 0 $10
	}
}
fuzz/all
{
	cull back
	sort 20
	fogparms ( 2 1 0 ) 0 0
	deformvertexes wave 0 sin 0 1 0 1
	deformvertexes move 1 2 3 distanceramp 0 1 0 1
	polygonoffset
	nomipmaps
	if GLSL && maxTextureUnits >= 4 || ! deluxe
	skyparms env/sky 0 -
	endif
	{
		map $lightmap
		tcmod transform 1 0 0 1 2.25 -0.75
		tcmod turb 0 1 0 1
	}
	{
		animmap 10 textures/a textures/b
		alphagen lightingspecular
		tcgen vector ( 1 0 0 0 ) ( 0 1 0 0 )
	}
	{
		material $left textures/a 4 textures/n - - textures/d
		cellshade textures/a textures/c - - - - textures/e
		distortion 2 textures/a textures/b
		normalmap $heightmap 3 textures/n $noimage
		videomap clip
		cubemap env/cube
	}
}
fuzz/tpl
{
	template tpl/body textures/a add 3 4 5 6 7 8 9 10 11 12 13
}
fuzz/loop
{
	template fuzz/loop
}
