// Templates for the surfaces of the two older map families, whose loaders write shader text
// that names these. Arguments:
//  quake2/*: $1 the frame images (one or more names), $2 "tcmod" for flowing surfaces or "skip",
//            $3 the opacity (1, 0.66 or 0.33); quake2/skybox_Template: $1 the sky box's base name.
//  quake1/*: $1 the frame images, $2 their full-bright (luma) images for the Glow kinds;
//            quake1/Sky_Template: $1 the sky texture, whose two halves the loader supplies.

// ---- "IBSP" 38 ----

quake2/Base_Template
{
	{
		map $lightmap
	}
	{
		map $1
		blendfunc filter
		$2 scroll -0.5 0
	}
}

quake2/BaseAnim_Template
{
	{
		map $lightmap
	}
	{
		animmap 2 $1
		blendfunc filter
		$2 scroll -0.5 0
	}
}

quake2/Alpha_Template
{
	sort additive
	{
		map $1
		blendfunc blend
		alphagen const $3
		$2 scroll -0.5 0
	}
}

quake2/AlphaAnim_Template
{
	sort additive
	{
		animmap 2 $1
		blendfunc blend
		alphagen const $3
		$2 scroll -0.5 0
	}
}

quake2/Warp_Template
{
	{
		map $1
		tcmod turb 0 0.0625 0 0.2
		$2 scroll -0.5 0
	}
}

quake2/WarpAnim_Template
{
	{
		animmap 2 $1
		tcmod turb 0 0.0625 0 0.2
		$2 scroll -0.5 0
	}
}

quake2/AlphaWarp_Template
{
	sort additive
	{
		map $1
		blendfunc blend
		alphagen const $3
		tcmod turb 0 0.0625 0 0.2
		$2 scroll -0.5 0
	}
}

quake2/AlphaWarpAnim_Template
{
	sort additive
	{
		animmap 2 $1
		blendfunc blend
		alphagen const $3
		tcmod turb 0 0.0625 0 0.2
		$2 scroll -0.5 0
	}
}

quake2/skybox_Template
{
	skyparms $1 512 -
}

// ---- version 29 ----

quake1/Base_Template
{
	{
		map $lightmap
	}
	{
		map $1
		blendfunc filter
	}
}

quake1/BaseAnim_Template
{
	{
		map $lightmap
	}
	{
		animmap 5 $1
		blendfunc filter
	}
}

quake1/Glow_Template
{
	{
		map $lightmap
	}
	{
		map $1
		blendfunc filter
	}
	{
		map $2
		blendfunc add
	}
}

quake1/GlowAnim_Template
{
	{
		map $lightmap
	}
	{
		animmap 5 $1
		blendfunc filter
	}
	{
		animmap 5 $2
		blendfunc add
	}
}

quake1/Warp_Template
{
	{
		map $1
		tcmod turb 0 0.0625 0 0.2
	}
}

quake1/WarpAnim_Template
{
	{
		animmap 5 $1
		tcmod turb 0 0.0625 0 0.2
	}
}

quake1/Sky_Template
{
	skyparms - 512 -
	{
		map $1
		tcmod scroll 0.04 0.04
	}
	{
		map $1
		blendfunc blend
		tcmod scroll 0.08 0.08
	}
}
