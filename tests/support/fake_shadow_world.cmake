# The link options that put support/fake_shadow_world.cpp in front of the model bounds, the world
# trace, the light and the model drawing (shadow tests and benchmarks).
set(FAKE_SHADOW_WORLD_WRAP
  "-Wl,--wrap=_Z16R_AliasModelBBoxP8entity_tPfS1_,--wrap=_Z19R_SkeletalModelBBoxP8entity_tPfS1_,--wrap=_Z11R_TraceLineP7trace_tPKfS2_i,--wrap=_Z16R_LightForOriginPKfPfS1_S1_f,--wrap=_Z11R_DrawWorldv,--wrap=_Z22R_DrawModelMeshBuffersPK13meshsortrec_tPK12meshbuffer_tii,--wrap=_Z23R_CategorizeModelEntityP8entity_t,--wrap=_Z17R_CullModelEntityP8entity_t,--wrap=_Z22R_AddModelEntityToListP8entity_t")
