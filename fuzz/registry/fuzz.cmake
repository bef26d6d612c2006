corvane_fuzz(registry DEPS Platform)
