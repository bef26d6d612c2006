corvane_fuzz(gpximport DEPS Valdrin)
