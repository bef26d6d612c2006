corvane_fuzz(config DEPS Commonry Platform)
