corvane_fuzz(logdat DEPS Trailkeep)
