corvane_fuzz(ini DEPS Navigation Commonry)
