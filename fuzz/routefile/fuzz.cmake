corvane_fuzz(routefile DEPS Valdrin)
