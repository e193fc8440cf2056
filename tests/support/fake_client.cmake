# The link options that put support/fake_client.cpp in front of what the client's screen, keys,
# console, input and video code call in the other client areas, and (for tests without a
# display) in the renderer.
set(FAKE_CLIENT_NEIGHBOURS_WRAP
  "-Wl,--wrap=_Z12Cbuf_AddTextPKc,--wrap=_Z16Cbuf_ExecuteTextiPKc,--wrap=_Z13CL_SetKeyDest9keydest_t,--wrap=_Z16CL_SetOldKeyDest9keydest_t,--wrap=_Z12CL_InitMediav,--wrap=_Z16CL_ShutdownMediav,--wrap=_Z19CL_GetClipboardDatab,--wrap=_Z19CL_SetClipboardDataPKc,--wrap=_Z20CL_FreeClipboardDataPc,--wrap=_Z18CL_GameModule_Initv,--wrap=_Z23CL_GameModule_EscapeKeyv,--wrap=_Z24CL_GameModule_RenderViewf,--wrap=_Z33CL_GameModule_SetSensitivityScalef,--wrap=_Z19CL_UIModule_Keydowni,--wrap=_Z17CL_UIModule_Keyupi,--wrap=_Z21CL_UIModule_CharEventw,--wrap=_Z21CL_UIModule_MouseMoveii,--wrap=_Z19CL_UIModule_Refreshbb,--wrap=_Z31CL_UIModule_UpdateConnectScreenb,--wrap=_Z24CL_UIModule_ForceMenuOffv,--wrap=_Z19CL_SoundModule_Initb,--wrap=_Z23CL_SoundModule_Shutdownb,--wrap=_Z28CL_SoundModule_StopAllSoundsv,--wrap=_Z17SCR_DrawCinematicv")
set(FAKE_CLIENT_RENDERER_WRAP
  "-Wl,--wrap=_Z13R_RegisterPicPKc,--wrap=_Z16R_DrawStretchPiciiiiffffPKfPK8shader_s,--wrap=_Z12R_BeginFramefi,--wrap=_Z10R_EndFramev,--wrap=_Z10R_Shutdownb,--wrap=_Z6R_InitPvS_S_iiiiiib,--wrap=_Z9R_SetModeiiiiii,--wrap=_Z17VID_GetScreenSizePiS_")
